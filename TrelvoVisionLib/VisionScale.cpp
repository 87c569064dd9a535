/*
 * Shrinks 8-bit and 16-bit grey images by a chosen method and builds image pyramids by applying
 * the 8-bit scaler level after level. Each entry point validates first, returns a nonzero code on
 * failure, and then hands over to one routine per method. Those routines compute the pixels the
 * source can supply and fill a larger destination from the source's last column and row, or from
 * results already computed. The SSSE3 and AVX2 variants run only after a CPU check and give the
 * same bytes as the plain ones. Row pointers are restrict-qualified, so source and destination
 * pixels must not overlap.
 */
#include "TrelvoVisionLib/VisionScale.h"

#include "TrelvoVisionLib/VisionCpu.h"

#include <cmath>
#include <cstring>
#include <immintrin.h>
#include <limits>
#include <memory>
#include <new>

namespace trelvo {
namespace vision {

namespace {

// The row index is widened before the multiplication, so a large image cannot overflow a 32-bit
// offset. Constness of the image header does not extend to its pixels, which is why one helper
// serves both reading and writing.
inline uint8_t* rowOf(const ImageU8& im, int32_t r)
{
    return im.data + static_cast<std::ptrdiff_t>(r) * im.stride;
}

// The stride counts bytes here too, not 16-bit elements, so the offset is applied to a byte
// pointer before casting back.
inline uint16_t* rowOf(const ImageU16& im, int32_t r)
{
    return reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(im.data) + static_cast<std::ptrdiff_t>(r) * im.stride);
}

// Truncates a float quotient to an int, saturating where the cast would overflow.
int64_t truncSaturated(double q)
{
    // Only NaN differs from itself; it maps to 0 because converting it to an integer is undefined.
    if (q != q)
        return 0;
    // The result is 2147483648, one above the largest int32_t. No image width or height can reach
    // it, so a size check against it fails, while minOf replaces it with its 32-bit limit.
    if (q >= 2147483648.0)
        return std::numeric_limits<int32_t>::max() + static_cast<int64_t>(1);
    // Values strictly between -2147483649 and -2147483648 are not caught here, as they still
    // truncate to a valid int32_t.
    if (q <= -2147483649.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int64_t>(q);
}

// (int)(n / scale + 0.5) as the size checks compute it.
int64_t roundedSize(int32_t n, float scale)
{
    // The division is done in float and only the 0.5 is added in double; changing either precision
    // could move a size by one. For n = 101 and scale 1.5 the quotient 67.33 gives 67. A zero
    // scale with positive n gives infinity, which saturates.
    return truncSaturated(static_cast<double>(static_cast<float>(n) / scale) + 0.5);
}

// Compares in 64 bits before narrowing, so a saturated size of 2147483648 yields b instead of
// wrapping to a negative number.
inline int32_t minOf(int64_t a, int32_t b)
{
    return static_cast<int32_t>(a < b ? a : b);
}

// ---------------------------------------------------------------------------
// Method 0: nearest neighbour.

int scaleNearest(const ImageU8& d, const ImageU8& s, float f)
{
    // Writing the test as !(f > 0) also rejects NaN, for which every ordered comparison is false.
    // The size check in scaleImage lets NaN, negative and infinite scales through, so they have to
    // stop here.
    if (!(f > 0.0f) || !std::isfinite(f))
        return 2;
    const int32_t w = s.width;
    const int32_t h = s.height;
    // n and m are truncated, whereas the size check rounds. With w = 11 and f = 3 the destination
    // needs 4 columns but n is 3: columns 0 to 2 read source columns 0, 3 and 6, and column 3
    // repeats source column 10.
    int32_t n = minOf(truncSaturated(static_cast<float>(w) / f), d.width);
    int32_t m = minOf(truncSaturated(static_cast<float>(h) / f), d.height);
    if (n < 0)
        n = 0;
    if (m < 0)
        m = 0;
    // The column map is computed once and reused for every row. The extra element keeps the
    // allocation non-empty when n is 0.
    std::unique_ptr<int32_t[]> xs(new (std::nothrow) int32_t[static_cast<std::size_t>(n) + 1]);
    if (!xs)
        return 2;
    // The clamp to w - 1 guards against float rounding carrying f * x past the last source column.
    for (int32_t x = 0; x < n; ++x)
        xs[x] = minOf(truncSaturated(f * static_cast<float>(x)), w - 1);
    for (int32_t y = 0; y < d.height; ++y) {
        // Rows from m on take the last source row, just as columns from n on take its last pixel.
        const int32_t sy = y < m ? minOf(truncSaturated(f * static_cast<float>(y)), h - 1) : h - 1;
        const uint8_t* __restrict sp = rowOf(s, sy);
        uint8_t* __restrict dp = rowOf(d, y);
        for (int32_t x = 0; x < n; ++x)
            dp[x] = sp[xs[x]];
        const uint8_t last = sp[w - 1];
        for (int32_t x = n; x < d.width; ++x)
            dp[x] = last;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Method 1: two thirds.

void twoThirdsRowPair(const uint8_t* __restrict s0, const uint8_t* __restrict s1, const uint8_t* __restrict s2,
                      uint8_t* __restrict d0, uint8_t* __restrict d1, int32_t width)
{
    const int32_t pairs = width / 2;
    int32_t c = 0;
    if (d1) {
        for (; c < pairs; ++c) {
            const uint8_t* a = s0 + 3 * c;
            const uint8_t* b = s1 + 3 * c;
            const uint8_t* e = s2 + 3 * c;
            d0[2 * c] = a[0];
            d0[2 * c + 1] = static_cast<uint8_t>((a[1] + a[2]) >> 1);
            d1[2 * c] = static_cast<uint8_t>((b[0] + e[0]) >> 1);
            d1[2 * c + 1] = static_cast<uint8_t>((b[1] + b[2] + e[1] + e[2]) >> 2);
        }
        // An odd width ends in half a block, which needs only the block's first column. A 5-pixel
        // source row gives 3 outputs: s[0], (s[1] + s[2]) >> 1 and s[3]; the block's missing third
        // pixel is never touched.
        if (width & 1) {
            d0[2 * c] = s0[3 * c];
            d1[2 * c] = static_cast<uint8_t>((s1[3 * c] + s2[3 * c]) >> 1);
        }
    } else {
        for (; c < pairs; ++c) {
            const uint8_t* a = s0 + 3 * c;
            d0[2 * c] = a[0];
            d0[2 * c + 1] = static_cast<uint8_t>((a[1] + a[2]) >> 1);
        }
        if (width & 1)
            d0[2 * c] = s0[3 * c];
    }
}

// Gathers, for each of 16 output pixels of 8 blocks (24 source bytes at p), the
// first and the second byte it averages; even outputs take one byte twice.
__attribute__((target("ssse3"))) inline void gatherTwoThirds(const uint8_t* p, __m128i& f, __m128i& g)
{
    // The two 16-byte loads overlap, at p and p + 8, so together they end exactly at byte 23 and
    // read nothing beyond the 8 blocks.
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8));
    // A shuffle index of -1 writes zero, so the OR joins both halves. Outputs 0 to 10 come from a,
    // whose byte 15 starts block 5; the other five come from b, where index 8 means source byte
    // 16.
    f = _mm_or_si128(_mm_shuffle_epi8(a, _mm_setr_epi8(0, 1, 3, 4, 6, 7, 9, 10, 12, 13, 15, -1, -1, -1, -1, -1)),
                     _mm_shuffle_epi8(b, _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 8, 10, 11, 13, 14)));
    g = _mm_or_si128(_mm_shuffle_epi8(a, _mm_setr_epi8(0, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, -1, -1, -1, -1, -1)),
                     _mm_shuffle_epi8(b, _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 9, 10, 12, 13, 15)));
}

// Handles 16 output pixels per step and leaves the rest to twoThirdsRowPair. It must run only on a
// CPU with SSSE3, which scaleTwoThirds checks before calling it.
__attribute__((target("ssse3"))) void twoThirdsRowPairSsse3(const uint8_t* __restrict s0,
                                                            const uint8_t* __restrict s1,
                                                            const uint8_t* __restrict s2, uint8_t* __restrict d0,
                                                            uint8_t* __restrict d1, int32_t width,
                                                            int32_t sourceWidth)
{
    const __m128i zero = _mm_setzero_si128();
    int32_t x = 0;
    // Sixteen outputs consume 24 source bytes, so the second condition keeps the loads inside the
    // source row whatever width is passed.
    for (; x + 16 <= width && (x / 2) * 3 + 24 <= sourceWidth; x += 16) {
        const int32_t o = (x / 2) * 3;
        __m128i fa, ga;
        // Bytes are widened to 16 bits before adding, because a sum of two can reach 510. A
        // rounding byte average would not do, since the scalar code truncates.
        gatherTwoThirds(s0 + o, fa, ga);
        // Row 0: (f + g) >> 1.
        const __m128i r0lo = _mm_srli_epi16(_mm_add_epi16(_mm_unpacklo_epi8(fa, zero), _mm_unpacklo_epi8(ga, zero)), 1);
        const __m128i r0hi = _mm_srli_epi16(_mm_add_epi16(_mm_unpackhi_epi8(fa, zero), _mm_unpackhi_epi8(ga, zero)), 1);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d0 + x), _mm_packus_epi16(r0lo, r0hi));
        if (!d1)
            continue;
        // Row 1: even lanes (2 b0 + 2 e0) >> 2 == (b0 + e0) >> 1; odd lanes (b1 + b2 + e1 + e2) >> 2.
        __m128i fb, gb, fe, ge;
        gatherTwoThirds(s1 + o, fb, gb);
        gatherTwoThirds(s2 + o, fe, ge);
        // Even outputs were gathered twice, so all lanes hold a sum of four and one shift by 2
        // serves them all. The maximum, 1020, fits easily in 16 bits.
        const __m128i sumLo = _mm_add_epi16(_mm_add_epi16(_mm_unpacklo_epi8(fb, zero), _mm_unpacklo_epi8(gb, zero)),
                                            _mm_add_epi16(_mm_unpacklo_epi8(fe, zero), _mm_unpacklo_epi8(ge, zero)));
        const __m128i sumHi = _mm_add_epi16(_mm_add_epi16(_mm_unpackhi_epi8(fb, zero), _mm_unpackhi_epi8(gb, zero)),
                                            _mm_add_epi16(_mm_unpackhi_epi8(fe, zero), _mm_unpackhi_epi8(ge, zero)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d1 + x),
                         _mm_packus_epi16(_mm_srli_epi16(sumLo, 2), _mm_srli_epi16(sumHi, 2)));
    }
    // x is a multiple of 16, so this offset falls on a block boundary and the scalar code
    // continues with the same phase. Null rows stay null, as no offset may be added to them.
    const int32_t o = (x / 2) * 3;
    twoThirdsRowPair(s0 + o, d1 ? s1 + o : nullptr, d1 ? s2 + o : nullptr, d0 + x, d1 ? d1 + x : nullptr, width - x);
}

