#ifndef TRELVO_COMMON_POSEMATRIX_H
#define TRELVO_COMMON_POSEMATRIX_H

#include <trelvo/TrelvoTypes.h>

#include "Common/Math/Matrix.h"

namespace trelvo {
namespace math {

// A pose matrix is a 4x4 FMatrix [R t; 0 0 0 1], row-major.

// out becomes 4x4: the rotation rows of the pose followed by its translation.
void trackingValuesToMatrix(FMatrix& out, const TrackingValues& pose);
// Rotation from the upper-left 3x3, translation from column 3.
void matrixToPose(TrackingValues& out, const FMatrix& m);
// out = S m S with S = diag(-1, 1, 1, 1), rebuilt through the quaternion.
void mirrorPoseX(FMatrix& out, const FMatrix& m);
// False (out unchanged) for a pose that is not tracking; otherwise out is the
// pose turned about the viewing axis: kind 1 +90 degrees, 2 180 degrees,
// 3 -90 degrees, any other kind unturned.
bool rotateMatrixForScreen(const TrackingValues& pose, FMatrix& out, int kind);
// A copy of the pose, turned as rotateMatrixForScreen when that succeeds.
void rotatePoseForScreen(TrackingValues& out, const TrackingValues& pose, int kind);

}  // namespace math
}  // namespace trelvo

#endif
