#ifndef TRELVO_ANDROID_TRELVOSDKANDROID_H
#define TRELVO_ANDROID_TRELVOSDKANDROID_H

// The SDK on Android: the temporary folder from the activity's cache folder,
// built-in calibrations chosen by the device model, the stereo hand-eye
// calibration of known glasses, cameras and the face detector from the Java
// side.

#include <trelvo/android/ITrelvoSDKAndroid.h>

#include "TrelvoSDK/TrelvoSDKBase.h"

namespace trelvo {

class TrelvoSDKAndroid : public TrelvoSDKBase, public ITrelvoSDKAndroid {
public:
    TrelvoSDKAndroid();
    ~TrelvoSDKAndroid() override;

    bool setCameraParameters(const stlcompat::String& fileOrXml, int cameraType = ECT_ALL) override;
    using TrelvoSDKBase::setCameraParameters;
    bool startCamera(Camera& camera) override;
    using TrelvoSDKBase::startCamera;
    stlcompat::Vector<Camera> getCameraList() override;
    bool setHandEyeCalibrationByDevice() override;
    bool setHandEyeCalibrationFromFile(const Path& file) override;
    bool isAdvancedRenderingSupported() override;
    void reloadOpenGLResources() override;
    // Under the Android null renderer: a Unity movie texture geometry.
    IGeometry* createGeometryFromMovie(const Path& movieFile, bool transparentMovie = false,
                                       bool asBillboard = false) override;
    using TrelvoSDKBase::createGeometryFromMovie;

    Vector2di getCameraResolution() const { return m_cameraResolution; }

protected:
    capture::IImageCaptureComponent* createCaptureComponent(bool dummy, int cameraIndex) override;
    // Render system 0 gives the Android null renderer.
    IRenderer* createRendererFor(int width, int height, ESCREEN_ROTATION rotation, unsigned int renderSystem,
                                 void* window) override;

private:
    // 0, or 1 to 5 for the step that failed.
    int determineCacheDirectory();

    Vector2di m_cameraResolution;
};

}  // namespace trelvo

#endif
