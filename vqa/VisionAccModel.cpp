/*
 * Computes pyramids, corner features, feature matches and patch displacements on the CPU.
 * Extraction runs the pyramid first, picks ranked corners level by level, then describes each one
 * from its level's pixels. Kicks store their counts in members and the waits return them, so each
 * kick needs its wait before the same kind is kicked again, except matching, which allows two
 * pending. setupPyramid must run before createPyramid and extraction, which read the sizes and
 * quotas it stores.
 */
#include "vqa/VisionAccModel.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "vqa/VqaDebug.h"
#include "vqa/VqaMatchRule.h"
#include "vqa/VqaPicture.h"

#define VQA_MODULE "../VisionAccModel"

namespace vqa {

namespace {

// Next level's size: previous / scale + 1, truncated (kept inside int range).
int32_t nextSize(int32_t previous, double scale)
{
    // With scale 1.2 a width of 640 gives 534.33, so 534.
    const double v = double(previous) / scale + 1.0;
    // Converting a double outside the int range is undefined, hence the clamp. The negated
    // comparisons also catch NaN, which 0 / 0 produces and which ends as INT_MIN.
    if (!(v > double(INT_MIN)) || !(v < double(INT_MAX))) return v > 0 ? INT_MAX : INT_MIN;
    return int32_t(v);
}

// Ties are broken by position and level because std::sort does not keep the order of equal
// elements; with equal scores, cx = 3 comes before cx = 7 on every run.
bool byRank(const CornerCandidate& a, const CornerCandidate& b)
{
    if (a.score != b.score) return a.score > b.score;
    if (a.cx != b.cx) return a.cx < b.cx;
    if (a.cy != b.cy) return a.cy < b.cy;
    return uint8_t(a.level) < uint8_t(b.level);
}

// Sum of absolute differences of bytes 0 to 47 (exact in either form).
inline uint32_t sad48(const uint8_t* a, const uint8_t* b)
{
#if defined(__SSE2__)
    __m128i sum = _mm_setzero_si128();
    for (int k = 0; k < 48; k += 16)
        sum = _mm_add_epi64(sum, _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + k)),
                                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + k))));
    // Each _mm_sad_epu8 leaves one sum per 64-bit half, and both halves are added here. The total
    // is at most 48 * 255 = 12240, so the low 32 bits hold it.
    return uint32_t(_mm_cvtsi128_si32(sum) + _mm_cvtsi128_si32(_mm_srli_si128(sum, 8)));
#else
    uint32_t D = 0;
    for (int k = 0; k < 48; ++k) D += uint32_t(a[k] > b[k] ? a[k] - b[k] : b[k] - a[k]);
    return D;
#endif
}

}  // namespace

// The candidate buffer gets its full size once, and selectCorners reuses it for each level.
VisionAccModel::VisionAccModel()
    : pField(nullptr), fieldWidth(0), cellSize(0), nExtracted(0), m_pMatchesA{}, nMatchesA{}, m_pMatchesB{},
      nMatchesB{}, m_candidates(MaxCandidates)
{
    orientInit();
}

void* VisionAccModel::allocMem(std::size_t size) { return std::malloc(size); }

void VisionAccModel::freeMem(void* block) { std::free(block); }

void VisionAccModel::createPyramid(tPyramid* pPyramid)
{
    const int32_t n = m_nLevels > 0 ? m_nLevels : 0;
    // At least one entry is requested because calloc may return null for size 0, which would look
    // like a failure. Zeroed entries start without pixels.
    pPyramid->pLevels = static_cast<tPic*>(std::calloc(size_t(n ? n : 1), sizeof(tPic)));
    pPyramid->nLevels = pPyramid->pLevels ? n : 0;
    pPyramid->scale = float(scale);
    int32_t w = Dx, h = Dy;
    for (int32_t l = 0; l < pPyramid->nLevels; ++l) {
        picAllocAligned4(&pPyramid->pLevels[l], w, h);
        if (!pPyramid->pLevels[l].Pel) {
            // What needed the memory yields nothing: an empty pyramid.
            pPyramid->nLevels = l + 1;
            // The count covers the levels tried so far, so the pictures already allocated are
            // released along with the level array.
            releasePyramid(pPyramid);
            return;
        }
        w = nextSize(w, scale);
        h = nextSize(h, scale);
    }
}