// Works in steps of three source rows to two destination rows, then pads to the right and finally
// downwards. The ratio is fixed at 1.5, whatever scale the caller gave to scaleImage.
void scaleTwoThirds(const ImageU8& d, const ImageU8& s)
{
    // The scaled source covers exactly (int)(w / 1.5 + 0.5) x (int)(h / 1.5 + 0.5)
    // pixels; a larger destination repeats the last computed column and row.
    const int32_t wc = minOf(roundedSize(s.width, 1.5f), d.width);
    const int32_t hc = minOf(roundedSize(s.height, 1.5f), d.height);
    const bool ssse3 = cpuHasSsse3();
    int32_t r = 0;
    // Only complete output pairs run here, because they read source rows 3r to 3r + 2. A source
    // height of 5 gives hc = 3: rows 0 and 1 come from source rows 0 to 2, and row 2 is made below
    // from source row 3 alone.
    for (; 2 * r + 1 < hc; ++r) {
        const uint8_t* s0 = rowOf(s, 3 * r);
        if (ssse3)
            twoThirdsRowPairSsse3(s0, s0 + s.stride, s0 + 2 * static_cast<std::ptrdiff_t>(s.stride), rowOf(d, 2 * r),
                                  rowOf(d, 2 * r + 1), wc, s.width);
        else
            twoThirdsRowPair(s0, s0 + s.stride, s0 + 2 * static_cast<std::ptrdiff_t>(s.stride), rowOf(d, 2 * r),
                             rowOf(d, 2 * r + 1), wc);
    }
    if (hc & 1)
        twoThirdsRowPair(rowOf(s, 3 * r), nullptr, nullptr, rowOf(d, 2 * r), nullptr, wc);
    // Padding to the right must come before the copying of rows below, which takes whole
    // destination rows including their padded columns.
    for (int32_t y = 0; y < hc; ++y) {
        uint8_t* dp = rowOf(d, y);
        for (int32_t x = wc; x < d.width; ++x)
            dp[x] = dp[wc - 1];
    }
    for (int32_t y = hc; y < d.height; ++y)
        std::memcpy(rowOf(d, y), rowOf(d, hc - 1), static_cast<std::size_t>(d.width));
}

