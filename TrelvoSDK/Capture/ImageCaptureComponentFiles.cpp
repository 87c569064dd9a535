#include "TrelvoSDK/Capture/ImageCaptureComponentFiles.h"

#include "Common/Images/ImageIO.h"
#include "Common/System/Logging.h"
#include "Common/System/Timer.h"

namespace trelvo {
namespace capture {

ImageCaptureComponentFiles::ImageCaptureComponentFiles(const Path& path) : m_path(path)
{
    for (int i = 0; i < KX_IMAGECAPTURECOMPONENTBASE_NUMFRAMES; ++i) {
        m_loadedImages[i] = nullptr;
        m_loadedStructs[i] = nullptr;
    }
    Camera camera;
    camera.fps = Vector2d(1.0f, 1.0f);
    ImageCaptureComponentBase::initialize(camera);
    m_loadedAtConstruction = loadAndDeliver();
}

ImageCaptureComponentFiles::~ImageCaptureComponentFiles()
{
    // Normally already done by release(); nothing may outlive the component.
    release();
}

bool ImageCaptureComponentFiles::initialize(const Camera& camera)
{
    m_camera = camera;
    return loadAndDeliver();
}

void ImageCaptureComponentFiles::freeSlot(int slot)
{
    Frame* frame = getFrameAt(slot);
    if (frame && m_loadedStructs[slot] && frame->capturedImage == m_loadedStructs[slot])
        frame->capturedImage = nullptr;
    delete m_loadedStructs[slot];
    m_loadedStructs[slot] = nullptr;
    delete m_loadedImages[slot];
    m_loadedImages[slot] = nullptr;
}

bool ImageCaptureComponentFiles::loadAndDeliver()
{
    graphics::Image* image = ImageIO::loadImage(m_path, common::ECF_RGBA8);
    if (!image || !image->getData()) {
        logError("Could not load image %s", m_path.asStringForLogging());
        delete image;
        return false;
    }
    Frame* frame = nextWriteFrame();
    if (!frame) {
        delete image;
        return false;
    }
    const int slot = frame->index;
    freeSlot(slot);

    ImageStruct* captured = new ImageStruct();
    captured->buffer = image->getData();
    captured->width = image->getWidth();
    captured->height = image->getHeight();
    captured->colorFormat = image->getColorFormat();
    captured->stride = image->getStride();
    captured->originIsUpperLeft = image->isOriginUpperLeft();
    captured->timestamp = common::getSystemTimeSeconds();
    m_loadedImages[slot] = image;
    m_loadedStructs[slot] = captured;
    frame->capturedImage = captured;
    frame->setComponentImage(nullptr);

    m_camera.resolution = Vector2di(captured->width, captured->height);
    writeFinished(slot);
    return true;
}

void ImageCaptureComponentFiles::release()
{
    freeAllSlots([this](int slot) { freeSlot(slot); });
}

bool ImageCaptureComponentFiles::doneWithFrame(int frameIndex, int threadMask)
{
    return doneWithFrameFreeingSlot(frameIndex, threadMask, [this](int slot) { freeSlot(slot); });
}

}  // namespace capture
}  // namespace trelvo
