/*
 * Converts an image to another pixel format at the same size. convertImage validates both images,
 * picks a routine for the format pair and calls it; the routine checks its pair again and works
 * row by row. YUV-to-RGBA and colour-to-grey rows pass through vector blocks and finish in a
 * scalar tail, while packed copies and RGBA-to-YUV are scalar throughout. The vector and scalar
 * forms have to yield identical bytes, or results would depend on the CPU and on a pixel's column.
 */
#include "TrelvoVisionLib/VisionConvert.h"

#include "TrelvoVisionLib/VisionCpu.h"

#include <cstring>
#include <immintrin.h>

namespace trelvo {
namespace vision {

namespace {

inline uint8_t clampByte(int v)
{
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// Each term is cut to a whole number before the sum, so white gives 63 + 127 + 31 + 31 = 252, not
// 255. grayBytes and gray32RowAvx2 truncate the same way; shifting the sum instead would make the
// tail pixels of a row differ from the rest.
inline uint8_t grayOf(int r, int g, int b)
{
    return static_cast<uint8_t>((r >> 2) + (g >> 1) + (g >> 3) + (b >> 3));
}

// Fixed point with 8 fraction bits: 298 * y - 4768 is 298 * (y - 16), and the added 128 rounds.
// With neutral chroma (u = v = 128), y = 16 gives 0 and y = 235 gives 65390 >> 8 = 255, while y =
// 255 reaches 278 and needs the clamp. yuvBlockSse2 and yuvBlockAvx2 must compute the same values.
inline void yuvToRgba(int y, int u, int v, uint8_t* __restrict d)
{
    const int k = 298 * y - 4768;
    d[0] = clampByte((k + 409 * (v - 128) + 128) >> 8);
    d[1] = clampByte((k - 100 * (u - 128) - 208 * (v - 128) + 128) >> 8);
    d[2] = clampByte((k + 516 * (u - 128) + 128) >> 8);
    d[3] = 255;
}

// These three results need no clamp. The luma weights add up to 220, so black gives 16 and white
// (56228 >> 8) + 16 = 235. The weights of either chroma formula add up to 0, so greys give 128,
// and the extremes are 16 and 240.
inline int lumaOf(int r, int g, int b) { return ((66 * r + 129 * g + 25 * b + 128) >> 8) + 16; }
inline int chromaUOf(int r, int g, int b) { return ((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128; }
inline int chromaVOf(int r, int g, int b) { return ((112 * r - 94 * g - 18 * b + 128) >> 8) + 128; }

// The row number is widened before the multiplication, so on 64-bit targets the byte offset is not
// limited to 32 bits.
inline uint8_t* rowOf(const Image& im, int32_t r)
{
    return im.data + static_cast<std::ptrdiff_t>(r) * im.stride;
}

// ---------------------------------------------------------------------------
// YUV 4:2:0 rows to RGBA.
//
// The colour formulas are evaluated exactly in 16-bit lanes by splitting each
// coefficient into a multiple of 256 and a small rest:
//   R = Y + v + ((42 Y + 153 v - 4640) >> 8)
//   G = Y - v + ((42 Y - 100 u + 48 v - 4640) >> 8)
//   B = Y + 2u + ((42 Y + 4 u - 4640) >> 8)
// with u = U - 128, v = V - 128; the final saturating pack is the clamp.

inline void yuvBlockSse2(__m128i y8, __m128i u16, __m128i v16, uint8_t* __restrict d)
{
    const __m128i zero = _mm_setzero_si128();
    // -4640 joins the -4768 of the luma offset and the +128 for rounding.
    const __m128i bias = _mm_set1_epi16(-4640);
    const __m128i u = _mm_sub_epi16(u16, _mm_set1_epi16(128));
    const __m128i v = _mm_sub_epi16(v16, _mm_set1_epi16(128));
    // Only the rest of each coefficient is multiplied (409 = 256 + 153), which keeps the sums
    // inside 16 bits: for red, 42 Y + 153 v - 4640 runs from -24224 to 25501, whereas 298 * 255 =
    // 75990 alone would overflow.
    const __m128i rc = _mm_add_epi16(_mm_mullo_epi16(v, _mm_set1_epi16(153)), bias);
    const __m128i gc = _mm_add_epi16(
        _mm_sub_epi16(_mm_mullo_epi16(v, _mm_set1_epi16(48)), _mm_mullo_epi16(u, _mm_set1_epi16(100))), bias);
    const __m128i bc = _mm_add_epi16(_mm_slli_epi16(u, 2), bias);
    // The parts that are whole multiples of 256 bypass the shift: v for red, -v for green, 2u for
    // blue.
    const __m128i ro = v;
    const __m128i go = _mm_sub_epi16(zero, v);
    const __m128i bo = _mm_add_epi16(u, u);

    const __m128i ylo = _mm_unpacklo_epi8(y8, zero);
    const __m128i yhi = _mm_unpackhi_epi8(y8, zero);
    const __m128i y42lo = _mm_mullo_epi16(ylo, _mm_set1_epi16(42));
    const __m128i y42hi = _mm_mullo_epi16(yhi, _mm_set1_epi16(42));

// c is the sum still to be shifted and o the whole part of one channel. Unpacking a register with
// itself doubles each chroma value for the two pixels that share it. The arithmetic shift rounds
// negative sums down as the scalar >> does, and packus clamps to 0 to 255.
#define TRELVO_CHANNEL(c, o, out)                                                                           \
    const __m128i out##lo = _mm_add_epi16(_mm_srai_epi16(_mm_add_epi16(y42lo, _mm_unpacklo_epi16(c, c)), 8), \
                                          _mm_add_epi16(ylo, _mm_unpacklo_epi16(o, o)));                     \
    const __m128i out##hi = _mm_add_epi16(_mm_srai_epi16(_mm_add_epi16(y42hi, _mm_unpackhi_epi16(c, c)), 8), \
                                          _mm_add_epi16(yhi, _mm_unpackhi_epi16(o, o)));                     \
    const __m128i out = _mm_packus_epi16(out##lo, out##hi);
    TRELVO_CHANNEL(rc, ro, R)
    TRELVO_CHANNEL(gc, go, G)
    TRELVO_CHANNEL(bc, bo, B)
#undef TRELVO_CHANNEL
    const __m128i A = _mm_set1_epi8(-1);
    // Bytes are paired to R G and B A, then those pairs are interleaved to R G B A, which puts the
    // sixteen pixels in memory order over the 64 bytes stored.
    const __m128i rgLo = _mm_unpacklo_epi8(R, G);
    const __m128i rgHi = _mm_unpackhi_epi8(R, G);
    const __m128i baLo = _mm_unpacklo_epi8(B, A);
    const __m128i baHi = _mm_unpackhi_epi8(B, A);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_unpacklo_epi16(rgLo, baLo));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16), _mm_unpackhi_epi16(rgLo, baLo));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 32), _mm_unpacklo_epi16(rgHi, baHi));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 48), _mm_unpackhi_epi16(rgHi, baHi));
}

