// The Java camera and face-detector bridges: factories reached by their Java
// static methods, camera lists copied out of the Java side, and native peers
// that keep their Java objects alive while the SDK uses them.
#include "JvmFixture.h"

#include "Android/AndroidJNI.h"
#include "Android/JavaBridges.h"
#include "Android/JavaPeers.h"
#include "Common/Images/Image.h"
#include "Common/Types/Frame.h"
#include "TrelvoSDK/Capture/ImageCaptureComponentDummy.h"

#include <trelvo/android/ITrelvoSDKAndroid.h>

#include <gtest/gtest.h>

#include <memory>

namespace trelvo {
namespace androidtest {
namespace {

TEST(JavaBridges, WithoutActivityOnlyTheDummyComponent)
{
    jvm();
    ASSERT_EQ(g_androidActivity, nullptr);
    std::unique_ptr<capture::IImageCaptureComponent> dummy(android::createImageCaptureComponent(true, 0));
    EXPECT_NE(dynamic_cast<capture::ImageCaptureComponentDummy*>(dummy.get()), nullptr);

    LogRecorder log;
    EXPECT_EQ(android::createImageCaptureComponent(false, 0), nullptr);
    EXPECT_TRUE(android::enumerateCameras().empty());
    EXPECT_TRUE(log.contains("A valid Android activity is not passed or JNI environment failed to initalize"));
    EXPECT_TRUE(log.contains(
        "A valid Android activity is not passed or JNI environment failed to initalize, cannot get list of cameras"));
    // The face detector needs no activity.
    std::unique_ptr<tracking::face::IFaceDetector> detector(createFaceDetectorAndroid());
    EXPECT_NE(detector, nullptr);
}

class JavaBridgesWithActivity : public ::testing::Test {
protected:
    void SetUp() override
    {
        sdk.reset(CreateTrelvoSDKAndroid(newActivity("/tmp/trelvo-android-bridges")));
        ASSERT_NE(sdk, nullptr);
    }
    void TearDown() override
    {
        sdk.reset();
        removeCameraDevices();
    }
    std::unique_ptr<ITrelvoSDKAndroid> sdk;
};

TEST_F(JavaBridgesWithActivity, TheCameraListIsACopyOfTheJavaOne)
{
    addCameraDevice(0, {{640, 480}, {1280, 720}});
    addCameraDevice(1, {{320, 240}});
    const stlcompat::Vector<Camera> cameras = android::enumerateCameras();
    ASSERT_EQ(cameras.size(), 3u);
    EXPECT_EQ(cameras[0].index, 0);
    EXPECT_EQ(cameras[0].facing, Camera::FACE_BACK);
    EXPECT_EQ(cameras[1].resolution.y, 720);
    EXPECT_EQ(cameras[2].index, 1);
    EXPECT_EQ(cameras[2].facing, Camera::FACE_FRONT);
    EXPECT_EQ(std::string(cameras[2].friendlyName.c_str()), "Front camera");
    // The Java vector is gone (collected) while the copy stays.
    collectGarbage();
    EXPECT_EQ(cameras[1].resolution.x, 1280);
}

TEST_F(JavaBridgesWithActivity, AFailingJavaListGivesAnEmptyList)
{
    addCameraDevice(0, {{640, 480}});
    setCameraServiceFailing(true);
    LogRecorder log;
    EXPECT_TRUE(android::enumerateCameras().empty());
    EXPECT_TRUE(sdk->getCameraList().empty());
    setCameraServiceFailing(false);
    EXPECT_TRUE(log.contains("call of listCameras failed, cannot get list of cameras"));
}

// The SDK holds only the native pointer; the Java component must survive
// collections as long as that pointer is used.
TEST_F(JavaBridgesWithActivity, AComponentKeepsItsJavaObjectAliveAndDeliversFrames)
{
    addCameraDevice(0, {{64, 48}});
    std::unique_ptr<capture::IImageCaptureComponent> component(android::createImageCaptureComponent(false, 0));
    ASSERT_NE(component, nullptr);
    collectGarbage();
    Camera camera;
    camera.index = 0;
    camera.resolution = Vector2di(64, 48);
    ASSERT_TRUE(component->initialize(camera));
    ASSERT_TRUE(component->start());
    std::vector<unsigned char> nv21(64 * 48 * 3 / 2, 128);
    for (int i = 0; i < 64 * 48; ++i)
        nv21[i] = static_cast<unsigned char>(i % 251);
    ASSERT_TRUE(deliverCameraFrame(0, nv21));
    Frame* frame = component->getNextFrame();
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(frame->capturedImage, nullptr);
    EXPECT_EQ(frame->capturedImage->colorFormat, common::ECF_NV21);
    graphics::Image* grey = frame->getGrayImage();
    ASSERT_NE(grey, nullptr);
    const int row = grey->isOriginUpperLeft() ? 1 : 46;
    EXPECT_EQ(grey->getData()[row * grey->getStride() + 3], (64 + 3) % 251);
    component->doneWithFrame(frame->index, 0xff);
    EXPECT_TRUE(component->stop());
    EXPECT_FALSE(deliverCameraFrame(0, nv21));
    component.reset();
}

TEST_F(JavaBridgesWithActivity, TheFaceDetectorIsTheJavaOne)
{
    std::unique_ptr<tracking::face::IFaceDetector> detector(createFaceDetectorAndroid());
    ASSERT_NE(detector, nullptr);
    collectGarbage();
    std::vector<Face> faces;
    detector->detect(nullptr, faces);
    EXPECT_TRUE(faces.empty());
    // The face tracking of the Android build asks the Java side.
    std::unique_ptr<tracking::face::IFaceDetector> platform(tracking::face::createFaceDetector());
    EXPECT_NE(dynamic_cast<android::JavaFaceDetector*>(platform.get()), nullptr);
}

}  // namespace
}  // namespace androidtest
}  // namespace trelvo
