#ifndef TRELVO_VQA_VISIONACCBASE_H
#define TRELVO_VQA_VISIONACCBASE_H

// The pyramid set-up shared by every back-end, and the do operations as a
// kick followed by its wait.

#include "vqa/VisionAcc.h"

namespace vqa {

class VisionAccBase : public IVisionAcc {
public:
    VisionAccBase();
    void init() override {}
    int32_t setupPyramid(int32_t Dx, int32_t Dy, int32_t nLevels, double scale, const int32_t* pMaxFts) override;
    int32_t doFtExtraction(FtPoint* pFts, int32_t maxFts, tPyramid* pPyramid, const tPic* pSrc,
                           int32_t threshold) override;
    void doPyramid(tPyramid* pPyramid, const tPic* pSrc) override;

    int32_t Dx;
    int32_t Dy;
    int32_t m_nLevels;
    double scale;
    int32_t m_kickedExtraction;
    int32_t m_kickedMatching;
    int32_t m_kickedPyramid;
    int32_t maxFts[MaxLevels];
};

}  // namespace vqa

#endif
