#include "Tracking/Markers/ContourTracer.h"

namespace trelvo {
namespace graphics {

namespace {

const int DX[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
const int DY[8] = {0, 1, 1, 1, 0, -1, -1, -1};

}  // namespace

bool Contour::isClosed(float maxGap) const
{
    if (points.empty())
        return false;
    const float dx = static_cast<float>(points.back().x - points.front().x);
    const float dy = static_cast<float>(points.back().y - points.front().y);
    return dx * dx + dy * dy <= maxGap * maxGap;
}

void ContourTracer::trace(Image& img)
{
    const int w = img.getWidth();
    const int h = img.getHeight();
    unsigned char* data = img.getData();
    if (!data || w < 1 || h < 1)
        return;
    const std::ptrdiff_t stride = img.getStride();
    unsigned char label = 0;
    for (int y0 = 1; y0 < h; ++y0) {
        for (int x0 = 1; x0 < w; ++x0) {
            label = static_cast<unsigned char>((label + 1) % 254 + 1);
            unsigned char* start = data + y0 * stride + x0;
            if (*start != 255)
                continue;
            std::unique_ptr<Contour> c(new Contour());
            c->addPoint(x0, y0);
            *start = label;
            int x = x0;
            int y = y0;
            int direction = 0;
            for (;;) {
                const int b = (direction + 6) % 8;
                bool advanced = false;
                bool ended = false;
                for (int k = 0; k < 8; ++k) {
                    const int d = (b + k) % 8;
                    const int nx = x + DX[d];
                    const int ny = y + DY[d];
                    if (nx < 0 || ny < 0 || nx >= w || ny >= h)
                        continue;
                    unsigned char& v = data[ny * stride + nx];
                    if (v == 255) {
                        v = label;
                        x = nx;
                        y = ny;
                        direction = d;
                        c->addPoint(x, y);
                        advanced = true;
                        break;
                    }
                    if (v == label) {
                        ended = true;
                        break;
                    }
                }
                if (!advanced || ended)
                    break;
            }
            if (c->size() >= MIN_CONTOUR_POINTS)
                contours.push_back(std::move(c));
        }
    }
}

}  // namespace graphics
}  // namespace trelvo
