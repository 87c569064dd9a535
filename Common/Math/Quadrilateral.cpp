/*
 * Two independent point-in-quadrilateral tests: one counts edge crossings and also handles concave
 * outlines, the other compares cross-product signs and needs a convex one.
 */
#include "Common/Math/Quadrilateral.h"

namespace trelvo {
namespace math {

bool isPointInQuadrilateral(const float* xs, const float* ys, float x, float y)
{
    bool inside = false;
    for (int i = 0, j = 3; i < 4; j = i++) {
        // Holds only when the edge's ends lie on different sides of y, so horizontal edges are
        // skipped and the division below never has a zero divisor.
        if ((ys[i] > y) != (ys[j] > y)) {
            const float crossing = xs[j] + (y - ys[j]) * (xs[i] - xs[j]) / (ys[i] - ys[j]);
            if (x < crossing)
                inside = !inside;
        }
    }
    return inside;
}

bool isPointInConvexQuadrilateral(const float* c, float x, float y)
{
    int positive = 0, negative = 0;
    for (int k = 0; k < 4; ++k) {
        const float x0 = c[2 * k], y0 = c[2 * k + 1];
        const float x1 = c[2 * ((k + 1) % 4)], y1 = c[2 * ((k + 1) % 4) + 1];
        if (x0 == x1 && y0 == y1)
            return false;
        const float cross = (x1 - x0) * (y - y0) - (y1 - y0) * (x - x0);
        positive += cross > 0.0f ? 1 : 0;
        negative += cross < 0.0f ? 1 : 0;
    }
    return positive == 4 || negative == 4;
}

}  // namespace math
}  // namespace trelvo
