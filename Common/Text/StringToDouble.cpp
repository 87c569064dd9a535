/*
 * Parses a leading number through a string stream: "2.5 px" gives 2.5.
 */
#include "Common/Text/StringToDouble.h"

#include <sstream>

namespace trelvo {

double stringToDouble(const std::string& text)
{
    std::istringstream in(text);
    double value = 0.0;
    if (!(in >> value))
        return 0.0;
    return value;
}

}  // namespace trelvo
