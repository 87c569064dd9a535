/*
 * Clips search lines, takes Sobel gradients at whole and fractional positions, refines edge
 * positions and estimates image noise on 8-bit grey images. GreyPixels settles the row order once,
 * so the gradient code walks by rowStep and sees y grow upwards in either memory layout.
 * refineEdgeSubpixel() fits a parabola to fractional Sobel responses, while
 * refineEdgeAlongSegment() samples a grey profile and picks its steepest sample. The gradient and
 * refinement functions return false when they cannot read or find a result, so check that before
 * using the output.
 */
#include "Tracking/EdgeBased/Snapping/EdgeImageHelpers.h"

#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Common/Images/ImageDrawing.h"
#include "Tracking/Markers/QuadExtractor.h"

namespace trelvo {
namespace tracking {

namespace {

// Moves point (x, y) along the extent (dx, dy) onto the bounds in the order
// x, y, y, x; false when the needed parameter leaves [0, 1].
bool clipPoint(float& x, float& y, float dx, float dy, float lo, float hiX, float hiY) {
    // Both clips move forward along the extent only. From (-2, 5) with extent (4, 8) and bounds 0
    // to 10, t = 0.5 gives (0, 9).
    auto clipX = [&]() {
        float bound;
        if (x < lo)
            bound = lo;
        else if (x > hiX)
            bound = hiX;
        else
            return true;
        const float t = (bound - x) / dx;
        // dx = 0 makes t infinite and fails this test, so a line parallel to the bound and outside
        // it is rejected.
        if (!(t >= 0.f && t <= 1.f)) return false;
        y += t * dy;
        x = bound;
        return true;
    };
    auto clipY = [&]() {
        float bound;
        if (y < lo)
            bound = lo;
        else if (y > hiY)
            bound = hiY;
        else
            return true;
        const float t = (bound - y) / dy;
        if (!(t >= 0.f && t <= 1.f)) return false;
        x += t * dx;
        y = bound;
        return true;
    };
    // Moving to a y bound can push x past its far bound. Coming back would need a negative t, so
    // the last clipX() rejects a line that passes outside the corner.
    return clipX() && clipY() && clipY() && clipX();
}

// A bilinear tap along one axis: the lower pixel, the next one clamped into
// the image and the weight of the next one.
struct Tap {
    int i0, i1;
    float f;
};

// v >= 0: truncation is the floor.
inline Tap tapAt(float v, int size) {
    Tap t;
    t.i0 = static_cast<int>(v);
    t.f = v - float(t.i0);
    t.i1 = t.i0 + 1 < size ? t.i0 + 1 : t.i0;
    return t;
}

inline float bilinear(const GreyPixels& p, const Tap& X, const Tap& Y) {
    const unsigned char* r0 = p.base + static_cast<std::ptrdiff_t>(Y.i0) * p.rowStep;
    const unsigned char* r1 = p.base + static_cast<std::ptrdiff_t>(Y.i1) * p.rowStep;
    const float a = r0[X.i0], b = r0[X.i1];
    const float c = r1[X.i0], d = r1[X.i1];
    return (1.f - Y.f) * ((1.f - X.f) * a + X.f * b) + Y.f * ((1.f - X.f) * c + X.f * d);
}

bool isGrey(const graphics::const_Image& image) {
    return image.getColorFormat() == common::ECF_GRAY8 && image.getData() != nullptr;
}

}  // namespace

GreyPixels::GreyPixels(const graphics::const_Image& image) {
    if (!isGrey(image)) return;
    data = image.getData();
    width = image.getWidth();
    height = image.getHeight();
    const std::ptrdiff_t stride = image.getStride();
    if (image.isOriginUpperLeft()) {
        // With 480 rows, y = 0 is memory row 479, and the negative step brings y = 479 back to
        // data.
        base = data + static_cast<std::ptrdiff_t>(height - 1) * stride;
        rowStep = -stride;
    } else {
        base = data;
        rowStep = stride;
    }
}

void clipLineSegmentsToImage(float* segments, int32_t n, float maxX, float maxY, int32_t* keptCount, float border) {
    int32_t kept = 0;
    const float lo = border;
    const float hiX = maxX - border;
    const float hiY = maxY - border;
    for (int32_t i = 0; i < n; ++i) {
        float* s = segments + 4 * i;
        const float dx = s[2], dy = s[3];
        if (dx == 0.f && dy == 0.f) {
            // Dropped segments are zeroed in place, not removed, so the indices of the others stay
            // valid.
            s[0] = s[1] = s[2] = s[3] = 0.f;
            continue;
        }
        float sx = s[0], sy = s[1];
        float ex = s[0] + dx, ey = s[1] + dy;
        // The end is clipped with the reversed extent. A start carried beyond the end is caught
        // here, as the end would then have to move the wrong way.
        if (!clipPoint(sx, sy, dx, dy, lo, hiX, hiY) || !clipPoint(ex, ey, -dx, -dy, lo, hiX, hiY)) {
            s[0] = s[1] = s[2] = s[3] = 0.f;
            continue;
        }
        s[0] = sx;
        s[1] = sy;
        s[2] = ex - sx;
        s[3] = ey - sy;
        ++kept;
    }
    if (keptCount) *keptCount = kept;
}

bool sobelRawAt(int32_t x, int32_t y, const graphics::const_Image& image, float* g) {
    return sobelRawAt(GreyPixels(image), x, y, g);
}

bool sobelAt(int32_t x, int32_t y, const graphics::const_Image& image, float* g) {
    if (!sobelRawAt(x, y, image, g)) return false;
    // A ramp of one grey level per pixel gives 8 raw and 2 after scaling.
    g[0] *= 0.25f;
    g[1] *= 0.25f;
    return true;
}

bool sobelAtSubpixel(const GreyPixels& p, float x, float y, float* g) {
    if (!p.data) return false;
    // The negated form makes NaN fail too. The limits keep x - 1 at or above 0, as tapAt() needs,
    // and x + 1 on the last pixel at most.
    if (!(x >= 1.f && y >= 1.f && x <= float(p.width - 2) && y <= float(p.height - 2))) return false;
    // The eight samples share three columns and three rows of taps.
    const Tap X[3] = {tapAt(x + -1.f, p.width), tapAt(x + 0.f, p.width), tapAt(x + 1.f, p.width)};
    const Tap Y[3] = {tapAt(y + -1.f, p.height), tapAt(y + 0.f, p.height), tapAt(y + 1.f, p.height)};
    // Fails at the far limit, where the next pixel is clamped, and when rounding of x + 1 skips a
    // whole number; the general path below covers both.
    auto consecutive = [](const Tap* t) {
        return t[1].i0 == t[0].i0 + 1 && t[2].i0 == t[0].i0 + 2 && t[0].i1 == t[0].i0 + 1 && t[1].i1 == t[1].i0 + 1 &&
               t[2].i1 == t[2].i0 + 1;
    };
    if (consecutive(X) && consecutive(Y)) {
        // Then they read one 4 x 4 block, and each row's interpolation
        // between two columns serves the samples above and below it.
        float P[4][4];
        for (int r = 0; r < 4; ++r) {
            const unsigned char* row = p.base + static_cast<std::ptrdiff_t>(Y[0].i0 + r) * p.rowStep + X[0].i0;
            for (int c = 0; c < 4; ++c) P[r][c] = row[c];
        }
        // Interpolates row r between columns k and k + 1. The terms are those of bilinear(), but
        // 16 pixels are read instead of 32.
        auto h = [&](int r, int k) { return (1.f - X[k].f) * P[r][k] + X[k].f * P[r][k + 1]; };
        auto I = [&](int dx, int dy) {
            const int k = dx + 1, r = dy + 1;
            return (1.f - Y[r].f) * h(r, k) + Y[r].f * h(r + 1, k);
        };
        g[0] = (I(1, -1) + 2.f * I(1, 0) + I(1, 1) - I(-1, -1) - 2.f * I(-1, 0) - I(-1, 1)) * 0.25f;
        g[1] = (I(-1, 1) + 2.f * I(0, 1) + I(1, 1) - I(-1, -1) - 2.f * I(0, -1) - I(1, -1)) * 0.25f;
        return true;
    }
    auto I = [&](int dx, int dy) { return bilinear(p, X[dx + 1], Y[dy + 1]); };
    g[0] = (I(1, -1) + 2.f * I(1, 0) + I(1, 1) - I(-1, -1) - 2.f * I(-1, 0) - I(-1, 1)) * 0.25f;
    g[1] = (I(-1, 1) + 2.f * I(0, 1) + I(1, 1) - I(-1, -1) - 2.f * I(0, -1) - I(1, -1)) * 0.25f;
    return true;
}

bool sobelAtSubpixel(float x, float y, const graphics::const_Image& image, float* g) {
    return sobelAtSubpixel(GreyPixels(image), x, y, g);
}

bool refineEdgeSubpixel(const graphics::const_Image& image, const float* position, const float* step,
                        const float* normal, float* out) {
    const GreyPixels pixels(image);
    // Unsigned strength of the gradient across the edge, so dark-to-bright and bright-to-dark
    // edges score alike.
    auto response = [&](float t, float& r) {
        float g[2];
        if (!sobelAtSubpixel(pixels, position[0] + t * step[0], position[1] + t * step[1], g)) return false;
        r = std::fabs(g[0] * normal[0] + g[1] * normal[1]);
        return true;
    };
    float centre = 0.f, before, here, after;
    if (!response(-1.f, before) || !response(0.f, here) || !response(1.f, after)) return false;
    for (int moves = 0; moves < 2; ++moves) {
        // A move shifts the three-sample window by one step and reuses two responses, so only one
        // is new. When both neighbours are equally stronger, before wins.
        if (before > here && before >= after) {
            centre -= 1.f;
            after = here;
            here = before;
            if (!response(centre - 1.f, before)) return false;
        } else if (after > here) {
            centre += 1.f;
            before = here;
            here = after;
            if (!response(centre + 1.f, after)) return false;
        } else {
            break;
        }
    }
    const float curvature = before - 2.f * here + after;
    // After two moves the climb may still be unfinished, and a flat or NaN curvature has no peak;
    // both are refused.
    if (!(curvature < 0.f) || before > here || after > here) return false;
    // As here is at least as large as both neighbours, the shift from centre stays within half a
    // step. Responses 2, 6, 4 give curvature -6 and a shift of +1/6.
    const float offset = centre + 0.5f * (before - after) / curvature;
    out[0] = position[0] + offset * step[0];
    out[1] = position[1] + offset * step[1];
    return true;
}

bool profileDerivative(const float* s, int32_t n, float* d) {
    if (n < 2) return false;
    d[0] = s[1] - s[0];
    // Inner differences span two samples and are not halved: 0, 1, 2, 3 becomes 1, 2, 2, 1, so the
    // ends count half as much. d must not overlap s, which is read again after earlier entries of
    // d are written.
    for (int32_t i = 1; i + 1 < n; ++i) d[i] = s[i + 1] - s[i - 1];
    d[n - 1] = s[n - 1] - s[n - 2];
    return true;
}

bool refineEdgeAlongSegment(const float* point, const float* direction, float length,
                            const graphics::const_Image& image, float* out) {
    const int n = static_cast<int>(length);
    if (n < 2) return false;
    const float segment[4] = {point[0] - 0.5f * length * direction[0], point[1] - 0.5f * length * direction[1],
                              length * direction[0], length * direction[1]};
    std::vector<float> positions(2 * static_cast<size_t>(n));
    std::vector<float> values(static_cast<size_t>(n));
    std::vector<float> derivative(static_cast<size_t>(n));
    graphics::samplePointsOnSegment(segment, n, positions.data());
    if (!graphics::sampleBilinear(positions.data(), n, image, values.data())) return false;
    if (!profileDerivative(values.data(), n, derivative.data())) return false;
    // The result is one of the sample positions, with no interpolation between them.
    const int k = findMaxAbsIndex(derivative.data(), n);
    if (k < 0) return false;
    out[0] = positions[2 * size_t(k)];
    out[1] = positions[2 * size_t(k) + 1];
    return true;
}

namespace {

typedef unsigned char Bytes8 __attribute__((vector_size(8)));
typedef short Short8 __attribute__((vector_size(16)));
typedef unsigned short UShort8 __attribute__((vector_size(16)));

// Eight bytes widened to 16 bits.
inline Short8 load8(const unsigned char* p) {
#if defined(__SSE2__)
    return (Short8)_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
#else
    Bytes8 v;
    std::memcpy(&v, p, sizeof(v));
    return __builtin_convertvector(v, Short8);
#endif
}

// The mask response at one pixel of row b (a above, c below in memory).
inline int noiseResponse(const unsigned char* a, const unsigned char* b, const unsigned char* c, int x) {
    return (a[x - 1] + a[x + 1] + c[x - 1] + c[x + 1]) - 2 * (a[x] + c[x] + b[x - 1] + b[x + 1]) + 4 * b[x];
}

inline Short8 absResponse8(const unsigned char* a, const unsigned char* b, const unsigned char* c, int x) {
    const Short8 r = (load8(a + x - 1) + load8(a + x + 1) + load8(c + x - 1) + load8(c + x + 1)) -
                     2 * (load8(a + x) + load8(c + x) + load8(b + x - 1) + load8(b + x + 1)) + 4 * load8(b + x);
    // sign is all ones in negative lanes: -5 becomes 4 after the xor and 5 after subtracting -1.
    const Short8 sign = r >> 15;
    return (r ^ sign) - sign;
}

// Sum of |response| at x = 1, 4, 7, ... (x + 1 < w) of one row: 24 pixels
// at a time, in three blocks of eight whose kept lanes (x = 1 mod 3) do not
// overlap.
uint64_t noiseRowSum(const unsigned char* a, const unsigned char* b, const unsigned char* c, int w) {
    // The kept lanes sit at offsets 0, 3, 6, then 9, 12, 15, then 18 and 21 from x, so the blocks
    // merge by OR without a clash.
    const Short8 keep0 = {-1, 0, 0, -1, 0, 0, -1, 0}, keep1 = {0, -1, 0, 0, -1, 0, 0, -1};
    const Short8 keep2 = {0, 0, -1, 0, 0, -1, 0, 0};
    uint64_t sum = 0;
    UShort8 acc = {};
    int rounds = 0;
    int x = 1;
    // |response| <= 2040 and one per lane and round: 32 rounds fit in 16 bits.
    for (; x + 24 <= w - 1; x += 24) {
        // The last block reads up to byte x + 24, which the loop bound keeps inside the row.
        const Short8 kept = (absResponse8(a, b, c, x) & keep0) | (absResponse8(a, b, c, x + 8) & keep1) |
                            (absResponse8(a, b, c, x + 16) & keep2);
        acc += (UShort8)kept;
        // 32 * 2040 = 65280 still fits; another round could pass 65535.
        if (++rounds == 32) {
            for (int j = 0; j < 8; ++j) sum += acc[j];
            acc = UShort8{};
            rounds = 0;
        }
    }
    for (int j = 0; j < 8; ++j) sum += acc[j];
    // 24 is a multiple of 3, so the scalar tail continues the same column pattern.
    for (; x + 1 < w; x += 3) {
        const int r = noiseResponse(a, b, c, x);
        sum += uint64_t(r < 0 ? -r : r);
    }
    return sum;
}

}  // namespace

float estimateNoiseSigma(const graphics::const_Image& image) {
    const int w = image.getWidth(), h = image.getHeight();
    if (image.getColorFormat() != common::ECF_GRAY8 || !image.getData() || w < 3 || h < 3) return 0.f;
    const unsigned char* data = image.getData();
    // Rows are taken in memory order, since the mask is the same upside down.
    const std::ptrdiff_t stride = image.getStride();
    // Mask [1 -2 1; -2 4 -2; 1 -2 1]: zero on linear intensity, its response
    // to white noise of deviation s has deviation 6 s.
    uint64_t sum = 0;
    uint64_t count = 0;
    // Divides the w - 2 inner columns by 3, rounding up, to match the columns noiseRowSum()
    // visits: 213 for w = 640, the last at x = 637.
    const uint64_t perRow = uint64_t((w - 2 + 2) / 3);
    for (int y = 1; y + 1 < h; y += 4) {
        const unsigned char* a = data + (y - 1) * stride;
        sum += noiseRowSum(a, a + stride, a + 2 * stride, w);
        count += perRow;
    }
    if (count == 0) return 0.f;
    // E|N| = s * 6 * sqrt(2 / pi) for Gaussian noise.
    return float(double(sum) / double(count) * std::sqrt(M_PI / 2.0) / 6.0);
}

}  // namespace tracking
}  // namespace trelvo
