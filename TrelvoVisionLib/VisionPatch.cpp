/*
 * Locates a small template in an image, warps an image through an affine matrix, and straightens a
 * set of three axes. The search scores the start window, then moves around it in a spiral and
 * keeps the smallest brightness-corrected sum of absolute differences; 8 x 8 templates normally
 * take a faster path that has to visit positions in the same order. The warp uses the forward
 * matrix to find the columns to draw in each destination row and the inverse to find where those
 * pixels come from. Three row routines, scalar, SSE2 and AVX2, share one fixed-point blend and
 * must agree.
 */
#include "TrelvoVisionLib/VisionPatch.h"

#include "TrelvoVisionLib/VisionCpu.h"
#include "TrelvoVisionLib/VisionGather.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <immintrin.h>
#include <limits>

namespace trelvo {
namespace vision {

namespace {

// sadAt, sad8x8 and the window sums read eight bytes per row whatever the template's width field
// says, which is why searchPatch refuses other widths.
constexpr int32_t kPatchWidth = 8;

inline const uint8_t* pixelAt(const ImageU8& im, int32_t x, int32_t y)
{
    return im.data + static_cast<std::ptrdiff_t>(y) * im.stride + x;
}

// Float to int as the processor's truncating conversion does it: values
// outside the int range (and NaN) become INT_MIN.
inline int32_t truncToInt(float v)
{
    // Written as a negated range test so that NaN, which fails both comparisons, is caught too.
    // Matching the processor's conversion matters because warpRowScalar finishes the rows that the
    // vector routines begin.
    if (!(v >= -2147483648.0f && v < 2147483648.0f))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

// Sum over the template of |image - template - offset|, each difference
// first clamped to the 16-bit range. SSE2 on 8-pixel rows: the saturating
// 16-bit subtraction is that clamp; a clamped -32768 counts 32768.
int64_t sadAt(const ImageU8& im, const ImageU8& t, int32_t u, int32_t v, int32_t offset)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i ones = _mm_set1_epi16(1);
    const __m128i lowest = _mm_set1_epi16(-32768);
    const __m128i shift = _mm_set1_epi16(static_cast<int16_t>(std::max(-32768, std::min(32767, offset))));
    // An offset beyond 16 bits would need a second clamp, and a template of
    // thousands of rows could overflow the 32-bit lanes: the plain loop.
    if (offset < -32768 || offset > 32767 || t.height > 4096) {
        int64_t total = 0;
        for (int32_t r = 0; r < t.height; ++r) {
            const uint8_t* a = pixelAt(im, u, v + r);
            const uint8_t* b = pixelAt(t, 0, r);
            for (int k = 0; k < kPatchWidth; ++k) {
                int32_t d = static_cast<int32_t>(a[k]) - b[k] - offset;
                d = d < -32768 ? -32768 : (d > 32767 ? 32767 : d);
                total += d < 0 ? -d : d;
            }
        }
        return total;
    }
    __m128i sums = zero;
    for (int32_t r = 0; r < t.height; ++r) {
        const __m128i* rowA = reinterpret_cast<const __m128i*>(pixelAt(im, u, v + r));
        const __m128i* rowB = reinterpret_cast<const __m128i*>(pixelAt(t, 0, r));
        const __m128i a = _mm_unpacklo_epi8(_mm_loadl_epi64(rowA), zero);
        const __m128i b = _mm_unpacklo_epi8(_mm_loadl_epi64(rowB), zero);
        const __m128i d = _mm_subs_epi16(_mm_sub_epi16(a, b), shift);
        // Negating -32768 with saturation gives 32767, so the magnitude comes out one short there;
        // extra holds a 1 in just those lanes and makes up the difference.
        const __m128i magnitude = _mm_max_epi16(d, _mm_subs_epi16(zero, d));
        const __m128i extra = _mm_srli_epi16(_mm_cmpeq_epi16(d, lowest), 15);
        // The multiply-add by ones joins neighbouring 16-bit values into 32-bit lanes. A lane
        // gains at most 65536 per row, so 4096 rows reach 2^28 and fit.
        sums = _mm_add_epi32(sums, _mm_add_epi32(_mm_madd_epi16(magnitude, ones), _mm_madd_epi16(extra, ones)));
    }
    alignas(16) int32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), sums);
    return static_cast<int64_t>(lanes[0]) + lanes[1] + lanes[2] + lanes[3];
}

int64_t rowSum8(const ImageU8& im, int32_t u, int32_t v)
{
    const uint8_t* p = pixelAt(im, u, v);
    int64_t s = 0;
    for (int k = 0; k < kPatchWidth; ++k)
        s += p[k];
    return s;
}

int64_t columnSum(const ImageU8& im, int32_t u, int32_t v, int32_t h)
{
    int64_t s = 0;
    for (int32_t r = 0; r < h; ++r)
        s += *pixelAt(im, u, v + r);
    return s;
}

constexpr int32_t kMaxSearchRadius = 5;

struct Offset {
    int8_t dx;
    int8_t dy;
};

// The search positions around the centre in spiral order, ring by ring: one
// step down, 2r - 1 left, 2r up, 2r right, 2r down. A smaller radius takes a
// prefix.
struct SpiralOrder {
    // Ring r has 8r positions, so five rings give 120 = 11 * 11 - 1; the centre is left out
    // because searchPatch scores it beforehand.
    Offset at[(2 * kMaxSearchRadius + 1) * (2 * kMaxSearchRadius + 1) - 1];

