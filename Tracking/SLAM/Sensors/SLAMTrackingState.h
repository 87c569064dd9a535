#ifndef TRELVO_TRACKING_SLAM_SLAMTRACKINGSTATE_H
#define TRELVO_TRACKING_SLAM_SLAMTRACKINGSTATE_H

// Tracking status of one SLAM target: its tracking parameters, the pose of
// the last tracked frame and that pose relative to the reference keyframe
// (the motion model of the next prediction), a short history of recent
// frames and the counters of the relocalisation window.
//
// Poses are 4x4 float world-to-camera matrices (column-major); products and
// inverses are general 4x4 ones in single precision.

#include <memory>
#include <vector>

#include <Eigen/Core>

#include "Common/Images/ImagePyramid.h"
#include "Tracking/Graph/ObservationGraph.h"
#include "Tracking/SLAM/PointTracking/CircularBuffer.h"

namespace trelvo {
namespace tracking {

class SLAMTrackingState
{
public:
    SLAMTrackingState();
    ~SLAMTrackingState();

    SLAMTrackingState(const SLAMTrackingState&) = delete;
    SLAMTrackingState& operator=(const SLAMTrackingState&) = delete;

    // Identity poses, not located, rings resized to historyLength (emptied
    // only when their capacity changes), window counters back to their
    // start values; the parameters stay.
    void reset();
    // After a relocalisation against a keyframe.
    void setRelocalizedPose(const Eigen::Matrix4f& keyframePose, const Eigen::Matrix4f& pose);
    // After a frame tracked from the predicted pose: the relative pose moves
    // with the frame-to-frame motion, relative to the same keyframe.
    void updatePose(const Eigen::Matrix4f& pose);

    bool located;
    Eigen::Matrix4f previousPose;
    Eigen::Matrix4f relativePose;
    CircularBuffer<std::vector<int>> indexListHistory;
    CircularBuffer<std::shared_ptr<graphics::ImagePyramid>> pyramidHistory;
    CircularBuffer<Eigen::Matrix4f> poseHistory;
    std::vector<FrameID> relocalizationKeyframes;
    int failureCount;
    int windowStart;
    int windowLength;
    int failuresBeforeAdvance;
    bool drawFeatures;
    int maxNumberOfFeaturesToTrack;
    int maxNumberOfFeaturesToRelocate;
    float maximumReprojectionError;
    bool alignZAxisWithGravity;
    float trackingSimilarityThreshold;
    bool useAttitudeForMotionPrediction;
    int historyLength;

    EIGEN_MAKE_ALIGNED_OPERATOR_NEW
};

// Re-orthonormalises the rotation axes (the first three entries of the
// first three columns) of a column-major pose in place.
void orthonormalizeRotation(Eigen::Matrix4f& pose);

}  // namespace tracking
}  // namespace trelvo

#endif
