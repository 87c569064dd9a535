#ifndef TRELVO_CAPTURE_IMAGECAPTURECOMPONENTDUMMY_H
#define TRELVO_CAPTURE_IMAGECAPTURECOMPONENTDUMMY_H

// Stands in while no camera runs: delivers frames without pixels, each with a
// fresh timestamp, so the frame loop keeps running.

#include "TrelvoSDK/Capture/ImageCaptureComponentBase.h"

namespace trelvo {
namespace capture {

class ImageCaptureComponentDummy : public ImageCaptureComponentBase {
public:
    ImageCaptureComponentDummy();
    ~ImageCaptureComponentDummy() override;

    Frame* getNextFrame() override;
};

}  // namespace capture
}  // namespace trelvo

#endif