    constexpr SpiralOrder() : at()
    {
        int n = 0;
        int x = 0;
        int y = 0;
        auto walk = [&](int steps, int sx, int sy) {
            for (int i = 0; i < steps; ++i) {
                x += sx;
                y += sy;
                at[n].dx = static_cast<int8_t>(x);
                at[n].dy = static_cast<int8_t>(y);
                ++n;
            }
        };
        // Ring 1 visits (0,1), (-1,1), (-1,0), (-1,-1), (0,-1), (1,-1), (1,0), (1,1). A ring ends
        // at its lower right corner, from where the next ring's step down begins.
        for (int ring = 1; ring <= kMaxSearchRadius; ++ring) {
            walk(1, 0, 1);
            walk(2 * ring - 1, -1, 0);
            walk(2 * ring, 0, -1);
            walk(2 * ring, 1, 0);
            walk(2 * ring, 0, 1);
        }
    }
};

// Built at compile time; its order has to stay equal to the walk at the end of searchPatch, or
// ties would be settled differently on the two paths.
constexpr SpiralOrder kSpiral;

// |image - shifted template| over an 8 x 8 window at top-left (u, v); the
// template rows already carry the brightness offset (no clamping needed).
inline int32_t sad8x8(const ImageU8& im, const __m128i* shiftedTemplate, int32_t u, int32_t v)
{
    const __m128i zero = _mm_setzero_si128();
    __m128i sums = zero;
    const uint8_t* row = pixelAt(im, u, v);
    for (int r = 0; r < kPatchWidth; ++r, row += im.stride) {
        const __m128i a = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row)), zero);
        const __m128i d = _mm_sub_epi16(a, shiftedTemplate[r]);
        // With shifted template values between -255 and 510 a difference is at most 510, so eight
        // rows add up to at most 4080 per lane and 16 bits suffice.
        sums = _mm_add_epi16(sums, _mm_max_epi16(d, _mm_sub_epi16(zero, d)));
    }
    sums = _mm_madd_epi16(sums, _mm_set1_epi16(1));
    sums = _mm_add_epi32(sums, _mm_shuffle_epi32(sums, _MM_SHUFFLE(1, 0, 3, 2)));
    sums = _mm_add_epi32(sums, _mm_shuffle_epi32(sums, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtsi128_si32(sums);
}

// The spiral search of an 8 x 8 template with a brightness offset of at
// most 255 (so no difference reaches the 16-bit limits): every window sum
// of the search square comes from one pass over its pixels, then the
// positions are visited in spiral order with the same pruning and ties as
// the stepwise walk.
void spiralSearch8x8(const ImageU8& im, const ImageU8& t, int32_t cx, int32_t cy, int32_t reach, int32_t sumIn,
                     int32_t offset, int32_t& bestX, int32_t& bestY, int64_t& bestSum, int64_t& bestSad)
{
    constexpr int32_t kSide = 2 * kMaxSearchRadius + 1;
    constexpr int32_t kSpan = kSide + kPatchWidth - 1;
    const int32_t side = 2 * reach + 1;
    const int32_t span = side + kPatchWidth - 1;
    // base is the top-left pixel of the window shifted by -reach both ways, so sums[dy + reach][dx
    // + reach] belongs to offset (dx, dy).
    const uint8_t* base = pixelAt(im, cx - kPatchWidth / 2 - reach, cy - kPatchWidth / 2 - reach);
    int32_t rowSums[kSpan][kSide];
    for (int32_t r = 0; r < span; ++r) {
        const uint8_t* p = base + static_cast<std::ptrdiff_t>(r) * im.stride;
        int32_t s = p[0] + p[1] + p[2] + p[3] + p[4] + p[5] + p[6] + p[7];
        rowSums[r][0] = s;
        for (int32_t k = 1; k < side; ++k) {
            // Sliding one pixel right adds the entering pixel and drops the leaving one: for k = 1
            // that is p[8] in and p[0] out.
            s += p[k + 7] - p[k - 1];
            rowSums[r][k] = s;
        }
    }
    int32_t sums[kSide][kSide];
    for (int32_t k = 0; k < side; ++k) {
        int32_t s = 0;
        for (int32_t r = 0; r < kPatchWidth; ++r)
            s += rowSums[r][k];
        sums[0][k] = s;
        for (int32_t r = 1; r < side; ++r) {
            s += rowSums[r + 7][k] - rowSums[r - 1][k];
            sums[r][k] = s;
        }
    }
    __m128i shifted[kPatchWidth];
    const __m128i shift = _mm_set1_epi16(static_cast<int16_t>(offset));
    for (int r = 0; r < kPatchWidth; ++r)
        shifted[r] = _mm_add_epi16(
            _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pixelAt(t, 0, r))), _mm_setzero_si128()),
            shift);
    const int32_t u0 = cx - kPatchWidth / 2;
    const int32_t v0 = cy - kPatchWidth / 2;
    const int32_t count = side * side - 1;
    for (int32_t i = 0; i < count; ++i) {
        const Offset o = kSpiral.at[i];
        const int32_t s = sums[o.dy + reach][o.dx + reach];
        // The gap between this window's sum and the incoming one serves as a cheap estimate of the
        // difference; above the best SAD the pixel comparison is skipped. With sumIn 6400 and a
        // best of 300, a window sum of 6800 is passed over, while 6700 is still compared.
        const int64_t bound = static_cast<int64_t>(s) - sumIn;
        if ((bound < 0 ? -bound : bound) > bestSad)
            continue;
        const int32_t d = sad8x8(im, shifted, u0 + o.dx, v0 + o.dy);
        // Strictly smaller, so among equal scores the position visited first stays, the centre
        // before all others.
        if (d < bestSad) {
            bestSad = d;
            bestX = cx + o.dx;
            bestY = cy + o.dy;
            bestSum = s;
        }
    }
}

