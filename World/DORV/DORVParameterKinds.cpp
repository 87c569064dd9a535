#include "World/DORV/DORVParameterKinds.h"

#include "Common/Text/StringUtils.h"

#include <cstdio>
#include <locale>
#include <sstream>

namespace trelvo {
namespace dorv {

namespace {

template <class T>
T extract(const std::string& value)
{
    std::istringstream is(value);
    is.imbue(std::locale::classic());
    T out = T();
    if (!(is >> out))
        return T();
    return out;
}

}  // namespace

const std::string* findParameter(const ParameterMap& map, const std::string& key)
{
    ParameterMap::const_iterator it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
}

const std::string* findParameterNoCase(const ParameterMap& map, const std::string& name)
{
    for (ParameterMap::const_iterator it = map.begin(); it != map.end(); ++it) {
        if (common::equalsNoCase(it->first, name))
            return &it->second;
    }
    return nullptr;
}

bool readFlag(const std::string& value) { return common::equalsNoCase(value, "true"); }

bool readExactFlag(const std::string& value) { return value == "true"; }

bool readNotFalseFlag(const std::string& value) { return value != "false"; }

bool scanFloat(const std::string& value, float& out)
{
    float v = 0;
    if (std::sscanf(value.c_str(), "%f", &v) != 1)
        return false;
    out = v;
    return true;
}

int streamInt(const std::string& value) { return extract<int>(value); }

unsigned int streamUnsigned(const std::string& value) { return extract<unsigned int>(value); }

float streamFloat(const std::string& value) { return extract<float>(value); }

double streamDouble(const std::string& value) { return extract<double>(value); }

bool strictInt(const std::string& value, int& out) { return common::stringToInt(value, out); }

void readLocation(const ParameterMap& map, LLACoordinate& location)
{
    if (const std::string* lat = findParameter(map, "lat"))
        location.latitude = streamDouble(*lat);
    if (const std::string* lng = findParameter(map, "lng"))
        location.longitude = streamDouble(*lng);
    if (const std::string* alt = findParameter(map, "alt"))
        location.altitude = streamDouble(*alt);
}

}  // namespace dorv
}  // namespace trelvo
