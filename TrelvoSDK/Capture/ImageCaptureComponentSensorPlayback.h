#ifndef TRELVO_CAPTURE_IMAGECAPTURECOMPONENTSENSORPLAYBACK_H
#define TRELVO_CAPTURE_IMAGECAPTURECOMPONENTSENSORPLAYBACK_H

// Replays a recorded sequence as a camera: one image per getNextFrame while
// a ring slot is free, each frame with the recorded timestamp and the sensor
// values recorded for it.

#include "TrelvoSDK/Capture/GenericSensorPlayback.h"
#include "TrelvoSDK/Capture/ImageCaptureComponentBase.h"

#include <trelvo/Path.h>

namespace trelvo {
namespace capture {

class ImageCaptureComponentSensorPlayback : public ImageCaptureComponentBase {
public:
    // A new component owned by the caller, or null (logged).
    static ImageCaptureComponentSensorPlayback* create(const Path& configPath);
    ~ImageCaptureComponentSensorPlayback() override;

    // Stores the camera and delivers the next image; true when both work.
    bool initialize(const Camera& camera) override;
    Frame* getNextFrame() override;
    bool start() override { return true; }
    bool stop() override { return true; }
    bool providesSensorValues() override { return true; }
    // Frees the image copies held by the frames.
    void release() override;
    bool doneWithFrame(int frameIndex, int threadMask) override;

private:
    explicit ImageCaptureComponentSensorPlayback(GenericSensorPlayback* playback);
    bool deliverNextImage();
    void freeSlot(int slot);

    GenericSensorPlayback* m_playback;
    ImageStruct m_lastImage;
    ImageStruct* m_copies[KX_IMAGECAPTURECOMPONENTBASE_NUMFRAMES];
};

}  // namespace capture
}  // namespace trelvo

#endif
