/*
 * Fills a pyramid by filtering each source into one work picture, allocated for the object's
 * lifetime, and scaling from there into the next level. All work happens in the kick; the wait
 * checks and clears the flag.
 */
#include "vqa/VisionAccExp.h"

#include "vqa/VqaDebug.h"
#include "vqa/VqaPicture.h"

#define VQA_MODULE "../VisionAccExp"

namespace vqa {

namespace {
const int8_t kBinomial[9] = {1, 2, 1, 2, 4, 2, 1, 2, 1};
}

VisionAccExp::VisionAccExp() { picAllocAligned4(&m_picTmp, 2048, 1536); }

VisionAccExp::~VisionAccExp() { picFree(&m_picTmp); }

void VisionAccExp::kickPyramid(tPyramid* pPyramid, const tPic* pSrc)
{
    VQA_CHECK(m_kickedPyramid == 0, "m_kickedPyramid!=0: m_kickedPyramid=%x, 0=%x", m_kickedPyramid, 0);
    // Set ahead of the early returns, so that the matching wait passes its check even when nothing
    // was filled.
    m_kickedPyramid = 1;
    int32_t xStep = 0, yStep = 0;
    if (!levelZeroSteps(pPyramid, pSrc, &xStep, &yStep)) return;
    // Without its work picture (the allocation was logged) it fills nothing.
    if (!m_picTmp.Pel) return;
    // The view borrows the work picture's pixels and keeps its row step S, so that a smaller level
    // uses the top left part without a new allocation.
    auto workView = [this](const tPic& size) {
        VQA_CHECK(size.Dx <= m_picTmp.Dx, "T.Dx=%d not in [0,m_picTmp.Dx]=[%d,%d]", size.Dx, 0, m_picTmp.Dx);
        VQA_CHECK(size.Dy <= m_picTmp.Dy, "T.Dy=%d not in [0,m_picTmp.Dy]=[%d,%d]", size.Dy, 0, m_picTmp.Dy);
        return tPic{m_picTmp.Pel, size.Dx, size.Dy, m_picTmp.S};
    };
    tPic T = workView(*pSrc);
    filter3x3(pSrc, &T, kBinomial);
    scalePic(&pPyramid->pLevels[0], &T, xStep, yStep);
    // In 1/256 pixel: a scale of 1.5 gives 384.
    const int32_t step = int32_t(double(pPyramid->scale) * 256.0);
    for (int32_t l = 1; l < pPyramid->nLevels; ++l) {
        T = workView(pPyramid->pLevels[l - 1]);
        filter3x3(&pPyramid->pLevels[l - 1], &T, kBinomial);
        scalePic(&pPyramid->pLevels[l], &T, step, step);
    }
}

void VisionAccExp::waitPyramid()
{
    VQA_CHECK(m_kickedPyramid == 1, "m_kickedPyramid!=1: m_kickedPyramid=%x, 1=%x", m_kickedPyramid, 1);
    m_kickedPyramid = 0;
}

}  // namespace vqa
