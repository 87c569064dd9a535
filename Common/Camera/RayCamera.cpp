/*
 * Maps a pixel to the plane z = 0: the camera normalizes it first, and a failure there returns
 * false before out is touched.
 */
#include "Common/Camera/MobileCamera.h"
#include "Common/Math/Ray.h"

namespace trelvo {
namespace math {

bool imageToPlaneZ0(const float* pixel, const MobileCamera& camera, const float* pose, const Eigen::Vector3f& c,
                    float* out) {
    float normalized[2];
    if (!camera.imageToNormalized(&pixel[0], &pixel[1], &normalized[0], &normalized[1])) return false;
    return intersectPlaneZ0(normalized, pose, c, out);
}

}  // namespace math
}  // namespace trelvo