struct Corner {
    float x;
    float y;
    int32_t ix;
    int32_t iy;
};

Corner mapCorner(const float* m, int32_t cx, int32_t cy)
{
    const float x = static_cast<float>(cx);
    const float y = static_cast<float>(cy);
    const float d = m[6] * x + m[7] * y + m[8];
    // A denominator near zero sends the corner to (0, 0) instead of dividing by it.
    const float f = std::fabs(static_cast<double>(d)) > 0.00001 ? 1.0f / d : 0.0f;
    Corner c;
    c.x = (m[0] * x + m[1] * y + m[2]) * f;
    c.y = (m[3] * x + m[4] * y + m[5]) * f;
    c.ix = truncToInt(c.x);
    c.iy = truncToInt(c.y);
    return c;
}

inline bool between(int32_t v, int32_t a, int32_t b)
{
    return a <= b ? (v >= a && v <= b) : (v >= b && v <= a);
}

}  // namespace

// Looks for the patch within radius of (*x, *y), the window's centre. *windowSum is read as the
// brightness sum to compare against and, with x, y and sad, is overwritten by the result on
// success; a refusal leaves all four untouched. After the start window, the square around it is
// searched by spiralSearch8x8 or by stepping rows and columns in and out of a running sum.
int searchPatch(const ImageU8* image, const ImageU8* patch, int32_t patchSum, int32_t radius, int32_t* x,
                int32_t* y, int32_t* windowSum, int32_t* sad)
{
    if (!image || !patch || !x || !y || !windowSum || !sad || !image->data || !patch->data)
        return 4;
    const int32_t iw = image->width;
    const int32_t ih = image->height;
    const int32_t tw = patch->width;
    const int32_t th = patch->height;
    if (iw < 0 || ih < 0)
        return 2;
    // Only 8-pixel-wide templates of positive height can be read safely.
    if (tw != kPatchWidth || th <= 0 || patch->stride < tw || image->stride < iw)
        return 2;
    if (iw < tw || ih < th)
        return 2;
    // At this limit a window sum is at most 8388608 * 255 = 2139095040, which still fits in 32
    // bits.
    if (static_cast<int64_t>(tw) * th > 0x800000)
        return 2;
    const int32_t cx = *x;
    const int32_t cy = *y;
    // The window spans cx - 4 to cx + 3, and cx may run from 4 to iw - 5, so the start window lies
    // inside the image.
    if (cx - tw / 2 < 0 || cx >= iw - tw / 2)
        return 2;
    if (cy - th / 2 < 0 || cy >= ih - th / 2)
        return 2;
    if (static_cast<uint32_t>(radius) > static_cast<uint32_t>(kMaxSearchRadius))
        return 2;
    if (patchSum < 0 || *windowSum < 0)
        return 2;

    const int32_t sumIn = *windowSum;
    const int32_t area = tw * th;
    // The mean brightness change, cut towards zero: sums of 6460 and 5760 over 64 pixels differ by
    // 700, giving 10. Taking it out of the differences makes a uniform change in lighting cost
    // little.
    const int32_t offset = static_cast<int16_t>((sumIn - static_cast<int64_t>(patchSum)) / area);

    int32_t u = cx - tw / 2;
    int32_t v = cy - th / 2;
    int64_t sum = 0;
    for (int32_t r = 0; r < th; ++r)
        sum += rowSum8(*image, u, v + r);

    int32_t bestX = cx;
    int32_t bestY = cy;
    int64_t bestSum = sum;
    int64_t bestSad = sadAt(*image, *patch, u, v, offset);

    int32_t reach = radius;
    // The square shrinks evenly until it fits the image: with iw = 20 and cx = 14, 20 - 4 - 14 - 1
    // = 1, so reach drops to 1 at most.
    reach = std::min(reach, iw - tw / 2 - cx - 1);
    reach = std::min(reach, cx - tw / 2);
    reach = std::min(reach, ih - th / 2 - cy - 1);
    reach = std::min(reach, cy - th / 2);

    if (th == kPatchWidth && reach > 0 && offset >= -255 && offset <= 255) {
        spiralSearch8x8(*image, *patch, cx, cy, reach, sumIn, offset, bestX, bestY, bestSum, bestSad);
        reach = 0;  // nothing left for the stepwise walk below
    }

    auto evaluate = [&](int32_t px, int32_t py) {
        // A pruned position still has its running sum updated by the step functions, as the next
        // position's sum is built from it.
        const int64_t bound = sum - sumIn;
        if ((bound < 0 ? -bound : bound) > bestSad)
            return;
        const int64_t s = sadAt(*image, *patch, u, v, offset);
        if (s < bestSad) {
            bestSad = s;
            bestX = px;
            bestY = py;
            bestSum = sum;
        }
    };
    int32_t px = cx;
    int32_t py = cy;
    auto stepDown = [&] {
        // Reads the entering and leaving rows at the old v, so the sum has to change before v
        // does; the row below the window exists because reach was cut to the image.
        sum += rowSum8(*image, u, v + th) - rowSum8(*image, u, v);
        ++v;
        ++py;
        evaluate(px, py);
    };
    auto stepUp = [&] {
        sum += rowSum8(*image, u, v - 1) - rowSum8(*image, u, v + th - 1);
        --v;
        --py;
        evaluate(px, py);
    };
    auto stepLeft = [&] {
        sum += columnSum(*image, u - 1, v, th) - columnSum(*image, u + tw - 1, v, th);
        --u;
        --px;
        evaluate(px, py);
    };
    auto stepRight = [&] {
        sum += columnSum(*image, u + tw, v, th) - columnSum(*image, u, v, th);
        ++u;
        ++px;
        evaluate(px, py);
    };
    for (int32_t ring = 1; ring <= reach; ++ring) {
        stepDown();
        for (int32_t i = 0; i < 2 * ring - 1; ++i)
            stepLeft();
        for (int32_t i = 0; i < 2 * ring; ++i)
            stepUp();
        for (int32_t i = 0; i < 2 * ring; ++i)
            stepRight();
        for (int32_t i = 0; i < 2 * ring; ++i)
            stepDown();
    }

    *x = bestX;
    *y = bestY;
    *windowSum = static_cast<int32_t>(bestSum);
    *sad = bestSad > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                         : static_cast<int32_t>(bestSad);
    return 0;
}

