// Bilinear perspective warp of grey pixels, four (SSE2) or eight (AVX2)
// destination pixels per step.
//
// The vector paths evaluate, lane by lane, exactly the float operations of
// the per-pixel rule (position, floor, weights, blend, truncation), so every
// path writes the same bytes. Groups whose lanes are all off the source take
// the border value at once; groups that touch the source's edge run the whole
// rule with its border flags as masks. An affine row (no perspective terms)
// has the denominator 1 and skips the divisions, which does not change a bit.

#include "Common/Images/ImageDrawing.h"

#include "TrelvoVisionLib/VisionCpu.h"
#include "TrelvoVisionLib/VisionGather.h"

#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <immintrin.h>

namespace trelvo {
namespace graphics {

namespace {

// The source as all the row functions see it. stride is the byte step between rows and may be
// negative; border stands in for neighbours outside the source.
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
    // Positions that get here lie in -1 <= sx < width and -1 <= sy < height, so xi and yi start at
    // -1 and end at the last column and row.
    const float b = static_cast<float>(s.border);
    const int xi = static_cast<int>(std::floor(sx));
    const int yi = static_cast<int>(std::floor(sy));
    // wx is the weight of the left column and wy that of the upper row: sx = 2.25 gives xi = 2 and
    // wx = 0.75.
    float wx = static_cast<float>(xi + 1) - sx;
    float wy = static_cast<float>(yi + 1) - sy;
    const bool R = xi + 1 >= s.width;
    const bool T = yi < 0;
    const bool L = xi < 0;
    const bool B = yi + 1 >= s.height;
    // A set flag drops one direction of the blend. With width 10, sx = 9.6 takes column 9 at full
    // weight and no border. Above the first row only column xi is used, mixed vertically with the
    // border; left of the first column only row yi is used, mixed horizontally. grayEdge4 has to
    // set the same weights.
    if (R || T)
        wx = 1.0f;
    if (L || B)
        wy = 1.0f;
    const unsigned char* r0 = s.data + static_cast<std::ptrdiff_t>(yi) * s.stride;
    const unsigned char* r1 = r0 + s.stride;
    // The flags also guard the reads: xi = -1 is not used as an index, and with yi = -1 only r1 is
    // read, which is then row 0.
    const float tl = (L || T) ? b : static_cast<float>(r0[xi]);
    const float tr = (R || T) ? b : static_cast<float>(r0[xi + 1]);
    const float bl = (L || B) ? b : static_cast<float>(r1[xi]);
    const float br = (R || B) ? b : static_cast<float>(r1[xi + 1]);
    // The 0.5 sits between the two halves because float sums depend on their order, and the vector
    // paths add in this same order. It makes the truncation round to nearest: 99.6 becomes 100.1
    // and then 100.
    const float v = wx * (wy * tl + (1.0f - wy) * bl) + 0.5f + (1.0f - wx) * (wy * tr + (1.0f - wy) * br);
    return static_cast<unsigned char>(std::min(255, std::max(0, static_cast<int>(v))));
}

// The row terms of destination row i: numerators and denominator at column 0.
struct RowTerms {
    // For row 0 the three terms are H[2], H[5] and H[8]; warpBilinearGray adds H[1], H[4] and H[7]
    // for each further row.
    float x;
    float y;
    float w;
};

// Serves whole rows when the vector paths are ruled out, and otherwise the columns left after the
// last full group. It divides even on affine rows. A zero denominator gives infinity or NaN, which
// grayPixel turns into the border.
inline void grayPixels(const GraySource& s, const float H[9], const RowTerms& t, unsigned char* out, int begin,
                       int end)
{
    for (int j = begin; j < end; ++j) {
        const float fj = static_cast<float>(j);
        const float den = H[6] * fj + t.w;
        out[j] = grayPixel(s, (H[0] * fj + t.x) / den, (H[3] * fj + t.y) / den);
    }
}

// floor() of lanes in the int range (others give any value).
inline __m128i floorSse2(__m128 v)
{
    // Truncation goes towards zero, so negative fractions come out one too high. The comparison
    // mask is -1 in just those lanes and corrects them: -0.25 truncates to 0, 0 > -0.25 holds, and
    // the result is -1. 2.75 stays at 2.
    const __m128i t = _mm_cvttps_epi32(v);
    return _mm_add_epi32(t, _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(t), v)));
}

