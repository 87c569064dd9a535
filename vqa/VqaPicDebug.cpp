/*
 * Allocates, converts, compares, fills and draws on pictures described by a pixel pointer, a size
 * in pixels and a row stride in bytes. Pixels are reached through row, so padding and views into
 * larger blocks work alike everywhere. A picture does not record its pixel size: a function either
 * implies it or takes it as bpp, and the caller must pair them correctly. Size rules are tested
 * with VQA_CHECK before pixels are touched, while some conversions simply work on the common area.
 * The window functions at the end return fixed values and display nothing.
 */
#include "vqa/VqaPicDebug.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "vqa/VqaDebug.h"
#include "vqa/VqaPicture.h"

#define VQA_MODULE "../pic"

namespace vqa {

namespace {

// The offset is computed in pointer width, not in 32 bits. A negative y is allowed and reaches the
// rows above a picture made by picAllocBordered.
uint8_t* row(const tPic* p, int32_t y) { return p->Pel + ptrdiff_t(y) * p->S; }

void checkAtLeast(const tPic* pThat, const tPic* pSrc)
{
    VQA_CHECK(pThat->Dx >= pSrc->Dx, "pThat->Dx<pSrc->Dx: pThat->Dx=%d, pSrc->Dx=%d", pThat->Dx, pSrc->Dx);
    VQA_CHECK(pThat->Dy >= pSrc->Dy, "pThat->Dy<pSrc->Dy: pThat->Dy=%d, pSrc->Dy=%d", pThat->Dy, pSrc->Dy);
}

void checkInside(const tPic* p, int32_t x, int32_t y, const char* xs, const char* ys)
{
    VQA_CHECK(x >= 0 && x <= p->Dx - 1, "%s=%d not in [0,(pThat)->Dx-1]=[%d,%d]", xs, x, 0, p->Dx - 1);
    VQA_CHECK(y >= 0 && y <= p->Dy - 1, "%s=%d not in [0,(pThat)->Dy-1]=[%d,%d]", ys, y, 0, p->Dy - 1);
}

inline void set16(tPic* p, int32_t x, int32_t y, uint16_t v)
{
    // The copy puts no alignment demand on Pel or S, and stores the value in the byte order of the
    // host.
    std::memcpy(row(p, y) + 2 * ptrdiff_t(x), &v, 2);
}

}  // namespace

void picSetup(tPic* pThat, uint8_t* pel, int32_t Dx, int32_t Dy, int32_t S)
{
    pThat->Pel = pel;
    pThat->Dx = Dx;
    pThat->Dy = Dy;
    pThat->S = S;
}

void picAlloc(tPic* pThat, int32_t Dx, int32_t Dy, int32_t Aln)
{
    VQA_CHECK(Dx >= 1 && Dx <= 8192, "dx=%d not in [1,8192]=[%d,%d]", Dx, 1, 8192);
    VQA_CHECK((Aln) == 2 || (Aln) == 4 || (Aln) == 8 || (Aln) == 16 || (Aln) == 32,
              "assertion of ((Aln)==2||(Aln)==4||(Aln)==8||(Aln)==16||(Aln)==32) failed!");
    VQA_CHECK(Dy >= 0, "dy=%d not in [0,%d]=[%d,%d]", Dy, 65536, 0, 65536);
    pThat->Dx = Dx;
    pThat->Dy = Dy;
    // Rounds up to the next multiple of Aln: a Dx of 10 with Aln 4 gives 13 / 4 * 4 = 12.
    pThat->S = (Dx + Aln - 1) / Aln * Aln;
    const size_t bytes = size_t(Dy) * size_t(pThat->S);
    // An empty picture still requests one byte, because calloc may return null for zero bytes and
    // the check below would take that for a failed allocation.
    pThat->Pel = static_cast<uint8_t*>(std::calloc(bytes ? bytes : 1, 1));
    VQA_CHECK(pThat->Pel, "assertion of (pThat->Pel) failed!");
}

void picAlloc16(tPic* pThat, int32_t Dx, int32_t Dy)
{
    picAlloc(pThat, Dx * 2, Dy, 4);
    // picAlloc was given the width in bytes, so Dx is set back to pixels while S stays in bytes: 5
    // pixels give 10 bytes and a stride of 12. The limit of 8192 thus applies to bytes, leaving at
    // most 4096 pixels here, 2730 at 24 bits and 2048 at 32 bits.
    pThat->Dx = Dx;
}

void picAlloc24(tPic* pThat, int32_t Dx, int32_t Dy)
{
    picAlloc(pThat, Dx * 3, Dy, 4);
    pThat->Dx = Dx;
}

void picAlloc32(tPic* pThat, int32_t Dx, int32_t Dy)
{
    picAlloc(pThat, Dx * 4, Dy, 4);
    pThat->Dx = Dx;
}

void picAllocBordered(tPic* pThat, int32_t Dx, int32_t Dy, int32_t b)
{
    VQA_CHECK(b >= 0, "b=%d not in [0,%d]=[%d,%d]", b, 1024, 0, 1024);
    // The left border is rounded up to a multiple of 4, so that Pel stays as well aligned as the
    // start of the block.
    const int32_t b4 = (b + 3) & ~3;
    tPic block;
    picAlloc(&block, Dx + b4 + b, Dy + 2 * b, 4);
    pThat->S = block.S;
    pThat->Dx = Dx;
    pThat->Dy = Dy;
    // With Dx 100 and b 5 the block is 113 bytes wide, its stride is 116, and Pel lies 5 * 116 + 8
    // = 588 bytes into it. Since Pel is not the address calloc returned, the picture must not be
    // released by passing Pel itself to free.
    pThat->Pel = block.Pel + ptrdiff_t(b) * block.S + b4;
}

void picFreeBordered(tPic* pThat, int32_t b)
{
    if (!pThat->Pel) return;
    const int32_t b4 = (b + 3) & ~3;
    // Reverses the offset of picAllocBordered, so b must be the value used there and Pel and S
    // must be unchanged. Any other b could hand free an address that was never allocated.
    std::free(pThat->Pel - ptrdiff_t(b) * pThat->S - b4);
    pThat->Pel = nullptr;
}

namespace {

// Serves both planar set types through their common Dx and Dy. The even width lets Dx / 2 chroma
// columns cover the luma row exactly; a width of 0 passes here but is stopped by picAlloc.
template <class Set>
void yuvSize(Set* pThat, int32_t Dx, int32_t Dy)
{
    VQA_CHECK(Dx % 2 == 0, "assertion of (dx%%2==0) failed!");
    VQA_CHECK(Dy != 0, "assertion of (!dy%%2==0) failed!");
    pThat->Dx = Dx;
    pThat->Dy = Dy;
}

}  // namespace

void picAllocYuv420(tPicYuv420* pThat, int32_t Dx, int32_t Dy)
{
    yuvSize(pThat, Dx, Dy);
    picAlloc(&pThat->Y, Dx, Dy, 4);
    picAlloc(&pThat->U, Dx / 2, Dy / 2, 4);
    picAlloc(&pThat->V, Dx / 2, Dy / 2, 4);
}

void picFreeYuv420(tPicYuv420* pThat)
{
    picFree(&pThat->Y);
    picFree(&pThat->U);
    picFree(&pThat->V);
}

void picCopy(tPic* pThat, const tPic* pSrc, int32_t bpp)
{
    checkAtLeast(pThat, pSrc);
    // Rows are copied singly because the two strides may differ. Padding and any destination area
    // beyond the source keep their contents, and the two pictures must not overlap.
    for (int32_t y = 0; y < pSrc->Dy; ++y) std::memcpy(row(pThat, y), row(pSrc, y), size_t(pSrc->Dx) * size_t(bpp));
}

int32_t picXrgbToRgb565(tPic* pThat, const tPic* pSrc)
{
    const int32_t w = std::min(pThat->Dx, pSrc->Dx), h = std::min(pThat->Dy, pSrc->Dy);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const uint8_t* s = row(pSrc, y) + 4 * ptrdiff_t(x);
            // Byte 0 is ignored. Bytes 1 to 3 of 255, 128 and 8 become 31, 32 and 1, packed as
            // 0xFC01.
            set16(pThat, x, y, uint16_t(((s[1] / 8) << 11) | ((s[2] / 4) << 5) | (s[3] >> 3)));
        }
    return h;
}

