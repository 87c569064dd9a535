#ifndef TRELVO_VQA_VISIONACCMODEL_H
#define TRELVO_VQA_VISIONACCMODEL_H

// The bit-exact reference back-end: a plain single-threaded integer model of
// the accelerator pipeline. Kick operations do all the work; waits check the
// call order and hand out the results. It owns no memory of its callers.

#include <vector>

#include "vqa/VisionAccBase.h"
#include "vqa/VqaStages.h"

namespace vqa {

class VisionAccModel : public VisionAccBase {
public:
    VisionAccModel();
    void* allocMem(std::size_t size) override;
    void freeMem(void* block) override;
    // Pictures are released with releasePyramid. When one cannot be had the
    // pyramid is left empty (no levels).
    void createPyramid(tPyramid* pPyramid) override;
    int32_t kickFtExtraction(FtPoint* pFts, int32_t maxFts, tPyramid* pPyramid, const tPic* pSrc,
                             int32_t threshold) override;
    int32_t waitFtExtraction() override;
    void kickFtMatching(FtMatch* pMatchesA, int32_t maxMatchesA, FtMatch* pMatchesB, int32_t maxMatchesB,
                        const FtPoint* pCurFtsA, int32_t nCurFtsA, const FtPoint* pRefFtsA, int32_t nRefFtsA,
                        const FtPoint* pCurFtsB, int32_t nCurFtsB, const FtPoint* pRefFtsB, int32_t nRefFtsB,
                        int32_t thD) override;
    void waitFtMatching(int32_t* pnMatchesA, int32_t* pnMatchesB) override;
    void kickPyramid(tPyramid* pPyramid, const tPic* pSrc) override;
    void waitPyramid() override;
    int32_t searchPatches(PatchMatch* pResults, int32_t maxResults, const tPic* pRef, const tPic* pSearch,
                          const FtPoint* pFts, int32_t nFts) override;
    void setDisplacements(const Displacement* pField, int32_t width, int32_t cellSize) override;

    const Displacement* pField;
    int32_t fieldWidth;
    int32_t cellSize;
    int32_t nExtracted;
    FtMatch* m_pMatchesA[2];
    int32_t nMatchesA[2];
    FtMatch* m_pMatchesB[2];
    int32_t nMatchesB[2];

protected:
    // Level-0 steps from the source; false (nothing to fill) for a pyramid
    // without levels. A level-0 width below 2 or height below 1 is a failed check.
    bool levelZeroSteps(const tPyramid* pPyramid, const tPic* pSrc, int32_t* xStep, int32_t* yStep);
    // The strongest corners of each level within its quota, at most n in all,
    // level by level (c, x, y and l are written). Returns the count.
    int32_t selectCorners(FtPoint* pFts, int32_t n, const tPyramid* pPyramid, int32_t threshold);
    // Marks an extracted feature (s = 42) and checks that its patch lies inside
    // its level; returns the level.
    const tPic& checkedLevel(FtPoint& f, const tPyramid* pPyramid);
    // One set of the matching (kick matching runs it for set A and set B).
    virtual int32_t matchSet(const FtPoint* pRef, int32_t nR, const FtPoint* pCur, int32_t nCur, FtMatch* pMatches,
                             int32_t maxM, int32_t thD);

private:
    std::vector<CornerCandidate> m_candidates;
};

// The matching kernel: for each reference feature the current feature with
// the smallest SAD over bytes 0 to 47, accepted by the scaled ratio test.
int32_t matchLists(const FtPoint* pRef, int32_t nR, const FtPoint* pCur, int32_t nCur, FtMatch* pMatches,
                   int32_t maxM, int32_t thD);

}  // namespace vqa

#endif
