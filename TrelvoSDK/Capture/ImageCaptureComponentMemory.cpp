#include "TrelvoSDK/Capture/ImageCaptureComponentMemory.h"

#include "Common/System/Logging.h"
#include "Common/System/Timer.h"

#include <cstring>
#include <new>

namespace trelvo {
namespace capture {

namespace {

int packedBytesPerPixel(common::ECOLOR_FORMAT format)
{
    switch (format) {
    case common::ECF_RGB8:
    case common::ECF_BGR8:
        return 3;
    case common::ECF_RGBA8:
    case common::ECF_BGRA8:
        return 4;
    case common::ECF_GRAY8:
        return 1;
    default:
        return 0;
    }
}

}  // namespace

ImageCaptureComponentMemory::ImageCaptureComponentMemory(const ImageStruct& image, bool copy,
                                                         const ImageStruct* depthImage)
    : m_depthImage(nullptr), m_uvImage(nullptr), m_ownsPixels(false)
{
    m_camera.resolution = Vector2di(image.width, image.height);
    if (copy) {
        if (!copyImage(image, depthImage)) {
            logError("setImage failed, possibly unsupported color format or invalid stride");
            return;
        }
    } else {
        m_image = image;
        if (depthImage && depthImage->buffer) {
            const int32_t stride = depthImage->stride != 0
                                       ? depthImage->stride
                                       : graphics::Image::getRowSize(depthImage->width, depthImage->colorFormat);
            m_depthImage = new graphics::Image(graphics::Image::view(
                depthImage->buffer, depthImage->width, depthImage->height, stride, depthImage->colorFormat,
                static_cast<int32_t>(depthImage->planePaddingOffset)));
            m_depthImage->setOriginIsUpperLeft(false);
        }
    }
    if (m_image.timestamp == 0.0)
        m_image.timestamp = common::getSystemTimeSeconds();
    deliver();
}

ImageCaptureComponentMemory::~ImageCaptureComponentMemory()
{
    // Own pixels and an undelivered depth image would otherwise be lost.
    release();
    delete m_depthImage;
    delete m_uvImage;
}

bool ImageCaptureComponentMemory::copyImage(const ImageStruct& image, const ImageStruct* depthImage)
{
    freeOwnedPixels();
    graphics::Image* depth = nullptr;
    if (depthImage && depthImage->buffer && depthImage->width > 0 && depthImage->height > 0) {
        const graphics::Image source =
            graphics::Image::view(depthImage->buffer, depthImage->width, depthImage->height,
                                  depthImage->stride != 0
                                      ? depthImage->stride
                                      : graphics::Image::getRowSize(depthImage->width, depthImage->colorFormat),
                                  depthImage->colorFormat, static_cast<int32_t>(depthImage->planePaddingOffset));
        depth = new graphics::Image(source.clone());
        depth->setOriginIsUpperLeft(false);
    }

    unsigned char* pixels = nullptr;
    int stride = image.stride;
    const common::ECOLOR_FORMAT format = image.colorFormat;
    const bool usable = image.buffer && image.width > 0 && image.height > 0;
    if (usable && (format == common::ECF_YV12 || format == common::ECF_NV21 || format == common::ECF_NV12)) {
        const unsigned int size = image.getBufferSize();
        pixels = new (std::nothrow) unsigned char[size];
        if (pixels)
            std::memcpy(pixels, image.buffer, size);
    } else if (usable && packedBytesPerPixel(format) > 0) {
        const size_t rowLength = static_cast<size_t>(image.width) * static_cast<size_t>(packedBytesPerPixel(format));
        const long sourceStride = image.stride != 0 ? image.stride : static_cast<long>(rowLength);
        if (sourceStride >= static_cast<long>(rowLength)) {
            pixels = new (std::nothrow) unsigned char[rowLength * static_cast<size_t>(image.height)];
            if (pixels) {
                for (int y = 0; y < image.height; ++y)
                    std::memcpy(pixels + rowLength * y, image.buffer + sourceStride * y, rowLength);
            }
            stride = static_cast<int>(rowLength);
        }
    }
    if (!pixels) {
        delete depth;
        return false;
    }

    m_image.buffer = pixels;
    m_image.width = image.width;
    m_image.height = image.height;
    m_image.colorFormat = format;
    m_image.originIsUpperLeft = image.originIsUpperLeft;
    m_image.timestamp = image.timestamp;
    m_image.planePaddingOffset = image.planePaddingOffset;
    m_image.userData = image.userData;
    m_image.stride = stride;
    m_ownsPixels = true;
    delete m_depthImage;
    m_depthImage = depth;
    return true;
}

void ImageCaptureComponentMemory::freeOwnedPixels()
{
    if (m_ownsPixels) {
        delete[] m_image.buffer;
        m_image.buffer = nullptr;
        m_ownsPixels = false;
    }
}

void ImageCaptureComponentMemory::deliver()
{
    Frame* frame = nextWriteFrame();
    if (!frame)
        return;
    frame->removeConvertedImage(common::ECF_D16, 1);
    frame->removeConvertedImage(common::ECF_UV32, 1);
    frame->capturedImage = &m_image;
    if (m_depthImage) {
        if (frame->addConvertedImage(common::ECF_D16, 1, m_depthImage))
            m_depthImage = nullptr;
    }
    if (m_uvImage) {
        if (frame->addConvertedImage(common::ECF_UV32, 1, m_uvImage))
            m_uvImage = nullptr;
    }
    writeFinished(frame->index);
}

bool ImageCaptureComponentMemory::resume()
{
    if (m_image.buffer) {
        Frame* frame = nextWriteFrame();
        if (frame) {
            // The depth image went with the first delivery only.
            frame->removeConvertedImage(common::ECF_D16, 1);
            frame->removeConvertedImage(common::ECF_UV32, 1);
            frame->capturedImage = &m_image;
            writeFinished(frame->index);
        }
    }
    return false;
}

void ImageCaptureComponentMemory::release()
{
    freeOwnedPixels();
    for (int i = 0; i < getBuffersCount(); ++i) {
        Frame* frame = getFrameAt(i);
        if (frame->capturedImage == &m_image)
            frame->capturedImage = nullptr;
    }
}

}  // namespace capture
}  // namespace trelvo
