// A frame (beginFrame, drawFrame, endFrame, glFinish) of the engine renderer
// with 100, 1,000 and 5,000 model geometries of one textured OBJ square spread
// over coordinate system 1, paired with the engine's plain scene draw of the
// same animated-mesh nodes (same mesh, texture, places, camera projection and
// the same textured program, whose callback sets its matrix and sampler) on a
// bare engine device in the same context, which draws the same picture, with
// the geometries held still or all moved every frame (as tracked content on
// several targets, or animated placement, is): the
// difference is the renderer's per-geometry work (updates, visibility, shader
// selection, per-draw uniforms). The engine's fixed material types have no
// program, so the plain draw brings its own.
#include <benchmark/benchmark.h>

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Common/System/Logging.h"
#include "bench/support/RendererSurface.h"
#include "bench/support/PictureCounters.h"
#include "bench/support/RendererCameraDevice.h"
#include "tests/support/QuadModelFiles.h"
#include <trelvo/IGeometry.h>
#include "Rendering/Renderer/EngineRenderer.h"
#include "Rendering/Renderer/IRenderer.h"
#include "engine/IEngineDevice.h"
#include "engine/SDeviceCreationParameters.h"
#include "engine/scene/nodes/IAnimatedMeshSceneNode.h"
#include "engine/scene/nodes/ICameraSceneNode.h"
#include "engine/scene/manager/ISceneManager.h"
#include "engine/vela.h"
#include "engine/video/drivers/IGPUProgrammingServices.h"
#include "engine/video/drivers/IVideoDriver.h"
#include "platform/egl/EglContext.h"
#include "bench/support/GlFragments.h"
#include "bench/support/PlainModelProgram.h"