int32_t picRgb565ToXrgb(tPic* pThat, const tPic* pSrc)
{
    const int32_t w = std::min(pThat->Dx, pSrc->Dx), h = std::min(pThat->Dy, pSrc->Dy);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint16_t v;
            std::memcpy(&v, row(pSrc, y) + 2 * ptrdiff_t(x), 2);
            const int32_t r = v >> 11, g = (v >> 5) & 63, b = v & 31;
            uint8_t* d = row(pThat, y) + 4 * ptrdiff_t(x);
            d[0] = 0;
            // Repeating the top bits in the free low bits maps the full range onto 0 to 255: 31
            // becomes 248 | 7 = 255, where a plain shift would end at 248.
            d[1] = uint8_t((r << 3) | (r >> 2));
            d[2] = uint8_t((g << 2) | (g >> 4));
            d[3] = uint8_t((b << 3) | (b >> 2));
        }
    return h;
}

int32_t picGreyTo32(tPic* pThat, const tPic* pSrc)
{
    const int32_t w = std::min(pThat->Dx, pSrc->Dx), h = std::min(pThat->Dy, pSrc->Dy);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint8_t* d = row(pThat, y) + 4 * ptrdiff_t(x);
            // The spare byte is the last one here, unlike the xRGB functions, which have it first.
            d[0] = d[1] = d[2] = row(pSrc, y)[x];
            d[3] = 0;
        }
    return h;
}

