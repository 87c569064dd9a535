#ifndef TRELVO_VQA_VQAPICTURE_H
#define TRELVO_VQA_VQAPICTURE_H

// Picture operations of the accelerator back-ends, integer and exact to the
// bit: allocation, absolute difference, 8-bit fixed-point bilinear
// downscaling, a 3 x 3 filter and a bounded formatter.

#include <cstdint>

#include "vqa/VisionAcc.h"

namespace vqa {

// A new zero-filled picture, S = Dx rounded up to a multiple of 4. Dx must be
// 1 to 8192. When no memory can be had an error line is logged and Pel is null.
void picAllocAligned4(tPic* pThat, int32_t Dx, int32_t Dy);
// Releases a picture from picAllocAligned4 (Pel becomes null).
void picFree(tPic* pThat);
// Releases the pictures and the level array of a pyramid from createPyramid
// (nLevels becomes 0).
void releasePyramid(tPyramid* pPyramid);

// pThat = min(|A - B| * factor, 255) over pThat's area; returns the sum of |A - B|.
int32_t picAbsDiff(tPic* pThat, const tPic* pA, const tPic* pB, int32_t factor);

// One output row; srcW is the source width minus one, xStep and yFrac in 1/256.
void scaleRow(uint8_t* dst, int32_t maxDst, const uint8_t* row0, const uint8_t* row1, int32_t srcW, int32_t xStep,
              int32_t yFrac);
void scalePic(tPic* pDst, const tPic* pSrc, int32_t xStep, int32_t yStep);

// Kernel: nine coefficients, top row first; out = (acc * 4096) >> 16 in 0..255.
void filterRow(uint8_t* out, int32_t W, const int8_t* k, const uint8_t* above, const uint8_t* at,
               const uint8_t* below);
// Rows 0 and Dy - 1 of the destination are not written.
void filter3x3(const tPic* pSrc, tPic* pDst, const int8_t* kernel);

// Formats into the module's own 1024-character buffer.
const char* strFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The picture view of a vision-library grey image (same fields, same order).
template <class Image>
tPic picOf(const Image& image)
{
    return tPic{image.data, image.width, image.height, image.stride};
}

}  // namespace vqa

#endif
