#ifndef TRELVO_COMMON_IMAGEDRAWING_H
#define TRELVO_COMMON_IMAGEDRAWING_H

// Drawing, sub-pixel sampling and perspective warp kernels on images.
//
// drawLine and sampleBilinear count y from the bottom row of the picture: on
// an upper-left image they use memory row (height - 1) - y. The warp kernels
// and fillRect work in memory rows.

#include "Common/Images/Image.h"

#include <trelvo/Config.h>

#include <cstdint>

namespace trelvo {
namespace graphics {

// Draws the segment from (x0, y0) to (x1, y1), or with segmentOnly false the
// whole line through both points, clipped to the image. colour holds the
// bytes of one pixel; of pixels wider than three bytes only the first three
// are written. Planar images are drawn into their luma plane.
TRELVO_API void drawLine(Image& image, float x0, float y0, float x1, float y1, const unsigned char* colour,
                         bool segmentOnly);

// Fills the part of the rectangle that lies inside the image with the colour
// (bytes of one pixel; grey images take the first byte).
TRELVO_API void fillRect(Image& image, const Rect& rect, const unsigned char* colour);

// Sets every byte of every row (planar images: the luma and chroma rows).
TRELVO_API void fillImage(Image& image, unsigned char value);

// Writes the n points that divide segment (x, y, dx, dy) into n + 1 equal
// parts as (x, y) pairs; returns the position after the last one written.
TRELVO_API float* samplePointsOnSegment(const float segment[4], int n, float* points);

// Bilinear grey values at count (x, y) points of an ECF_GRAY8 image. False
// at the first point whose 2x2 neighbourhood is not inside the image (values
// of earlier points are written) and for any other format.
TRELVO_API bool sampleBilinear(const float* points, int count, const const_Image& image, float* values);

// Bilinear perspective warps: destination pixel (j, i) samples the source at
// H applied to (j, i, 1); neighbours outside the source take the border value.
TRELVO_API void warpBilinearGray(unsigned char* dst, int dstWidth, int dstHeight, int dstStride,
                                 const unsigned char* src, int srcWidth, int srcHeight, int srcStride,
                                 const float H[9], unsigned char border);
TRELVO_API void warpBilinearRGB(unsigned char* dst, int dstWidth, int dstHeight, int dstStride,
                                const unsigned char* src, int srcWidth, int srcHeight, int srcStride, const float H[9],
                                unsigned char border);
TRELVO_API void warpBilinearRGBA(unsigned char* dst, int dstWidth, int dstHeight, int dstStride,
                                 const unsigned char* src, int srcWidth, int srcHeight, int srcStride,
                                 const float H[9], unsigned char border);

// Nearest-neighbour perspective warps over packed rows, in fixed point
// (entries of H times 1e6). 1 when any size is 0 (nothing written), else 0.
TRELVO_API int warpNearestGray(const unsigned char* src, const float H[9], unsigned char* dst, int srcWidth,
                               int srcHeight, int dstWidth, int dstHeight, unsigned char border);
TRELVO_API int warpNearestRGB(const unsigned char* src, const float H[9], unsigned char* dst, int srcWidth,
                              int srcHeight, int dstWidth, int dstHeight, unsigned char border);
TRELVO_API int warpNearestRGBA(const unsigned char* src, const float H[9], unsigned char* dst, int srcWidth,
                               int srcHeight, int dstWidth, int dstHeight, unsigned char border);
// The same with explicit row strides and pixel size (1, 3 or 4 bytes).
int warpNearest(const unsigned char* src, int srcWidth, int srcHeight, int srcStride, unsigned char* dst,
                int dstWidth, int dstHeight, int dstStride, int pixelSize, const float H[9], unsigned char border);

// Rectifies a grey image towards the plane perpendicular to direction n. The
// new image belongs to the caller; H receives the homography (row-major)
// from source pixels into it. Null (H untouched) for a source that is not a
// grey image with pixels or a direction that spans no plane.
TRELVO_API Image* rectifyImageToPlane(const float n[3], const const_Image& image, float H[9]);

// Filter kind of an image pyramid: mode 0 with factor 1.5 gives 1, with 2
// gives 2; mode 1 with 1.5 gives 3, with 2 gives 4; anything else 0.
TRELVO_API int getPyramidKindCode(int mode, float scaleFactor);

}  // namespace graphics
}  // namespace trelvo

#endif