// ---------------------------------------------------------------------------
// Method 2: decimation.

void decimateRow(const uint8_t* __restrict s, uint8_t* __restrict d, int32_t n)
{
    const __m128i mask = _mm_set1_epi16(0x00FF);
    int32_t x = 0;
    for (; x + 16 <= n; x += 16) {
        // Masking leaves the even byte of each 16-bit lane. Its value is at most 255, so the
        // saturating pack only narrows and never clips.
        const __m128i a = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 2 * x)), mask);
        const __m128i b = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 2 * x + 16)), mask);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), _mm_packus_epi16(a, b));
    }
    for (; x < n; ++x)
        d[x] = s[2 * x];
}

// Takes even columns of even rows, and the source's last column and row for anything beyond half
// its size. A 7-pixel row scaled to 4 gives columns 0, 2, 4 and 6, the last one from the padding.
void scaleDecimate(const ImageU8& d, const ImageU8& s)
{
    const int32_t w = s.width;
    const int32_t h = s.height;
    const int32_t n = minOf(w / 2, d.width);
    const int32_t m = minOf(h / 2, d.height);
    for (int32_t y = 0; y < d.height; ++y) {
        const uint8_t* sp = rowOf(s, y < m ? 2 * y : h - 1);
        uint8_t* dp = rowOf(d, y);
        decimateRow(sp, dp, n);
        const uint8_t last = sp[w - 1];
        for (int32_t x = n; x < d.width; ++x)
            dp[x] = last;
    }
}

// ---------------------------------------------------------------------------
// Method 5: 2 x 2 box.

