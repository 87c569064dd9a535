/*
 * Collects chains of 255 pixels by scanning the rows for an unvisited one and following its
 * neighbours. Each pixel taken gets the label of its contour, which marks it as used and lets the
 * walk recognise its own trail. Chains that are long enough are copied into reused Contour
 * objects; shorter ones are dropped, but their pixels stay labelled. trace adds to the contours
 * already held, so reset has to come first when only the new image counts.
 */
#include "Tracking/Markers/ContourTracer.h"

#include <cstring>

namespace trelvo {
namespace graphics {

namespace {

// Steps d and (d + 4) & 7 are opposite, and neighbouring indices are 45 degrees apart.
const int DX[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
const int DY[8] = {0, 1, 1, 1, 0, -1, -1, -1};
// Labels are the even values 2 .. 254 in turn, one step per scanned pixel.
const int LABEL_PERIOD = 127;

}  // namespace

bool Contour::isClosed(float maxGap) const
{
    if (points.empty())
        return false;
    const float dx = static_cast<float>(points.back().x - points.front().x);
    const float dy = static_cast<float>(points.back().y - points.front().y);
    return dx * dx + dy * dy <= maxGap * maxGap;
}

void ContourTracer::reset()
{
    used = 0;
}

void ContourTracer::trace(Image& img)
{
    const int w = img.getWidth();
    const int h = img.getHeight();
    unsigned char* data = img.getData();
    if (!data || w < 1 || h < 1)
        return;
    const std::ptrdiff_t stride = img.getStride();
    std::ptrdiff_t offset[8];
    for (int d = 0; d < 8; ++d)
        offset[d] = DY[d] * stride + DX[d];
    // Scanned pixels before row y0, column x0: (y0 - 1) * (w - 1) + (x0 - 1).
    long long scanned = 0;
    // Row 0 and column 0 are not searched for starting pixels, though a walk may enter them.
    for (int y0 = 1; y0 < h; ++y0, scanned += w - 1) {
        unsigned char* row = data + y0 * stride;
        int x0 = 1;
        while (x0 < w) {
            void* hit = std::memchr(row + x0, 255, static_cast<size_t>(w - x0));
            if (!hit)
                break;
            x0 = static_cast<int>(static_cast<unsigned char*>(hit) - row);
            // The label is even, so it cannot be mistaken for 255. In an image 640 wide, the start
            // x = 1, y = 2 has scanned = 639, and 639 % 127 = 4 gives the label 10.
            const unsigned char label =
                static_cast<unsigned char>(2 * ((scanned + x0 - 1) % LABEL_PERIOD) + 2);
            points.clear();
            points.push_back({x0, y0});
            unsigned char* p = row + x0;
            *p = label;
            int x = x0;
            int y = y0;
            int direction = 0;
            for (;;) {
                // The search begins 90 degrees to one side of the last step. The pixel just left
                // comes up at k = 6 and carries the label, so a walk that finds no 255 pixel in
                // the six directions before it ends there.
                const int b = direction + 6;
                int found = -1;
                bool ended = false;
                if (x > 0 && y > 0 && x < w - 1 && y < h - 1) {
                    // Inside: every neighbour exists.
                    for (int k = 0; k < 8; ++k) {
                        const int d = (b + k) & 7;
                        const unsigned char v = p[offset[d]];
                        if (v == 255) {
                            found = d;
                            break;
                        }
                        if (v == label) {
                            ended = true;
                            break;
                        }
                    }
                } else {
                    for (int k = 0; k < 8; ++k) {
                        const int d = (b + k) & 7;
                        const int nx = x + DX[d];
                        const int ny = y + DY[d];
                        // The offset may be used only after this test, since at the border it can
                        // lead into another row or out of the image.
                        if (nx < 0 || ny < 0 || nx >= w || ny >= h)
                            continue;
                        const unsigned char v = p[offset[d]];
                        if (v == 255) {
                            found = d;
                            break;
                        }
                        if (v == label) {
                            ended = true;
                            break;
                        }
                    }
                }
                if (found < 0 || ended)
                    break;
                p += offset[found];
                *p = label;
                x += DX[found];
                y += DY[found];
                direction = found;
                points.push_back({x, y});
            }
            if (static_cast<int>(points.size()) >= MIN_CONTOUR_POINTS) {
                // A new object is needed only when this trace holds more contours than were stored
                // before.
                if (used == contours.size())
                    contours.emplace_back(new Contour());
                contours[used++]->points.assign(points.begin(), points.end());
            }
            ++x0;
        }
    }
}

}  // namespace graphics
}  // namespace trelvo
