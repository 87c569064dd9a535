// The facade's render step (updateCameraImage with a 640x480 RGB camera frame,
// beginFrame, drawFrame, endFrame) of the engine renderer on its own headless
// EGL context, paired with the null renderer. The engine side waits for the GPU
// (glFinish) so each iteration is a whole frame. No model yet: geometries come
// with their own renderer parts.
#include <benchmark/benchmark.h>

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "Common/Frame.h"
#include "Common/Image.h"
#include "Common/Logging.h"
#include "Rendering/IRenderer.h"

namespace {

void renderStep(benchmark::State& state, unsigned int renderSystem)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    std::unique_ptr<trelvo::IRenderer> renderer(trelvo::createRenderer(
        width, height, trelvo::ESCREEN_ROTATION_0, renderSystem, nullptr, nullptr, nullptr));
    if (renderSystem != 0 && renderer->getRendererType() != trelvo::IRenderer::RENDERER_TYPE_ENGINE) {
        state.SkipWithError("no EGL context");
        return;
    }
    renderer->setClearColor(20, 40, 60, 255);
    trelvo::Frame frame;
    trelvo::graphics::Image* tracking = new trelvo::graphics::Image(640, 480, trelvo::common::ECF_GRAY8);
    tracking->fill(0);
    frame.setTrackingImage(tracking);
    std::vector<unsigned char> pixels(640 * 480 * 3);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<unsigned char>(i * 7);
    trelvo::ImageStruct captured(pixels.data(), 640, 480, trelvo::common::ECF_RGB8, true, 1.0, nullptr, 0);
    frame.capturedImage = &captured;
    trelvo::graphics::Image* rendering = new trelvo::graphics::Image(640, 480, trelvo::common::ECF_RGB8);
    std::copy(pixels.begin(), pixels.end(), rendering->getData());
    frame.setRenderingImage(rendering);
    for (auto _ : state) {
        bool changed = false;
        renderer->updateCameraImage(&frame, true, &changed);
        renderer->beginFrame();
        renderer->drawFrame(nullptr);
        renderer->endFrame();
        if (renderSystem != 0)
            glFinish();
    }
    state.SetItemsProcessed(state.iterations());
    frame.release();
}

void BM_RenderStep_Engine(benchmark::State& state) { renderStep(state, 1); }
void BM_RenderStep_Null(benchmark::State& state) { renderStep(state, 0); }

BENCHMARK(BM_RenderStep_Engine)->Args({640, 480})->Args({1280, 720})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RenderStep_Null)->Args({640, 480})->Args({1280, 720})->Unit(benchmark::kMicrosecond);

}  // namespace