bool VisionAccModel::levelZeroSteps(const tPyramid* pPyramid, const tPic* pSrc, int32_t* xStep, int32_t* yStep)
{
    if (!pPyramid->pLevels || pPyramid->nLevels < 1) return false;
    const tPic& l0 = pPyramid->pLevels[0];
    // The two checks protect the divisions by l0.Dx - 1 and l0.Dy. A 640 x 480 source with a level
    // 0 of equal size gives xStep = 163840 / 639 = 256 and yStep = 122880 / 480 = 256, in 1/256
    // pixel; the 64-bit products cannot overflow.
    VQA_CHECK(l0.Dx >= 2, "pPyramid->pLevels[0].Dx=%d not in [2,8192]=[%d,%d]", l0.Dx, 2, 8192);
    VQA_CHECK(l0.Dy >= 1, "pPyramid->pLevels[0].Dy=%d not in [1,%d]=[%d,%d]", l0.Dy, INT_MAX, 1, INT_MAX);
    *xStep = int32_t((int64_t(pSrc->Dx) * 256) / (l0.Dx - 1));
    *yStep = int32_t((int64_t(pSrc->Dy) * 256) / l0.Dy);
    return true;
}

void VisionAccModel::kickPyramid(tPyramid* pPyramid, const tPic* pSrc)
{
    VQA_CHECK(m_kickedPyramid == 0, "m_kickedPyramid!=0: m_kickedPyramid=%x, 0=%x", m_kickedPyramid, 0);
    m_kickedPyramid = 1;
    int32_t xStep = 0, yStep = 0;
    if (!levelZeroSteps(pPyramid, pSrc, &xStep, &yStep)) return;
    scalePic(&pPyramid->pLevels[0], pSrc, xStep, yStep);
    const int32_t step = int32_t(double(pPyramid->scale) * 256.0);
    // Levels must be filled in ascending order, since each is scaled from the one before it.
    for (int32_t l = 1; l < pPyramid->nLevels; ++l)
        scalePic(&pPyramid->pLevels[l], &pPyramid->pLevels[l - 1], step, step);
}

void VisionAccModel::waitPyramid()
{
    VQA_CHECK(m_kickedPyramid == 1, "m_kickedPyramid!=1: m_kickedPyramid=%x, 1=%x", m_kickedPyramid, 1);
    m_kickedPyramid = 0;
}

int32_t VisionAccModel::selectCorners(FtPoint* pFts, int32_t n, const tPyramid* pPyramid, int32_t threshold)
{
    int32_t total = 0;
    // Low levels are served first when n is short: with n = 100, quotas of 80 and 40 and enough
    // corners, level 0 yields 80 and level 1 only 20.
    for (int32_t l = 0; l < pPyramid->nLevels && total < n; ++l) {
        const tPic& P = pPyramid->pLevels[l];
        VQA_CHECK(P.Dy - 1 >= 16, "16=%d not in [0,(((tPic*)(&pPyramid->pLevels[l])))->Dy-1]=[%d,%d]", 16, 0,
                  P.Dy - 1);
        VQA_CHECK(P.Dx - 1 >= 16, "16=%d not in [0,(((tPic*)(&pPyramid->pLevels[l])))->Dx-1]=[%d,%d]", 16, 0,
                  P.Dx - 1);
        // Corners are searched in a view without the 16-pixel border, so 16 is added back to the
        // coordinates below. A 100 x 80 level gives a 68 x 48 view, and its candidate (0, 0)
        // becomes (16, 16).
        const tPic V{P.Pel + ptrdiff_t(16) * P.S + 16, P.Dx - 32, P.Dy - 32, P.S};
        const int32_t nc = detectCorners(&V, threshold, l, m_candidates.data(), MaxCandidates);
        std::sort(m_candidates.begin(), m_candidates.begin() + nc, byRank);
        // A pyramid may have more levels than the quota table; the extra ones yield nothing.
        const int32_t quota = l < MaxLevels ? maxFts[l] : 0;
        for (int32_t k = 0, taken = 0; taken < quota && k < nc && total < n; ++k, ++taken) {
            FtPoint& f = pFts[total++];
            f.c = int16_t(m_candidates[size_t(k)].score);
            f.x = int16_t(m_candidates[size_t(k)].cx + 16);
            f.y = int16_t(m_candidates[size_t(k)].cy + 16);
            f.l = int16_t(l);
        }
    }
    return total;
}

