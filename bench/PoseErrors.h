#ifndef TRELVO_BENCH_POSEERRORS_H
#define TRELVO_BENCH_POSEERRORS_H

// Pose errors of the tracking benchmarks: the angle between two rotations
// (degrees) and the distance between two camera centres, for column-major
// world-to-camera poses.

#include <algorithm>
#include <cmath>

#include <Eigen/Core>

namespace trelvo {
namespace bench {

inline float rotationError(const Eigen::Matrix4f& a, const Eigen::Matrix4f& b)
{
    const Eigen::Matrix3f d = a.topLeftCorner<3, 3>() * b.topLeftCorner<3, 3>().transpose();
    return std::acos(std::max(-1.f, std::min(1.f, (d.trace() - 1.f) / 2.f))) * 180.f / static_cast<float>(M_PI);
}

inline float centreError(const Eigen::Matrix4f& a, const Eigen::Matrix4f& b)
{
    const Eigen::Vector3f ca = -a.topLeftCorner<3, 3>().transpose() * a.topRightCorner<3, 1>();
    const Eigen::Vector3f cb = -b.topLeftCorner<3, 3>().transpose() * b.topRightCorner<3, 1>();
    return (ca - cb).norm();
}

}  // namespace bench
}  // namespace trelvo

#endif