// The same arithmetic on 32 pixels. The target attribute lets the compiler emit AVX2 for this
// function alone, so it may be reached only after cpuHasAvx2 said yes. u16 and v16 hold sixteen
// chroma values; their low lane must belong to pixels 0-15, because the unpacks stay within
// 128-bit lanes.
__attribute__((target("avx2"))) inline void yuvBlockAvx2(__m256i y8, __m256i u16, __m256i v16,
                                                         uint8_t* __restrict d)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i bias = _mm256_set1_epi16(-4640);
    const __m256i u = _mm256_sub_epi16(u16, _mm256_set1_epi16(128));
    const __m256i v = _mm256_sub_epi16(v16, _mm256_set1_epi16(128));
    const __m256i rc = _mm256_add_epi16(_mm256_mullo_epi16(v, _mm256_set1_epi16(153)), bias);
    const __m256i gc = _mm256_add_epi16(
        _mm256_sub_epi16(_mm256_mullo_epi16(v, _mm256_set1_epi16(48)), _mm256_mullo_epi16(u, _mm256_set1_epi16(100))),
        bias);
    const __m256i bc = _mm256_add_epi16(_mm256_slli_epi16(u, 2), bias);
    const __m256i ro = v;
    const __m256i go = _mm256_sub_epi16(zero, v);
    const __m256i bo = _mm256_add_epi16(u, u);

    const __m256i ylo = _mm256_unpacklo_epi8(y8, zero);
    const __m256i yhi = _mm256_unpackhi_epi8(y8, zero);
    const __m256i y42lo = _mm256_mullo_epi16(ylo, _mm256_set1_epi16(42));
    const __m256i y42hi = _mm256_mullo_epi16(yhi, _mm256_set1_epi16(42));

#define TRELVO_CHANNEL(c, o, out)                                                                           \
    const __m256i out##lo = _mm256_add_epi16(                                                               \
        _mm256_srai_epi16(_mm256_add_epi16(y42lo, _mm256_unpacklo_epi16(c, c)), 8),                         \
        _mm256_add_epi16(ylo, _mm256_unpacklo_epi16(o, o)));                                                \
    const __m256i out##hi = _mm256_add_epi16(                                                               \
        _mm256_srai_epi16(_mm256_add_epi16(y42hi, _mm256_unpackhi_epi16(c, c)), 8),                         \
        _mm256_add_epi16(yhi, _mm256_unpackhi_epi16(o, o)));                                                \
    const __m256i out = _mm256_packus_epi16(out##lo, out##hi);
    TRELVO_CHANNEL(rc, ro, R)
    TRELVO_CHANNEL(gc, go, G)
    TRELVO_CHANNEL(bc, bo, B)
#undef TRELVO_CHANNEL
    const __m256i A = _mm256_set1_epi8(-1);
    const __m256i rgLo = _mm256_unpacklo_epi8(R, G);
    const __m256i rgHi = _mm256_unpackhi_epi8(R, G);
    const __m256i baLo = _mm256_unpacklo_epi8(B, A);
    const __m256i baHi = _mm256_unpackhi_epi8(B, A);
    const __m256i q0 = _mm256_unpacklo_epi16(rgLo, baLo);  // pixels 0-3 | 16-19
    const __m256i q1 = _mm256_unpackhi_epi16(rgLo, baLo);  // 4-7 | 20-23
    const __m256i q2 = _mm256_unpacklo_epi16(rgHi, baHi);  // 8-11 | 24-27
    const __m256i q3 = _mm256_unpackhi_epi16(rgHi, baHi);  // 12-15 | 28-31
    // The two lanes of each q register lie 16 pixels apart, so selector 0x20 joins the low lanes
    // (pixels 0-7, then 8-15) and 0x31 the high ones (16-23, then 24-31).
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), _mm256_permute2x128_si256(q0, q1, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 32), _mm256_permute2x128_si256(q2, q3, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 64), _mm256_permute2x128_si256(q0, q1, 0x31));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 96), _mm256_permute2x128_si256(q2, q3, 0x31));
}