// Divides the adjugate by the determinant, taken down the first column from c0, c3 and c6, which
// also supply the first row of the result. diag(2, 4, 1) has determinant 8 and gives 4/8 = 0.5,
// 2/8 = 0.25 and 1. A near-zero or NaN determinant is refused and leaves inverse untouched.
int invertMatrix3(float* inverse, const float* m)
{
    if (!inverse || !m)
        return 1;
    const float c0 = m[4] * m[8] - m[5] * m[7];
    const float c3 = m[7] * m[2] - m[1] * m[8];
    const float c6 = m[5] * m[1] - m[4] * m[2];
    const float det = m[0] * c0 + m[3] * c3 + m[6] * c6;
    if (!(std::fabs(static_cast<double>(det)) > 0.00001))
        return 1;
    // Working in a local array lets inverse and m be the same matrix.
    float r[9];
    r[0] = c0 / det;
    r[1] = c3 / det;
    r[2] = c6 / det;
    r[3] = (m[5] * m[6] - m[3] * m[8]) / det;
    r[4] = (m[0] * m[8] - m[2] * m[6]) / det;
    r[5] = (m[2] * m[3] - m[0] * m[5]) / det;
    r[6] = (m[3] * m[7] - m[4] * m[6]) / det;
    r[7] = (m[1] * m[6] - m[0] * m[7]) / det;
    r[8] = (m[0] * m[4] - m[1] * m[3]) / det;
    std::memcpy(inverse, r, sizeof(r));
    return 0;
}

