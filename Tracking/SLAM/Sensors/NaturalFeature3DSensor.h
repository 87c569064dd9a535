#ifndef TRELVO_TRACKING_SLAM_NATURALFEATURE3DSENSOR_H
#define TRELVO_TRACKING_SLAM_NATURALFEATURE3DSENSOR_H

// Tracks saved 3D feature maps ("FeatureBased3DSensorSource", "ML3D"), one
// coordinate system per map. One multi-target tracker follows the image
// features for all maps; each map has a navigation tracker that detects or
// tracks it and may grow it (triangulation, depth points, a surface mesh or
// a background map refiner). Every map tracked in a frame reports its pose
// with the quality 1.0.

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <trelvo/Vectors.h>

#include "Common/Camera/MobileCamera.h"
#include "Common/Math/Matrix.h"
#include "Tracking/Framework/Sensor.h"
#include "Tracking/SLAM/Mapping/FeatureMapExtender.h"
#include "Tracking/SLAM/PointTracking/MultiTargetTracker.h"
#include "Tracking/SLAM/Map/RefinedObservationGraph.h"
#include "Tracking/SLAM/PointTracking/SLAMNavigationTracker.h"

namespace trelvo {
namespace tracking {

class NaturalFeature3DSensor : public virtual Sensor
{
public:
    enum ExtensionMethod { EXTEND_MESH = 0, EXTEND_MESH_AND_ENVIRONMENT = 1, EXTEND_NO_MESH = 2 };

    static constexpr int32_t kDefaultExtensibleFeatures = 500;
    static constexpr int32_t kDefaultMinMatches = 15;
    static constexpr float kDefaultMinTriangulationAngle = 6.0f;
    static constexpr float kDefaultInlierThreshold = 9.0f;
    static constexpr int32_t kMapCapacity = 2000;
    static constexpr int32_t kTriangulationCapacity = 100000;
    static constexpr int32_t kOrientationGravity = 2;

    struct TargetSpecificInformation {
        TargetSpecificInformation() : pose(4, 4) { pose.setDiagonal(1.0f); }
        TargetSpecificInformation(const TargetSpecificInformation&) = delete;
        TargetSpecificInformation& operator=(const TargetSpecificInformation&) = delete;
        virtual ~TargetSpecificInformation();

        std::unique_ptr<SLAMNavigationTracker> navigationTracker;
        std::unique_ptr<FeatureMapExtender> mapExtender;
        std::unique_ptr<RefinedObservationGraph> mapRefiner;
        uint32_t cosId = 0;
        bool tracked = false;
        math::FMatrix pose;
        int32_t minMatches = kDefaultMinMatches;
        bool hasGravity = false;
        Vector3d gravity;
        float gravityCosine = 0.0f;
        int32_t extensionMethod = EXTEND_NO_MESH;
    };

    NaturalFeature3DSensor();
    ~NaturalFeature3DSensor() override;

    bool readConfiguration(xml::IXml& xml, const std::string& xpath, const Path& basePath) override;
    void processFrame(Frame* frame) override;
    void setCamera(const MobileCamera& camera) override;
    std::string sensorCommand(const std::string& command, const std::string& parameter) override;
    int getRequiredSensors() override;
    std::map<int, std::string>* getAutoConnectionNames() override;

    void setTrackerImage(ImageBuffers* buffers);
    // Replaces the map of the target with the given COS id; the target is
    // then untracked (it is detected again, or started with startTargetAt).
    void setTargetFeatures(const FeatureMap3D& features, int cosIndex);
    // Starts the target with the given COS id at a known pose in the frame:
    // the features the tracker follows in it are matched to the target's map
    // near their projections, the map's other features in view are handed to
    // the tracker at their projections and, with a surface mesh, the
    // tracker's remaining features are put on the mesh. True when the target
    // is tracked from this frame on; its pose is then this frame's result.
    bool startTargetAt(int cosIndex, const math::FMatrix& pose, Frame* frame);
    bool unloadCOS(int cosId);
    void unloadAllCOS();

    // Inspection.
    const MultiTargetTracker* getTracker() const { return tracker.get(); }
    const std::vector<std::shared_ptr<TargetSpecificInformation>>& getTargets() const { return targets; }
    uint32_t getDescriptorType() const { return descriptorType; }
    uint32_t getDetectionCursor() const { return detectionCursor; }
    int32_t getMaxObjectsToDetectPerFrame() const { return maxObjectsToDetectPerFrame; }
    int32_t getMaxObjectsToTrackInParallel() const { return maxObjectsToTrackInParallel; }
    bool isDrawingFeatures() const { return drawFeatures; }
    bool isTriangulationEnabled() const { return triangulationEnabled; }
    bool isTurboMatcher() const { return turboMatcher; }
    // The targets stepped (by COS id) in the last frame, in order.
    const std::vector<uint32_t>& getSteppedTargets() const { return stepped; }

private:
    bool configureTarget(xml::IXml& xml, const std::string& cosPath);
    // Detects or tracks; true when the target is tracked afterwards.
    bool stepTarget(TargetSpecificInformation& target, const TrackedFeatureMap& features, Frame& frame);
    void growMap(TargetSpecificInformation& target, const TrackedFeatureMap& features, Frame& frame);
    void refineMap(TargetSpecificInformation& target, const TrackedFeatureMap& features, Frame& frame);
    void draw(Frame& frame, const TrackedFeatureMap& features);

    std::unique_ptr<MultiTargetTracker> tracker;
    MobileCamera camera;
    int32_t maxObjectsToDetectPerFrame;
    int32_t maxObjectsToTrackInParallel;
    uint32_t detectionCursor;
    uint32_t descriptorType;
    uint32_t featureOrientationAssignment;
    std::vector<std::shared_ptr<TargetSpecificInformation>> targets;
    std::set<MapFeatureID> exportedFeatureIds;
    bool drawFeatures;
    bool triangulationEnabled;
    bool turboMatcher;
    std::vector<uint32_t> stepped;
    // The capture time of the frame the tracker followed last.
    double trackedFrameTime = -1.0;
    bool hasTrackedFrame = false;
};

}  // namespace tracking
}  // namespace trelvo

#endif