inline __m128 selectPs(__m128 mask, __m128 a, __m128 b)
{
    // Takes a where the mask is set and b elsewhere. The masks must be all ones or all zeros per
    // lane, as comparisons produce them, since the choice is made bit by bit.
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}

inline __m128i selectEpi32(__m128i mask, __m128i a, __m128i b)
{
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

// wx (wy tl + (1 - wy) bl) + 0.5 + (1 - wx)(wy tr + (1 - wy) br), truncated.
inline __m128i blendSse2(__m128 wx, __m128 wy, __m128 tl, __m128 tr, __m128 bl, __m128 br)
{
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 owy = _mm_sub_ps(one, wy);
    const __m128 left = _mm_add_ps(_mm_mul_ps(wy, tl), _mm_mul_ps(owy, bl));
    const __m128 right = _mm_add_ps(_mm_mul_ps(wy, tr), _mm_mul_ps(owy, br));
    // The grouping must stay that of grayPixel, operation by operation, or the last bit may
    // differ. There is no clamp here because packBytes saturates.
    const __m128 v = _mm_add_ps(_mm_add_ps(_mm_mul_ps(wx, left), _mm_set1_ps(0.5f)),
                                _mm_mul_ps(_mm_sub_ps(one, wx), right));
    return _mm_cvttps_epi32(v);
}

// Four results (0 to 255 in 32-bit lanes) as four bytes.
inline uint32_t packBytes(__m128i v)
{
    // Both packs saturate, which replaces the scalar clamp to 0..255. Lane 0 ends in the lowest
    // byte, so copying the integer to memory on x86 puts the pixels in column order.
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(v, v), _mm_setzero_si128())));
}

inline __m128 validLanes(const GraySource& s, __m128 sx, __m128 sy)
{
    const __m128 minusOne = _mm_set1_ps(-1.0f);
    // Comparisons with NaN are false, so such lanes count as off the source, as in grayPixel.
    return _mm_and_ps(_mm_and_ps(_mm_cmpge_ps(sx, minusOne), _mm_cmplt_ps(sx, _mm_set1_ps(static_cast<float>(s.width)))),
                      _mm_and_ps(_mm_cmpge_ps(sy, minusOne), _mm_cmplt_ps(sy, _mm_set1_ps(static_cast<float>(s.height)))));
}

// Four pixels anywhere: the whole rule with its border flags, branch-free.
// Neighbours are read at coordinates clamped into the source and replaced by
// the border value where a flag says so; lanes off the source give the border.
uint32_t grayEdge4(const GraySource& s, __m128 sx, __m128 sy)
{
    const __m128i valid = _mm_castps_si128(validLanes(s, sx, sy));
    const __m128i zero = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi32(1);
    // floorSse2 may return any value for a lane off the source. Masking sets those lanes to 0 so
    // that they do not produce wild addresses below; their result is replaced at the end.
    const __m128i xi = _mm_and_si128(valid, floorSse2(sx));
    const __m128i yi = _mm_and_si128(valid, floorSse2(sy));
    const __m128i lastX = _mm_set1_epi32(s.width - 1);
    const __m128i lastY = _mm_set1_epi32(s.height - 1);
    const __m128i L = _mm_cmpgt_epi32(zero, xi);
    const __m128i T = _mm_cmpgt_epi32(zero, yi);
    // xi > width - 2 is the scalar test xi + 1 >= width. With width 10, only xi = 9 sets it among
    // the valid lanes.
    const __m128i R = _mm_cmpgt_epi32(xi, _mm_set1_epi32(s.width - 2));
    const __m128i B = _mm_cmpgt_epi32(yi, _mm_set1_epi32(s.height - 2));
    const __m128i xn = _mm_add_epi32(xi, one);
    const __m128i yn = _mm_add_epi32(yi, one);
    alignas(16) int32_t c0[4], c1[4], r0[4], r1[4];
    // Columns and rows of -1 become 0, and those past the end become the last one. With width 10
    // and xi = 9, both c0 and c1 are 9; the second read is discarded because R is set.
    _mm_store_si128(reinterpret_cast<__m128i*>(c0), _mm_andnot_si128(L, xi));
    _mm_store_si128(reinterpret_cast<__m128i*>(c1), selectEpi32(R, lastX, xn));
    _mm_store_si128(reinterpret_cast<__m128i*>(r0), _mm_andnot_si128(T, yi));
    _mm_store_si128(reinterpret_cast<__m128i*>(r1), selectEpi32(B, lastY, yn));
    alignas(16) int32_t p00[4], p01[4], p10[4], p11[4];
    // SSE2 has no gather instruction, so the sixteen neighbours are fetched one by one.
    for (int k = 0; k < 4; ++k) {
        const unsigned char* top = s.data + static_cast<std::ptrdiff_t>(r0[k]) * s.stride;
        const unsigned char* bottom = s.data + static_cast<std::ptrdiff_t>(r1[k]) * s.stride;
        p00[k] = top[c0[k]];
        p01[k] = top[c1[k]];
        p10[k] = bottom[c0[k]];
        p11[k] = bottom[c1[k]];
    }
    const __m128 b = _mm_set1_ps(static_cast<float>(s.border));
    // Turns four fetched bytes into floats and puts the border where the clamped read does not
    // belong to a real neighbour.
    auto value = [&](const int32_t* p, __m128i off) {
        return selectPs(_mm_castsi128_ps(off), b,
                        _mm_cvtepi32_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(p))));
    };
    const __m128 tl = value(p00, _mm_or_si128(L, T));
    const __m128 tr = value(p01, _mm_or_si128(R, T));
    const __m128 bl = value(p10, _mm_or_si128(L, B));
    const __m128 br = value(p11, _mm_or_si128(R, B));
    const __m128 onef = _mm_set1_ps(1.0f);
    // The same weight overrides as in grayPixel: R or T sets wx to 1, L or B sets wy to 1.
    const __m128 wx = selectPs(_mm_castsi128_ps(_mm_or_si128(R, T)), onef, _mm_sub_ps(_mm_cvtepi32_ps(xn), sx));
    const __m128 wy = selectPs(_mm_castsi128_ps(_mm_or_si128(L, B)), onef, _mm_sub_ps(_mm_cvtepi32_ps(yn), sy));
    const __m128i v = blendSse2(wx, wy, tl, tr, bl, br);
    // Lanes off the source were computed from position 0 and are swapped for the border only here.
    return packBytes(selectEpi32(valid, v, _mm_set1_epi32(s.border)));
}