// Maps the source rectangle's corners forward through m and records for each destination row the
// half-open column range between the outline's leftmost and rightmost crossings. spans must hold
// height entries; rows without a crossing end up as 0, 0, which warpAffineBilinear skips.
void computeWarpSpans(RowSpan* spans, int32_t width, int32_t height, const float* m, int32_t x0, int32_t y0,
                      int32_t x1, int32_t y1)
{
    if (!spans || !m || height <= 0)
        return;
    const Corner c[4] = {mapCorner(m, x0, y0), mapCorner(m, x1, y0), mapCorner(m, x1, y1), mapCorner(m, x0, y1)};
    int32_t minX = c[0].ix, maxX = c[0].ix, minY = c[0].iy, maxY = c[0].iy;
    for (int i = 1; i < 4; ++i) {
        minX = std::min(minX, c[i].ix);
        maxX = std::max(maxX, c[i].ix);
        minY = std::min(minY, c[i].iy);
        maxY = std::max(maxY, c[i].iy);
    }
    // Clearing comes before the early exit so that a shape wholly outside leaves empty spans, not
    // old ones.
    for (int32_t y = 0; y < height; ++y)
        spans[y].begin = spans[y].end = 0;
    if (maxX < 0 || minX > width - 1 || maxY < 0 || minY > height - 1)
        return;
    static const int kEdges[4][2] = {{0, 1}, {1, 2}, {2, 3}, {0, 3}};
    const int32_t top = std::max(minY, 0);
    const int32_t bottom = std::min(maxY, height - 1);
    for (int32_t y = top; y <= bottom; ++y) {
        bool hit = false;
        int32_t lo = 0, hi = 0;
        auto take = [&](int32_t v) {
            if (!hit) {
                lo = hi = v;
                hit = true;
            } else {
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
        };
        for (const auto& e : kEdges) {
            const Corner& a = c[e[0]];
            const Corner& b = c[e[1]];
            if (a.x == b.x && a.y == b.y) {
                if (y == a.iy)
                    take(a.ix);
            } else if (a.y == b.y) {
                // A level edge would give a zero slope and a division by zero further down, so its
                // two ends settle the row and the remaining edges are not visited.
                if (y == a.iy) {
                    take(a.ix);
                    take(b.ix);
                    break;
                }
            } else if (a.x == b.x) {
                // An upright edge has no finite slope, so its column is taken directly.
                if (between(y, a.iy, b.iy))
                    take(a.ix);
            } else {
                // Solves the line equation for the row: from (0, 0) to (10, 20) the slope is 2 and
                // row 6 crosses at column 3. Rows and crossings beyond the edge's own ends are
                // dropped by the test below.
                const float k = (b.y - a.y) / (b.x - a.x);
                const int32_t xi = truncToInt((static_cast<float>(y) - (a.y - a.x * k)) / k);
                if (between(y, a.iy, b.iy) && between(xi, a.ix, b.ix))
                    take(xi);
            }
        }
        if (!hit || hi < 0 || lo > width - 1)
            continue;
        spans[y].begin = std::max(lo, 0);
        // hi is inclusive and end exclusive, hence the + 1: crossings at 3 and 9 give begin 3 and
        // end 10.
        spans[y].end = std::min(hi, width - 1) + 1;
    }
}

namespace {

// One destination pixel from its 22.10 fixed-point source position.
inline void warpPixel(const ImageU8& s, int32_t X, int32_t Y, uint8_t* q)
{
    const int32_t sw = s.width;
    const int32_t sh = s.height;
    // The shift rounds down, so a position just left of the image gives -1, not 0, and counts as
    // outside. 5.5 arrives as 5632 and splits into pixel 5 and fraction 512.
    const int32_t ix = X >> 10;
    const int32_t iy = Y >> 10;
    const int32_t fx = X & 1023;
    const int32_t fy = Y & 1023;
    // The unsigned comparison rejects negative positions as well; all four neighbours exist past
    // this test. With 100, 120 over 140, 200 and both fractions 512 the blend adds (10240 + 20480
    // + 10240) >> 10 = 40 and writes 140.
    if (static_cast<uint32_t>(ix) < static_cast<uint32_t>(sw - 1) &&
        static_cast<uint32_t>(iy) < static_cast<uint32_t>(sh - 1)) {
        const uint8_t* p = pixelAt(s, ix, iy);
        const int32_t p00 = p[0];
        const int32_t p01 = p[1];
        const int32_t p10 = p[s.stride];
        const int32_t p11 = p[s.stride + 1];
        *q = static_cast<uint8_t>(
            p00 + ((fx * (p01 - p00) + fy * (p10 - p00) + ((p11 - p01) - (p10 - p00)) * ((fx * fy) >> 10)) >> 10));
    } else if (ix == sw - 1) {
        // The last column has no right neighbour, so the blend is vertical only, and the bottom
        // right pixel is copied. A position fitting none of the branches leaves the destination
        // byte as it was.
        if (iy >= 0 && iy + 1 < sh) {
            const uint8_t* p = pixelAt(s, ix, iy);
            *q = static_cast<uint8_t>(p[0] + ((fy * (p[s.stride] - p[0])) >> 10));
        } else if (iy == sh - 1) {
            *q = *pixelAt(s, ix, iy);
        }
    } else if (iy == sh - 1 && ix >= 0 && ix < sw - 1) {
        const uint8_t* p = pixelAt(s, ix, iy);
        *q = static_cast<uint8_t>(p[0] + ((fx * (p[1] - p[0])) >> 10));
    }
}

void warpRowScalar(const ImageU8& s, const float* inv, float fy, uint8_t* __restrict out, int32_t begin, int32_t end)
{
    // The third matrix row is never read, so the result holds for inverses that end in 0, 0, 1.
    // The vector routines add the terms in this same order, since float sums depend on it and a
    // pixel must not change with the routine that draws it.
    const float ax = inv[1] * fy;
    const float ay = inv[4] * fy;
    for (int32_t x = begin; x < end; ++x) {
        const float fx = static_cast<float>(x);
        const float xs = inv[0] * fx + ax + inv[2];
        const float ys = inv[3] * fx + ay + inv[5];
        warpPixel(s, truncToInt(1024.0f * xs), truncToInt(1024.0f * ys), out + x);
    }
}

// Four pixels at a time with SSE2 only; lanes whose four neighbours are not
// all inside the source take the scalar rule. The products of the blend are
// formed by 16-bit multiply-adds, exact for these ranges (fractions below
// 1024, differences within +-510).
void warpRowSse2(const ImageU8& s, const float* inv, float fy, uint8_t* __restrict out, int32_t begin, int32_t end)
{
    const float ax = inv[1] * fy;
    const float ay = inv[4] * fy;
    const __m128 i0 = _mm_set1_ps(inv[0]);
    const __m128 i2 = _mm_set1_ps(inv[2]);
    const __m128 i3 = _mm_set1_ps(inv[3]);
    const __m128 i5 = _mm_set1_ps(inv[5]);
    const __m128 vax = _mm_set1_ps(ax);
    const __m128 vay = _mm_set1_ps(ay);
    const __m128 k1024 = _mm_set1_ps(1024.0f);
    const __m128i frac = _mm_set1_epi32(1023);
    const __m128i byte = _mm_set1_epi32(0xFF);
    const __m128i low16 = _mm_set1_epi32(0xFFFF);
    const __m128i minusOne = _mm_set1_epi32(-1);
    const __m128i lastX = _mm_set1_epi32(s.width - 1);
    const __m128i lastY = _mm_set1_epi32(s.height - 1);
    const bool shortRows = s.stride < 32768 && s.height < 32768;
    alignas(16) int32_t xs[4];
    alignas(16) int32_t ys[4];
    int32_t x = begin;
    for (; x + 4 <= end; x += 4) {
        const __m128 fx = _mm_cvtepi32_ps(_mm_add_epi32(_mm_set1_epi32(x), _mm_setr_epi32(0, 1, 2, 3)));
        const __m128 xsf = _mm_add_ps(_mm_add_ps(_mm_mul_ps(i0, fx), vax), i2);
        const __m128 ysf = _mm_add_ps(_mm_add_ps(_mm_mul_ps(i3, fx), vay), i5);
        // The conversion yields INT_MIN for what does not fit, the same as truncToInt; shifted
        // down it stays negative and fails the inside test.
        const __m128i X = _mm_cvttps_epi32(_mm_mul_ps(k1024, xsf));
        const __m128i Y = _mm_cvttps_epi32(_mm_mul_ps(k1024, ysf));
        const __m128i ix = _mm_srai_epi32(X, 10);
        const __m128i iy = _mm_srai_epi32(Y, 10);
        const __m128i inside =
            _mm_and_si128(_mm_and_si128(_mm_cmpgt_epi32(ix, minusOne), _mm_cmpgt_epi32(lastX, ix)),
                          _mm_and_si128(_mm_cmpgt_epi32(iy, minusOne), _mm_cmpgt_epi32(lastY, iy)));
        if (_mm_movemask_ps(_mm_castsi128_ps(inside)) != 0xF) {
            _mm_store_si128(reinterpret_cast<__m128i*>(xs), X);
            _mm_store_si128(reinterpret_cast<__m128i*>(ys), Y);
            for (int i = 0; i < 4; ++i)
                warpPixel(s, xs[i], ys[i], out + x + i);
            continue;
        }
        alignas(16) int32_t off[4];
        if (shortRows) {
            _mm_store_si128(reinterpret_cast<__m128i*>(off), pixelOffsets4(ix, iy, s.stride));
        } else {
            _mm_store_si128(reinterpret_cast<__m128i*>(xs), ix);
            _mm_store_si128(reinterpret_cast<__m128i*>(ys), iy);
            for (int i = 0; i < 4; ++i)
                off[i] = static_cast<int32_t>(pixelAt(s, xs[i], ys[i]) - s.data);
        }
        const __m128i q = loadNeighbourhoods4(s.data, s.stride, off);
        // A lane holds its upper left, upper right, lower left and lower right pixel from the
        // lowest byte up.
        const __m128i p00 = _mm_and_si128(q, byte);
        const __m128i p01 = _mm_and_si128(_mm_srli_epi32(q, 8), byte);
        const __m128i p10 = _mm_and_si128(_mm_srli_epi32(q, 16), byte);
        const __m128i p11 = _mm_srli_epi32(q, 24);
        const __m128i fxi = _mm_and_si128(X, frac);
        const __m128i fyi = _mm_and_si128(Y, frac);
        const __m128i d1 = _mm_sub_epi32(p01, p00);
        const __m128i d2 = _mm_sub_epi32(p10, p00);
        const __m128i d3 = _mm_sub_epi32(_mm_sub_epi32(p11, p01), d2);
        // Each 32-bit lane as a pair of 16-bit values: (fx, fy) . (d1, d2), (fx, 0) . (fy, 0), (fxy, 0) . (d3, 0).
        const __m128i fxfy = _mm_or_si128(fxi, _mm_slli_epi32(fyi, 16));
        // d1 may be negative and is masked so that its sign bits do not spill into d2's half; the
        // multiply-add reads both halves as signed, which restores the sign.
        const __m128i d12 = _mm_or_si128(_mm_and_si128(d1, low16), _mm_slli_epi32(d2, 16));
        const __m128i fxy = _mm_srai_epi32(_mm_madd_epi16(fxi, fyi), 10);
        const __m128i sum = _mm_add_epi32(_mm_madd_epi16(fxfy, d12), _mm_madd_epi16(fxy, _mm_and_si128(d3, low16)));
        const __m128i v = _mm_and_si128(_mm_add_epi32(p00, _mm_srai_epi32(sum, 10)), byte);
        const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(v, v), _mm_setzero_si128());
        const uint32_t bytes = static_cast<uint32_t>(_mm_cvtsi128_si32(packed));
        std::memcpy(out + x, &bytes, 4);
    }
    warpRowScalar(s, inv, fy, out, x, end);
}

// Eight pixels at a time; lanes whose four neighbours are not all safely
// inside the source (and whole groups near the end of the buffer) take the
// scalar rule. The float arithmetic is the scalar one, lane by lane.
__attribute__((target("avx2"))) void warpRowAvx2(const ImageU8& s, const float* inv, float fy,
                                                 uint8_t* __restrict out, int32_t begin, int32_t end)
{
    const float ax = inv[1] * fy;
    const float ay = inv[4] * fy;
    const __m256 i0 = _mm256_set1_ps(inv[0]);
    const __m256 i2 = _mm256_set1_ps(inv[2]);
    const __m256 i3 = _mm256_set1_ps(inv[3]);
    const __m256 i5 = _mm256_set1_ps(inv[5]);
    const __m256 vax = _mm256_set1_ps(ax);
    const __m256 vay = _mm256_set1_ps(ay);
    const __m256 k1024 = _mm256_set1_ps(1024.0f);
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i frac = _mm256_set1_epi32(1023);
    const __m256i byte = _mm256_set1_epi32(0xFF);
    const __m256i minusOne = _mm256_set1_epi32(-1);
    const __m256i lastX = _mm256_set1_epi32(s.width - 1);
    const __m256i lastY = _mm256_set1_epi32(s.height - 1);
    // In a source 100 wide, a lane on the last pair of rows needs ix of at most 96, so that the
    // read up to ix + 3 = 99 still ends in the row.
    const __m256i lastPairRow = _mm256_set1_epi32(s.height - 2);
    const __m256i wideEnough = _mm256_set1_epi32(s.width - 3);
    const __m256i stride = _mm256_set1_epi32(s.stride);
    const int* base0 = reinterpret_cast<const int*>(s.data);
    const int* base1 = reinterpret_cast<const int*>(s.data + s.stride);
    alignas(32) int32_t xs[8];
    alignas(32) int32_t ys[8];
    int32_t x = begin;
    for (; x + 8 <= end; x += 8) {
        const __m256 fx = _mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_set1_epi32(x), lanes));
        const __m256 xsf = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(i0, fx), vax), i2);
        const __m256 ysf = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(i3, fx), vay), i5);
        const __m256i X = _mm256_cvttps_epi32(_mm256_mul_ps(k1024, xsf));
        const __m256i Y = _mm256_cvttps_epi32(_mm256_mul_ps(k1024, ysf));
        const __m256i ix = _mm256_srai_epi32(X, 10);
        const __m256i iy = _mm256_srai_epi32(Y, 10);
        // Inside: 0 <= ix < w - 1, 0 <= iy < h - 1, and the 4-byte reads of the
        // second row stay in the buffer (iy < h - 2 or ix < w - 3).
        const __m256i inside = _mm256_and_si256(
            _mm256_and_si256(_mm256_cmpgt_epi32(ix, minusOne), _mm256_cmpgt_epi32(lastX, ix)),
            _mm256_and_si256(_mm256_and_si256(_mm256_cmpgt_epi32(iy, minusOne), _mm256_cmpgt_epi32(lastY, iy)),
                             _mm256_or_si256(_mm256_cmpgt_epi32(lastPairRow, iy), _mm256_cmpgt_epi32(wideEnough, ix))));
        if (_mm256_movemask_ps(_mm256_castsi256_ps(inside)) != 0xFF) {
            _mm256_store_si256(reinterpret_cast<__m256i*>(xs), X);
            _mm256_store_si256(reinterpret_cast<__m256i*>(ys), Y);
            for (int i = 0; i < 8; ++i)
                warpPixel(s, xs[i], ys[i], out + x + i);
            continue;
        }
        const __m256i off = _mm256_add_epi32(_mm256_mullo_epi32(iy, stride), ix);
        // A gather reads four bytes per lane, of which the lowest two are the pixel and its right
        // neighbour; the upper two are masked away.
        const __m256i g0 = _mm256_i32gather_epi32(base0, off, 1);
        const __m256i g1 = _mm256_i32gather_epi32(base1, off, 1);
        const __m256i p00 = _mm256_and_si256(g0, byte);
        const __m256i p01 = _mm256_and_si256(_mm256_srli_epi32(g0, 8), byte);
        const __m256i p10 = _mm256_and_si256(g1, byte);
        const __m256i p11 = _mm256_and_si256(_mm256_srli_epi32(g1, 8), byte);
        const __m256i fxi = _mm256_and_si256(X, frac);
        const __m256i fyi = _mm256_and_si256(Y, frac);
        const __m256i d1 = _mm256_sub_epi32(p01, p00);
        const __m256i d2 = _mm256_sub_epi32(p10, p00);
        const __m256i d3 = _mm256_sub_epi32(_mm256_sub_epi32(p11, p01), d2);
        const __m256i fxy = _mm256_srai_epi32(_mm256_mullo_epi32(fxi, fyi), 10);
        const __m256i sum = _mm256_add_epi32(_mm256_add_epi32(_mm256_mullo_epi32(fxi, d1), _mm256_mullo_epi32(fyi, d2)),
                                             _mm256_mullo_epi32(d3, fxy));
        const __m256i v = _mm256_and_si256(_mm256_add_epi32(p00, _mm256_srai_epi32(sum, 10)), byte);
        const __m256i packed16 = _mm256_packus_epi32(v, v);          // 0-3 0-3 | 4-7 4-7
        const __m256i packed8 = _mm256_packus_epi16(packed16, packed16);
        const uint32_t lo = static_cast<uint32_t>(_mm256_cvtsi256_si32(packed8));
        const uint32_t hi = static_cast<uint32_t>(_mm256_extract_epi32(packed8, 4));
        std::memcpy(out + x, &lo, 4);
        std::memcpy(out + x + 4, &hi, 4);
    }
    warpRowScalar(s, inv, fy, out, x, end);
}

}  // namespace

