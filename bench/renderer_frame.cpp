// The facade's render step (updateCameraImage with a 640x480 RGB camera frame,
// beginFrame, drawFrame, endFrame) of the engine renderer on its own headless
// EGL context with one model (a coloured OBJ cube) on a tracked coordinate
// system, paired with the null renderer (which holds no models). The engine side
// waits for the GPU (glFinish) so each iteration is a whole frame.
#include <benchmark/benchmark.h>

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Common/Types/Frame.h"
#include "Common/Images/Image.h"
#include "Common/System/Logging.h"
#include "Rendering/Renderer/IRenderer.h"
#include <trelvo/IGeometry.h>

namespace {

// A unit cube with one colour per side pair, written once to a private folder.
std::string cubeModel()
{
    static std::string path;
    if (!path.empty())
        return path;
    char tmpl[] = "/tmp/bench-renderer-XXXXXX";
    const char* dir = mkdtemp(tmpl);
    if (!dir)
        return path;
    const std::string obj = std::string(dir) + "/cube.obj";
    FILE* f = std::fopen(obj.c_str(), "wb");
    FILE* m = std::fopen((std::string(dir) + "/cube.mtl").c_str(), "wb");
    if (!f || !m) {
        if (f)
            std::fclose(f);
        if (m)
            std::fclose(m);
        return path;
    }
    std::fputs("newmtl r\nKd 1 0 0\nnewmtl g\nKd 0 1 0\nnewmtl b\nKd 0 0 1\n", m);
    std::fputs("mtllib cube.mtl\nv -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\n"
               "v -1 -1 1\nv 1 -1 1\nv 1 1 1\nv -1 1 1\n"
               "usemtl r\nf 1 2 3 4\nf 5 8 7 6\nusemtl g\nf 1 5 6 2\nf 4 3 7 8\n"
               "usemtl b\nf 1 4 8 5\nf 2 6 7 3\n",
               f);
    std::fclose(f);
    std::fclose(m);
    path = obj;
    return path;
}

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
    std::map<int32_t, trelvo::TrackingValues> values;
    values[1].state = trelvo::ETS_TRACKING;
    values[1].translation = trelvo::Vector3d(0, 0, -500);
    renderer->setTrackingValues(values, true);
    trelvo::IGeometry* model = renderSystem != 0 ? renderer->createGeometry(
                                                       trelvo::Path::fromUTF8(cubeModel().c_str()), trelvo::Path())
                                                 : nullptr;
    if (renderSystem != 0 && !model) {
        state.SkipWithError("model did not load");
        return;
    }
    if (model) {
        model->setScale(60.0f);
        model->setRotation(trelvo::Rotation(0.5f, 0.6f, 0.0f));
    }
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
