#ifndef TRELVO_VQA_VQAMATCHRULE_H
#define TRELVO_VQA_VQAMATCHRULE_H

// The accelerator's matching rule, shared by the back-ends that compute it on
// the host: for each reference the first current feature with the smallest
// sum of absolute differences over bytes 0 to 47, accepted when its scaled
// distance is below the scaled second-best distance times thD / 65536.

#include <cstdint>

#include "vqa/VisionAcc.h"

namespace vqa {

// (s * s * 16 * 65535) >> 19 in 64 bits; s * s * 16 fits 32 bits for 48 bytes.
inline uint32_t scaledDistance(uint32_t v) { return uint32_t((uint64_t(v * v * 16u) * 65535u) >> 19); }

// The acceptance of a best and second-best sum (second UINT32_MAX: no second).
inline bool acceptMatch(uint32_t best, uint32_t second, int32_t thD, uint32_t* score)
{
    *score = scaledDistance(best);
    const uint32_t Qs = second == UINT32_MAX ? UINT32_MAX : scaledDistance(second);
    const uint64_t T = (uint64_t(Qs) * uint64_t(uint32_t(thD))) >> 16;
    return *score < T;
}

// Matches in reference order until maxM are stored; sad(a, b) gives the sum.
template <class Sad>
int32_t matchListsWith(Sad sad, const FtPoint* pRef, int32_t nR, const FtPoint* pCur, int32_t nCur,
                       FtMatch* pMatches, int32_t maxM, int32_t thD)
{
    if (nCur <= 0 || nR <= 0) return 0;
    int32_t m = 0;
    for (int32_t i = 0; i < nR && m < maxM; ++i) {
        uint32_t best = UINT32_MAX, second = UINT32_MAX;
        int32_t bestIndex = 0;
        const uint8_t* r = pRef[i].d;
        for (int32_t j = 0; j < nCur; ++j) {
            const uint32_t D = sad(r, pCur[j].d);
            if (D < best) {
                second = best;
                best = D;
                bestIndex = j;
            } else if (D < second) {
                second = D;
            }
        }
        uint32_t score = 0;
        if (acceptMatch(best, second, thD, &score)) pMatches[m++] = FtMatch{uint16_t(i), uint16_t(bestIndex), score};
    }
    return m;
}

}  // namespace vqa

#endif
