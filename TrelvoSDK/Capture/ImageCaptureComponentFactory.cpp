#include "TrelvoSDK/Capture/ImageCaptureComponentFactory.h"

#include "TrelvoSDK/Capture/ImageCaptureComponentDummy.h"

#if __has_include("TrelvoSDK/Capture/DirectShowCaptureComponent.h")
#include "TrelvoSDK/Capture/DirectShowCaptureComponent.h"
#define TRELVO_CAPTURE_HAS_DIRECTSHOW 1
#endif
#if __has_include("TrelvoSDK/Capture/OpenNI2CaptureComponent.h")
#include "TrelvoSDK/Capture/OpenNI2CaptureComponent.h"
#define TRELVO_CAPTURE_HAS_OPENNI2 1
#endif

namespace trelvo {

capture::IImageCaptureComponent* createImageCaptureComponent(bool dummy, int cameraIndex)
{
    if (dummy)
        return new capture::ImageCaptureComponentDummy();
    if (cameraIndex < Camera::BASE_INDEX_OPENNI) {
#ifdef TRELVO_CAPTURE_HAS_DIRECTSHOW
        return capture::createDirectShowCaptureComponent(cameraIndex);
#else
        return nullptr;
#endif
    }
#ifdef TRELVO_CAPTURE_HAS_OPENNI2
    return capture::createOpenNI2CaptureComponent(cameraIndex);
#else
    return nullptr;
#endif
}

stlcompat::Vector<Camera> enumerateCameras()
{
    stlcompat::Vector<Camera> cameras;
#ifdef TRELVO_CAPTURE_HAS_DIRECTSHOW
    capture::enumerateDirectShowCameras(cameras);
#endif
#ifdef TRELVO_CAPTURE_HAS_OPENNI2
    stlcompat::Vector<Camera> depthCameras;
    capture::enumerateOpenNI2Cameras(depthCameras);
    for (unsigned long i = 0; i < depthCameras.size(); ++i)
        cameras.push_back(depthCameras[i]);
#endif
    return cameras;
}

}  // namespace trelvo
