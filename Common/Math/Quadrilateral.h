#ifndef TRELVO_COMMON_MATH_QUADRILATERAL_H
#define TRELVO_COMMON_MATH_QUADRILATERAL_H

namespace trelvo {
namespace math {

// Whether (x, y) lies inside the quadrilateral with the corners
// (xs[i], ys[i]) in order around it (either direction); even-odd rule.
bool isPointInQuadrilateral(const float* xs, const float* ys, float x, float y);

// Whether (x, y) lies strictly inside the convex quadrilateral with the
// corners x0, y0, ..., x3, y3: every edge (corner k to k + 1, corner 4 being
// corner 0) sees the point on the same side, either winding. An edge of zero
// length puts every point outside.
bool isPointInConvexQuadrilateral(const float* corners, float x, float y);

}  // namespace math
}  // namespace trelvo

#endif
