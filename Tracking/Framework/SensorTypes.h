#ifndef TRELVO_TRACKING_SENSORTYPES_H
#define TRELVO_TRACKING_SENSORTYPES_H

// Sensor type names of tracking configurations and their numbers 1 to 28.

#include <string>
#include <utility>
#include <vector>

namespace trelvo {
namespace tracking {

// The type number of an accepted name in any letter case; 0 for every other
// text, the empty one included.
int sensorTypeFromString(const std::string& name);

// The canonical name of a type number; empty for 0, 12, 13 and every number
// outside 1 to 28.
std::string sensorTypeToString(int type);

// Every accepted name with its type number, in the table's order.
std::vector<std::pair<std::string, int>> acceptedSensorTypeNames();

}  // namespace tracking
}  // namespace trelvo

#endif
