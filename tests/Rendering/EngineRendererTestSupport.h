/*
 * Gives rendering tests a live OpenGL context with an engine renderer on it, so that they can draw
 * frames and check single pixels. SetUp creates the context before the renderer, and TearDown
 * drops them in the opposite order. In between, a test places a coordinate system with trackCOS,
 * draws with frame and reads the result back with shot. Folders handed out by tempPath last until
 * the fixture object is destroyed.
 */
#ifndef TRELVO_TESTS_RENDERING_ENGINERENDERERTESTSUPPORT_H
#define TRELVO_TESTS_RENDERING_ENGINERENDERERTESTSUPPORT_H

// A current pbuffer context with a render-system-2 engine renderer on it, and
// screenshot read-back.

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <gtest/gtest.h>

#include "Rendering/Renderer/EngineRenderer.h"
#include "Rendering/Renderer/IRenderer.h"

#include "Common/Files/FileSystem.h"
#include "Common/System/Logging.h"
#include "platform/egl/EglContext.h"

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace trelvo {
namespace rendertest {

const int W = 64;
const int H = 48;

struct Pixel {
    int r, g, b, a;
};

// Reads four bytes per pixel from rows without padding: (1, 1) in a 64 wide image starts at byte
// (64 + 1) * 4 = 260. x and y must lie inside the image, as they are not checked here.
inline Pixel pixelOf(const ImageStruct& image, int x, int y)
{
    const unsigned char* p = image.buffer + (static_cast<size_t>(y) * image.width + x) * 4;
    return Pixel{p[0], p[1], p[2], p[3]};
}

inline bool makeContext(platform::egl::PbufferContext& context, int width = W, int height = H)
{
    platform::egl::PbufferRequest request;
    request.width = width;
    request.height = height;
    request.alphaBits = 8;
    request.depthBits = 16;
    return context.create(request);
}

// A current pbuffer context and a render-system-2 renderer drawing into it.
class EngineRendererTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Kept so that TearDown can restore the global level after a test has changed it.
        level = getLogLevel();
        ASSERT_TRUE(makeContext(context)) << "no surfaceless EGL display with an OpenGL pbuffer";
        renderer.reset(createRenderer(W, H, ESCREEN_ROTATION_0, 2, nullptr, nullptr, nullptr));
        ASSERT_EQ(renderer->getRendererType(), IRenderer::RENDERER_TYPE_ENGINE);
        engine = static_cast<EngineRenderer*>(renderer.get());
    }
    void TearDown() override
    {
        // The renderer goes first, while the context it draws into still exists.
        renderer.reset();
        context.release();
        setGlobalLogLevel(level);
    }

    void frame()
    {
        renderer->beginFrame();
        renderer->drawFrame(nullptr);
        renderer->endFrame();
    }

    // Coordinate system id tracked alone at this pose in the next frames.
    void trackCOS(int id, const Vector3d& translation, const Rotation& rotation = Rotation())
    {
        std::map<int32_t, TrackingValues> values;
        TrackingValues v;
        v.state = ETS_TRACKING;
        v.translation = translation;
        v.rotation = rotation;
        values[id] = v;
        renderer->setTrackingValues(values, true);
    }

    // The screenshot's pixel at (x, y) from the top.
    Pixel shot(int x, int y)
    {
        std::unique_ptr<ImageStruct> image(renderer->getScreenshot(0, 0));
        // No unsigned byte reads as -1, so a missing screenshot cannot pass for a black pixel.
        if (!image)
            return Pixel{-1, -1, -1, -1};
        const Pixel p = pixelOf(*image, x, y);
        image->release();
        return p;
    }

    std::string tempPath(const char* name)
    {
        // mkdtemp writes the generated name over the X characters, so the template must be a
        // writable array.
        char folder[] = "/tmp/trelvo-renderer-XXXXXX";
        if (!mkdtemp(folder))
            return std::string();
        folders.push_back(folder);
        return std::string(folder) + "/" + name;
    }

    // Runs after TearDown, so the folders still exist while the renderer is released.
    ~EngineRendererTest() override
    {
        for (const std::string& f : folders)
            common::removeDirectory(Path::fromUTF8(f.c_str()));
    }

    int level = 1;
    platform::egl::PbufferContext context;
    std::unique_ptr<IRenderer> renderer;
    EngineRenderer* engine = nullptr;
    std::vector<std::string> folders;
};

}  // namespace rendertest
}  // namespace trelvo

#endif
