/*
 * Drives the SDK facade and checks what an application would observe: return values, error codes
 * and frames gathered by a RecordingCallback, text on stderr, and camera parameters read back. The
 * CameraControlTest cases share a fixture that gives each test a new SDK with its callback
 * registered. The StartCamera cases build their own SDK and install a CameraFactory with scripted
 * results, whose log tells what happened to the capture component. Tests that look for camera
 * frames first call requestCameraImage and then render.
 */
#include "FacadeTestSupport.h"

#include "Common/Files/FileSystem.h"
#include "Common/Images/ImageIO.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace trelvo {
namespace facadetest {
namespace {

Path recordingFolder()
{
    return Path::fromUTF8((sourceDir() + "/examples/data/recording").c_str());
}

// GoogleTest builds a new fixture object for each test, so errors and frames recorded by one test
// never show up in another. Members are destroyed in reverse order, so guard outlives sdk.
class CameraControlTest : public ::testing::Test {
protected:
    void SetUp() override { sdk.registerCallback(&callback); }

    LogLevelGuard guard;
    TestSDK sdk;
    RecordingCallback callback;
};

TEST_F(CameraControlTest, StartCameraRefusesInvalidCamerasAndReportsMissingOnes)
{
    setGlobalLogLevel(2);
    Camera invalid;  // index -1
    EXPECT_FALSE(sdk.startCamera(invalid));
    // Comparing the whole vector checks the count as well as the code: a second report of the same
    // error would fail here.
    EXPECT_EQ(callback.errors, std::vector<int>({0x105}));
    callback.errors.clear();
    // On a machine with cameras, index 0 could open a real device, so the missing-camera checks
    // run only when the list is empty.
    if (sdk.getCameraList().empty()) {
        EXPECT_FALSE(sdk.startCamera(0));
        EXPECT_FALSE(sdk.startCamera(2));
        EXPECT_EQ(callback.errors, std::vector<int>({0x202, 0x202}));
    }
}

TEST_F(CameraControlTest, SetImageChoosesTheComponentByName)
{
    setGlobalLogLevel(2);
    const Path folder = common::getTempDirectory().joinUTF8("setimage");
    common::createFolder(folder, true);
    // A picture to serve from a file.
    std::vector<unsigned char> pixels(40 * 30 * 4, 128);
    // The row stride of 160 bytes is 40 pixels of 4 bytes each. It must change together with the
    // width or the format.
    graphics::Image picture = graphics::Image::view(pixels.data(), 40, 30, 160, common::ECF_RGBA8);
    const Path pictureFile = folder.joinUTF8("picture.png");
    ASSERT_TRUE(ImageIO::saveImage(picture, pictureFile));

    // A file that cannot be found yields a size of 0 x 0 and one error.
    const Vector2di missing = sdk.setImage(folder.joinUTF8("missing.png"));
    EXPECT_EQ(missing.x, 0);
    EXPECT_EQ(missing.y, 0);
    EXPECT_EQ(callback.errors, std::vector<int>({0x101}));

    sdk.setImage(pictureFile);
    sdk.requestCameraImage();
    sdk.render();
    // One request followed by one render gives exactly one frame. The assertion stops the test
    // before the next line indexes an empty vector.
    ASSERT_EQ(callback.cameraFrames.size(), 1u);
    EXPECT_EQ(callback.cameraFrames[0], std::make_pair(40, 30));
    EXPECT_EQ(sdk.getCamera().index, -1);
    common::removeDirectory(folder);
}

TEST_F(CameraControlTest, RecordingPlaysThroughTheFrameLoop)
{
    setGlobalLogLevel(2);
    const Path folder = common::getTempDirectory().joinUTF8("h22-recording");
    // Clears what an interrupted earlier run may have left, so the folder holds only the files
    // copied below.
    common::removeDirectory(folder);
    ASSERT_TRUE(common::createFolder(folder, true));
    // The shipped recording under a name in mixed case.
    const Path source = recordingFolder();
    for (const Path& entry : common::listDirectory(source, true, false)) {
        const Path name = entry.getFileNameWithoutDirectory();
        // Only the extension of the configuration file changes case; the other files keep their
        // names.
        common::copyFile(source.join(name), folder.join(name.replaceSuffixUTF8(".config", ".CoNfIg")));
    }
    const Path images = folder.joinUTF8("images");
    common::createFolder(images, true);
    for (const Path& entry : common::listDirectory(source.joinUTF8("images"), true, false))
        common::copyFile(source.joinUTF8("images").join(entry.getFileNameWithoutDirectory()),
                         images.join(entry.getFileNameWithoutDirectory()));

    // A separate callback starts with empty lists, so the counts below belong to this recording
    // alone. It is local to the test, which is why the fixture's callback is registered again
    // before the end.
    RecordingCallback frames;
    sdk.registerCallback(&frames);
    const Vector2di size = sdk.setImage(recordingFolder().joinUTF8("recording.config"));
    EXPECT_TRUE(frames.errors.empty());
    EXPECT_GT(size.x, 0);
    for (int i = 0; i < 5; ++i) {
        sdk.requestCameraImage();
        sdk.render();
    }
    // Asks for at least one frame in five rounds, not five, so the test does not depend on every
    // round delivering a picture.
    ASSERT_GE(frames.cameraFrames.size(), 1u);
    EXPECT_EQ(frames.cameraFrames[0].first, size.x);
    EXPECT_EQ(frames.ready, 1);

    // Any letter case selects the recording player, which itself accepts
    // only the exact extension: the facade reports that it could not set up.
    EXPECT_EQ(sdk.setImage(folder.joinUTF8("recording.CoNfIg")).x, 0);
    // The single entry also shows that playing the recording above added no error of its own.
    EXPECT_EQ(frames.errors, std::vector<int>({0x105}));
    // rfind with start position 0 can match only at the beginning, so this is a prefix test that
    // leaves the path after it free.
    EXPECT_EQ(frames.lastText.rfind("ITrelvoSDK.setImage: Could not setup capturing for ", 0), 0u);
    sdk.registerCallback(&callback);
    common::removeDirectory(folder);
}

TEST_F(CameraControlTest, CameraParametersApplyToTheSelectedCameras)
{
    setGlobalLogLevel(2);
    // Each row gives a camera type to set and which of the four cameras must change. Types combine
    // as bits: the third row sets mono and right, so those two read back a focal length of 500 and
    // a width of 640 while tracking and left must not. The last row, 16, selects none of them.
    const struct {
        int type;
        bool tracking, mono, left, right;
    } cases[] = {
        {ECT_ALL, true, true, true, true},
        {ECT_TRACKING, true, false, false, false},
        {ECT_RENDERING_MONO | ECT_RENDERING_STEREO_RIGHT, false, true, false, true},
        {16, false, false, false, false},
    };
    for (const auto& c : cases) {
        // Without the reset, values set by the previous row would still read back as changed.
        sdk.resetCameraParameters();
        sdk.setCameraParameters(Vector2di(640, 480), Vector2d(500, 501), Vector2d(320, 240), Vector4d(0.1f, 0, 0, 0),
                                c.type);
        const struct {
            int type;
            bool changed;
        } reads[] = {{ECT_TRACKING, c.tracking},
                     {ECT_RENDERING_MONO, c.mono},
                     {ECT_RENDERING_STEREO_LEFT, c.left},
                     {ECT_RENDERING_STEREO_RIGHT, c.right}};
        for (const auto& r : reads) {
            Vector2d focal;
            Vector2di resolution;
            // The final true asks for the parameters as calibrated. The exact comparisons below
            // rely on that, since a camera rescaled to the frames would give other numbers.
            sdk.getCameraParameters(&resolution, &focal, nullptr, nullptr, r.type, true);
            EXPECT_EQ(focal.x == 500.0f, r.changed) << c.type << " " << r.type;
            EXPECT_EQ(resolution.x == 640, r.changed) << c.type << " " << r.type;
        }
    }
}

TEST_F(CameraControlTest, OmittedArgumentsTakeTheirDefaults)
{
    setGlobalLogLevel(1);
    // C++ takes default arguments from the static type of the object expression, so calling
    // through this reference tests the defaults declared in ITrelvoSDK, whatever TestSDK declares.
    ITrelvoSDK& api = sdk;
    api.setCameraParameters(Vector2di(640, 480), Vector2d(510, 510), Vector2d(320, 240), Vector4d());
    // The call above named no type, so its focal length must have reached all four cameras.
    for (int type : {ECT_TRACKING, ECT_RENDERING_MONO, ECT_RENDERING_STEREO_LEFT, ECT_RENDERING_STEREO_RIGHT}) {
        Vector2d focal;
        api.getCameraParameters(nullptr, &focal, nullptr, nullptr, type, true);
        EXPECT_EQ(focal.x, 510.0f) << type;
    }
    // Only the tracking camera gets a width of 800 and the others stay at 640, so reading 800
    // below without a type shows that reads default to the tracking camera.
    api.setCameraParameters(Vector2di(800, 600), Vector2d(610, 610), Vector2d(400, 300), Vector4d(), ECT_TRACKING);
    Vector2di resolution;
    api.getCameraParameters(&resolution, nullptr, nullptr, nullptr);
    EXPECT_EQ(resolution.x, 800);
    // Render system 3 unless told otherwise: the engine renderer on a context of its own.
    testing::internal::CaptureStderr();
    api.initializeRenderer(640, 480, ESCREEN_ROTATION_0);
    // Any message printed while the renderer is set up makes this fail, not only an error.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(api.getRendererType(), 3);
}

// The tracking camera reads back as the camera the poses are computed with:
// the default camera before any is set, rescaled to the frames' resolution.
TEST_F(CameraControlTest, TrackingCameraReadsBackAsTheCameraInUse)
{
    setGlobalLogLevel(1);
    struct Expected {
        bool asCalibrated;
        int width, height;
        float focal, cx, cy;
    };
    // Compares one read of the tracking camera with the expected values. asCalibrated chooses
    // between the camera as it was set and the camera scaled to the current frames. The tolerance
    // absorbs float rounding in the scaled values.
    auto expectCamera = [this](const Expected& e) {
        Vector2di resolution;
        Vector2d focal;
        Vector2d principal;
        sdk.getCameraParameters(&resolution, &focal, &principal, nullptr, ECT_TRACKING, e.asCalibrated);
        EXPECT_EQ(resolution.x, e.width);
        EXPECT_EQ(resolution.y, e.height);
        EXPECT_NEAR(focal.x, e.focal, 1e-3);
        EXPECT_NEAR(focal.y, e.focal, 1e-3);
        EXPECT_NEAR(principal.x, e.cx, 1e-3);
        EXPECT_NEAR(principal.y, e.cy, 1e-3);
    };
    {
        SCOPED_TRACE("default camera before any frame");
        // With no frame there is nothing to scale to, so both ways of reading give the same
        // camera.
        expectCamera({false, 320, 240, 306.1f, 160, 120});
        expectCamera({true, 320, 240, 306.1f, 160, 120});
        const std::string xml = sdk.getCameraParameters(ECT_TRACKING).c_str();
        EXPECT_NE(xml.find("306.1"), std::string::npos) << xml;
    }
    ASSERT_TRUE(sdk.setTrackingConfiguration(stlcompat::String("DUMMY"), false));
    std::vector<unsigned char> pixels(640 * 480 * 3, 90);
    ImageStruct image(pixels.data(), 640, 480, common::ECF_RGB8, false, 1.0, nullptr, 640 * 3);
    sdk.setImage(image, true);
    sdk.render();
    sdk.render();
    {
        SCOPED_TRACE("default camera at the frames' 640 x 480");
        // The frames are twice the default width of 320, so 306.1 becomes 612.2 and the centre
        // moves from 160, 120 to 320, 240. The calibrated read below stays unscaled.
        expectCamera({false, 640, 480, 612.2f, 320, 240});
        expectCamera({true, 320, 240, 306.1f, 160, 120});
    }
    sdk.setCameraParameters(Vector2di(1280, 960), Vector2d(1000, 1000), Vector2d(640, 480), Vector4d(), ECT_TRACKING);
    sdk.setImage(image, true);
    sdk.render();
    sdk.render();
    {
        SCOPED_TRACE("a calibration of 1280 x 960 at the frames' 640 x 480");
        // Here the scale is 640 / 1280 = 0.5: the focal length goes from 1000 to 500 and the
        // centre from 640, 480 to 320, 240.
        expectCamera({false, 640, 480, 500, 320, 240});
        expectCamera({true, 1280, 960, 1000, 640, 480});
    }
}

TEST_F(CameraControlTest, InvalidCameraTypesAreReported)
{
    setGlobalLogLevel(1);
    testing::internal::CaptureStderr();
    sdk.setCameraParameters(Vector2di(640, 480), Vector2d(500, 500), Vector2d(320, 240), Vector4d(), 16);
    Vector2di resolution(7, 7);
    sdk.getCameraParameters(&resolution, nullptr, nullptr, nullptr, 3);
    // The two calls differ in severity: an invalid type is a warning when setting and an error
    // when reading. The text is compared in full, so any extra line on stderr fails the test.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Warning: setCameraParameters: Invalid camera type (16)\n"
              "ERROR: getCameraParameters: Invalid camera type (3)\n");
}

TEST_F(CameraControlTest, CalibrationTextAndFilesLoadIntoTheTrackingCamera)
{
    setGlobalLogLevel(2);
    sdk.setCameraParameters(Vector2di(800, 600), Vector2d(700, 700), Vector2d(400, 300), Vector4d(), ECT_TRACKING);
    const stlcompat::String xml = sdk.getCameraParameters();
    ASSERT_FALSE(xml.empty());
    // Drops the 800 x 600 camera so that the width read back below can come only from the loaded
    // text.
    sdk.resetCameraParameters();
    EXPECT_TRUE(sdk.setCameraParameters(xml, ECT_TRACKING));
    Vector2di resolution;
    sdk.getCameraParameters(&resolution, nullptr, nullptr, nullptr);
    EXPECT_EQ(resolution.x, 800);
    // Covers both overloads: text that describes no camera, and a path to a file that does not
    // exist. Each must return false.
    EXPECT_FALSE(sdk.setCameraParameters(stlcompat::String("<NotACamera/>"), ECT_TRACKING));
    EXPECT_FALSE(sdk.setCameraParameters(Path::fromUTF8("/nonexistent/calibration.xml"), ECT_TRACKING));
}

TEST_F(CameraControlTest, RendererChangeKeepsItsSettings)
{
    setGlobalLogLevel(2);
    // These values are set before initializeRenderer and read back from the renderer that is
    // current afterwards, so each must be carried across the change. All differ from one another
    // where types allow, which exposes a mix-up between two settings.
    sdk.setStereoRenderingMask(4);
    sdk.setSeeThroughColor(1, 2, 3, 4);
    sdk.setDepthOfFieldParameters(0.3f, 0.4f, 0.5f);
    sdk.setMotionBlurIntensity(0.25f);
    sdk.setConstantBlur(true);
    sdk.setConstantBlurIntensity(0.75f);
    sdk.setAdvancedRenderingFeatures(true);
    sdk.setStereoRendering(true);
    sdk.setCameraParameters(Vector2di(640, 480), Vector2d(555, 555), Vector2d(320, 240), Vector4d(),
                            ECT_RENDERING_MONO);
    sdk.initializeRenderer(640, 480, ESCREEN_ROTATION_0, static_cast<ERENDER_SYSTEM>(7), nullptr);
    IRenderer* renderer = sdk.currentRenderer();
    // Render system 7 ends up as renderer type 0. The cast to NullRenderer further down depends on
    // this.
    EXPECT_EQ(renderer->getRendererType(), 0);
    EXPECT_EQ(renderer->getStereoRenderingMask(), 4);
    // The colour is packed with the fourth argument in the top byte: 1, 2, 3, 4 becomes 04 01 02
    // 03.
    EXPECT_EQ(renderer->getSeeThroughColor(), 0x04010203u);
    EXPECT_EQ(renderer->getDepthOfFieldParameters().y, 0.4f);
    EXPECT_EQ(renderer->getMotionBlurIntensity(), 0.25f);
    EXPECT_TRUE(renderer->isConstantBlurEnabled());
    EXPECT_EQ(renderer->getConstantBlurIntensity(), 0.75f);
    EXPECT_TRUE(renderer->isAdvancedRenderingEnabled());
    EXPECT_TRUE(static_cast<NullRenderer*>(renderer)->isStereoRenderingEnabled());
    // The sign is dropped because only the magnitude of the focal length matters here.
    EXPECT_EQ(std::fabs(renderer->getRenderingCamera().getCalibFx()), 555.0f);
}

TEST_F(CameraControlTest, NullRendererRefusesContentWith0x402)
{
    setGlobalLogLevel(2);
    EXPECT_EQ(sdk.createGeometry(Path::fromUTF8("model.obj")), nullptr);
    EXPECT_EQ(sdk.createRadar(), nullptr);
    EXPECT_FALSE(sdk.loadShaderMaterials(stlcompat::String("<Materials/>"), false));
    // One code for each refused call, in call order. lastText holds the message of the last one
    // only.
    EXPECT_EQ(callback.errors, std::vector<int>({0x402, 0x402, 0x402}));
    EXPECT_EQ(callback.lastText, "ITrelvoSDK.loadShaderMaterials cannot be used with Null or Custom renderer");
}

TEST_F(CameraControlTest, StopCameraInstallsTheStandInComponent)
{
    std::vector<unsigned char> pixels(16 * 16 * 4, 1);
    sdk.setImage(ImageStruct(pixels.data(), 16, 16, common::ECF_RGBA8, true, 0.0, nullptr, 0), true);
    sdk.stopCamera();
    EXPECT_EQ(sdk.getCamera().index, -1);
    sdk.requestCameraImage();
    sdk.render();
    // The stand-in serves no pictures.
    EXPECT_TRUE(callback.cameraFrames.empty());
    EXPECT_EQ(callback.ready, 1);
}

}  // namespace
}  // namespace facadetest
}  // namespace trelvo

