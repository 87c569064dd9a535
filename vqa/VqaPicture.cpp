/*
 * Allocates and frees 8-bit pictures and runs integer pixel operations on them. A picture is a
 * block of rows S bytes apart, of which the first Dx bytes count, so rows are reached as Pel + y *
 * S. scalePic and filter3x3 walk the destination rows and leave the arithmetic to scaleRow and
 * filterRow, which see only row pointers. The caller provides the destination pictures. The only
 * state kept between calls is the text buffer of strFormat.
 */
#include "vqa/VqaPicture.h"

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Common/System/Logging.h"
#include "TrelvoVisionLib/VisionImage.h"
#include "vqa/VqaDebug.h"

#define VQA_MODULE "../pic"

namespace vqa {

// Stops the build when a field of either struct is moved or resized, so the two keep the same
// memory layout.
static_assert(sizeof(tPic) == sizeof(trelvo::vision::ImageU8), "tPic layout");
static_assert(offsetof(tPic, Pel) == offsetof(trelvo::vision::ImageU8, data), "tPic layout");
static_assert(offsetof(tPic, Dx) == offsetof(trelvo::vision::ImageU8, width), "tPic layout");
static_assert(offsetof(tPic, Dy) == offsetof(trelvo::vision::ImageU8, height), "tPic layout");
static_assert(offsetof(tPic, S) == offsetof(trelvo::vision::ImageU8, stride), "tPic layout");

// A Dx of 5 gives S = 8. A Dy of 0 still gets one byte, so a null Pel means failure and not an
// empty picture; a negative Dy ends with a null Pel and the error line.
void picAllocAligned4(tPic* pThat, int32_t Dx, int32_t Dy)
{
    VQA_CHECK(Dx >= 1 && Dx <= 8192, "dx=%d not in [1,8192]=[%d,%d]", Dx, 1, 8192);
    pThat->Dx = Dx;
    pThat->Dy = Dy;
    pThat->S = (Dx + 3) & ~3;
    pThat->Pel = nullptr;
    if (Dy >= 0) {
        const size_t bytes = size_t(Dy) * size_t(pThat->S);
        // calloc's blocks are aligned for any object, so to 4 bytes.
        pThat->Pel = static_cast<uint8_t*>(std::calloc(bytes ? bytes : 1, 1));
    }
    if (!pThat->Pel) trelvo::logErrorText("ERROR: assertion of (pThat->Pel) failed!");
}

// Dx, Dy and S keep their values, so only Pel tells that the picture is gone. A second call does
// no harm.
void picFree(tPic* pThat)
{
    std::free(pThat->Pel);
    pThat->Pel = nullptr;
}

// The levels live inside the array, so their pixels have to go before the array does. A null or
// already released pyramid returns at once.
void releasePyramid(tPyramid* pPyramid)
{
    if (!pPyramid || !pPyramid->pLevels) return;
    for (int32_t l = 0; l < pPyramid->nLevels; ++l) picFree(&pPyramid->pLevels[l]);
    std::free(pPyramid->pLevels);
    pPyramid->pLevels = nullptr;
    pPyramid->nLevels = 0;
}

int32_t picAbsDiff(tPic* pThat, const tPic* pA, const tPic* pB, int32_t factor)
{
    VQA_CHECK(pThat->Dx <= pA->Dx, "pThat->Dx>pA->Dx: pThat->Dx=%d, pA->Dx=%d", pThat->Dx, pA->Dx);
    VQA_CHECK(pThat->Dy <= pA->Dy, "pThat->Dy>pA->Dy: pThat->Dy=%d, pA->Dy=%d", pThat->Dy, pA->Dy);
    VQA_CHECK(pThat->Dx <= pB->Dx, "pThat->Dx>pB->Dx: pThat->Dx=%d, pB->Dx=%d", pThat->Dx, pB->Dx);
    VQA_CHECK(pThat->Dy <= pB->Dy, "pThat->Dy>pB->Dy: pThat->Dy=%d, pB->Dy=%d", pThat->Dy, pB->Dy);
    int32_t sum = 0;
    for (int32_t y = 0; y < pThat->Dy; ++y) {
        const uint8_t* a = pA->Pel + ptrdiff_t(y) * pA->S;
        const uint8_t* b = pB->Pel + ptrdiff_t(y) * pB->S;
        uint8_t* o = pThat->Pel + ptrdiff_t(y) * pThat->S;
        for (int32_t x = 0; x < pThat->Dx; ++x) {
            const int32_t d = a[x] > b[x] ? a[x] - b[x] : b[x] - a[x];
            // 64 bits, since d * factor can exceed 32. For 10 and 70 with factor 5, v is 300 and
            // is stored as 255, while the sum grows by the plain 60.
            const int64_t v = int64_t(d) * factor;
            o[x] = uint8_t(v > 255 ? 255 : (v < 0 ? 0 : v));
            sum += d;
        }
    }
    return sum;
}

void scaleRow(uint8_t* dst, int32_t maxDst, const uint8_t* row0, const uint8_t* row1, int32_t srcW, int32_t xStep,
              int32_t yFrac)
{
    VQA_CHECK(yFrac >= 0 && yFrac <= 255, "yDispF=%llx not %d bit range", (unsigned long long)(int64_t)yFrac, 8);
    int32_t i = 0;
    // Writes one pixel per step, so srcW * 256 / xStep, rounded up, must not exceed maxDst: 639 *
    // 256 / 512 gives 320. At pos = srcW - 1 the pixel serves as its own right neighbour.
    for (int64_t xq = 0; xq < int64_t(srcW) * 256; xq += xStep) {
        const int32_t pos = int32_t(xq >> 8), f = int32_t(xq & 255);
        const int32_t a0 = row0[pos], b0 = row1[pos];
        const int32_t a1 = pos < srcW - 1 ? row0[pos + 1] : a0;
        const int32_t b1 = pos < srcW - 1 ? row1[pos + 1] : b0;
        const int32_t top = a1 * f + a0 * (256 - f);
        const int32_t bot = b1 * f + b0 * (256 - f);
        // Shifting the absolute difference rounds towards row0 in both directions. Example: 10 and
        // 20 at f = 128 give top = 3840, two pixels of 30 give bot = 7680; yFrac = 64 adds 960,
        // and (4800 + 128) >> 8 = 19.
        const int32_t h = (yFrac * (top < bot ? bot - top : top - bot)) >> 8;
        const int32_t v = top < bot ? top + h : top - h;
        const int32_t res = (v + 128) >> 8;
        VQA_CHECK(res <= 255, "res=%llx not %d bit range", (unsigned long long)(int64_t)res, 8);
        VQA_CHECK(i < maxDst, "xDst>=_maxDst: xDst=%d, _maxDst=%d", i, maxDst);
        dst[i++] = uint8_t(res);
    }
}

void scalePic(tPic* pDst, const tPic* pSrc, int32_t xStep, int32_t yStep)
{
    int64_t yq = 0;
    // The limit keeps row y0 + 1 inside the source. 480 source rows at yStep 512 fill 240 rows;
    // destination rows beyond that keep their old content.
    for (int32_t r = 0; r < pDst->Dy && yq < (int64_t(pSrc->Dy) - 1) * 256; ++r, yq += yStep) {
        const int32_t y0 = int32_t(yq >> 8);
        VQA_CHECK(y0 + 1 < pSrc->Dy, "INT(ySrcQ)+1>=pSrc->Dy: INT(ySrcQ)+1=%d, pSrc->Dy=%d", y0 + 1, pSrc->Dy);
        const uint8_t* s0 = pSrc->Pel + ptrdiff_t(y0) * pSrc->S;
        scaleRow(pDst->Pel + ptrdiff_t(r) * pDst->S, pDst->Dx, s0, s0 + pSrc->S, pSrc->Dx - 1, xStep,
                 int32_t(yq & 255));
    }
}

void filterRow(uint8_t* out, int32_t W, const int8_t* k, const uint8_t* above, const uint8_t* at,
               const uint8_t* below)
{
    if (W < 1) return;
    out[0] = 0;
    // out must not be one of the input rows, as out[x - 1] is already overwritten when at[x - 1]
    // is read.
    for (int32_t x = 1; x <= W - 2; ++x) {
        const int32_t acc = k[0] * above[x - 1] + k[1] * above[x] + k[2] * above[x + 1] + k[3] * at[x - 1] +
                            k[4] * at[x] + k[5] * at[x + 1] + k[6] * below[x - 1] + k[7] * below[x] +
                            k[8] * below[x + 1];
        // Amounts to acc / 16 rounded down, so a kernel with sum 16 keeps the brightness: nine
        // pixels of 100 give 1600 and then 100.
        const int32_t v = (acc * 4096) >> 16;
        out[x] = uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v));
    }
    out[W - 1] = 0;
}