// Four pixels whose 2 x 2 neighbourhoods lie inside the source.
inline uint32_t grayInterior4(const GraySource& s, __m128 sx, __m128 sy, __m128i xi, __m128i yi, const int32_t* off)
{
    const __m128i byte = _mm_set1_epi32(0xFF);
    const __m128i one = _mm_set1_epi32(1);
    // Each 32-bit lane holds one pixel's neighbourhood, from the low byte up: upper left, upper
    // right, lower left, lower right. The last one needs no mask, since the logical shift fills
    // with zeros.
    const __m128i q = vision::loadNeighbourhoods4(s.data, s.stride, off);
    const __m128 tl = _mm_cvtepi32_ps(_mm_and_si128(q, byte));
    const __m128 tr = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(q, 8), byte));
    const __m128 bl = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(q, 16), byte));
    const __m128 br = _mm_cvtepi32_ps(_mm_srli_epi32(q, 24));
    // No flags are needed, as the caller has checked that all four neighbours of each lane exist;
    // the weights are the plain distances.
    const __m128 wx = _mm_sub_ps(_mm_cvtepi32_ps(_mm_add_epi32(xi, one)), sx);
    const __m128 wy = _mm_sub_ps(_mm_cvtepi32_ps(_mm_add_epi32(yi, one)), sy);
    return packBytes(blendSse2(wx, wy, tl, tr, bl, br));
}

