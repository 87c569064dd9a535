/*
 * Detects corners by the FAST segment test: a pixel qualifies when 9 consecutive pixels of the 16
 * on a circle around it are all brighter, or all darker, than it by more than a threshold.
 * detect() runs scan() to collect candidates in row order, scores each one, and lets finish() thin
 * them by non-maximum suppression and add polarity and a direction vector. The scored candidates
 * stay in candidateBuffer, so redetect() can raise the threshold without reading the image again,
 * provided canRedetect() agrees. Buffers and offsets are members shared by these calls, so one
 * object must not be used by two threads at once.
 */
#include "Tracking/Features/Fast.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Tracking/Features/FastRowAvx2.h"
#include "Tracking/Features/FastRowKernel.h"

namespace trelvo {
namespace tracking {

// The circle has radius 3 and is listed in order around it, so neighbouring indices are
// neighbouring pixels. Entry k + 8 is the exact opposite of entry k, for example (3, 0) at 4 and
// (-3, 0) at 12; computeCentroidVectors relies on this.
const int8_t Fast::kCircleDx[16] = {0, 1, 2, 3, 3, 3, 2, 1, 0, -1, -2, -3, -3, -3, -2, -1};
const int8_t Fast::kCircleDy[16] = {3, 3, 2, 1, 0, -1, -2, -3, -3, -3, -2, -1, 0, 1, 2, 3};

namespace {

// True when the 16-bit circle mask holds 9 consecutive set bits, cyclically.
inline bool hasArc9(uint32_t mask16)
{
    // Doubling the mask turns an arc that wraps past position 15 into a plain run: bits 12 to 15
    // and 0 to 4 become bits 12 to 20, and r ends with bit 12 set. The input must have nothing
    // above bit 15.
    const uint32_t m = mask16 | (mask16 << 16);
    uint32_t r = m & (m >> 1);  // runs of 2
    r &= r >> 2;                // 4
    r &= r >> 4;                // 8
    r &= m >> 8;                // 9
    return r != 0;
}

// Largest over the 16 cyclic arcs of 9 of the smallest value in the arc.
inline int maxArcMin(const int* v)
{
    // Starts below any possible difference, the smallest being -255.
    int best = -1024;
    for (int s = 0; s < 16; ++s) {
        int m = v[s];
        for (int j = 1; j < 9; ++j)
            m = std::min(m, v[(s + j) & 15]);
        best = std::max(best, m);
    }
    return best;
}

#if defined(__SSE2__)
// Vector operations for the row kernel template, 16 bytes at a time. Additions and subtractions
// marked sat clamp to 0 and 255, while gt compares bytes as signed, so values above 127 count as
// negative there. movemask returns one bit per lane, the lowest for the first pixel.
struct Sse2 {
    using Reg = __m128i;
    static constexpr int kLanes = 16;
    static Reg set1(int v) { return _mm_set1_epi8(static_cast<char>(static_cast<unsigned char>(v))); }
    static Reg zero() { return _mm_setzero_si128(); }
    static Reg load(const unsigned char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static Reg bxor(Reg a, Reg b) { return _mm_xor_si128(a, b); }
    static Reg band(Reg a, Reg b) { return _mm_and_si128(a, b); }
    static Reg bor(Reg a, Reg b) { return _mm_or_si128(a, b); }
    static Reg addsat(Reg a, Reg b) { return _mm_adds_epu8(a, b); }
    static Reg subsat(Reg a, Reg b) { return _mm_subs_epu8(a, b); }
    static Reg sub(Reg a, Reg b) { return _mm_sub_epi8(a, b); }
    static Reg gt(Reg a, Reg b) { return _mm_cmpgt_epi8(a, b); }
    static Reg eq(Reg a, Reg b) { return _mm_cmpeq_epi8(a, b); }
    static Reg maxu(Reg a, Reg b) { return _mm_max_epu8(a, b); }
    static unsigned movemask(Reg a) { return static_cast<unsigned>(_mm_movemask_epi8(a)); }
};
#endif

bool processorHasAvx2()
{
#if defined(__x86_64__)
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
#else
    return false;
#endif
}

}  // namespace

// Both buffers get their full size once. Suppression never yields more corners than it was given,
// so the result buffer needs no more room than the candidate buffer.
Fast::Fast()
    : offsets(), candidateBuffer(kMaxCorners), resultBuffer(kMaxCorners), useAvx2(processorHasAvx2())
{
    for (int k = 0; k < 8; ++k) {
        weights[k] = kCircleDx[k];
        weights[8 + k] = kCircleDy[k];
    }
}

Fast::~Fast() = default;

// Turns the circle into byte offsets from the centre pixel. With a pitch of 640, position 0 is
// 1920, position 4 is 3 and position 8 is -1920. The offsets fit one pitch only, so scan() and
// polarityAt() set them again for their image.
void Fast::setRowPitch(int32_t pitch)
{
    for (int k = 0; k < 16; ++k)
        offsets[k] = kCircleDy[k] * pitch + kCircleDx[k];
}

// Repeats the segment test on the stored circle values, without the image. Both comparisons are
// strict: with centre 100 and threshold 20, an arc needs values of at least 121 or at most 79.
bool Fast::isCorner(const FastCorner& corner, int32_t threshold)
{
    const int c = corner.centre;
    uint32_t bright = 0, dark = 0;
    for (int k = 0; k < 16; ++k) {
        const int v = corner.circle[k];
        bright |= static_cast<uint32_t>(v > c + threshold) << k;
        dark |= static_cast<uint32_t>(v < c - threshold) << k;
    }
    return hasArc9(bright) || hasArc9(dark);
}

#if defined(__SSE2__)
namespace {

// Cyclic rotation by r lanes of 16 values held as lanes 0-7 in a, 8-15 in b.
template <int R>
inline void rotate16(__m128i a, __m128i b, __m128i& ra, __m128i& rb)
{
    // Afterwards lane i holds the value of position (i + R) mod 16. The lanes shifted out of one
    // register are filled from the other, which closes the circle.
    ra = _mm_or_si128(_mm_srli_si128(a, 2 * R), _mm_slli_si128(b, 16 - 2 * R));
    rb = _mm_or_si128(_mm_srli_si128(b, 2 * R), _mm_slli_si128(a, 16 - 2 * R));
}

inline int horizontalMax(__m128i v)
{
    v = _mm_max_epi16(v, _mm_srli_si128(v, 8));
    v = _mm_max_epi16(v, _mm_srli_si128(v, 4));
    v = _mm_max_epi16(v, _mm_srli_si128(v, 2));
    // The low 32 bits still contain a second lane; narrowing to int16_t drops it and restores the
    // sign, as the maximum can be negative.
    return static_cast<int16_t>(_mm_cvtsi128_si32(v));
}

inline int horizontalMin(__m128i v)
{
    v = _mm_min_epi16(v, _mm_srli_si128(v, 8));
    v = _mm_min_epi16(v, _mm_srli_si128(v, 4));
    v = _mm_min_epi16(v, _mm_srli_si128(v, 2));
    return static_cast<int16_t>(_mm_cvtsi128_si32(v));
}

}  // namespace
#endif

// Returns the largest threshold at which the segment test still holds, limited to startValue to
// 254. With centre 100 and a best arc whose weakest pixel is 130, the arc minimum is 30 and the
// score 29: 130 > 129 holds, 130 > 130 does not. A flat patch gives -1 and so returns startValue.
int32_t Fast::cornerScore(const FastCorner& corner, int32_t startValue)
{
    // The segment test holds at b exactly when some arc has all differences
    // above b, so the bisection's answer is the best arc minimum less one.
    int s = 0;
#if defined(__SSE2__)
    // d = circle - centre; the best arc minimum of d (brighter) and of -d
    // (darker, the negated smallest arc maximum of d).
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(corner.circle));
    const __m128i zero = _mm_setzero_si128();
    const __m128i c = _mm_set1_epi16(corner.centre);
    const __m128i d0 = _mm_sub_epi16(_mm_unpacklo_epi8(bytes, zero), c);
    const __m128i d1 = _mm_sub_epi16(_mm_unpackhi_epi8(bytes, zero), c);
    __m128i r0, r1;
    // Each round combines every position with the one already covered arc length further on, so
    // the minima and maxima span 2, then 4, then 8 positions. The order matters: rotating by 2 is
    // right only once pairs are complete, and by 4 only once fours are.
    rotate16<1>(d0, d1, r0, r1);
    __m128i mn0 = _mm_min_epi16(d0, r0), mn1 = _mm_min_epi16(d1, r1);
    __m128i mx0 = _mm_max_epi16(d0, r0), mx1 = _mm_max_epi16(d1, r1);
    rotate16<2>(mn0, mn1, r0, r1);
    mn0 = _mm_min_epi16(mn0, r0);
    mn1 = _mm_min_epi16(mn1, r1);
    rotate16<2>(mx0, mx1, r0, r1);
    mx0 = _mm_max_epi16(mx0, r0);
    mx1 = _mm_max_epi16(mx1, r1);
    rotate16<4>(mn0, mn1, r0, r1);
    mn0 = _mm_min_epi16(mn0, r0);
    mn1 = _mm_min_epi16(mn1, r1);
    rotate16<4>(mx0, mx1, r0, r1);
    mx0 = _mm_max_epi16(mx0, r0);
    mx1 = _mm_max_epi16(mx1, r1);
    // Arcs of 9: the 8 from k and position k + 8 (the other register).
    mn0 = _mm_min_epi16(mn0, d1);
    mn1 = _mm_min_epi16(mn1, d0);
    mx0 = _mm_max_epi16(mx0, d1);
    mx1 = _mm_max_epi16(mx1, d0);
    const int bright = horizontalMax(_mm_max_epi16(mn0, mn1));
    // A darker arc is as good as its least dark pixel, which is the arc's maximum of d; the
    // smallest such maximum, negated, is the best darker margin.
    const int dark = -horizontalMin(_mm_min_epi16(mx0, mx1));
    s = std::max(bright, dark) - 1;
#else
    int up[16], down[16];
    for (int k = 0; k < 16; ++k) {
        up[k] = corner.circle[k] - corner.centre;
        down[k] = corner.centre - corner.circle[k];
    }
    s = std::max(maxArcMin(up), maxArcMin(down)) - 1;
#endif
    return std::max(startValue, std::min(s, 254));
}

// Collects the pixels that pass the segment test, row by row and left to right, an order
// nonMaxSuppression depends on. A candidate too many for the buffer ends the scan with kMaxCorners
// - 1, which detect() reads as an incomplete list. Masked is a template parameter, so the unmasked
// scan carries no mask test.
template <bool Masked>
int32_t Fast::scan(const graphics::const_Image& image, int32_t threshold, const graphics::const_Image* mask)
{
    const int32_t w = image.getWidth();
    const int32_t h = image.getHeight();
    const std::ptrdiff_t stride = image.getStride();
    setRowPitch(static_cast<int32_t>(stride));
    const unsigned char* data = image.getData();
    const unsigned char* maskData = Masked ? mask->getData() : nullptr;
    const std::ptrdiff_t maskStride = Masked ? mask->getStride() : 0;
    long off[16];
    for (int k = 0; k < 16; ++k)
        off[k] = offsets[k];
    const std::ptrdiff_t o0 = off[0], o4 = off[4], o8 = off[8], o12 = off[12];

    FastCorner* out = candidateBuffer.data();
    int32_t n = 0;
    // Stores the candidate at p; false when the buffer would overflow.
    const auto push = [&](const unsigned char* p, int32_t x, int32_t y) {
        if (n == kMaxCorners)
            return false;
        // Copies the centre and circle out of the image, so scoring, polarity and vectors work
        // later without it. The score is not set here; detect() fills it in.
        FastCorner& r = out[n++];
        r.x = x;
        r.y = y;
        r.centre = p[0];
        for (int k = 0; k < 16; ++k)
            r.circle[k] = p[off[k]];
        return true;
    };

    // Whole vectors of positions through the row kernel, the rest one by one.
    const bool vector = threshold >= 0 && threshold <= 255;
    // Room for every column of a row, so the kernels can write their hits unchecked; a negative
    // width counts as zero.
    rowColumns.resize(static_cast<std::size_t>(w > 0 ? w : 0) + 1);
    int* xs = rowColumns.data();

    // The circle reaches 3 pixels from its centre, so the border must be at least that wide for
    // p[off[k]] to stay inside the image. Images too small for it skip the loops and give no
    // candidates.
    const int32_t x0 = kBorder, x1 = w - kBorder;
    for (int32_t y = kBorder; y < h - kBorder; ++y) {
        const unsigned char* row = data + y * stride;
        const unsigned char* maskRow = Masked ? maskData + y * maskStride : nullptr;
        int32_t x = x0;
        // Thresholds outside 0 to 255 do not fit the kernels' byte lanes and go through the
        // integer loop below. Each stage continues at the x where the one before stopped, which
        // keeps the columns ascending.
        if (vector) {
            int found = 0;
#if defined(__x86_64__)
            if (useAvx2)
                found = fastRowCandidatesAvx2(row, maskRow, x, x1, off, threshold, xs);
#endif
#if defined(__SSE2__)
            found += fastkernel::rowCandidates<Sse2>(row, maskRow, x, x1, off, threshold, xs + found);
#endif
            for (int i = 0; i < found; ++i)
                if (!push(row + xs[i], xs[i], y))
                    return kMaxCorners - 1;  // the buffer would overflow: stop here
        }
        for (; x < x1; ++x) {
            // Only the centre pixel needs a non-zero mask value; circle pixels are read whatever
            // their mask says.
            if (Masked && maskRow[x] == 0)
                continue;
            const unsigned char* p = row + x;
            const int c = p[0];
            const int hi = c + threshold;
            const int lo = c - threshold;
            // Any arc of 9 holds position 0 or 8, and position 4 or 12.
            const int a0 = p[o0], a4 = p[o4], a8 = p[o8], a12 = p[o12];
            const bool maybeBright = (a0 > hi || a8 > hi) && (a4 > hi || a12 > hi);
            const bool maybeDark = (a0 < lo || a8 < lo) && (a4 < lo || a12 < lo);
            if (!maybeBright && !maybeDark)
                continue;
            uint32_t bright = 0, dark = 0;
            for (int k = 0; k < 16; ++k) {
                const int v = p[off[k]];
                bright |= static_cast<uint32_t>(v > hi) << k;
                dark |= static_cast<uint32_t>(v < lo) << k;
            }
            if (!hasArc9(bright) && !hasArc9(dark))
                continue;
            if (!push(p, x, y))
                return kMaxCorners - 1;  // the buffer would overflow: stop here
        }
    }
    return n;
}

int32_t Fast::segmentTest(const graphics::const_Image& image, int32_t threshold)
{
    return scan<false>(image, threshold, nullptr);
}

int32_t Fast::segmentTestMasked(const graphics::const_Image& image, int32_t threshold,
                                const graphics::const_Image& mask)
{
    return scan<true>(image, threshold, &mask);
}

// Keeps a candidate when none of its eight neighbours beats its score. The input must be sorted by
// row, then by column, with x of at least 1 and scores of at least 0, since -1 marks an empty
// column. Suppressed candidates still count as neighbours: in a run of 10, 20, 30 only 30
// survives. out needs room for n entries.
int32_t Fast::nonMaxSuppression(const FastCorner* c, int32_t n, FastCorner* out)
{
    if (n <= 0)
        return 0;
    // Scores of the rows above, at and below the current one by column (-1
    // where there is no candidate). A neighbour at (x - 1, y) is the previous
    // candidate and one at (x + 1, y) the next, so the row lines give the
    // same decisions as the list: ties go to the left or upper candidate.
    int32_t maxX = 0;
    for (int32_t i = 0; i < n; ++i)
        maxX = std::max(maxX, c[i].x);
    // One column beyond the largest x, so that reading x + 1 stays inside the line.
    const std::size_t width = static_cast<std::size_t>(maxX) + 2;
    rowIndex.assign(3 * width, -1);
    int32_t* lines[3] = {rowIndex.data(), rowIndex.data() + width, rowIndex.data() + 2 * width};
    const auto groupEnd = [&](int32_t b) {
        int32_t e = b;
        while (e < n && c[e].y == c[b].y)
            ++e;
        return e;
    };
    const auto fill = [&](int32_t* line, int32_t b, int32_t e, bool set) {
        for (int32_t i = b; i < e; ++i)
            line[c[i].x] = set ? c[i].score : -1;
    };

    int32_t* above = lines[0];
    int32_t* here = lines[1];
    int32_t* below = lines[2];
    // Starting at -2 keeps a first group in row 0 from taking row -1 for a filled line above.
    int32_t aboveB = 0, aboveE = 0, aboveRow = -2;
    int32_t b = 0, e = groupEnd(0);
    fill(here, b, e, true);
    int32_t kept = 0;
    while (b < n) {
        const int32_t row = c[b].y;
        const int32_t nb = e, ne = nb < n ? groupEnd(nb) : nb;
        const bool hasBelow = nb < n && c[nb].y == row + 1;
        if (hasBelow)
            fill(below, nb, ne, true);
        const bool hasAbove = aboveRow == row - 1;
        for (int32_t i = b; i < e; ++i) {
            const int32_t x = c[i].x, sc = c[i].score;
            // Strict on the left and above, not strict on the right and below, so equal neighbours
            // leave exactly one of the pair. For score 20 at x = 10 and x = 11, the left one
            // passes 20 <= 20 and the right one fails 20 < 20.
            bool keep = here[x - 1] < sc && here[x + 1] <= sc;
            if (keep && hasAbove)
                keep = above[x - 1] < sc && above[x] < sc && above[x + 1] < sc;
            if (keep && hasBelow)
                keep = below[x - 1] <= sc && below[x] <= sc && below[x + 1] <= sc;
            if (keep)
                out[kept++] = c[i];
        }
        // Move down one row group.
        fill(above, aboveB, aboveE, false);
        // The line just reset to -1 is recycled. If the next row was already filled as below, it
        // becomes here and the free line takes its place; after a gap, the free line is filled
        // with the next group and below is still empty.
        int32_t* freed = above;
        above = here;
        aboveB = b;
        aboveE = e;
        aboveRow = row;
        if (hasBelow) {
            here = below;
            below = freed;
        } else {
            here = freed;
            if (nb < n)
                fill(here, nb, ne, true);
        }
        b = nb;
        e = ne;
    }
    return kept;
}

// Counts the circle pixels strictly brighter than the centre. For a non-negative threshold this
// separates the two kinds: a bright arc gives at least 9, a dark one at most 7.
void Fast::computePolarity(FastCorner* corners, int32_t number)
{
    for (int32_t i = 0; i < number; ++i) {
        int brighter = 0;
        for (int k = 0; k < 16; ++k)
            brighter += corners[i].circle[k] > corners[i].centre;
        corners[i].polarity = brighter > 8 ? 1 : 0;
    }
}

// Sums the circle offsets weighted by intensity, so the vector points to the brighter side.
// Subtracting opposite pixels covers all 16 positions in 8 steps. Each sum is at most 15 * 255 =
// 3825 in size, and 3825 / 32 = 119 fits int8_t; the division truncates towards zero.
void Fast::computeCentroidVectors(FastCorner* corners, int32_t number)
{
    for (int32_t i = 0; i < number; ++i) {
        int sx = 0, sy = 0;
        for (int k = 0; k < 8; ++k) {
            const int d = corners[i].circle[k] - corners[i].circle[k + 8];
            sx += kCircleDx[k] * d;
            sy += kCircleDy[k] * d;
        }
        corners[i].vx = static_cast<int8_t>(sx / 32);
        corners[i].vy = static_cast<int8_t>(sy / 32);
    }
}

// Suppression comes first, so polarity and vectors are computed for the survivors alone. The
// returned array belongs to this object and is overwritten by the next detect() or redetect().
const FastCorner* Fast::finish(int32_t n, int32_t& count)
{
    count = nonMaxSuppression(candidateBuffer.data(), n, resultBuffer.data());
    computePolarity(resultBuffer.data(), count);
    computeCentroidVectors(resultBuffer.data(), count);
    return resultBuffer.data();
}

// An image without data or not of one byte per pixel, or a mask without data or of another size,
// gives count 0 and a valid pointer. The held state is reset before these checks, so a refused
// call leaves nothing to redetect.
const FastCorner* Fast::detect(const graphics::const_Image& image, int32_t threshold, int32_t& count,
                               const graphics::const_Image* mask)
{
    count = 0;
    heldCandidates = 0;
    heldComplete = false;
    if (!image.getData() || image.getBytesPerPixel() != 1)
        return resultBuffer.data();
    int32_t n = 0;
    if (mask) {
        if (!mask->getData() || mask->getWidth() != image.getWidth() || mask->getHeight() != image.getHeight())
            return resultBuffer.data();
        n = segmentTestMasked(image, threshold, *mask);
    } else {
        n = segmentTest(image, threshold);
    }
    FastCorner* cand = candidateBuffer.data();
    for (int32_t i = 0; i < n; ++i)
        cand[i].score = cornerScore(cand[i], 0);
    heldCandidates = n;
    heldThreshold = threshold;
    // A list cut short by the buffer lacks corners further down the image, and a higher threshold
    // could not bring them back.
    heldComplete = n < kMaxCorners - 1;
    return finish(n, count);
}

// Raising the threshold only removes candidates, so the held list suffices; lowering it would need
// pixels that were never stored. A negative held threshold is refused because scores are raised to
// at least 0, which would let pixels that fail at threshold 0 pass there.
bool Fast::canRedetect(int32_t threshold) const
{
    return heldComplete && heldThreshold >= 0 && threshold >= heldThreshold;
}

// Call it only when canRedetect(threshold) is true. Since a score is the highest threshold a
// candidate passes, score >= threshold repeats the segment test exactly. The list is compacted in
// place, which keeps its order but drops the weaker candidates for good, so later calls can only
// raise the threshold further.
const FastCorner* Fast::redetect(int32_t threshold, int32_t& count)
{
    FastCorner* cand = candidateBuffer.data();
    int32_t n = 0;
    for (int32_t i = 0; i < heldCandidates; ++i)
        if (cand[i].score >= threshold)
            cand[n++] = cand[i];
    heldCandidates = n;
    heldThreshold = threshold;
    return finish(n, count);
}

// Applies the rule of computePolarity straight to the image. Nothing is checked: the image must
// hold one byte per pixel and (x, y) must lie at least 3 pixels from every edge.
uint8_t Fast::polarityAt(const graphics::const_Image& image, int32_t x, int32_t y)
{
    setRowPitch(image.getStride());
    const unsigned char* p = image.getData() + static_cast<std::ptrdiff_t>(y) * image.getStride() + x;
    int brighter = 0;
    for (int k = 0; k < 16; ++k)
        brighter += p[offsets[k]] > p[0];
    return brighter > 8 ? 1 : 0;
}

}  // namespace tracking
}  // namespace trelvo
