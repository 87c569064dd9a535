#ifndef TRELVO_TRACKING_EDGEBASED_HYBRIDFEATURETRACKINGSENSOR_H
#define TRELVO_TRACKING_EDGEBASED_HYBRIDFEATURETRACKINGSENSOR_H

// The hybrid sensor's feature tracker: wraps a natural-feature 3D sensor
// (type 15) or a SLAM sensor (type 21), keeps a copy of the configuration so
// that a fresh inner sensor can be built at any time, and starts the inner
// sensor from the edge tracker's current pose.

#include <cstdint>
#include <memory>
#include <string>

#include <trelvo/Path.h>

#include "Common/Camera/MobileCamera.h"
#include "Common/Xml/Xml.h"
#include "Tracking/EdgeBased/Sensors/EdgeBasedTrackingSensor.h"
#include "Tracking/EdgeBased/Sensors/ParallelEdgeAndFeatureTrackingSensor.h"

namespace trelvo {
namespace tracking {

class ParallelEdgeAndFeatureTrackingSensor::FeatureTrackingSensor : public ISensor {
public:
    // A new inner sensor of the type; other types give a SLAM sensor after an error line.
    static ISensor* create(int32_t type);

    explicit FeatureTrackingSensor(ISensor* inner);
    ~FeatureTrackingSensor() override;

    FeatureTrackingSensor(const FeatureTrackingSensor&) = delete;
    FeatureTrackingSensor& operator=(const FeatureTrackingSensor&) = delete;

    bool initialize(int32_t type, xml::IXml& xml, const std::string& xpath, const Path& basePath,
                    ImageBuffers* buffers, bool draw);
    // Takes ownership of the document that restart() reads again.
    void keepConfiguration(std::unique_ptr<xml::IXml> xml, const std::string& xpath, const Path& basePath);
    void setImageBuffers(ImageBuffers* buffers);
    void setDrawFeatures(bool on);
    void setTargetFeatures(const EdgeBasedTrackingSensor::FeatureMap& featureMap, int cosIndex);
    bool restart();
    bool initializeFromEdgeTracker(Frame* frame, const ParallelEdgeAndFeatureTrackingSensor& hybrid,
                                   EdgeBasedTrackingSensor& edgeTracker);

    ISensor* getInner() const { return inner.get(); }
    // Swaps in another inner sensor of the same type (owned from now on).
    void setInner(std::unique_ptr<ISensor> sensor) { if (sensor) inner = std::move(sensor); }
    int32_t getInnerType() const { return innerType; }
    bool isFresh() const { return isFreshInstance; }
    // False for a tracker whose configuration defines no target (a SLAM
    // block without SensorCOS, a natural-feature tracker whose sensor has no
    // SensorCOS): starting it would track nothing.
    bool hasConfiguredTargets() const { return configuredTargets; }
    bool getDrawFeatures() const { return drawFeatures; }

    // ISensor, passed to the inner sensor.
    bool readConfiguration(xml::IXml& xml, const std::string& xpath, const Path& basePath) override;
    void processFrame(Frame* frame) override { inner->processFrame(frame); }
    void setCamera(const MobileCamera& camera) override;
    int getNumberOfCoordinateSystems() override { return inner->getNumberOfCoordinateSystems(); }
    std::string getCoordinateSystemName(int index) override { return inner->getCoordinateSystemName(index); }
    bool getPose(int index, math::FMatrix& pose) override { return inner->getPose(index, pose); }
    void getPoses(std::map<int, math::FMatrix>& poses) override { inner->getPoses(poses); }
    std::string getSensorID() override { return inner->getSensorID(); }
    int getSensorType() override { return innerType; }
    std::string getSensorTypeName() override { return inner->getSensorTypeName(); }
    bool getLLA(LLACoordinate& lla) override { return inner->getLLA(lla); }
    int getAdditionalValues(int index, std::string& values) override { return inner->getAdditionalValues(index, values); }
    void writeConfiguration(xml::IXml& xml, const std::string& parentXpath) override
    {
        inner->writeConfiguration(xml, parentXpath);
    }
    std::vector<CornerObservation> getCornerObservations() override { return inner->getCornerObservations(); }
    std::string sensorCommand(const std::string& command, const std::string& parameter) override
    {
        return inner->sensorCommand(command, parameter);
    }
    int getRequiredSensors() override { return inner->getRequiredSensors(); }
    bool setDefaultPose(const math::FMatrix& pose) override { return inner->setDefaultPose(pose); }
    bool queryFlag(intptr_t flag) override { return inner->queryFlag(flag); }
    std::map<int, float>* getQualities() override { return inner->getQualities(); }
    std::map<int, std::string>* getAutoConnectionNames() override { return inner->getAutoConnectionNames(); }
    bool requiresGPUContext() override { return inner->requiresGPUContext(); }
    void getPointCloud(std::vector<Vector3d>&, std::vector<Vector3d>&, int) override {}

private:
    std::unique_ptr<ISensor> inner;
    int32_t innerType;
    ImageBuffers* imageBuffers;
    bool drawFeatures;
    std::unique_ptr<xml::IXml> configurationXml;
    std::string xpath;
    Path basePath;
    bool isFreshInstance;
    bool configuredTargets = true;
    MobileCamera camera;
};

}  // namespace tracking
}  // namespace trelvo

#endif