// Picks the row routine once per image and draws the columns given by spans, which must have an
// entry for each destination row. Destination pixels outside the spans keep their contents.
void warpAffineBilinear(ImageU8* destination, const ImageU8* source, const RowSpan* spans, const float* inv)
{
    if (!destination || !source || !spans || !inv || !destination->data || !source->data)
        return;
    // The vector paths address the source with 32-bit offsets.
    const bool vector = static_cast<int64_t>(source->stride) * source->height < (int64_t{1} << 31);
    const bool avx2 = vector && cpuHasAvx2();
    for (int32_t y = 0; y < destination->height; ++y) {
        // Spans are cut to the destination again, so ones not made by computeWarpSpans cannot
        // write outside a row.
        const int32_t begin = std::max(spans[y].begin, 0);
        const int32_t end = std::min(spans[y].end, destination->width);
        if (begin >= end)
            continue;
        uint8_t* out = destination->data + static_cast<std::ptrdiff_t>(y) * destination->stride;
        if (avx2)
            warpRowAvx2(*source, inv, static_cast<float>(y), out, begin, end);
        else if (vector)
            warpRowSse2(*source, inv, static_cast<float>(y), out, begin, end);
        else
            warpRowScalar(*source, inv, static_cast<float>(y), out, begin, end);
    }
}

