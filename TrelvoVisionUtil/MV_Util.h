#ifndef TRELVO_VISIONUTIL_MV_UTIL_H
#define TRELVO_VISIONUTIL_MV_UTIL_H

// Vision utilities of the debug variant (TrelvoSDKd only): images of fixed
// pixel types, checked pixel access, headers over existing memory, drawing,
// statistics, small matrix products and 8-bit image pyramids. Result codes
// as in the vision library (0 success, 2 bad argument, 4 missing pointer,
// ...); a failed argument check logs the assertion and returns its code.

#include <cstddef>
#include <cstdint>

#include "TrelvoVisionLib/VisionImage.h"
#include "TrelvoVisionLib/VisionScale.h"

namespace trelvo {
namespace visionutil {

using GreyImage = vision::ImageU8;
using TypedImage = vision::Image;
using vision::Pyramid;

// The four-field records of the 2-byte types 11 and 12 and the 4-byte type 13.
struct ImageType11 {
    uint8_t* data;
    int32_t width, height, stride;
};
using ImageType12 = ImageType11;
using ImageType13 = ImageType11;

// Rows padded to 16 bytes, memory from the accelerator when one is active.
int createGreyImage(GreyImage* image, int32_t width, int32_t height);
int createImageType11(ImageType11* image, int32_t width, int32_t height);
int createImageType12(ImageType12* image, int32_t width, int32_t height);
int createImageType13(ImageType13* image, int32_t width, int32_t height);
void releaseGreyImage(GreyImage* image);
void releaseImageType11(ImageType11* image);
void releaseImageType12(ImageType12* image);
void releaseImageType13(ImageType13* image);

// Pixel access; out-of-range coordinates are reported and ignored (reads give 0).
void setPixel8(GreyImage* image, int32_t x, int32_t y, uint8_t value);
uint8_t getPixel8(const GreyImage* image, int32_t x, int32_t y);
void setPixel16(ImageType11* image, int32_t x, int32_t y, uint16_t value);
uint16_t getPixel16(const ImageType11* image, int32_t x, int32_t y);

int wrapGreyImage(GreyImage* image, uint8_t* data, int32_t width, int32_t height, int32_t stride);
int wrapTypedImage(TypedImage* image, uint8_t* data, int32_t width, int32_t height, int32_t stride, int32_t type);

// Drawing clips to the image.
void drawCross(GreyImage* image, int32_t x, int32_t y, int32_t halfSize, uint8_t value);
void drawLine(GreyImage* image, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t value);
void drawLineElements(uint8_t* data, int32_t width, int32_t height, int32_t stride, int32_t x0, int32_t y0,
                      int32_t x1, int32_t y1, const void* element, int32_t elementSize);
void fillImage(GreyImage* image, uint8_t value);
void copyImage(GreyImage* destination, const GreyImage* source);

// The mean, and the sum of squared deviations (not divided by the count).
void meanAndSquaredDeviation(float* mean, float* sum, const GreyImage* image);

void multiply3x3(float* out, const float* a, const float* b);
void multiply4x4(float* out, const float* a, const float* b);

// Level i + 1 is trunc(w_i / scale + 0.5) x trunc(h_i / scale + 0.5). With a
// source, level 0 shares its pixels and the pyramid is built from it.
int createPyramid(Pyramid* pyramid, int32_t width, int32_t height, int32_t levelCount, float scale, int32_t method,
                  int32_t unused, const GreyImage* source, void* workBuffer, size_t workBufferSize);
void destroyPyramid(Pyramid* pyramid, bool firstLevelShared);

namespace detail {
int assertFailed(const char* text, int code);
}

}  // namespace visionutil
}  // namespace trelvo

#endif
