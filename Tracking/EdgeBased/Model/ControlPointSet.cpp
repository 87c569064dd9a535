/*
 * Manages the storage of the parallel point arrays, growing them together and keeping their memory
 * when the count falls.
 */
#include "Tracking/EdgeBased/Model/ControlPointSet.h"

namespace trelvo {
namespace tracking {

void ControlPointSet::reserve(int32_t capacity) {
    if (capacity <= 0) return;
    const size_t n = size_t(capacity);
    normals.reserve(2 * n);
    segments.reserve(4 * n);
    points2D.reserve(2 * n);
    searchDirections.reserve(2 * n);
    points3D.reserve(3 * n);
    segments3D.reserve(6 * n);
    lineIndices.reserve(n);
    searchRanges.reserve(n);
    visible.reserve(n);
}

void ControlPointSet::resize(int32_t newCount) {
    count = newCount < 0 ? 0 : newCount;
    const size_t n = size_t(count);
    // The size of normals stands for the other arrays, so they must be resized together. When the
    // count shrinks they stay longer than it: loop up to size(), and rewrite reused entries, which
    // hold old values.
    if (normals.size() < 2 * n) {
        normals.resize(2 * n);
        segments.resize(4 * n);
        points2D.resize(2 * n);
        searchDirections.resize(2 * n);
        points3D.resize(3 * n);
        segments3D.resize(6 * n);
        lineIndices.resize(n);
        searchRanges.resize(n);
        visible.resize(n);
    }
}

}  // namespace tracking
}  // namespace trelvo
