#ifndef TRELVO_TESTS_TRELVOSDK_VIEWPORTPIXELS_H
#define TRELVO_TESTS_TRELVOSDK_VIEWPORTPIXELS_H

// What the renderer drew into the context current on this thread, read back
// with glReadPixels and turned top row first (viewport coordinates: x from
// the left, y from the top), and where pixels of one colour lie in it.

#include <GL/gl.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace trelvo {
namespace facadetest {

struct ViewportPixels {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;  // top row first

    static ViewportPixels read(int width, int height)
    {
        ViewportPixels shot;
        shot.width = width;
        shot.height = height;
        std::vector<unsigned char> rgba(static_cast<size_t>(width) * height * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        shot.rgb.resize(static_cast<size_t>(width) * height * 3);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < 3; ++c)
                    shot.rgb[(static_cast<size_t>(y) * width + x) * 3 + c] =
                        rgba[(static_cast<size_t>(height - 1 - y) * width + x) * 4 + c];
        return shot;
    }
    const unsigned char* at(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

// The pixels within tolerance of one colour: how many, their centroid (pixel
// centres, x + 0.5) and their bounding rows and columns.
struct ColourBlob {
    int count = 0;
    double cx = 0, cy = 0;
    int minX = 0, maxX = -1, minY = 0, maxY = -1;
    int widthPx() const { return maxX - minX + 1; }
    int heightPx() const { return maxY - minY + 1; }
};

inline ColourBlob findColour(const ViewportPixels& shot, int r, int g, int b, int tolerance = 40)
{
    ColourBlob blob;
    blob.minX = shot.width;
    blob.minY = shot.height;
    double sx = 0, sy = 0;
    for (int y = 0; y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            const unsigned char* p = shot.at(x, y);
            if (std::abs(p[0] - r) > tolerance || std::abs(p[1] - g) > tolerance || std::abs(p[2] - b) > tolerance)
                continue;
            ++blob.count;
            sx += x + 0.5;
            sy += y + 0.5;
            blob.minX = std::min(blob.minX, x);
            blob.maxX = std::max(blob.maxX, x);
            blob.minY = std::min(blob.minY, y);
            blob.maxY = std::max(blob.maxY, y);
        }
    }
    if (blob.count > 0) {
        blob.cx = sx / blob.count;
        blob.cy = sy / blob.count;
    }
    return blob;
}

}  // namespace facadetest
}  // namespace trelvo

#endif
