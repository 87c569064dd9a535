#include "Tracking/Markers/MarkerImages.h"

#include <cstring>

namespace trelvo {
namespace graphics {

void thresholdImage(const const_Image& src, Image& dst, unsigned char threshold, bool reverseRows)
{
    int step = 0;
    switch (src.getColorFormat()) {
    case common::ECF_GRAY8:
        step = 1;
        break;
    case common::ECF_RGB8:
    case common::ECF_BGR8:
        step = 3;
        break;
    default:
        return;
    }
    const int w = src.getWidth();
    const int h = src.getHeight();
    if (!src.getData() || !dst.getData() || dst.getWidth() != w || dst.getHeight() != h ||
        dst.getColorFormat() != common::ECF_GRAY8)
        return;
    for (int y = 0; y < h; ++y) {
        const unsigned char* in = src.getData() + static_cast<std::ptrdiff_t>(reverseRows ? h - 1 - y : y) * src.getStride();
        unsigned char* out = dst.getData() + static_cast<std::ptrdiff_t>(y) * dst.getStride();
        if (step == 1) {
            for (int x = 0; x < w; ++x)
                out[x] = threshold < in[x] ? 1 : 0;
        } else {
            for (int x = 0; x < w; ++x)
                out[x] = threshold < in[3 * x] ? 1 : 0;
        }
    }
    dst.setOriginIsUpperLeft(reverseRows ? !src.isOriginUpperLeft() : src.isOriginUpperLeft());
}

void markBoundaryPixels(const const_Image& binary, Image& dst)
{
    const int w = binary.getWidth();
    const int h = binary.getHeight();
    if (!binary.getData() || !dst.getData() || dst.getWidth() != w || dst.getHeight() != h)
        return;
    const int in = binary.getStride();
    for (int y = 0; y < h; ++y) {
        unsigned char* out = dst.getData() + static_cast<std::ptrdiff_t>(y) * dst.getStride();
        if (y == 0 || y == h - 1) {
            std::memset(out, 0, static_cast<size_t>(w));
            continue;
        }
        const unsigned char* row = binary.getData() + static_cast<std::ptrdiff_t>(y) * in;
        out[0] = 0;
        for (int x = 1; x < w - 1; ++x) {
            if (row[x]) {
                out[x] = 0;
                continue;
            }
            out[x] = (row[x - 1] | row[x + 1] | row[x - in] | row[x + in]) ? 255 : 0;
        }
        if (w > 1)
            out[w - 1] = 0;
    }
    dst.setOriginIsUpperLeft(binary.isOriginUpperLeft());
}

}  // namespace graphics
}  // namespace trelvo
