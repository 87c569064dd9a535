/*
 * Passes camera frames through a fixed ring of slots from one producer side to two consumers,
 * rendering and tracking. The producer claims a slot with nextWriteFrame, fills it and publishes
 * it with writeFinished; getNextFrame then picks the oldest frame not yet shown and prepareFrame
 * derives its rendering and tracking images from the captured pixels. Each consumer gives up its
 * bit through doneWithFrame, and a slot whose bits are all cleared can be claimed again.
 * m_ringMutex guards the bits and writing flags, while m_doneWithFrameMutex guards the ages and
 * whole operations; where both are needed, m_doneWithFrameMutex is taken first.
 */
#include "TrelvoSDK/Capture/ImageCaptureComponentBase.h"

#include "Common/Images/Image.h"
#include "Common/Images/ImageGeometry.h"

#include <utility>

namespace trelvo {
namespace capture {

namespace {

const int kNumFrames = KX_IMAGECAPTURECOMPONENTBASE_NUMFRAMES;

// A missing image or one without pixels counts as a mismatch, so ensureOwnedImage replaces it.
bool hasSize(const graphics::Image* image, int32_t width, int32_t height, common::ECOLOR_FORMAT format)
{
    return image && image->getData() && image->getWidth() == width && image->getHeight() == height &&
           image->getColorFormat() == format;
}

// Makes *slot an owned image of exactly this size and format unless it already is one.
void ensureOwnedImage(Frame& frame, bool tracking, int32_t width, int32_t height, common::ECOLOR_FORMAT format,
                      const unsigned char* capturedData)
{
    graphics::Image* image = tracking ? frame.getTrackingImage() : frame.getRenderingImage();
    // A view of the captured pixels must never be written into.
    if (hasSize(image, width, height, format) && image->getData() != capturedData)
        return;
    if (!image) {
        image = new graphics::Image();
        if (tracking)
            frame.setTrackingImage(image);
        else
            frame.setRenderingImage(image);
    }
    *image = graphics::Image(width, height, format);
}

}  // namespace

ImageCaptureComponentBase::ImageCaptureComponentBase()
    : m_ringMutex(false),
      m_screenRotation(ESCREEN_ROTATION_0),
      m_supportsRealTimeFaceDetection(false),
      m_faceDetectionEnabled(false),
      m_nextAge(0),
      m_doneWithFrameMutex(true),
      m_shouldWriteRenderingImage(true)
{
    for (int i = 0; i < kNumFrames; ++i) {
        // No bits and no writer means free, so every slot can be claimed at the start.
        m_frameMonotonicIndices[i] = -1;
        m_doneMasks[i] = 0;
        m_writing[i] = false;
    }
}

ImageCaptureComponentBase::~ImageCaptureComponentBase()
{
    for (int i = 0; i < kNumFrames; ++i)
        m_frames[i].release();
}

bool ImageCaptureComponentBase::matchParameters(const Camera& camera) { return camera == m_camera; }

bool ImageCaptureComponentBase::initialize(const Camera& camera)
{
    m_camera = camera;
    return true;
}

Camera ImageCaptureComponentBase::getCamera() { return m_camera; }
void ImageCaptureComponentBase::setCamera(Camera camera) { m_camera = camera; }
void ImageCaptureComponentBase::setScreenRotation(ESCREEN_ROTATION rotation) { m_screenRotation = rotation; }
ESCREEN_ROTATION ImageCaptureComponentBase::getScreenRotation() { return m_screenRotation; }
void ImageCaptureComponentBase::setShouldWriteRenderingImage(bool write) { m_shouldWriteRenderingImage = write; }
bool ImageCaptureComponentBase::supportsRealTimeFaceDetection() { return m_supportsRealTimeFaceDetection; }
// The base drives no device: start, stop, pause and resume report false, and image requests and
// focus modes are ignored. A component with a real camera has to override them.
void ImageCaptureComponentBase::release() {}
bool ImageCaptureComponentBase::start() { return false; }
bool ImageCaptureComponentBase::stop() { return false; }
bool ImageCaptureComponentBase::pause() { return false; }
bool ImageCaptureComponentBase::resume() { return false; }
void ImageCaptureComponentBase::requestImage(ITrelvoSDKCallback*, const Path&, int, int) {}
void ImageCaptureComponentBase::setFocusMode(int) {}
void ImageCaptureComponentBase::setFaceDetectionEnabled(bool enabled) { m_faceDetectionEnabled = enabled; }
bool ImageCaptureComponentBase::faceDetectionEnabled() { return m_faceDetectionEnabled; }
bool ImageCaptureComponentBase::providesSensorValues() { return false; }

// Returns null when every slot is still held or being written; the producer then has to do without
// a slot for this image. The caller must pass the frame's index to writeFinished, or the slot
// stays invisible to readers and cannot be claimed again.
Frame* ImageCaptureComponentBase::nextWriteFrame()
{
    m_doneWithFrameMutex.lock();
    int slot = -1;
    m_ringMutex.lock();
    for (int i = 0; i < kNumFrames; ++i) {
        // Both tests are needed: doneWithFrame can clear the bits of a slot while its producer is
        // still writing, and such a slot must not be handed out a second time.
        if (m_doneMasks[i] == 0 && !m_writing[i]) {
            slot = i;
            m_doneMasks[i] = THREAD_MASK_ALL;
            m_writing[i] = true;
            break;
        }
    }
    m_ringMutex.unlock();
    if (slot < 0) {
        m_doneWithFrameMutex.unlock();
        return nullptr;
    }
    m_frames[slot].index = slot;
    // With other ages of 9998 and 9999 and m_nextAge at 10000, the subtraction gives 1, 2 and 3,
    // so the new frame is still the youngest. The claimed slot is left out because it receives a
    // new age right after.
    if (m_nextAge > 9999) {
        // Keep the ages small without changing their order.
        for (int i = 0; i < kNumFrames; ++i) {
            if (i != slot)
                m_frameMonotonicIndices[i] -= 9997;
        }
        m_nextAge -= 9997;
    }
    m_frameMonotonicIndices[slot] = m_nextAge++;
    m_doneWithFrameMutex.unlock();
    return &m_frames[slot];
}

// Makes the frame visible to nextReadFrame, so it has to be called after the last write to the
// frame. It takes only m_ringMutex and so does not wait for a reader in the later part of
// nextReadFrame.
void ImageCaptureComponentBase::writeFinished(int frameIndex)
{
    if (frameIndex < 0 || frameIndex >= kNumFrames)
        return;
    m_ringMutex.lock();
    m_writing[frameIndex] = false;
    m_ringMutex.unlock();
}

// Picks a frame without marking it as shown: until doneWithFrame clears its rendering bit, further
// calls return the same frame. Null means that no finished frame is waiting to be shown.
Frame* ImageCaptureComponentBase::nextReadFrame()
{
    m_doneWithFrameMutex.lock();
    int readable[kNumFrames];
    int count = 0;
    uint32_t masks[kNumFrames];
    m_ringMutex.lock();
    for (int i = 0; i < kNumFrames; ++i) {
        if (m_doneMasks[i] != 0 && !m_writing[i])
            readable[count++] = i;
    }
    // Oldest first.
    for (int k = 1; k < count; ++k) {
        for (int j = k; j > 0 && m_frameMonotonicIndices[readable[j]] < m_frameMonotonicIndices[readable[j - 1]]; --j)
            std::swap(readable[j], readable[j - 1]);
    }
    int chosen = -1;
    for (int k = 0; k < count; ++k) {
        // Frames already shown but still held by tracking have lost this bit and are passed over,
        // even when they are older.
        if (m_doneMasks[readable[k]] & THREAD_MASK_RENDERING) {
            chosen = readable[k];
            break;
        }
    }
    if (chosen < 0) {
        m_ringMutex.unlock();
        m_doneWithFrameMutex.unlock();
        return nullptr;
    }
    bool writing[kNumFrames];
    for (int i = 0; i < kNumFrames; ++i) {
        // Copied under the lock, so that the count below works on one consistent state although
        // writeFinished may change the flags meanwhile.
        masks[i] = m_doneMasks[i];
        writing[i] = m_writing[i];
    }
    m_ringMutex.unlock();

    Frame& frame = m_frames[chosen];
    frame.index = chosen;
    // Counts the older captured frames that tracking still holds. If the chosen frame has age 7
    // and those of ages 5 and 6 still carry the tracking bit, the count is 2 and the frame is only
    // rendered.
    int behind = 0;
    if (frame.capturedImage) {
        for (int i = 0; i < kNumFrames; ++i) {
            // A frame being written belongs to its producer until writeFinished.
            if (i == chosen || writing[i])
                continue;
            const Frame& other = m_frames[i];
            if ((masks[i] & THREAD_MASK_TRACKING) && other.capturedImage && other.index != -1 &&
                m_frameMonotonicIndices[i] < m_frameMonotonicIndices[chosen])
                ++behind;
        }
    }
    // Tracking is two frames behind: this one is only shown.
    frame.shouldUseForRenderingOnly = behind >= 2;
    m_doneWithFrameMutex.unlock();
    return &frame;
}

Frame* ImageCaptureComponentBase::getFrameAt(int frameIndex)
{
    if (frameIndex < 0 || frameIndex >= kNumFrames)
        return nullptr;
    return &m_frames[frameIndex];
}

// Declares every slot free at once, without waiting for holders. Frames handed out before may be
// overwritten by the next producer, so both consumers and the producer must have stopped using
// them.
void ImageCaptureComponentBase::resetBuffers()
{
    m_doneWithFrameMutex.lock();
    m_ringMutex.lock();
    for (int i = 0; i < kNumFrames; ++i) {
        m_doneMasks[i] = 0;
        m_writing[i] = false;
    }
    m_ringMutex.unlock();
    m_doneWithFrameMutex.unlock();
}

// With both bits set the mask is 3: clearing rendering (1) leaves 2 and returns false, clearing
// tracking (2) then leaves 0 and returns true. An index outside the ring changes nothing and
// returns false.
bool ImageCaptureComponentBase::doneWithFrame(int frameIndex, int threadMask)
{
    m_doneWithFrameMutex.lock();
    bool freed = false;
    if (frameIndex >= 0 && frameIndex < kNumFrames) {
        m_ringMutex.lock();
        m_doneMasks[frameIndex] &= ~static_cast<uint32_t>(threadMask);
        freed = m_doneMasks[frameIndex] == 0;
        m_ringMutex.unlock();
    }
    m_doneWithFrameMutex.unlock();
    return freed;
}

Frame* ImageCaptureComponentBase::getNextFrame() { return prepareFrame(nextReadFrame()); }

// Uses views of the captured pixels where their format can be passed on and converts or reduces
// them otherwise. A view lives only as long as the captured buffer, so a consumer must not use its
// image after giving up its bit. Null, or a frame without a captured image, is returned unchanged.
Frame* ImageCaptureComponentBase::prepareFrame(Frame* frame)
{
    if (!frame || !frame->capturedImage)
        return frame;
    ImageStruct& captured = *frame->capturedImage;
    const bool writeRendering = m_shouldWriteRenderingImage;
    const int32_t width = captured.width;
    const int32_t height = captured.height;
    const common::ECOLOR_FORMAT format = captured.colorFormat;

    graphics::Image* rendering = frame->getRenderingImage();
    if (writeRendering && rendering && (rendering->getWidth() != width || rendering->getHeight() != height))
        frame->release();

    // Written back into the captured description, because the views below are built from it and
    // need the real row size.
    if (captured.stride == 0)
        captured.stride = graphics::Image::getRowSize(width, format);

    // Only the view's origin flag changes; the captured description keeps its own.
    graphics::Image source = graphics::Image::fromImageStruct(captured);
    // The mirroring works through the view on the captured buffer itself, so it has to precede the
    // images below, which are built from the same pixels.
    const int flip = m_camera.flip;
    if (captured.buffer) {
        if (flip & Camera::FLIP_HORIZONTAL)
            graphics::mirrorHorizontally(source);
        if (flip & Camera::FLIP_VERTICAL)
            graphics::flipVertically(source);
    }
    source.setOriginIsUpperLeft(captured.originIsUpperLeft);

    const bool yuvPipeline = m_camera.yuvPipeline;
    // Decides whether rendering needs a conversion to RGBA. YV12 is always converted, NV21 and
    // NV12 only if the camera does not run a YUV pipeline; other formats are passed on as they
    // are.
    const bool yuvPath = format == common::ECF_YV12 ||
                         ((format == common::ECF_NV21 || format == common::ECF_NV12) && !yuvPipeline);
    const int d = m_camera.downsample;
    const bool origin = captured.originIsUpperLeft;
    const int32_t ppo = static_cast<int32_t>(captured.planePaddingOffset);
    bool reduceToGray = false;

    if (!yuvPath) {
        if (writeRendering && !frame->getRenderingImage())
            frame->setRenderingImage(new graphics::Image());
        if (!frame->getTrackingImage()) {
            graphics::Image* tracking = d < 2 ? new graphics::Image()
                                              : new graphics::Image(width / d, height / d,
                                                                    yuvPipeline ? common::ECF_GRAY8 : format);
            tracking->setOriginIsUpperLeft(origin);
            frame->setTrackingImage(tracking);
        }
        if (writeRendering) {
            graphics::Image* r = frame->getRenderingImage();
            *r = graphics::Image::view(captured.buffer, width, height, captured.stride, format, ppo);
            r->setOriginIsUpperLeft(origin);
        }
        graphics::Image* tracking = frame->getTrackingImage();
        // Values of d below 2 mean full size, so tracking shares the captured pixels without a
        // copy and width / d is never evaluated with d = 0.
        if (d < 2) {
            *tracking = graphics::Image::view(captured.buffer, width, height, captured.stride, format, ppo);
            tracking->setOriginIsUpperLeft(origin);
        } else if (!yuvPipeline) {
            *tracking = graphics::Image(width / d, height / d, format);
            graphics::subsampleImage(source, *tracking, d);
            tracking->setOriginIsUpperLeft(origin);
        } else {
            reduceToGray = true;
        }
    } else {
        if (writeRendering && !frame->getRenderingImage())
            frame->setRenderingImage(new graphics::Image(width, height, common::ECF_RGBA8));
        if (!frame->getTrackingImage()) {
            frame->setTrackingImage(d < 2 ? new graphics::Image()
                                          : new graphics::Image(width / d, height / d, common::ECF_GRAY8));
        }
        if (writeRendering) {
            // A rendering image left from another format or a view is rebuilt first.
            ensureOwnedImage(*frame, false, width, height, common::ECF_RGBA8, captured.buffer);
            graphics::Image* r = frame->getRenderingImage();
            if (captured.buffer && r->getData()) {
                graphics::Image::convertPixels(captured.buffer, format, captured.stride != 0 ? captured.stride : width,
                                               r->getData(), common::ECF_RGBA8, r->getStride(), width, height, ppo);
            }
            r->setOriginIsUpperLeft(origin);
        }
        graphics::Image* tracking = frame->getTrackingImage();
        if (d <= 1) {
            *tracking = graphics::Image::view(captured.buffer, width, height, captured.stride, format, ppo);
            tracking->setOriginIsUpperLeft(origin);
        } else {
            reduceToGray = true;
        }
    }

    if (reduceToGray) {
        // Reached only with d of 2 or more; 1280 x 720 with d = 4 gives a gray image of 320 x 180.
        // A fitting image from an earlier frame in this slot is reused, but a view is replaced,
        // since writing the reduced pixels into it would overwrite the captured ones.
        ensureOwnedImage(*frame, true, width / d, height / d, common::ECF_GRAY8, captured.buffer);
        graphics::Image* tracking = frame->getTrackingImage();
        // Marked as lower left whatever the captured origin is, unlike the other branches, which
        // copy it. Users of the tracking image must therefore ask that image for its origin.
        tracking->setOriginIsUpperLeft(false);
        if (captured.buffer)
            graphics::subsampleToGray(source, *tracking, d, true);
    }

    frame->screenRotation = static_cast<int32_t>(m_screenRotation);
    // Records which flips were requested for the pixels, with any other bits of the camera setting
    // masked out.
    frame->capturedImageFlip = flip & Camera::FLIP_BOTH;
    return frame;
}

}  // namespace capture
}  // namespace trelvo
