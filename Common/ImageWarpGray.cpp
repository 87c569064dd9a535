// Bilinear perspective warp of grey pixels, four (SSE2) or eight (AVX2)
// destination pixels per step.
//
// The vector paths evaluate, lane by lane, exactly the float operations of
// the per-pixel rule (position, floor, weights, blend, truncation), so every
// path writes the same bytes. Groups whose lanes are all off the source take
// the border value at once; groups that touch the source's edge go pixel by
// pixel. An affine row (no perspective terms) has the denominator 1 and skips
// the divisions, which does not change a bit.

#include "Common/ImageDrawing.h"

#include "TrelvoVisionLib/VisionCpu.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <immintrin.h>

namespace trelvo {
namespace graphics {

namespace {

// A view of the caller's source image; stride is the distance between rows in bytes. border is the
// answer for positions off the source and also stands in for missing neighbours at its edges.
struct GraySource {
    const unsigned char* data;
    int width;
    int height;
    int stride;
    unsigned char border;
};

// One destination pixel from its source position.
inline unsigned char grayPixel(const GraySource& s, float sx, float sy)
{
    // Positions that are not numbers or lie off the source take the border.
    if (!(sx >= -1.0f && sx < static_cast<float>(s.width) && sy >= -1.0f && sy < static_cast<float>(s.height)))
        return s.border;
    const float b = static_cast<float>(s.border);
    // floor rather than a plain cast, because positions down to -1 are allowed: -0.25 must give
    // column -1, and a cast would give 0.
    const int xi = static_cast<int>(std::floor(sx));
    const int yi = static_cast<int>(std::floor(sy));
    // Weight of the left column: sx = 2.25 gives xi = 2 and wx = 0.75, so column 3 gets 0.25.
    float wx = static_cast<float>(xi + 1) - sx;
    float wy = static_cast<float>(yi + 1) - sy;
    // R and L say that the right or left column is missing, T and B the upper or lower row. A
    // weight of 1 removes a neighbour from the blend: past the last column only the left column
    // counts, past the last row only the upper one. On the left the border is blended in: with
    // border 0, a pixel of 100 and sx = -0.25, wx is 0.25 and the result is 75.
    const bool R = xi + 1 >= s.width;
    const bool T = yi < 0;
    const bool L = xi < 0;
    const bool B = yi + 1 >= s.height;
    if (R || T)
        wx = 1.0f;
    if (L || B)
        wy = 1.0f;
    const unsigned char* r0 = s.data + static_cast<std::ptrdiff_t>(yi) * s.stride;
    const unsigned char* r1 = r0 + s.stride;
    // The flags decide before anything is read, so r0 and r1 are used only at rows and columns
    // that exist.
    const float tl = (L || T) ? b : static_cast<float>(r0[xi]);
    const float tr = (R || T) ? b : static_cast<float>(r0[xi + 1]);
    const float bl = (L || B) ? b : static_cast<float>(r1[xi]);
    const float br = (R || B) ? b : static_cast<float>(r1[xi + 1]);
    // The 0.5 for rounding is added between the two halves. Float addition depends on its order,
    // so the vector blends keep this same order; moving it could change single bytes.
    const float v = wx * (wy * tl + (1.0f - wy) * bl) + 0.5f + (1.0f - wx) * (wy * tr + (1.0f - wy) * br);
    return static_cast<unsigned char>(std::min(255, std::max(0, static_cast<int>(v))));
}

// The row terms of destination row i: numerators and denominator at column 0.
struct RowTerms {
    // Holds H[1] * i + H[2], built up row by row in warpBilinearGray; y and w do the same with
    // H[4], H[5] and H[7], H[8].
    float x;
    float y;
    float w;
};

// Finishes the columns that do not fill a whole vector group. It always divides: a denominator of
// 1 changes nothing, and a zero one gives an infinity or NaN, which grayPixel turns into the
// border value.
inline void grayPixels(const GraySource& s, const float H[9], const RowTerms& t, unsigned char* out, int begin,
                       int end)
{
    for (int j = begin; j < end; ++j) {
        const float fj = static_cast<float>(j);
        const float den = H[6] * fj + t.w;
        out[j] = grayPixel(s, (H[0] * fj + t.x) / den, (H[3] * fj + t.y) / den);
    }
}

// floor() of lanes known to lie in [-1, int range).
inline __m128i floorSse2(__m128 v)
{
    // The cast truncates towards zero, and the comparison gives -1 in lanes where that went up.
    // For -0.25 the cast gives 0, 0 > -0.25 adds -1, and the lane becomes -1; for 2.75 it stays 2.
    const __m128i t = _mm_cvttps_epi32(v);
    return _mm_add_epi32(t, _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(t), v)));
}

// wx (wy tl + (1 - wy) bl) + 0.5 + (1 - wx)(wy tr + (1 - wy) br), truncated.
inline __m128i blendSse2(__m128 wx, __m128 wy, __m128 tl, __m128 tr, __m128 bl, __m128 br)
{
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 owy = _mm_sub_ps(one, wy);
    const __m128 left = _mm_add_ps(_mm_mul_ps(wy, tl), _mm_mul_ps(owy, bl));
    const __m128 right = _mm_add_ps(_mm_mul_ps(wy, tr), _mm_mul_ps(owy, br));
    // Multiplies and adds in the order grayPixel uses, with the 0.5 joined to the left half before
    // the right half comes in.
    const __m128 v = _mm_add_ps(_mm_add_ps(_mm_mul_ps(wx, left), _mm_set1_ps(0.5f)),
                                _mm_mul_ps(_mm_sub_ps(one, wx), right));
    return _mm_cvttps_epi32(v);
}

void grayRowSse2(const GraySource& s, const float H[9], const RowTerms& t, unsigned char* out, int width)
{
    // Decided for each row, as t.w changes with H[7]: one row may skip the division while the next
    // needs it.
    const bool affine = H[6] == 0.0f && t.w == 1.0f;
    const __m128 h0 = _mm_set1_ps(H[0]);
    const __m128 h3 = _mm_set1_ps(H[3]);
    const __m128 h6 = _mm_set1_ps(H[6]);
    const __m128 tx = _mm_set1_ps(t.x);
    const __m128 ty = _mm_set1_ps(t.y);
    const __m128 tw = _mm_set1_ps(t.w);
    const __m128 minusOne = _mm_set1_ps(-1.0f);
    const __m128 fw = _mm_set1_ps(static_cast<float>(s.width));
    const __m128 fh = _mm_set1_ps(static_cast<float>(s.height));
    // For a width of 10 this is 9, so xi goes up to 8 and its right neighbour is the last column.
    const __m128i lastPairX = _mm_set1_epi32(s.width - 1);
    const __m128i lastPairY = _mm_set1_epi32(s.height - 1);
    const __m128i minusOneI = _mm_set1_epi32(-1);
    const __m128i ones = _mm_set1_epi32(1);
    const __m128i byte = _mm_set1_epi32(0xFF);
    // Repeats the border byte four times: 0x20 becomes 0x20202020.
    const uint32_t border4 = 0x01010101u * s.border;
    __m128 fj = _mm_setr_ps(0.0f, 1.0f, 2.0f, 3.0f);
    const __m128 four = _mm_set1_ps(4.0f);
    int j = 0;
    // fj is stepped by addition but still equals float(j) in each lane, because floats hold whole
    // numbers exactly up to 2^24.
    for (; j + 4 <= width; j += 4, fj = _mm_add_ps(fj, four)) {
        __m128 sx = _mm_add_ps(_mm_mul_ps(h0, fj), tx);
        __m128 sy = _mm_add_ps(_mm_mul_ps(h3, fj), ty);
        if (!affine) {
            const __m128 den = _mm_add_ps(_mm_mul_ps(h6, fj), tw);
            sx = _mm_div_ps(sx, den);
            sy = _mm_div_ps(sy, den);
        }
        // Ordered comparisons are false for NaN, so such lanes count as off the source, just as in
        // grayPixel.
        const __m128 valid = _mm_and_ps(_mm_and_ps(_mm_cmpge_ps(sx, minusOne), _mm_cmplt_ps(sx, fw)),
                                        _mm_and_ps(_mm_cmpge_ps(sy, minusOne), _mm_cmplt_ps(sy, fh)));
        const int validBits = _mm_movemask_ps(valid);
        if (validBits == 0) {
            std::memcpy(out + j, &border4, 4);
            continue;
        }
        // Lanes off the source may convert to meaningless integers here. That does no harm, since
        // validBits then sends the whole group to grayPixel before xi or yi is used as an address.
        const __m128i xi = floorSse2(sx);
        const __m128i yi = floorSse2(sy);
        // Interior: 0 <= xi < width - 1 and 0 <= yi < height - 1.
        const __m128i inside =
            _mm_and_si128(_mm_and_si128(_mm_cmpgt_epi32(xi, minusOneI), _mm_cmpgt_epi32(lastPairX, xi)),
                          _mm_and_si128(_mm_cmpgt_epi32(yi, minusOneI), _mm_cmpgt_epi32(lastPairY, yi)));
        alignas(16) float px[4];
        alignas(16) float py[4];
        // A single lane at the edge or off the source sends all four through the per-pixel rule,
        // which knows the border cases.
        if (validBits != 0xF || _mm_movemask_ps(_mm_castsi128_ps(inside)) != 0xF) {
            _mm_store_ps(px, sx);
            _mm_store_ps(py, sy);
            for (int k = 0; k < 4; ++k)
                out[j + k] = grayPixel(s, px[k], py[k]);
            continue;
        }
        alignas(16) int32_t cx[4];
        alignas(16) int32_t cy[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(cx), xi);
        _mm_store_si128(reinterpret_cast<__m128i*>(cy), yi);
        uint32_t quad[4];
        // Packs the 2x2 neighbourhood of each lane into one integer, upper pair in the low half.
        // Pixels 10, 20 over 30, 40 give 0x281E140A, and the shifts below take them out again as
        // tl, tr, bl and br. memcpy is used because the pixel addresses need not be aligned.
        for (int k = 0; k < 4; ++k) {
            const unsigned char* p = s.data + static_cast<std::ptrdiff_t>(cy[k]) * s.stride + cx[k];
            uint16_t top;
            uint16_t bottom;
            std::memcpy(&top, p, 2);
            std::memcpy(&bottom, p + s.stride, 2);
            quad[k] = static_cast<uint32_t>(top) | (static_cast<uint32_t>(bottom) << 16);
        }
        const __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(quad));
        const __m128 tl = _mm_cvtepi32_ps(_mm_and_si128(q, byte));
        const __m128 tr = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(q, 8), byte));
        const __m128 bl = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(q, 16), byte));
        const __m128 br = _mm_cvtepi32_ps(_mm_srli_epi32(q, 24));
        const __m128 wx = _mm_sub_ps(_mm_cvtepi32_ps(_mm_add_epi32(xi, ones)), sx);
        const __m128 wy = _mm_sub_ps(_mm_cvtepi32_ps(_mm_add_epi32(yi, ones)), sy);
        const __m128i v = blendSse2(wx, wy, tl, tr, bl, br);
        // Narrows 32 to 16 to 8 bits with saturation, which does the clamping of the per-pixel
        // rule; the low four bytes are lanes 0 to 3 in order.
        const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(v, v), _mm_setzero_si128());
        const uint32_t bytes = static_cast<uint32_t>(_mm_cvtsi128_si32(packed));
        std::memcpy(out + j, &bytes, 4);
    }
    // j is the first column not yet written: with a width of 10, columns 8 and 9 are left.
    grayPixels(s, H, t, out, j, width);
}

