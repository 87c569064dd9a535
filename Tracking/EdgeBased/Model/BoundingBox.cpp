/*
 * Implements the containment, growth and corner arithmetic of an axis-aligned box. Growing starts
 * from the current corners, so a box meant to fit a set of points needs reset with one of them
 * first; otherwise the default cube stays included.
 */
#include "Tracking/EdgeBased/Model/BoundingBox.h"

#include <cmath>

namespace trelvo {
namespace tracking {
namespace scene {

bool BoundingBox::containsPoint(const Eigen::Vector3f& p) const {
    return minCorner.x() <= p.x() && p.x() <= maxCorner.x() && minCorner.y() <= p.y() &&
           p.y() <= maxCorner.y() && minCorner.z() <= p.z() && p.z() <= maxCorner.z();
}

void BoundingBox::addInternalPoint(const Eigen::Vector3f& p) {
    // Two separate tests, not an else: on an inverted box one point may have to move both bounds.
    for (int i = 0; i < 3; ++i) {
        if (p[i] < minCorner[i]) minCorner[i] = p[i];
        if (p[i] > maxCorner[i]) maxCorner[i] = p[i];
    }
}

Eigen::Vector3f BoundingBox::getCenter() const {
    return minCorner * 0.5f + maxCorner * 0.5f;
}

Eigen::Vector3f BoundingBox::getHalfExtent() const {
    return maxCorner * 0.5f - minCorner * 0.5f;
}

std::array<Eigen::Vector3f, 8> BoundingBox::getCorners() const {
    const Eigen::Vector3f c = getCenter();
    const Eigen::Vector3f h = getHalfExtent();
    std::array<Eigen::Vector3f, 8> corners;
    for (int i = 0; i < 8; ++i) {
        // For example i = 5 (binary 101) takes the maximum x and y and the minimum z.
        corners[i] = Eigen::Vector3f((i & 4) ? c.x() + h.x() : c.x() - h.x(),
                                     (i & 1) ? c.y() + h.y() : c.y() - h.y(),
                                     (i & 2) ? c.z() + h.z() : c.z() - h.z());
    }
    return corners;
}

bool BoundingBox::isEmpty() const {
    for (int i = 0; i < 3; ++i) {
        // Negated so that a NaN coordinate makes the box count as not empty.
        if (!(std::fabs(maxCorner[i] - minCorner[i]) <= 1e-6f)) return false;
    }
    return true;
}

}  // namespace scene
}  // namespace tracking
}  // namespace trelvo