void box2Row(const uint8_t* __restrict a, const uint8_t* __restrict b, uint8_t* __restrict d, int32_t n)
{
    const __m128i mask = _mm_set1_epi16(0x00FF);
    int32_t x = 0;
    for (; x + 16 <= n; x += 16) {
        const __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 2 * x));
        const __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 2 * x + 16));
        const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 2 * x));
        const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 2 * x + 16));
        const __m128i s0 = _mm_add_epi16(_mm_add_epi16(_mm_and_si128(a0, mask), _mm_srli_epi16(a0, 8)),
                                         _mm_add_epi16(_mm_and_si128(b0, mask), _mm_srli_epi16(b0, 8)));
        const __m128i s1 = _mm_add_epi16(_mm_add_epi16(_mm_and_si128(a1, mask), _mm_srli_epi16(a1, 8)),
                                         _mm_add_epi16(_mm_and_si128(b1, mask), _mm_srli_epi16(b1, 8)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x),
                         _mm_packus_epi16(_mm_srli_epi16(s0, 2), _mm_srli_epi16(s1, 2)));
    }
    for (; x < n; ++x)
        d[x] = static_cast<uint8_t>((a[2 * x] + a[2 * x + 1] + b[2 * x] + b[2 * x + 1]) >> 2);
}

// Where no full block is left, it averages the pixels that exist: two vertically at the right
// edge, two horizontally in the bottom row, and the single corner pixel unaveraged.
void scaleBox2(const ImageU8& d, const ImageU8& s)
{
    const int32_t w = s.width;
    const int32_t h = s.height;
    const int32_t n = minOf(w / 2, d.width);
    const int32_t m = minOf(h / 2, d.height);
    for (int32_t y = 0; y < m; ++y) {
        const uint8_t* a = rowOf(s, 2 * y);
        const uint8_t* b = a + s.stride;
        uint8_t* dp = rowOf(d, y);
        box2Row(a, b, dp, n);
        // Uses the last source column alone. With an even width that column has already
        // contributed to a block, and is used again only if the destination is wider than half the
        // source.
        const uint8_t edge = static_cast<uint8_t>((a[w - 1] + b[w - 1]) >> 1);
        for (int32_t x = n; x < d.width; ++x)
            dp[x] = edge;
    }
    // Row m is built once from the last source row, and further rows are copies of it. This also
    // covers a source one row high, where m is 0 and the loop above does not run.
    if (m < d.height) {
        const uint8_t* last = rowOf(s, h - 1);
        uint8_t* dp = rowOf(d, m);
        for (int32_t x = 0; x < n; ++x)
            dp[x] = static_cast<uint8_t>((last[2 * x] + last[2 * x + 1]) >> 1);
        for (int32_t x = n; x < d.width; ++x)
            dp[x] = last[w - 1];
        for (int32_t y = m + 1; y < d.height; ++y)
            std::memcpy(rowOf(d, y), dp, static_cast<std::size_t>(d.width));
    }
}

// ---------------------------------------------------------------------------
// 3 x 3 box blur with mirrored borders (column -1 reads column 1, column w
// reads column w - 2; a one-pixel-wide image reads its only column).

void blurRows(const ImageU8& s, uint8_t* out, uint16_t* vsum)
{
    const int32_t w = s.width;
    const int32_t h = s.height;
    const int32_t low = w > 1 ? 1 : 0;
    const int32_t high = w > 1 ? w - 2 : 0;
    uint16_t* v = vsum + 1;  // v[-1] and v[w] hold the mirrored columns
    const __m128i zero = _mm_setzero_si128();
    const __m128i nineth = _mm_set1_epi16(7282);  // floor(x * 7282 / 65536) == x / 9 for x <= 2295
    for (int32_t y = 0; y < h; ++y) {
        // Mirrors vertically as well: row 0 uses row 1 as its upper neighbour and the last row
        // uses row h - 2 as its lower one. A single row stands in for all three.
        const int32_t ya = y > 0 ? y - 1 : (h > 1 ? 1 : 0);
        const int32_t yb = y + 1 < h ? y + 1 : (h > 1 ? h - 2 : 0);
        const uint8_t* __restrict r0 = rowOf(s, ya);
        const uint8_t* __restrict r1 = rowOf(s, y);
        const uint8_t* __restrict r2 = rowOf(s, yb);
        int32_t x = 0;
        for (; x + 16 <= w; x += 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + x));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r1 + x));
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r2 + x));
            const __m128i lo = _mm_add_epi16(_mm_add_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero)),
                                             _mm_unpacklo_epi8(c, zero));
            const __m128i hi = _mm_add_epi16(_mm_add_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero)),
                                             _mm_unpackhi_epi8(c, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(v + x), lo);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(v + x + 8), hi);
        }
        for (; x < w; ++x)
            v[x] = static_cast<uint16_t>(r0[x] + r1[x] + r2[x]);
        // The mirrored ends can be set only once the sums are complete, since they copy v[1] and
        // v[w - 2]. The horizontal pass below reads them as ordinary neighbours, so it needs no
        // edge cases.
        v[-1] = v[low];
        v[w] = v[high];
        uint8_t* __restrict o = out + static_cast<std::ptrdiff_t>(y) * s.stride;
        x = 0;
        for (; x + 16 <= w; x += 16) {
            // A column sum is at most 765 and three of them at most 2295, which is the range in
            // which the multiplication by 7282 equals division by 9. For 9 the product 65538 has
            // high half 1, as required.
            const __m128i s0 = _mm_add_epi16(
                _mm_add_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v + x - 1)),
                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + x))),
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + x + 1)));
            // For the last full step these loads reach v[x + 16], at most v[w], the final entry of
            // the buffer.
            const __m128i s1 = _mm_add_epi16(
                _mm_add_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v + x + 7)),
                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + x + 8))),
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + x + 9)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + x),
                             _mm_packus_epi16(_mm_mulhi_epu16(s0, nineth), _mm_mulhi_epu16(s1, nineth)));
        }
        for (; x < w; ++x)
            o[x] = static_cast<uint8_t>((v[x - 1] + v[x] + v[x + 1]) / 9);
    }
}

