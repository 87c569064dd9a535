/*
 * Holds a frame's derived images and hands out views of them. The tracking, rendering, grey and
 * converted images are raw pointers that the frame deletes, either when a setter replaces them or
 * in release(). The captured image is only read, and its timestamp decides whether the frame can
 * be rendered and whether the grey copy is out of date. A bottom-up rendering image is flipped
 * through flipBuffer, which is kept between calls to save an allocation. The mutex guards the grey
 * image and its timestamp and nothing else.
 */
#include "Common/Types/Frame.h"

#include <cstring>

namespace trelvo {

namespace {

void copyRowsReversed(const unsigned char* src, int32_t srcStride, unsigned char* dst, int32_t dstStride,
                      int32_t rows, int32_t rowBytes)
{
    // With rows = 4, target row 0 is read from source row 3 and target row 3 from source row 0.
    // The two buffers must not overlap, since a row could be overwritten before it is read. The
    // offsets are widened before the multiplication so that large images do not overflow 32 bits.
    for (int32_t y = 0; y < rows; ++y)
        std::memcpy(dst + static_cast<std::ptrdiff_t>(y) * dstStride,
                    src + static_cast<std::ptrdiff_t>(rows - 1 - y) * srcStride, static_cast<std::size_t>(rowBytes));
}

// Writes the vertical mirror of 'source' into 'target' (same size and format,
// natural stride, no plane padding). false for formats without a known layout.
bool flipInto(const graphics::Image& source, graphics::Image& target)
{
    const int32_t w = source.getWidth();
    const int32_t h = source.getHeight();
    const common::ECOLOR_FORMAT format = source.getColorFormat();
    const int32_t rowSize = graphics::Image::getRowSize(w, format);
    // Tested before the first write, so a false result leaves the target's pixels untouched.
    if (rowSize <= 0 || !source.getData() || !target.getData())
        return false;
    const unsigned char* src = source.getData();
    unsigned char* dst = target.getData();
    const int32_t srcStride = source.getStride();
    const int32_t dstStride = target.getStride();
    copyRowsReversed(src, srcStride, dst, dstStride, h, rowSize);
    if (!common::isPlanarFormat(format))
        return true;

    // The source chroma begins after h luma rows plus the source's own plane padding; the target
    // has no such gap.
    const unsigned char* srcChroma = src + static_cast<std::ptrdiff_t>(h) * srcStride + source.getPlanePaddingOffset();
    unsigned char* dstChroma = dst + static_cast<std::ptrdiff_t>(h) * dstStride;
    if (format == common::ECF_YV12) {
        // V plane, then U plane, each h/2 rows of half stride.
        const int32_t srcHalf = srcStride / 2, dstHalf = dstStride / 2;
        for (int plane = 0; plane < 2; ++plane) {
            copyRowsReversed(srcChroma + static_cast<std::ptrdiff_t>(plane) * (h / 2) * srcHalf, srcHalf,
                             dstChroma + static_cast<std::ptrdiff_t>(plane) * (h / 2) * dstHalf, dstHalf, h / 2, w / 2);
        }
    } else {
        // The other planar formats are handled as one chroma plane of h/2 rows that shares the
        // luma stride. Whole rows move, so the byte order inside a row is kept.
        copyRowsReversed(srcChroma, srcStride, dstChroma, dstStride, h / 2, w);
    }
    return true;
}

}  // namespace

Frame::Frame()
    : index(-1),
      capturedImage(nullptr),
      trackingImage(nullptr),
      renderingImage(nullptr),
      componentImage(nullptr),
      screenRotation(0),
      capturedImageFlip(0),
      realTimeFaceDetection(false),
      shouldUseForRenderingOnly(false),
      grayImage(nullptr),
      grayImageTimestamp(0.0),
      mutex(false)
{
}

Frame::~Frame() = default;

double Frame::getCapturedImageTimestamp() const
{
    return capturedImage ? capturedImage->timestamp : 0.0;
}

bool Frame::isTrackable() const
{
    return trackingImage && trackingImage->getData();
}

bool Frame::isRenderable() const
{
    return capturedImage && capturedImage->timestamp > 0 && renderingImage && renderingImage->getData();
}

ImageStruct Frame::getRenderingImageAsImageStruct(bool flip)
{
    // Even without a rendering image the view carries the component image in userData.
    if (!renderingImage) {
        ImageStruct empty;
        empty.userData = componentImage;
        return empty;
    }
    if (flip && !renderingImage->isOriginUpperLeft() && renderingImage->getData()) {
        const int32_t w = renderingImage->getWidth();
        const int32_t h = renderingImage->getHeight();
        const common::ECOLOR_FORMAT format = renderingImage->getColorFormat();
        // The pointer comparison matters after an earlier flip: if the rendering image already
        // uses this buffer's pixels, source and target would be the same memory and the row copy
        // would read rows it had just overwritten.
        const bool reusable = flipBuffer.getData() && flipBuffer.getWidth() == w && flipBuffer.getHeight() == h &&
                              flipBuffer.getColorFormat() == format &&
                              flipBuffer.getData() != renderingImage->getData();
        if (!reusable)
            flipBuffer = graphics::Image(w, h, format);
        if (flipInto(*renderingImage, flipBuffer)) {
            // The origin is set before the assignment so that the rendering image takes it over
            // with the pixels; a later call with flip then skips this block.
            flipBuffer.setOriginIsUpperLeft(true);
            *renderingImage = flipBuffer;
        } else {
            // Layout not known: the buffer is dropped and the view below shows the rendering image
            // unflipped.
            flipBuffer = graphics::Image();
        }
    }
    ImageStruct result = renderingImage->toImageStruct();
    result.timestamp = 0.0;
    result.userData = componentImage;
    return result;
}

graphics::Image* Frame::getGrayImage()
{
    // Test, conversion and timestamp update share one lock, so concurrent callers convert a
    // capture once.
    mutex.lock();
    const double t = capturedImage ? capturedImage->timestamp : 0.0;
    // For a capture at 12.5 the first call converts and the second returns the same image; a
    // capture at 12.6 rewrites that same object. If the test fails, the last grey image, or null,
    // is returned.
    if (capturedImage && t > 0 && t != grayImageTimestamp && trackingImage) {
        if (!grayImage)
            grayImage = new graphics::Image();
        grayImage->convertToGray(*trackingImage, true);
        grayImageTimestamp = t;
    }
    graphics::Image* result = grayImage;
    mutex.unlock();
    return result;
}

bool Frame::hasConvertedImage(int32_t colorFormat, int32_t scale) const
{
    // A key stored with a null image counts as present here, although getConvertedImage returns
    // null for it.
    return convertedImages.count(std::make_pair(colorFormat, scale)) != 0;
}

graphics::Image* Frame::getConvertedImage(int32_t colorFormat, int32_t scale) const
{
    auto it = convertedImages.find(std::make_pair(colorFormat, scale));
    return it == convertedImages.end() ? nullptr : it->second;
}

bool Frame::addConvertedImage(int32_t colorFormat, int32_t scale, graphics::Image* image)
{
    return convertedImages.emplace(std::make_pair(colorFormat, scale), image).second;
}

bool Frame::removeConvertedImage(int32_t colorFormat, int32_t scale)
{
    auto it = convertedImages.find(std::make_pair(colorFormat, scale));
    if (it == convertedImages.end())
        return false;
    delete it->second;
    convertedImages.erase(it);
    return true;
}

void Frame::setTrackingImage(graphics::Image* image)
{
    // Setting the pointer already held must not delete it, or the frame would keep a dangling
    // pointer.
    if (trackingImage != image)
        delete trackingImage;
    trackingImage = image;
}

void Frame::setRenderingImage(graphics::Image* image)
{
    if (renderingImage != image)
        delete renderingImage;
    renderingImage = image;
}

// Pointers are nulled and the map is emptied after the deletes, so a second call finds nothing to
// free.
void Frame::release()
{
    delete trackingImage;
    trackingImage = nullptr;
    delete renderingImage;
    renderingImage = nullptr;
    flipBuffer = graphics::Image();

    mutex.lock();
    delete grayImage;
    grayImage = nullptr;
    // Back to 0, so the next capture with a positive timestamp is converted even if its time
    // equals the previous one.
    grayImageTimestamp = 0.0;
    mutex.unlock();

    trackingValues.clear();

    for (auto& entry : convertedImages)
        delete entry.second;
    convertedImages.clear();
}

}  // namespace trelvo
