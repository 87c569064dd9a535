#include "TrelvoVisionLib/VisionPatch.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace trelvo {
namespace vision {

namespace {

constexpr int32_t kPatchWidth = 8;

inline const uint8_t* pixelAt(const ImageU8& im, int32_t x, int32_t y)
{
    return im.data + static_cast<std::ptrdiff_t>(y) * im.stride + x;
}

// Float to int as the processor's truncating conversion does it: values
// outside the int range (and NaN) become INT_MIN.
inline int32_t truncToInt(float v)
{
    if (!(v >= -2147483648.0f && v < 2147483648.0f))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

int64_t sadAt(const ImageU8& im, const ImageU8& t, int32_t u, int32_t v, int32_t offset)
{
    int64_t total = 0;
    for (int32_t r = 0; r < t.height; ++r) {
        const uint8_t* __restrict a = pixelAt(im, u, v + r);
        const uint8_t* __restrict b = pixelAt(t, 0, r);
        int32_t rowSum = 0;
        for (int k = 0; k < kPatchWidth; ++k) {
            int32_t d = static_cast<int32_t>(a[k]) - b[k] - offset;
            d = d < -32768 ? -32768 : (d > 32767 ? 32767 : d);
            rowSum += d < 0 ? -d : d;
        }
        total += rowSum;
    }
    return total;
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
    if (static_cast<int64_t>(tw) * th > 0x800000)
        return 2;
    const int32_t cx = *x;
    const int32_t cy = *y;
    if (cx - tw / 2 < 0 || cx >= iw - tw / 2)
        return 2;
    if (cy - th / 2 < 0 || cy >= ih - th / 2)
        return 2;
    if (static_cast<uint32_t>(radius) > 5u)
        return 2;
    if (patchSum < 0 || *windowSum < 0)
        return 2;

    const int32_t sumIn = *windowSum;
    const int32_t area = tw * th;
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
    reach = std::min(reach, iw - tw / 2 - cx - 1);
    reach = std::min(reach, cx - tw / 2);
    reach = std::min(reach, ih - th / 2 - cy - 1);
    reach = std::min(reach, cy - th / 2);

    auto evaluate = [&](int32_t px, int32_t py) {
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
                if (y == a.iy) {
                    take(a.ix);
                    take(b.ix);
                    break;
                }
            } else if (a.x == b.x) {
                if (between(y, a.iy, b.iy))
                    take(a.ix);
            } else {
                const float k = (b.y - a.y) / (b.x - a.x);
                const int32_t xi = truncToInt((static_cast<float>(y) - (a.y - a.x * k)) / k);
                if (between(y, a.iy, b.iy) && between(xi, a.ix, b.ix))
                    take(xi);
            }
        }
        if (!hit || hi < 0 || lo > width - 1)
            continue;
        spans[y].begin = std::max(lo, 0);
        spans[y].end = std::min(hi, width - 1) + 1;
    }
}

void warpAffineBilinear(ImageU8* destination, const ImageU8* source, const RowSpan* spans, const float* inv)
{
    if (!destination || !source || !spans || !inv || !destination->data || !source->data)
        return;
    const ImageU8& s = *source;
    const int32_t sw = s.width;
    const int32_t sh = s.height;
    constexpr int kChunk = 64;
    alignas(32) int32_t cx[kChunk];
    alignas(32) int32_t cy[kChunk];
    for (int32_t y = 0; y < destination->height; ++y) {
        const int32_t begin = std::max(spans[y].begin, 0);
        const int32_t end = std::min(spans[y].end, destination->width);
        uint8_t* __restrict out = destination->data + static_cast<std::ptrdiff_t>(y) * destination->stride;
        const float fy = static_cast<float>(y);
        const float ax = inv[1] * fy;
        const float ay = inv[4] * fy;
        for (int32_t x0 = begin; x0 < end; x0 += kChunk) {
            const int n = std::min(kChunk, end - x0);
            // Source positions in 22.10 fixed point (vectorised by the compiler).
            for (int i = 0; i < n; ++i) {
                const float fx = static_cast<float>(x0 + i);
                const float xs = inv[0] * fx + ax + inv[2];
                const float ys = inv[3] * fx + ay + inv[5];
                cx[i] = truncToInt(1024.0f * xs);
                cy[i] = truncToInt(1024.0f * ys);
            }
            for (int i = 0; i < n; ++i) {
                const int32_t ix = cx[i] >> 10;
                const int32_t iy = cy[i] >> 10;
                const int32_t fx = cx[i] & 1023;
                const int32_t fyy = cy[i] & 1023;
                uint8_t* q = out + x0 + i;
                if (static_cast<uint32_t>(ix) < static_cast<uint32_t>(sw - 1) &&
                    static_cast<uint32_t>(iy) < static_cast<uint32_t>(sh - 1)) {
                    const uint8_t* p = pixelAt(s, ix, iy);
                    const int32_t p00 = p[0];
                    const int32_t p01 = p[1];
                    const int32_t p10 = p[s.stride];
                    const int32_t p11 = p[s.stride + 1];
                    *q = static_cast<uint8_t>(
                        p00 + ((fx * (p01 - p00) + fyy * (p10 - p00) + ((p11 - p01) - (p10 - p00)) * ((fx * fyy) >> 10)) >> 10));
                } else if (ix == sw - 1) {
                    const uint8_t* p = pixelAt(s, ix, iy >= 0 && iy < sh ? iy : 0);
                    if (iy >= 0 && iy + 1 < sh)
                        *q = static_cast<uint8_t>(p[0] + ((fyy * (p[s.stride] - p[0])) >> 10));
                    else if (iy == sh - 1)
                        *q = p[0];
                } else if (iy == sh - 1 && ix >= 0 && ix < sw - 1) {
                    const uint8_t* p = pixelAt(s, ix, iy);
                    *q = static_cast<uint8_t>(p[0] + ((fx * (p[1] - p[0])) >> 10));
                }
            }
        }
    }
}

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
        const float len = std::sqrt(dot(p, p));
        p[0] /= len;
        p[1] /= len;
        p[2] /= len;
    };
    for (int iteration = 0;; ++iteration) {
        const float ab = dot(a, b);
        const float bc = dot(b, c);
        const float ca = dot(c, a);
        if (ab * ab + bc * bc + ca * ca < 0.000001 && dot(a, a) - 1.0f < 0.001 && dot(b, b) - 1.0f < 0.001 &&
            dot(c, c) - 1.0f < 0.001)
            return 0;
        if (iteration == 10)
            return 1;
        float na[3], nb[3], nc[3];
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
