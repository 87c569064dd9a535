// The ends of a model's animation (MD2) and of a custom animation reach the
// application's onAnimationEnd through the SDK's frame loop with the engine
// renderer (render system 3).
#include "FacadeContentSupport.h"
#include "FacadeTestSupport.h"

#include "tests/Rendering/GeometryFixtures.h"

#include "Rendering/Renderer/EngineRenderer.h"
#include "Rendering/Geometries/Geometry3D.h"
#include "engine/IEngineDevice.h"
#include "engine/ITimer.h"
#include "platform/egl/EglContext.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace trelvo {
namespace {

using namespace facadetest;

// The tests choose how much time passes between frames: the engine timer is stopped and moved by
// hand, so the speed of the machine has no say in when an animation ends. The raw pointers engine
// and timer are borrowed through sdk and must not be used after TearDown has reset it.
class FacadeAnimationEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        setGlobalLogLevel(1);
        // The context comes before initializeRenderer, because the external render system draws on
        // a context that the caller has made instead of opening its own.
        platform::egl::PbufferRequest request;
        request.width = 64;
        request.height = 48;
        request.alphaBits = 8;
        request.depthBits = 16;
        ASSERT_TRUE(context.create(request));
        // An unset or empty TMPDIR falls back to /tmp. mkdtemp overwrites the XXXXXX in place,
        // which is why it gets a pointer into the writable string.
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/trelvo-facade-anim-XXXXXX";
        ASSERT_TRUE(::mkdtemp(&pattern[0]));
        folder = pattern;
        sdk.reset(new TestSDK());
        sdk->registerCallback(&callback);
        FakeCapture* capture = new FakeCapture(std::make_shared<EventLog>());
        capture->produce = false;
        sdk->install(capture);
        sdk->initializeRenderer(64, 48, ESCREEN_ROTATION_0, ERENDER_SYSTEM_OPENGL_EXTERNAL);
        ASSERT_EQ(static_cast<int>(sdk->getRendererType()), 3);
        engine = dynamic_cast<EngineRenderer*>(sdk->currentRenderer());
        ASSERT_TRUE(engine);
        timer = engine->getDevice()->getTimer();
        // From here on time moves only through setTime in runUntilEnd.
        timer->stop();
        timer->setTime(10000);
    }
    void TearDown() override
    {
        // The SDK goes while its context still exists, since its renderer holds resources of that
        // context. The error_code overload keeps a failed removal from throwing out of TearDown.
        sdk.reset();
        context.release();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    IGeometry* walker()
    {
        const std::string file = folder + "/walker.md2";
        // Two animations in one file, told apart by name: two "stand" frames and four "run"
        // frames.
        geomtest::writeText(file, geomtest::md2Bytes(1.0f, {"stand01", "stand02", "run01", "run02", "run03", "run04"}));
        geomtest::writeSolidImage(folder + "/walker.png", geomtest::RGBA{255, 255, 255, 255});
        return sdk->createGeometry(Path::fromUTF8(file.c_str()));
    }
    // Frames of the given length through the frame loop, coordinate system 1
    // tracked in front of the camera, until the application saw an end.
    void runUntilEnd(unsigned ms, int maxFrames)
    {
        TrackingValues values;
        values.state = ETS_TRACKING;
        values.coordinateSystemID = 1;
        values.translation = Vector3d(0, 0, -1000);
        // An entry already in animationEnds stops the loop before its first frame, so a test must
        // clear the list before it runs on.
        for (int i = 0; i < maxFrames && callback.animationEnds.empty(); ++i) {
            // The clock moves before render(), so that the frame about to be drawn already sees
            // the new time.
            timer->setTime(timer->getTime() + ms);
            sdk->pushResult({{1, values}});
            sdk->render();
        }
    }

    LogLevelGuard guard;
    platform::egl::PbufferContext context;
    std::string folder;
    std::unique_ptr<TestSDK> sdk;
    ContentCallback callback;
    EngineRenderer* engine = nullptr;
    vela::ITimer* timer = nullptr;
};

TEST_F(FacadeAnimationEnd, ModelAnimationEndReachesTheApplicationOnce)
{
    IGeometry* g = walker();
    ASSERT_TRUE(g);
    g->startAnimation("run", false);
    runUntilEnd(100, 40);
    // The loop stops after the frame that brought the first end, so a size of one also rules out a
    // second report within that frame.
    ASSERT_EQ(callback.animationEnds.size(), 1u);
    EXPECT_EQ(callback.animationEnds[0].first, g);
    EXPECT_EQ(callback.animationEnds[0].second, "run");
    // Standing at the end it reports nothing more.
    callback.animationEnds.clear();
    // With the list cleared, all 10 frames run unless another end is reported, which is a further
    // second of animation time.
    runUntilEnd(100, 10);
    EXPECT_TRUE(callback.animationEnds.empty());
}

TEST_F(FacadeAnimationEnd, CustomAnimationEndReachesTheApplicationWithItsName)
{
    IGeometry* g = walker();
    ASSERT_TRUE(g);
    CustomAnimation a;
    // Two key frames are enough: the first keeps its default translation and the last, at index
    // 10, sets x to 50.
    AnimationKeyFrame first, last;
    first.index = 0;
    last.index = 10;
    last.translation = Vector3d(50, 0, 0);
    std::vector<AnimationKeyFrame> frames = {first, last};
    a.keyframes = stlcompat::Vector<AnimationKeyFrame>(frames);
    ASSERT_TRUE(g->setCustomAnimation("slide", a));
    g->startAnimation("slide", false);
    // At most 60 frames of 40 ms, so the slide has 2.4 seconds to reach its end.
    runUntilEnd(40, 60);
    ASSERT_EQ(callback.animationEnds.size(), 1u);
    EXPECT_EQ(callback.animationEnds[0].first, g);
    EXPECT_EQ(callback.animationEnds[0].second, "slide");
    // The geometry stays where the last key frame put it and does not jump back when the animation
    // ends.
    EXPECT_NEAR(g->getTranslation().x, 50.0f, 1e-3f);
    callback.animationEnds.clear();
    runUntilEnd(40, 10);
    EXPECT_TRUE(callback.animationEnds.empty());
}

}  // namespace
}  // namespace trelvo
