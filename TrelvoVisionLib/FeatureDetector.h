#ifndef TRELVO_VISIONLIB_FEATUREDETECTOR_H
#define TRELVO_VISIONLIB_FEATUREDETECTOR_H

// Corner detection of the debug build (TrelvoSDKd only): the FAST-9 segment
// test on the 16-pixel circle of radius 3, or a structure-tensor score map,
// inside a region (clamped to 15 pixels from the border) and an optional
// mask, into caller lists; positive corners (a dark centre in a brighter
// ring) and negative ones apart on request. Non-maximum suppression of
// corner lists and a row-buffered FAST-9 detector. No state, no allocation.
//
// Result codes: 0 success, 1 empty region, 2 bad argument or method, 4
// missing pointer, 6 bad size or region outside the image, 7 a list
// overflowed or a buffer is too small. A failed argument check logs the
// assertion and returns its code. Lists come out ordered by row, then column.

#include <cstddef>
#include <cstdint>

#include "TrelvoVisionLib/VisionDescriptor36.h"
#include "TrelvoVisionLib/VisionImage.h"

namespace trelvo {
namespace vision {

using GreyImage = ImageU8;
using Corner = Point2i;

// 0 when valid; 4 null; 6 when a corner lies outside the image; 1 when the
// region is empty (x0 >= x1 or y0 >= y1). An invalid image gives its code.
int checkRect(const Rect* rect, const GreyImage* image);

// method 0: segment test, 1: score map (pWorkBuffer of 5 planes of
// height x stride 16-bit values). Scores (one per corner) and gradients
// (two signed bytes per corner) are optional; the mask (0 excludes a pixel,
// read with the image's stride) and the gradients need method 0.
int detectCorners(Corner* pCorners, int32_t* pNCorners, int32_t maxCorners, int32_t method, const GreyImage* pImage,
                  int32_t threshold, void* pWorkBuffer, size_t workBufferSize, const GreyImage* pMaskImage,
                  const Rect* pRoi, int32_t* pScores, int8_t* pGradients);

int detectSignedCorners(Corner* pPositiveCorners, int32_t* pNPositiveCorners, int32_t maxPositiveCorners,
                        Corner* pNegativeCorners, int32_t* pNNegativeCorners, int32_t maxNegativeCorners,
                        int32_t method, const GreyImage* pImage, int32_t threshold, void* pWorkBuffer,
                        size_t workBufferSize, const GreyImage* pMaskImage, const Rect* pRoi,
                        int32_t* pPositiveScores, int32_t* pNegativeScores, int8_t* pPositiveGradients,
                        int8_t* pNegativeGradients);

// The segment-test score of a centre value and its sixteen circle values:
// the largest threshold at which it still passes (0 to 254).
int32_t fast9Score(const uint8_t* circle, int32_t centre);
// More than eight circle values strictly above the centre.
bool isPositiveCorner(const uint8_t* circle, int32_t centre);
// gx, gy of the circle (each at most 119 in magnitude).
void circleGradient(const uint8_t* circle, int8_t* gradient);

// Flags (1 survivor, 0 suppressed) of a row-ordered corner list: a corner is
// suppressed by a touching one with a higher score, or an equal one before
// it in row order. rowTable holds rowTableBytes bytes, at least
// 4 x (last row + 1).
int flagLocalMaxima(uint8_t* pFlags, int32_t* pNMaxima, const Corner* pCorners, const int32_t* pScores,
                    int32_t* pRowTable, size_t rowTableBytes, int32_t n);
// The survivors copied in list order (scores and gradients optional).
int suppressNonMaxima(Corner* pOut, int32_t* pNOut, const Corner* pCorners, const int32_t* pScores,
                      int32_t* pRowTable, size_t rowTableBytes, int32_t n, int32_t* pOutScores,
                      int8_t* pOutGradients, const int8_t* pGradients);

// FAST-9 by rows 3 to height - 4 with signs (+1 a bright centre, -1 a dark
// one) and a score byte per corner in pScoreImage (cleared by the caller);
// corners of the first and last scanned row are not emitted. pWork holds
// 6 x width integers.
int detectFast9Rows(int32_t* pCount, Corner* pCorners, int32_t* pSigns, GreyImage* pScoreImage,
                    const GreyImage* pImage, int32_t threshold, int32_t maxCorners, int32_t nonmaxSuppression,
                    int32_t* pWork);
// The row detector's score: max(t, M) - 1 (M: the largest m with nine
// consecutive circle pixels differing by at least m the same way).
int32_t fast9CornerScore(const uint8_t* centre, const int32_t* offsets25, int32_t threshold);
void initCircleOffsets25(int32_t* offsets, int32_t stride);

// The structure-tensor products and box sums of the score-map method.
void gradientProducts(int16_t* pIxx, int16_t* pIyy, int16_t* pIxy, const uint8_t* data, int32_t width,
                      int32_t height, int32_t stride, int32_t pitchBytes);
void boxSum3x3(int16_t* pDst, const int16_t* pSrc, const int16_t* unused, int32_t width, int32_t height,
               int32_t pitchBytes);

namespace detail {
// Logs "<module>: assertion failed: <text>" and returns code.
int assertFailed(const char* module, const char* text, int code);
}  // namespace detail

}  // namespace vision
}  // namespace trelvo

#endif
