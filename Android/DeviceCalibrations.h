#ifndef TRELVO_ANDROID_DEVICECALIBRATIONS_H
#define TRELVO_ANDROID_DEVICECALIBRATIONS_H

// Built-in camera calibrations of known Android devices, chosen by the
// device model (Build.MODEL, exact case) and the resolution of the camera
// that runs.

#include <string>
#include <vector>

namespace trelvo {
namespace android {

struct BuiltInCalibration {
    float fx, fy, cx, cy;
    int width, height;
    // k1, k2, p1, p2.
    double distortion[4];
    // The camera-type bits it is applied for; 0: the requested type.
    int cameraType;
};

// The calibrations to apply in order (each only when the one before it
// succeeded); empty when none fits: the caller answers false.
std::vector<BuiltInCalibration> builtInCalibrations(const std::string& model, int width, int height);

}  // namespace android
}  // namespace trelvo

#endif
