#ifndef TRELVO_VQA_VQAPICDEBUG_H
#define TRELVO_VQA_VQAPICDEBUG_H

// The accelerator's picture module as the debug variant carries it (TrelvoSDKd
// only): pictures of 8, 16, 24 and 32 bits per pixel, copies, conversions,
// fills, drawing, and PGM / PPM files. Dx is the width in pixels, S the row
// stride in bytes. Broken preconditions are the layer's checks (the process
// ends with the quoted message); files are outside input: a file that cannot
// be read or holds a bad header or bad data gives 0, a zeroed (or empty)
// picture and an error line, never an end of the process.

#include <cstdint>
#include <cstdio>

#include "vqa/VisionAcc.h"

namespace vqa {

struct tPicYuv420 {
    int32_t Dx, Dy;
    tPic Y, U, V;
};

struct tPicYuvSemiPlanar {
    int32_t Dx, Dy;
    tPic Y, UV;
};

void picSetup(tPic* pThat, uint8_t* pel, int32_t Dx, int32_t Dy, int32_t S);
// Dx in [1, 8192], alignment 2, 4, 8, 16 or 32; S = Dx rounded up to it; a
// zeroed block of Dy x S bytes.
void picAlloc(tPic* pThat, int32_t Dx, int32_t Dy, int32_t alignment);
void picAlloc16(tPic* pThat, int32_t Dx, int32_t Dy);
void picAlloc24(tPic* pThat, int32_t Dx, int32_t Dy);
void picAlloc32(tPic* pThat, int32_t Dx, int32_t Dy);
// b rows and columns around the picture stay addressable; free with picFreeBordered.
void picAllocBordered(tPic* pThat, int32_t Dx, int32_t Dy, int32_t b);
void picFreeBordered(tPic* pThat, int32_t b);
void picAllocYuv420(tPicYuv420* pThat, int32_t Dx, int32_t Dy);
void picFreeYuv420(tPicYuv420* pThat);

// Copies (the destination at least the source's size), bytesPerPixel 1 to 4.
void picCopy(tPic* pThat, const tPic* pSrc, int32_t bytesPerPixel);
// Conversions on the common area; they return the rows converted.
int32_t picXrgbToRgb565(tPic* pThat, const tPic* pSrc);
int32_t picRgb565ToXrgb(tPic* pThat, const tPic* pSrc);
int32_t picGreyTo32(tPic* pThat, const tPic* pSrc);
void pic16To8(tPic* pThat, const tPic* pSrc, int32_t shift);
void pic32To16(tPic* pThat, const tPic* pSrc, int32_t shift);
void pic16To32(tPic* pThat, const tPic* pSrc, int32_t shift);

// Exact sizes: two bytes per pixel, (b0 & 0xF0) | b1 >> 4 then (b2 & 0xF0) | b3 >> 4.
void pic32To4444(tPic* pThat, const tPic* pSrc);
// Destination at least the source: (v >> 3) << 11 | (v >> 2) << 5 | v >> 3.
void picGreyToRgb565(tPic* pThat, const tPic* pSrc);
void picAllocSemiPlanar(tPicYuvSemiPlanar* pThat, int32_t Dx, int32_t Dy);
void picFreeSemiPlanar(tPicYuvSemiPlanar* pThat);
// Y copied, chroma rows interleaved (U at even, V at odd bytes).
void picYuv420ToSemiPlanar(tPicYuvSemiPlanar* pThat, const tPicYuv420* pSrc);
// Raw Y, U, V planes one after the other; 0 (zeroed set) when the file is missing or short.
int picReadYuv420(tPicYuv420* pThat, const char* name);
int picReadYuvSemiPlanar(tPicYuvSemiPlanar* pThat, const char* name);

// |A - B| per pixel, scale x d limited to 255, into the 8-bit difference
// picture; the sum of the unscaled differences over its area.
int64_t picCompare16(tPic* pThat, const tPic* pA, const tPic* pB, int32_t scale);
int64_t picCompare32(tPic* pThat, const tPic* pA, const tPic* pB, int32_t scale);
int64_t picCompareXrgb(tPic* pThat, const tPic* pA, const tPic* pB, int32_t scale);
// v << shift limited to the element's range.
void picShiftSaturate8(tPic* pThat, int32_t shift);
void picShiftSaturate16(tPic* pThat, int32_t shift);
// Byte 0 = 0 where bytes 1 to 3 are (r, g, b), 255 elsewhere.
void picColourKey32(tPic* pThat, uint8_t r, uint8_t g, uint8_t b);

void picFill8(tPic* pThat, uint8_t v);
void picFill16(tPic* pThat, uint16_t v);
void picFill32(tPic* pThat, uint32_t v);
void picFlipVertically(tPic* pThat, int32_t bytesPerPixel);
// The b columns and rows around a bordered 8-bit picture take its edge pixels.
void picReplicateBorder(tPic* pThat, int32_t b);

// Drawing on 16-bit pictures (the line clips; cross and ring must lie inside).
void picDrawLine16(tPic* pThat, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint16_t v);
void picDrawCross16(tPic* pThat, int32_t x, int32_t y, uint16_t v);
void picDrawRing16(tPic* pThat, int32_t x, int32_t y, uint16_t v);

// Files ("-" reads standard input). Readers allocate the picture (free it
// with picFree) and return 1, or 0 with a zeroed picture.
int picReadPgm8(tPic* pThat, const char* name, int32_t alignment = 4);
int picReadPgm16(tPic* pThat, const char* name, int32_t alignment = 4);
int picReadPgm16Scaled(tPic* pThat, const char* name, int32_t shift);
// 8-bit data shifted by 8 into 16 bits, or 16-bit data.
int picReadPgmAny(tPic* pThat, const char* name);
int picReadPgm32(tPic* pThat, const char* name);
int picReadPpmXrgb(tPic* pThat, const char* name);
int picReadPpmRgbx(tPic* pThat, const char* name);
// 0 cannot open, 10 PPM, 1 maximum below 256, 2 up to 65535, 3 larger.
int picProbe(const char* name);
// Writers return 1, or 0 with "ERROR: cannot create: <name>".
int picWritePgm8(const tPic* pThat, const char* name, bool binary = true);
int picWritePgm16(const tPic* pThat, const char* name, bool binary = true);
int picWritePgm32(const tPic* pThat, const char* name, bool binary = true);
// From xRGB pictures (bytes 1, 2, 3), P6 or P3.
int picWritePpm(const tPic* pThat, const char* name, bool binary = true);
// From RGBx pictures (bytes 0, 1, 2), P6.
int picWritePpmRgbx(const tPic* pThat, const char* name);

// Formats into the caller's buffer of size bytes.
const char* strFormatInto(char* buffer, int size, const char* format, ...) __attribute__((format(printf, 3, 4)));

// Window hooks of the picture display: nothing here (handles 0, keys -1).
int32_t picShow(const tPic* pPic, const char* title);
int32_t picWaitKey(int32_t ms);
// A picture with its overlay pE, which must have the picture's size.
int32_t picShowOverlay(const tPic* pPic, const tPic* pE, const char* title);
int32_t picUpdateOverlay(int32_t window, const tPic* pPic, const tPic* pE);
// A picture set up from a pixel pointer, size and row stride, then shown.
int32_t picShowRaw(uint8_t* pel, int32_t Dx, int32_t Dy, int32_t S, const char* title);
int32_t picUpdateRaw(int32_t window, uint8_t* pel, int32_t Dx, int32_t Dy, int32_t S);

}  // namespace vqa

#endif
