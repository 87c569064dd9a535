#ifndef TRELVO_ANDROID_JAVABRIDGES_H
#define TRELVO_ANDROID_JAVABRIDGES_H

// The camera component, the camera list and the face detector of the Android
// build come from the Java side: static factories of the binding's classes
// return Java objects whose native peers the SDK then uses.

#include <trelvo/STLCompat.h>
#include <trelvo/TrelvoTypes.h>

#include "TrelvoSDK/Capture/IImageCaptureComponent.h"
#include "Tracking/Face/IFaceDetector.h"

namespace trelvo {
namespace android {

// The dummy component (no frames) with 'dummy', else the Java camera
// component for the stored activity (told its camera later); null on failure.
capture::IImageCaptureComponent* createImageCaptureComponent(bool dummy, int cameraIndex);

// A copy of the cameras the Java side lists; empty on failure.
stlcompat::Vector<Camera> enumerateCameras();

}  // namespace android
}  // namespace trelvo

// The Java face detector; null on failure.
trelvo::tracking::face::IFaceDetector* createFaceDetectorAndroid();

#endif
