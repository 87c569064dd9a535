/*
 * Advances a pose by one gyroscope reading and, separately, pulls an orientation towards measured
 * gravity to limit tilt drift. The first works on the inverse orientation as a four-vector
 * multiplied by a matrix; the second applies a bounded turn in device coordinates.
 */
#include "Tracking/IMU/IMUOrientationStep.h"

#include "Common/System/Logging.h"

#include <cmath>

namespace trelvo {
namespace tracking {

namespace {

const float kPi = 3.1415927f;

bool isFinite(const Eigen::Quaternionf& q)
{
    return std::isfinite(q.x()) && std::isfinite(q.y()) && std::isfinite(q.z()) && std::isfinite(q.w());
}

}  // namespace

// Rate matrix for quaternions stored as (x, y, z, w), the order of Eigen's coeffs(): applied to
// (0, 0, 0, 1) it gives (wx, wy, wz, 0).
Eigen::Matrix4f omegaMatrix(const Eigen::Vector3f& w)
{
    const float wx = w.x();
    const float wy = w.y();
    const float wz = w.z();
    Eigen::Matrix4f m;
    m << 0.0f, wz, -wy, wx,
         -wz, 0.0f, wx, wy,
         wy, -wx, 0.0f, wz,
         -wx, -wy, -wz, 0.0f;
    return m;
}

// The caller fills in next's angular velocity and time beforehand; orientation and translation are
// written here. The early false returns leave next untouched, whereas a non-finite result is
// reported after it has been written.
bool integrateGyroscopeStep(double maximumDeltaTime, const IMUState& previous, IMUState& next)
{
    const Eigen::Quaternionf inversePrevious = previous.orientation.inverse();
    const Eigen::Matrix3f inverseRotation = inversePrevious.toRotationMatrix();
    // The camera centre is held fixed over the step, and the new translation is derived from it.
    const Eigen::Vector3f centre = -(inverseRotation * previous.translation);

    const Eigen::Matrix4f omegaPrevious = omegaMatrix(previous.angularVelocity);
    const Eigen::Matrix4f omegaNext = omegaMatrix(next.angularVelocity);
    const Eigen::Matrix4f omegaMean = (omegaNext + omegaPrevious) / 2.0f;

    const float dt = static_cast<float>(next.gyroscopeTime - previous.gyroscopeTime);
    if (!std::isfinite(dt) || dt < 0.0f) {
        logError("Gyroscope step with invalid time step %f refused", static_cast<double>(dt));
        return false;
    }
    // The tolerance absorbs float rounding: a step of 0.1 becomes 0.1000000015 and still passes a
    // maximum of 0.1.
    if (static_cast<double>(dt) - maximumDeltaTime > 0.00001)
        return false;

    const Eigen::Matrix4f x = (0.5f * dt) * omegaMean;
    const Eigen::Matrix4f x2 = x * x;
    const Eigen::Matrix4f x3 = x2 * x;
    const Eigen::Matrix4f x4 = x3 * x;
    // Matrix exponential of x as a power series up to the fourth order.
    Eigen::Matrix4f e = Eigen::Matrix4f::Identity();
    e += x;
    e += x2 / 2.0f;
    e += x3 / 6.0f;
    e += x4 / 24.0f;

    const Eigen::Matrix4f commutator = omegaNext * omegaPrevious - omegaPrevious * omegaNext;
    // The factor is 1/48. This term accounts for a rotation axis that changes during the step, and
    // vanishes when both rates are parallel.
    const Eigen::Matrix4f phi = e + (0.020833334f * dt * dt) * commutator;

    const Eigen::Vector4f v = phi * inversePrevious.coeffs();
    // The constructor takes w first, unlike coeffs().
    Eigen::Quaternionf turned(v.w(), v.x(), v.y(), v.z());
    if (!(turned.squaredNorm() > 0.0f))
        return false;  // no direction to normalise
    Eigen::Quaternionf result = turned.inverse();
    result.normalize();

    next.orientation = result;
    next.translation = -(result.toRotationMatrix() * centre);
    return isFinite(result) && next.translation.allFinite();
}

void correctOrientationWithGravity(Eigen::Quaternionf& orientation, const Eigen::Vector3f& gravity,
                                   float minimumErrorDegrees, float maximumCorrectionDegrees)
{
    Eigen::Vector3f up;
    // A vector of about unit length is negated, any other is just scaled: (0, 0, -1) and (0, 0,
    // 9.81) both give up = (0, 0, 1).
    if (std::fabs(gravity.norm() - 1.0f) < 0.001f)
        up = -gravity;
    else
        up = gravity / 9.81f;
    const float upLength = up.norm();
    if (!(upLength > 0.0f) || !std::isfinite(upLength))
        return;  // no measured direction
    up /= upLength;

    const Eigen::Matrix3f r = orientation.toRotationMatrix();
    // The third row of r is the world z axis seen in device coordinates, the same frame as up.
    Eigen::Vector3f worldZ = r.row(2).transpose();
    const float zLength = worldZ.norm();
    if (!(zLength > 0.0f) || !std::isfinite(zLength))
        return;
    worldZ /= zLength;

    float angle = std::acos(up.dot(worldZ));
    // Rounding can push the dot product just above 1, where acos gives NaN; that counts as no
    // error.
    if (std::isnan(angle))
        angle = 0.0f;
    const float degreesToRadians = kPi / 180.0f;
    if (minimumErrorDegrees * degreesToRadians > angle)
        return;

    float correction = angle;
    const float maximum = maximumCorrectionDegrees * degreesToRadians;
    // With a maximum of 2 degrees, an error of 10 is reduced by 2 per call.
    if (std::fabs(maximum) < angle)
        correction = maximum * (angle >= 0.0f ? 1.0f : -1.0f);
    correction = std::fabs(correction);

    Eigen::Vector3f axis = up.cross(worldZ);
    const float axisLength = axis.norm();
    if (!(axisLength > 0.0f) || !std::isfinite(axisLength))
        return;  // parallel or opposite: no defined turning axis
    axis /= axisLength;

    const Eigen::Matrix3f k = Eigen::AngleAxisf(correction, axis).toRotationMatrix();
    // k multiplies from the right because its axis is in device coordinates; this moves the third
    // row of r towards up.
    orientation = Eigen::Quaternionf(Eigen::Matrix3f(r * k));
}

}  // namespace tracking
}  // namespace trelvo
