#include "Tracking/Features/DescriptorDistance.h"

#include <cstring>

namespace trelvo {
namespace tracking {

namespace {

int32_t squaredGroups(const uint8_t* a, const uint8_t* b, int groups, int stoppingGroups, int32_t bound)
{
    int32_t sum = 0;
    for (int g = 0; g < groups; ++g) {
        for (int k = 4 * g; k < 4 * g + 4; ++k) {
            const int32_t d = int32_t(a[k]) - int32_t(b[k]);
            sum += d * d;
        }
        if (g < stoppingGroups && sum > bound) return sum;
    }
    return sum;
}

int32_t sad36(const uint8_t* a, const uint8_t* b)
{
    int32_t sum = 0;
    for (int k = 0; k < 36; ++k) sum += a[k] > b[k] ? a[k] - b[k] : b[k] - a[k];
    return sum;
}

}  // namespace

int32_t hammingDistance512(const uint8_t* first, const uint8_t* second)
{
    int32_t bits = 0;
    for (int w = 0; w < 16; ++w) {
        uint32_t x, y;
        std::memcpy(&x, first + 4 * w, 4);
        std::memcpy(&y, second + 4 * w, 4);
        bits += __builtin_popcount(x ^ y);
    }
    return bits;
}

int32_t descriptorDistance(const uint8_t* first, const uint8_t* second, int32_t bound, int32_t method,
                           int32_t descriptorType)
{
    if (method == DM_SSD) {
        switch (descriptorType) {
        case 1:
            return squaredGroups(first, second, 12, 12, bound);
        case 2: {
            int32_t sum = 0;
            for (int t = 0; t < 12; ++t) {
                sum += tripletDistance(first + 3 * t, second + 3 * t);
                if (sum > bound) return sum;
            }
            return sum;
        }
        case 3:
            return squaredGroups(first, second, 9, 8, bound);
        default:
            return -1;
        }
    }
    if (method == DM_SAD) return descriptorType >= 1 && descriptorType <= 3 ? sad36(first, second) : -1;
    // Hamming on the shorter types would read past them.
    if (method == DM_HAMMING) return descriptorType == 4 ? hammingDistance512(first, second) : -1;
    return -1;
}

}  // namespace tracking
}  // namespace trelvo
