#ifndef TRELVO_TRACKING_SLAM_GRAVITYRECTIFICATION_H
#define TRELVO_TRACKING_SLAM_GRAVITYRECTIFICATION_H

// The image homography of the pure camera rotation that brings the measured
// gravity direction onto the optical axis with a fixed in-plane orientation,
// and the image warped by it.

#include <trelvo/Vectors.h>

#include "Common/Images/Image.h"
#include "Common/Math/Matrix.h"

namespace trelvo {
namespace tracking {

// H = K Q K^-1 for gravity g (camera coordinates) and the 3 x 3 intrinsic
// matrix K; mode 1 is the only mode (any other gives the identity) and scale
// is not used (callers pass 1). Unless skipWarp, destination (made at the
// source's size and format when it has another) receives the source warped
// with H as the map from destination to source pixels, bilinear, 127 outside
// the source; source and destination may be one image. When g has no
// direction to rotate to (zero, non-finite, or along the camera's y axis) or
// K cannot be inverted, H is the identity and the picture is copied
// unchanged. Returns H, also written to the first argument.
math::FMatrix rectifyByGravity(math::FMatrix& H, const graphics::const_Image& source, graphics::Image& destination,
                               const Vector3d& gravity, const math::FMatrix& K, int mode, float scale,
                               bool skipWarp);

// The homography alone.
math::FMatrix gravityRectificationHomography(const Vector3d& gravity, const math::FMatrix& K, int mode);

}  // namespace tracking
}  // namespace trelvo

#endif
