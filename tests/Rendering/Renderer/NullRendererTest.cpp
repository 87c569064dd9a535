/*
 * Checks the renderer that refuses content: the settings it keeps, the calls it turns down with a
 * log line, and what it paints into camera images. The painting tests set a colour or a list of
 * points, pass a frame through updateCameraImage and then read the bytes of the frame's rendering
 * image. Tests of messages set the global log level first and capture stderr around the call, so
 * the text must match exactly. The fixture puts that level back after each test.
 */
#include "Rendering/Renderer/IRenderer.h"
#include "Rendering/Renderer/NullRenderer.h"

#include "Common/Files/FileSystem.h"
#include "Common/Types/Frame.h"
#include "Common/Images/Image.h"
#include "Common/System/Logging.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace trelvo {
namespace {

// A frame whose captured image is an RGBA picture that also serves as its
// tracking and rendering image source.
struct TestFrame {
    // The buffer starts zeroed at four bytes per pixel, 48 bytes for a 4 by 3 frame. It is
    // declared before the captured image, so it is already filled when the constructor body uses
    // its address.
    explicit TestFrame(int width, int height, bool upperLeft = false)
        : pixels(static_cast<size_t>(width) * height * 4, 0)
    {
        captured = ImageStruct(pixels.data(), width, height, common::ECF_RGBA8, upperLeft, 1.0, nullptr, 0);
        frame.capturedImage = &captured;
        // Tracking and rendering images are separate from the pixel buffer. Both are filled with
        // zero, so a nonzero byte found in the rendering image later was written by the renderer.
        graphics::Image* tracking = new graphics::Image(width, height, common::ECF_GRAY8);
        tracking->fill(0);
        frame.setTrackingImage(tracking);
        graphics::Image* rendering = new graphics::Image(width, height, common::ECF_RGBA8);
        rendering->fill(0);
        // The rendering image gets the same origin flag as the captured one, so the two agree on
        // which row is the top.
        rendering->setOriginIsUpperLeft(upperLeft);
        frame.setRenderingImage(rendering);
    }
    ~TestFrame() { frame.release(); }

    const unsigned char* pixel(int x, int y) const
    {
        // Rows are counted in memory order whatever the origin flag says, and the stride is used
        // because a row may be longer than width * 4. Pixel (3, 2) starts at 2 * stride + 12.
        const graphics::Image* image = frame.getRenderingImage();
        return image->getData() + y * image->getStride() + x * 4;
    }

    std::vector<unsigned char> pixels;
    ImageStruct captured;
    Frame frame;
};

class NullRendererTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The log level is global to the process, so it is saved here and restored in TearDown.
        // Otherwise a level set by one test would carry over into the next.
        level = getLogLevel();
        renderer.reset(NullRenderer::create(0, nullptr));
    }
    void TearDown() override { setGlobalLogLevel(level); }

    int level;
    std::unique_ptr<NullRenderer> renderer;
};

TEST_F(NullRendererTest, DefaultsAreThoseCarriedBetweenRenderers)
{
    // No setter has been called yet, so these are the values the renderer starts with.
    EXPECT_EQ(renderer->getRendererType(), 0);
    float nearLimit = 0, farLimit = 0;
    renderer->getClippingPlaneLimits(nearLimit, farLimit);
    EXPECT_EQ(nearLimit, 50.0f);
    EXPECT_EQ(farLimit, 30000.0f);
    EXPECT_EQ(renderer->getRenderSize().x, 320);
    EXPECT_EQ(renderer->getRenderSize().y, 240);
    EXPECT_EQ(renderer->getStereoRenderingMask(), 12);
    EXPECT_EQ(renderer->getSeeThroughColor(), 0u);
    EXPECT_EQ(renderer->getClearColor(), 0u);
    EXPECT_FALSE(renderer->isAdvancedRenderingEnabled());
    EXPECT_FALSE(renderer->isConstantBlurEnabled());
    EXPECT_EQ(renderer->getDepthOfFieldParameters().x, 0.05f);
    EXPECT_EQ(renderer->getMotionBlurIntensity(), 1.0f);
    EXPECT_EQ(renderer->getConstantBlurIntensity(), 1.0f);
    EXPECT_TRUE(renderer->getLoadedGeometries().empty());
    EXPECT_EQ(renderer->getRadar(), nullptr);
}

