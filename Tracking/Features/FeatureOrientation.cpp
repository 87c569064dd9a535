// Orientation bins of corners (members of FeatureExtractor).
#include "Tracking/Features/FeatureExtractor.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Tracking/Features/OrientationTable.h"

namespace trelvo {
namespace tracking {

// Builds one Gaussian weight table per level 0 to 3, in fixed point with 2048 standing for 1.0.
// The variance grows from 3 to 12. At level 0 the centre weighs 2048 and its direct neighbour
// round(2048 * exp(-1/6)) = 1734, while far corners round to 0 and are skipped when voting. The
// indexing needs patchSize to be 2 * patchRadius + 1.
void FeatureExtractor::buildOrientationKernels()
{
    orientationKernels.reset(new std::unique_ptr<int32_t[]>[4]);
    for (int level = 0; level < 4; ++level) {
        orientationKernels[level].reset(new int32_t[static_cast<std::size_t>(patchSize * patchSize)]);
        const double variance = 3.0 * (level + 1);
        for (int i = -patchRadius; i <= patchRadius; ++i)
            for (int j = -patchRadius; j <= patchRadius; ++j)
                orientationKernels[level][(i + patchRadius) * patchSize + (j + patchRadius)] =
                    static_cast<int32_t>(std::round(2048.0 * std::exp(-(i * i + j * j) / (2.0 * variance))));
    }
}

// Truncates the angle to one of 36 bins of 10 degrees. (vy, vx) = (1, 0) is a quarter turn and
// gives bin 9; (-1, 0) gives -0.25, wrapped to 0.75, hence bin 27. A zero vector gives bin 0.
uint8_t FeatureExtractor::orientationFromVector(int32_t vy, int32_t vx)
{
    const float a = static_cast<float>(std::atan2(static_cast<double>(vy), static_cast<double>(vx)));
    float f = a / 6.2831855f;
    if (f < 0.0f)
        f = f + 1.0f;
    return static_cast<uint8_t>(static_cast<int32_t>(36.0f * f));
}

// Looks at bins 0 to 35 only, so the spill bin 36 must be folded into bin 0 beforehand. On a tie
// bin 0 wins, otherwise the highest bin: equal peaks at 5 and 9 give 9.
int FeatureExtractor::dominantBin(const int64_t* h)
{
    int best = 0;
    for (int b = 35; b >= 1; --b)
        if (h[b] > h[best])
            best = b;
    return best;
}

// Only the FAST mode uses vx and vy, and only the histogram reads the image. The histogram takes
// differences between neighbouring pixels, so the patch plus a margin of one pixel must lie inside
// the image.
void FeatureExtractor::computeOrientation(const graphics::const_Image& image, int32_t x, int32_t y, int8_t vx,
                                          int8_t vy, int32_t level, uint8_t& result, const int32_t* mode)
{
    switch (*mode) {
    case ORIENTATION_UPRIGHT:
        result = 27;
        return;
    case ORIENTATION_GRAVITY: {
        const float s = kLevelScale[std::min(std::max(level, 0), 7)];
        const float xs = static_cast<float>(x) * s;
        const float ys = static_cast<float>(y) * s;
        // For a pinhole camera this is, up to a positive scale, the reverse of the direction in
        // which a point seen at this pixel would move in the image when shifted along gravity. It
        // therefore varies with the pixel whenever gravity.z is not zero.
        const int32_t u = static_cast<int32_t>((xs - camera.cx) * gravity.z - camera.fx * gravity.x);
        const int32_t v = static_cast<int32_t>((ys - camera.cy) * gravity.z - camera.fy * gravity.y);
        const int32_t m = std::max(std::abs(u), std::abs(v));
        int32_t us = 0, vs = 0;
        // Scales the larger component to 255 to stay within the range of the table: (102, -510)
        // becomes (51, -255). A zero vector skips the division and stays (0, 0).
        if (m != 0) {
            const double k = 255.0 / m;
            us = static_cast<int32_t>(u * k);
            vs = static_cast<int32_t>(v * k);
        }
        // A bin spans 2048 units, so adding 1024 rounds to the nearest one. Values just below a
        // full turn round up to 36 and wrap: (73000 + 1024) >> 11 is 36, thus bin 0.
        int32_t bin = (orientationLookup(table, vs, us) + 1024) >> 11;
        if (bin >= 36)
            bin -= 36;
        result = static_cast<uint8_t>(bin);
        return;
    }
    case ORIENTATION_FAST:
        result = orientationFromVector(vy, vx);
        return;
    default:
        break;
    }

    // Gradient histogram of the patch, Gaussian weighted, linear between bins.
    std::fill(histogram, histogram + 37, 0);
    const int32_t* kernel = orientationKernels[std::min(std::max(level, 0), 3)].get();
    const std::ptrdiff_t stride = image.getStride();
    const unsigned char* base = image.getData();
    // Splits a vote between two neighbouring bins: q = 20992 is bin 10 with remainder 512, so bin
    // 10 gets 1536 parts and bin 11 gets 512. Bin 35 spills into the extra entry 36. The product w
    // * squared peaks at 2048 * 130050, which still fits 32 bits.
    const auto vote = [&](int32_t w, int32_t squared, int32_t q) {
        const int32_t g = (w * squared) >> 11;
        const int b = q >> 11;
        const int32_t f = q & 2047;
        histogram[b] += static_cast<int64_t>(2048 - f) * g;
        histogram[b + 1] += static_cast<int64_t>(f) * g;
    };
#if defined(__SSE2__)
    // Gradients of a whole patch row at once (16 lanes, the last unused); the
    // loads reach one pixel beyond the patch's margin on the right.
    if (patchRadius == 7 && x - 8 >= 0 && x + 9 < image.getWidth()) {
        const __m128i zero = _mm_setzero_si128();
        // Each product sum is dx + 512 * dy, and the base shifts it so that dx = dy = -255 lands
        // on index 0. This must address the table just as orientationLookup() does, or the two
        // loops would disagree.
        const __m128i toIndex = _mm_set1_epi32(0x02000001);  // pairs (dx, dy) times (1, 512)
        const __m128i indexBase = _mm_set1_epi32(255 * 512 + 255);
        alignas(16) int32_t squared[16];
        alignas(16) int32_t index[16];
        for (int i = -7; i <= 7; ++i) {
            const unsigned char* row = base + static_cast<std::ptrdiff_t>(y + i) * stride + x - 7;
            const auto load = [](const unsigned char* p) {
                return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            };
            const __m128i l = load(row - 1), r = load(row + 1), u = load(row - stride), d = load(row + stride);
            const __m128i dxLo = _mm_sub_epi16(_mm_unpacklo_epi8(r, zero), _mm_unpacklo_epi8(l, zero));
            const __m128i dxHi = _mm_sub_epi16(_mm_unpackhi_epi8(r, zero), _mm_unpackhi_epi8(l, zero));
            const __m128i dyLo = _mm_sub_epi16(_mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi8(u, zero));
            const __m128i dyHi = _mm_sub_epi16(_mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi8(u, zero));
            // Interleaving dx with dy lets one multiply-add yield the squared gradient and another
            // the table index.
            const __m128i pairs[4] = {_mm_unpacklo_epi16(dxLo, dyLo), _mm_unpackhi_epi16(dxLo, dyLo),
                                      _mm_unpacklo_epi16(dxHi, dyHi), _mm_unpackhi_epi16(dxHi, dyHi)};
            for (int k = 0; k < 4; ++k) {
                _mm_store_si128(reinterpret_cast<__m128i*>(squared + 4 * k), _mm_madd_epi16(pairs[k], pairs[k]));
                _mm_store_si128(reinterpret_cast<__m128i*>(index + 4 * k),
                                _mm_add_epi32(_mm_madd_epi16(pairs[k], toIndex), indexBase));
            }
            const int32_t* krow = kernel + (i + 7) * 15;
            for (int j = 0; j < 15; ++j)
                if (krow[j] != 0)
                    vote(krow[j], squared[j], table[index[j]]);
        }
        histogram[0] += histogram[36];
        result = static_cast<uint8_t>(dominantBin(histogram));
        return;
    }
#endif
    // Handles other patch radii and patches too near the left or right border for the wide loads,
    // with the same weights and votes.
    for (int i = -patchRadius; i <= patchRadius; ++i) {
        const unsigned char* row = base + static_cast<std::ptrdiff_t>(y + i) * stride + x;
        const int32_t* krow = kernel + (i + patchRadius) * patchSize + patchRadius;
        for (int j = -patchRadius; j <= patchRadius; ++j) {
            const int32_t w = krow[j];
            if (w == 0)
                continue;
            const unsigned char* p = row + j;
            const int dx = p[1] - p[-1];
            const int dy = p[stride] - p[-stride];
            vote(w, dx * dx + dy * dy, orientationLookup(table, dy, dx));
        }
    }
    // Entry 36 is a full turn, the same direction as bin 0.
    histogram[0] += histogram[36];
    result = static_cast<uint8_t>(dominantBin(histogram));
}

}  // namespace tracking
}  // namespace trelvo