void filter3x3(const tPic* pSrc, tPic* pDst, const int8_t* kernel)
{
    VQA_CHECK(pDst->Dy >= 2, "1=%d not in [0,(pDst)->Dy-1]=[%d,%d]", 1, 0, pDst->Dy - 1);
    VQA_CHECK(pDst->Dx >= 1, "0=%d not in [0,(pDst)->Dx-1]=[%d,%d]", 0, 0, pDst->Dx - 1);
    VQA_CHECK(pSrc->Dy >= 1, "0=%d not in [0,(pSrc)->Dy-1]=[%d,%d]", 0, 0, pSrc->Dy - 1);
    VQA_CHECK(pSrc->Dx >= 1, "0=%d not in [0,(pSrc)->Dx-1]=[%d,%d]", 0, 0, pSrc->Dx - 1);
    // The bounds come from pDst alone, so pSrc must be at least as large.
    for (int32_t r = 1; r <= pDst->Dy - 2; ++r) {
        const uint8_t* at = pSrc->Pel + ptrdiff_t(r) * pSrc->S;
        filterRow(pDst->Pel + ptrdiff_t(r) * pDst->S, pDst->Dx, kernel, at - pSrc->S, at, at + pSrc->S);
    }
}

const char* strFormat(const char* format, ...)
{
    // Shared by all callers: the next call overwrites the text, so copy it to keep it, and never
    // pass one result as an argument to another call.
    static char buffer[1024];
    va_list ap;
    va_start(ap, format);
    const int n = std::vsnprintf(buffer, sizeof(buffer), format, ap);
    va_end(ap);
    if (n < 0 || size_t(n) >= sizeof(buffer))
        vqaCheck("assertion of (strlen(buffer)<sizeof(buffer)) failed!", "../strmem", __LINE__);
    return buffer;
}

}  // namespace vqa
