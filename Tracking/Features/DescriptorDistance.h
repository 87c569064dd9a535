#ifndef TRELVO_TRACKING_FEATURES_DESCRIPTORDISTANCE_H
#define TRELVO_TRACKING_FEATURES_DESCRIPTORDISTANCE_H

// Distances between two descriptors of one type (1: 48 bytes, 2 and 3: 36
// bytes, 4: 64 bytes), with an early stop once the running sum exceeds a
// bound.

#include <cstdint>

namespace trelvo {
namespace tracking {

enum DistanceMethod : int32_t {
    DM_NONE = 0,
    DM_AUTO = 1,  // chosen from the descriptor type by the feature matcher
    DM_SAD = 2,
    DM_SSD = 3,
    DM_HAMMING = 4,
};

// DM_SSD: squared differences (type 2: per byte triplet e0^2 + e1^2 + e2^2 +
// (e0 + e1 + e2)^2), the running sum returned as soon as it exceeds bound at
// a check point; DM_SAD (types 1 to 3): absolute differences of bytes 0..35;
// DM_HAMMING (type 4): differing bits. -1 for any other method and type.
int32_t descriptorDistance(const uint8_t* a, const uint8_t* b, int32_t bound, int32_t method, int32_t type);

// Differing bits of two 64-byte descriptors.
int32_t hammingDistance512(const uint8_t* a, const uint8_t* b);

// Distance of one byte triplet of type-2 descriptors, e = a - b.
inline int32_t tripletDistance(const uint8_t* a, const uint8_t* b)
{
    const int32_t e0 = int32_t(a[0]) - int32_t(b[0]);
    const int32_t e1 = int32_t(a[1]) - int32_t(b[1]);
    const int32_t e2 = int32_t(a[2]) - int32_t(b[2]);
    const int32_t s = e0 + e1 + e2;
    return e0 * e0 + e1 * e1 + e2 * e2 + s * s;
}

}  // namespace tracking
}  // namespace trelvo

#endif
