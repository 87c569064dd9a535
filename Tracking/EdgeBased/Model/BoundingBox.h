#ifndef TRELVO_TRACKING_EDGEBASED_BOUNDINGBOX_H
#define TRELVO_TRACKING_EDGEBASED_BOUNDINGBOX_H

#include <Eigen/Core>

#include <array>

namespace trelvo {
namespace tracking {
namespace scene {

// Axis-aligned box; a default box spans (-1, -1, -1) to (1, 1, 1).
struct BoundingBox {
    Eigen::Vector3f minCorner;
    Eigen::Vector3f maxCorner;

    BoundingBox() : minCorner(-1.f, -1.f, -1.f), maxCorner(1.f, 1.f, 1.f) {}
    BoundingBox(const Eigen::Vector3f& minimum, const Eigen::Vector3f& maximum)
        : minCorner(minimum), maxCorner(maximum) {}

    // Makes the box the single point p.
    void reset(const Eigen::Vector3f& p) {
        minCorner = p;
        maxCorner = p;
    }

    // Both bounds included.
    bool containsPoint(const Eigen::Vector3f& p) const;

    // Grows the box to contain p.
    void addInternalPoint(const Eigen::Vector3f& p);

    // Computed as half of each corner summed, so that huge coordinates do
    // not overflow.
    Eigen::Vector3f getCenter() const;
    Eigen::Vector3f getHalfExtent() const;

    // Corner i: x from the maximum when bit 2 is set, y when bit 0 is set,
    // z when bit 1 is set; computed from the centre and the half extent.
    std::array<Eigen::Vector3f, 8> getCorners() const;

    // Minimum and maximum equal within 1e-6 in each coordinate.
    bool isEmpty() const;

    bool operator==(const BoundingBox& other) const {
        return minCorner == other.minCorner && maxCorner == other.maxCorner;
    }
};

}  // namespace scene
}  // namespace tracking
}  // namespace trelvo

#endif