// matrix maps source to destination: as it stands it gives the spans, inverted it tells where a
// destination pixel comes from. The corner arguments are inclusive source pixels, default to the
// whole source when null and are cut to it.
int warpPatch(ImageU8* destination, const ImageU8* source, RowSpan* spans, const float* matrix,
              const int32_t* sourceTopLeft, const int32_t* sourceBottomRight, bool affine)
{
    int rc = validateImageU8(destination);
    if (rc != 0)
        return rc;
    rc = validateImageU8(source);
    if (rc != 0)
        return rc;
    if (!spans || !matrix)
        return 4;
    if (!affine)
        return 2;
    float inv[9];
    if (invertMatrix3(inv, matrix) != 0)
        return 1;
    int32_t x0 = sourceTopLeft ? sourceTopLeft[0] : 0;
    int32_t y0 = sourceTopLeft ? sourceTopLeft[1] : 0;
    int32_t x1 = sourceBottomRight ? sourceBottomRight[0] : source->width - 1;
    int32_t y1 = sourceBottomRight ? sourceBottomRight[1] : source->height - 1;
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, source->width - 1);
    y1 = std::min(y1, source->height - 1);
    computeWarpSpans(spans, destination->width, destination->height, matrix, x0, y0, x1, y1);
    warpAffineBilinear(destination, source, spans, inv);
    return 0;
}