// Scalar pairs from `x` (even) to the end of the row; the last pixel of an odd row stands alone.
inline void yuvRowTail(const uint8_t* __restrict y, const uint8_t* __restrict u, const uint8_t* __restrict v,
                       int chromaStep, uint8_t* __restrict d, int x, int width)
{
    for (; x < width; x += 2) {
        // chromaStep is 2 for interleaved chroma and 1 for separate planes. x has to be even on
        // entry, or the two pixels handled together would straddle two chroma samples: pixels 16
        // and 17 both use sample 8.
        const int k = (x >> 1) * chromaStep;
        const int uu = u[k];
        const int vv = v[k];
        yuvToRgba(y[x], uu, vv, d + 4 * x);
        if (x + 1 < width)
            yuvToRgba(y[x + 1], uu, vv, d + 4 * x + 4);
    }
}

// One row of NV12 (vFirst false) or NV21 (vFirst true).
void nvRowSse2(const uint8_t* __restrict y, const uint8_t* __restrict uv, bool vFirst, uint8_t* __restrict d,
               int width)
{
    const __m128i lowMask = _mm_set1_epi16(0x00FF);
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        const __m128i y8 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + x));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(uv + x));
        // In each little-endian 16-bit lane the low byte is the first chroma byte and the high
        // byte the second, so masking and shifting split and widen them in one go; vFirst then
        // decides which is U.
        const __m128i first = _mm_and_si128(c, lowMask);
        const __m128i second = _mm_srli_epi16(c, 8);
        yuvBlockSse2(y8, vFirst ? second : first, vFirst ? first : second, d + 4 * x);
    }
    yuvRowTail(y, uv + (vFirst ? 1 : 0), uv + (vFirst ? 0 : 1), 2, d, x, width);
}

__attribute__((target("avx2"))) void nvRowAvx2(const uint8_t* __restrict y, const uint8_t* __restrict uv,
                                               bool vFirst, uint8_t* __restrict d, int width)
{
    const __m256i lowMask = _mm256_set1_epi16(0x00FF);
    int x = 0;
    for (; x + 32 <= width; x += 32) {
        const __m256i y8 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(y + x));
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(uv + x));
        const __m256i first = _mm256_and_si256(c, lowMask);
        const __m256i second = _mm256_srli_epi16(c, 8);
        yuvBlockAvx2(y8, vFirst ? second : first, vFirst ? first : second, d + 4 * x);
    }
    // Fewer than 32 pixels are left: one more 16-pixel block may fit before the scalar tail. Two
    // pixels share two chroma bytes, so uv advances by x just as y does, and x, a multiple of 32,
    // keeps U and V in phase.
    nvRowSse2(y + x, uv + x, vFirst, d + 4 * x, width - x);
}

void yv12RowSse2(const uint8_t* __restrict y, const uint8_t* __restrict u, const uint8_t* __restrict v,
                 uint8_t* __restrict d, int width)
{
    const __m128i zero = _mm_setzero_si128();
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        const __m128i y8 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + x));
        // Sixteen pixels use eight chroma bytes per plane; the 64-bit load takes just these and
        // does not read past the plane's row.
        const __m128i u8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(u + x / 2));
        const __m128i v8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + x / 2));
        yuvBlockSse2(y8, _mm_unpacklo_epi8(u8, zero), _mm_unpacklo_epi8(v8, zero), d + 4 * x);
    }
    yuvRowTail(y, u, v, 1, d, x, width);
}

__attribute__((target("avx2"))) void yv12RowAvx2(const uint8_t* __restrict y, const uint8_t* __restrict u,
                                                 const uint8_t* __restrict v, uint8_t* __restrict d, int width)
{
    int x = 0;
    for (; x + 32 <= width; x += 32) {
        const __m256i y8 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(y + x));
        // 16 chroma bytes; lane 0 serves pixels 0-15, lane 1 pixels 16-31.
        const __m256i u16 = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(u + x / 2)));
        const __m256i v16 = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v + x / 2)));
        yuvBlockAvx2(y8, u16, v16, d + 4 * x);
    }
    yv12RowSse2(y + x, u + x / 2, v + x / 2, d + 4 * x, width - x);
}

