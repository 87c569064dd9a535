/*
 * Keeps the picture size, scale and per-level feature quotas of the pyramid for later use, and
 * builds the blocking calls from virtual kicks and waits, so that a derived back-end's own
 * versions run.
 */
#include "vqa/VisionAccBase.h"

#include "vqa/VqaDebug.h"

#define VQA_MODULE "../VisionAccBase"

namespace vqa {

VisionAccBase::VisionAccBase()
    : Dx(0), Dy(0), m_nLevels(0), scale(0.0), m_kickedExtraction(0), m_kickedMatching(0), m_kickedPyramid(0),
      maxFts{}
{
}

int32_t VisionAccBase::setupPyramid(int32_t dx, int32_t dy, int32_t nLevels, double s, const int32_t* pMaxFts)
{
    VQA_CHECK(nLevels <= MaxLevels, "nLevels>MaxLevels: nLevels=%d, MaxLevels=%d", nLevels, MaxLevels);
    Dx = dx;
    Dy = dy;
    m_nLevels = nLevels;
    scale = s;
    int32_t m = 0;
    // Quotas past nLevels are zeroed, so none survives from an earlier set-up and pMaxFts needs
    // only nLevels entries; quotas of 30 and 20 return 50.
    for (int32_t l = 0; l < MaxLevels; ++l) maxFts[l] = l < nLevels ? pMaxFts[l] : 0;
    for (int32_t l = 0; l < nLevels; ++l) m += maxFts[l];
    VQA_CHECK(m <= MaxFts, "m>MaxFts: m=%d, MaxFts=%d", m, MaxFts);
    return m;
}

int32_t VisionAccBase::doFtExtraction(FtPoint* pFts, int32_t n, tPyramid* pPyramid, const tPic* pSrc,
                                      int32_t threshold)
{
    kickFtExtraction(pFts, n, pPyramid, pSrc, threshold);
    return waitFtExtraction();
}

void VisionAccBase::doPyramid(tPyramid* pPyramid, const tPic* pSrc)
{
    kickPyramid(pPyramid, pSrc);
    waitPyramid();
}

}  // namespace vqa