TEST_F(NullRendererTest, ContentOperationsRefuseWithTheirMessage)
{
    struct Case {
        const char* message;
        // Turns the different ways of refusing into one bool: a null pointer, a nonzero result
        // from saveScreenshot or false from addArchive. reloadOpenGLResources returns nothing, so
        // its case yields true and only its message is tested.
        std::function<bool(NullRenderer&)> refused;
    };
    const Case cases[] = {
        {"ERROR: Geometry cannot be created with null or custom renderer",
         [](NullRenderer& r) { return r.createGeometry(Path::fromUTF8("a.obj"), Path()) == nullptr; }},
        {"ERROR: Billboard cannot be created with null or custom renderer",
         [](NullRenderer& r) { return r.createBillboard("b", nullptr, 1, 1, common::ECF_RGBA8, true) == nullptr; }},
        {"ERROR: Light cannot be created with null or custom renderer",
         [](NullRenderer& r) { return r.createLight() == nullptr; }},
        {"ERROR: Radar cannot be created with null or custom renderer",
         [](NullRenderer& r) { return r.createRadar(100) == nullptr; }},
        {"ERROR: getScreenshot: null or custom renderer", [](NullRenderer& r) { return r.getScreenshot(0, 0) == nullptr; }},
        {"ERROR: saveScreenshot: null or custom renderer",
         [](NullRenderer& r) { return r.saveScreenshot(Path::fromUTF8("/tmp/x.jpg"), 0, 0) != 0; }},
        {"ERROR: addArchive: null or custom renderer",
         [](NullRenderer& r) { return !r.addArchive(Path::fromUTF8("a.zip")); }},
        {"Warning: reloadOpenGLResources: null or custom renderer",
         [](NullRenderer& r) { r.reloadOpenGLResources(); return true; }},
    };
    // At this level both the error and the warning lines are expected to appear.
    setGlobalLogLevel(1);
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        const bool refused = c.refused(*renderer);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(refused) << c.message;
        // The whole captured text is compared, so a second line or a missing newline fails as
        // well.
        EXPECT_EQ(err, std::string(c.message) + "\n");
    }
}

TEST_F(NullRendererTest, UnknownRenderSystemsGiveANullRendererWithAnErrorLine)
{
    setGlobalLogLevel(1);
    // The number is expected in signed form: the largest unsigned value prints as -1. System 0
    // asks for the null renderer outright and must stay silent. In each case the caller still gets
    // an object, not a null pointer.
    const struct {
        unsigned int system;
        const char* expected;
    } cases[] = {{4, "ERROR: Could not create a renderer 4\n"},
                 {static_cast<unsigned int>(-1), "ERROR: Could not create a renderer -1\n"},
                 {0, ""}};
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        std::unique_ptr<IRenderer> made(createRenderer(640, 480, ESCREEN_ROTATION_0, c.system, nullptr, nullptr, nullptr));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.expected);
        ASSERT_TRUE(made);
        EXPECT_EQ(made->getRendererType(), 0);
    }
}

TEST_F(NullRendererTest, ClippingLimitsRejectInvalidPairs)
{
    setGlobalLogLevel(2);
    const struct {
        float nearValue, farValue;
        bool accepted;
    } cases[] = {{0.0f, 10.0f, false}, {1.0f, -1.0f, false}, {5.0f, 5.0f, false}, {1.0f, 100.0f, true}};
    for (const auto& c : cases) {
        // Setting a known valid pair first makes a rejection visible. After trying 5 and 5, where
        // near equals far, both limits must still read 50 and 30000, with neither half of the pair
        // taken over.
        renderer->setClippingPlaneLimits(50, 30000);
        renderer->setClippingPlaneLimits(c.nearValue, c.farValue);
        float n = 0, f = 0;
        renderer->getClippingPlaneLimits(n, f);
        EXPECT_EQ(n, c.accepted ? c.nearValue : 50.0f);
        EXPECT_EQ(f, c.accepted ? c.farValue : 30000.0f);
    }
}

TEST_F(NullRendererTest, ViewportSizesEveryCameraByRotation)
{
    // Rotation 1 swaps the sides for the cameras only: a 640 by 480 viewport gives cameras 480
    // wide and 640 high, while the render size stays 640 by 480.
    renderer->setScreenRotation(1);
    renderer->setViewport(5, 5, 640, 480);
    EXPECT_EQ(renderer->getRenderSize().x, 640);
    EXPECT_EQ(renderer->getRenderSize().y, 480);
    for (const MobileCamera& camera :
         {renderer->getRenderingCamera(), renderer->getStereoLeftCamera(), renderer->getStereoRightCamera()}) {
        EXPECT_EQ(camera.getWidth(), 480u);
        EXPECT_EQ(camera.getHeight(), 640u);
    }
    // Changing the rotation must resize the cameras at once, without another setViewport call.
    renderer->setScreenRotation(0);
    EXPECT_EQ(renderer->getRenderingCamera().getWidth(), 640u);
}

