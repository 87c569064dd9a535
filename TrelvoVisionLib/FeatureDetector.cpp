/*
 * Finds corners in 8-bit grey images, either with a nine-pixel segment test on a circle (method 0)
 * or with a score map built from smoothed gradient products (method 1). The two public detectors
 * check their arguments, clip the region and bundle the output arrays into a Lists value. Both
 * methods then end in scanCorners, which takes the test and the score as function objects and
 * fills the lists in row order. Results are status codes: 0 is success, and 7 means that a list or
 * the work buffer was too small.
 */
#include "TrelvoVisionLib/FeatureDetector.h"

#include <algorithm>
#include <cstring>

#include "Common/System/Logging.h"

namespace trelvo {
namespace vision {

namespace detail {
// Logs and hands the code straight back, so a caller can log and return in one statement.
int assertFailed(const char* module, const char* text, int code)
{
    logError("%s: assertion failed: %s", module, text);
    return code;
}
}  // namespace detail

namespace {

const char* const kModule = "FeatureDetector";

// Returns from the enclosing function when the condition fails, so it fits only functions that
// return a status code. The do/while wrapper makes it a single statement, which keeps it usable in
// an unbraced if.
#define FD_CHECK(cond, code)                                     \
    do {                                                         \
        if (!(cond)) return detail::assertFailed(kModule, "false", code); \
    } while (0)

// Sixteen offsets around a circle of radius 3, in circular order. Entry k + 8 is the exact
// opposite of entry k, for example (3, 0) at 4 and (-3, 0) at 12. nineInARow depends on the order
// and circleGradient on the opposites.
const int8_t kDx[16] = {0, 1, 2, 3, 3, 3, 2, 1, 0, -1, -2, -3, -3, -3, -2, -1};
const int8_t kDy[16] = {3, 3, 2, 1, 0, -1, -2, -3, -3, -3, -2, -1, 0, 1, 2, 3};

struct CirclePattern {
    int32_t pixel[16];
    int8_t pixelDx[8];
    int8_t pixelDy[8];
};

void initCirclePattern(CirclePattern* p, int32_t stride)
{
    // Turns each offset into a distance from the centre pixel, so a pattern is valid for one
    // stride only. With stride 640, entry 0 is 1920 and entry 4 is 3.
    for (int k = 0; k < 16; ++k) p->pixel[k] = kDy[k] * stride + kDx[k];
    for (int k = 0; k < 8; ++k) {
        p->pixelDx[k] = kDx[k];
        p->pixelDy[k] = kDy[k];
    }
}

// Nine circularly consecutive bits in a 16-bit mask.
inline bool nineInARow(uint32_t mask)
{
    // The mask is repeated in the upper half so that a run passing from bit 15 to bit 0 becomes
    // contiguous. After the loop, bit b of r survives only if bits b to b + 8 were all set. For
    // 0xF01F, bits 12 to 15 and 0 to 4 form a run of nine and bit 12 survives; 0x00FF has only
    // eight and gives 0.
    uint32_t m = mask | (mask << 16);
    uint32_t r = m;
    for (int i = 1; i < 9; ++i) r &= m >> i;
    return r != 0;
}

// Bright and dark pixels are collected apart, because a run must lie wholly on one side of the
// centre. Both comparisons are strict: with c = 100 and t = 20, 121 is bright, 79 is dark, and 120
// and 80 are neither.
inline bool segmentTest(const uint8_t* circle, int32_t c, int32_t t)
{
    uint32_t bright = 0, dark = 0;
    for (int k = 0; k < 16; ++k) {
        const int32_t p = circle[k];
        if (p > c + t) bright |= 1u << k;
        if (p < c - t) dark |= 1u << k;
    }
    return nineInARow(bright) || nineInARow(dark);
}

// Output arrays of the caller, indexed by list: 0 is the only or the positive list, 1 the negative
// one. Null scores or gradients are skipped. Capacity counts corners, and a gradient array needs
// two bytes for each of them.
struct Lists {
    Corner* corners[2];
    int32_t* scores[2];
    int8_t* gradients[2];
    int32_t* counts[2];
    int32_t capacity[2];
};

template <bool hasNegatives, bool useMaskImage, class Test, class Score>
int scanCorners(const Lists& L, const GreyImage* pImage, const GreyImage* pMaskImage, const Rect* pRoi, Test test,
                Score score)
{
    // The limits keep the radius-3 circle inside the area: in an image 640 wide without a region,
    // x runs from 3 to 636 and the circle reaches column 639. A region is shrunk by the same 3
    // pixels, so 15 to 625 is scanned from 18 to 621.
    int32_t X0 = 0, Y0 = 0, XE = pImage->width - 3, YE = pImage->height - 3;
    if (pRoi) {
        X0 = std::max(pRoi->x0, 0);
        Y0 = std::max(pRoi->y0, 0);
        XE = pRoi->x1 - 3;
        YE = pRoi->y1 - 3;
    }
    CirclePattern pattern;
    initCirclePattern(&pattern, pImage->stride);
    int32_t count[2] = {0, 0};
    uint8_t circle[16];
    for (int32_t y = Y0 + 3; y < YE; ++y) {
        const uint8_t* row = pImage->data + ptrdiff_t(y) * pImage->stride;
        // The mask row is found with the image's stride, so a mask must share the image's row
        // layout. A zero mask byte excludes the pixel.
        const uint8_t* maskRow = useMaskImage ? pMaskImage->data + ptrdiff_t(y) * pImage->stride : nullptr;
        for (int32_t x = X0 + 3; x < XE; ++x) {
            if (useMaskImage && maskRow[x] == 0) continue;
            const uint8_t* p = row + x;
            if (!test(p, x, y)) continue;
            for (int k = 0; k < 16; ++k) circle[k] = p[pattern.pixel[k]];
            const int list = hasNegatives && !isPositiveCorner(circle, *p) ? 1 : 0;
            // Counting goes on after a list is full, so the caller learns how much room was
            // needed. With capacity 100 and 130 corners, the first 100 in scan order are stored,
            // the count reads 130 and the result is 7. Readers must therefore limit the count to
            // the capacity.
            const int32_t i = count[list]++;
            if (i < L.capacity[list]) {
                L.corners[list][i] = Corner{x, y};
                if (L.scores[list]) L.scores[list][i] = score(p, circle, x, y);
                if (L.gradients[list]) circleGradient(circle, L.gradients[list] + 2 * i);
            }
        }
    }
    *L.counts[0] = count[0];
    if (hasNegatives && L.counts[1]) *L.counts[1] = count[1];
    const bool over = count[0] > L.capacity[0] || (hasNegatives && count[1] > L.capacity[1]);
    return over ? 7 : 0;
}

template <bool hasNegatives, bool useMaskImage>
int detectFast9(const Lists& L, const GreyImage* pImage, const GreyImage* pMaskImage, const Rect* pRoi,
                int32_t threshold)
{
    const int32_t stride = pImage->stride;
    CirclePattern pattern;
    initCirclePattern(&pattern, stride);
    auto test = [&](const uint8_t* p, int32_t, int32_t) {
        uint8_t circle[16];
        for (int k = 0; k < 16; ++k) circle[k] = p[pattern.pixel[k]];
        return segmentTest(circle, *p, threshold);
    };
    // The score ignores the detection threshold and is the largest threshold the corner would
    // still pass.
    auto score = [](const uint8_t* p, const uint8_t* circle, int32_t, int32_t) { return fast9Score(circle, *p); };
    return scanCorners<hasNegatives, useMaskImage>(L, pImage, pMaskImage, pRoi, test, score);
}

template <bool hasNegatives, bool useMaskImage>
int selectScoreMapCorners(const Lists& L, const GreyImage* pImage, const int16_t* scoreMap,
                          const GreyImage* pMaskImage, const Rect* pRoi, int32_t threshold)
{
    const int32_t stride = pImage->stride;
    auto test = [&](const uint8_t*, int32_t x, int32_t y) {
        // The map has one entry per image byte, padding included, so it is indexed with the
        // image's stride. A score equal to the threshold is accepted.
        return scoreMap[ptrdiff_t(y) * stride + x] >= threshold;
    };
    auto score = [&](const uint8_t*, const uint8_t*, int32_t x, int32_t y) {
        return int32_t(scoreMap[ptrdiff_t(y) * stride + x]);
    };
    return scanCorners<hasNegatives, useMaskImage>(L, pImage, pMaskImage, pRoi, test, score);
}

int runFast9(const Lists& L, bool negatives, const GreyImage* pImage, const GreyImage* pMask, const Rect* pRoi,
             int32_t t)
{
    // Turns the two run-time choices into template arguments, so the scan loop does not decide
    // them again for each pixel.
    if (negatives)
        return pMask ? detectFast9<true, true>(L, pImage, pMask, pRoi, t)
                     : detectFast9<true, false>(L, pImage, pMask, pRoi, t);
    return pMask ? detectFast9<false, true>(L, pImage, pMask, pRoi, t)
                 : detectFast9<false, false>(L, pImage, pMask, pRoi, t);
}

int detectTensorCorners(const Lists& L, bool negatives, const GreyImage* pImage, const GreyImage* pMask,
                        const Rect* pRoi, int32_t t, void* pWorkBuffer, size_t workBufferSize)
{
    const size_t planeBytes = size_t(pImage->height) * size_t(pImage->stride) * 2;
    // The buffer must hold five 16-bit planes of height times stride entries. For 640 by 480 with
    // stride 640, that is 614400 bytes a plane and 3072000 in all.
    if (!pWorkBuffer || workBufferSize < 5 * planeBytes) return detail::assertFailed(kModule, "false", 7);
    int16_t* planes[5];
    for (int i = 0; i < 5; ++i)
        planes[i] = reinterpret_cast<int16_t*>(static_cast<uint8_t*>(pWorkBuffer) + size_t(i) * planeBytes);
    const int32_t pitch = pImage->stride * 2;
    int16_t *pIxx = planes[0], *pIyy = planes[1], *pIxy = planes[2], *pTmp0 = planes[3];
    gradientProducts(pIxx, pIyy, pIxy, pImage->data, pImage->width, pImage->height, pImage->stride, pitch);
    // Each product is smoothed into the free plane; the role pointers rotate.
    std::swap(pIxx, pTmp0);
    boxSum3x3(pIxx, pTmp0, nullptr, pImage->width, pImage->height, pitch);
    std::swap(pIyy, pTmp0);
    boxSum3x3(pIyy, pTmp0, nullptr, pImage->width, pImage->height, pitch);
    std::swap(pIxy, pTmp0);
    boxSum3x3(pIxy, pTmp0, nullptr, pImage->width, pImage->height, pitch);
    // After the third pass the plane of the raw xy product is free, so the scores go there without
    // touching the three smoothed planes.
    int16_t* score = pTmp0;
    const size_t n = size_t(pImage->height) * size_t(pImage->stride);
    for (size_t i = 0; i < n; ++i) {
        const int32_t xx = pIxx[i], yy = pIyy[i], xy = pIxy[i];
        const int16_t D = int16_t(xx + yy);
        // The score is the determinant of the smoothed products divided by their sum. It is high
        // only when the gradient varies in two directions: xx = 400, yy = 100, xy = 0 gives 40000
        // / 500 = 80, while yy = 0 gives 0. The test also keeps a flat area from dividing by zero.
        if (D > 0) {
            const int32_t N = int32_t(uint32_t(xx * yy) - uint32_t(xy * xy));
            score[i] = int16_t(int32_t(float(N) / float(D)));
        } else {
            score[i] = 0;
        }
    }
    if (negatives)
        return pMask ? selectScoreMapCorners<true, true>(L, pImage, score, pMask, pRoi, t)
                     : selectScoreMapCorners<true, false>(L, pImage, score, pMask, pRoi, t);
    return pMask ? selectScoreMapCorners<false, true>(L, pImage, score, pMask, pRoi, t)
                 : selectScoreMapCorners<false, false>(L, pImage, score, pMask, pRoi, t);
}

// The region clamped to 15 pixels from the border.
Rect clippedRoi(const GreyImage* pImage, const Rect* pRoi)
{
    // A region lying wholly in the border collapses: 0 to 10 becomes 15 to 15, which checkRect
    // then rejects with 1. An image 30 pixels wide ends the same way, even without a region.
    const int32_t lx = 15, hx = pImage->width - 15, ly = 15, hy = pImage->height - 15;
    if (!pRoi) return Rect{lx, ly, hx, hy};
    auto clamp = [](int32_t v, int32_t lo, int32_t hi) {
        v = v < lo ? lo : v;
        return v > hi ? hi : v;
    };
    return Rect{clamp(pRoi->x0, lx, hx), clamp(pRoi->y0, ly, hy), clamp(pRoi->x1, lx, hx), clamp(pRoi->y1, ly, hy)};
}

}  // namespace

int checkRect(const Rect* r, const GreyImage* image)
{
    const int v = validateImageU8(image);
    if (v) return v;
    if (!r) return 4;
    // Both corners must be real pixel positions, so an x1 equal to the width already gives 6.
    // Empty or reversed rectangles inside the image give 1.
    if (r->x0 < 0 || r->x0 >= image->width || r->y0 < 0 || r->y0 >= image->height) return 6;
    if (r->x1 < 0 || r->x1 >= image->width || r->y1 < 0 || r->y1 >= image->height) return 6;
    if (r->x0 >= r->x1 || r->y0 >= r->y1) return 1;
    return 0;
}

// Bisects for the largest threshold at which the segment test still passes. That works because
// raising the threshold can only remove pixels from the masks. lo is 0 or a threshold that passed,
// and hi is 255 or one that failed. With centre 100 and a run of nine pixels at 150, the steps
// 127, 63, 31, 47, 55, 51, 49, 50 end with lo = 49. The result is 0 if no tried threshold passes.
int32_t fast9Score(const uint8_t* circle, int32_t centre)
{
    int32_t lo = 0, hi = 255, b = (lo + hi) / 2;
    for (;;) {
        if (segmentTest(circle, centre, b))
            lo = b;
        else
            hi = b;
        if (lo == hi - 1 || lo == hi) return lo;
        b = (lo + hi) / 2;
    }
}

bool isPositiveCorner(const uint8_t* circle, int32_t centre)
{
    int n = 0;
    for (int k = 0; k < 16; ++k) n += circle[k] > centre;
    // At least nine of the sixteen pixels must be brighter than the centre. Equal pixels do not
    // count, and the detection threshold plays no part.
    return n > 8;
}

void circleGradient(const uint8_t* circle, int8_t* gradient)
{
    int32_t dx = 0, dy = 0;
    for (int k = 0; k < 8; ++k) {
        // Opposite pixels are subtracted, so a uniform brightness cancels out and eight steps
        // cover the whole circle.
        const int32_t d = int32_t(circle[k]) - int32_t(circle[k + 8]);
        dx += kDx[k] * d;
        dy += kDy[k] * d;
    }
    // The weights on each axis add up to 15 in magnitude, so a sum reaches at most 15 * 255 =
    // 3825. Divided by 32 that is 119, which fits the signed byte.
    gradient[0] = int8_t(dx / 32);
    gradient[1] = int8_t(dy / 32);
}

void gradientProducts(int16_t* pIxx, int16_t* pIyy, int16_t* pIxy, const uint8_t* I, int32_t width, int32_t height,
                      int32_t stride, int32_t pitchBytes)
{
    const ptrdiff_t pitch = pitchBytes / 2;
    for (int32_t r = 1; r <= height - 2; ++r)
        for (int32_t c = 1; c <= width - 9; ++c) {
            const uint8_t* p = I + ptrdiff_t(r) * stride + c;
            // Halving the difference limits it to -128 to 127, so a square is at most 16384 and
            // fits 16 bits; 255 squared would not.
            const int32_t gx = (int32_t(p[1]) - int32_t(p[-1])) >> 1;
            const int32_t gy = (int32_t(p[stride]) - int32_t(p[-stride])) >> 1;
            const ptrdiff_t o = ptrdiff_t(r - 1) * pitch + c;
            pIxx[o] = int16_t(gx * gx);
            pIyy[o] = int16_t(gy * gy);
            pIxy[o] = int16_t(gx * gy);
        }
}

void boxSum3x3(int16_t* pDst, const int16_t* pSrc, const int16_t*, int32_t width, int32_t height, int32_t pitchBytes)
{
    const ptrdiff_t pitch = pitchBytes / 2;
    for (int32_t r = 1; r <= height - 2; ++r)
        for (int32_t c = 1; c <= width - 2; ++c) {
            int32_t s = 0;
            for (int dr = -1; dr <= 1; ++dr)
                for (int dc = -1; dc <= 1; ++dc) s += pSrc[(r + dr) * pitch + c + dc];
            // Nine products of 16384 add up to 147456, too much for 16 bits; the shift brings this
            // down to 9216. Two such values still add up to a 16-bit number when the score is
            // formed.
            pDst[r * pitch + c] = int16_t(s >> 4);
        }
}

int detectCorners(Corner* pCorners, int32_t* pNCorners, int32_t maxCorners, int32_t method, const GreyImage* pImage,
                  int32_t threshold, void* pWorkBuffer, size_t workBufferSize, const GreyImage* pMaskImage,
                  const Rect* pRoi, int32_t* pScores, int8_t* pGradients)
{
    FD_CHECK(pCorners, 4);
    FD_CHECK(pNCorners, 4);
    const int v = validateImageU8(pImage);
    // The image has to pass before clippedRoi reads its size.
    FD_CHECK(v == 0, v);
    // Gradients and a mask are accepted only with method 0 here; any other combination gives 2.
    FD_CHECK(!pGradients || method == 0, 2);
    FD_CHECK(!pMaskImage || method == 0, 2);
    FD_CHECK(!pMaskImage || pMaskImage->data, 4);
    const Rect roi = clippedRoi(pImage, pRoi);
    const int rc = checkRect(&roi, pImage);
    FD_CHECK(rc == 0, rc);
    // The second list is empty and stays untouched, because the calls below pass false for
    // negatives.
    const Lists L{{pCorners, nullptr}, {pScores, nullptr}, {pGradients, nullptr}, {pNCorners, nullptr},
                  {maxCorners, 0}};
    // Method 0 needs no work buffer, so it may be null there; method 1 fails with 7 without one.
    if (method == 0) return runFast9(L, false, pImage, pMaskImage, &roi, threshold);
    if (method == 1) return detectTensorCorners(L, false, pImage, pMaskImage, &roi, threshold, pWorkBuffer,
                                                workBufferSize);
    return detail::assertFailed(kModule, "false", 2);
}

int detectSignedCorners(Corner* pPositiveCorners, int32_t* pNPositiveCorners, int32_t maxPositiveCorners,
                        Corner* pNegativeCorners, int32_t* pNNegativeCorners, int32_t maxNegativeCorners,
                        int32_t method, const GreyImage* pImage, int32_t threshold, void* pWorkBuffer,
                        size_t workBufferSize, const GreyImage* pMaskImage, const Rect* pRoi,
                        int32_t* pPositiveScores, int32_t* pNegativeScores, int8_t* pPositiveGradients,
                        int8_t* pNegativeGradients)
{
    FD_CHECK(pPositiveCorners, 4);
    FD_CHECK(pNPositiveCorners, 4);
    FD_CHECK(pNegativeCorners, 4);
    FD_CHECK(pNNegativeCorners, 4);
    // Scores are wanted for both lists or for neither, and the same goes for gradients; supplying
    // just one array gives 2.
    FD_CHECK((pPositiveScores != nullptr) == (pNegativeScores != nullptr), 2);
    FD_CHECK((pPositiveGradients != nullptr) == (pNegativeGradients != nullptr), 2);
    const int v = validateImageU8(pImage);
    FD_CHECK(v == 0, v);
    FD_CHECK(!pMaskImage || pMaskImage->data, 4);
    const Rect roi = clippedRoi(pImage, pRoi);
    const int rc = checkRect(&roi, pImage);
    FD_CHECK(rc == 0, rc);
    const Lists L{{pPositiveCorners, pNegativeCorners},
                  {pPositiveScores, pNegativeScores},
                  {pPositiveGradients, pNegativeGradients},
                  {pNPositiveCorners, pNNegativeCorners},
                  {maxPositiveCorners, maxNegativeCorners}};
    // Passing true sends each corner to one of the two lists by isPositiveCorner, and either list
    // running full makes the result 7.
    if (method == 0) return runFast9(L, true, pImage, pMaskImage, &roi, threshold);
    if (method == 1) return detectTensorCorners(L, true, pImage, pMaskImage, &roi, threshold, pWorkBuffer,
                                                workBufferSize);
    return detail::assertFailed(kModule, "false", 2);
}

}  // namespace vision
}  // namespace trelvo
