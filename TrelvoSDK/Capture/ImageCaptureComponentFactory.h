#ifndef TRELVO_CAPTURE_IMAGECAPTURECOMPONENTFACTORY_H
#define TRELVO_CAPTURE_IMAGECAPTURECOMPONENTFACTORY_H

// Creates capture components and lists the cameras they can open.

#include "TrelvoSDK/Capture/IImageCaptureComponent.h"

#include <trelvo/STLCompat.h>
#include <trelvo/TrelvoTypes.h>

namespace trelvo {

// A new component owned by the caller, only constructed (call initialize with
// the camera, then start): the dummy component when 'dummy' is true, else the
// webcam component below camera index 5000 and the depth-camera component
// from 5000 on. Null when that kind of component is not built in.
capture::IImageCaptureComponent* createImageCaptureComponent(bool dummy, int cameraIndex);

// The webcams (indices 0, 1, 2, ...) followed by the depth cameras (5000, ...).
stlcompat::Vector<Camera> enumerateCameras();

namespace capture {

// Hooks of the device components. The webcam and depth-camera components
// define these next to their classes (DirectShowCaptureComponent.h and
// OpenNI2CaptureComponent.h); the factory calls them once those headers exist.
IImageCaptureComponent* createDirectShowCaptureComponent(int cameraIndex);
void enumerateDirectShowCameras(stlcompat::Vector<Camera>& cameras);
IImageCaptureComponent* createOpenNI2CaptureComponent(int cameraIndex);
void enumerateOpenNI2Cameras(stlcompat::Vector<Camera>& cameras);

}  // namespace capture
}  // namespace trelvo

#endif
