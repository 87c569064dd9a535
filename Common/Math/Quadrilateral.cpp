#include "Common/Math/Quadrilateral.h"

namespace trelvo {
namespace math {

bool isPointInQuadrilateral(const float* xs, const float* ys, float x, float y)
{
    bool inside = false;
    for (int i = 0, j = 3; i < 4; j = i++) {
        if ((ys[i] > y) != (ys[j] > y)) {
            const float crossing = xs[j] + (y - ys[j]) * (xs[i] - xs[j]) / (ys[i] - ys[j]);
            if (x < crossing)
                inside = !inside;
        }
    }
    return inside;
}

}  // namespace math
}  // namespace trelvo