// AVX2 counterpart of blurRows with the same buffer needs and the same mirroring. It sums 16
// columns per step but blurs 32, so up to 31 pixels of a row fall to the scalar tail.
__attribute__((target("avx2"))) void blurRowsAvx2(const ImageU8& s, uint8_t* out, uint16_t* vsum)
{
    const int32_t w = s.width;
    const int32_t h = s.height;
    const int32_t low = w > 1 ? 1 : 0;
    const int32_t high = w > 1 ? w - 2 : 0;
    uint16_t* v = vsum + 1;
    const __m256i nineth = _mm256_set1_epi16(7282);
    for (int32_t y = 0; y < h; ++y) {
        const int32_t ya = y > 0 ? y - 1 : (h > 1 ? 1 : 0);
        const int32_t yb = y + 1 < h ? y + 1 : (h > 1 ? h - 2 : 0);
        const uint8_t* __restrict r0 = rowOf(s, ya);
        const uint8_t* __restrict r1 = rowOf(s, y);
        const uint8_t* __restrict r2 = rowOf(s, yb);
        int32_t x = 0;
        for (; x + 16 <= w; x += 16) {
            const __m256i a = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + x)));
            const __m256i b = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r1 + x)));
            const __m256i c = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r2 + x)));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(v + x), _mm256_add_epi16(_mm256_add_epi16(a, b), c));
        }
        for (; x < w; ++x)
            v[x] = static_cast<uint16_t>(r0[x] + r1[x] + r2[x]);
        v[-1] = v[low];
        v[w] = v[high];
        uint8_t* __restrict o = out + static_cast<std::ptrdiff_t>(y) * s.stride;
        x = 0;
        for (; x + 32 <= w; x += 32) {
            const __m256i s0 = _mm256_add_epi16(
                _mm256_add_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(v + x - 1)),
                                 _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v + x))),
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v + x + 1)));
            const __m256i s1 = _mm256_add_epi16(
                _mm256_add_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(v + x + 15)),
                                 _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v + x + 16))),
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v + x + 17)));
            const __m256i packed =
                _mm256_packus_epi16(_mm256_mulhi_epu16(s0, nineth), _mm256_mulhi_epu16(s1, nineth));
            // The 256-bit pack works within each 128-bit half and leaves the 8-byte groups in the
            // order s0 low, s1 low, s0 high, s1 high. Selector 0xD8 swaps the middle two to
            // restore pixel order.
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + x), _mm256_permute4x64_epi64(packed, 0xD8));
        }
        for (; x < w; ++x)
            o[x] = static_cast<uint8_t>((v[x - 1] + v[x] + v[x + 1]) / 9);
    }
}

// ---------------------------------------------------------------------------
// Method 4 in one pass: only the blurred pixels that the decimation keeps are
// computed (even columns of even rows, the last column and the last row).

// Three-row sums of source row y into v[0, w), with the mirrored columns at
// v[-1] and v[w].
void columnSums(const ImageU8& s, int32_t y, uint16_t* v)
{
    const int32_t w = s.width;
    const int32_t h = s.height;
    const int32_t ya = y > 0 ? y - 1 : (h > 1 ? 1 : 0);
    const int32_t yb = y + 1 < h ? y + 1 : (h > 1 ? h - 2 : 0);
    const uint8_t* __restrict r0 = rowOf(s, ya);
    const uint8_t* __restrict r1 = rowOf(s, y);
    const uint8_t* __restrict r2 = rowOf(s, yb);
    const __m128i zero = _mm_setzero_si128();
    int32_t x = 0;
    for (; x + 16 <= w; x += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + x));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r1 + x));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r2 + x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(v + x),
                         _mm_add_epi16(_mm_add_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero)),
                                       _mm_unpacklo_epi8(c, zero)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(v + x + 8),
                         _mm_add_epi16(_mm_add_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero)),
                                       _mm_unpackhi_epi8(c, zero)));
    }
    for (; x < w; ++x)
        v[x] = static_cast<uint16_t>(r0[x] + r1[x] + r2[x]);
    // Has to follow the sums, because it copies finished entries. At width 1 both neighbours are
    // v[0], so the blur reduces to that column's own average.
    v[-1] = v[w > 1 ? 1 : 0];
    v[w] = v[w > 1 ? w - 2 : 0];
}

