// The post effects at 1280x720 on the engine renderer's own headless EGL
// context: a frame with the constant blur, and one with depth of field and
// motion blur (a tracked coordinate system that moves every frame), each paired
// in the same run with the plain draw of the same scene. Every iteration waits
// for the GPU (glFinish), so it is a whole frame.
#include <benchmark/benchmark.h>

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>

#include <map>
#include <memory>

#include "Common/System/Logging.h"
#include "Rendering/Shaders/BuiltInShaders.h"
#include "Rendering/Renderer/EngineRenderer.h"
#include "Rendering/Renderer/IRenderer.h"

#include "engine/scene/meshes/CMeshBuffer.h"
#include "engine/scene/nodes/IAnimatedMeshSceneNode.h"
#include "engine/scene/manager/ISceneManager.h"
#include "engine/scene/meshes/SAnimatedMesh.h"
#include "engine/scene/meshes/SMesh.h"
#include "engine/video/drivers/IVideoDriver.h"

namespace {

enum Mode { PLAIN, CONSTANT_BLUR, DEPTH_OF_FIELD_AND_MOTION };

// A textured quad over part of the view, drawn with the built-in diffuse program.
void addQuad(trelvo::EngineRenderer* engine)
{
    vela::scene::ISceneManager* scene = engine->getSceneManager();
    auto* buffer = new vela::scene::SMeshBuffer();
    const float c[4][2] = {{-300, -200}, {300, -200}, {-300, 200}, {300, 200}};
    for (int i = 0; i < 4; ++i)
        buffer->Vertices.push_back(vela::video::S3DVertex(c[i][0], c[i][1], -500, 0, 0, 1,
                                                          vela::video::SColor(255, 200, 120, 40), i & 1 ? 1.f : 0.f,
                                                          i & 2 ? 0.f : 1.f));
    for (vela::u16 i : {0, 2, 1, 1, 2, 3})
        buffer->Indices.push_back(i);
    buffer->recalculateBoundingBox();
    buffer->Material.BackfaceCulling = false;
    buffer->Material.setTexture(0, engine->getVideoDriver()->findTexture("default_texture"));
    auto* mesh = new vela::scene::SMesh();
    mesh->addMeshBuffer(buffer);
    mesh->recalculateBoundingBox();
    buffer->drop();
    auto* animated = new vela::scene::SAnimatedMesh(mesh);
    mesh->drop();
    vela::scene::ISceneNode* node = scene->addAnimatedMeshSceneNode(animated, scene->getRootSceneNode());
    animated->drop();
    node->setAutomaticCulling(0);
    engine->applyBuiltInShaderToNode(node, trelvo::EBS_DIFFUSE_SOLID);
}

void postEffects(benchmark::State& state, Mode mode)
{
    trelvo::setGlobalLogLevel(2);
    std::unique_ptr<trelvo::IRenderer> renderer(
        trelvo::createRenderer(1280, 720, trelvo::ESCREEN_ROTATION_0, 1, nullptr, nullptr, nullptr));
    if (renderer->getRendererType() != trelvo::IRenderer::RENDERER_TYPE_ENGINE) {
        state.SkipWithError("no EGL context");
        return;
    }
    trelvo::EngineRenderer* engine = static_cast<trelvo::EngineRenderer*>(renderer.get());
    addQuad(engine);
    renderer->setConstantBlur(mode == CONSTANT_BLUR);
    renderer->setAdvancedRenderingFeatures(mode == DEPTH_OF_FIELD_AND_MOTION);
    renderer->setDepthOfFieldParameters(0.1f, 0.99f, 2.0f);
    std::map<int32_t, trelvo::TrackingValues> values;
    values[1].state = trelvo::ETS_TRACKING;
    int step = 0;
    // The first frame compiles the programs in the driver: not timed.
    renderer->setTrackingValues(values, true);
    renderer->beginFrame();
    renderer->drawFrame(nullptr);
    renderer->endFrame();
    glFinish();
    for (auto _ : state) {
        values[1].translation = trelvo::Vector3d(static_cast<float>(step++ % 20) * 10.0f, 0, 0);
        renderer->setTrackingValues(values, true);
        renderer->beginFrame();
        renderer->drawFrame(nullptr);
        renderer->endFrame();
        glFinish();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Frame1280x720_PlainDraw(benchmark::State& state) { postEffects(state, PLAIN); }
void BM_Frame1280x720_ConstantBlur(benchmark::State& state) { postEffects(state, CONSTANT_BLUR); }
void BM_Frame1280x720_DepthOfFieldAndMotionBlur(benchmark::State& state)
{
    postEffects(state, DEPTH_OF_FIELD_AND_MOTION);
}

BENCHMARK(BM_Frame1280x720_PlainDraw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Frame1280x720_ConstantBlur)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Frame1280x720_DepthOfFieldAndMotionBlur)->Unit(benchmark::kMillisecond);

}  // namespace
