#ifndef TRELVO_CAPTURE_IIMAGECAPTURECOMPONENT_H
#define TRELVO_CAPTURE_IIMAGECAPTURECOMPONENT_H

// The object through which camera images enter the SDK. The facade owns one
// at a time and asks it for the next frame once per rendered frame.

#include <trelvo/Path.h>
#include <trelvo/TrelvoTypes.h>

namespace trelvo {

class Frame;
class ITrelvoSDKCallback;

namespace capture {

class IImageCaptureComponent {
public:
    // Bits of the sides that still hold a frame (doneWithFrame).
    static const int THREAD_MASK_RENDERING = 1;
    static const int THREAD_MASK_TRACKING = 2;
    static const int THREAD_MASK_ALL = 3;

    static const int FOCUS_MODE_UNKNOWN = -1;
    static const int FOCUS_MODE_AUTO = 0;
    static const int FOCUS_MODE_INFINITY = 1;
    static const int FOCUS_MODE_MACRO = 2;

    virtual ~IImageCaptureComponent() {}

    // The component already serves exactly this camera.
    virtual bool matchParameters(const Camera& camera) = 0;
    virtual bool initialize(const Camera& camera) = 0;
    virtual Camera getCamera() = 0;
    virtual void setCamera(Camera camera) = 0;
    virtual void setScreenRotation(ESCREEN_ROTATION rotation) = 0;
    virtual ESCREEN_ROTATION getScreenRotation() = 0;
    virtual void setShouldWriteRenderingImage(bool write) = 0;
    virtual bool supportsRealTimeFaceDetection() = 0;
    // Frees the component's image memory.
    virtual void release() = 0;
    virtual bool start() = 0;
    virtual bool stop() = 0;
    virtual bool pause() = 0;
    virtual bool resume() = 0;
    // The oldest frame not yet shown, or null.
    virtual Frame* getNextFrame() = 0;
    // Clears the side's bits of the frame; true when the frame became free.
    virtual bool doneWithFrame(int frameIndex, int threadMask) = 0;
    virtual void requestImage(ITrelvoSDKCallback* callback, const Path& path, int width, int height) = 0;
    virtual void setFocusMode(int focusMode) = 0;
    virtual void setFaceDetectionEnabled(bool enabled) = 0;
    virtual bool faceDetectionEnabled() = 0;
    // Frames carry their own sensor values.
    virtual bool providesSensorValues() = 0;
};

}  // namespace capture
}  // namespace trelvo

#endif
