#ifndef TRELVO_TRACKING_FEATURES_DESCRIPTORDISTANCE_H
#define TRELVO_TRACKING_FEATURES_DESCRIPTORDISTANCE_H

// Distance between two descriptors of one type by a distance method.

#include <cstdint>

namespace trelvo {
namespace tracking {

enum DistanceMethod : int32_t {
    DM_NONE = 0,
    DM_AUTO = 1,  // chosen from the descriptor type by the feature matcher
    DM_SAD = 2,
    DM_SSD = 3,
    DM_HAMMING = 4
};

// DM_SSD: types 1 and 3 sum squared byte differences in groups of four, type
// 2 the triplet distance; the running sum is returned at once when it exceeds
// the bound (type 3: after one of the first eight groups). DM_SAD: absolute
// differences of bytes 0 to 35 of types 1 to 3. DM_HAMMING: differing bits of
// two type-4 descriptors. Any other pair, -1.
int32_t descriptorDistance(const uint8_t* first, const uint8_t* second, int32_t bound, int32_t method,
                           int32_t descriptorType);

// Differing bits of two 64-byte descriptors.
int32_t hammingDistance512(const uint8_t* first, const uint8_t* second);

// Distance of one byte triplet of type-2 descriptors, e = first - second:
// e0^2 + e1^2 + e2^2 + (e0 + e1 + e2)^2.
inline int32_t tripletDistance(const uint8_t* first, const uint8_t* second)
{
    const int32_t e0 = int32_t(first[0]) - int32_t(second[0]);
    const int32_t e1 = int32_t(first[1]) - int32_t(second[1]);
    const int32_t e2 = int32_t(first[2]) - int32_t(second[2]);
    const int32_t s = e0 + e1 + e2;
    return e0 * e0 + e1 * e1 + e2 * e2 + s * s;
}

}  // namespace tracking
}  // namespace trelvo

#endif
