#ifndef TRELVO_TRACKING_SLAM_SLAMSENSOR_H
#define TRELVO_TRACKING_SLAM_SLAMSENSOR_H

// The SLAM sensor ("SLAMSensorSource", type 21): every SensorCOS of its
// configuration becomes one SLAM target with its own initializer, map,
// point tracker, mapper thread and map file. Per frame the targets are
// scheduled, initialised, tracked or relocalised against their maps, and
// the maps grow by new points and keyframes; one pose and quality is
// reported per target under its COS id (1.0 tracked, 8.0 initialisation
// failed).
//
// Runs on the tracking thread; each target's mapper works on a thread of
// its own (or inside the frame step in synchronous mode).

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <trelvo/Path.h>

#include "Common/Camera/MobileCamera.h"
#include "Tracking/Framework/Sensor.h"
#include "Tracking/SLAM/PointTracking/ImageBuffers.h"
#include "Tracking/SLAM/Mapping/MapGrowth.h"
#include "Tracking/SLAM/Sensors/SLAMConfiguration.h"
#include "Tracking/SLAM/Sensors/SLAMSensorCandidates.h"
#include "Tracking/SLAM/Sensors/SLAMSensorParameters.h"
#include "Tracking/SLAM/Sensors/SLAMTarget.h"
#include "Tracking/SLAM/Initialization/SlamInitializer.h"

namespace trelvo {
namespace tracking {

class SLAMSensor : public virtual Sensor
{
public:
    // Quality that the fusers read as "initialization failed".
    static constexpr float kInitializationFailedQuality = 8.0f;
    // Mapper steps per keyframe in synchronous mode.
    static constexpr int kMaxSynchronousMapperSteps = 1000;

    SLAMSensor();
    ~SLAMSensor() override;

    bool readConfiguration(xml::IXml& xml, const std::string& xpath, const Path& basePath) override;
    void processFrame(Frame* frame) override;
    void setCamera(const MobileCamera& camera) override;
    std::string sensorCommand(const std::string& command, const std::string& parameter) override;
    int getRequiredSensors() override;
    void getPointCloud(std::vector<Vector3d>& trackedPoints, std::vector<Vector3d>& otherPoints,
                       int cosId) override;

    // Every target shares the initializer and starts its initialisation anew
    // (type "external"); null changes nothing.
    void setExternalInitializer(const std::shared_ptr<SlamInitializer>& initializer);
    // Every target's feature tracker works on the given buffers.
    void setImageBuffers(const std::shared_ptr<ImageBuffers>& buffers);

    // The vector that "store3DMapPointPositionsInStdVector" fills, registered
    // by the application in this process (null: none). The command never
    // takes an address from its text.
    void setMapPointVector(std::vector<float>* points);

    // One target's map to and from a map file (relative paths resolve
    // against the configuration's folder). A failed load keeps the target's
    // map and state as they were.
    bool saveTargetMap(SLAMTarget& target, const Path& path);
    bool loadTargetMap(SLAMTarget& target, const Path& path);
    // Tracking state, pyramid, keyframe pictures and point tracker taken
    // from the target's map (after a load, and for "map" targets).
    void resetTrackingFromMap(SLAMTarget& target);

    const std::vector<std::unique_ptr<SLAMTarget>>& getTargets() const { return targets; }
    SLAMTarget* findTarget(int cosId) const;
    const MobileCamera& getCamera() const { return camera; }
    const SLAMConfiguration& getConfiguration() const { return configuration; }
    SLAMSensorParameters& getParameters() { return parameters; }

protected:
    MobileCamera camera;
    SLAMSensorParameters parameters;
    std::vector<std::unique_ptr<SLAMTarget>> targets;
    SLAMConfiguration configuration;

private:
    // A target set up from its configuration record; null when its reference
    // picture or map cannot be loaded.
    std::unique_ptr<SLAMTarget> createTarget(xml::IXml& xml, SLAMCosConfiguration& cos);
    const MobileCamera& cameraForTargets();
    void applyCamera(SLAMTarget& target, const MobileCamera& targetCamera);

    // Frame step parts.
    void initializeTarget(SLAMTarget& target, Frame* frame);
    void onInitialMap(SLAMTarget& target);
    bool trackTarget(SLAMTarget& target, Frame* frame);
    void growMap(SLAMTarget& target, Frame* frame, const Eigen::Matrix4f& pose,
                 const std::shared_ptr<graphics::ImagePyramid>& pyramid);
    SLAMSensorCandidates& candidatesOf(const SLAMTarget& target);
    static std::vector<TrackedPointID> promotedCandidates(const SLAMTarget& target,
                                                          const std::vector<NewPoint>& points);
    // Promoted candidates: no longer followed as candidates; their
    // descriptors from the frame go to the point tracker.
    void describePromoted(SLAMTarget& target, const graphics::ImagePyramid& pyramid, const TrackedFeatures& features,
                          const std::vector<TrackedPointID>& ids,
                          const std::vector<ObservationGraph::Reference>& references);
    void addReferencePatches(SLAMTarget& target, const std::vector<ObservationGraph::Reference>& references);
    void removeOutliersOfNewestKeyframe(SLAMTarget& target);
    void drawMapPoints(SLAMTarget& target, Frame* frame, const Eigen::Matrix4f& pose);
    // The first pose and quality of a COS in a frame stay.
    void reportPose(int cosId, const Eigen::Matrix4f& pose, float quality);

    // Commands.
    std::string saveMaps(const std::string& parameter);
    std::string loadMaps(const std::string& parameter);
    Path resolveMapPath(const Path& path) const;
    std::string synchronousMode(const std::string& parameter, bool synchronous);
    void setLearning(SLAMTarget& target, bool enabled);

    std::shared_ptr<ImageBuffers> sharedImageBuffers;
    // Targets whose mapper thread has been started.
    std::set<const SLAMTarget*> startedMappers;
    // Candidate points per target, while it is tracked.
    std::map<const SLAMTarget*, std::unique_ptr<SLAMSensorCandidates>> candidates;
    std::vector<float>* mapPointVector;
    std::mutex mapPointVectorMutex;
};

}  // namespace tracking
}  // namespace trelvo

#endif
