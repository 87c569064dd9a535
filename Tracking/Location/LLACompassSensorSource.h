#ifndef TRELVO_TRACKING_LLACOMPASSSENSORSOURCE_H
#define TRELVO_TRACKING_LLACOMPASSSENSORSOURCE_H

// One sensor ID over two parts: the GPS and compass part gives the device
// orientation (coordinate system 1), the geo-coded marker part the pose of
// its marker (coordinate system 2) and the location of the last marker seen.

#include "Tracking/Framework/Sensor.h"

#include <memory>

namespace trelvo {
namespace tracking {

class GPSCompassSensorSource;
class LLAMarkerSensor;

class LLACompassSensorSource : public virtual Sensor {
public:
    LLACompassSensorSource();
    // Takes both parts (tests hand in parts of their own).
    LLACompassSensorSource(LLAMarkerSensor* markerPart, GPSCompassSensorSource* gpsCompassPart);
    ~LLACompassSensorSource() override;

    // Both parts read the same Sensor element; true only when all readings succeed.
    bool readConfiguration(xml::IXml& xml, const std::string& xpath, const Path& basePath) override;
    void processFrame(Frame* frame) override;
    // The marker part only.
    void setCamera(const MobileCamera& camera) override;
    int getNumberOfCoordinateSystems() override;
    // The marker's location, else the last one remembered; always true.
    bool getLLA(LLACoordinate& lla) override;
    // Location, gravity, heading and attitude, whatever the configuration says.
    int getRequiredSensors() override;

    const LLACoordinate& getLastMarkerLocation() const { return lastMarkerLocation; }
    GPSCompassSensorSource* getGPSCompassPart() const { return gpsCompassPart.get(); }
    LLAMarkerSensor* getMarkerPart() const { return markerPart.get(); }

private:
    std::unique_ptr<LLAMarkerSensor> markerPart;
    std::unique_ptr<GPSCompassSensorSource> gpsCompassPart;
    LLACoordinate lastMarkerLocation;
};

}  // namespace tracking
}  // namespace trelvo

#endif
