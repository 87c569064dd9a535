/*
 * Compares two descriptors with the metric that the method and type select. The squared metrics
 * add up in small groups and stop once the bound is passed, so a result above the bound is only a
 * lower limit of the full distance.
 */
#include "Tracking/Features/DescriptorDistance.h"

#include <cstring>

namespace trelvo {
namespace tracking {

namespace {

inline int32_t square(int32_t d) { return d * d; }

// Groups of four bytes; checked against the bound after each of the first
// 'checkedGroups' groups.
int32_t ssdGroups(const uint8_t* a, const uint8_t* b, int groups, int checkedGroups, int32_t bound) {
    int32_t sum = 0;
    for (int g = 0; g < groups; ++g) {
        const int k = 4 * g;
        sum += square(int32_t(a[k]) - b[k]) + square(int32_t(a[k + 1]) - b[k + 1]) +
               square(int32_t(a[k + 2]) - b[k + 2]) + square(int32_t(a[k + 3]) - b[k + 3]);
        if (g < checkedGroups && sum > bound) return sum;
    }
    return sum;
}

int32_t tripletSum(const uint8_t* a, const uint8_t* b, int32_t bound) {
    int32_t sum = 0;
    for (int t = 0; t < 12; ++t) {
        // Differences of 3, -1 and 2 give 9 + 1 + 4 + 16 = 30.
        sum += tripletDistance(a + 3 * t, b + 3 * t);
        if (sum > bound) return sum;
    }
    return sum;
}

int32_t sad36(const uint8_t* a, const uint8_t* b) {
    int32_t sum = 0;
    for (int i = 0; i < 36; ++i) {
        const int32_t d = int32_t(a[i]) - b[i];
        sum += d < 0 ? -d : d;
    }
    return sum;
}

}  // namespace

int32_t hammingDistance512(const uint8_t* a, const uint8_t* b) {
    int32_t bits = 0;
    for (int w = 0; w < 16; ++w) {
        uint32_t x, y;
        // memcpy lets the words be read from byte arrays of any alignment.
        std::memcpy(&x, a + 4 * w, 4);
        std::memcpy(&y, b + 4 * w, 4);
        bits += __builtin_popcount(x ^ y);
    }
    return bits;
}

// DM_AUTO also ends in -1, so it must be resolved before the call. As -1 is smaller than any real
// distance, test for it before looking for a minimum. SAD and Hamming ignore the bound.
int32_t descriptorDistance(const uint8_t* a, const uint8_t* b, int32_t bound, int32_t method, int32_t type) {
    if (!a || !b) return -1;
    switch (method) {
    case DM_SSD:
        if (type == 1) return ssdGroups(a, b, 12, 12, bound);
        if (type == 2) return tripletSum(a, b, bound);
        // The ninth group needs no check, since the sum is returned right after it.
        if (type == 3) return ssdGroups(a, b, 9, 8, bound);
        return -1;
    case DM_SAD:
        return type >= 1 && type <= 3 ? sad36(a, b) : -1;
    case DM_HAMMING:
        return type == 4 ? hammingDistance512(a, b) : -1;
    default:
        return -1;
    }
}

}  // namespace tracking
}  // namespace trelvo
