// Unloading 1,000, 5,000 and 10,000 model geometries (one textured OBJ square,
// spread over coordinate system 1) from the engine renderer, in the order
// they were loaded, paired with the engine's own removal of the same number
// of animated-mesh nodes of that mesh and texture from a bare engine scene.
// Loading is not timed.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Common/System/Logging.h"
#include "tests/support/QuadModelFiles.h"
#include <trelvo/IGeometry.h>
#include "Rendering/Renderer/IRenderer.h"
#include "engine/IEngineDevice.h"
#include "engine/SDeviceCreationParameters.h"
#include "engine/scene/IAnimatedMeshSceneNode.h"
#include "engine/scene/IMeshCache.h"
#include "engine/scene/ISceneManager.h"
#include "engine/vela.h"
#include "engine/video/IVideoDriver.h"
#include "platform/egl/EglContext.h"

namespace {

using Files = benchsupport::QuadModelFiles;

bool makeContext(trelvo::platform::egl::PbufferContext& context)
{
    trelvo::platform::egl::PbufferRequest request;
    request.width = 320;
    request.height = 240;
    request.alphaBits = 8;
    request.depthBits = 16;
    return context.create(request);
}

void BM_Unload_Renderer(benchmark::State& state)
{
    trelvo::setGlobalLogLevel(2);
    const int n = static_cast<int>(state.range(0));
    static Files files("bench-unload");
    trelvo::platform::egl::PbufferContext context;
    if (!makeContext(context)) {
        state.SkipWithError("no EGL context");
        return;
    }
    std::unique_ptr<trelvo::IRenderer> renderer(
        trelvo::createRenderer(320, 240, trelvo::ESCREEN_ROTATION_0, 2, nullptr, nullptr, nullptr));
    std::map<int32_t, trelvo::TrackingValues> values;
    values[1].state = trelvo::ETS_TRACKING;
    values[1].translation = trelvo::Vector3d(0, 0, -1000);
    renderer->setTrackingValues(values, true);
    const trelvo::Path model = trelvo::Path::fromUTF8((files.dir + "/q.obj").c_str());
    std::vector<trelvo::IGeometry*> loaded;
    for (auto _ : state) {
        state.PauseTiming();
        loaded.clear();
        for (int i = 0; i < n; ++i) {
            trelvo::IGeometry* g = renderer->createGeometry(model, trelvo::Path());
            if (!g)
                break;
            g->setTranslation(trelvo::Vector3d((i % 100) * 8.0f - 400.0f, (i / 100) * 6.0f - 300.0f, 0));
            loaded.push_back(g);
        }
        if (static_cast<int>(loaded.size()) != n) {
            state.SkipWithError("model did not load");
            break;
        }
        renderer->beginFrame();
        renderer->drawFrame(nullptr);
        renderer->endFrame();
        state.ResumeTiming();
        for (trelvo::IGeometry* g : loaded)
            renderer->unloadGeometry(g);
    }
    state.SetItemsProcessed(state.iterations() * n);
    renderer.reset();
    context.release();
}

void BM_Unload_EngineNodes(benchmark::State& state)
{
    trelvo::setGlobalLogLevel(2);
    const int n = static_cast<int>(state.range(0));
    static Files files("bench-unload");
    trelvo::platform::egl::PbufferContext context;
    if (!makeContext(context)) {
        state.SkipWithError("no EGL context");
        return;
    }
    vela::SDeviceCreationParameters params;
    params.DeviceType = vela::EIDT_CURRENT_CONTEXT;
    params.DriverType = vela::video::EDT_OPENGL;
    params.WindowSize = vela::core::dimension2du(320, 240);
    params.ZBufferBits = 16;
    vela::IEngineDevice* device = vela::createDeviceEx(params);
    if (!device) {
        state.SkipWithError("no engine device");
        return;
    }
    vela::scene::ISceneManager* scene = device->getSceneManager();
    vela::video::IVideoDriver* driver = device->getVideoDriver();
    vela::scene::ISceneNode* cos = scene->addEmptySceneNode();
    std::vector<vela::scene::ISceneNode*> nodes;
    for (auto _ : state) {
        state.PauseTiming();
        nodes.clear();
        vela::scene::IAnimatedMesh* mesh = scene->getMesh(vela::io::fromNativePath((files.dir + "/q.obj").c_str()));
        if (!mesh) {
            state.SkipWithError("model did not load");
            break;
        }
        for (int i = 0; i < n; ++i)
            nodes.push_back(scene->addAnimatedMeshSceneNode(
                mesh, cos, 667, vela::core::vector3df((i % 100) * 8.0f - 400.0f, (i / 100) * 6.0f - 300.0f, 0)));
        driver->beginScene(true, true, vela::video::SColor(255, 0, 0, 0));
        scene->drawAll();
        driver->endScene();
        state.ResumeTiming();
        for (vela::scene::ISceneNode* node : nodes)
            node->remove();
        scene->getMeshCache()->clearUnusedMeshes();
    }
    state.SetItemsProcessed(state.iterations() * n);
    device->drop();
    context.release();
}

BENCHMARK(BM_Unload_Renderer)->Arg(1000)->Arg(5000)->Arg(10000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Unload_EngineNodes)->Arg(1000)->Arg(5000)->Arg(10000)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
