#include "Tracking/Features/Fast.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace trelvo {
namespace tracking {

const int8_t Fast::kCircleDx[16] = {0, 1, 2, 3, 3, 3, 2, 1, 0, -1, -2, -3, -3, -3, -2, -1};
const int8_t Fast::kCircleDy[16] = {3, 3, 2, 1, 0, -1, -2, -3, -3, -3, -2, -1, 0, 1, 2, 3};

namespace {

// True when the 16-bit circle mask holds 9 consecutive set bits, cyclically.
inline bool hasArc9(uint32_t mask16)
{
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
    int best = -1024;
    for (int s = 0; s < 16; ++s) {
        int m = v[s];
        for (int j = 1; j < 9; ++j)
            m = std::min(m, v[(s + j) & 15]);
        best = std::max(best, m);
    }
    return best;
}

}  // namespace

Fast::Fast() : offsets(), candidateBuffer(kMaxCorners), resultBuffer(kMaxCorners)
{
    for (int k = 0; k < 8; ++k) {
        weights[k] = kCircleDx[k];
        weights[8 + k] = kCircleDy[k];
    }
}

Fast::~Fast() = default;

void Fast::setRowPitch(int32_t pitch)
{
    for (int k = 0; k < 16; ++k)
        offsets[k] = kCircleDy[k] * pitch + kCircleDx[k];
}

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
    ra = _mm_or_si128(_mm_srli_si128(a, 2 * R), _mm_slli_si128(b, 16 - 2 * R));
    rb = _mm_or_si128(_mm_srli_si128(b, 2 * R), _mm_slli_si128(a, 16 - 2 * R));
}

inline int horizontalMax(__m128i v)
{
    v = _mm_max_epi16(v, _mm_srli_si128(v, 8));
    v = _mm_max_epi16(v, _mm_srli_si128(v, 4));
    v = _mm_max_epi16(v, _mm_srli_si128(v, 2));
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
    std::ptrdiff_t off[16];
    for (int k = 0; k < 16; ++k)
        off[k] = offsets[k];
    const std::ptrdiff_t o0 = off[0], o4 = off[4], o8 = off[8], o12 = off[12];

    FastCorner* out = candidateBuffer.data();
    int32_t n = 0;
    // Stores the candidate at p; false when the buffer would overflow.
    const auto push = [&](const unsigned char* p, int32_t x, int32_t y) {
        if (n == kMaxCorners)
            return false;
        FastCorner& r = out[n++];
        r.x = x;
        r.y = y;
        r.centre = p[0];
        for (int k = 0; k < 16; ++k)
            r.circle[k] = p[off[k]];
        return true;
    };

#if defined(__SSE2__)
    // 16 positions at a time for thresholds a byte can hold: the same rule
    // with saturated c + t and c - t, and runs counted over 25 circle steps
    // (every cyclic arc of 9 lies within them).
    const bool vector = threshold >= 0 && threshold <= 255;
    const __m128i sign = _mm_set1_epi8(static_cast<char>(0x80));
    const __m128i tv = _mm_set1_epi8(static_cast<char>(static_cast<uint8_t>(vector ? threshold : 0)));
    const __m128i eight = _mm_set1_epi8(8);
    const __m128i zero = _mm_setzero_si128();
#endif

    const int32_t x0 = kBorder, x1 = w - kBorder;
    for (int32_t y = kBorder; y < h - kBorder; ++y) {
        const unsigned char* row = data + y * stride;
        const unsigned char* maskRow = Masked ? maskData + y * maskStride : nullptr;
        int32_t x = x0;
#if defined(__SSE2__)
        if (vector) {
            for (; x + 16 <= x1; x += 16) {
                const unsigned char* p = row + x;
                const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
                const __m128i hi = _mm_xor_si128(_mm_adds_epu8(c, tv), sign);
                const __m128i lo = _mm_xor_si128(_mm_subs_epu8(c, tv), sign);
                const auto at = [&](int k) {
                    return _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + off[k])), sign);
                };
                const __m128i a0 = at(0), a4 = at(4), a8 = at(8), a12 = at(12);
                const __m128i maybeBright =
                    _mm_and_si128(_mm_or_si128(_mm_cmpgt_epi8(a0, hi), _mm_cmpgt_epi8(a8, hi)),
                                  _mm_or_si128(_mm_cmpgt_epi8(a4, hi), _mm_cmpgt_epi8(a12, hi)));
                const __m128i maybeDark =
                    _mm_and_si128(_mm_or_si128(_mm_cmpgt_epi8(lo, a0), _mm_cmpgt_epi8(lo, a8)),
                                  _mm_or_si128(_mm_cmpgt_epi8(lo, a4), _mm_cmpgt_epi8(lo, a12)));
                int brightBits = _mm_movemask_epi8(maybeBright);
                int darkBits = _mm_movemask_epi8(maybeDark);
                if (Masked && (brightBits | darkBits)) {
                    const int keep = ~_mm_movemask_epi8(
                        _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(maskRow + x)), zero));
                    brightBits &= keep;
                    darkBits &= keep;
                }
                if (!(brightBits | darkBits))
                    continue;
                __m128i circle[16];
                _Pragma("GCC unroll 32")
                for (int k = 0; k < 16; ++k)
                    circle[k] = at(k);
                // Runs of 9 or more: the largest run count over 25 steps exceeds 8.
                const auto longRun = [&](bool dark) {
                    __m128i run = zero, best = zero;
                    _Pragma("GCC unroll 32")
                    for (int k = 0; k < 25; ++k) {
                        const __m128i a = circle[k & 15];
                        const __m128i m = dark ? _mm_cmpgt_epi8(lo, a) : _mm_cmpgt_epi8(a, hi);
                        run = _mm_and_si128(_mm_sub_epi8(run, m), m);
                        best = _mm_max_epu8(best, run);
                    }
                    return _mm_movemask_epi8(_mm_cmpgt_epi8(best, eight));
                };
                // An arc of 9 holds 4 cyclically consecutive even positions.
                const auto evenRun = [&](bool dark) {
                    __m128i e[8];
                    _Pragma("GCC unroll 32")
                    for (int k = 0; k < 8; ++k)
                        e[k] = dark ? _mm_cmpgt_epi8(lo, circle[2 * k]) : _mm_cmpgt_epi8(circle[2 * k], hi);
                    __m128i pair[8];
                    _Pragma("GCC unroll 32")
                    for (int k = 0; k < 8; ++k)
                        pair[k] = _mm_and_si128(e[k], e[(k + 1) & 7]);
                    __m128i any = zero;
                    _Pragma("GCC unroll 32")
                    for (int k = 0; k < 8; ++k)
                        any = _mm_or_si128(any, _mm_and_si128(pair[k], pair[(k + 2) & 7]));
                    return _mm_movemask_epi8(any);
                };
                int bits = 0;
                if (brightBits)
                    bits |= brightBits & longRun(false);
                if (darkBits)
                    bits |= darkBits & longRun(true);
                while (bits) {
                    const int i = __builtin_ctz(static_cast<unsigned>(bits));
                    bits &= bits - 1;
                    if (!push(p + i, x + i, y))
                        return kMaxCorners - 1;  // the buffer would overflow: stop here
                }
            }
        }
