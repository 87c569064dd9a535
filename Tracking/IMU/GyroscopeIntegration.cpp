/*
 * Supplies the two steps its base class leaves open: turning one gyroscope reading into a
 * rotation, and discarding old data.
 */
#include "Tracking/IMU/GyroscopeIntegration.h"

#include <trelvo/Rotation.h>
#include <trelvo/Vectors.h>

#include <algorithm>
#include <cmath>

namespace trelvo {
namespace tracking {

Eigen::Matrix3f GyroscopeIntegration::integrateInterval(const Eigen::Vector3f& w, double dt, const Eigen::Matrix3f& m)
{
    if (dt == 0.0)
        return m;
    const float n = w.norm();
    Eigen::Vector3f v = Eigen::Vector3f::Zero();
    // Below this rate the division by n is avoided and v stays zero, which means no turn.
    if (n > 0.00001f)
        v = std::sin(static_cast<float>(n * dt * 0.5)) * w / n;
    // Rounding may push |v|^2 a hair above 1.
    const float scalar = std::sqrt(std::max(0.0f, 1.0f - v.squaredNorm()));
    // For w = (0, 0, 2) and dt = 0.5 the half angle is 0.5, giving v.z = 0.479 and scalar = 0.878.
    // The root is never negative, so it equals the cosine only while |w| * dt is at most pi.
    const Rotation rotation(Vector4d(v.x(), v.y(), v.z(), scalar));
    float rowMajor[9];
    rotation.getRotationMatrix(rowMajor);
    Eigen::Matrix3f q;
    q << rowMajor[0], rowMajor[1], rowMajor[2],
         rowMajor[3], rowMajor[4], rowMajor[5],
         rowMajor[6], rowMajor[7], rowMajor[8];
    return q * m;
}

void GyroscopeIntegration::pruneRequests()
{
    while (requests.size() >= 3) {
        const double firstEnd = requests.begin()->second->endTime;
        // The strict comparison keeps a record exactly at the end time. With requests ending at 1,
        // 2 and 3, the record at 0.5 goes and the one at 1 stays.
        while (!records.empty() && records.begin()->first < firstEnd)
            records.erase(records.begin());
        requests.erase(requests.begin());
    }
}

}  // namespace tracking
}  // namespace trelvo
