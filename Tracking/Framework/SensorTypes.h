#ifndef TRELVO_TRACKING_SENSORTYPES_H
#define TRELVO_TRACKING_SENSORTYPES_H

// Sensor type names of tracking configurations and their numbers 1 to 28.

#include <string>

namespace trelvo {
namespace tracking {

// The type number of an accepted name in any letter case; 0 for every other
// text, the empty one included.
int sensorTypeFromString(const std::string& name);

// The canonical name of a type number; empty for 0, 12, 13 and every number
// outside 1 to 28.
std::string sensorTypeToString(int type);

}  // namespace tracking
}  // namespace trelvo

#endif
