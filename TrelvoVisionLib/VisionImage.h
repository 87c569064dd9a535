#ifndef TRELVO_VISIONLIB_VISIONIMAGE_H
#define TRELVO_VISIONLIB_VISIONIMAGE_H

// Image records, pixel formats, validation, image memory, views and simple
// statistics of the vision library. Every routine returns a result code:
//   0 success, 1 unsupported, 2 sizes/arguments do not fit or allocation failed,
//   3 odd dimension for a planar format or inconsistent pyramid, 4 null pointer,
//   5 unknown pixel format, 6 invalid size, stride, rectangle or parameters.
// Nothing here logs or ends the process.

#include <cstddef>
#include <cstdint>

namespace trelvo {
namespace vision {

enum PixelFormat : int32_t {
    PF_RGB24 = 0,
    PF_RGBA32 = 1,
    PF_GRAY8 = 2,
    PF_NV12 = 5,
    PF_NV21 = 6,
    PF_YV12 = 7,
    PF_YUYV = 8,
    PF_BGR24 = 9,
    PF_BGRA32 = 10,
    PF_GRAY16 = 11,
    PF_UNKNOWN = 999
};

// General image. `data` is not owned unless filled by createImage.
struct Image {
    uint8_t* data;
    int32_t width;
    int32_t height;
    int32_t stride;  // bytes between row starts
    PixelFormat format;
    int32_t aux1;  // owner's words, never read by the library
    int32_t aux2;
};

// Grey image, one byte per pixel.
struct ImageU8 {
    static constexpr PixelFormat format = PF_GRAY8;
    uint8_t* data;
    int32_t width;
    int32_t height;
    int32_t stride;  // bytes
};

// 16-bit image, two bytes per pixel.
struct ImageU16 {
    static constexpr PixelFormat format = PF_GRAY16;
    uint16_t* data;
    int32_t width;
    int32_t height;
    int32_t stride;  // bytes
};

// Top-left pixel and exclusive bottom-right corner.
struct Rect {
    int32_t x0;
    int32_t y0;
    int32_t x1;
    int32_t y1;
};

// Bytes per pixel (2 for the planar formats), -1 for a format of unknown size.
int bytesPerPixel(int32_t format);
bool isPlanarFormat(int32_t format);

int validateImage(const Image* image);
int validateImageU8(const ImageU8* image);
int validateImageU16(const ImageU16* image);

// Fills `image` with a new buffer of the given size and format; the stride is
// the row size rounded up to 16 bytes. Release it with freeImage.
int createImage(Image* image, int32_t width, int32_t height, int32_t format, int32_t aux2, int32_t aux1);
void freeImage(Image* image);

// Raw work buffer (contents not cleared); 1 when none could be had.
int allocBuffer(void** buffer, std::size_t size);
void freeBuffer(void** buffer);

// A view sharing the source's pixels; the rectangle's corners lie inside the source.
int makeImageView(ImageU8* view, const ImageU8* source, const Rect* rect);
// Copies the destination's width x height pixels from the source.
void copyImage(ImageU8* destination, const ImageU8* source);
// Copies the destination-sized block at (x, y) of the source; the caller keeps it inside.
void extractSubImage(ImageU8* destination, const ImageU8* source, int32_t x, int32_t y);

// Every step-th byte of every step-th row; bottomUp walks the source rows upwards.
int subsampleImage(Image* destination, const Image* source, int32_t step, bool bottomUp);
// Sum of all pixels, wrapping at 32 bits.
int imageSum(uint32_t* sum, const ImageU8* image);

}  // namespace vision
}  // namespace trelvo

#endif
