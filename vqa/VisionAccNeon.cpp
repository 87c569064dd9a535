/*
 * Supplies a matching step that differs from the model's only in its SAD kernel: matchSet leads to
 * matchListsNeon, which hands sad48Neon to the same matchListsWith routine. SIMDe provides the
 * NEON intrinsics, so the code also builds for other processors.
 */
#include "vqa/VisionAccNeon.h"

#define SIMDE_ENABLE_NATIVE_ALIASES
#include <simde/arm/neon.h>

#include "vqa/VqaMatchRule.h"

namespace vqa {

namespace {

// Absolute differences of three 16-byte vectors, summed by widening
// pairwise adds (8 x 16 bits, then 4 x 32, then 2 x 64).
inline uint32_t sad48Neon(const uint8_t* a, const uint8_t* b)
{
    uint16x8_t acc = vpaddlq_u8(vabdq_u8(vld1q_u8(a), vld1q_u8(b)));
    acc = vpadalq_u8(acc, vabdq_u8(vld1q_u8(a + 16), vld1q_u8(b + 16)));
    // Each 16-bit lane now holds six byte differences, at most 6 * 255 = 1530, so it cannot
    // overflow.
    acc = vpadalq_u8(acc, vabdq_u8(vld1q_u8(a + 32), vld1q_u8(b + 32)));
    const uint64x2_t s = vpaddlq_u32(vpaddlq_u16(acc));
    return uint32_t(vgetq_lane_u64(s, 0) + vgetq_lane_u64(s, 1));
}

}  // namespace

VisionAccNeon::VisionAccNeon() = default;

VisionAccNeon::~VisionAccNeon() = default;

int32_t matchListsNeon(const FtPoint* pRef, int32_t nR, const FtPoint* pCur, int32_t nCur, FtMatch* pMatches,
                       int32_t maxM, int32_t thD)
{
    return matchListsWith(sad48Neon, pRef, nR, pCur, nCur, pMatches, maxM, thD);
}

int32_t VisionAccNeon::matchSet(const FtPoint* pRef, int32_t nR, const FtPoint* pCur, int32_t nCur,
                                FtMatch* pMatches, int32_t maxM, int32_t thD)
{
    return matchListsNeon(pRef, nR, pCur, nCur, pMatches, maxM, thD);
}

}  // namespace vqa
