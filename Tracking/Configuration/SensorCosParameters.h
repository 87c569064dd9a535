#ifndef TRELVO_TRACKING_SENSORCOSPARAMETERS_H
#define TRELVO_TRACKING_SENSORCOSPARAMETERS_H

// Registration of a sensor's coordinate systems from SensorCOS elements.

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
};

}  // namespace tracking
}  // namespace trelvo

#endif
