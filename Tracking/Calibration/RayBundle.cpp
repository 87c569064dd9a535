/*
 * Collects rays that differ enough in direction and intersects them once there are two.
 */
#include "Tracking/Calibration/RayBundle.h"

namespace trelvo {
namespace tracking {

RayBundle::RayBundle(float dotThreshold) : threshold(dotThreshold) {}

void RayBundle::addRay(const Vector3d& origin, const Vector3d& direction)
{
    const Eigen::Vector3f d(direction.x, direction.y, direction.z);
    // The dot product is a cosine only for unit directions. With a threshold of 0.99, a ray 5
    // degrees from a held one (0.996) is dropped.
    for (const math::Ray3f& r : rays)
        if (r.direction.dot(d) > threshold)
            return;
    rays.emplace_back(Eigen::Vector3f(origin.x, origin.y, origin.z), d);
}

bool RayBundle::closestPoint(float* out) const
{
    if (rays.size() < 2)
        return false;
    return math::intersectRays(rays.data(), static_cast<int>(rays.size()), out);
}

}  // namespace tracking
}  // namespace trelvo
