#ifndef TRELVO_TRACKING_GRAVITYROTATION_H
#define TRELVO_TRACKING_GRAVITYROTATION_H

// Device orientation from a gravity vector and a compass heading.

#include "Common/Math/Matrix.h"

namespace trelvo {
namespace tracking {

// Scales v (three floats) to unit length and returns true; a vector of length
// 0 (or not finite) is left as it is and false is returned.
bool normalizeVector3(float* v);

// Rotation whose third column is -g/|g|, turned about that axis by the heading
// (degrees; exactly 0 means no turn), as a 4x4 pose with zero translation.
// With |g| < 0.1, out is left unchanged. When the device lies flat (g along
// z) the second column is (0, 1, 0); facing up that is the limit of nearly
// flat devices.
void rotationFromGravity(float gx, float gy, float gz, float headingDegrees, math::FMatrix& out);

}  // namespace tracking
}  // namespace trelvo

#endif