const tPic& VisionAccModel::checkedLevel(FtPoint& f, const tPyramid* pPyramid)
{
    f.s = 42;
    const tPic& P = pPyramid->pLevels[f.l];
    // In a level 100 wide, x may run from 16 to 83, the same range that selectCorners produces.
    VQA_CHECK(!(f.x < 16 || f.x > P.Dx - 17 || f.y < 16 || f.y > P.Dy - 17), "Ft @ boarder: %d %d", f.x, f.y);
    VQA_CHECK(f.y <= P.Dy - 1, "pf->y=%d not in [0,(pp)->Dy-1]=[%d,%d]", f.y, 0, P.Dy - 1);
    VQA_CHECK(f.x <= P.Dx - 1, "pf->x=%d not in [0,(pp)->Dx-1]=[%d,%d]", f.x, 0, P.Dx - 1);
    return P;
}

int32_t VisionAccModel::kickFtExtraction(FtPoint* pFts, int32_t maxFtsArg, tPyramid* pPyramid, const tPic* pSrc,
                                         int32_t threshold)
{
    VQA_CHECK(m_kickedExtraction == 0, "m_kickedExtraction!=0: m_kickedExtraction=%x, 0=%x", m_kickedExtraction, 0);
    m_kickedExtraction = 1;
    const int32_t n = std::min(maxFtsArg, MaxFts);
    // This goes through the virtual kick and wait, so a derived class's pyramid is used, and no
    // pyramid kick may be pending here.
    doPyramid(pPyramid, pSrc);
    const int32_t total = selectCorners(pFts, n, pPyramid, threshold);
    for (int32_t i = 0; i < total; ++i) {
        FtPoint& f = pFts[i];
        const tPic& P = checkedLevel(f, pPyramid);
        describeFeature(f.d, &f.gx, &f.gy, &f.orient, P.Pel + ptrdiff_t(f.y) * P.S + f.x, P.S);
    }
    nExtracted = total;
    return total;
}

int32_t VisionAccModel::waitFtExtraction()
{
    VQA_CHECK(m_kickedExtraction == 1, "m_kickedExtraction!=1: m_kickedExtraction=%x, 1=%x", m_kickedExtraction, 1);
    m_kickedExtraction = 0;
    return nExtracted;
}

int32_t matchLists(const FtPoint* pRef, int32_t nR, const FtPoint* pCur, int32_t nCur, FtMatch* pMatches,
                   int32_t maxM, int32_t thD)
{
    return matchListsWith(sad48, pRef, nR, pCur, nCur, pMatches, maxM, thD);
}

// Virtual so that a back-end can replace the matching of one set while the slot handling in
// kickFtMatching stays shared.
int32_t VisionAccModel::matchSet(const FtPoint* pRef, int32_t nR, const FtPoint* pCur, int32_t nCur,
                                 FtMatch* pMatches, int32_t maxM, int32_t thD)
{
    return matchLists(pRef, nR, pCur, nCur, pMatches, maxM, thD);
}

void VisionAccModel::kickFtMatching(FtMatch* pMatchesA, int32_t maxMatchesA, FtMatch* pMatchesB, int32_t maxMatchesB,
                                    const FtPoint* pCurFtsA, int32_t nCurFtsA, const FtPoint* pRefFtsA,
                                    int32_t nRefFtsA, const FtPoint* pCurFtsB, int32_t nCurFtsB,
                                    const FtPoint* pRefFtsB, int32_t nRefFtsB, int32_t thD)
{
    const int32_t k = m_kickedMatching;
    VQA_CHECK(k < 2, "m_kickedMatching>LEN(m_pMatchesA): m_kickedMatching=%d, LEN(m_pMatchesA)=%d", k + 1, 2);
    m_pMatchesA[k] = pMatchesA;
    m_pMatchesB[k] = pMatchesB;
    const int32_t nA = matchSet(pRefFtsA, nRefFtsA, pCurFtsA, nCurFtsA, pMatchesA, maxMatchesA, thD);
    int32_t nB = 0;
    // Set B is optional: a null pMatchesB skips it and leaves its count at 0.
    if (pMatchesB) {
        VQA_CHECK(pCurFtsB, "assertion of (pCurFtsB) failed!");
        VQA_CHECK(pRefFtsB, "assertion of (pRefFtsB) failed!");
        nB = matchSet(pRefFtsB, nRefFtsB, pCurFtsB, nCurFtsB, pMatchesB, maxMatchesB, thD);
    }
    nMatchesA[k] = nA;
    nMatchesB[k] = nB;
    m_kickedMatching = k + 1;
}