void pic16To8(tPic* pThat, const tPic* pSrc, int32_t shift)
{
    checkAtLeast(pThat, pSrc);
    for (int32_t y = 0; y < pSrc->Dy; ++y)
        for (int32_t x = 0; x < pSrc->Dx; ++x) {
            uint16_t v;
            std::memcpy(&v, row(pSrc, y) + 2 * ptrdiff_t(x), 2);
            // The cast keeps the low 8 bits and does not saturate: 0x1234 shifted by 8 gives 0x12,
            // but shifted by 4 it gives 0x23.
            row(pThat, y)[x] = uint8_t(v >> shift);
        }
}

void pic32To16(tPic* pThat, const tPic* pSrc, int32_t shift)
{
    checkAtLeast(pThat, pSrc);
    for (int32_t y = 0; y < pSrc->Dy; ++y)
        for (int32_t x = 0; x < pSrc->Dx; ++x) {
            uint32_t v;
            std::memcpy(&v, row(pSrc, y) + 4 * ptrdiff_t(x), 4);
            set16(pThat, x, y, uint16_t(v >> shift));
        }
}

void pic32To4444(tPic* pThat, const tPic* pSrc)
{
    VQA_CHECK(pThat->Dx == pSrc->Dx, "pThat->Dx!=pSrc->Dx: pThat->Dx=%x, pSrc->Dx=%x", pThat->Dx, pSrc->Dx);
    VQA_CHECK(pThat->Dy == pSrc->Dy, "pThat->Dy!=pSrc->Dy: pThat->Dy=%x, pSrc->Dy=%x", pThat->Dy, pSrc->Dy);
    for (int32_t y = 0; y < pSrc->Dy; ++y)
        for (int32_t x = 0; x < pSrc->Dx; ++x) {
            const uint8_t* s = row(pSrc, y) + 4 * ptrdiff_t(x);
            uint8_t* d = row(pThat, y) + 2 * ptrdiff_t(x);
            // The high nibbles of four bytes are packed in memory order: 0x12, 0x34, 0x56, 0x78
            // become 0x13, 0x57. Writing single bytes makes the result independent of the host's
            // byte order.
            d[0] = uint8_t((s[0] & 0xF0) | (s[1] >> 4));
            d[1] = uint8_t((s[2] & 0xF0) | (s[3] >> 4));
        }
}

