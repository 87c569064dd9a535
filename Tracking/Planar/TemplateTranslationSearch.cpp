// Translation search of the homography template tracker: a texture-chosen
// subset of the template's cells is compared with the image at every even
// pixel offset within the radius; the offset whose differences vary least
// shifts the homography.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "Common/Math/RandomUtils.h"
#include "Tracking/Planar/HomographyTemplateTracker.h"

namespace trelvo {
namespace tracking {

namespace {

// Uniform draw in [0, 1) from the shared 15-bit generator.
float drawUnit()
{
    return static_cast<float>(sharedRandom()) / 32768.f;
}

// Integer division cuts towards zero, so negative values need their own branch to round down: -3
// gives -((3 + 1) / 2) = -2, not -1.
int32_t floorDiv2(int32_t a)
{
    return a >= 0 ? a / 2 : -((-a + 1) / 2);
}

int32_t ceilDiv2(int32_t a)
{
    return -floorDiv2(-a);
}

}  // namespace

// Marks the cells that searchTranslation compares. Cells with enough gradient come first; they are
// then thinned at random, or topped up with random other cells, towards a quota of about a quarter
// of the grid. The border branches read a neighbour, so w and h must be at least 2.
void HomographyTemplateTracker::selectSearchCells()
{
    const float* T = templateValues.data();
    int32_t candidates = 0;
    for (int32_t v = 0; v < h; ++v)
        for (int32_t u = 0; u < w; ++u) {
            const int32_t i = u + w * v;
            float gx, gy;
            // A border difference spans one cell and an inner one two, so it is doubled to meet
            // the same threshold.
            if (u == 0)
                gx = 2.f * std::fabs(T[i + 1] - T[i]);
            else if (u == w - 1)
                gx = 2.f * std::fabs(T[i] - T[i - 1]);
            else
                gx = std::fabs(T[i + 1] - T[i - 1]);
            if (v == 0)
                gy = 2.f * std::fabs(T[i + w] - T[i]);
            else if (v == h - 1)
                gy = 2.f * std::fabs(T[i] - T[i - w]);
            else
                gy = std::fabs(T[i + w] - T[i - w]);
            const float g = gx + gy;
            searchCells[i] = g >= 0.4f ? 1 : 0;
            candidates += searchCells[i];
        }
    const int32_t quota = (w / 2) * (h / 2);
    const int32_t cells = w * h;
    if (candidates > quota) {
        int32_t needed = quota;
        int32_t remaining = candidates;
        for (int32_t i = 0; i < cells; ++i) {
            if (!searchCells[i])
                continue;
            // A candidate stays with probability needed / remaining. As the draw is below 1,
            // needed == remaining keeps each one left and needed == 0 drops the rest, so exactly
            // quota cells survive.
            const float q = drawUnit() * static_cast<float>(remaining);
            if (static_cast<float>(needed) > q)
                --needed;
            else
                searchCells[i] = 0;
            --remaining;
        }
    } else if (candidates < quota) {
        int32_t selected = candidates;
        int32_t collisions = 0;
        // The collision limit guarantees an end, at the price that fewer than quota cells may be
        // marked.
        while (selected < quota && collisions < cells) {
            const int32_t u = static_cast<int32_t>(drawUnit() * static_cast<float>(w));
            const int32_t v = static_cast<int32_t>(drawUnit() * static_cast<float>(h));
            int32_t& cell = searchCells[u + w * v];
            if (cell) {
                ++collisions;
            } else {
                cell = 1;
                ++selected;
            }
        }
    }
}

void HomographyTemplateTracker::setSearchRadius(int32_t radius)
{
    if (radius <= 0)
        return;
    // 64-bit arithmetic keeps the square from overflowing before the check: radius 23169 gives
    // 2147302921 entries and passes, 23170 gives 2147488281 and throws.
    const long long side = 2LL * radius + 1;
    const long long n = side * side;
    if (n > std::numeric_limits<int32_t>::max())
        throw std::bad_alloc();
    const std::size_t entries = static_cast<std::size_t>(n);
    sumImage.assign(entries, 0.f);
    sumTemplate.assign(entries, 0.f);
    sumSquaredDifference.assign(entries, 0.f);
    count.assign(entries, 0.f);
    inverseCount.assign(entries, 0.f);
    meanDifference.assign(entries, 0.f);
    score.assign(entries, 0.f);
    searchRadius = radius;
}

// The tables hold the offset (2k, 2l) at index (l + r) * side + k + r. Each marked cell is
// projected once and adds its grey difference to the offsets that land in the image.
void HomographyTemplateTracker::searchTranslation()
{
    const int32_t r = searchRadius;
    const int32_t side = 2 * r + 1;
    const int32_t W = imageWidth;
    const int32_t Hh = imageHeight;
    std::fill(sumImage.begin(), sumImage.end(), 0.f);
    std::fill(sumTemplate.begin(), sumTemplate.end(), 0.f);
    std::fill(sumSquaredDifference.begin(), sumSquaredDifference.end(), 0.f);
    std::fill(count.begin(), count.end(), 0.f);
    const float* H = homography;
    const uint8_t* img = imageBuffer.data();
    const float limit = 1e8f;
    for (int32_t v = 0; v < h; ++v)
        for (int32_t u = 0; u < w; ++u) {
            const int32_t i = u + w * v;
            if (!searchCells[i])
                continue;
            const float fu = static_cast<float>(u), fv = static_cast<float>(v);
            const float Z = H[6] * fu + H[7] * fv + H[8];
            const float x = (H[0] * fu + H[1] * fv + H[2]) / Z;
            const float y = (H[3] * fu + H[4] * fv + H[5]) / Z;
            // The negated test also catches NaN, and the limit keeps the casts to int32_t in
            // range.
            if (!(std::fabs(x) < limit && std::fabs(y) < limit))
                continue;  // far outside (or not finite): no offset reaches the image
            const int32_t ix = static_cast<int32_t>(x);
            const int32_t iy = static_cast<int32_t>(y);
            // Clips k so that ix + 2k stays within 0 and W - 1. With W = 640, ix = 637 and r = 8,
            // k ends at 1, pixel 639; with ix = -3 it starts at 2, pixel 1.
            const int32_t k0 = std::max(-r, ceilDiv2(-ix));
            const int32_t k1 = std::min(r, floorDiv2(W - 1 - ix));
            const int32_t l0 = std::max(-r, ceilDiv2(-iy));
            const int32_t l1 = std::min(r, floorDiv2(Hh - 1 - iy));
            if (k0 > k1 || l0 > l1)
                continue;
            const float t = 127.5f + 127.5f * templateValues[i];
            for (int32_t l = l0; l <= l1; ++l) {
                const uint8_t* row = img + static_cast<std::ptrdiff_t>(iy + 2 * l) * W + ix;
                float* si = &sumImage[(l + r) * side];
                float* st = &sumTemplate[(l + r) * side];
                float* sd = &sumSquaredDifference[(l + r) * side];
                float* c = &count[(l + r) * side];
                for (int32_t k = k0; k <= k1; ++k) {
                    const float p = static_cast<float>(row[2 * k]);
                    const int32_t j = k + r;
                    c[j] += 1.f;
                    si[j] += p;
                    st[j] += t;
                    sd[j] += (p - t) * (p - t);
                }
            }
        }
    const int32_t entries = side * side;
    int32_t best = 0;
    for (int32_t j = 0; j < entries; ++j) {
        if (count[j] == 0.f) {
            score[j] = 4.f;
        } else {
            inverseCount[j] = 1.f / count[j];
            meanDifference[j] = (sumImage[j] - sumTemplate[j]) * inverseCount[j];
            // Variance of the differences, so a uniform brightness change costs nothing:
            // differences 10, 10 score 100 - 100 = 0, while 0, 20 score 200 - 100 = 100.
            score[j] = sumSquaredDifference[j] * inverseCount[j] - meanDifference[j] * meanDifference[j];
        }
        if (score[j] < score[best])
            best = j;
    }
    // Ties go to the zero offset; otherwise the first of equal entries would win and drag the
    // homography away without evidence.
    const int32_t centre = r + side * r;
    if (score[centre] == score[best])
        best = centre;
    // With r = 3, side = 7 and best = 26, k is 5 - 3 = 2 and l is 3 - 3 = 0, a shift of (4, 0)
    // pixels.
    const float dx = 2.f * static_cast<float>(best % side - r);
    const float dy = 2.f * static_cast<float>(best / side - r);
    // Adding dx times the third row moves each projected x by exactly dx, since the added dx * Z
    // is divided by Z again.
    for (int c = 0; c < 3; ++c) {
        homography[c] += dx * homography[6 + c];
        homography[3 + c] += dy * homography[6 + c];
    }
}

}  // namespace tracking
}  // namespace trelvo
