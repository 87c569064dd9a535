#ifndef TRELVO_TRACKING_SLAM_SLAMTRACKING_H
#define TRELVO_TRACKING_SLAM_SLAMTRACKING_H

// The trackers that follow one SLAM target's map in the camera images and
// the per-frame tracking steps on them: tracking the map points from the
// motion-model prediction, relocalising against windows of keyframes
// ordered by pose distance after a loss, predicting point positions from
// the device attitude, and resetting once a map was initialised.
//
// Poses are 4x4 float world-to-camera matrices (column-major). Runs on the
// processing thread; the map is read under its own locks.

#include <memory>
#include <vector>

#include <Eigen/Core>

#include <trelvo/Rotation.h>

#include "Common/Camera/MobileCamera.h"
#include "Common/Images/ImagePyramid.h"
#include "Tracking/Features/FeatureContainer.h"
#include "Tracking/Features/FeatureExtractor.h"
#include "Tracking/Graph/ObservationGraph.h"
#include "Tracking/SLAM/PointTracking/ImageBuffers.h"
#include "Tracking/SLAM/PointTracking/Multi3dPointTracker.h"
#include "Tracking/SLAM/Map/SLAMRawMap.h"
#include "Tracking/SLAM/Sensors/SLAMTargetTracker.h"
#include "Tracking/SLAM/Sensors/SLAMTrackingState.h"

namespace trelvo {

class Frame;

namespace tracking {

class SLAMTracking
{
public:
    using TrackedPoint = MultiPointLocator::LocatedPoint;

    static constexpr int kFeatureCapacity = 2000;
    static constexpr float kRelocalizationDetectionThreshold = 0.6f;
    static constexpr float kKeyframeOrderingAngle = 0.5235988f;

    SLAMTracking();
    virtual ~SLAMTracking();

    SLAMTracking(const SLAMTracking&) = delete;
    SLAMTracking& operator=(const SLAMTracking&) = delete;

    // The map graph the point trackers are created on.
    void setGraph(const SharedObservationGraph* graph);

    // New feature tracker, feature extractor (descriptor kind 3, the given
    // orientation option), feature container and point tracker; the old ones
    // are deleted (callers unregister an old point tracker from the map first).
    void createTrackers(int option);
    // A point tracker from the tracker settings, without an extractor.
    std::unique_ptr<Slam3dPointTracker> createPointTracker();
    void setPointTracker(std::unique_ptr<Slam3dPointTracker> tracker);
    // Replaces the point tracker and hands back the previous one.
    std::unique_ptr<Slam3dPointTracker> releasePointTracker();

    void setCamera(const MobileCamera& camera);
    // The picture the feature tracker works on this frame (one reference
    // is held until the next picture or the end).
    void setTrackerImage(ImageBuffers* image);
    // Moves the tracked points by the attitude change since the reference
    // attitude; nothing without an attitude reading.
    void predictFromAttitude(const Frame& frame);
    void setReferenceAttitude(const Rotation& attitude) { referenceAttitude = attitude; }
    const Rotation& getReferenceAttitude() const { return referenceAttitude; }
    // Resets the point tracker for a map just initialised or loaded.
    void onMapInitialized(SLAMRawMap& map);

    bool trackMapPoints(SLAMRawMap& map, SLAMTrackingState& state, const graphics::ImagePyramid& pyramid,
                        Eigen::Matrix4f& pose, std::vector<TrackedPoint>& points);
    bool relocalize(SLAMRawMap& map, SLAMTrackingState& state, const graphics::ImagePyramid& pyramid,
                    Eigen::Matrix4f& pose, std::vector<TrackedPoint>& points);

    // The graph's frame index for every key, -1 for an unknown key.
    static std::vector<int> keyframeIndicesForKeys(const ObservationGraph& graph, const std::vector<FrameID>& keys);

    Slam3dPointTracker* getPointTracker() const { return pointTracker.get(); }
    FeatureExtractor* getFeatureExtractor() const { return featureExtractor.get(); }
    FeatureContainer<Feature2D>* getFeatures() const { return features.get(); }
    ImageBuffers* getTrackerImage() const { return trackerImage; }
    bool hasFeatureTracker() const { return featureTrackerCreated; }
    const MobileCamera& getCamera() const { return camera; }

    SLAMTargetTracker trackerSettings;

private:
    std::unique_ptr<Slam3dPointTracker> pointTracker;
    // The feature tracker's picture (grey image and pyramid of the frame).
    bool featureTrackerCreated;
    ImageBuffers* trackerImage;
    std::unique_ptr<FeatureExtractor> featureExtractor;
    std::unique_ptr<FeatureContainer<Feature2D>> features;
    Rotation referenceAttitude;
    MobileCamera camera;
};

}  // namespace tracking
}  // namespace trelvo

#endif
