#ifndef TRELVO_VQA_VISIONACCNEON_H
#define TRELVO_VQA_VISIONACCNEON_H

// The model with its feature matching in NEON vector code (16 descriptor
// bytes per step; on x86-64 the NEON intrinsics compile through SIMDe).
// Matching is computed in the kick; up to two results wait for their wait.

#include "vqa/VisionAccModel.h"

namespace vqa {

class VisionAccNeon : public VisionAccModel {
public:
    VisionAccNeon();
    ~VisionAccNeon() override;

protected:
    int32_t matchSet(const FtPoint* pRef, int32_t nR, const FtPoint* pCur, int32_t nCur, FtMatch* pMatches,
                     int32_t maxM, int32_t thD) override;
};

// The NEON matching kernel alone (the model's rule).
int32_t matchListsNeon(const FtPoint* pRef, int32_t nR, const FtPoint* pCur, int32_t nCur, FtMatch* pMatches,
                       int32_t maxM, int32_t thD);

}  // namespace vqa

#endif