void VisionAccModel::waitFtMatching(int32_t* pnMatchesA, int32_t* pnMatchesB)
{
    VQA_CHECK(m_kickedMatching != 0, "no FtMatching kicked");
    if (pnMatchesA) *pnMatchesA = nMatchesA[0];
    if (pnMatchesB) *pnMatchesB = nMatchesB[0];
    // Results leave in kick order: after two kicks the first wait returns the first counts, and
    // the second pair moves down to slot 0.
    m_pMatchesA[0] = m_pMatchesA[1];
    nMatchesA[0] = nMatchesA[1];
    m_pMatchesB[0] = m_pMatchesB[1];
    nMatchesB[0] = nMatchesB[1];
    --m_kickedMatching;
}

// The field is borrowed and must outlive the searches that use it. Null turns the prediction off,
// and only then may size be below 1, because searchPatches divides by it.
void VisionAccModel::setDisplacements(const Displacement* field, int32_t width, int32_t size)
{
    VQA_CHECK(!field || size >= 1, "cellSize=%d not in [1,%d]=[%d,%d]", size, INT_MAX, 1, INT_MAX);
    pField = field;
    fieldWidth = width;
    cellSize = size;
}

// Finds the best and second-best 8 x 8 match around each predicted position. It stops at the first
// feature whose template or window leaves its picture, so the return value counts the leading
// features that have a result, and pResults[i] belongs to pFts[i].
int32_t VisionAccModel::searchPatches(PatchMatch* pResults, int32_t maxResults, const tPic* pRef, const tPic* pSearch,
                                      const FtPoint* pFts, int32_t nFts)
{
    int32_t i = 0;
    for (; i < maxResults && i < nFts; ++i) {
        const int32_t x = pFts[i].x, y = pFts[i].y;
        // The 8 x 8 template must lie inside the reference picture.
        if (x - 4 < 0 || y - 4 < 0 || x + 3 > pRef->Dx - 1 || y + 3 > pRef->Dy - 1) break;
        int32_t bx = 0, by = 0;
        if (pField) {
            // With cellSize 16 and fieldWidth 40, a feature at (35, 20) reads cell 1 * 40 + 2 =
            // 42.
            const Displacement& cell = pField[ptrdiff_t(y / cellSize) * fieldWidth + x / cellSize];
            bx = cell.bx;
            by = cell.by;
            // A prediction beyond 20 pixels on either axis is dropped whole. The limit also keeps
            // the final displacement within -28 to 28, which fits int8_t.
            if (bx < -20 || bx > 20 || by < -20 || by > 20) bx = by = 0;
        }
        // The 24 x 24 window must lie inside the search picture.
        const int32_t wx = x + bx - 12, wy = y + by - 12;
        // Offsets 0 to 16 plus the 8-pixel template span 24 pixels.
        if (wx < 0 || wx > pSearch->Dx - 24 || wy < 0 || wy > pSearch->Dy - 24) break;
        const uint8_t* t = pRef->Pel + ptrdiff_t(y - 4) * pRef->S + (x - 4);
        // A SAD is at most 64 * 255 = 16320, so the first position replaces the start value and
        // the results fit 16 bits.
        uint32_t best = 65535, second = 65535;
        int32_t bestX = 0, bestY = 0, secondX = 0, secondY = 0;
        for (int32_t oy = 0; oy <= 16; ++oy)
            for (int32_t ox = 0; ox <= 16; ++ox) {
                const uint8_t* s = pSearch->Pel + ptrdiff_t(wy + oy) * pSearch->S + (wx + ox);
                uint32_t sad = 0;
                for (int r = 0; r < 8; ++r)
                    for (int c = 0; c < 8; ++c) {
                        const int32_t a = t[ptrdiff_t(r) * pRef->S + c], b = s[ptrdiff_t(r) * pSearch->S + c];
                        sad += uint32_t(a > b ? a - b : b - a);
                    }
                // The strict comparison keeps the earliest position on a tie, and the later one
                // can become second: SADs of 40, 30, 30 end with best 30 and second 30.
                if (sad < best) {
                    second = best;
                    secondX = bestX;
                    secondY = bestY;
                    best = sad;
                    bestX = ox;
                    bestY = oy;
                } else if (sad < second) {
                    second = sad;
                    secondX = ox;
                    secondY = oy;
                }
            }
        PatchMatch& out = pResults[i];
        out.sad1 = uint16_t(best);
        out.sad2 = uint16_t(second);
        // Offset 8 is the predicted position itself, so bx = 3 with bestX = 10 gives 5. The
        // second-best position stays a raw window offset from 0 to 16.
        out.dx1 = int8_t(bx + bestX - 8);
        out.dy1 = int8_t(by + bestY - 8);
        out.x2 = uint8_t(secondX);
        out.y2 = uint8_t(secondY);
    }
    return i;
}

}  // namespace vqa
