// End to end on the Java VM: a stand-in device camera delivers NV21 preview
// frames of the shipped ID marker print through the Java camera component;
// the Android SDK object tracks the marker with the device's default
// calibration (612.2 px at 640x480).
#include "JvmFixture.h"

#include "Common/Images/Image.h"
#include "Common/Images/ImageIO.h"

#include <trelvo/android/ITrelvoSDKAndroid.h>
#include <trelvo/Path.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace trelvo {
namespace androidtest {
namespace {

std::string sourceDir()
{
    const std::string data = TRELVO_TEST_DATA_DIR;
    return data.substr(0, data.rfind("/tests/data"));
}

// The print (192 px: the 144 px outer square of 60 mm) in the middle of a
// white 640x480 luminance plane, neutral chroma.
std::vector<unsigned char> markerFrame()
{
    const Path file = Path::fromUTF8((sourceDir() + "/docs/images/marker-id-3.png").c_str());
    std::unique_ptr<graphics::Image> print(ImageIO::loadImage(file, common::ECF_GRAY8));
    std::vector<unsigned char> nv21(640 * 480 * 3 / 2, 128);
    std::fill(nv21.begin(), nv21.begin() + 640 * 480, 255);
    if (!print)
        return {};
    const int n = print->getWidth();
    const int left = (640 - n) / 2, top = (480 - n) / 2;
    for (int row = 0; row < n; ++row) {
        const int source = print->isOriginUpperLeft() ? row : n - 1 - row;
        for (int column = 0; column < n; ++column)
            nv21[(top + row) * 640 + left + column] = print->getData()[source * print->getStride() + column];
    }
    return nv21;
}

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
