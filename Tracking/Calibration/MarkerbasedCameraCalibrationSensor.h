#ifndef TRELVO_TRACKING_CALIBRATION_MARKERBASEDCAMERACALIBRATIONSENSOR_H
#define TRELVO_TRACKING_CALIBRATION_MARKERBASEDCAMERACALIBRATIONSENSOR_H

// Calibrates the camera's intrinsics from still views of markers: a nested
// marker configuration (SensorCOS[1]/Parameters/TrackingConfiguration) runs
// every frame, its corner observations go to a calibration collector, and
// commands report progress and save the result or the collected points.
// Coordinate system 1 carries the nested configuration's first pose.

#include "Common/Camera/MobileCamera.h"
#include "Tracking/Calibration/CameraCalibrationCollector.h"
#include "Tracking/Framework/Sensor.h"
#include "Tracking/Framework/TrackingManager.h"

namespace trelvo {
namespace tracking {

class MarkerbasedCameraCalibrationSensor : public virtual Sensor {
public:
    MarkerbasedCameraCalibrationSensor();
    ~MarkerbasedCameraCalibrationSensor() override;

    bool readConfiguration(xml::IXml& xml, const std::string& xpath, const Path& basePath) override;
    void processFrame(Frame* frame) override;
    void setCamera(const MobileCamera& camera) override;
    std::string sensorCommand(const std::string& command, const std::string& parameter) override;

    bool isCalibrated() const { return calibrated; }
    const MobileCamera& getCalibratedCamera() const { return camera; }
    const CameraCalibrationCollector& getCollector() const { return collector; }

private:
    std::string progressText();

    MobileCamera camera;
    bool calibrated;
    bool movedBefore;  // the last view was refused because the camera moved
    TrackingManager manager;
    CameraCalibrationCollector collector;
};

}  // namespace tracking
}  // namespace trelvo

#endif
