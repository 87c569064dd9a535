/*
 * Checks that loading a tracking configuration empties the renderer's visualisation lines, and
 * that screenshot requests reach the callback. The first test installs a recording renderer that
 * counts the clearing calls and creates no graphics context. The second runs the engine renderer
 * on an offscreen context, where a request is answered by the render call that follows it.
 */
#include "FacadeTestSupport.h"

#include "Common/Types/VisualizationLines.h"
#include "Rendering/Renderer/EngineRenderer.h"
#include "engine/video/images/IImage.h"
#include "engine/video/drivers/IVideoDriver.h"
#include "FacadePbuffer.h"
#include "platform/egl/EglContext.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace trelvo {
namespace {

using namespace facadetest;

// Counts the calls that empty the tracking visualisation.
class ClearCountingRenderer : public RecordingRenderer {
public:
    explicit ClearCountingRenderer(std::shared_ptr<EventLog> log) : RecordingRenderer(log) {}
    void setVisualizationLines(const VisualizationLines* lines) override
    {
        // A null set means nothing to show. The call is passed on either way, so the base class
        // still records it.
        if (!lines)
            ++clears;
        RecordingRenderer::setVisualizationLines(lines);
    }
    int clears = 0;
};

TEST(FacadeVisualization, LoadingAConfigurationClearsTheFrameOverlay)
{
    LogLevelGuard guard;
    setGlobalLogLevel(1);
    auto log = std::make_shared<EventLog>();
    TestSDK sdk;
    // Handed to the SDK and never deleted here; it is read only while sdk exists.
    ClearCountingRenderer* renderer = new ClearCountingRenderer(log);
    sdk.installRenderer(renderer);
    // Installing may already have cleared the lines, so only calls after this point count.
    const int before = renderer->clears;
    ASSERT_TRUE(sdk.setTrackingConfiguration(stlcompat::String(""), false));
    EXPECT_GT(renderer->clears, before);
}


// The facade's screenshot requests through the engine renderer on the
// context current on this thread (render system 2).
TEST(FacadeEngineScreenshots, SavedAndHandedOverRightWayUp)
{
    LogLevelGuard guard;
    setGlobalLogLevel(1);
    platform::egl::PbufferContext context;
    ASSERT_TRUE(createPbuffer(context, 32, 24));
    {
        TestSDK sdk;
        RecordingCallback callback;
        sdk.registerCallback(&callback);
        sdk.initializeRenderer(32, 24, ESCREEN_ROTATION_0, ERENDER_SYSTEM_OPENGL_EXTERNAL);
        ASSERT_EQ(static_cast<int>(sdk.getRendererType()), 3);
        // This colour fills the empty scene. Its unequal channels let the pixel check below notice
        // red and blue being swapped, as red would then be 20.
        sdk.setSeeThroughColor(250, 10, 20, 255);
        char folder[] = "/tmp/trelvo-facade-shot-XXXXXX";
        ASSERT_TRUE(mkdtemp(folder));
        const std::string file = std::string(folder) + "/shot.png";
        sdk.requestScreenshot(Path::fromUTF8(file.c_str()));
        sdk.render();
        // Without a path the picture goes to the callback as an image instead of a file.
        sdk.requestScreenshot();
        sdk.render();
        ASSERT_EQ(callback.savedScreenshots.size(), 1u);
        EXPECT_EQ(callback.savedScreenshots[0], file);
        ASSERT_EQ(callback.screenshotImages.size(), 1u);
        EXPECT_TRUE(callback.screenshotImages[0]);
        EngineRenderer* engine = dynamic_cast<EngineRenderer*>(sdk.currentRenderer());
        ASSERT_TRUE(engine);
        vela::video::IImage* read = engine->getVideoDriver()->createImageFromFile(file.c_str());
        ASSERT_TRUE(read);
        EXPECT_GT(read->getPixel(1, 1).getRed(), 240u);
        EXPECT_LT(read->getPixel(1, 1).getGreen(), 20u);
        read->drop();
        // rmdir removes only an empty folder, so the file goes first.
        std::remove(file.c_str());
        rmdir(folder);
    }
    context.release();
}

}  // namespace
}  // namespace trelvo
