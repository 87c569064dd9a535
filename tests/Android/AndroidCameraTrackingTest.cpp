// End to end on the Java VM: a stand-in device camera delivers NV21 preview
// frames of the shipped ID marker print through the Java camera component;
// the Android SDK object tracks the marker with the device's default
// calibration (612.2 px at 640x480).
#include "JvmFixture.h"
#include "MarkerPreviewFrame.h"

#include <trelvo/android/ITrelvoSDKAndroid.h>
#include <trelvo/Path.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace trelvo {
namespace androidtest {
namespace {

TEST(AndroidCameraTracking, AMarkerInJavaCameraFramesIsTracked)
{
    jvm();
    setDeviceModel("Unlisted phone");
    addCameraDevice(0, {{640, 480}});
    std::unique_ptr<ITrelvoSDKAndroid> sdk(CreateTrelvoSDKAndroid(newActivity("/tmp/trelvo-android-tracking")));
    ASSERT_NE(sdk, nullptr);
    const std::vector<unsigned char> frame = markerFrame();
    ASSERT_FALSE(frame.empty()) << "docs/images/marker-id-3.png is missing";

    ASSERT_TRUE(sdk->setTrackingConfiguration(stlcompat::String("MARKER ID=3 SIZE=60"), false));
    stlcompat::Vector<Camera> cameras = sdk->getCameraList();
    ASSERT_EQ(cameras.size(), 1u);
    Camera camera = cameras[0];
    ASSERT_TRUE(sdk->startCamera(camera));

    TrackingValues values;
    for (int i = 0; i < 10 && !values.isTrackingState(); ++i) {
        ASSERT_TRUE(deliverCameraFrame(0, frame)) << "the camera preview is not running";
        sdk->render();
        values = sdk->getTrackingValues(1);
    }
    ASSERT_TRUE(values.isTrackingState());
    const float distance = 612.2f * 60.0f / 144.0f;
    EXPECT_NEAR(values.translation.x, 0.0f, 1.0f);
    EXPECT_NEAR(values.translation.y, 0.0f, 1.0f);
    EXPECT_NEAR(values.translation.z, -distance, 0.01f * distance);
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(values.rotation.m[i], identity[i], 0.03f) << i;

    sdk->stopCamera();
    EXPECT_FALSE(deliverCameraFrame(0, frame));
    sdk.reset();
    removeCameraDevices();
    setDeviceModel("Host");
}

}  // namespace
}  // namespace androidtest
}  // namespace trelvo
