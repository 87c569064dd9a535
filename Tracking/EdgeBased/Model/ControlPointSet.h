#ifndef TRELVO_TRACKING_EDGEBASED_CONTROLPOINTSET_H
#define TRELVO_TRACKING_EDGEBASED_CONTROLPOINTSET_H

// Control points sampled on the visible projected model lines, one entry per
// point in parallel arrays.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace trelvo {
namespace tracking {

class ControlPointSet {
public:
    explicit ControlPointSet(int32_t capacity = 0) { reserve(capacity); }

    void reserve(int32_t capacity);
    // Sets the count; the arrays grow to hold it.
    void resize(int32_t count);
    int32_t size() const { return count; }

    std::vector<float> normals;           // 2 per point: unit normal of the projected line
    std::vector<float> segments;          // 4 per point: projected segment x, y, dx, dy
    std::vector<float> points2D;          // 2 per point: pixels
    std::vector<float> searchDirections;  // 2 per point
    std::vector<float> points3D;          // 3 per point: model coordinates
    std::vector<float> segments3D;        // 6 per point: model segment start, end
    std::vector<int32_t> lineIndices;
    std::vector<float> searchRanges;  // pixels, 0 for a hidden point
    std::vector<int32_t> visible;     // non-zero: visible
    int32_t count = 0;
};

}  // namespace tracking
}  // namespace trelvo

#endif