// Four sums v[2k - 1] + v[2k] + v[2k + 1] as 32-bit lanes, from the pairs at
// p (v[2k], v[2k + 1]) and p - 1 (v[2k - 1], v[2k]).
inline __m128i evenTriples4(const uint16_t* p)
{
    const __m128i low = _mm_set1_epi32(0xFFFF);
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p - 1));
    // Masking p's lanes gives v[2k], shifting them gives v[2k + 1], and masking the lanes loaded
    // from p - 1 gives v[2k - 1]. At k = 0 that last one is the mirrored entry v[-1].
    return _mm_add_epi32(_mm_add_epi32(_mm_and_si128(a, low), _mm_srli_epi32(a, 16)), _mm_and_si128(c, low));
}

// d[x] = (v[2x - 1] + v[2x] + v[2x + 1]) / 9 for x < n, then the blurred last
// column for the columns up to width.
void blurredEvenColumns(const uint16_t* v, int32_t w, uint8_t* __restrict d, int32_t n, int32_t width)
{
    const __m128i nineth = _mm_set1_epi16(7282);  // floor(x * 7282 / 65536) == x / 9 for x <= 2295
    int32_t x = 0;
    for (; x + 16 <= n; x += 16) {
        const uint16_t* p = v + 2 * x;
        // The signed pack to 16 bits cannot saturate, since a triple sum is at most 2295.
        const __m128i s0 = _mm_packs_epi32(evenTriples4(p), evenTriples4(p + 8));
        const __m128i s1 = _mm_packs_epi32(evenTriples4(p + 16), evenTriples4(p + 24));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x),
                         _mm_packus_epi16(_mm_mulhi_epu16(s0, nineth), _mm_mulhi_epu16(s1, nineth)));
    }
    for (; x < n; ++x)
        d[x] = static_cast<uint8_t>((v[2 * x - 1] + v[2 * x] + v[2 * x + 1]) / 9);
    // The last column is computed only when padding is needed. Its right neighbour is v[w], so a
    // width of 1 reads v[-1], v[0] and v[1], all of them equal.
    if (n < width) {
        const uint8_t last = static_cast<uint8_t>((v[w - 2] + v[w - 1] + v[w]) / 9);
        for (x = n; x < width; ++x)
            d[x] = last;
    }
}

// Same contract as columnSums. Widening 16 bytes straight to 16 lanes keeps the columns in order,
// so no reordering is needed before the store.
__attribute__((target("avx2"))) void columnSumsAvx2(const ImageU8& s, int32_t y, uint16_t* v)
{
    const int32_t w = s.width;
    const int32_t h = s.height;
    const int32_t ya = y > 0 ? y - 1 : (h > 1 ? 1 : 0);
    const int32_t yb = y + 1 < h ? y + 1 : (h > 1 ? h - 2 : 0);
    const uint8_t* __restrict r0 = rowOf(s, ya);
    const uint8_t* __restrict r1 = rowOf(s, y);
    const uint8_t* __restrict r2 = rowOf(s, yb);
    int32_t x = 0;
    for (; x + 16 <= w; x += 16) {
        const __m256i a = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + x)));
        const __m256i b = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r1 + x)));
        const __m256i c = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r2 + x)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(v + x), _mm256_add_epi16(_mm256_add_epi16(a, b), c));
    }
    for (; x < w; ++x)
        v[x] = static_cast<uint16_t>(r0[x] + r1[x] + r2[x]);
    v[-1] = v[w > 1 ? 1 : 0];
    v[w] = v[w > 1 ? w - 2 : 0];
}

// Eight-lane form of evenTriples4: it covers 16 entries from p and also reads p[-1].
__attribute__((target("avx2"))) inline __m256i evenTriples8(const uint16_t* p)
{
    const __m256i low = _mm256_set1_epi32(0xFFFF);
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p - 1));
    return _mm256_add_epi32(_mm256_add_epi32(_mm256_and_si256(a, low), _mm256_srli_epi32(a, 16)),
                            _mm256_and_si256(c, low));
}

__attribute__((target("avx2"))) void blurredEvenColumnsAvx2(const uint16_t* v, int32_t w, uint8_t* __restrict d,
                                                            int32_t n, int32_t width)
{
    const __m256i nineth = _mm256_set1_epi16(7282);
    // Two packs within 128-bit halves leave the 4-byte groups of the four inputs interleaved, all
    // low groups before all high ones. This order pairs each low group with its high one, 0 with
    // 4, 1 with 5 and so on.
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    int32_t x = 0;
    for (; x + 32 <= n; x += 32) {
        const uint16_t* p = v + 2 * x;
        const __m256i s01 = _mm256_packs_epi32(evenTriples8(p), evenTriples8(p + 16));
        const __m256i s23 = _mm256_packs_epi32(evenTriples8(p + 32), evenTriples8(p + 48));
        const __m256i bytes =
            _mm256_packus_epi16(_mm256_mulhi_epu16(s01, nineth), _mm256_mulhi_epu16(s23, nineth));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + x), _mm256_permutevar8x32_epi32(bytes, order));
    }
    // The 128-bit version finishes the row and does the padding. Moving v forward by 2x and
    // cutting w by 2x leaves v + w at the same entry, so it still finds the true last column.
    blurredEvenColumns(v + 2 * x, w - 2 * x, d + x, n - x, width - x);
}

