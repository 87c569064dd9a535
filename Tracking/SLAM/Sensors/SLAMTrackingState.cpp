/*
 * Keeps the motion model of a target from frame to frame. A relocalisation sets the pose relative
 * to a keyframe, updatePose() then multiplies the motion of later frames onto it, and reset()
 * returns both stored poses to identity. Both updates invert a pose and keep the old relative pose
 * if that fails.
 */
#include "Tracking/SLAM/Sensors/SLAMTrackingState.h"

#include <Eigen/LU>

#include "TrelvoVisionLib/VisionPatch.h"

namespace trelvo {
namespace tracking {

namespace {

// The inverse, or false for a matrix that cannot be inverted.
bool invert(const Eigen::Matrix4f& m, Eigen::Matrix4f& inverse)
{
    bool invertible = false;
    m.computeInverseWithCheck(inverse, invertible);
    // The determinant check can pass while entries still overflow in single precision, so the
    // result must be finite too.
    return invertible && inverse.allFinite();
}

}  // namespace

void orthonormalizeRotation(Eigen::Matrix4f& pose)
{
    float* d = pose.data();
    // The columns start at offsets 0, 4 and 8; the translation at offset 12 stays untouched.
    vision::orthonormalizeAxes(d, d + 4, d + 8);
}

SLAMTrackingState::SLAMTrackingState()
    : located(false), previousPose(Eigen::Matrix4f::Identity()), relativePose(Eigen::Matrix4f::Identity()),
      indexListHistory(2), pyramidHistory(2), poseHistory(2), failureCount(0), windowStart(0), windowLength(5),
      failuresBeforeAdvance(1), drawFeatures(false), maxNumberOfFeaturesToTrack(500),
      maxNumberOfFeaturesToRelocate(200), maximumReprojectionError(1.7f), alignZAxisWithGravity(false),
      trackingSimilarityThreshold(0.7f), useAttitudeForMotionPrediction(true), historyLength(5)
{
    // Resizes the rings from the initial 2 entries to historyLength, here 5.
    reset();
}

SLAMTrackingState::~SLAMTrackingState() = default;

void SLAMTrackingState::reset()
{
    located = false;
    previousPose.setIdentity();
    relativePose.setIdentity();
    indexListHistory.resize(historyLength);
    pyramidHistory.resize(historyLength);
    poseHistory.resize(historyLength);
    relocalizationKeyframes.clear();
    windowStart = 0;
    failureCount = 0;
    windowLength = 5;
    failuresBeforeAdvance = 1;
}

void SLAMTrackingState::setRelocalizedPose(const Eigen::Matrix4f& keyframePose, const Eigen::Matrix4f& pose)
{
    // A singular keyframe pose leaves the motion model as it was.
    Eigen::Matrix4f inverse;
    // Chosen so that relativePose * keyframePose gives pose again.
    if (invert(keyframePose, inverse))
        relativePose = pose * inverse;
    previousPose = pose;
}

void SLAMTrackingState::updatePose(const Eigen::Matrix4f& pose)
{
    Eigen::Matrix4f inverse;
    if (invert(previousPose, inverse)) {
        const Eigen::Matrix4f motion = pose * inverse;
        // With relativePose = previous * inverse(keyframe), the previous pose cancels out and pose
        // * inverse(keyframe) remains.
        relativePose = motion * relativePose;
    }
    // Repeated products let rounding errors pile up in the rotation.
    orthonormalizeRotation(relativePose);
    previousPose = pose;
}

}  // namespace tracking
}  // namespace trelvo
