#ifndef TRELVO_COMMON_IMAGE_H
#define TRELVO_COMMON_IMAGE_H

// Pixel images over a reference-counted buffer. Copying an image shares its
// pixels; clone() copies them. An image owns its buffer (allocated by a
// constructor) or views memory owned elsewhere; both look alike to users.
//
// Pixel (x, y) of the first plane lies at getData() + y * stride + x * bytes
// per pixel. Planar formats (ECF_YV12, ECF_NV21, ECF_NV12) carry their chroma
// at getData() + height * stride + planePaddingOffset.

#include <trelvo/Config.h>
#include <trelvo/TrelvoTypes.h>

#include "TrelvoVisionLib/VisionImage.h"

#include <cstdint>
#include <memory>

namespace trelvo {
namespace graphics {

template <typename T>
struct array_delete {
    void operator()(T* p) const { delete[] p; }
};

// Pixel storage: the bytes are shared between copies; the last owner runs the deleter.
template <typename T>
class Buffer {
public:
    struct noop_deleter {
        void operator()(T*) const {}
    };

    Buffer() : length(0), data(nullptr) {}
    // storageStart: first byte of the storage; data: row 0 inside it.
    template <typename Deleter>
    Buffer(T* storageStart, int32_t length_, T* data_, Deleter deleter)
        : length(length_), storage(storageStart, deleter), data(data_)
    {
    }
    Buffer(const Buffer&) = default;
    Buffer& operator=(const Buffer&) = default;
    virtual ~Buffer() = default;

    int32_t length;            // bytes covered (plane padding included)
    std::shared_ptr<T> storage;
    T* data;                   // row 0
};

// A rectangle in pixels.
struct Rect {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
};

// Read-only image.
class TRELVO_API const_Image {
public:
    const_Image();
    const_Image(const const_Image&) = default;
    const_Image& operator=(const const_Image&) = default;
    virtual ~const_Image();

    int32_t getWidth() const { return width; }
    int32_t getHeight() const { return height; }
    int32_t getStride() const { return stride; }
    int32_t getPlanePaddingOffset() const { return planePaddingOffset; }
    common::ECOLOR_FORMAT getColorFormat() const { return colorFormat; }
    const unsigned char* getData() const { return buffer.data; }
    bool isOriginUpperLeft() const { return originIsUpperLeft; }
    int getBytesPerPixel() const { return common::getBytesPerPixel(colorFormat); }
    // Bytes covered by the buffer, 0 without one.
    int32_t getBufferLength() const { return buffer.length; }

    // An ImageStruct viewing these pixels (timestamp 0, no user data).
    ImageStruct toImageStruct() const;
    // The vision layer's plane view (first plane) and picture descriptor; the
    // descriptor carries the plane padding offset in aux1.
    vision::ImageU8 toPlaneView() const;
    vision::Image toPictureDescriptor() const;

protected:
    int32_t width;
    int32_t height;
    int32_t stride;
    int32_t planePaddingOffset;
    common::ECOLOR_FORMAT colorFormat;
    Buffer<unsigned char> buffer;
    bool originIsUpperLeft;
};

class TRELVO_API Image : public const_Image {
public:
    // Selects the viewing constructor.
    struct ViewTag {};
    static constexpr ViewTag View{};

    Image();
    // Owned buffer with the format's natural stride; pixels not initialised.
    // A size that cannot be allocated leaves an empty image (getData() null).
    Image(int32_t width, int32_t height, common::ECOLOR_FORMAT colorFormat);
    // Owned buffer with the natural stride, filled from the given rows.
    Image(const unsigned char* data, int32_t width, int32_t height, int32_t stride, common::ECOLOR_FORMAT colorFormat,
          int32_t planePaddingOffset);
    // View of memory owned elsewhere; data is row 0, stride may be negative.
    Image(ViewTag, unsigned char* data, int32_t width, int32_t height, int32_t stride,
          common::ECOLOR_FORMAT colorFormat, int32_t planePaddingOffset);
    Image(const Image&) = default;
    Image& operator=(const Image&) = default;
    ~Image() override;

    static Image view(unsigned char* data, int32_t width, int32_t height, int32_t stride,
                      common::ECOLOR_FORMAT colorFormat, int32_t planePaddingOffset = 0)
    {
        return Image(View, data, width, height, stride, colorFormat, planePaddingOffset);
    }

    // An image of its own with the natural stride.
    Image clone() const;
    // A view over the ImageStruct's buffer with its origin flag.
    static Image fromImageStruct(const ImageStruct& image);

    using const_Image::getData;
    unsigned char* getData() { return buffer.data; }
    void setOriginIsUpperLeft(bool upperLeft) { originIsUpperLeft = upperLeft; }

    // Sets every byte of the buffer.
    void fill(unsigned char value);
    // Copies the pixels into a destination of the same size and format and
    // gives it this image's origin flag; other destinations stay untouched.
    void copyTo(Image& destination) const;
    // Becomes an owned ECF_GRAY8 image of the source (which may be this image).
    // With flip, an upper-left result is stored bottom-up with the flag cleared.
    void convertToGray(const const_Image& source, bool flip);

    // Converts into the existing destination at the destination's size.
    static bool convertImage(const const_Image& source, Image& destination);
    static bool convertPixels(const unsigned char* srcData, common::ECOLOR_FORMAT srcFormat, int32_t srcStride,
                              unsigned char* dstData, common::ECOLOR_FORMAT dstFormat, int32_t dstStride, int32_t width,
                              int32_t height, int32_t planePaddingOffset);
    static void copyPixels(int32_t width, int32_t height, common::ECOLOR_FORMAT format, const unsigned char* src,
                           int32_t srcStride, unsigned char* dst, int32_t dstStride, int32_t srcPlanePaddingOffset,
                           int32_t dstPlanePaddingOffset);
    static int32_t getRowSize(int32_t width, common::ECOLOR_FORMAT format);
    static int32_t getImageBufferSize(int32_t stride, int32_t height, common::ECOLOR_FORMAT format);

private:
    void allocate(int32_t width, int32_t height, common::ECOLOR_FORMAT colorFormat);
};

// Rows of the buffer for a height: height, or height + height / 2 for planar formats.
TRELVO_API int32_t getPlaneRows(int32_t height, common::ECOLOR_FORMAT format);

// Format from its configuration name ("trelvo::common::ECF_NV21", ...); any
// other text (or null) gives ECF_UNKNOWN.
TRELVO_API common::ECOLOR_FORMAT colorFormatFromString(const char* name);

// The vision layer's format id of a colour format, 999 when it has none.
TRELVO_API int32_t toVisionFormat(common::ECOLOR_FORMAT format);

}  // namespace graphics
}  // namespace trelvo

#endif
