/*
 * Averages 8-bit single-channel pictures over a square window at a cost per pixel that does not
 * depend on the radius. boxFilter checks formats and sizes and hands the raw rows to
 * boxFilterGray8, which first sums the source into a table and then gets a window's sum from four
 * table entries. The destination is written only once the table is complete, which is why it may
 * be the source.
 */
#include "Common/Images/BoxFilter.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace trelvo {

bool boxFilterGray8(const unsigned char* src, int srcStride, unsigned char* dst, int dstStride, int width,
                    int height, int radius)
{
    if (!src || !dst || width <= 0 || height <= 0 || radius < 0 || std::abs(srcStride) < width ||
        std::abs(dstStride) < width)
        return false;

    // Summed-area table with one leading row and column of zeros.
    const std::size_t w1 = static_cast<std::size_t>(width) + 1;
    std::vector<uint64_t> sums(w1 * (static_cast<std::size_t>(height) + 1), 0);
    for (int y = 0; y < height; ++y) {
        const unsigned char* row = src + static_cast<std::ptrdiff_t>(y) * srcStride;
        uint64_t rowSum = 0;
        for (int x = 0; x < width; ++x) {
            rowSum += row[x];
            // Entry (y + 1, x + 1) holds the sum of rows 0..y and columns 0..x: the pixels 1 2 / 3
            // 4 give 1 3 / 4 10.
            sums[(y + 1) * w1 + x + 1] = sums[y * w1 + x + 1] + rowSum;
        }
    }

    for (int y = 0; y < height; ++y) {
        const int y0 = std::max(0, y - radius);
        // Widened because y + radius can leave the int range for a large radius.
        const int y1 = static_cast<int>(std::min<long long>(height - 1, static_cast<long long>(y) + radius));
        unsigned char* out = dst + static_cast<std::ptrdiff_t>(y) * dstStride;
        for (int x = 0; x < width; ++x) {
            const int x0 = std::max(0, x - radius);
            const int x1 = static_cast<int>(std::min<long long>(width - 1, static_cast<long long>(x) + radius));
            const uint64_t sum = sums[(y1 + 1) * w1 + x1 + 1] - sums[y0 * w1 + x1 + 1] -
                                 sums[(y1 + 1) * w1 + x0] + sums[y0 * w1 + x0];
            // The window contains the pixel itself, so count is at least 1; in a corner with
            // radius 1 it is normally 2 * 2 = 4.
            const uint64_t count = static_cast<uint64_t>(x1 - x0 + 1) * static_cast<uint64_t>(y1 - y0 + 1);
            out[x] = static_cast<unsigned char>(sum / count);
        }
    }
    return true;
}

bool boxFilter(const graphics::const_Image& source, graphics::Image& destination, int radius)
{
    auto singleByte = [](common::ECOLOR_FORMAT f) { return f == common::ECF_GRAY8 || f == common::ECF_FLIR8; };
    if (!singleByte(source.getColorFormat()) || !singleByte(destination.getColorFormat()) ||
        source.getWidth() != destination.getWidth() || source.getHeight() != destination.getHeight())
        return false;
    return boxFilterGray8(source.getData(), source.getStride(), destination.getData(), destination.getStride(),
                          source.getWidth(), source.getHeight(), radius);
}

}  // namespace trelvo
