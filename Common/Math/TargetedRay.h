#ifndef TRELVO_COMMON_TARGETEDRAY_H
#define TRELVO_COMMON_TARGETEDRAY_H

// A ray with its target (origin + direction, parameter 1) and the reciprocal
// of each direction component (IEEE infinity for a zero component), as the
// slab test of ray-box queries wants it.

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
        for (int i = 0; i < 3; ++i) reciprocalDirection[i] = 1.0f / d[i];
    }
};

}  // namespace math
}  // namespace trelvo

#endif
