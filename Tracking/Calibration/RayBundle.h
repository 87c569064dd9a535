#ifndef TRELVO_TRACKING_CALIBRATION_RAYBUNDLE_H
#define TRELVO_TRACKING_CALIBRATION_RAYBUNDLE_H

// Viewing rays toward one physical point, each taken only when its direction
// differs enough from every ray held, and their least-squares intersection.

#include <trelvo/Vectors.h>

#include "Common/Math/Ray.h"

#include <vector>

namespace trelvo {
namespace tracking {

class RayBundle {
public:
    // threshold: the largest dot product of two directions that still counts
    // as different (0.99: about 8.1 degrees for unit directions).
    explicit RayBundle(float threshold);

    // Ignored when the direction is too close to one already held.
    void addRay(const Vector3d& origin, const Vector3d& direction);
    // False with fewer than two rays or when they do not fix a point.
    bool closestPoint(float* out) const;

    size_t getRayCount() const { return rays.size(); }

private:
    float threshold;
    std::vector<math::Ray3f> rays;
};

}  // namespace tracking
}  // namespace trelvo

#endif
