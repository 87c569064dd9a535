#include "TrelvoSDK/Capture/ImageCaptureComponentDummy.h"

#include "Common/System/Timer.h"

namespace trelvo {
namespace capture {

ImageCaptureComponentDummy::ImageCaptureComponentDummy() {}

ImageCaptureComponentDummy::~ImageCaptureComponentDummy()
{
    for (int i = 0; i < getBuffersCount(); ++i) {
        Frame* frame = getFrameAt(i);
        delete frame->capturedImage;
        frame->capturedImage = nullptr;
    }
}

Frame* ImageCaptureComponentDummy::getNextFrame()
{
    Frame* frame = nextWriteFrame();
    if (!frame)
        return nullptr;
    if (!frame->capturedImage)
        frame->capturedImage = new ImageStruct();
    frame->capturedImage->timestamp = common::getTimeSecondsPrecise();
    writeFinished(frame->index);
    return ImageCaptureComponentBase::getNextFrame();
}

}  // namespace capture
}  // namespace trelvo
