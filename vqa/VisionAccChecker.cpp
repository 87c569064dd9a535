/*
 * Compares two back-ends call by call. Kicks hand the caller's buffers to m_pDut and buffers held
 * here to m_pRef; the waits finish both, compare, print mismatches and pass back the device's
 * counts even when the two differ. setupPyramid must come before pyramid or extraction kicks,
 * because it builds the pyramid that the reference fills and the one that takes the differences.
 * Matching has two slots, with the oldest kick in slot 0. The caller's arrays and pyramid must
 * live until the wait, which reads them.
 */
#include "vqa/VisionAccChecker.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "vqa/VqaDebug.h"
#include "vqa/VqaPicture.h"

#define VQA_MODULE "../VisionAccChecker"

namespace vqa {

namespace {

// The values gx, gy and orient take no part, so a difference in them alone is not reported.
bool sameFeature(const FtPoint& a, const FtPoint& b)
{
    return std::memcmp(a.d, b.d, 36) == 0 && a.c == b.c && a.s == b.s && a.l == b.l && a.x == b.x && a.y == b.y;
}

bool sameMatch(const FtMatch& a, const FtMatch& b) { return a.r == b.r && a.c == b.c && a.Dmin == b.Dmin; }

// A null pointer or a count of 0 gives an empty list, which covers a kick without set B. Lists in
// the order r = 5, 2 and r = 2, 5 both become 2, 5, so order alone is no mismatch.
std::vector<FtMatch> sortedCopy(const FtMatch* p, int32_t n)
{
    std::vector<FtMatch> v;
    if (p && n > 0) v.assign(p, p + n);
    std::sort(v.begin(), v.end(), [](const FtMatch& a, const FtMatch& b) { return a.r < b.r; });
    return v;
}

// Walks the common length of both lists. The caller passes its own line so that the log names the
// comparison that failed; cls picks the printed labels, duta and refa for 'A', dutb and refb
// otherwise.
void reportMatches(const std::vector<FtMatch>& dut, const std::vector<FtMatch>& ref, char cls, int line)
{
    const size_t n = std::min(dut.size(), ref.size());
    for (size_t i = 0; i < n; ++i) {
        if (sameMatch(dut[i], ref[i])) continue;
        logLocation(VQA_MODULE, line);
        std::printf(">>>>>>>> CHECK ERROR FtMatching result %c %i\n", cls, int(i));
        std::printf("dut%c: ", cls == 'A' ? 'a' : 'b');
        dut[i].print(stdout);
        std::printf("ref%c: ", cls == 'A' ? 'a' : 'b');
        ref[i].print(stdout);
    }
}

}  // namespace

// Takes ownership of two separate back-ends created with new; the destructor deletes both, so one
// object must not be passed twice.
VisionAccChecker::VisionAccChecker(IVisionAcc* dut, IVisionAcc* ref)
    : m_pDut(dut), m_pRef(ref), dutFts(nullptr), dutMatchesA{}, dutMatchesB{}, hasRefMatchesB{},
      dutPyramid(nullptr), refPyramid{}, diffPyramid{}, nLevels(0)
{
    VQA_CHECK(m_pDut, "assertion of (m_pDut) failed!");
    VQA_CHECK(m_pRef, "assertion of (m_pRef) failed!");
}

VisionAccChecker::~VisionAccChecker()
{
    releasePyramids();
    delete m_pDut;
    delete m_pRef;
}

void VisionAccChecker::releasePyramids()
{
    releasePyramid(&refPyramid);
    releasePyramid(&diffPyramid);
    nLevels = 0;
}

void* VisionAccChecker::allocMem(std::size_t size) { return m_pDut->allocMem(size); }

void VisionAccChecker::freeMem(void* block) { m_pDut->freeMem(block); }

void VisionAccChecker::createPyramid(tPyramid* pPyramid) { m_pDut->createPyramid(pPyramid); }

int32_t VisionAccChecker::setupPyramid(int32_t dx, int32_t dy, int32_t n, double s, const int32_t* pMaxFts)
{
    const int32_t m = m_pDut->setupPyramid(dx, dy, n, s, pMaxFts);
    m_pRef->setupPyramid(dx, dy, n, s, pMaxFts);
    // Both back-ends are configured before this point because createPyramid relies on the set-up.
    // The old pyramids are released first, or a second set-up would overwrite their pointers and
    // leak them.
    releasePyramids();
    m_pRef->createPyramid(&refPyramid);
    m_pRef->createPyramid(&diffPyramid);
    // The last column and the last two rows are not compared.
    for (int32_t l = 0; l < diffPyramid.nLevels; ++l) {
        // Only the difference picture shrinks, and the reference keeps its full size: a 64 x 48
        // level gets a 63 x 46 difference.
        diffPyramid.pLevels[l].Dx -= 1;
        diffPyramid.pLevels[l].Dy -= 2;
    }
    nLevels = std::min(refPyramid.nLevels, diffPyramid.nLevels);
    return m;
}

void VisionAccChecker::kickPyramid(tPyramid* pPyramid, const tPic* pSrc)
{
    dutPyramid = pPyramid;
    m_pDut->kickPyramid(pPyramid, pSrc);
    m_pRef->kickPyramid(&refPyramid, pSrc);
}

void VisionAccChecker::waitPyramid()
{
    m_pDut->waitPyramid();
    m_pRef->waitPyramid();
    comparePyramids();
}

void VisionAccChecker::comparePyramids()
{
    if (!dutPyramid) return;
    // The smaller level count rules, so a pyramid left empty by a failed allocation is skipped
    // without touching a level.
    const int32_t n = std::min(nLevels, dutPyramid->nLevels);
    for (int32_t i = 0; i < n; ++i) {
        const tPic& A = dutPyramid->pLevels[i];
        const tPic& B = refPyramid.pLevels[i];
        tPic& D = diffPyramid.pLevels[i];
        const int32_t sum = picAbsDiff(&D, &A, &B, 10);
        if (sum == 0) continue;
        const double x = double(sum) / (double(D.Dx) * double(D.Dy));
        const double f = 100.0 / x;
        // The second pass fits the factor to the mean difference: a mean of 4 gives 25, while a
        // mean of 20 gives 5, which is raised to the minimum of 10.
        const int32_t factor = f < 10.0 ? 10 : int32_t(f);
        picAbsDiff(&D, &A, &B, factor);
        logLocation(VQA_MODULE, __LINE__);
        std::printf(">>>>>>>> CHECK ERROR Pyramid %d, SAD/pel=%f\n", i, x);
    }
}

int32_t VisionAccChecker::kickFtExtraction(FtPoint* pFts, int32_t maxFtsArg, tPyramid* pPyramid, const tPic* pSrc,
                                           int32_t threshold)
{
    dutFts = pFts;
    // The reference is told it may write maxFtsArg features here, so the storage must exist before
    // its kick; a negative count is taken as 0, since the cast to size_t would make it huge.
    refFts.assign(size_t(maxFtsArg > 0 ? maxFtsArg : 0), FtPoint{});
    dutPyramid = pPyramid;
    // The caller gets the device's count.
    const int32_t n = m_pDut->kickFtExtraction(pFts, maxFtsArg, pPyramid, pSrc, threshold);
    m_pRef->kickFtExtraction(refFts.data(), maxFtsArg, &refPyramid, pSrc, threshold);
    return n;
}

int32_t VisionAccChecker::waitFtExtraction()
{
    const int32_t nDut = m_pDut->waitFtExtraction();
    const int32_t nRef = m_pRef->waitFtExtraction();
    comparePyramids();
    if (nDut != nRef) {
        logLocation(VQA_MODULE, __LINE__);
        std::printf(">>>>>>>> CHECK ERROR FtExtraction n: dut %d, ref %d\n", nDut, nRef);
    } else {
        // With equal counts the search stops at the first mismatch, and from there at most five
        // differing features are printed; of 12 mismatches the last seven go unlisted.
        int32_t first = -1;
        for (int32_t i = 0; i < nDut && first < 0; ++i)
            if (!sameFeature(dutFts[i], refFts[size_t(i)])) first = i;
        if (first >= 0) {
            logLocation(VQA_MODULE, __LINE__);
            std::printf(">>>>>>>> CHECK ERROR FtExtraction results\n");
            for (int32_t i = first, listed = 0; i < nDut && listed < 5; ++i) {
                if (sameFeature(dutFts[i], refFts[size_t(i)])) continue;
                std::printf("%3d: dut: ", i);
                dutFts[i].print(stdout);
                std::printf("\n     ref: ");
                refFts[size_t(i)].print(stdout);
                std::printf("\n");
                ++listed;
            }
        }
    }
    vqaFlush();
    refFts.clear();
    return nDut;
}

void VisionAccChecker::kickFtMatching(FtMatch* pMatchesA, int32_t maxMatchesA, FtMatch* pMatchesB,
                                      int32_t maxMatchesB, const FtPoint* pCurFtsA, int32_t nCurFtsA,
                                      const FtPoint* pRefFtsA, int32_t nRefFtsA, const FtPoint* pCurFtsB,
                                      int32_t nCurFtsB, const FtPoint* pRefFtsB, int32_t nRefFtsB, int32_t thD)
{
    // The free slot: 0 with nothing pending, 1 with one kick pending. A third kick without a wait
    // fails the check.
    const int32_t k = m_kickedMatching;
    VQA_CHECK(k < 2, "m_kickedMatching>LEN(m_pRefMatchesA): m_kickedMatching=%d, LEN(m_pRefMatchesA)=%d", k + 1, 2);
    dutMatchesA[k] = pMatchesA;
    m_pRefMatchesA[k].assign(size_t(maxMatchesA > 0 ? maxMatchesA : 0), FtMatch{});
    dutMatchesB[k] = pMatchesB;
    hasRefMatchesB[k] = pMatchesB != nullptr;
    refMatchesB[k].assign(pMatchesB && maxMatchesB > 0 ? size_t(maxMatchesB) : 0, FtMatch{});
    m_pDut->kickFtMatching(pMatchesA, maxMatchesA, pMatchesB, maxMatchesB, pCurFtsA, nCurFtsA, pRefFtsA, nRefFtsA,
                           pCurFtsB, nCurFtsB, pRefFtsB, nRefFtsB, thD);
    m_pRef->kickFtMatching(m_pRefMatchesA[k].data(), maxMatchesA, pMatchesB ? refMatchesB[k].data() : nullptr,
                           maxMatchesB, pCurFtsA, nCurFtsA, pRefFtsA, nRefFtsA, pCurFtsB, nCurFtsB, pRefFtsB,
                           nRefFtsB, thD);
    m_kickedMatching = k + 1;
}

void VisionAccChecker::waitFtMatching(int32_t* pnMatchesA, int32_t* pnMatchesB)
{
    VQA_CHECK(m_kickedMatching > 0, "m_kickedMatching<=0: m_kickedMatching=%d, 0=%d", m_kickedMatching, 0);
    int32_t dA = 0, dB = 0, rA = 0, rB = 0;
    m_pDut->waitFtMatching(&dA, &dB);
    m_pRef->waitFtMatching(&rA, &rB);
    if (dA == rA && dB == rB) {
        // Copies are sorted: the caller's arrays keep the device's order.
        reportMatches(sortedCopy(dutMatchesA[0], dA), sortedCopy(m_pRefMatchesA[0].data(), rA), 'A', __LINE__);
        reportMatches(sortedCopy(dutMatchesB[0], dB),
                      sortedCopy(hasRefMatchesB[0] ? refMatchesB[0].data() : nullptr, rB), 'B', __LINE__);
    } else {
        logLocation(VQA_MODULE, __LINE__);
        std::printf(">>>>>>>> CHECK ERROR FtMatching n: duta %d refa %d, dutb %d refb %d\n", dA, rA, dB, rB);
    }
    vqaFlush();
    dutMatchesA[0] = dutMatchesA[1];
    dutMatchesB[0] = dutMatchesB[1];
    // Slot 1 moves down for the next wait. Swapping leaves each vector's storage where it is, so
    // the pointer handed to the reference for a pending second kick stays valid; a copy would
    // break that.
    m_pRefMatchesA[0].swap(m_pRefMatchesA[1]);
    refMatchesB[0].swap(refMatchesB[1]);
    m_pRefMatchesA[1].clear();
    refMatchesB[1].clear();
    hasRefMatchesB[0] = hasRefMatchesB[1];
    hasRefMatchesB[1] = false;
    --m_kickedMatching;
    if (pnMatchesA) *pnMatchesA = dA;
    if (pnMatchesB) *pnMatchesB = dB;
}

int32_t VisionAccChecker::searchPatches(PatchMatch*, int32_t, const tPic*, const tPic*, const FtPoint*, int32_t)
{
    vqaCheck("not yet", VQA_MODULE, __LINE__);
    return 0;
}

void VisionAccChecker::setDisplacements(const Displacement*, int32_t, int32_t) {}

}  // namespace vqa