void picGreyToRgb565(tPic* pThat, const tPic* pSrc)
{
    checkAtLeast(pThat, pSrc);
    for (int32_t y = 0; y < pSrc->Dy; ++y)
        for (int32_t x = 0; x < pSrc->Dx; ++x) {
            const int32_t v = row(pSrc, y)[x];
            // Grey 200 gives 25, 50 and 25 for the three fields, which is 0xCE59.
            set16(pThat, x, y, uint16_t(((v >> 3) << 11) | ((v >> 2) << 5) | (v >> 3)));
        }
}

void picAllocSemiPlanar(tPicYuvSemiPlanar* pThat, int32_t Dx, int32_t Dy)
{
    yuvSize(pThat, Dx, Dy);
    picAlloc(&pThat->Y, Dx, Dy, 4);
    // The chroma plane is Dx bytes wide because a row holds Dx / 2 pairs of U and V.
    picAlloc(&pThat->UV, Dx, Dy / 2, 4);
}

void picFreeSemiPlanar(tPicYuvSemiPlanar* pThat)
{
    picFree(&pThat->Y);
    picFree(&pThat->UV);
}

void picYuv420ToSemiPlanar(tPicYuvSemiPlanar* pThat, const tPicYuv420* pSrc)
{
    picCopy(&pThat->Y, &pSrc->Y, 1);
    // The chroma area is limited by the UV and U planes only. V is read at the same positions, so
    // it must be at least as large as U.
    const int32_t rows = std::min(pThat->UV.Dy, pSrc->U.Dy);
    const int32_t half = std::min(pThat->UV.Dx / 2, pSrc->U.Dx);
    for (int32_t y = 0; y < rows; ++y) {
        uint8_t* d = row(&pThat->UV, y);
        for (int32_t j = 0; j < half; ++j) {
            d[2 * j] = row(&pSrc->U, y)[j];
            d[2 * j + 1] = row(&pSrc->V, y)[j];
        }
    }
}

namespace {

// The size rule runs the other way from checkAtLeast: the destination defines the compared area,
// so both inputs must cover it, and it may be smaller than they are.
void checkCompare(const tPic* pThat, const tPic* pA, const tPic* pB)
{
    VQA_CHECK(pThat->Dx <= pA->Dx, "pThat->Dx>pA->Dx: pThat->Dx=%d, pA->Dx=%d", pThat->Dx, pA->Dx);
    VQA_CHECK(pThat->Dy <= pA->Dy, "pThat->Dy>pA->Dy: pThat->Dy=%d, pA->Dy=%d", pThat->Dy, pA->Dy);
    VQA_CHECK(pThat->Dx <= pB->Dx, "pThat->Dx>pB->Dx: pThat->Dx=%d, pB->Dx=%d", pThat->Dx, pB->Dx);
    VQA_CHECK(pThat->Dy <= pB->Dy, "pThat->Dy>pB->Dy: pThat->Dy=%d, pB->Dy=%d", pThat->Dy, pB->Dy);
}

// Visits the destination area and asks diff for the absolute difference at each position, so the
// three comparisons share the summing and limiting and differ only in how they read a pixel.
template <class Diff>
int64_t compare(tPic* pThat, int32_t scale, Diff diff)
{
    int64_t sum = 0;
    for (int32_t y = 0; y < pThat->Dy; ++y)
        for (int32_t x = 0; x < pThat->Dx; ++x) {
            const uint64_t d = diff(x, y);
            sum += int64_t(d);
            // A negative scale counts as 0 and gives a black picture, while the returned sum stays
            // complete. The 64-bit product cannot overflow for 32-bit differences; with scale 3, a
            // difference of 20 is stored as 60 and one of 100 as 255.
            const uint64_t v = uint64_t(scale < 0 ? 0 : scale) * d;
            row(pThat, y)[x] = v > 254 ? 255 : uint8_t(v);
        }
    return sum;
}

template <class T>
T at(const tPic* p, int32_t x, int32_t y)
{
    T v;
    std::memcpy(&v, row(p, y) + sizeof(T) * size_t(x), sizeof(T));
    return v;
}

}  // namespace