TEST_F(NullRendererTest, SeeThroughFillsTheFrameAndReportsChangesOnce)
{
    renderer->setSeeThroughColor(0, 0, 255, 255);
    // Alpha sits in the top byte of the packed value and blue in the lowest. In the image the
    // bytes run red, green, blue, alpha, so the third and fourth are 255.
    EXPECT_EQ(renderer->getSeeThroughColor(), 0xFF0000FFu);
    TestFrame first(4, 3);
    bool changed = false;
    renderer->updateCameraImage(&first.frame, false, &changed);
    EXPECT_TRUE(changed);
    const unsigned char* p = first.pixel(3, 2);
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[1], 0);
    EXPECT_EQ(p[2], 255);
    EXPECT_EQ(p[3], 255);

    // A new frame with the same colour still gets no change report, so the flag follows the
    // renderer's settings and not the frame.
    TestFrame second(4, 3);
    renderer->updateCameraImage(&second.frame, false, &changed);
    EXPECT_FALSE(changed);
    // A new rotation alone raises the flag again, although colour and frame are the same as
    // before.
    renderer->setScreenRotation(2);
    renderer->updateCameraImage(&second.frame, false, &changed);
    EXPECT_TRUE(changed);
}

TEST_F(NullRendererTest, NoFrameOrNoCapturedImageLeavesItUnchanged)
{
    // The flag starts out true so that the test fails if the call returns early without writing
    // it. It is set again before the second call for the same reason.
    bool changed = true;
    renderer->updateCameraImage(nullptr, true, &changed);
    EXPECT_FALSE(changed);
    Frame empty;
    changed = true;
    renderer->updateCameraImage(&empty, true, &changed);
    EXPECT_FALSE(changed);
}

TEST_F(NullRendererTest, PointsArePaintedAsThreeByThreeSquaresScaledByDownsampling)
{
    renderer->setCameraDownsample(2);
    VisualizationLines lines;
    // With a downsampling of 2 the point (10, 20) lands on (20, 40). The square around it stays
    // three pixels wide, x 19 to 21 and y 39 to 41, and is not enlarged by the factor.
    lines.addPoint(10, 20, 200, 100, 50, 255);
    renderer->setVisualizationLines(&lines);
    TestFrame frame(64, 64);
    bool changed = false;
    renderer->updateCameraImage(&frame.frame, true, &changed);
    // The loops cover one pixel more on each side than the square, which catches paint that spills
    // over.
    for (int y = 38; y <= 42; ++y) {
        for (int x = 18; x <= 22; ++x) {
            const bool inside = x >= 19 && x <= 21 && y >= 39 && y <= 41;
            EXPECT_EQ(frame.pixel(x, y)[0], inside ? 200 : 0) << x << "," << y;
            if (inside) {
                EXPECT_EQ(frame.pixel(x, y)[1], 100);
                EXPECT_EQ(frame.pixel(x, y)[2], 50);
            }
        }
    }
    // Cleared lists paint nothing more.
    renderer->setVisualizationLines(nullptr);
    // A fresh frame is needed because the first one still carries the painted square.
    TestFrame clean(64, 64);
    renderer->updateCameraImage(&clean.frame, true, &changed);
    EXPECT_EQ(clean.pixel(20, 40)[0], 0);
}

TEST_F(NullRendererTest, UpperLeftImagesCountPointRowsFromTheBottom)
{
    VisualizationLines lines;
    lines.addPoint(5, 5, 255, 255, 255, 255);
    renderer->setVisualizationLines(&lines);
    TestFrame frame(16, 16, true);
    bool changed = false;
    renderer->updateCameraImage(&frame.frame, true, &changed);
    // Point row 5 of 16 is counted from the bottom, so it lands in memory row 16 - 1 - 5 = 10. The
    // square covers rows 9 to 11, which leaves row 5 black.
    EXPECT_EQ(frame.pixel(5, 10)[0], 255);
    EXPECT_EQ(frame.pixel(5, 5)[0], 0);
}