namespace trelvo {
namespace facadetest {
namespace {

// Index 0 lets the tests tell a kept camera from the -1 that getCamera reports when none is
// selected.
Camera webcam(int width, int height, int downsample)
{
    Camera camera;
    camera.index = 0;
    camera.resolution = Vector2di(width, height);
    camera.downsample = downsample;
    return camera;
}

TEST(StartCamera, OutcomeFollowsTheComponent)
{
    LogLevelGuard guard;
    setGlobalLogLevel(2);
    // Scripts whether the component initializes and starts, then lists the outcome. A failed start
    // reports 0x201 but keeps the camera selected, while a failed initialization reports 0x200 and
    // leaves none.
    const struct {
        bool initializes, starts, answer;
        std::vector<int> errors;
        bool cameraKept;
    } cases[] = {
        {true, true, true, {}, true},
        // A component that does not start serves nothing: the caller hears it.
        {true, false, false, {0x201}, true},
        {false, true, false, {0x200}, false},
    };
    for (const auto& c : cases) {
        TestSDK sdk;
        TestSDK::CameraFactory factory;
        factory.log = std::make_shared<EventLog>();
        factory.initializeResult = c.initializes;
        factory.startResult = c.starts;
        sdk.cameraFactory = &factory;
        RecordingCallback callback;
        sdk.registerCallback(&callback);
        Camera camera = webcam(640, 480, 1);
        // Set to true beforehand so that the false checked below must have been written by
        // startCamera, which changes the caller's object.
        camera.yuvPipeline = true;
        EXPECT_EQ(sdk.startCamera(camera), c.answer);
        EXPECT_FALSE(camera.yuvPipeline);
        EXPECT_EQ(callback.errors, c.errors);
        EXPECT_EQ(sdk.getCamera().index == 0, c.cameraKept);
        // The log entry follows initialization, not success: the second row expects one start
        // attempt although startResult is false.
        EXPECT_EQ(factory.log->count("capture started"), c.initializes ? 1 : 0);
    }
}

TEST(StartCamera, AnEqualCameraMakesNoSecondComponent)
{
    TestSDK sdk;
    TestSDK::CameraFactory factory;
    factory.log = std::make_shared<EventLog>();
    sdk.cameraFactory = &factory;
    Camera first = webcam(640, 480, 1);
    Camera second = webcam(640, 480, 1);
    // The friendly name is the only difference between the two cameras, and it must not count when
    // they are compared.
    second.friendlyName = "another name";
    EXPECT_TRUE(sdk.startCamera(first));
    EXPECT_TRUE(sdk.startCamera(second));
    EXPECT_EQ(factory.made, 1);
    sdk.stopCamera();
    EXPECT_EQ(sdk.getCamera().index, -1);
    // Checked while sdk is still alive, so the component must have been destroyed by stopCamera
    // and not by the SDK's destructor.
    EXPECT_EQ(factory.log->count("capture destroyed"), 1);
}

TEST(StartCamera, WarnsAboutLowTrackingResolution)
{
    LogLevelGuard guard;
    setGlobalLogLevel(1);
    // The message shows the size after integer division: 640 / 3 = 213 and 480 / 3 = 160. A factor
    // of 2 gives 320 x 240, which must pass silently.
    const struct {
        int downsample;
        const char* expected;
    } cases[] = {
        {2, ""},
        {3, "Warning: Tracking resolution 213x160 is very low, may lead to bad or not working tracking "
            "(resolution=640x480, downsample=3)\n"},
    };
    for (const auto& c : cases) {
        TestSDK sdk;
        TestSDK::CameraFactory factory;
        factory.log = std::make_shared<EventLog>();
        sdk.cameraFactory = &factory;
        Camera camera = webcam(640, 480, c.downsample);
        // Captures around startCamera alone, so output from building the SDK cannot disturb the
        // exact comparison.
        testing::internal::CaptureStderr();
        EXPECT_TRUE(sdk.startCamera(camera));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.expected);
    }
}

TEST(StartCamera, WhilePausedTheCameraStartsPausedAndResumes)
{
    LogLevelGuard guard;
    setGlobalLogLevel(2);
    TestSDK sdk;
    TestSDK::CameraFactory factory;
    factory.log = std::make_shared<EventLog>();
    sdk.cameraFactory = &factory;
    RecordingCallback callback;
    sdk.registerCallback(&callback);
    // Must come before startCamera, since the test is about a camera started while the SDK is
    // already paused. The start still succeeds, with a warning in place of an error, and the
    // component is paused once.
    sdk.pause();
    Camera camera = webcam(640, 480, 1);
    EXPECT_TRUE(sdk.startCamera(camera));
    EXPECT_EQ(callback.warnings, std::vector<int>({0x106}));
    EXPECT_EQ(factory.log->count("capture paused"), 1);
    // Resuming the SDK must reach the component that was created during the pause.
    sdk.resume();
    EXPECT_EQ(factory.log->count("capture resumed"), 1);
}

}  // namespace
}  // namespace facadetest
}  // namespace trelvo
