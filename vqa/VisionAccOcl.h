#ifndef TRELVO_VQA_VISIONACCOCL_H
#define TRELVO_VQA_VISIONACCOCL_H

// The model with its pyramid scaling, descriptors and matching as OpenCL
// kernels (on the GPU, or with the CPU flag on the CPU device). Corner
// detection and orientation stay on the host. Results equal the model's.
// One extraction and one matching may be outstanding at a time.
//
// Buffers grow with their input. When the device cannot be set up, init
// leaves the back-end unavailable (ready() false); an OpenCL call that fails
// later is logged and the back-end computes that call and all later ones
// with the model.

#include <vector>

#include "vqa/VisionAccModel.h"
#include "vqa/VqaOcl.h"

namespace vqa {

class VisionAccOcl : public VisionAccModel {
public:
    explicit VisionAccOcl(bool cpu);
    ~VisionAccOcl() override;
    void init() override;
    int32_t setupPyramid(int32_t Dx, int32_t Dy, int32_t nLevels, double scale, const int32_t* pMaxFts) override;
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

    // True once init set up the device, program, kernels and buffers.
    bool ready() const { return m_ready && !m_failed; }
    // False after an OpenCL call failed (the model computes from then on).
    bool usingDevice() const { return !m_failed; }

    // The current features one matching takes (the rest are not matched).
    static constexpr int32_t MaxCurFts = 512;

private:
    struct Buffer {
        cl_mem mem = nullptr;
        size_t size = 0;
    };
    bool ensure(Buffer& b, size_t size);
    void release(Buffer& b);
    bool fail();
    bool oclPyramid(tPyramid* pPyramid, const tPic* pSrc);
    bool oclDescribe(FtPoint* pFts, int32_t n);
    bool oclMatchSet(const FtPoint* pCur, int32_t nCur, const FtPoint* pRef, int32_t nRef, int32_t thD);
    bool oclReadMatches(FtMatch* pOut, int32_t capacity, int32_t* pCount);
    void hostMatching(FtMatch* pMatchesA, int32_t maxMatchesA, FtMatch* pMatchesB, int32_t maxMatchesB,
                      const FtPoint* pCurFtsA, int32_t nCurFtsA, const FtPoint* pRefFtsA, int32_t nRefFtsA,
                      const FtPoint* pCurFtsB, int32_t nCurFtsB, const FtPoint* pRefFtsB, int32_t nRefFtsB,
                      int32_t thD);

    bool m_cpu;
    bool m_ready = false;
    bool m_failed = false;
    int32_t m_nFts = 0;
    Buffer m_bFts, m_bScalerIn, m_bPyramid[MaxLevels], m_bOffLUT, m_bBinLUT, m_bCurFts, m_bRefFts, m_bIndx, m_bSad,
        m_bSad2, m_bMatches, m_bnMatches;
    cl_kernel m_kScaler = nullptr;
    cl_kernel m_kDescribe = nullptr;
    cl_kernel m_kMatcher = nullptr;
    cl_kernel m_kReducer = nullptr;
    // The queued matching.
    FtMatch* m_reqA = nullptr;
    FtMatch* m_reqB = nullptr;
    int32_t m_capA = 0;
    int32_t m_capB = 0;
    int32_t m_countA = 0;
    int32_t m_countB = 0;
    bool m_ranA = false;
    bool m_ranB = false;
    bool m_hostMatched = false;
    std::vector<FtMatch> m_staging;
    const tPyramid* m_pyramidForDescribe = nullptr;
    // Which picture each level buffer was last loaded from.
    struct Synced {
        uint8_t* pel = nullptr;
        int32_t dx = 0, dy = 0;
        cl_mem mem = nullptr;
    };
    Synced m_synced[MaxLevels];
};

// The descriptor's position tables as the OpenCL back-end uploads them:
// three tables of 480 positions (row * 25 + column of the 25 x 25
// neighbourhood, the feature at row 12, column 12), 12 sectors of 40 each
// in sector order, ascending within a sector; and the 625-entry sector map of
// table 0 (255 outside the 480 positions). False when the model's sector
// table does not split that way.
bool descriptorLookupTables(int32_t bins[3][480], uint8_t off[625]);

}  // namespace vqa

#endif
