#include "Tracking/Features/Fast.h"

#include <algorithm>
#include <cstring>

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

int32_t Fast::cornerScore(const FastCorner& corner, int32_t startValue)
{
    // The segment test holds at b exactly when some arc has all differences
    // above b, so the bisection's answer is the best arc minimum less one.
    int up[16], down[16];
    for (int k = 0; k < 16; ++k) {
        up[k] = corner.circle[k] - corner.centre;
        down[k] = corner.centre - corner.circle[k];
    }
    const int s = std::max(maxArcMin(up), maxArcMin(down)) - 1;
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
    const int o0 = offsets[0], o4 = offsets[4], o8 = offsets[8], o12 = offsets[12];

    FastCorner* out = candidateBuffer.data();
    int32_t n = 0;
    for (int32_t y = kBorder; y < h - kBorder; ++y) {
        const unsigned char* row = data + y * stride;
        const unsigned char* maskRow = Masked ? maskData + y * maskStride : nullptr;
        for (int32_t x = kBorder; x < w - kBorder; ++x) {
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
                const int v = p[offsets[k]];
                bright |= static_cast<uint32_t>(v > hi) << k;
                dark |= static_cast<uint32_t>(v < lo) << k;
            }
            if (!hasArc9(bright) && !hasArc9(dark))
                continue;
            if (n == kMaxCorners)
                return kMaxCorners - 1;  // the buffer would overflow: stop here
            FastCorner& r = out[n++];
            r.x = x;
            r.y = y;
            r.centre = static_cast<uint8_t>(c);
            for (int k = 0; k < 16; ++k)
                r.circle[k] = p[offsets[k]];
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