// ---------------------------------------------------------------------------
// Colour to grey: R / 4 + G / 2 + G / 8 + B / 8.
//
// The SSE2 rows split interleaved pixels into channel planes by riffles: with
// n registers, registers k and k + n / 2 are interleaved bytewise into 2k and
// 2k + 1, which moves the byte at stream index i to 2 i mod (16 n - 1).
// Each term of the formula fits a byte, so it then runs on 16 pixels per
// operation.
inline void riffle4(__m128i* v)
{
    // The results go to temporaries first, because v[1] and v[2] are inputs as well as outputs.
    // Byte 1 of the stream moves to 2, and byte 32, the first of v[2], to 64 mod 63 = 1.
    const __m128i a0 = _mm_unpacklo_epi8(v[0], v[2]);
    const __m128i a1 = _mm_unpackhi_epi8(v[0], v[2]);
    const __m128i a2 = _mm_unpacklo_epi8(v[1], v[3]);
    const __m128i a3 = _mm_unpackhi_epi8(v[1], v[3]);
    v[0] = a0;
    v[1] = a1;
    v[2] = a2;
    v[3] = a3;
}

inline void riffle6(__m128i* v)
{
    const __m128i a0 = _mm_unpacklo_epi8(v[0], v[3]);
    const __m128i a1 = _mm_unpackhi_epi8(v[0], v[3]);
    const __m128i a2 = _mm_unpacklo_epi8(v[1], v[4]);
    const __m128i a3 = _mm_unpackhi_epi8(v[1], v[4]);
    const __m128i a4 = _mm_unpacklo_epi8(v[2], v[5]);
    const __m128i a5 = _mm_unpackhi_epi8(v[2], v[5]);
    v[0] = a0;
    v[1] = a1;
    v[2] = a2;
    v[3] = a3;
    v[4] = a4;
    v[5] = a5;
}

// The formula on 16 pixels, bytewise (at most 252).
inline __m128i grayBytes(__m128i r, __m128i g, __m128i b)
{
    // SSE2 has no bytewise shift, so the 16-bit shift is followed by a mask that removes bits
    // arriving from the upper byte: the lane 0x01FF shifted by 2 has low byte 0x7F, and the mask
    // leaves 0x3F = 255 >> 2.
    const __m128i r2 = _mm_and_si128(_mm_srli_epi16(r, 2), _mm_set1_epi8(0x3F));
    const __m128i g1 = _mm_and_si128(_mm_srli_epi16(g, 1), _mm_set1_epi8(0x7F));
    const __m128i g3 = _mm_and_si128(_mm_srli_epi16(g, 3), _mm_set1_epi8(0x1F));
    const __m128i b3 = _mm_and_si128(_mm_srli_epi16(b, 3), _mm_set1_epi8(0x1F));
    return _mm_add_epi8(_mm_add_epi8(r2, g1), _mm_add_epi8(g3, b3));
}

// Four-byte pixels, 16 a step: four riffles move index i to 16 i mod 63,
// which is m + 16 c for i = 4 m + c (register c then holds channel c).
template <int RShift, int BShift>
void gray32RowSse2(const uint8_t* __restrict s, uint8_t* __restrict d, int width)
{
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        const __m128i* p = reinterpret_cast<const __m128i*>(s + 4 * x);
        __m128i v[4] = {_mm_loadu_si128(p), _mm_loadu_si128(p + 1), _mm_loadu_si128(p + 2), _mm_loadu_si128(p + 3)};
        // The number of riffles is tied to the 64-byte block. For byte 5, the green of pixel 1,
        // four of them give 16 * 5 mod 63 = 17: register 1, byte 1.
        riffle4(v);
        riffle4(v);
        riffle4(v);
        riffle4(v);
        // The shifts are bit positions of red and blue, so dividing by 8 gives the channel
        // register: 0 and 2 for RGBA32, 2 and 0 for BGRA32. Green is channel 1 in both.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), grayBytes(v[RShift / 8], v[1], v[BShift / 8]));
    }
    for (; x < width; ++x) {
        const uint8_t* p = s + 4 * x;
        d[x] = grayOf(p[RShift / 8], p[1], p[BShift / 8]);
    }
}

// The same riffles on both 128-bit halves at once: half 0 of the four
// registers holds pixels 0-15, half 1 pixels 16-31.
__attribute__((target("avx2"))) inline void riffle4Avx2(__m256i* v)
{
    const __m256i a0 = _mm256_unpacklo_epi8(v[0], v[2]);
    const __m256i a1 = _mm256_unpackhi_epi8(v[0], v[2]);
    const __m256i a2 = _mm256_unpacklo_epi8(v[1], v[3]);
    const __m256i a3 = _mm256_unpackhi_epi8(v[1], v[3]);
    v[0] = a0;
    v[1] = a1;
    v[2] = a2;
    v[3] = a3;
}

