#ifndef TRELVO_WORLD_DORV_DORVPARAMETERKINDS_H
#define TRELVO_WORLD_DORV_DORVPARAMETERKINDS_H

// How the commands of the call table read one parameter value.

#include "World/DORV/DORVValueTexts.h"

#include <trelvo/TrelvoTypes.h>

#include <string>

namespace trelvo {
namespace dorv {

// The value of a key, or null.
const std::string* findParameter(const ParameterMap& map, const std::string& key);
// The value of the first key equal to name ignoring case (in key order), or null.
const std::string* findParameterNoCase(const ParameterMap& map, const std::string& name);
// "true" ignoring case.
bool readFlag(const std::string& value);
// "true" exactly.
bool readExactFlag(const std::string& value);
// Anything but "false" exactly.
bool readNotFalseFlag(const std::string& value);
// The leading float as "%f" reads it; false when none.
bool scanFloat(const std::string& value, float& out);
// Stream extraction of the leading number; 0 when none.
int streamInt(const std::string& value);
unsigned int streamUnsigned(const std::string& value);
float streamFloat(const std::string& value);
double streamDouble(const std::string& value);
// Stream integer that must read.
bool strictInt(const std::string& value, int& out);
// "lat", "lng" and "alt", each optional, as doubles into the location.
void readLocation(const ParameterMap& map, LLACoordinate& location);

}  // namespace dorv
}  // namespace trelvo

#endif
