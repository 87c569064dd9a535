#include "TrelvoSDK/Capture/ImageCaptureComponentSensorPlayback.h"

#include "Common/System/Logging.h"

#include <cstring>
#include <new>

namespace trelvo {
namespace capture {

ImageCaptureComponentSensorPlayback* ImageCaptureComponentSensorPlayback::create(const Path& configPath)
{
    GenericSensorPlayback* playback = GenericSensorPlayback::createFromConfig(configPath);
    if (!playback) {
        logError("Could not create the ImageCaptureComponentSensorPlayback from config file (%s).",
                 configPath.asStringForLogging());
        return nullptr;
    }
    return new ImageCaptureComponentSensorPlayback(playback);
}

ImageCaptureComponentSensorPlayback::ImageCaptureComponentSensorPlayback(GenericSensorPlayback* playback)
    : m_playback(playback)
{
    for (int i = 0; i < KX_IMAGECAPTURECOMPONENTBASE_NUMFRAMES; ++i)
        m_copies[i] = nullptr;
}

ImageCaptureComponentSensorPlayback::~ImageCaptureComponentSensorPlayback()
{
    release();
    delete m_playback;
}

bool ImageCaptureComponentSensorPlayback::initialize(const Camera& camera)
{
    m_camera = camera;
    return deliverNextImage();
}

Frame* ImageCaptureComponentSensorPlayback::getNextFrame()
{
    deliverNextImage();
    return ImageCaptureComponentBase::getNextFrame();
}

void ImageCaptureComponentSensorPlayback::freeSlot(int slot)
{
    ImageStruct* copy = m_copies[slot];
    if (!copy)
        return;
    Frame* frame = getFrameAt(slot);
    if (frame->capturedImage == copy)
        frame->capturedImage = nullptr;
    copy->release();
    delete copy;
    m_copies[slot] = nullptr;
}

bool ImageCaptureComponentSensorPlayback::deliverNextImage()
{
    Frame* frame = nextWriteFrame();
    if (!frame)
        return false;
    const int slot = frame->index;
    if (!m_playback->nextImage()) {
        // The slot becomes free again without ever being readable.
        doneWithFrame(slot, THREAD_MASK_ALL);
        writeFinished(slot);
        return false;
    }
    freeSlot(slot);

    const ImageStruct& image = m_playback->getImage();
    const std::size_t bytes = m_playback->getImageByteCount();
    ImageStruct* copy = new ImageStruct(image);
    copy->buffer = new (std::nothrow) unsigned char[bytes > 0 ? bytes : 1];
    if (!copy->buffer) {
        delete copy;
        doneWithFrame(slot, THREAD_MASK_ALL);
        writeFinished(slot);
        return false;
    }
    std::memcpy(copy->buffer, image.buffer, bytes);
    m_copies[slot] = copy;
    frame->capturedImage = copy;
    frame->setComponentImage(nullptr);
    frame->sensorValues = m_playback->getSensorValues();

    m_camera.resolution = Vector2di(copy->width, copy->height);
    m_lastImage = *copy;
    writeFinished(slot);
    return true;
}

void ImageCaptureComponentSensorPlayback::release()
{
    freeAllSlots([this](int slot) { freeSlot(slot); });
}

bool ImageCaptureComponentSensorPlayback::doneWithFrame(int frameIndex, int threadMask)
{
    return doneWithFrameFreeingSlot(frameIndex, threadMask, [this](int slot) { freeSlot(slot); });
}

}  // namespace capture
}  // namespace trelvo
