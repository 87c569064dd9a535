/*
 * Sits between a caller and two back-ends behind their common interface. The dut pointers remember
 * the caller's destinations from a kick until its wait, while the vectors and the two pyramids
 * hold what the reference writes and what the comparison needs.
 */
#ifndef TRELVO_VQA_VISIONACCCHECKER_H
#define TRELVO_VQA_VISIONACCCHECKER_H

// Runs a device under test and a reference back-end side by side, hands the
// caller the device's results and reports every difference (pyramids,
// features, matches) on standard output. Owns both back-ends.

#include <vector>

#include "vqa/VisionAccBase.h"

namespace vqa {

class VisionAccChecker : public VisionAccBase {
public:
    VisionAccChecker(IVisionAcc* dut, IVisionAcc* ref);
    ~VisionAccChecker() override;
    void* allocMem(std::size_t size) override;
    void freeMem(void* block) override;
    int32_t setupPyramid(int32_t Dx, int32_t Dy, int32_t nLevels, double scale, const int32_t* pMaxFts) override;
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

    IVisionAcc* m_pDut;
    IVisionAcc* m_pRef;
    // Borrowed from the latest extraction kick and read again by its wait.
    FtPoint* dutFts;
    std::vector<FtPoint> refFts;
    // Slot 0 belongs to the oldest matching still pending and slot 1 to the next; a wait moves
    // slot 1 down.
    FtMatch* dutMatchesA[2];
    std::vector<FtMatch> m_pRefMatchesA[2];
    FtMatch* dutMatchesB[2];
    std::vector<FtMatch> refMatchesB[2];
    // False where the caller gave no set B, so that the reference list is read as null too.
    bool hasRefMatchesB[2];
    tPyramid* dutPyramid;
    tPyramid refPyramid;
    tPyramid diffPyramid;
    // Smaller level count of refPyramid and diffPyramid, and 0 before the first set-up.
    int32_t nLevels;

private:
    void comparePyramids();
    void releasePyramids();
};

}  // namespace vqa

#endif