template <int RShift, int BShift>
__attribute__((target("avx2"))) void gray32RowAvx2(const uint8_t* __restrict s, uint8_t* __restrict d, int width)
{
    int x = 0;
    for (; x + 32 <= width; x += 32) {
        const __m128i* p = reinterpret_cast<const __m128i*>(s + 4 * x);
        __m256i v[4];
        // Loading pixels 0-15 into the low halves and 16-31 into the high halves lets the
        // lane-bound unpacks run two independent 64-byte riffles, and the results come out in
        // pixel order with no final permute.
        for (int k = 0; k < 4; ++k)
            v[k] = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(p + k)), _mm_loadu_si128(p + 4 + k), 1);
        riffle4Avx2(v);
        riffle4Avx2(v);
        riffle4Avx2(v);
        riffle4Avx2(v);
        const __m256i r = v[RShift / 8];
        const __m256i g = v[1];
        const __m256i b = v[BShift / 8];
        // This is grayBytes in 256 bits; a change to the formula has to be made here, there and in
        // grayOf.
        const __m256i r2 = _mm256_and_si256(_mm256_srli_epi16(r, 2), _mm256_set1_epi8(0x3F));
        const __m256i g1 = _mm256_and_si256(_mm256_srli_epi16(g, 1), _mm256_set1_epi8(0x7F));
        const __m256i g3 = _mm256_and_si256(_mm256_srli_epi16(g, 3), _mm256_set1_epi8(0x1F));
        const __m256i b3 = _mm256_and_si256(_mm256_srli_epi16(b, 3), _mm256_set1_epi8(0x1F));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + x),
                            _mm256_add_epi8(_mm256_add_epi8(r2, g1), _mm256_add_epi8(g3, b3)));
    }
    gray32RowSse2<RShift, BShift>(s + 4 * x, d + x, width - x);
}

// ---------------------------------------------------------------------------
// Conversion routines. Each checks its own pair again before writing.

int checkPair(const Image* d, const Image* s, int32_t srcFormat, int32_t dstFormat)
{
    // The source is checked first, so its code wins when both images are invalid.
    int rc = validateImage(s);
    if (rc != 0)
        return rc;
    rc = validateImage(d);
    if (rc != 0)
        return rc;
    if (s->width != d->width || s->height != d->height || s->format != srcFormat || d->format != dstFormat)
        return 2;
    return 0;
}

// An odd-width NV12/NV21 row needs one more chroma byte than its width.
bool chromaFits(const Image* im)
{
    if (im->format != PF_NV12 && im->format != PF_NV21)
        return true;
    // Width 5 needs three chroma pairs, 6 bytes, so a stride of 5 is refused; the last pair would
    // otherwise reach one byte beyond its row.
    return !(im->width & 1) || im->stride > im->width;
}

// Packed to packed: I0..I3 are source byte indices, -1 means 255.
template <int SB, int DB, int I0, int I1, int I2, int I3>
void packedRows(Image* d, const Image* s)
{
    const int w = s->width;
    for (int32_t r = 0; r < s->height; ++r) {
        // Both rows are declared free of overlap, so converting in place is not allowed: swapping
        // red and blue would also write q[0] before p[0] is read for q[2].
        const uint8_t* __restrict sp = rowOf(*s, r);
        uint8_t* __restrict dp = rowOf(*d, r);
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = sp + SB * x;
            uint8_t* q = dp + DB * x;
            q[0] = I0 < 0 ? 255 : p[I0];
            q[1] = I1 < 0 ? 255 : p[I1];
            q[2] = I2 < 0 ? 255 : p[I2];
            // A three-byte pixel ends at q[2]; q[3] would already be the first byte of the next
            // one, so I3 is ignored there. The inner choice keeps the index non-negative when I3
            // is -1.
            if (DB == 4)
                q[3] = I3 < 0 ? 255 : p[I3 < 0 ? 0 : I3];
        }
    }
}

template <int32_t SF, int32_t DF, int SB, int DB, int I0, int I1, int I2, int I3>
int convertPacked(Image* d, const Image* s)
{
    const int rc = checkPair(d, s, SF, DF);
    if (rc != 0)
        return rc;
    packedRows<SB, DB, I0, I1, I2, I3>(d, s);
    return 0;
}

// Three-byte colour to grey, 32 pixels (96 bytes, six registers) a step:
// five riffles move the byte at stream index i to 32 i mod 95, which is
// m + 32 c for i = 3 m + c, so registers 0-1, 2-3 and 4-5 then hold the three
// channels of the 32 pixels in order.
template <int RShift, int BShift>
void gray24RowSse2(const uint8_t* __restrict s, uint8_t* __restrict d, int width)
{
    int x = 0;
    for (; x + 32 <= width; x += 32) {
        const __m128i* p = reinterpret_cast<const __m128i*>(s + 3 * x);
        __m128i v[6] = {_mm_loadu_si128(p),     _mm_loadu_si128(p + 1), _mm_loadu_si128(p + 2),
                        _mm_loadu_si128(p + 3), _mm_loadu_si128(p + 4), _mm_loadu_si128(p + 5)};
        // For byte 4, the green of pixel 1, five riffles give 32 * 4 mod 95 = 33: register 2, byte
        // 1.
        riffle6(v);
        riffle6(v);
        riffle6(v);
        riffle6(v);
        riffle6(v);
        const int r = RShift / 4;  // first register of the red plane: 0 or 4
        const int b = BShift / 4;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), grayBytes(v[r], v[2], v[b]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x + 16), grayBytes(v[r + 1], v[3], v[b + 1]));
    }
    for (; x < width; ++x) {
        const uint8_t* p = s + 3 * x;
        d[x] = grayOf(p[RShift / 8], p[1], p[BShift / 8]);
    }
}