TEST_F(NullRendererTest, PlanarImagesGetPointsInTheLuminancePlaneOnly)
{
    // Left half, right half (past the middle of the row) and a clipped corner.
    VisualizationLines lines;
    // The first colour component is what appears in the luminance plane, unweighted: 200, 90 and
    // 77. The different values tell the three squares apart, and the 100 and 50 must leave no
    // trace.
    lines.addPoint(3, 4, 200, 100, 50, 255);
    lines.addPoint(25, 10, 90, 100, 50, 255);
    lines.addPoint(31, 0, 77, 100, 50, 255);
    renderer->setVisualizationLines(&lines);
    for (common::ECOLOR_FORMAT format : {common::ECF_NV21, common::ECF_NV12, common::ECF_YV12}) {
        TestFrame frame(32, 16);
        graphics::Image* planar = new graphics::Image(32, 16, format);
        planar->fill(0);
        // Replaces the RGBA rendering image that TestFrame set up with a zeroed planar one.
        frame.frame.setRenderingImage(planar);
        bool changed = false;
        renderer->updateCameraImage(&frame.frame, true, &changed);
        const graphics::Image* image = frame.frame.getRenderingImage();
        // The points must be painted into the image the frame already holds, not into a converted
        // replacement.
        ASSERT_EQ(image, planar);
        const unsigned char* data = image->getData();
        const int stride = image->getStride();
        auto expected = [](int x, int y) -> int {
            if (x >= 2 && x <= 4 && y >= 3 && y <= 5)
                return 200;
            if (x >= 24 && x <= 26 && y >= 9 && y <= 11)
                return 90;
            // The point (31, 0) sits in a corner, so only x 30 to 31 and y 0 to 1 of its square
            // lie inside the image. The rest must be cut off and not wrap into a neighbouring row.
            if (x >= 30 && y <= 1)
                return 77;
            return 0;
        };
        // Comparing the whole plane, not just the squares, also catches a point drawn at a wrong
        // offset or twice.
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 32; ++x)
                ASSERT_EQ(data[y * stride + x], expected(x, y)) << format << " " << x << "," << y;
        // The chroma planes stay as they were.
        for (int k = 0; k < stride * 8; ++k)
            ASSERT_EQ(data[16 * stride + k], 0) << format << " chroma byte " << k;
    }
}

TEST_F(NullRendererTest, HandEyeCalibrationSelectsCamerasByBit)
{
    setGlobalLogLevel(1);
    const Vector3d t(1, 2, 3);
    // The camera types are bits, so one call can set both stereo cameras and leave the mono one
    // alone.
    renderer->setHandEyeCalibration(t, Rotation(), ECT_RENDERING_STEREO_LEFT | ECT_RENDERING_STEREO_RIGHT);
    Vector3d out;
    renderer->getHandEyeCalibration(&out, nullptr, ECT_RENDERING_STEREO_RIGHT);
    EXPECT_EQ(out.y, 2.0f);
    // The variable still holds 2 from the stereo query, so reading 0 shows that the mono
    // calibration was really written to it.
    renderer->getHandEyeCalibration(&out, nullptr, ECT_RENDERING_MONO);
    EXPECT_EQ(out.y, 0.0f);

    // One capture spans both calls, so their messages must come in call order. The setter is
    // expected to warn, while the getter reports an error.
    testing::internal::CaptureStderr();
    renderer->setHandEyeCalibration(t, Rotation(), 1);
    renderer->getHandEyeCalibration(&out, nullptr, 16);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Warning: setHandEyeCalibration: Invalid camera type (1)\n"
              "ERROR: getHandEyeCalibration: Invalid camera type (16)\n");
}

TEST_F(NullRendererTest, EnvironmentMapPathIsKeptOnlyWhenItExists)
{
    setGlobalLogLevel(2);
    // A refused path must not be remembered, so the stored one stays empty.
    EXPECT_FALSE(renderer->loadEnvironmentMap(Path::fromUTF8("/nonexistent/envmap"), 0));
    EXPECT_TRUE(renderer->getEnvironmentMapPath().empty());
    // The temporary directory serves as a path that exists. The call succeeds on it, so existence
    // is enough here and no environment map has to be prepared.
    const Path existing = common::getTempDirectory();
    EXPECT_TRUE(renderer->loadEnvironmentMap(existing, 0));
    EXPECT_STREQ(renderer->getEnvironmentMapPath().asUTF8(), existing.asUTF8());
}

}  // namespace
}  // namespace trelvo