// Gives the same pixels as boxBlur followed by scaleDecimate, without storing a blurred image. One
// row of sums is enough because each output row is independent and refills the buffer completely.
int scaleBlurDecimate(const ImageU8& d, const ImageU8& s)
{
    const int32_t w = s.width;
    const int32_t h = s.height;
    const int32_t n = minOf(w / 2, d.width);
    const int32_t m = minOf(h / 2, d.height);
    std::unique_ptr<uint16_t[]> vsum(new (std::nothrow) uint16_t[static_cast<std::size_t>(w) + 2]);
    if (!vsum)
        return 2;
    uint16_t* v = vsum.get() + 1;
    const bool avx2 = cpuHasAvx2();
    // Sums and output must be produced together for each row, as the next call overwrites the
    // shared v. The CPU check is made once, outside, and both branches use the same buffer layout.
    auto row = [&](int32_t sourceRow, uint8_t* out) {
        if (avx2) {
            columnSumsAvx2(s, sourceRow, v);
            blurredEvenColumnsAvx2(v, w, out, n, d.width);
        } else {
            columnSums(s, sourceRow, v);
            blurredEvenColumns(v, w, out, n, d.width);
        }
    };
    for (int32_t y = 0; y < m; ++y)
        row(2 * y, rowOf(d, y));
    // Rows beyond half the source height show the blurred last source row. It is computed once and
    // then copied.
    if (m < d.height) {
        row(h - 1, rowOf(d, m));
        for (int32_t y = m + 1; y < d.height; ++y)
            std::memcpy(rowOf(d, y), rowOf(d, m), static_cast<std::size_t>(d.width));
    }
    return 0;
}

// Writes source stride times height as the span of out, with padding bytes between rows left
// untouched. Returns 2 if the row buffer cannot be allocated.
int boxBlur(const ImageU8& s, uint8_t* out)
{
    std::unique_ptr<uint16_t[]> vsum(new (std::nothrow) uint16_t[static_cast<std::size_t>(s.width) + 2]);
    if (!vsum)
        return 2;
    if (cpuHasAvx2())
        blurRowsAvx2(s, out, vsum.get());
    else
        blurRows(s, out, vsum.get());
    return 0;
}

}  // namespace

// Checks run in the order source, destination, size, method, so a destination that is too small
// reports 2 even for an unknown method, which reports 1. Apart from the size check, only nearest
// neighbour uses scale; the other methods have fixed ratios.
int scaleImage(ImageU8* destination, const ImageU8* source, float scale, int32_t method, void* scratch,
               std::size_t scratchSize)
{
    int rc = validateImageU8(source);
    if (rc != 0)
        return rc;
    rc = validateImageU8(destination);
    if (rc != 0)
        return rc;
    // The destination may be larger than the rounded size but not smaller. A scale of 0 saturates
    // the required size and always ends here.
    if (destination->width < roundedSize(source->width, scale) || destination->height < roundedSize(source->height, scale))
        return 2;
    // Computed in 64 bits, because stride times height can exceed 32 bits.
    const uint64_t plane = static_cast<uint64_t>(source->stride) * static_cast<uint64_t>(source->height);
    switch (method) {
    case SM_NEAREST:
        return scaleNearest(*destination, *source, scale);
    case SM_TWO_THIRDS:
        scaleTwoThirds(*destination, *source);
        return 0;
    case SM_DECIMATE:
        scaleDecimate(*destination, *source);
        return 0;
    case SM_BOX2:
        scaleBox2(*destination, *source);
        return 0;
    case SM_BLUR_TWO_THIRDS:
    case SM_BLUR_DECIMATE: {
        // The caller must provide two source planes for the blur with two thirds and one for the
        // blur with decimation. For stride 640 and height 480 that is 614400 or 307200 bytes.
        const uint64_t need = method == SM_BLUR_TWO_THIRDS ? 2 * plane : plane;
        if (!scratch || scratchSize < need)
            return 2;
        if (method == SM_BLUR_DECIMATE)
            return scaleBlurDecimate(*destination, *source);
        // The header only borrows the scratch memory. It repeats the source's stride because
        // boxBlur spaces its output rows by that value.
        ImageU8 blurred{static_cast<uint8_t*>(scratch), source->width, source->height, source->stride};
        rc = boxBlur(*source, blurred.data);
        if (rc != 0)
            return rc;
        scaleTwoThirds(*destination, blurred);
        return 0;
    }
    default:
        return 1;
    }
}

