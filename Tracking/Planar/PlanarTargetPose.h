#ifndef TRELVO_TRACKING_PLANAR_PLANARTARGETPOSE_H
#define TRELVO_TRACKING_PLANAR_PLANARTARGETPOSE_H

// Pose of a planar target from its homography (reference pixels -> camera
// pixels): decomposition with the camera intrinsics, then a refinement on the
// target's four corners. The object frame has its origin at the reference
// image's centre, in the plane z = 0, in the unit of the target's size.

#include <cstdint>

#include "Common/Math/Matrix.h"
#include "Common/Camera/MobileCamera.h"
#include "Tracking/EdgeBased/Pose/PoseRefiner.h"

namespace trelvo {
namespace tracking {

class PlanarTargetPose {
public:
    PlanarTargetPose(float widthUnits, float heightUnits, int32_t imageWidth, int32_t imageHeight);

    // H: 3x3 row-major; pose: 4x4 (resized when needed), last row 0 0 0 1.
    void computePose(const MobileCamera& camera, const float* H, float* pose);
    void computePose(const MobileCamera& camera, const math::FMatrix& H, math::FMatrix& pose);

    // The reference corners in the camera image after the last computePose:
    // bottom-right, bottom-left, top-left, top-right, x and y each.
    void getCorners(float* out) const;
    // The largest distance (pixels) between those corners and the target's
    // corners projected with the pose: how far the homography is from any
    // view of the flat target through this camera, corners outside the
    // picture included. -1 when a corner lies at or behind the camera (or
    // where the camera model cannot place it).
    float cornerResidual(const MobileCamera& camera, const float* pose) const;

    float widthUnits;
    float heightUnits;
    int32_t imageWidth;
    int32_t imageHeight;
    float pixelsPerUnit[2];
    float center[2];
    float imageCorners[8];
    float objectCorners[12];
    float projectedCorners[8];
    optimization::PoseRefiner refiner;

private:
    float normalisedCorners[8];
};

}  // namespace tracking
}  // namespace trelvo

#endif