namespace {

const int kWidth = 640;
const int kHeight = 480;

using Files = benchsupport::QuadModelFiles;

// Grid place of geometry i of n, in front of the camera at distance 1000.
void place(int i, int n, float& x, float& y)
{
    int side = 1;
    while (side * side < n)
        ++side;
    x = (static_cast<float>(i % side) / side - 0.5f) * 800.0f;
    y = (static_cast<float>(i / side) / side - 0.5f) * 600.0f;
}

// Moving geometries: the frame's sideways step of every geometry, back and forth.
float shift(int tick)
{
    return static_cast<float>(tick % 8 < 4 ? tick % 8 : 8 - tick % 8);
}

void BM_GeometryFrame_Renderer(benchmark::State& state)
{
    trelvo::setGlobalLogLevel(2);
    const int n = static_cast<int>(state.range(0));
    static Files files("bench-geometry");
    trelvo::platform::egl::PbufferContext context;
    if (!benchsupport::makeRendererSurface(context, kWidth, kHeight)) {
        state.SkipWithError("no EGL context");
        return;
    }
    std::unique_ptr<trelvo::IRenderer> renderer(
        trelvo::createRenderer(kWidth, kHeight, trelvo::ESCREEN_ROTATION_0, 2, nullptr, nullptr, nullptr));
    std::map<int32_t, trelvo::TrackingValues> values;
    values[1].state = trelvo::ETS_TRACKING;
    values[1].translation = trelvo::Vector3d(0, 0, -1000);
    renderer->setTrackingValues(values, true);
    const trelvo::Path model = trelvo::Path::fromUTF8((files.dir + "/q.obj").c_str());
    std::vector<trelvo::IGeometry*> geometries;
    for (int i = 0; i < n; ++i) {
        trelvo::IGeometry* g = renderer->createGeometry(model, trelvo::Path());
        if (!g) {
            state.SkipWithError("model did not load");
            return;
        }
        float x, y;
        place(i, n, x, y);
        g->setTranslation(trelvo::Vector3d(x, y, 0));
        g->setScale(8.0f);
        geometries.push_back(g);
    }
    const bool moving = state.range(1) != 0;
    int tick = 0;
    const auto frame = [&] {
        if (moving) {
            ++tick;
            for (int i = 0; i < n; ++i) {
                float x, y;
                place(i, n, x, y);
                geometries[static_cast<size_t>(i)]->setTranslation(trelvo::Vector3d(x + shift(tick), y, 0));
            }
        }
        renderer->beginFrame();
        renderer->drawFrame(nullptr);
        renderer->endFrame();
    };
    for (auto _ : state) {
        frame();
        glFinish();
    }
    state.counters["fragments"] = benchsupport::fragmentsOf(frame);
    benchsupport::pictureCounters(state, kWidth, kHeight);
    state.SetItemsProcessed(state.iterations() * n);
    renderer.reset();
    context.release();
}

void BM_GeometryFrame_PlainSceneDraw(benchmark::State& state)
{
    trelvo::setGlobalLogLevel(2);
    const int n = static_cast<int>(state.range(0));
    static Files files("bench-geometry");
    trelvo::platform::egl::PbufferContext context;
    if (!benchsupport::makeRendererSurface(context, kWidth, kHeight)) {
        state.SkipWithError("no EGL context");
        return;
    }
    // The camera sees what the renderer's does.
    vela::IEngineDevice* device = benchsupport::deviceSeeingAsRenderer(kWidth, kHeight);
    if (!device) {
        state.SkipWithError("no engine device");
        return;
    }
    vela::scene::ISceneManager* scene = device->getSceneManager();
    vela::video::IVideoDriver* driver = device->getVideoDriver();
    vela::scene::IAnimatedMesh* mesh =
        scene->getMesh(vela::io::fromNativePath((files.dir + "/q.obj").c_str()));
    if (!mesh) {
        state.SkipWithError("model did not load");
        device->drop();
        return;
    }
    benchsupport::PlainModelCallback* callback = new benchsupport::PlainModelCallback();
    const vela::s32 program = driver->getGPUProgrammingServices()->addHighLevelShaderMaterial(
        benchsupport::plainModelVertex(), "main", vela::video::EVST_VS_1_1, benchsupport::plainModelFragment(), "main",
        vela::video::EPST_PS_1_1, nullptr, "main", vela::video::EGST_GS_4_0, vela::video::EPT_TRIANGLES,
        vela::video::EPT_TRIANGLE_STRIP, 0, callback, vela::video::EMT_SOLID, 0);
    callback->drop();
    if (program < 0) {
        state.SkipWithError("program did not build");
        device->drop();
        return;
    }
    std::vector<vela::scene::ISceneNode*> nodes;
    for (int i = 0; i < n; ++i) {
        float x, y;
        place(i, n, x, y);
        vela::scene::IAnimatedMeshSceneNode* node = scene->addAnimatedMeshSceneNode(
            mesh, nullptr, 667, vela::core::vector3df(-x, y, -1000), vela::core::vector3df(0, 0, 0),
            vela::core::vector3df(8, 8, 8));
        for (vela::u32 m = 0; m < node->getMaterialCount(); ++m) {
            node->getMaterial(m).setFlag(vela::video::EMF_LIGHTING, false);
            node->getMaterial(m).MaterialType = static_cast<vela::video::E_MATERIAL_TYPE>(program);
            // The renderer mirrors x, which turns the square's winding: without culling both show it alike.
            node->getMaterial(m).setFlag(vela::video::EMF_BACK_FACE_CULLING, false);
        }
        nodes.push_back(node);
    }
    const bool moving = state.range(1) != 0;
    int tick = 0;
    const auto frame = [&] {
        if (moving) {
            ++tick;
            for (int i = 0; i < n; ++i) {
                float x, y;
                place(i, n, x, y);
                nodes[static_cast<size_t>(i)]->setPosition(vela::core::vector3df(-(x + shift(tick)), y, -1000));
            }
        }
        driver->beginScene(true, true, vela::video::SColor(255, 0, 0, 0));
        scene->drawAll();
        driver->endScene();
    };
    for (auto _ : state) {
        frame();
        glFinish();
    }
    state.counters["fragments"] = benchsupport::fragmentsOf(frame);
    benchsupport::pictureCounters(state, kWidth, kHeight);
    state.SetItemsProcessed(state.iterations() * n);
    device->drop();
    context.release();
}

// Arguments: geometries, 0 held still / 1 all moved every frame.
BENCHMARK(BM_GeometryFrame_Renderer)
    ->ArgsProduct({{100, 1000, 5000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GeometryFrame_PlainSceneDraw)
    ->ArgsProduct({{100, 1000, 5000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
