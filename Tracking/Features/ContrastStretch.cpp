/*
 * Measures how many grey levels a picture really uses and, when they are few, stretches them to
 * the full range through a lookup table and smooths the result. normaliseDimPicture leaves input
 * checks to greySpread, whose 0 for missing data or another format makes it return early.
 */
#include "Tracking/Features/ContrastStretch.h"

#include <algorithm>

#include "Common/Images/BoxFilter.h"

namespace trelvo {
namespace tracking {

int32_t greySpread(const graphics::const_Image& image, int32_t* low, int32_t* high)
{
    if (low)
        *low = 0;
    if (high)
        *high = 0;
    const unsigned char* data = image.getData();
    const int32_t w = image.getWidth(), h = image.getHeight(), stride = image.getStride();
    if (!data || w <= 0 || h <= 0 || image.getColorFormat() != common::ECF_GRAY8)
        return 0;
    int64_t histogram[256] = {};
    int64_t n = 0;
    for (int32_t y = 0; y < h; y += 2) {
        const unsigned char* row = data + static_cast<int64_t>(y) * stride;
        for (int32_t x = 0; x < w; x += 2)
            ++histogram[row[x]];
        // Counts the columns visited, rounding up: width 5 samples x = 0, 2 and 4.
        n += (w + 1) / 2;
    }
    // Whole bins are dropped from each end while their total stays within 1 % of the samples. 640
    // x 480 gives 76800 samples and a tail of 768; below 100 samples the tail is 0 and only empty
    // bins go.
    const int64_t tail = n / 100;
    int32_t lo = 0, hi = 255;
    for (int64_t sum = 0; lo < 255 && sum + histogram[lo] <= tail; ++lo)
        sum += histogram[lo];
    for (int64_t sum = 0; hi > 0 && sum + histogram[hi] <= tail; --hi)
        sum += histogram[hi];
    if (hi < lo)
        hi = lo;
    if (low)
        *low = lo;
    if (high)
        *high = hi;
    return hi - lo;
}

bool normaliseDimPicture(const graphics::const_Image& image, graphics::Image& out)
{
    int32_t lo = 0, hi = 0;
    const int32_t spread = greySpread(image, &lo, &hi);
    // A uniform picture has spread 0 and must stop here, as the table divides by it.
    if (spread <= 0 || spread >= kLowContrastSpread)
        return false;
    const int32_t w = image.getWidth(), h = image.getHeight();
    if (out.getWidth() != w || out.getHeight() != h || out.getColorFormat() != common::ECF_GRAY8 || !out.getData())
        out = graphics::Image(w, h, common::ECF_GRAY8);
    if (!out.getData())
        return false;
    out.setOriginIsUpperLeft(image.isOriginUpperLeft());
    unsigned char table[256];
    for (int32_t p = 0; p < 256; ++p) {
        // Rounded to nearest: with lo 40 and hi 90, level 65 becomes (25 * 255 + 25) / 50 = 128.
        // Levels in the dropped tails fall outside 0..255 and are clamped.
        const int32_t v = ((p - lo) * 255 + spread / 2) / spread;
        table[p] = static_cast<unsigned char>(std::min(255, std::max(0, v)));
    }
    for (int32_t y = 0; y < h; ++y) {
        const unsigned char* in = image.getData() + static_cast<int64_t>(y) * image.getStride();
        unsigned char* o = out.getData() + static_cast<int64_t>(y) * out.getStride();
        for (int32_t x = 0; x < w; ++x)
            o[x] = table[in[x]];
    }
    return boxFilter(out, out, 1);
}

}  // namespace tracking
}  // namespace trelvo
