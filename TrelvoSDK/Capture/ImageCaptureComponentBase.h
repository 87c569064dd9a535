#ifndef TRELVO_CAPTURE_IMAGECAPTURECOMPONENTBASE_H
#define TRELVO_CAPTURE_IMAGECAPTURECOMPONENTBASE_H

// Common base of the capture components: the camera served and a ring of
// three frames shared by the producer, the rendering side and the tracking
// side. A slot is free again only when both sides have released it.

#include "TrelvoSDK/Capture/IImageCaptureComponent.h"

#include "Common/Types/Frame.h"
#include "Common/System/Mutex.h"

#include <cstdint>

#define KX_IMAGECAPTURECOMPONENTBASE_NUMFRAMES 3

namespace trelvo {
namespace capture {

class ImageCaptureComponentBase : public IImageCaptureComponent {
public:
    ImageCaptureComponentBase();
    // Frees every frame's derived images; captured images stay with the subclass.
    ~ImageCaptureComponentBase() override;

    ImageCaptureComponentBase(const ImageCaptureComponentBase&) = delete;
    ImageCaptureComponentBase& operator=(const ImageCaptureComponentBase&) = delete;

    bool matchParameters(const Camera& camera) override;
    bool initialize(const Camera& camera) override;
    Camera getCamera() override;
    void setCamera(Camera camera) override;
    void setScreenRotation(ESCREEN_ROTATION rotation) override;
    ESCREEN_ROTATION getScreenRotation() override;
    void setShouldWriteRenderingImage(bool write) override;
    bool supportsRealTimeFaceDetection() override;
    void release() override;
    bool start() override;
    bool stop() override;
    bool pause() override;
    bool resume() override;
    // Takes the next unseen frame and builds its tracking and rendering images.
    Frame* getNextFrame() override;
    bool doneWithFrame(int frameIndex, int threadMask) override;
    void requestImage(ITrelvoSDKCallback* callback, const Path& path, int width, int height) override;
    void setFocusMode(int focusMode) override;
    void setFaceDetectionEnabled(bool enabled) override;
    bool faceDetectionEnabled() override;
    bool providesSensorValues() override;

    // Producer side: a free slot, now owned by the caller until writeFinished,
    // or null when all slots are in use.
    Frame* nextWriteFrame();
    void writeFinished(int frameIndex);
    // Rendering side: the oldest readable frame not yet shown, or null.
    Frame* nextReadFrame();
    // The frame of a slot whatever its state; null outside 0 to 2.
    Frame* getFrameAt(int frameIndex);
    int getBuffersCount() const { return KX_IMAGECAPTURECOMPONENTBASE_NUMFRAMES; }
    // Marks all slots free.
    void resetBuffers();

    void lockDoneWithFrameMutex() { m_doneWithFrameMutex.lock(); }
    void unlockDoneWithFrameMutex() { m_doneWithFrameMutex.unlock(); }

protected:
    // Builds the derived images of a frame taken with nextReadFrame.
    Frame* prepareFrame(Frame* frame);
    // For subclasses that own data per slot, under the done-with-frame lock:
    // frees every slot, or marks the frame done and frees its slot when that
    // made it free (the answer of doneWithFrame).
    template <class FreeSlot>
    void freeAllSlots(FreeSlot freeSlot)
    {
        lockDoneWithFrameMutex();
        for (int i = 0; i < KX_IMAGECAPTURECOMPONENTBASE_NUMFRAMES; ++i)
            freeSlot(i);
        unlockDoneWithFrameMutex();
    }
    template <class FreeSlot>
    bool doneWithFrameFreeingSlot(int frameIndex, int threadMask, FreeSlot freeSlot)
    {
        lockDoneWithFrameMutex();
        const bool freed = ImageCaptureComponentBase::doneWithFrame(frameIndex, threadMask);
        if (freed)
            freeSlot(frameIndex);
        unlockDoneWithFrameMutex();
        return freed;
    }
    bool shouldWriteRenderingImage() const { return m_shouldWriteRenderingImage; }

    int32_t m_frameMonotonicIndices[KX_IMAGECAPTURECOMPONENTBASE_NUMFRAMES];
    Camera m_camera;

private:
    Frame m_frames[KX_IMAGECAPTURECOMPONENTBASE_NUMFRAMES];
    uint32_t m_doneMasks[KX_IMAGECAPTURECOMPONENTBASE_NUMFRAMES];
    bool m_writing[KX_IMAGECAPTURECOMPONENTBASE_NUMFRAMES];
    common::Mutex m_ringMutex;

protected:
    ESCREEN_ROTATION m_screenRotation;
    bool m_supportsRealTimeFaceDetection;
    bool m_faceDetectionEnabled;

private:
    int32_t m_nextAge;
    common::Mutex m_doneWithFrameMutex;
    bool m_shouldWriteRenderingImage;
};

}  // namespace capture
}  // namespace trelvo

#endif
