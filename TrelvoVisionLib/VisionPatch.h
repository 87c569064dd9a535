#ifndef TRELVO_VISIONLIB_VISIONPATCH_H
#define TRELVO_VISIONLIB_VISIONPATCH_H

// Patch search, affine patch warping, 3 x 3 inversion and axis repair.

#include "TrelvoVisionLib/VisionImage.h"

#include <cstdint>

namespace trelvo {
namespace vision {

// Search state: centre, size, pixel sum under the window, difference measure.
struct SearchWindow {
    int32_t x;
    int32_t y;
    int32_t w;
    int32_t h;
    int32_t sum;
    int32_t sad;
};

// Destination columns [begin, end) a warp writes on one row; empty: 0, 0.
struct RowSpan {
    int32_t begin;
    int32_t end;
};

// Finds the best position of an 8-pixel-wide template within `radius` (<= 5)
// of (*x, *y) by a square spiral and a brightness-compensated SAD. On success
// (0) the position, window sum and SAD are replaced by the best window's.
int searchPatch(const ImageU8* image, const ImageU8* patch, int32_t patchSum, int32_t radius, int32_t* x,
                int32_t* y, int32_t* windowSum, int32_t* sad);

// Resamples `source` into `destination` through `matrix` (row-major 3 x 3,
// source to destination). The optional limits bound the source rectangle.
// `spans` holds at least destination height entries. 2: not affine,
// 1: singular matrix.
int warpPatch(ImageU8* destination, const ImageU8* source, RowSpan* spans, const float* matrix,
              const int32_t* sourceTopLeft, const int32_t* sourceBottomRight, bool affine);

// Destination row spans covered by the source rectangle (x0, y0)-(x1, y1).
void computeWarpSpans(RowSpan* spans, int32_t width, int32_t height, const float* matrix, int32_t x0, int32_t y0,
                      int32_t x1, int32_t y1);
// Bilinear resampling of the span pixels through the inverse (destination to source) matrix.
void warpAffineBilinear(ImageU8* destination, const ImageU8* source, const RowSpan* spans, const float* inverse);

// 1 when |det| <= 0.00001 (nothing written), else 0.
int invertMatrix3(float* inverse, const float* matrix);

// Repairs three nearly orthonormal axes in place: 0 converged, 1 not within
// 10 iterations, 4 null pointer.
int orthonormalizeAxes(float* a, float* b, float* c);

}  // namespace vision
}  // namespace trelvo

#endif