int64_t picCompare16(tPic* pThat, const tPic* pA, const tPic* pB, int32_t scale)
{
    checkCompare(pThat, pA, pB);
    return compare(pThat, scale, [&](int32_t x, int32_t y) {
        const int32_t a = at<uint16_t>(pA, x, y), b = at<uint16_t>(pB, x, y);
        return uint64_t(a > b ? a - b : b - a);
    });
}

int64_t picCompare32(tPic* pThat, const tPic* pA, const tPic* pB, int32_t scale)
{
    checkCompare(pThat, pA, pB);
    return compare(pThat, scale, [&](int32_t x, int32_t y) {
        const uint32_t a = at<uint32_t>(pA, x, y), b = at<uint32_t>(pB, x, y);
        // Subtracting the smaller from the larger value keeps the result exact in unsigned
        // arithmetic; a signed 32-bit difference could overflow.
        return uint64_t(a > b ? a - b : b - a);
    });
}

int64_t picCompareXrgb(tPic* pThat, const tPic* pA, const tPic* pB, int32_t scale)
{
    VQA_CHECK(pThat->Dx <= pA->Dx, "assertion of (pThat->Dx<=pA->Dx) failed!");
    VQA_CHECK(pThat->Dy <= pA->Dy, "assertion of (pThat->Dy<=pA->Dy) failed!");
    VQA_CHECK(pThat->Dx <= pB->Dx, "assertion of (pThat->Dx<=pB->Dx) failed!");
    VQA_CHECK(pThat->Dy <= pB->Dy, "assertion of (pThat->Dy<=pB->Dy) failed!");
    return compare(pThat, scale, [&](int32_t x, int32_t y) {
        const uint8_t* a = row(pA, y) + 4 * ptrdiff_t(x);
        const uint8_t* b = row(pB, y) + 4 * ptrdiff_t(x);
        uint64_t d = 0;
        // Starting at 1 leaves out the spare byte, so pictures that differ only there compare as
        // equal. One pixel adds at most 3 * 255 = 765.
        for (int k = 1; k < 4; ++k) d += uint64_t(a[k] > b[k] ? a[k] - b[k] : b[k] - a[k]);
        return d;
    });
}

void picShiftSaturate8(tPic* pThat, int32_t shift)
{
    for (int32_t y = 0; y < pThat->Dy; ++y)
        for (int32_t x = 0; x < pThat->Dx; ++x) {
            checkInside(pThat, x, y, "x", "y");
            // Widening before the shift keeps the bits that leave the byte, so the limit can see
            // them: 60 shifted by 2 is 240, and 100 shifted by 2 is 400 and becomes 255.
            const int64_t v = int64_t(row(pThat, y)[x]) << shift;
            row(pThat, y)[x] = uint8_t(v > 255 ? 255 : v);
        }
}

void picShiftSaturate16(tPic* pThat, int32_t shift)
{
    for (int32_t y = 0; y < pThat->Dy; ++y)
        for (int32_t x = 0; x < pThat->Dx; ++x) {
            checkInside(pThat, x, y, "x", "y");
            const int64_t v = int64_t(at<uint16_t>(pThat, x, y)) << shift;
            set16(pThat, x, y, uint16_t(v > 65535 ? 65535 : v));
        }
}

void picColourKey32(tPic* pThat, uint8_t r, uint8_t g, uint8_t b)
{
    for (int32_t y = 0; y < pThat->Dy; ++y)
        for (int32_t x = 0; x < pThat->Dx; ++x) {
            uint8_t* p = row(pThat, y) + 4 * ptrdiff_t(x);
            p[0] = (p[1] == r && p[2] == g && p[3] == b) ? 0 : 255;
        }
}