void grayRowSse2(const GraySource& s, const float H[9], const RowTerms& t, unsigned char* out, int width)
{
    // Tested for each row, because t.w changes from row to row when H[7] is not zero.
    const bool affine = H[6] == 0.0f && t.w == 1.0f;
    // pixelOffsets4 is used only while stride and row numbers stay below 32768; beyond that, or
    // with a negative stride, the offsets are computed lane by lane.
    const bool shortRows = s.stride >= 0 && s.stride < 32768 && s.height < 32768;
    const __m128 h0 = _mm_set1_ps(H[0]);
    const __m128 h3 = _mm_set1_ps(H[3]);
    const __m128 h6 = _mm_set1_ps(H[6]);
    const __m128 tx = _mm_set1_ps(t.x);
    const __m128 ty = _mm_set1_ps(t.y);
    const __m128 tw = _mm_set1_ps(t.w);
    const __m128i lastPairX = _mm_set1_epi32(s.width - 1);
    const __m128i lastPairY = _mm_set1_epi32(s.height - 1);
    const __m128i minusOneI = _mm_set1_epi32(-1);
    // The multiplication repeats the border in all four bytes: 0x20 becomes 0x20202020.
    const uint32_t border4 = 0x01010101u * s.border;
    // Column numbers are kept as floats and advanced by 4. Whole numbers up to 2^24 are exact in a
    // float, so they equal the converted j of grayPixels.
    __m128 fj = _mm_setr_ps(0.0f, 1.0f, 2.0f, 3.0f);
    const __m128 four = _mm_set1_ps(4.0f);
    int j = 0;
    for (; j + 4 <= width; j += 4, fj = _mm_add_ps(fj, four)) {
        __m128 sx = _mm_add_ps(_mm_mul_ps(h0, fj), tx);
        __m128 sy = _mm_add_ps(_mm_mul_ps(h3, fj), ty);
        if (!affine) {
            const __m128 den = _mm_add_ps(_mm_mul_ps(h6, fj), tw);
            sx = _mm_div_ps(sx, den);
            sy = _mm_div_ps(sy, den);
        }
        const int validBits = _mm_movemask_ps(validLanes(s, sx, sy));
        uint32_t bytes;
        if (validBits == 0) {
            bytes = border4;
        } else {
            const __m128i xi = floorSse2(sx);
            const __m128i yi = floorSse2(sy);
            // Interior: 0 <= xi < width - 1 and 0 <= yi < height - 1.
            const __m128i inside =
                _mm_and_si128(_mm_and_si128(_mm_cmpgt_epi32(xi, minusOneI), _mm_cmpgt_epi32(lastPairX, xi)),
                              _mm_and_si128(_mm_cmpgt_epi32(yi, minusOneI), _mm_cmpgt_epi32(lastPairY, yi)));
            // Both tests are needed: the floor of a lane off the source is arbitrary and could
            // look like an interior position. One lane at the edge sends the whole group through
            // grayEdge4, which gives interior lanes the same result.
            if (validBits != 0xF || _mm_movemask_ps(_mm_castsi128_ps(inside)) != 0xF) {
                bytes = grayEdge4(s, sx, sy);
            } else {
                alignas(16) int32_t off[4];
                if (shortRows) {
                    _mm_store_si128(reinterpret_cast<__m128i*>(off), vision::pixelOffsets4(xi, yi, s.stride));
                } else {
                    alignas(16) int32_t cx[4];
                    alignas(16) int32_t cy[4];
                    _mm_store_si128(reinterpret_cast<__m128i*>(cx), xi);
                    _mm_store_si128(reinterpret_cast<__m128i*>(cy), yi);
                    for (int k = 0; k < 4; ++k)
                        off[k] = cy[k] * s.stride + cx[k];
                }
                bytes = grayInterior4(s, sx, sy, xi, yi, off);
            }
        }
        std::memcpy(out + j, &bytes, 4);
    }
    // Finishes the last zero to three columns, or the whole row when width is below 4.
    grayPixels(s, H, t, out, j, width);
}

// The target attribute allows AVX2 code in this function alone, so it may run only after
// cpuHasAvx2 has said yes. Adding fma to the target would permit fused multiply-adds, which round
// once instead of twice and could make the bytes differ from the SSE2 path.
__attribute__((target("avx2"))) inline __m256i floorAvx2(__m256 v)
{
    const __m256i t = _mm256_cvttps_epi32(v);
    return _mm256_add_epi32(t, _mm256_castps_si256(_mm256_cmp_ps(_mm256_cvtepi32_ps(t), v, _CMP_GT_OQ)));
}

