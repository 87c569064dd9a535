#include "platform/ComTypes.h"

#include <cstdio>
#include <cstring>

namespace trelvo {
namespace platform {

bool Guid::operator==(const Guid& other) const
{
    return data1 == other.data1 && data2 == other.data2 && data3 == other.data3 &&
           std::memcmp(data4, other.data4, sizeof(data4)) == 0;
}

bool Guid::operator<(const Guid& other) const
{
    if (data1 != other.data1)
        return data1 < other.data1;
    if (data2 != other.data2)
        return data2 < other.data2;
    if (data3 != other.data3)
        return data3 < other.data3;
    return std::memcmp(data4, other.data4, sizeof(data4)) < 0;
}

bool Guid::isNull() const { return *this == GUID_NULL_ID; }

std::string Guid::toString() const
{
    char text[40];
    std::snprintf(text, sizeof(text), "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", data1, data2, data3,
                  data4[0], data4[1], data4[2], data4[3], data4[4], data4[5], data4[6], data4[7]);
    return text;
}

const Guid GUID_NULL_ID = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

}  // namespace platform
}  // namespace trelvo