void pic16To32(tPic* pThat, const tPic* pSrc, int32_t shift)
{
    checkAtLeast(pThat, pSrc);
    for (int32_t y = 0; y < pSrc->Dy; ++y)
        for (int32_t x = 0; x < pSrc->Dx; ++x) {
            uint16_t v;
            std::memcpy(&v, row(pSrc, y) + 2 * ptrdiff_t(x), 2);
            // Shifts up to 16 keep all bits of v; beyond that the high ones are lost.
            const uint32_t d = uint32_t(v) << shift;
            std::memcpy(row(pThat, y) + 4 * ptrdiff_t(x), &d, 4);
        }
}

void picFill8(tPic* pThat, uint8_t v)
{
    // Only Dx bytes of a row are set, so the padding, or the neighbouring pixels when this is a
    // view into a larger picture, stay as they were.
    for (int32_t y = 0; y < pThat->Dy; ++y) std::memset(row(pThat, y), v, size_t(pThat->Dx));
}

void picFill16(tPic* pThat, uint16_t v)
{
    for (int32_t y = 0; y < pThat->Dy; ++y)
        for (int32_t x = 0; x < pThat->Dx; ++x) set16(pThat, x, y, v);
}

void picFill32(tPic* pThat, uint32_t v)
{
    for (int32_t y = 0; y < pThat->Dy; ++y)
        for (int32_t x = 0; x < pThat->Dx; ++x) std::memcpy(row(pThat, y) + 4 * ptrdiff_t(x), &v, 4);
}

void picFlipVertically(tPic* pThat, int32_t bpp)
{
    VQA_CHECK(pThat, "assertion of (pPic) failed!");
    const size_t n = size_t(pThat->Dx) * size_t(bpp);
    std::vector<uint8_t> tmp(n);
    // Half the rows are enough because each step swaps two. With 5 rows, 0 and 4 then 1 and 3
    // change places, and the middle row stays.
    for (int32_t k = 0; k < pThat->Dy / 2; ++k) {
        uint8_t* a = row(pThat, k);
        uint8_t* b = row(pThat, pThat->Dy - 1 - k);
        std::memcpy(tmp.data(), a, n);
        std::memcpy(a, b, n);
        std::memcpy(b, tmp.data(), n);
    }
}

// Needs a border of at least b on every side, as picAllocBordered provides, and a picture with at
// least one row and one column to take edge pixels from.
void picReplicateBorder(tPic* pThat, int32_t b)
{
    for (int32_t y = 0; y < pThat->Dy; ++y) {
        uint8_t* r = row(pThat, y);
        std::memset(r - b, r[0], size_t(b));
        std::memset(r + pThat->Dx, r[pThat->Dx - 1], size_t(b));
    }
    // The side columns have to be filled first: the rows above and below are copied with both side
    // borders included, and this is what fills the four corners.
    const size_t wide = size_t(pThat->Dx) + 2 * size_t(b);
    for (int32_t k = 1; k <= b; ++k) {
        std::memcpy(row(pThat, -k) - b, row(pThat, 0) - b, wide);
        std::memcpy(row(pThat, pThat->Dy - 1 + k) - b, row(pThat, pThat->Dy - 1) - b, wide);
    }
}