// RI and BI are the byte positions of red and blue in a pixel: 0 and 2 for RGB24, 2 and 0 for
// BGR24. The three-byte rows have no AVX2 form.
template <int32_t SF, int RI, int BI>
int convertToGray3(Image* d, const Image* s)
{
    const int rc = checkPair(d, s, SF, PF_GRAY8);
    if (rc != 0)
        return rc;
    for (int32_t r = 0; r < s->height; ++r)
        gray24RowSse2<RI * 8, BI * 8>(rowOf(*s, r), rowOf(*d, r), s->width);
    return 0;
}

template <int32_t SF, int RI, int BI>
int convertToGray4(Image* d, const Image* s)
{
    const int rc = checkPair(d, s, SF, PF_GRAY8);
    if (rc != 0)
        return rc;
    // Asked once per image rather than once per row; the answer also guards the AVX2 instructions,
    // which a CPU without them cannot run.
    const bool avx2 = cpuHasAvx2();
    for (int32_t r = 0; r < s->height; ++r) {
        if (avx2)
            gray32RowAvx2<RI * 8, BI * 8>(rowOf(*s, r), rowOf(*d, r), s->width);
        else
            gray32RowSse2<RI * 8, BI * 8>(rowOf(*s, r), rowOf(*d, r), s->width);
    }
    return 0;
}

// The luma plane serves as the grey image unchanged and keeps its own range: black stored as 16
// stays 16. Chroma is not read.
template <int32_t SF>
int convertPlanarToGray(Image* d, const Image* s)
{
    const int rc = checkPair(d, s, SF, PF_GRAY8);
    if (rc != 0)
        return rc;
    // With equal strides one copy spans (height - 1) * stride + width bytes, 337856 for 640 x 480
    // with stride 704. It carries the padding between rows along, so the destination's padding is
    // overwritten in all rows but the last.
    if (s->stride == d->stride) {
        // One block; the padding after the last row is left alone.
        std::memcpy(d->data, s->data,
                    static_cast<std::size_t>(s->height - 1) * static_cast<std::size_t>(s->stride) +
                        static_cast<std::size_t>(s->width));
        return 0;
    }
    for (int32_t r = 0; r < s->height; ++r)
        std::memcpy(rowOf(*d, r), rowOf(*s, r), static_cast<std::size_t>(s->width));
    return 0;
}

template <int32_t SF>
int convertPlanarToRgba(Image* d, const Image* s)
{
    const int rc = checkPair(d, s, SF, PF_RGBA32);
    if (rc != 0)
        return rc;
    if (!chromaFits(s))
        return 2;
    const bool avx2 = cpuHasAvx2();
    const uint8_t* chroma = s->data + static_cast<std::ptrdiff_t>(s->stride) * s->height;
    for (int32_t r = 0; r < s->height; ++r) {
        const uint8_t* yRow = rowOf(*s, r);
        uint8_t* dRow = rowOf(*d, r);
        if (SF == PF_YV12) {
            // YV12 stores V before U, each with half the luma stride. For 640 x 480 with stride
            // 640, V starts at byte 307200 and U at 307200 + 320 * 240 = 384000. Dividing r by 2
            // gives two luma rows the same chroma row.
            const int32_t half = s->stride / 2;
            const uint8_t* vRow = chroma + static_cast<std::ptrdiff_t>(r / 2) * half;
            const uint8_t* uRow = chroma + static_cast<std::ptrdiff_t>(half) * (s->height / 2) +
                                  static_cast<std::ptrdiff_t>(r / 2) * half;
            if (avx2)
                yv12RowAvx2(yRow, uRow, vRow, dRow, s->width);
            else
                yv12RowSse2(yRow, uRow, vRow, dRow, s->width);
        } else {
            const uint8_t* cRow = chroma + static_cast<std::ptrdiff_t>(r / 2) * s->stride;
            if (avx2)
                nvRowAvx2(yRow, cRow, SF == PF_NV21, dRow, s->width);
            else
                nvRowSse2(yRow, cRow, SF == PF_NV21, dRow, s->width);
        }
    }
    return 0;
}

// One YUYV row to RGBA: width / 2 pairs, 16 pixels per vector step.
void yuyvRowSse2(const uint8_t* __restrict sp, uint8_t* __restrict dp, int pairs)
{
    const __m128i lowMask = _mm_set1_epi16(0x00FF);
    int k = 0;
    for (; k + 8 <= pairs; k += 8) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sp + 4 * k));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sp + 4 * k + 16));
        // The bytes run Y0 U Y1 V, so luma sits in the low byte of each 16-bit lane and chroma in
        // the high one. The lanes hold at most 255 after the mask or shift, so packing them does
        // not saturate.
        const __m128i y8 = _mm_packus_epi16(_mm_and_si128(a, lowMask), _mm_and_si128(b, lowMask));
        const __m128i uv = _mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8));  // U, V pairs
        yuvBlockSse2(y8, _mm_and_si128(uv, lowMask), _mm_srli_epi16(uv, 8), dp + 8 * k);
    }
    for (; k < pairs; ++k) {
        const uint8_t* p = sp + 4 * k;
        yuvToRgba(p[0], p[1], p[3], dp + 8 * k);
        yuvToRgba(p[2], p[1], p[3], dp + 8 * k + 4);
    }
}

