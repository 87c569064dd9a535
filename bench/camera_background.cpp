// A frame of the camera background at 640x480 and 1280x720 (RGB camera
// image of the screen's size, one byte changed each frame): the engine
// renderer's updateCameraImage, beginFrame, drawFrame and endFrame, its
// texture replaced in place directly or through a pixel-buffer object, paired
// with plain OpenGL on the same context doing the same (glTexSubImage2D of
// the picture, a screen-filling textured quad). Both wait for the GPU
// (glFinish), so each iteration is a whole frame. After the timing each
// reports the fragments one frame shades ("fragments", where the GL counts
// them) and the renderer's side the pixels that differ from plain OpenGL's
// picture of the same frame ("differing", more than one step in a channel).
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "Common/Images/Image.h"
#include "Common/System/Logging.h"
#include "Common/Types/Frame.h"
#include "Rendering/Renderer/IRenderer.h"
#include "engine/video/drivers/COpenGLTexture.h"
#include "platform/egl/EglContext.h"
#include "bench/support/RendererSurface.h"
#include "bench/support/GlFragments.h"
#include "bench/support/PlainGLFrame.h"

namespace {

std::vector<unsigned char> picture(int width, int height)
{
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 3);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<unsigned char>(i * 7 + i / 4099);
    return pixels;
}

// Arguments: width, height, 0 direct upload / 1 through a pixel-buffer object.
void BM_CameraFrame_Renderer(benchmark::State& state)
{
    trelvo::setGlobalLogLevel(2);
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    trelvo::platform::egl::PbufferContext context;
    if (!benchsupport::makeRendererSurface(context, width, height)) {
        state.SkipWithError("no EGL context");
        return;
    }
    using Uploads = vela::video::COpenGLTexture;
    Uploads::PixelBufferUploads = state.range(2) ? Uploads::EPBU_ALWAYS : Uploads::EPBU_NEVER;
    {
        std::unique_ptr<trelvo::IRenderer> renderer(
            trelvo::createRenderer(width, height, trelvo::ESCREEN_ROTATION_0, 2, nullptr, nullptr, nullptr));
        trelvo::Frame frame;
        trelvo::graphics::Image* tracking = new trelvo::graphics::Image(width, height, trelvo::common::ECF_GRAY8);
        tracking->fill(0);
        frame.setTrackingImage(tracking);
        const std::vector<unsigned char> pixels = picture(width, height);
        trelvo::graphics::Image* rendering = new trelvo::graphics::Image(width, height, trelvo::common::ECF_RGB8);
        std::copy(pixels.begin(), pixels.end(), rendering->getData());
        frame.setRenderingImage(rendering);
        unsigned char tick = 0;
        for (auto _ : state) {
            rendering->getData()[0] = ++tick;
            bool changed = false;
            renderer->updateCameraImage(&frame, true, &changed);
            renderer->beginFrame();
            renderer->drawFrame(nullptr);
            renderer->endFrame();
            glFinish();
        }
        const auto frameOnce = [&] {
            bool changed = false;
            renderer->updateCameraImage(&frame, true, &changed);
            renderer->beginFrame();
            renderer->drawFrame(nullptr);
            renderer->endFrame();
        };
        state.counters["fragments"] = benchsupport::fragmentsOf(frameOnce);
        glFinish();
        const std::vector<unsigned char> drawn = benchsupport::readPicture(width, height);
        std::vector<unsigned char> shown(pixels);
        std::copy(rendering->getData(), rendering->getData() + shown.size(), shown.begin());
        {
            const benchsupport::PlainGLFrame plain(width, height, shown);
            plain.bind();
            plain.draw(shown);
            glFinish();
            const std::vector<unsigned char> expected = benchsupport::readPicture(width, height);
            plain.unbind();
            double differing = 0;
            for (size_t i = 0; i < drawn.size(); i += 4)
                for (size_t c = 0; c < 3; ++c)
                    if (std::abs(drawn[i + c] - expected[i + c]) > 1) {
                        ++differing;
                        break;
                    }
            state.counters["differing"] = differing;
        }
        frame.release();
    }
    Uploads::PixelBufferUploads = Uploads::EPBU_AUTO;
    state.SetItemsProcessed(state.iterations());
    context.release();
}

void BM_CameraFrame_PlainGL(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    trelvo::platform::egl::PbufferContext context;
    if (!benchsupport::makeRendererSurface(context, width, height)) {
        state.SkipWithError("no EGL context");
        return;
    }
    std::vector<unsigned char> pixels = picture(width, height);
    {
        const benchsupport::PlainGLFrame plain(width, height, pixels);
        plain.bind();
        unsigned char tick = 0;
        for (auto _ : state) {
            pixels[0] = ++tick;
            plain.draw(pixels);
            glFinish();
        }
        state.counters["fragments"] = benchsupport::fragmentsOf([&] { plain.draw(pixels); });
        plain.unbind();
    }
    state.SetItemsProcessed(state.iterations());
    context.release();
}

BENCHMARK(BM_CameraFrame_Renderer)
    ->Args({640, 480, 0})
    ->Args({640, 480, 1})
    ->Args({1280, 720, 0})
    ->Args({1280, 720, 1})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CameraFrame_PlainGL)->Args({640, 480})->Args({1280, 720})->Unit(benchmark::kMicrosecond);

}  // namespace