void picDrawLine16(tPic* pThat, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint16_t v)
{
    // Returning here also keeps n from being 0 in the divisions below, so a line of a single point
    // draws nothing.
    if (x0 == x1 && y0 == y1) return;
    const float dx = float(x1 - x0), dy = float(y1 - y0);
    // The longer axis advances by one pixel per step and the other by at most one, so the line has
    // no gaps. Equal lengths count as y-major.
    const bool yMajor = !(std::fabs(dx) > std::fabs(dy));
    const int32_t n = int32_t(yMajor ? std::fabs(dy) : std::fabs(dx));
    const float sx = yMajor ? dx / float(n) : (dx > 0 ? 1.f : -1.f);
    const float sy = yMajor ? (dy > 0 ? 1.f : -1.f) : dy / float(n);
    for (int32_t i = 0; i <= n; ++i) {
        // Adding 0.5 before the cast rounds to the nearest pixel: from (0, 0) to (4, 2) the rows
        // are 0, 1, 1, 2, 2.
        const int32_t x = int32_t(float(x0) + float(i) * sx + 0.5f);
        const int32_t y = int32_t(float(y0) + float(i) * sy + 0.5f);
        // Testing each point separately still draws the visible part of a line whose end points
        // both lie outside.
        if (x >= 0 && x < pThat->Dx && y >= 0 && y < pThat->Dy) set16(pThat, x, y, v);
    }
}

void picDrawCross16(tPic* pThat, int32_t x, int32_t y, uint16_t v)
{
    checkInside(pThat, x, y, "x", "y");
    // Two opposite corners inside the picture imply that all nine pixels of the cross are inside,
    // so the writes below need no test of their own.
    checkInside(pThat, x - 2, y - 2, "x-2", "y-2");
    checkInside(pThat, x + 2, y + 2, "x+2", "y+2");
    set16(pThat, x, y, v);
    for (int d = 1; d <= 2; ++d) {
        set16(pThat, x - d, y - d, v);
        set16(pThat, x + d, y - d, v);
        set16(pThat, x - d, y + d, v);
        set16(pThat, x + d, y + d, v);
    }
}

void picDrawRing16(tPic* pThat, int32_t x, int32_t y, uint16_t v)
{
    checkInside(pThat, x - 1, y - 1, "x-1", "y-1");
    checkInside(pThat, x + 1, y + 1, "x+1", "y+1");
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (dx || dy) set16(pThat, x + dx, y + dy, v);
}

const char* strFormatInto(char* buffer, int size, const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    const int n = std::vsnprintf(buffer, size_t(size), format, ap);
    va_end(ap);
    // vsnprintf returns the length the full text needs without its zero byte, so n equal to size
    // already means it was cut: a buffer of 8 takes 7 characters. A negative n is a formatting
    // error.
    VQA_CHECK(n >= 0 && n < size, "assertion of ((int)strlen(buffer)<size) failed!");
    return buffer;
}

int32_t picShow(const tPic*, const char*) { return 0; }
int32_t picWaitKey(int32_t) { return -1; }

namespace {

void checkSameSize(const tPic* pPic, const tPic* pE)
{
    VQA_CHECK(pPic->Dx == pE->Dx, "pPic->Dx!=pE->Dx: pPic->Dx=%x, pE->Dx=%x", pPic->Dx, pE->Dx);
    VQA_CHECK(pPic->Dy == pE->Dy, "pPic->Dy!=pE->Dy: pPic->Dy=%x, pE->Dy=%x", pPic->Dy, pE->Dy);
}

}  // namespace

int32_t picShowOverlay(const tPic* pPic, const tPic* pE, const char* title)
{
    // The sizes are checked even though nothing is displayed, so a mismatched overlay still fails
    // the check.
    checkSameSize(pPic, pE);
    return picShow(pPic, title);
}

int32_t picUpdateOverlay(int32_t, const tPic* pPic, const tPic* pE)
{
    checkSameSize(pPic, pE);
    return 0;
}

int32_t picShowRaw(uint8_t* pel, int32_t Dx, int32_t Dy, int32_t S, const char* title)
{
    tPic p;
    // The local picture is only a view for the duration of the call; pel is not copied here and
    // stays the caller's to release.
    picSetup(&p, pel, Dx, Dy, S);
    return picShow(&p, title);
}

int32_t picUpdateRaw(int32_t, uint8_t* pel, int32_t Dx, int32_t Dy, int32_t S)
{
    tPic p;
    picSetup(&p, pel, Dx, Dy, S);
    return 0;
}

}  // namespace vqa
