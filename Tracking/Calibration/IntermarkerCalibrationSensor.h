#ifndef TRELVO_TRACKING_CALIBRATION_INTERMARKERCALIBRATIONSENSOR_H
#define TRELVO_TRACKING_CALIBRATION_INTERMARKERCALIBRATIONSENSOR_H

// Calibrates where several ID markers lie relative to each other. A nested
// marker sensor tracks every marker on its own (its poses are what this
// sensor reports); frames that show configured markers together feed the
// sample selection, and once every marker is linked to the reference marker
// (the first SensorCOS of the nested configuration) all offsets are refined
// at once and written as a tracking configuration in which every marker
// feeds one coordinate system "COS1".

#include "Common/Camera/MobileCamera.h"
#include "Tracking/Calibration/IntermarkerCalibrationParameters.h"
#include "Tracking/Framework/Sensor.h"
#include "Tracking/Markers/MarkerSensor.h"

#include <string>
#include <vector>

namespace trelvo {
namespace tracking {

class IntermarkerCalibrationSensor : public virtual Sensor {
public:
    IntermarkerCalibrationSensor();
    ~IntermarkerCalibrationSensor() override;

    bool readConfiguration(xml::IXml& xml, const std::string& xpath, const Path& basePath) override;
    void processFrame(Frame* frame) override;
    void setCamera(const MobileCamera& camera) override;
    int getNumberOfCoordinateSystems() override;
    std::string getCoordinateSystemName(int index) override;
    bool getPose(int index, math::FMatrix& pose) override;
    void getPoses(std::map<int, math::FMatrix>& poses) override;
    std::string getSensorID() override;
    int getSensorType() override;
    std::string getSensorTypeName() override;
    bool getLLA(LLACoordinate& lla) override;
    int getAdditionalValues(int index, std::string& values) override;
    void writeConfiguration(xml::IXml& xml, const std::string& parentXpath) override;
    std::vector<CornerObservation> getCornerObservations() override;
    std::string sensorCommand(const std::string& command, const std::string& parameter) override;
    int getRequiredSensors() override;
    bool setDefaultPose(const math::FMatrix& pose) override;
    bool queryFlag(intptr_t flag) override;
    std::map<int, float>* getQualities() override;
    std::map<int, std::string>* getAutoConnectionNames() override;

    // Writes the result file and its variants; false when the result file
    // itself could not be written (the calibration is then not done).
    bool writeResult();
    void addConnections(xml::IXml& xml, const std::string& parentXpath);
    void addSeparateConnections(xml::IXml& xml, const std::string& parentXpath);

    bool isDone() const { return done; }
    const Path& getOutputPath() const { return outputPath; }
    Path backupPath() const;
    Path separateCosPath() const;
    const std::vector<int>& getConfiguredMarkers() const { return configuredMarkers; }
    IntermarkerCalibrationParameters& getCalibration() { return calibration; }

private:
    bool readConfiguredMarkers(xml::IXml& nested, const std::string& xpath);
    void addSensorSource(xml::IXml& xml, int id, int position, const std::string& cosXpath);
    // A new document holding the nested sensor's Sensor element.
    xml::IXml* newResultDocument();
    // Result file written: done, else an error line and the calibration stays open.
    bool completeCalibration();

    IntermarkerCalibrationParameters calibration;
    MarkerSensor markerSensor;
    MobileCamera camera;
    std::vector<int> configuredMarkers;
    bool done = false;
    bool createBackup = true;
    bool createSeparateCosXml = false;
    Path outputPath;
    std::string sensorTypeName;
};

}  // namespace tracking
}  // namespace trelvo

#endif
