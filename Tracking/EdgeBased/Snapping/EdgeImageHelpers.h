#ifndef TRELVO_TRACKING_EDGEBASED_EDGEIMAGEHELPERS_H
#define TRELVO_TRACKING_EDGEBASED_EDGEIMAGEHELPERS_H

// Image and profile helpers of the edge search. Pixel positions count x from
// the left and y from the bottom row of the picture, as the tracking camera
// projects (an upper-left image is read from its last memory row up).

#include <cstdint>

#include "Common/Images/Image.h"

namespace trelvo {
namespace tracking {

// Grey value of pixel (x, y), y counted from the bottom; no bounds check.
inline unsigned char greyAt(const graphics::const_Image& image, int x, int y) {
    const int row = image.isOriginUpperLeft() ? image.getHeight() - 1 - y : y;
    return image.getData()[static_cast<std::ptrdiff_t>(row) * image.getStride() + x];
}

// The pixels of an 8-bit grey image addressed as greyAt does, with the row
// order resolved once; empty (data null) for an image that is not grey.
struct GreyPixels {
    explicit GreyPixels(const graphics::const_Image& image);
    unsigned char at(int x, int y) const { return base[static_cast<std::ptrdiff_t>(y) * rowStep + x]; }

    const unsigned char* data = nullptr;
    const unsigned char* base = nullptr;  // row y = 0
    std::ptrdiff_t rowStep = 0;
    int width = 0, height = 0;
};

// sobelRawAt on a pixel view (the same result).
inline bool sobelRawAt(const GreyPixels& p, int32_t x, int32_t y, float* g) {
    if (!p.data || x < 1 || y < 1 || x > p.width - 2 || y > p.height - 2) return false;
    const unsigned char* m = p.base + static_cast<std::ptrdiff_t>(y) * p.rowStep + x;
    const unsigned char* u = m + p.rowStep;  // y + 1
    const unsigned char* d = m - p.rowStep;  // y - 1
    g[0] = float(d[1]) + 2.f * float(m[1]) + float(u[1]) - float(d[-1]) - 2.f * float(m[-1]) - float(u[-1]);
    g[1] = float(u[-1]) + 2.f * float(u[0]) + float(u[1]) - float(d[-1]) - 2.f * float(d[0]) - float(d[1]);
    return true;
}

// sobelAtSubpixel on a pixel view (the same result).
bool sobelAtSubpixel(const GreyPixels& pixels, float x, float y, float* g);

// Clips segments (x, y, dx, dy) in place to [border, maxX - border] x
// [border, maxY - border]; rejected and zero-length segments become zeros.
// keptCount receives the number kept.
void clipLineSegmentsToImage(float* segments, int32_t n, float maxX, float maxY, int32_t* keptCount, float border);

// Sobel gradient at an integer pixel of an 8-bit grey image, divided by 4
// (sobelAt) or not (sobelRawAt). False when the 3x3 neighbourhood leaves the
// image (x or y outside 1 .. size - 2) or the image is not grey.
bool sobelAt(int32_t x, int32_t y, const graphics::const_Image& image, float* g);
bool sobelRawAt(int32_t x, int32_t y, const graphics::const_Image& image, float* g);
// The same kernel on bilinear samples around a float position.
bool sobelAtSubpixel(float x, float y, const graphics::const_Image& image, float* g);

// The strongest intensity step on trunc(length) samples along the segment
// centred on point with extent length * direction. False when a sample
// leaves the image or fewer than two samples exist.
bool refineEdgeAlongSegment(const float* point, const float* direction, float length,
                            const graphics::const_Image& image, float* out);

// Sub-pixel position of an edge found at sample position (x, y) of a search
// line whose samples are step apart: the peak of a parabola through the
// gradient along the unit normal at the sample and its two neighbours, after
// moving at most two samples uphill. False (out untouched) when the
// responses cannot be read or have no peak.
bool refineEdgeSubpixel(const graphics::const_Image& image, const float* position, const float* step,
                        const float* normal, float* out);

// Standard deviation of the image noise, from the mean absolute response to
// the difference of two Laplacians (which cancels smooth content) on every
// fourth row and third column; 0 for an image smaller than 3 x 3 or not grey.
float estimateNoiseSigma(const graphics::const_Image& image);

// Central-difference derivative of a profile (one-sided at the ends); false
// for fewer than two samples.
bool profileDerivative(const float* samples, int32_t n, float* derivative);

}  // namespace tracking
}  // namespace trelvo

#endif
