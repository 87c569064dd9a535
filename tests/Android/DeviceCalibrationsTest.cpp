// Built-in camera calibrations by device model and camera resolution, and the
// stereo hand-eye calibrations of known glasses.
#include "JvmFixture.h"

#include "Android/DeviceCalibrations.h"

#include <trelvo/android/ITrelvoSDKAndroid.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>

namespace trelvo {
namespace androidtest {
namespace {

TEST(DeviceCalibrations, TheTableWalk)
{
    struct Case {
        const char* model;
        int width, height;
        size_t count;
        float fx, fy, cx, cy;
        int calibWidth, calibHeight;
    };
    // Rows come back at their own size, unscaled: Galaxy Nexus at 640x480 gets its 320x240 values.
    // The defaults are stretched per axis: at 1280x720, fx = 612.2 * 1280 / 640 = 1224.4 and fy =
    // 612.2 * 720 / 480 = 918.3, with the centre at 640, 360. Model names are case-sensitive, so
    // "nexus 5" gets the default 612.2 instead of its own row.
    const Case cases[] = {
        {"Nexus 5", 640, 480, 1, 557.46893f, 555.1659f, 325.48846f, 234.82645f, 640, 480},
        {"Nexus 5", 320, 240, 1, 278.1914f, 277.2332f, 161.55913f, 119.2565f, 320, 240},
        // Neither row applies: no calibration and no defaults.
        {"Nexus 5", 1280, 720, 0, 0, 0, 0, 0, 0, 0},
        // Not 4:3: on to the defaults.
        {"Galaxy Nexus", 1280, 720, 1, 1224.4f, 918.3f, 640, 360, 1280, 720},
        {"Galaxy Nexus", 640, 480, 1, 361.8452f, 361.9262f, 158.3078f, 129.7287f, 320, 240},
        // Its row needs exactly 352x288: the defaults have nothing for 320x240.
        {"SGH-T959", 320, 240, 0, 0, 0, 0, 0, 0, 0},
        {"SGH-T959", 352, 288, 1, 378.3142f, 411.9766f, 170.5549f, 141.2216f, 352, 288},
        {"Glass 1", 320, 192, 1, 207.20737f, 206.31f, 163.72743f, 93.981636f, 320, 192},
        {"nexus 5", 640, 480, 1, 612.2f, 612.2f, 320, 240, 640, 480},
        {"Unlisted", 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {"Unlisted", 800, 600, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " " + std::to_string(c.width) + "x" + std::to_string(c.height));
        const auto result = android::builtInCalibrations(c.model, c.width, c.height);
        // An ASSERT, because result[0] is read below; cases that expect no calibration leave the
        // loop before that.
        ASSERT_EQ(result.size(), c.count);
        if (c.count == 0)
            continue;
        EXPECT_FLOAT_EQ(result[0].fx, c.fx);
        EXPECT_FLOAT_EQ(result[0].fy, c.fy);
        EXPECT_FLOAT_EQ(result[0].cx, c.cx);
        EXPECT_FLOAT_EQ(result[0].cy, c.cy);
        EXPECT_EQ(result[0].width, c.calibWidth);
        EXPECT_EQ(result[0].height, c.calibHeight);
        EXPECT_EQ(result[0].cameraType, 0);
    }
    // The glasses: mono and tracking with distortion, then both stereo eyes.
    const auto glasses = android::builtInCalibrations("embt2", 640, 480);
    ASSERT_EQ(glasses.size(), 2u);
    EXPECT_EQ(glasses[0].cameraType, 3);
    EXPECT_DOUBLE_EQ(glasses[0].distortion[0], 0.13521837);
    // 3 and 12 have no bit in common, so the two calibrations divide the camera types between them
    // without overlap.
    EXPECT_EQ(glasses[1].cameraType, 12);
    EXPECT_FLOAT_EQ(glasses[1].fx, 1816.2875f);
}

class AndroidSdkCalibration : public ::testing::Test {
protected:
    void SetUp() override
    {
        sdk.reset(CreateTrelvoSDKAndroid(newActivity("/tmp/trelvo-android-calibration")));
        ASSERT_NE(sdk, nullptr);
    }
    void TearDown() override
    {
        // The SDK goes first, and only then is the process-wide model name put back for the tests
        // that follow.
        sdk.reset();
        setDeviceModel("Host");
    }
    std::unique_ptr<ITrelvoSDKAndroid> sdk;
};

TEST_F(AndroidSdkCalibration, EmptyTextBeforeAnyCameraOnAnUnlistedModelFails)
{
    setDeviceModel("Unlisted");
    // No camera has run, so there is no resolution to look up. This agrees with the table case of
    // an unlisted model at 0x0, which has no calibration either.
    EXPECT_FALSE(sdk->setCameraParameters(stlcompat::String(), ECT_ALL));
}

TEST_F(AndroidSdkCalibration, StartingACameraAppliesTheModelsCalibration)
{
    setDeviceModel("Nexus 5");
    addCameraDevice(0, {{640, 480}, {1280, 720}});
    const stlcompat::Vector<Camera> cameras = sdk->getCameraList();
    // One device with two resolutions is listed as two cameras, in the order in which the sizes
    // were added.
    ASSERT_EQ(cameras.size(), 2u);
    Camera vga = cameras[0];
    ASSERT_EQ(vga.resolution.x, 640);
    ASSERT_TRUE(sdk->startCamera(vga));
    Vector2di resolution;
    Vector2d focal, principal;
    Vector4d distortion;
    sdk->getCameraParameters(&resolution, &focal, &principal, &distortion, ECT_TRACKING, true);
    // The table holds floats and the SDK returns doubles; near 557 a float is exact to well under
    // 1e-3, so the tolerance only absorbs that rounding.
    EXPECT_NEAR(focal.x, 557.46893, 1e-3);
    EXPECT_NEAR(focal.y, 555.1659, 1e-3);
    EXPECT_NEAR(principal.x, 325.48846, 1e-3);

    // 1280x720 on this model: the built-in step fails, the camera still starts.
    Camera hd = cameras[1];
    // Started while the 640x480 camera is still running, with no stop between. The empty text
    // after it asks for the built-in values again, and its false shows that this model has none at
    // 1280x720.
    EXPECT_TRUE(sdk->startCamera(hd));
    EXPECT_FALSE(sdk->setCameraParameters(stlcompat::String(), ECT_ALL));
    sdk->stopCamera();
    removeCameraDevices();
}

TEST_F(AndroidSdkCalibration, GlassesGetTheirStereoHandEyeCalibration)
{
    setDeviceModel("Galaxy Nexus");
    {
        // Scoped so that this recorder is gone before the next one starts. A model that is not a
        // known pair of glasses is refused without a log line.
        LogRecorder log;
        EXPECT_FALSE(sdk->setHandEyeCalibrationByDevice());
        EXPECT_TRUE(log.lines().empty());
    }
    setDeviceModel("embt2");
    setGlobalLogLevel(0);
    LogRecorder log;
    EXPECT_TRUE(sdk->setHandEyeCalibrationByDevice());
    // The level is put back right after the one call that needs it, ahead of the checks.
    setGlobalLogLevel(1);
    EXPECT_TRUE(log.contains("setHandEyeCalibrationByDevice: Applied stereo hand-eye calibration for known device "
                             "'EPSON Moverio BT-200', using built-in values (may not fit your device)"));
    Vector3d translation;
    Rotation rotation;
    sdk->getHandEyeCalibration(translation, rotation, ECT_RENDERING_STEREO_RIGHT);
    EXPECT_NEAR(translation.x, 50.05471f, 1e-3);
    EXPECT_NEAR(translation.z, -27.35704f, 1e-3);
}

TEST_F(AndroidSdkCalibration, TheDefaultHandEyeFileComesFromTheJavaSide)
{
    JNIEnv* env = jvm();
    jclass tools = env->FindClass("com/trelvo/tools/SystemInfo");
    jmethodID set = env->GetStaticMethodID(tools, "setHandEyeCalibrationFilePath", "(Ljava/lang/String;)V");
    {
        LogRecorder log;
        // A null path clears whatever was set before. The empty Path below makes the SDK ask Java
        // for the default file, and with none set the call fails and logs the getter's name.
        env->CallStaticVoidMethod(tools, set, nullptr);
        EXPECT_FALSE(sdk->setHandEyeCalibrationFromFile(Path()));
        EXPECT_TRUE(log.contains("com.trelvo.tools.SystemInfo.getHandEyeCalibrationFilePath failed"));
    }
    const std::string file = "/tmp/trelvo-android-handeye.xml";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the SDK reads it. Both eyes are given, each with the identity rotation (0, 0, 0,
    // 1).
    std::ofstream(file) << "<?xml version=\"1.0\"?>\n<HandEyeCalibration>"
                           "<Metadata><Device>Test glasses</Device></Metadata>"
                           "<Transform for=\"ECT_RENDERING_STEREO_LEFT\">"
                           "<TranslationOffset><X>1</X><Y>2</Y><Z>3</Z></TranslationOffset>"
                           "<RotationOffset><X>0</X><Y>0</Y><Z>0</Z><W>1</W></RotationOffset></Transform>"
                           "<Transform for=\"ECT_RENDERING_STEREO_RIGHT\">"
                           "<TranslationOffset><X>4</X><Y>5</Y><Z>6</Z></TranslationOffset>"
                           "<RotationOffset><X>0</X><Y>0</Y><Z>0</Z><W>1</W></RotationOffset></Transform>"
                           "</HandEyeCalibration>\n";
    env->CallStaticVoidMethod(tools, set, env->NewStringUTF(file.c_str()));
    setGlobalLogLevel(0);
    LogRecorder log;
    const bool applied = sdk->setHandEyeCalibrationFromFile(Path());
    setGlobalLogLevel(1);
    // The Java path and the file are removed before the result is examined, because the failure
    // branch below returns early.
    env->CallStaticVoidMethod(tools, set, nullptr);
    std::remove(file.c_str());
    if (!applied) {
        // On failure each recorded log line becomes a test failure message, so the report shows
        // why the file was refused.
        for (const std::string& line : log.lines())
            ADD_FAILURE() << line;
        return;
    }
    EXPECT_TRUE(log.contains("setHandEyeCalibrationFromFile: Applied stereo hand-eye calibration for device 'Test "
                             "glasses', loaded from default file '" + file + "'"));
}

}  // namespace
}  // namespace androidtest
}  // namespace trelvo
