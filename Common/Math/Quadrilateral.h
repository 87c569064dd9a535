#ifndef TRELVO_COMMON_MATH_QUADRILATERAL_H
#define TRELVO_COMMON_MATH_QUADRILATERAL_H

namespace trelvo {
namespace math {

// Whether (x, y) lies inside the quadrilateral with the corners
// (xs[i], ys[i]) in order around it (either direction); even-odd rule.
bool isPointInQuadrilateral(const float* xs, const float* ys, float x, float y);

}  // namespace math
}  // namespace trelvo

#endif
