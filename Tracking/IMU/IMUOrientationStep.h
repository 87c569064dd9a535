#ifndef TRELVO_TRACKING_IMUORIENTATIONSTEP_H
#define TRELVO_TRACKING_IMUORIENTATIONSTEP_H

#include "Tracking/IMU/IMUState.h"

#include <Eigen/Core>
#include <Eigen/Geometry>

namespace trelvo {
namespace tracking {

// The 4x4 matrix that, applied to quaternion coefficients (x, y, z, w),
// gives twice their time derivative under the body angular velocity w.
Eigen::Matrix4f omegaMatrix(const Eigen::Vector3f& w);

// Turns previous's pose by the gyroscope readings of previous and next
// (angular velocity and gyroscope time already in next) and writes the
// result into next's orientation and translation; the camera centre stays.
// False (next's pose then undefined) when the step is longer than
// maximumDeltaTime by more than 1e-5 s, its time step is negative or not a
// number, or the result is not a number.
bool integrateGyroscopeStep(double maximumDeltaTime, const IMUState& previous, IMUState& next);

// Tilts a camera-to-world orientation toward the measured gravity: when the
// angle between the measured up direction and world +z seen from the camera
// is at least minimumErrorDegrees, turns by that angle, at most
// maximumCorrectionDegrees. Gravity of unit length points down, any other
// length is taken in m/s^2 pointing up. A null gravity changes nothing.
void correctOrientationWithGravity(Eigen::Quaternionf& orientation, const Eigen::Vector3f& gravity,
                                   float minimumErrorDegrees, float maximumCorrectionDegrees);

}  // namespace tracking
}  // namespace trelvo

#endif
