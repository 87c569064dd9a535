/*
 * Shortens or removes the edge search of control points that could snap to a neighbouring, nearly
 * parallel model line. A first pass groups the points into lines and finds the visible stretch and
 * bounding box of each; a second pairs lines by direction and box, then intersects each point's
 * search line with its partners. Points must be stored line by line, since a change of line index
 * starts a new group. The search ranges are rewritten in place, and the working vectors are reused
 * between calls.
 */
#include "Tracking/EdgeBased/Snapping/AmbiguousControlPoints.h"

#include <algorithm>
#include <cmath>

namespace trelvo {
namespace tracking {

namespace {

float cross(float ax, float ay, float bx, float by) { return ax * by - ay * bx; }

}  // namespace

int32_t AmbiguousControlPoints::limit(ControlPointSet& points, float angle, float minimumRange) {
    shortened = 0;
    excluded.clear();
    const int32_t n = points.size();
    if (n <= 0) return 0;
    lines.clear();
    for (int32_t i = 0; i < n; ++i) {
        if (i == 0 || points.lineIndices[size_t(i)] != points.lineIndices[size_t(i) - 1]) {
            lines.emplace_back();
            lines.back().first = i;
        }
        ++lines.back().count;
    }
    float longest = 0.f;
    for (int32_t i = 0; i < n; ++i)
        if (points.visible[size_t(i)]) longest = std::max(longest, points.searchRanges[size_t(i)]);
    // A search range is centred on its point, so it reaches only half its length to either side.
    const float reach = 0.5f * longest;
    for (Line& line : lines) {
        // The segment and normal of the line's first point stand for the whole line.
        std::copy_n(&points.segments[4 * size_t(line.first)], 4, line.s);
        std::copy_n(&points.normals[2 * size_t(line.first)], 2, line.n);
        const float dd = line.s[2] * line.s[2] + line.s[3] * line.s[3];
        // A segment of zero length has no direction; its line stays unseen and is ignored in the
        // second pass.
        if (!(dd > 0.f)) continue;
        for (int32_t i = line.first; i < line.first + line.count; ++i) {
            if (!points.visible[size_t(i)]) continue;
            const float* p = &points.points2D[2 * size_t(i)];
            // Position along the segment: 0 at its start, 1 at its end.
            const float t = ((p[0] - line.s[0]) * line.s[2] + (p[1] - line.s[1]) * line.s[3]) / dd;
            if (!line.seen) {
                line.tMin = line.tMax = t;
                line.seen = true;
            } else {
                line.tMin = std::min(line.tMin, t);
                line.tMax = std::max(line.tMax, t);
            }
        }
        if (!line.seen) continue;
        // Half the spacing of the samples beyond the outermost visible ones.
        const float margin = 0.5f / float(line.count + 1);
        // With 9 points the margin is 0.05, so visible points from 0.2 to 0.6 give a stretch of
        // 0.15 to 0.65, clamped to the segment.
        line.tMin = std::max(0.f, line.tMin - margin);
        line.tMax = std::min(1.f, line.tMax + margin);
        const float x0 = line.s[0] + line.tMin * line.s[2], y0 = line.s[1] + line.tMin * line.s[3];
        const float x1 = line.s[0] + line.tMax * line.s[2], y1 = line.s[1] + line.tMax * line.s[3];
        line.box[0] = std::min(x0, x1) - reach;
        line.box[1] = std::min(y0, y1) - reach;
        line.box[2] = std::max(x0, x1) + reach;
        line.box[3] = std::max(y0, y1) + reach;
    }
    const float cosAngle = std::cos(angle);
    const int32_t lineCount = int32_t(lines.size());
    for (int32_t a = 0; a < lineCount; ++a) {
        const Line& A = lines[size_t(a)];
        if (!A.seen) continue;
        partners.clear();
        for (int32_t b = 0; b < lineCount; ++b) {
            const Line& B = lines[size_t(b)];
            if (b == a || !B.seen) continue;
            // The absolute value makes opposite normals count as parallel. For unit normals and an
            // angle of 0.2 the product must exceed about 0.98.
            if (!(std::fabs(A.n[0] * B.n[0] + A.n[1] * B.n[1]) > cosAngle)) continue;
            if (A.box[2] < B.box[0] || B.box[2] < A.box[0] || A.box[3] < B.box[1] || B.box[3] < A.box[1]) continue;
            partners.push_back(b);
        }
        if (partners.empty()) continue;
        for (int32_t i = A.first; i < A.first + A.count; ++i) {
            const float half = 0.5f * points.searchRanges[size_t(i)];
            if (!points.visible[size_t(i)] || !(half > 0.f)) continue;
            const float* p = &points.points2D[2 * size_t(i)];
            // Starting at half the range means only crossings within the point's own search are
            // accepted.
            float nearest = half;
            bool crossed = false;
            for (int32_t b : partners) {
                const Line& B = lines[size_t(b)];
                // p + u * n = start + t * d.
                const float denominator = cross(A.n[0], A.n[1], B.s[2], B.s[3]);
                // The other line runs along this normal, so there is no single crossing.
                if (denominator == 0.f) continue;
                const float wx = B.s[0] - p[0], wy = B.s[1] - p[1];
                const float u = std::fabs(cross(wx, wy, B.s[2], B.s[3]) / denominator);
                const float t = cross(wx, wy, A.n[0], A.n[1]) / denominator;
                if (u <= nearest && t >= B.tMin && t <= B.tMax) {
                    nearest = u;
                    crossed = true;
                }
            }
            if (!crossed) continue;
            // The search stops halfway to the other line; too close to it,
            // the point is left out.
            if (nearest >= minimumRange) {
                points.searchRanges[size_t(i)] = nearest;
                ++shortened;
            } else {
                excluded.push_back(i);
            }
        }
    }
    for (int32_t i : excluded) points.searchRanges[size_t(i)] = 0.f;
    return int32_t(excluded.size());
}

}  // namespace tracking
}  // namespace trelvo