// Eight pixels a step. Offsets into the source are 32-bit (checked by the caller).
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
    const __m256i minusOneI = _mm256_set1_epi32(-1);
    const __m256i onesI = _mm256_set1_epi32(1);
    const __m256i byte = _mm256_set1_epi32(0xFF);
    const __m256i stride = _mm256_set1_epi32(s.stride);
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
        // The same test as validLanes; the ordered comparisons (_OQ) are false for NaN.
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
            _mm256_and_si256(_mm256_cmpgt_epi32(yi, minusOneI), _mm256_cmpgt_epi32(lastPairY, yi)));
        // A group touching the edge is split into two halves for grayEdge4, so the border rule
        // exists in one vector version only. The low half holds the first four columns.
        if (validBits != 0xFF || _mm256_movemask_ps(_mm256_castsi256_ps(inside)) != 0xFF) {
            const uint32_t lo = grayEdge4(s, _mm256_castps256_ps128(sx), _mm256_castps256_ps128(sy));
            const uint32_t hi = grayEdge4(s, _mm256_extractf128_ps(sx, 1), _mm256_extractf128_ps(sy, 1));
            std::memcpy(out + j, &lo, 4);
            std::memcpy(out + j + 4, &hi, 4);
            continue;
        }
        alignas(32) int32_t off[8];
        // This 32-bit product is why warpBilinearGray limits stride times height before choosing
        // this path.
        _mm256_store_si256(reinterpret_cast<__m256i*>(off), _mm256_add_epi32(_mm256_mullo_epi32(yi, stride), xi));
        const __m256i q = _mm256_set_m128i(vision::loadNeighbourhoods4(s.data, s.stride, off + 4), vision::loadNeighbourhoods4(s.data, s.stride, off));
        const __m256 tl = _mm256_cvtepi32_ps(_mm256_and_si256(q, byte));
        const __m256 tr = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(q, 8), byte));
        const __m256 bl = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(q, 16), byte));
        const __m256 br = _mm256_cvtepi32_ps(_mm256_srli_epi32(q, 24));
        const __m256 wx = _mm256_sub_ps(_mm256_cvtepi32_ps(_mm256_add_epi32(xi, onesI)), sx);
        const __m256 wy = _mm256_sub_ps(_mm256_cvtepi32_ps(_mm256_add_epi32(yi, onesI)), sy);
        const __m256 owy = _mm256_sub_ps(one, wy);
        const __m256 left = _mm256_add_ps(_mm256_mul_ps(wy, tl), _mm256_mul_ps(owy, bl));
        const __m256 right = _mm256_add_ps(_mm256_mul_ps(wy, tr), _mm256_mul_ps(owy, br));
        const __m256 v = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(wx, left), half),
                                       _mm256_mul_ps(_mm256_sub_ps(one, wx), right));
        const __m256i vi = _mm256_cvttps_epi32(v);
        // The 256-bit pack instructions work within each 128-bit half and would leave the pixels
        // out of order. Packing the two extracted halves with the 128-bit form keeps columns 0 to
        // 7 in sequence.
        const __m128i packed = _mm_packus_epi16(
            _mm_packs_epi32(_mm256_castsi256_si128(vi), _mm256_extracti128_si256(vi, 1)), _mm_setzero_si128());
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + j), packed);
    }
    grayPixels(s, H, t, out, j, width);
}

}  // namespace

// H is row-major and maps destination to source: pixel (j, i) reads x = (H[0] j + H[1] i + H[2]) /
// (H[6] j + H[7] i + H[8]), and y likewise from H[3] to H[5]. With the identity and H[2] = 5,
// column 0 shows source column 5. Rows are written while the source is still being read, so the
// two buffers must not overlap.
void warpBilinearGray(unsigned char* dst, int dstWidth, int dstHeight, int dstStride, const unsigned char* src,
                      int srcWidth, int srcHeight, int srcStride, const float H[9], unsigned char border)
{
    if (!dst || !src || !H || dstWidth <= 0)
        return;
    const GraySource s{src, srcWidth, srcHeight, srcStride, border};
    // The vector rows address the source with 32-bit offsets.
    const bool vector = static_cast<int64_t>(std::abs(srcStride)) * (std::max(srcHeight, 0) + 1) < (int64_t{1} << 31);
    // The limit decides for the whole image. Stride 4096 with 4096 rows fits; stride 65536 with
    // 32768 rows gives 2147549184, above 2^31, and takes the scalar path.
    const bool avx2 = vector && vision::cpuHasAvx2();
    RowTerms t{H[2], H[5], H[8]};
    for (int i = 0; i < dstHeight; ++i) {
        unsigned char* out = dst + static_cast<std::ptrdiff_t>(i) * dstStride;
        if (avx2)
            grayRowAvx2(s, H, t, out, dstWidth);
        else if (vector)
            grayRowSse2(s, H, t, out, dstWidth);
        else
            grayPixels(s, H, t, out, 0, dstWidth);
        // The terms are advanced by repeated addition, outside the row functions, so every path
        // starts a row from identical floats. Computing them as i * H[1] instead would round
        // differently and could change output bytes.
        t.x += H[1];
        t.y += H[4];
        t.w += H[7];
    }
}

}  // namespace graphics
}  // namespace trelvo