// The target attribute allows AVX2 instructions in this function alone, so it may run only after
// the processor check in warpBilinearGray.
__attribute__((target("avx2"))) inline __m256i floorAvx2(__m256 v)
{
    const __m256i t = _mm256_cvttps_epi32(v);
    return _mm256_add_epi32(t, _mm256_castps_si256(_mm256_cmp_ps(_mm256_cvtepi32_ps(t), v, _CMP_GT_OQ)));
}

// The 32-bit gathers read four bytes from each of the two rows, so a lane
// takes the vector path only where those reads stay inside the source
// (yi < height - 2, or xi < width - 3). Offsets are 32-bit (checked by the caller).
__attribute__((target("avx2"))) void grayRowAvx2(const GraySource& s, const float H[9], const RowTerms& t,
                                                 unsigned char* out, int width)
{
    const bool affine = H[6] == 0.0f && t.w == 1.0f;
    const __m256 h0 = _mm256_set1_ps(H[0]);
    const __m256 h3 = _mm256_set1_ps(H[3]);
    const __m256 h6 = _mm256_set1_ps(H[6]);
    const __m256 tx = _mm256_set1_ps(t.x);
    const __m256 ty = _mm256_set1_ps(t.y);
    const __m256 tw = _mm256_set1_ps(t.w);
    const __m256 minusOne = _mm256_set1_ps(-1.0f);
    const __m256 fw = _mm256_set1_ps(static_cast<float>(s.width));
    const __m256 fh = _mm256_set1_ps(static_cast<float>(s.height));
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 half = _mm256_set1_ps(0.5f);
    const __m256i lastPairX = _mm256_set1_epi32(s.width - 1);
    const __m256i lastPairY = _mm256_set1_epi32(s.height - 1);
    // With 640 by 480 pixels, a lane on row 477 or above may use any interior column, since a read
    // past the end of its lower row 478 still lands in row 479. On row 478 the lower read is in
    // the last row, so xi must be below 637 to keep xi + 3 inside it.
    const __m256i safeRow = _mm256_set1_epi32(s.height - 2);
    const __m256i safeColumn = _mm256_set1_epi32(s.width - 3);
    const __m256i minusOneI = _mm256_set1_epi32(-1);
    const __m256i onesI = _mm256_set1_epi32(1);
    const __m256i byte = _mm256_set1_epi32(0xFF);
    const __m256i stride = _mm256_set1_epi32(s.stride);
    // The int type is only what the gather asks for; with scale 1 the offsets count bytes, not
    // ints.
    const int* row0 = reinterpret_cast<const int*>(s.data);
    const int* row1 = reinterpret_cast<const int*>(s.data + s.stride);
    const uint64_t border8 = 0x0101010101010101ull * s.border;
    __m256 fj = _mm256_setr_ps(0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f);
    const __m256 eight = _mm256_set1_ps(8.0f);
    int j = 0;
    for (; j + 8 <= width; j += 8, fj = _mm256_add_ps(fj, eight)) {
        __m256 sx = _mm256_add_ps(_mm256_mul_ps(h0, fj), tx);
        __m256 sy = _mm256_add_ps(_mm256_mul_ps(h3, fj), ty);
        if (!affine) {
            const __m256 den = _mm256_add_ps(_mm256_mul_ps(h6, fj), tw);
            sx = _mm256_div_ps(sx, den);
            sy = _mm256_div_ps(sy, den);
        }
        const __m256 valid = _mm256_and_ps(
            _mm256_and_ps(_mm256_cmp_ps(sx, minusOne, _CMP_GE_OQ), _mm256_cmp_ps(sx, fw, _CMP_LT_OQ)),
            _mm256_and_ps(_mm256_cmp_ps(sy, minusOne, _CMP_GE_OQ), _mm256_cmp_ps(sy, fh, _CMP_LT_OQ)));
        const int validBits = _mm256_movemask_ps(valid);
        if (validBits == 0) {
            std::memcpy(out + j, &border8, 8);
            continue;
        }
        const __m256i xi = floorAvx2(sx);
        const __m256i yi = floorAvx2(sy);
        const __m256i inside = _mm256_and_si256(
            _mm256_and_si256(_mm256_cmpgt_epi32(xi, minusOneI), _mm256_cmpgt_epi32(lastPairX, xi)),
            _mm256_and_si256(_mm256_and_si256(_mm256_cmpgt_epi32(yi, minusOneI), _mm256_cmpgt_epi32(lastPairY, yi)),
                             _mm256_or_si256(_mm256_cmpgt_epi32(safeRow, yi), _mm256_cmpgt_epi32(safeColumn, xi))));
        // The same fallback as in the four-lane version, here for eight pixels at a time.
        if (validBits != 0xFF || _mm256_movemask_ps(_mm256_castsi256_ps(inside)) != 0xFF) {
            alignas(32) float px[8];
            alignas(32) float py[8];
            _mm256_store_ps(px, sx);
            _mm256_store_ps(py, sy);
            for (int k = 0; k < 8; ++k)
                out[j + k] = grayPixel(s, px[k], py[k]);
            continue;
        }
        // Byte offset of the upper left pixel: row 2, column 5 with a stride of 640 gives 1285.
        // The same offset serves both rows, as row1 starts one stride later.
        const __m256i off = _mm256_add_epi32(_mm256_mullo_epi32(yi, stride), xi);
        const __m256i g0 = _mm256_i32gather_epi32(row0, off, 1);
        const __m256i g1 = _mm256_i32gather_epi32(row1, off, 1);
        // Of the four bytes gathered for each lane, only the lower two are pixels of the blend;
        // the masks drop the others.
        const __m256 tl = _mm256_cvtepi32_ps(_mm256_and_si256(g0, byte));
        const __m256 tr = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(g0, 8), byte));
        const __m256 bl = _mm256_cvtepi32_ps(_mm256_and_si256(g1, byte));
        const __m256 br = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(g1, 8), byte));
        const __m256 wx = _mm256_sub_ps(_mm256_cvtepi32_ps(_mm256_add_epi32(xi, onesI)), sx);
        const __m256 wy = _mm256_sub_ps(_mm256_cvtepi32_ps(_mm256_add_epi32(yi, onesI)), sy);
        const __m256 owy = _mm256_sub_ps(one, wy);
        const __m256 left = _mm256_add_ps(_mm256_mul_ps(wy, tl), _mm256_mul_ps(owy, bl));
        const __m256 right = _mm256_add_ps(_mm256_mul_ps(wy, tr), _mm256_mul_ps(owy, br));
        const __m256 v = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(wx, left), half),
                                       _mm256_mul_ps(_mm256_sub_ps(one, wx), right));
        const __m256i vi = _mm256_cvttps_epi32(v);
        // The halves are split and packed with 128-bit instructions because the 256-bit pack works
        // inside each half and would leave the pixels out of order.
        const __m128i lo = _mm256_castsi256_si128(vi);
        const __m128i hi = _mm256_extracti128_si256(vi, 1);
        const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(lo, hi), _mm_setzero_si128());
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + j), packed);
    }
    grayPixels(s, H, t, out, j, width);
}

}  // namespace

