/*
 * Manages pixel images whose copies share one reference-counted buffer, and copies or converts
 * their pixels between colour formats. Owned images get their memory from allocate(), views wrap
 * foreign memory with a deleter that does nothing, and both then go through the same code.
 * Conversions end up in convertPixels(), which copies equal formats, strips plane padding through
 * temporary images and otherwise calls the vision layer once, or twice with RGBA in between.
 * Strides may be negative, so row addresses are computed from row 0 in signed arithmetic.
 */
#include "Common/Images/Image.h"

#include "Common/Images/ImageGeometry.h"
#include "Common/System/Logging.h"

#include "TrelvoVisionLib/VisionConvert.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace trelvo {
namespace graphics {

using common::ECOLOR_FORMAT;

namespace {

// Formats with a single plane, which copyPixels() moves row by row. ECF_D16, ECF_UV32 and
// ECF_FLIR8 are here but have no vision format id, so they can be copied while convertPixels()
// refuses them, even into themselves.
bool isPackedFormat(ECOLOR_FORMAT format)
{
    switch (format) {
    case common::ECF_RGB8:
    case common::ECF_BGR8:
    case common::ECF_RGBA8:
    case common::ECF_BGRA8:
    case common::ECF_YUY2:
    case common::ECF_GRAY8:
    case common::ECF_D16:
    case common::ECF_UV32:
    case common::ECF_FLIR8:
        return true;
    default:
        return false;
    }
}

// Whether the vision layer converts the pair in one call.
bool isDirectConversion(ECOLOR_FORMAT from, ECOLOR_FORMAT to)
{
    using namespace common;
    switch (from) {
    case ECF_RGB8:
    case ECF_BGR8:
        return to == ECF_RGBA8 || to == ECF_BGRA8 || to == ECF_GRAY8;
    case ECF_RGBA8:
        return to == ECF_RGB8 || to == ECF_BGR8 || to == ECF_BGRA8 || to == ECF_YUY2 || to == ECF_YV12 ||
               to == ECF_GRAY8 || to == ECF_NV21 || to == ECF_NV12;
    case ECF_BGRA8:
        return to == ECF_RGB8 || to == ECF_BGR8 || to == ECF_RGBA8 || to == ECF_GRAY8;
    case ECF_GRAY8:
        return to == ECF_RGB8 || to == ECF_RGBA8;
    case ECF_YUY2:
    case ECF_YV12:
    case ECF_NV21:
    case ECF_NV12:
        return to == ECF_RGBA8 || to == ECF_GRAY8;
    default:
        return false;
    }
}

vision::Image describe(const unsigned char* data, ECOLOR_FORMAT format, int32_t stride, int32_t width, int32_t height,
                       int32_t planePaddingOffset)
{
    vision::Image d;
    // The descriptor has one non-const pointer for both roles, so the const of a source is cast
    // away here; the descriptor does not own the pixels.
    d.data = const_cast<unsigned char*>(data);
    d.width = width;
    d.height = height;
    d.stride = stride;
    d.format = static_cast<vision::PixelFormat>(toVisionFormat(format));
    d.aux1 = planePaddingOffset;
    d.aux2 = 0;
    return d;
}

// One vision-layer conversion. The vision layer only takes top-down rows, so
// packed pictures stored bottom-up are converted one row at a time.
bool convertOnce(vision::Image& dst, const vision::Image& src)
{
    // With both pictures top-down the whole conversion is one call; the vision layer reports
    // success as 0.
    if (src.stride >= 0 && dst.stride >= 0)
        return vision::convertImage(&dst, &src) == 0;
    // Chroma is found from the full picture height, so a planar picture cannot be cut into one-row
    // pictures.
    if (vision::isPlanarFormat(src.format) || vision::isPlanarFormat(dst.format))
        return false;
    for (int32_t y = 0; y < src.height; ++y) {
        vision::Image s = src;
        vision::Image d = dst;
        // Row 0 is the top row at the highest address when the stride is negative: with stride
        // -640, row 2 starts 1280 bytes before data.
        s.data = src.data + static_cast<std::ptrdiff_t>(y) * src.stride;
        d.data = dst.data + static_cast<std::ptrdiff_t>(y) * dst.stride;
        s.height = d.height = 1;
        // A one-row picture never steps to a next row, so the sign can be dropped to satisfy the
        // vision layer.
        s.stride = std::abs(src.stride);
        d.stride = std::abs(dst.stride);
        if (vision::convertImage(&d, &s) != 0)
            return false;
    }
    return true;
}

}  // namespace

int32_t getPlaneRows(int32_t height, ECOLOR_FORMAT format)
{
    // The chroma of the planar formats takes half as many full-stride rows as the luma: 480 rows
    // become 720.
    return common::isPlanarFormat(format) ? height + height / 2 : height;
}

// The numbers are the vision layer's ids and are cast straight to its PixelFormat by describe().
// The 999 of the default case is tested by convertPixels() to reject a format, so both places must
// agree on it.
int32_t toVisionFormat(ECOLOR_FORMAT format)
{
    switch (format) {
    case common::ECF_RGB8:
        return 0;
    case common::ECF_RGBA8:
        return 1;
    case common::ECF_GRAY8:
        return 2;
    case common::ECF_NV12:
        return 5;
    case common::ECF_NV21:
        return 6;
    case common::ECF_YV12:
        return 7;
    case common::ECF_YUY2:
        return 8;
    case common::ECF_BGR8:
        return 9;
    case common::ECF_BGRA8:
        return 10;
    default:
        return 999;
    }
}

// Matches the whole name, case included. Two names lead to ECF_NV21, so a format cannot be turned
// back into a unique name.
ECOLOR_FORMAT colorFormatFromString(const char* name)
{
    static const struct {
        const char* name;
        ECOLOR_FORMAT format;
    } names[] = {
        {"trelvo::common::ECF_R8G8B8", common::ECF_RGB8},   {"trelvo::common::ECF_B8G8R8", common::ECF_BGR8},
        {"trelvo::common::ECF_A8R8G8B8", common::ECF_RGBA8}, {"trelvo::common::ECF_A8B8G8R8", common::ECF_BGRA8},
        {"trelvo::common::ECF_YV12", common::ECF_YV12},     {"trelvo::common::ECF_GRAY", common::ECF_GRAY8},
        {"trelvo::common::ECF_NV21", common::ECF_NV21},     {"trelvo::common::ECF_YUV420SP", common::ECF_NV21},
        {"trelvo::common::ECF_NV12", common::ECF_NV12},     {"trelvo::common::ECF_D16", common::ECF_D16},
        {"trelvo::common::ECF_U32V32", common::ECF_UV32},   {"trelvo::common::ECF_FLIR8", common::ECF_FLIR8},
        {"trelvo::common::ECF_UNKNOWN", common::ECF_UNKNOWN},
    };
    if (!name)
        return common::ECF_UNKNOWN;
    for (const auto& entry : names) {
        if (std::strcmp(entry.name, name) == 0)
            return entry.format;
    }
    return common::ECF_UNKNOWN;
}

// const_Image

const_Image::const_Image()
    : width(0), height(0), stride(0), planePaddingOffset(0), colorFormat(common::ECF_UNKNOWN), originIsUpperLeft(false)
{
}

const_Image::~const_Image() = default;

// The struct receives the bare pointer and no share of the buffer, so an image holding the pixels
// has to outlive it.
ImageStruct const_Image::toImageStruct() const
{
    ImageStruct s(buffer.data, width, height, colorFormat, originIsUpperLeft, 0.0, nullptr, stride);
    s.stride = stride;
    s.planePaddingOffset = static_cast<unsigned int>(planePaddingOffset);
    return s;
}

// For planar formats this shows the luma only, since height counts the rows of the first plane. As
// with the struct, the view does not keep the pixels alive.
vision::ImageU8 const_Image::toPlaneView() const
{
    vision::ImageU8 v;
    v.data = buffer.data;
    v.width = width;
    v.height = height;
    v.stride = stride;
    return v;
}

vision::Image const_Image::toPictureDescriptor() const
{
    return describe(buffer.data, colorFormat, stride, width, height, planePaddingOffset);
}

// Image

Image::Image() = default;

Image::Image(int32_t width_, int32_t height_, ECOLOR_FORMAT colorFormat_)
{
    allocate(width_, height_, colorFormat_);
}

Image::Image(const unsigned char* data, int32_t width_, int32_t height_, int32_t stride_, ECOLOR_FORMAT colorFormat_,
             int32_t planePaddingOffset_)
{
    allocate(width_, height_, colorFormat_);
    // The copy has the natural stride and no plane padding, whatever the source rows looked like.
    // With null data the buffer is allocated but its contents stay uninitialised.
    if (buffer.data && data)
        copyPixels(width, height, colorFormat, data, stride_, buffer.data, stride, planePaddingOffset_, 0);
}

Image::Image(ViewTag, unsigned char* data, int32_t width_, int32_t height_, int32_t stride_,
             ECOLOR_FORMAT colorFormat_, int32_t planePaddingOffset_)
{
    width = width_;
    height = height_;
    stride = stride_;
    planePaddingOffset = planePaddingOffset_;
    colorFormat = colorFormat_;
    // A view of null keeps its size and format but has no buffer, so callers must test getData()
    // and not the width.
    if (!data)
        return;
    const int64_t rows = getPlaneRows(height_ > 0 ? height_ : 0, colorFormat_);
    const int64_t length = static_cast<int64_t>(planePaddingOffset_) + std::abs(static_cast<int64_t>(stride_)) * rows;
    unsigned char* start = data;
    // With a negative stride the last row has the lowest address, and the storage has to begin
    // there for fill() to cover it: 480 rows at stride -640 start 479 * 640 = 306560 bytes before
    // row 0.
    if (stride_ < 0 && height_ > 0)
        start = data + static_cast<std::ptrdiff_t>(height_ - 1) * stride_;
    // The length field is 32 bits wide, so larger views report the maximum. The deleter does
    // nothing because the memory belongs to the caller, who must keep it valid while any copy of
    // the view is in use.
    buffer = Buffer<unsigned char>(start,
                                   static_cast<int32_t>(length > std::numeric_limits<int32_t>::max()
                                                            ? std::numeric_limits<int32_t>::max()
                                                            : length),
                                   data, Buffer<unsigned char>::noop_deleter());
}

Image::~Image() = default;

// Members are assigned only after the memory has been obtained, so a refused size leaves the
// object as it was, which for the constructors means empty.
void Image::allocate(int32_t width_, int32_t height_, ECOLOR_FORMAT colorFormat_)
{
    const int bpp = common::getBytesPerPixel(colorFormat_);
    if (width_ < 0 || height_ < 0 || bpp <= 0)
        return;
    // Computed in 64 bits so that the limit check sees the true size: 30000 x 30000 pixels of 4
    // bytes need 3600000000 bytes, which would not fit the 32-bit length.
    const int64_t rowSize = common::isPlanarFormat(colorFormat_) ? static_cast<int64_t>(width_)
                                                                   : static_cast<int64_t>(width_) * bpp;
    const int64_t length = rowSize * getPlaneRows(height_, colorFormat_);
    if (rowSize > std::numeric_limits<int32_t>::max() || length > std::numeric_limits<int32_t>::max()) {
        logError("Image of %d x %d pixels is too large", width_, height_);
        return;
    }
    unsigned char* bytes = nullptr;
    // A width or height of 0 is accepted: the size is recorded, but there is no buffer.
    if (length > 0) {
        bytes = new (std::nothrow) unsigned char[static_cast<std::size_t>(length)];
        if (!bytes) {
            logError("Image of %d x %d pixels could not be allocated", width_, height_);
            return;
        }
    }
    width = width_;
    height = height_;
    stride = static_cast<int32_t>(rowSize);
    planePaddingOffset = 0;
    colorFormat = colorFormat_;
    if (bytes)
        buffer = Buffer<unsigned char>(bytes, static_cast<int32_t>(length), bytes, array_delete<unsigned char>());
}

Image Image::clone() const
{
    Image copy(buffer.data, width, height, stride, colorFormat, planePaddingOffset);
    // The copying constructor knows nothing of the origin, so the flag is carried over by hand.
    copy.originIsUpperLeft = originIsUpperLeft;
    return copy;
}

Image Image::fromImageStruct(const ImageStruct& s)
{
    // A stride of 0 stands for rows without padding: 640 pixels of 3 bytes give 1920.
    const int32_t rowStride = s.stride != 0 ? s.stride : getRowSize(s.width, s.colorFormat);
    Image image(View, s.buffer, s.width, s.height, rowStride, s.colorFormat,
                static_cast<int32_t>(s.planePaddingOffset));
    image.originIsUpperLeft = s.originIsUpperLeft;
    return image;
}

void Image::fill(unsigned char value)
{
    if (!buffer.data || width <= 0 || height <= 0)
        return;
    const int32_t rowSize = getRowSize(width, colorFormat);
    if (common::isPlanarFormat(colorFormat) || std::abs(stride) == rowSize) {
        // Starts at the storage and not at row 0, because row 0 is the last row in memory when the
        // stride is negative. Planar pictures take this path with any stride, so their row and
        // plane padding is overwritten too.
        std::memset(buffer.storage.get(), value, static_cast<std::size_t>(buffer.length));
        return;
    }
    if (rowSize <= 0)
        return;
    // Packed rows with padding are set one by one, which leaves the bytes between them alone; in a
    // view they may belong to a larger picture.
    for (int32_t y = 0; y < height; ++y)
        std::memset(buffer.data + static_cast<std::ptrdiff_t>(y) * stride, value, static_cast<std::size_t>(rowSize));
}

void Image::copyTo(Image& destination) const
{
    if (!buffer.data || !destination.buffer.data || destination.width != width || destination.height != height ||
        destination.colorFormat != colorFormat)
        return;
    copyPixels(width, height, colorFormat, buffer.data, stride, destination.buffer.data, destination.stride,
               planePaddingOffset, destination.planePaddingOffset);
    destination.originIsUpperLeft = originIsUpperLeft;
}

// The result is built in a separate image and assigned at the end. The source can therefore be
// this image, and other images sharing the old buffer keep their pixels. If the grey buffer cannot
// be allocated, this image becomes empty.
void Image::convertToGray(const const_Image& sourceImage, bool flip)
{
    // Keep the source alive even when it is this image.
    const const_Image source = sourceImage;
    Image gray(source.getWidth(), source.getHeight(), common::ECF_GRAY8);
    gray.originIsUpperLeft = source.isOriginUpperLeft();
    if (gray.buffer.data) {
        bool filled = false;
        switch (source.getColorFormat()) {
        case common::ECF_GRAY8:
            copyPixels(gray.width, gray.height, common::ECF_GRAY8, source.getData(), source.getStride(),
                       gray.buffer.data, gray.stride, source.getPlanePaddingOffset(), 0);
            // copyPixels() reports nothing, so a source without pixels is recognised here and ends
            // up black.
            filled = source.getData() != nullptr;
            break;
        case common::ECF_RGB8:
        case common::ECF_BGR8:
        case common::ECF_RGBA8:
        case common::ECF_BGRA8:
        case common::ECF_YUY2:
        case common::ECF_YV12:
        case common::ECF_NV21:
        case common::ECF_NV12:
            filled = convertPixels(source.getData(), source.getColorFormat(), source.getStride(), gray.buffer.data,
                                   common::ECF_GRAY8, gray.stride, gray.width, gray.height, 0);
            break;
        default:
            break;
        }
        // Formats without a grey value, and failed conversions, give black.
        if (!filled)
            gray.fill(0);
    }
    *this = gray;
    // Rows are reversed only when the flag says upper left; a picture already stored bottom-up
    // passes unchanged.
    if (flip && originIsUpperLeft) {
        flipRows(*this);
        originIsUpperLeft = false;
    }
}

bool Image::convertImage(const const_Image& source, Image& destination)
{
    // The destination's size is used for both; a smaller source cannot serve it.
    if (source.getWidth() < destination.width || source.getHeight() < destination.height)
        return false;
    return convertPixels(source.getData(), source.getColorFormat(), source.getStride(), destination.buffer.data,
                         destination.colorFormat, destination.stride, destination.width, destination.height, 0);
}

// One padding offset serves both sides and matters only for the planar ones. Returns false when a
// format has no vision id, when a pointer is null or when a step fails; after a failure the
// destination may be partly written.
bool Image::convertPixels(const unsigned char* srcData, ECOLOR_FORMAT srcFormat, int32_t srcStride,
                          unsigned char* dstData, ECOLOR_FORMAT dstFormat, int32_t dstStride, int32_t width_,
                          int32_t height_, int32_t planePaddingOffset_)
{
    if (!srcData || !dstData)
        return false;
    if (toVisionFormat(srcFormat) == 999 || toVisionFormat(dstFormat) == 999)
        return false;
    // A format into itself is a copy.
    if (srcFormat == dstFormat) {
        // copyPixels() silently does nothing for such sizes, which must not be reported as
        // success.
        if (width_ <= 0 || height_ <= 0)
            return false;
        copyPixels(width_, height_, srcFormat, srcData, srcStride, dstData, dstStride, planePaddingOffset_,
                   planePaddingOffset_);
        return true;
    }
    // The vision layer expects chroma right after the luma rows: padded
    // planar pictures are converted through an unpadded copy.
    const bool srcPadded = planePaddingOffset_ != 0 && common::isPlanarFormat(srcFormat);
    const bool dstPadded = planePaddingOffset_ != 0 && common::isPlanarFormat(dstFormat);
    if (srcPadded || dstPadded) {
        Image compactSrc;
        if (srcPadded) {
            // The constructor gathers luma and chroma without padding, so the pointer and stride
            // used from here on describe the compact copy.
            compactSrc = Image(srcData, width_, height_, srcStride, srcFormat, planePaddingOffset_);
            if (!compactSrc.getData())
                return false;
        }
        const unsigned char* s = srcPadded ? compactSrc.getData() : srcData;
        const int32_t ss = srcPadded ? compactSrc.getStride() : srcStride;
        // The nested call passes offset 0, so it cannot enter this branch again.
        if (!dstPadded)
            return convertPixels(s, srcFormat, ss, dstData, dstFormat, dstStride, width_, height_, 0);
        Image compactDst(width_, height_, dstFormat);
        if (!compactDst.getData() ||
            !convertPixels(s, srcFormat, ss, compactDst.getData(), dstFormat, compactDst.getStride(), width_, height_,
                           0))
            return false;
        // Only this last copy puts the padding back between the luma and chroma of the
        // destination.
        copyPixels(width_, height_, dstFormat, compactDst.getData(), compactDst.getStride(), dstData, dstStride, 0,
                   planePaddingOffset_);
        return true;
    }
    vision::Image src = describe(srcData, srcFormat, srcStride, width_, height_, 0);
    vision::Image dst = describe(dstData, dstFormat, dstStride, width_, height_, 0);
    if (isDirectConversion(srcFormat, dstFormat))
        return convertOnce(dst, src);
    vision::Image rgba;
    if (vision::createImage(&rgba, width_, height_, vision::PF_RGBA32, 0, 0) != 0)
        return false;
    // The second step runs only if the first succeeded; the temporary picture is released in both
    // cases, so do not return between creating and freeing it.
    const bool ok = convertOnce(rgba, src) && convertOnce(dst, rgba);
    vision::freeImage(&rgba);
    return ok;
}

void Image::copyPixels(int32_t width_, int32_t height_, ECOLOR_FORMAT format, const unsigned char* src,
                       int32_t srcStride, unsigned char* dst, int32_t dstStride, int32_t srcPlanePaddingOffset,
                       int32_t dstPlanePaddingOffset)
{
    // Null pointers and empty sizes are ignored without a result, so callers that need to know
    // must check first.
    if (!src || !dst || width_ <= 0 || height_ <= 0)
        return;
    auto copyRows = [](const unsigned char* s, std::ptrdiff_t sStride, unsigned char* d, std::ptrdiff_t dStride,
                       int32_t rows, std::size_t bytes) {
        for (int32_t y = 0; y < rows; ++y)
            std::memcpy(d + y * dStride, s + y * sStride, bytes);
    };
    if (isPackedFormat(format)) {
        const std::size_t bytes = static_cast<std::size_t>(width_) * common::getBytesPerPixel(format);
        copyRows(src, srcStride, dst, dstStride, height_, bytes);
        return;
    }
    if (!common::isPlanarFormat(format))
        return;
    copyRows(src, srcStride, dst, dstStride, height_, static_cast<std::size_t>(width_));
    // Chroma follows height_ rows of the stride, not of the width, plus the padding of that side.
    const unsigned char* sc = src + static_cast<std::ptrdiff_t>(height_) * srcStride + srcPlanePaddingOffset;
    unsigned char* dc = dst + static_cast<std::ptrdiff_t>(height_) * dstStride + dstPlanePaddingOffset;
    // ECF_YV12 has two chroma planes of half width and half height, one after the other: for a
    // height of 480, 480 half-stride rows cover both planes of 240. The other planar formats
    // interleave chroma in rows of full width.
    if (format == common::ECF_YV12)
        copyRows(sc, srcStride / 2, dc, dstStride / 2, height_, static_cast<std::size_t>(width_ / 2));
    else
        copyRows(sc, srcStride, dc, dstStride, height_ / 2, static_cast<std::size_t>(width_));
}

int32_t Image::getRowSize(int32_t width_, ECOLOR_FORMAT format)
{
    // The luma of a planar format takes one byte a pixel, so its row size is the width.
    if (common::isPlanarFormat(format))
        return width_;
    return width_ * common::getBytesPerPixel(format);
}

// Plane padding is not included: stride 640 and height 480 in ECF_NV21 give 640 * 720 = 460800
// bytes.
int32_t Image::getImageBufferSize(int32_t stride_, int32_t height_, ECOLOR_FORMAT format)
{
    return std::abs(stride_) * getPlaneRows(height_, format);
}

}  // namespace graphics
}  // namespace trelvo
