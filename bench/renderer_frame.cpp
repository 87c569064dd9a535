// The facade's render step (beginFrame, drawFrame, endFrame) of the engine
// renderer on its own headless EGL context, paired with the null renderer.
// The engine side waits for the GPU (glFinish) so each iteration is a whole frame.
#include <benchmark/benchmark.h>

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>

#include <memory>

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
    for (auto _ : state) {
        renderer->beginFrame();
        renderer->drawFrame(nullptr);
        renderer->endFrame();
        if (renderSystem != 0)
            glFinish();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_RenderStep_Engine(benchmark::State& state) { renderStep(state, 1); }
void BM_RenderStep_Null(benchmark::State& state) { renderStep(state, 0); }

BENCHMARK(BM_RenderStep_Engine)->Args({640, 480})->Args({1280, 720})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RenderStep_Null)->Args({640, 480})->Args({1280, 720})->Unit(benchmark::kMicrosecond);

}  // namespace
