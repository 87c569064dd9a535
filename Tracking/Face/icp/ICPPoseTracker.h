#ifndef TRELVO_TRACKING_FACE_ICP_ICPPOSETRACKER_H
#define TRELVO_TRACKING_FACE_ICP_ICPPOSETRACKER_H

// Point-to-plane ICP between the maps of the current depth frame and those of
// the head model rendered at the previous pose, coarse to fine over three
// sampling steps. The GPU accumulates each iteration's 6 x 6 system; the host
// solves it and updates the pose (rotation column-major, translation in
// metres) that takes frame points to the model.

#include "Tracking/Face/ImageRegion.h"

#include <cstdint>
#include <functional>

namespace trelvo {
namespace tracking {
namespace face {
class VertexMapBuffer;
}
namespace cuda {

struct ICPParameters {
    float fx = 525.00159f;
    float fy = 525.0f;
    float cx = 319.5f;
    float cy = 239.5f;
    int32_t levels = 3;
    float distanceThreshold = 0.2f;
    float angleThreshold = 0.34202015f;  // sin 20 degrees
    float rotationEpsilon = 1e-8f;
    float translationEpsilon = 1e-8f;
    int32_t iterations[4] = {5, 6, 10, 20};  // index 0 the finest level
    int32_t width = 640;
    int32_t height = 480;
};

// The system of one iteration for the pose (R column-major, t) at a sampling
// step: A (6 x 6 row-major) and b.
typedef std::function<void(const float* R, const float* t, int step, float* A, float* b)> IcpSystem;

// The alignment: true with rotation and translation replaced by the aligned
// pose; false (degenerate system, stalled level) with both unchanged.
bool icpSolve(const IcpSystem& system, float* rotation, float* translation, const ICPParameters& parameters);

}  // namespace cuda

namespace face {

typedef tracking::cuda::ICPParameters ICPParameters;

class ICPPoseTracker {
public:
    explicit ICPPoseTracker(const ICPParameters& parameters);
    ~ICPPoseTracker();

    ICPPoseTracker(const ICPPoseTracker&) = delete;
    ICPPoseTracker& operator=(const ICPPoseTracker&) = delete;

    float* rotation() { return R; }
    float* translation() { return t; }
    void setTracking(bool tracking) { tracking_ = tracking; }
    bool isTracking() const { return tracking_; }
    // Identity and zero.
    void resetPose();

    bool track(VertexMapBuffer& currentMaps, VertexMapBuffer& modelMaps, const ImageRegion& region,
               const ICPParameters& parameters);
    bool icpStep(const float* modelVertices, const float* modelNormals, const float* frameVertices,
                 const float* frameNormals, float* rotation, float* translation, const ImageRegion& region,
                 const ICPParameters& parameters);

private:
    float R[9];
    float t[3];
    bool tracking_;
};

}  // namespace face
}  // namespace tracking
}  // namespace trelvo

#endif
