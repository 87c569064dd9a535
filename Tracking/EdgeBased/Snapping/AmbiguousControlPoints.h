#ifndef TRELVO_TRACKING_EDGEBASED_AMBIGUOUSCONTROLPOINTS_H
#define TRELVO_TRACKING_EDGEBASED_AMBIGUOUSCONTROLPOINTS_H

// Control points whose search line crosses another visible projected model
// line of nearly the same direction: the edge search cannot tell the two
// image edges apart (the two long sides of a face seen almost edge-on, a
// thin part), and the stronger one wins whichever line the point is on.
// Such points search only up to halfway to the other line.

#include <cstdint>
#include <vector>

#include "Tracking/EdgeBased/Model/ControlPointSet.h"

namespace trelvo {
namespace tracking {

class AmbiguousControlPoints {
public:
    // For every visible point whose search line (its search range, centred
    // on the point along its normal) crosses the visible part of another
    // projected line within angle (radians) of its own direction, the search
    // range becomes the distance to the nearest such crossing, so that the
    // search stops halfway to that line; when that is below minimumRange
    // (pixels) the range becomes 0 and the point takes no part in the
    // search. Returns the number of points left out.
    int32_t limit(ControlPointSet& points, float angle, float minimumRange);
    // Points whose range the last call shortened (not counting those left out).
    int32_t getShortenedCount() const { return shortened; }

private:
    struct Line {
        int32_t first = 0, count = 0;
        float s[4] = {0.f, 0.f, 0.f, 0.f};  // projected segment x, y, dx, dy
        float n[2] = {0.f, 0.f};
        float tMin = 0.f, tMax = 0.f;  // visible part, along the segment
        float box[4] = {0.f, 0.f, 0.f, 0.f};  // visible part's bounds, widened by the longest search
        bool seen = false;
    };
    std::vector<Line> lines;
    std::vector<int32_t> partners;
    std::vector<int32_t> excluded;
    int32_t shortened = 0;
};

}  // namespace tracking
}  // namespace trelvo

#endif