// H leads from the destination to the source: pixel (j, i) is read at ((H[0] j + H[1] i + H[2]) /
// d, (H[3] j + H[4] i + H[5]) / d) with d = H[6] j + H[7] i + H[8]. A shift with H[2] = 5
// therefore fills column 0 from source column 5. A height of zero or less writes nothing, and
// source strides below 2 take the SSE2 path.
void warpBilinearGray(unsigned char* dst, int dstWidth, int dstHeight, int dstStride, const unsigned char* src,
                      int srcWidth, int srcHeight, int srcStride, const float H[9], unsigned char border)
{
    if (!dst || !src || !H || dstWidth <= 0)
        return;
    const GraySource s{src, srcWidth, srcHeight, srcStride, border};
    // The gathers address the source with 32-bit offsets.
    const bool avx2 = vision::cpuHasAvx2() && srcStride >= 2 &&
                      static_cast<int64_t>(srcStride) * srcHeight < (int64_t{1} << 31);
    RowTerms t{H[2], H[5], H[8]};
    for (int i = 0; i < dstHeight; ++i) {
        unsigned char* out = dst + static_cast<std::ptrdiff_t>(i) * dstStride;
        if (avx2)
            grayRowAvx2(s, H, t, out, dstWidth);
        else
            grayRowSse2(s, H, t, out, dstWidth);
        // The terms are summed row by row, and the rounding of these sums is part of the result;
        // working them out afresh from i could change some bytes.
        t.x += H[1];
        t.y += H[4];
        t.w += H[7];
    }
}

}  // namespace graphics
}  // namespace trelvo