// Pulls three nearly perpendicular axes together in place: each is averaged with the cross product
// of the other two and scaled back to unit length until the tests pass. The products assume a
// right-handed a, b, c. After ten corrections without success it returns 1 with the axes as last
// changed.
int orthonormalizeAxes(float* a, float* b, float* c)
{
    if (!a || !b || !c)
        return 4;
    auto dot = [](const float* p, const float* q) { return p[0] * q[0] + p[1] * q[1] + p[2] * q[2]; };
    auto cross = [](const float* p, const float* q, float* r) {
        r[0] = p[1] * q[2] - p[2] * q[1];
        r[1] = p[2] * q[0] - p[0] * q[2];
        r[2] = p[0] * q[1] - p[1] * q[0];
    };
    auto normalise = [&](float* p) {
        // A zero-length axis turns into NaN here, which fails the later comparisons, so the loop
        // ends with code 1.
        const float len = std::sqrt(dot(p, p));
        p[0] /= len;
        p[1] /= len;
        p[2] /= len;
    };
    for (int iteration = 0;; ++iteration) {
        const float ab = dot(a, b);
        const float bc = dot(b, c);
        const float ca = dot(c, a);
        // Every axis must have unit length within the tolerance, from either side.
        auto unit = [&](const float* p) { return std::fabs(dot(p, p) - 1.0f) < 0.001f; };
        // A single cosine of 0.002 already fails, 0.000004 against 0.000001; the unit test accepts
        // squared lengths between 0.999 and 1.001.
        if (ab * ab + bc * bc + ca * ca < 0.000001 && unit(a) && unit(b) && unit(c))
            return 0;
        if (iteration == 10)
            return 1;
        float na[3], nb[3], nc[3];
        // All three products are formed from the old axes before any is changed. With a = (1, 0,
        // 0), b = (0.1, 1, 0), c = (0, 0, 1), one pass brings a . b from 0.1 to about 0.0001.
        cross(b, c, na);
        cross(c, a, nb);
        cross(a, b, nc);
        normalise(na);
        normalise(nb);
        normalise(nc);
        for (int i = 0; i < 3; ++i) {
            a[i] = (a[i] + na[i]) / 2.0f;
            b[i] = (b[i] + nb[i]) / 2.0f;
            c[i] = (c[i] + nc[i]) / 2.0f;
        }
        normalise(a);
        normalise(b);
        normalise(c);
    }
}

}  // namespace vision
}  // namespace trelvo