int convertYuyvToRgba(Image* d, const Image* s)
{
    const int rc = checkPair(d, s, PF_YUYV, PF_RGBA32);
    if (rc != 0)
        return rc;
    for (int32_t r = 0; r < s->height; ++r)
        yuyvRowSse2(rowOf(*s, r), rowOf(*d, r), s->width / 2);
    return 0;
}

int convertYuyvToGray(Image* d, const Image* s)
{
    const int rc = checkPair(d, s, PF_YUYV, PF_GRAY8);
    if (rc != 0)
        return rc;
    const int w = s->width;
    const __m128i lowMask = _mm_set1_epi16(0x00FF);
    for (int32_t r = 0; r < s->height; ++r) {
        const uint8_t* __restrict sp = rowOf(*s, r);
        uint8_t* __restrict dp = rowOf(*d, r);
        int x = 0;
        // Luma is at the even bytes, so 16 pixels take 32 source bytes and the mask drops the
        // chroma between them.
        for (; x + 16 <= w; x += 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sp + 2 * x));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sp + 2 * x + 16));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dp + x),
                             _mm_packus_epi16(_mm_and_si128(a, lowMask), _mm_and_si128(b, lowMask)));
        }
        for (; x < w; ++x)
            dp[x] = sp[2 * x];
    }
    return 0;
}

template <int32_t DF>
int convertRgbaToPlanar(Image* d, const Image* s)
{
    const int rc = checkPair(d, s, PF_RGBA32, DF);
    if (rc != 0)
        return rc;
    if (!chromaFits(d))
        return 2;
    const int w = s->width;
    // Rounded up, so the last column of an odd width gets its own chroma sample: width 5 gives 3
    // pairs.
    const int pairs = (w + 1) / 2;
    uint8_t* chroma = d->data + static_cast<std::ptrdiff_t>(d->stride) * d->height;
    const int32_t half = d->stride / 2;
    for (int32_t r = 0; r < s->height; ++r) {
        const uint8_t* __restrict sp = rowOf(*s, r);
        uint8_t* __restrict yp = rowOf(*d, r);
        uint8_t* uBase;
        uint8_t* vBase;
        int step;
        if (DF == PF_YV12) {
            vBase = chroma + static_cast<std::ptrdiff_t>(r / 2) * half;
            uBase = chroma + static_cast<std::ptrdiff_t>(half) * (d->height / 2) + static_cast<std::ptrdiff_t>(r / 2) * half;
            step = 1;
        } else {
            uint8_t* base = chroma + static_cast<std::ptrdiff_t>(r / 2) * d->stride;
            uBase = base + (DF == PF_NV21 ? 1 : 0);
            vBase = base + (DF == PF_NV21 ? 0 : 1);
            step = 2;
        }
        // Even rows store chroma and odd rows average their own into it, so rows must run from top
        // to bottom. A pair with 100 and 103 stores 101; if the pair below gives 110, the result
        // is (110 + 101) / 2 = 105, each division dropping its fraction.
        const bool evenRow = (r & 1) == 0;
        for (int k = 0; k < pairs; ++k) {
            const uint8_t* p0 = sp + 8 * k;
            yp[2 * k] = static_cast<uint8_t>(lumaOf(p0[0], p0[1], p0[2]));
            const int u0 = chromaUOf(p0[0], p0[1], p0[2]);
            const int v0 = chromaVOf(p0[0], p0[1], p0[2]);
            // Without a right neighbour the pixel is averaged with itself, which leaves its chroma
            // unchanged.
            int u1 = u0;
            int v1 = v0;
            if (2 * k + 1 < w) {
                const uint8_t* p1 = p0 + 4;
                yp[2 * k + 1] = static_cast<uint8_t>(lumaOf(p1[0], p1[1], p1[2]));
                u1 = chromaUOf(p1[0], p1[1], p1[2]);
                v1 = chromaVOf(p1[0], p1[1], p1[2]);
            }
            const int u = (u0 + u1) / 2;
            const int v = (v0 + v1) / 2;
            uint8_t* uq = uBase + k * step;
            uint8_t* vq = vBase + k * step;
            if (evenRow) {
                *uq = static_cast<uint8_t>(u);
                *vq = static_cast<uint8_t>(v);
            } else {
                *uq = static_cast<uint8_t>((u + *uq) / 2);
                *vq = static_cast<uint8_t>((v + *vq) / 2);
            }
        }
    }
    return 0;
}

int convertRgbaToYuyv(Image* d, const Image* s)
{
    const int rc = checkPair(d, s, PF_RGBA32, PF_YUYV);
    if (rc != 0)
        return rc;
    const int pairs = s->width / 2;
    for (int32_t r = 0; r < s->height; ++r) {
        const uint8_t* __restrict sp = rowOf(*s, r);
        uint8_t* __restrict dp = rowOf(*d, r);
        // Chroma is averaged across the two pixels of a pair only; rows do not share it, so unlike
        // in convertRgbaToPlanar their order does not matter.
        for (int k = 0; k < pairs; ++k) {
            const uint8_t* p0 = sp + 8 * k;
            const uint8_t* p1 = p0 + 4;
            const int u0 = static_cast<uint8_t>(chromaUOf(p0[0], p0[1], p0[2]));
            const int u1 = chromaUOf(p1[0], p1[1], p1[2]);
            const int v0 = chromaVOf(p0[0], p0[1], p0[2]);
            const int v1 = chromaVOf(p1[0], p1[1], p1[2]);
            uint8_t* q = dp + 4 * k;
            q[0] = static_cast<uint8_t>(lumaOf(p0[0], p0[1], p0[2]));
            q[1] = static_cast<uint8_t>((u0 + u1) / 2);
            q[2] = static_cast<uint8_t>(lumaOf(p1[0], p1[1], p1[2]));
            q[3] = static_cast<uint8_t>((v0 + v1) / 2);
        }
    }
    return 0;
}

