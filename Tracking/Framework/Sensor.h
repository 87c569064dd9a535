#ifndef TRELVO_TRACKING_SENSOR_H
#define TRELVO_TRACKING_SENSOR_H

// Common base of all sensors: identifier, type number, coordinate-system
// names and the poses and qualities of the current frame, with default
// behaviour for most ISensor operations. Concrete sensors derive from it as
// "public virtual Sensor", so a class that combines several sensor classes
// still has one set of these fields.

#include "Tracking/Framework/ISensor.h"

namespace trelvo {
namespace tracking {

class Sensor : public virtual ISensor {
public:
    Sensor();
    ~Sensor() override;

    Sensor(const Sensor&) = delete;
    Sensor& operator=(const Sensor&) = delete;

    // Reads SensorID, empties poses and cosNames, keeps basePath; true.
    bool readConfiguration(xml::IXml& xml, const std::string& xpath, const Path& basePath) override;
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
    bool requiresGPUContext() override;
    void getPointCloud(std::vector<Vector3d>& points, std::vector<Vector3d>& colors, int index) override;

    // Stores name as the next coordinate system (the number of names so far
    // plus 1) and returns that id.
    int addCoordinateSystem(const std::string& name);
    const Path& getBasePath() const { return basePath; }
    // Frames the fuser of an automatic connection (a configuration without
    // Connections) keeps the last pose of a coordinate system that the sensor
    // misses; 0 by default.
    int getAutoConnectionKeepPoseFrames() const { return autoConnectionKeepPoseFrames; }

protected:
    std::string sensorID;
    int sensorType;
    std::map<int, std::string> cosNames;
    std::map<int, math::FMatrix> poses;
    std::map<int, float> qualities;
    std::map<int, std::string> autoConnectionNames;
    int autoConnectionKeepPoseFrames = 0;
    Path basePath;
};

}  // namespace tracking
}  // namespace trelvo

#endif