// 16-bit scaling that supports only the 2 x 2 box and treats edges as scaleBox2 does. An
// unsupported method gives 1, but only after validation and the size check have passed.
int scaleImageU16(ImageU16* destination, const ImageU16* source, float scale, int32_t method)
{
    int rc = validateImageU16(source);
    if (rc != 0)
        return rc;
    rc = validateImageU16(destination);
    if (rc != 0)
        return rc;
    if (destination->width < roundedSize(source->width, scale) || destination->height < roundedSize(source->height, scale))
        return 2;
    if (method != SM_BOX2)
        return 1;
    const ImageU16& s = *source;
    const ImageU16& d = *destination;
    const int32_t w = s.width;
    const int32_t h = s.height;
    const int32_t n = minOf(w / 2, d.width);
    const int32_t m = minOf(h / 2, d.height);
    for (int32_t y = 0; y < d.height; ++y) {
        uint16_t* __restrict dp = rowOf(d, y);
        if (y < m) {
            const uint16_t* __restrict a = rowOf(s, 2 * y);
            const uint16_t* __restrict b = rowOf(s, 2 * y + 1);
            // Four 16-bit values can add up to 262140, so the sum is formed in 32 bits before the
            // shift.
            for (int32_t x = 0; x < n; ++x)
                dp[x] = static_cast<uint16_t>((static_cast<uint32_t>(a[2 * x]) + a[2 * x + 1] + b[2 * x] + b[2 * x + 1]) >> 2);
            const uint16_t edge = static_cast<uint16_t>((static_cast<uint32_t>(a[w - 1]) + b[w - 1]) >> 1);
            for (int32_t x = n; x < d.width; ++x)
                dp[x] = edge;
        } else {
            const uint16_t* __restrict last = rowOf(s, h - 1);
            for (int32_t x = 0; x < n; ++x)
                dp[x] = static_cast<uint16_t>((static_cast<uint32_t>(last[2 * x]) + last[2 * x + 1]) >> 1);
            for (int32_t x = n; x < d.width; ++x)
                dp[x] = last[w - 1];
        }
    }
    return 0;
}

// Returns 0 for a usable pyramid, 4 for a null pyramid or missing levels, 3 for sizes that do not
// fit, 6 for no levels or an unsupported method and scale, and otherwise the code from image
// validation. Image and size errors are found first, so they hide a wrong method.
int validatePyramid(const Pyramid* pyramid)
{
    if (!pyramid)
        return 4;
    if (pyramid->levelCount > 0 && !pyramid->levels)
        return 4;
    const float scale = pyramid->scale;
    for (int32_t i = 0; i < pyramid->levelCount; ++i) {
        const ImageU8* level = &pyramid->levels[i];
        const int rc = validateImageU8(level);
        if (rc != 0)
            return rc;
        // A zero scale has no level sizes; the method check below rejects or accepts it.
        if (i >= 1 && scale != 0.0f) {
            const ImageU8* above = &pyramid->levels[i - 1];
            // Each level is measured against the level directly above it, not against level 0,
            // because that is the image it will be scaled from.
            if (level->width < roundedSize(above->width, scale) || level->height < roundedSize(above->height, scale))
                return 3;
        }
    }
    if (pyramid->levelCount <= 0)
        return 6;
    const int32_t method = pyramid->method;
    // The fixed-ratio methods accept only their exact scale, and 1.5 and 2.0 are exact in float,
    // so == is reliable. SM_BOX2 is absent, so a pyramid cannot use it although scaleImage can.
    const bool ok = (method == SM_NEAREST && scale != 0.0f) ||
                    ((method == SM_TWO_THIRDS || method == SM_BLUR_TWO_THIRDS) && scale == 1.5f) ||
                    ((method == SM_DECIMATE || method == SM_BLUR_DECIMATE) && scale == 2.0f);
    if (!ok)
        return 6;
    // Limits the depth: scale to the power of the level count may not exceed the longer side of
    // level 0. For 640 x 480 at scale 2, nine levels give 512 and pass, while ten give 1024 and
    // fail.
    const float total = static_cast<float>(std::pow(static_cast<double>(scale), static_cast<double>(pyramid->levelCount)));
    const int32_t w0 = pyramid->levels[0].width;
    const int32_t h0 = pyramid->levels[0].height;
    if (total > static_cast<float>(w0 > h0 ? w0 : h0))
        return 3;
    return 0;
}

// Validates the pyramid before touching its levels, fills level 0 and then derives each level from
// the one before. If a step fails, its code is returned and the levels already written stay as
// they are.
int buildImagePyramid(Pyramid* pyramid, const ImageU8* source, void* scratch, std::size_t scratchSize)
{
    int rc = validatePyramid(pyramid);
    if (rc != 0)
        return rc;
    rc = validateImageU8(source);
    if (rc != 0)
        return rc;
    ImageU8* level0 = &pyramid->levels[0];
    if (level0->width != source->width || level0->height != source->height)
        return 2;
    // The source may be level 0 itself, or another header for the same pixels, and then nothing is
    // copied. A separate header must have the same stride in either case.
    if (source != level0) {
        if (level0->stride != source->stride)
            return 2;
        if (level0->data != source->data)
            copyImage(level0, source);
    }
    // Ascending order is essential, since level i reads the finished level i - 1. All levels share
    // one scratch buffer, so for the blur methods it must suffice for the largest plane scaled
    // from, normally level 0.
    for (int32_t i = 1; i < pyramid->levelCount; ++i) {
        rc = scaleImage(&pyramid->levels[i], &pyramid->levels[i - 1], pyramid->scale, pyramid->method, scratch,
                        scratchSize);
        if (rc != 0)
            return rc;
    }
    return 0;
}

}  // namespace vision
}  // namespace trelvo