using Routine = int (*)(Image*, const Image*);

// Returns null for a pair with no direct routine, equal formats among them. Only RGBA32 leads to
// the YUV layouts, so BGRA32 to NV12 takes two calls by way of RGBA32. YUV sources lead to RGBA32
// and GRAY8 alone.
Routine findRoutine(int32_t from, int32_t to)
{
    switch (from) {
    case PF_RGB24:
        // The numbers after the formats are source and destination bytes per pixel, then the
        // source byte for each destination byte. Here 0, 1, 2, -1 keeps the order and adds alpha
        // 255; 2, 1, 0 swaps red and blue.
        if (to == PF_RGBA32) return convertPacked<PF_RGB24, PF_RGBA32, 3, 4, 0, 1, 2, -1>;
        if (to == PF_GRAY8) return convertToGray3<PF_RGB24, 0, 2>;
        if (to == PF_BGRA32) return convertPacked<PF_RGB24, PF_BGRA32, 3, 4, 2, 1, 0, -1>;
        break;
    case PF_RGBA32:
        if (to == PF_RGB24) return convertPacked<PF_RGBA32, PF_RGB24, 4, 3, 0, 1, 2, 0>;
        if (to == PF_GRAY8) return convertToGray4<PF_RGBA32, 0, 2>;
        if (to == PF_NV12) return convertRgbaToPlanar<PF_NV12>;
        if (to == PF_NV21) return convertRgbaToPlanar<PF_NV21>;
        if (to == PF_YV12) return convertRgbaToPlanar<PF_YV12>;
        if (to == PF_YUYV) return convertRgbaToYuyv;
        if (to == PF_BGR24) return convertPacked<PF_RGBA32, PF_BGR24, 4, 3, 2, 1, 0, 0>;
        if (to == PF_BGRA32) return convertPacked<PF_RGBA32, PF_BGRA32, 4, 4, 2, 1, 0, 3>;
        break;
    case PF_GRAY8:
        if (to == PF_RGB24) return convertPacked<PF_GRAY8, PF_RGB24, 1, 3, 0, 0, 0, 0>;
        if (to == PF_RGBA32) return convertPacked<PF_GRAY8, PF_RGBA32, 1, 4, 0, 0, 0, -1>;
        break;
    case PF_NV12:
        if (to == PF_RGBA32) return convertPlanarToRgba<PF_NV12>;
        if (to == PF_GRAY8) return convertPlanarToGray<PF_NV12>;
        break;
    case PF_NV21:
        if (to == PF_RGBA32) return convertPlanarToRgba<PF_NV21>;
        if (to == PF_GRAY8) return convertPlanarToGray<PF_NV21>;
        break;
    case PF_YV12:
        if (to == PF_RGBA32) return convertPlanarToRgba<PF_YV12>;
        if (to == PF_GRAY8) return convertPlanarToGray<PF_YV12>;
        break;
    case PF_YUYV:
        if (to == PF_RGBA32) return convertYuyvToRgba;
        if (to == PF_GRAY8) return convertYuyvToGray;
        break;
    case PF_BGR24:
        if (to == PF_RGBA32) return convertPacked<PF_BGR24, PF_RGBA32, 3, 4, 2, 1, 0, -1>;
        if (to == PF_GRAY8) return convertToGray3<PF_BGR24, 2, 0>;
        if (to == PF_BGRA32) return convertPacked<PF_BGR24, PF_BGRA32, 3, 4, 0, 1, 2, -1>;
        break;
    case PF_BGRA32:
        if (to == PF_RGB24) return convertPacked<PF_BGRA32, PF_RGB24, 4, 3, 2, 1, 0, 0>;
        if (to == PF_RGBA32) return convertPacked<PF_BGRA32, PF_RGBA32, 4, 4, 2, 1, 0, 3>;
        if (to == PF_GRAY8) return convertToGray4<PF_BGRA32, 2, 0>;
        if (to == PF_BGR24) return convertPacked<PF_BGRA32, PF_BGR24, 4, 3, 0, 1, 2, 0>;
        break;
    default:
        break;
    }
    return nullptr;
}

}  // namespace

int convertImage(Image* destination, const Image* source)
{
    // Both images are validated before their formats are read for the lookup. Codes from
    // validateImage pass through unchanged, and 1 reports that the pair has no routine.
    int rc = validateImage(source);
    if (rc != 0)
        return rc;
    rc = validateImage(destination);
    if (rc != 0)
        return rc;
    const Routine routine = findRoutine(source->format, destination->format);
    if (!routine)
        return 1;
    return routine(destination, source);
}

}  // namespace vision
}  // namespace trelvo
