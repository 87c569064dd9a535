#ifndef TRELVO_TRACKING_GESTUREESTIMATOR_H
#define TRELVO_TRACKING_GESTUREESTIMATOR_H

// Sideways device motion between consecutive frames from point flow, with
// the part explained by the rotation rate removed.

#include <trelvo/Vectors.h>

#include "Tracking/IMU/ImagePointTracker.h"

#include <memory>
#include <vector>

namespace trelvo {
class Frame;
namespace tracking {

// Least-squares translation (unit scene depth) explaining the motion of
// previous[i] to current[i] minus the flow of rotation rate omega; cx, cy, f
// in pixels (|f| < 0.001 counts as 1). (0, 0, 0) without pairs.
Vector3d estimateTranslationFromFlow(const std::vector<Vector2d>& previous, const std::vector<Vector2d>& current,
                                     const Vector3d& omega, float cx, float cy, float f);

class GestureEstimator : public ImagePointTracker {
public:
    GestureEstimator(float cx, float cy, float f, int maxPoints);
    ~GestureEstimator() override;

    void setCameraIntrinsics(float cx, float cy, float f);

    // Tracks points into the frame's grey image and pairs the tracks present
    // in both the previous and this frame.
    void updateCorrespondences(Frame* frame);

    // updateCorrespondences, then the translation from the pairs. Without a
    // frame, logs an error and returns result unchanged.
    Vector3d estimateTranslation(Frame* frame, const Vector3d& omega, const Vector3d& result = Vector3d());

    const std::vector<Vector2d>& getPreviousPoints() const { return previousPoints; }
    const std::vector<Vector2d>& getCurrentPoints() const { return currentPoints; }
    float getPrincipalPointX() const { return principalPoint[0]; }
    float getPrincipalPointY() const { return principalPoint[1]; }
    float getFocalLength() const { return focalLength; }

private:
    std::unique_ptr<ImagePointTrackMap> previousTracks;
    std::unique_ptr<ImagePointTrackMap> currentTracks;
    std::vector<Vector2d> previousPoints;
    std::vector<Vector2d> currentPoints;
    float principalPoint[2];
    float focalLength;
};

}  // namespace tracking
}  // namespace trelvo

#endif
