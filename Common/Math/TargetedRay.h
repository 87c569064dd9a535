#ifndef TRELVO_COMMON_TARGETEDRAY_H
#define TRELVO_COMMON_TARGETEDRAY_H

// A ray with its target (origin + direction, parameter 1) and the reciprocal
// of each direction component (IEEE infinity for a zero component), as the
// slab test of ray-box queries wants it.

#include <xmmintrin.h>

namespace trelvo {
namespace math {

template <class V>
class TargetedRay {
public:
    V origin;
    V direction;
    V target;
    V reciprocalDirection;

    TargetedRay(const V& o, const V& d) : origin(o), direction(d), target(o + d), reciprocalDirection(d) {
        // One division of all three with a defined fourth lane: the division
        // the compiler vectorises itself reads whatever lies in the unused
        // lane, and stalled there on every ray.
        alignas(16) float r[4];
        _mm_store_ps(r, _mm_div_ps(_mm_set1_ps(1.0f), _mm_set_ps(1.0f, d[2], d[1], d[0])));
        for (int i = 0; i < 3; ++i) reciprocalDirection[i] = r[i];
    }
};

}  // namespace math
}  // namespace trelvo

#endif
