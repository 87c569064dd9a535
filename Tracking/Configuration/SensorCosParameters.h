#ifndef TRELVO_TRACKING_SENSORCOSPARAMETERS_H
#define TRELVO_TRACKING_SENSORCOSPARAMETERS_H

// Registration of a sensor's coordinate systems from SensorCOS elements.

#include <map>
#include <string>

namespace trelvo {
namespace xml {
class IXml;
}
namespace tracking {

class Sensor;

class SensorCosParameters {
public:
    // Reads the SensorCosID of the SensorCOS element at cosPath and stores it
    // in sensor as the name of its next coordinate system; returns that id.
    static int addCoordinateSystem(Sensor& sensor, xml::IXml& xml, const std::string& cosPath);
    // Every SensorCOS element below the sensor's element, in order; names
    // gets each new id with its name (cleared first).
    static void addCoordinateSystems(Sensor& sensor, xml::IXml& xml, const std::string& sensorPath,
                                     std::map<int, std::string>& names);
};

}  // namespace tracking
}  // namespace trelvo

#endif