#endif
        for (; x < x1; ++x) {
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

int32_t Fast::nonMaxSuppression(const FastCorner* c, int32_t n, FastCorner* out)
{
    if (n <= 0)
        return 0;
    const int32_t lastRow = c[n - 1].y;
    rowIndex.assign(static_cast<std::size_t>(lastRow) + 1, -1);
    for (int32_t i = n - 1; i >= 0; --i)
        rowIndex[c[i].y] = i;

    int32_t above = 0, below = 0, kept = 0;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t x = c[i].x, y = c[i].y, s = c[i].score;
        if (i > 0 && c[i - 1].y == y && c[i - 1].x == x - 1 && c[i - 1].score >= s)
            continue;
        if (i + 1 < n && c[i + 1].y == y && c[i + 1].x == x + 1 && c[i + 1].score > s)
            continue;

        bool suppressed = false;
        if (y > 0 && rowIndex[y - 1] >= 0) {
            if (c[above].y < y - 1)
                above = rowIndex[y - 1];
            while (c[above].y == y - 1 && c[above].x < x - 1)
                ++above;
            for (int32_t j = above; j < n && c[j].y == y - 1 && c[j].x <= x + 1; ++j)
                if (c[j].score >= s) {
                    suppressed = true;
                    break;
                }
        }
        if (!suppressed && y != lastRow && rowIndex[y + 1] >= 0) {
            if (c[below].y < y + 1)
                below = rowIndex[y + 1];
            while (below < n && c[below].y == y + 1 && c[below].x < x - 1)
                ++below;
            for (int32_t j = below; j < n && c[j].y == y + 1 && c[j].x <= x + 1; ++j)
                if (c[j].score > s) {
                    suppressed = true;
                    break;
                }
        }
        if (!suppressed)
            out[kept++] = c[i];
    }
    return kept;
}

void Fast::computePolarity(FastCorner* corners, int32_t number)
{
    for (int32_t i = 0; i < number; ++i) {
        int brighter = 0;
        for (int k = 0; k < 16; ++k)
            brighter += corners[i].circle[k] > corners[i].centre;
        corners[i].polarity = brighter > 8 ? 1 : 0;
    }
}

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

const FastCorner* Fast::detect(const graphics::const_Image& image, int32_t threshold, int32_t& count,
                               const graphics::const_Image* mask)
{
    count = 0;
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
    count = nonMaxSuppression(cand, n, resultBuffer.data());
    computePolarity(resultBuffer.data(), count);
    computeCentroidVectors(resultBuffer.data(), count);
    return resultBuffer.data();
}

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
