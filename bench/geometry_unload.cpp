// Unloading 1,000, 5,000 and 10,000 model geometries (one textured OBJ square,
// spread over coordinate system 1) from the engine renderer, in the order
// they were loaded, paired with the engine's own removal of the same number
// of animated-mesh nodes of that mesh and texture from a bare engine scene:
// plain nodes (EngineNodes), and the nodes a geometry is made of
// (EngineGeometryNodes: a transformation node holding the mesh node, which
// has a triangle selector for picking). The *Own cases give every geometry
// (and every engine node) a 2 x 2 texture of its own, which the unload (and
// the engine loop) takes out of the driver; the engine draws those nodes with
// a GLSL material that samples the texture (the engine's fixed materials do
// not texture), blended and far to near as the renderer draws geometries with
// an RGBA texture, so that on both sides the textures that leave have been
// sampled in the same order (the driver makes what a texture needs for
// sampling as it is first drawn, and the unload meets that memory in load
// order); with the model's own RGB texture, solid.
// The frame before the unload is finished (glFinish) on both sides and draws
// the same picture: the engine's camera has the renderer's projection, at the
// origin looking along -z, and its nodes stand where the renderer shows the
// geometries (x mirrored, 1000 in front), unlit and drawn from both sides.
// What the GL does for a draw that reaches its rasterizer (it keeps the draw's
// state with the frame) and how much of the caches that leaves to the unload
// differ from a draw whose triangles are all clipped, so the two frames must
// match for the unloads to be compared. Loading is not timed, and each case
// starts with one untimed round (load, frame, unload) on both sides, so that
// what only a process's first unloading pays (code paged in, tables grown) is
// left out. Outputs compared: after each round the coordinate system's node
// has no children left, the driver holds as many textures as before the round and the mesh
// cache as many meshes (counters "nodes_left", "textures_left",
// "meshes_left"), and the frame before the unload showed the same picture
// (counters "lit", pixels not black, and "picture", a weighted sum of their
// bytes); the renderer and the engine must show the same. Both sides also
// report the untimed loading's wall time per geometry (counter "load_us"):
// what an unload costs depends on how long ago its objects were made, so a
// side that loads more slowly meets its data colder.
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Common/System/Logging.h"
#include "tests/engine/OpenGLMvpMaterial.h"
#include "bench/support/RendererSurface.h"
#include "bench/support/PictureCounters.h"
#include "bench/support/RendererCameraDevice.h"
#include "tests/support/QuadModelFiles.h"
#include <trelvo/IGeometry.h>
#include "Rendering/Renderer/EngineRenderer.h"
#include "Rendering/Renderer/IRenderer.h"
#include "engine/scene/collision/ITriangleSelector.h"
#include "engine/scene/nodes/ICameraSceneNode.h"
#include "engine/IEngineDevice.h"
#include "engine/SDeviceCreationParameters.h"
#include "engine/scene/nodes/IAnimatedMeshSceneNode.h"
#include "engine/scene/meshes/IMeshCache.h"
#include "engine/scene/manager/ISceneManager.h"
#include "engine/video/images/IImage.h"
#include "engine/video/drivers/ITexture.h"
#include "engine/vela.h"
#include "engine/video/drivers/IVideoDriver.h"
#include "platform/egl/EglContext.h"

namespace {

using Files = benchsupport::QuadModelFiles;

const int kWidth = 320;
const int kHeight = 240;

// Where geometry i stands in coordinate system 1.
vela::core::vector3df place(int i)
{
    return vela::core::vector3df((i % 100) * 8.0f - 400.0f, (i / 100) * 6.0f - 300.0f, 0);
}

// 2 x 2 RGBA pixels that differ for every i.
void ownPixels(int i, unsigned char* out)
{
    for (int p = 0; p < 16; ++p)
        out[p] = static_cast<unsigned char>((i * 7 + p * 31 + (i >> 8)) & 0xff);
    for (int p = 3; p < 16; p += 4)
        out[p] = 255;
}

// What stays of a scene: its nodes, the driver's textures, the cached meshes.
struct Counts {
    int nodes = 0;
    int textures = 0;
    int meshes = 0;
};

int subtreeSize(const vela::scene::ISceneNode* node)
{
    int size = 1;
    for (const vela::scene::ISceneNode* child : node->getChildren())
        size += subtreeSize(child);
    return size;
}

Counts counts(vela::scene::ISceneManager* scene)
{
    Counts c;
    c.nodes = subtreeSize(scene->getRootSceneNode());
    c.textures = static_cast<int>(scene->getVideoDriver()->getTextureCount());
    c.meshes = static_cast<int>(scene->getMeshCache()->getMeshCount());
    return c;
}

// The change over the last round, which must be none at all.
void report(benchmark::State& state, const Counts& before, const Counts& after)
{
    state.counters["nodes_left"] = after.nodes - before.nodes;
    state.counters["textures_left"] = after.textures - before.textures;
    state.counters["meshes_left"] = after.meshes - before.meshes;
}

// The case's rounds, after an untimed one on both sides (what only a
// process's first unloading pays, code paged in and tables grown, is not per
// geometry), and its counters.
template <typename Round>
void runRounds(benchmark::State& state, Round oneRound, const Counts& before, const Counts& after,
               const double& loadSeconds, int n)
{
    if (oneRound(false))
        for (auto _ : state)
            if (!oneRound(true))
                break;
    report(state, before, after);
    state.counters["load_us"] = state.iterations() ? loadSeconds * 1e6 / (double(state.iterations()) * n) : 0.0;
    state.SetItemsProcessed(state.iterations() * n);
}

void unloadRenderer(benchmark::State& state, bool ownTextures)
{
    trelvo::setGlobalLogLevel(2);
    const int n = static_cast<int>(state.range(0));
    static Files files("bench-unload");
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
    std::vector<trelvo::IGeometry*> loaded;
    int round = 0;
    trelvo::EngineRenderer* engine = dynamic_cast<trelvo::EngineRenderer*>(renderer.get());
    if (!engine) {
        state.SkipWithError("no engine renderer");
        return;
    }
    Counts before, after;
    double loadSeconds = 0;
    // A load, a frame and the unload; timed, only the unload counts.
    auto oneRound = [&](bool timed) {
        if (timed)
            state.PauseTiming();
        ++round;
        loaded.clear();
        before = counts(engine->getSceneManager());
        const auto loadStart = std::chrono::steady_clock::now();
        for (int i = 0; i < n; ++i) {
            trelvo::IGeometry* g = renderer->createGeometry(model, trelvo::Path());
            if (!g)
                break;
            const vela::core::vector3df at = place(i);
            g->setTranslation(trelvo::Vector3d(at.X, at.Y, at.Z));
            if (ownTextures) {
                unsigned char pixels[16];
                ownPixels(i, pixels);
                const std::string name = "own-" + std::to_string(round) + "-" + std::to_string(i);
                if (!renderer->setTexture(g, trelvo::stlcompat::String(name.c_str()), pixels, 2, 2, trelvo::common::ECF_RGBA8,
                                          false))
                    break;
            }
            loaded.push_back(g);
        }
        if (timed)
            loadSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - loadStart).count();
        if (static_cast<int>(loaded.size()) != n) {
            state.SkipWithError("model did not load");
            return false;
        }
        renderer->beginFrame();
        renderer->drawFrame(nullptr);
        renderer->endFrame();
        glFinish();
        if (round == 1)
            benchsupport::pictureCounters(state, kWidth, kHeight);
        if (timed)
            state.ResumeTiming();
        for (trelvo::IGeometry* g : loaded)
            renderer->unloadGeometry(g);
        if (timed)
            state.PauseTiming();
        after = counts(engine->getSceneManager());
        if (timed)
            state.ResumeTiming();
        return true;
    };
    runRounds(state, oneRound, before, after, loadSeconds, n);
    renderer.reset();
    context.release();
}

void BM_Unload_Renderer(benchmark::State& state)
{
    unloadRenderer(state, false);
}

void BM_Unload_RendererOwn(benchmark::State& state)
{
    unloadRenderer(state, true);
}

// asGeometries: each node under a transformation node of its own, with a
// triangle selector, as the renderer makes a geometry.
void unloadEngineNodes(benchmark::State& state, bool ownTextures, bool asGeometries)
{
    trelvo::setGlobalLogLevel(2);
    const int n = static_cast<int>(state.range(0));
    static Files files("bench-unload");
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
    vela::scene::ISceneNode* cos = scene->addEmptySceneNode();
    // Own textures' RGBA format makes the renderer draw its geometries
    // blended, far to near: so do these.
    const vela::s32 sampling = vela::gltest::addMvpMaterial(
        driver,
        "uniform sampler2D tex;\nvarying vec2 vTex;\n"
        "void main() { gl_FragColor = texture2D(tex, vTex); }\n",
        ownTextures ? vela::video::EMT_TRANSPARENT_VERTEX_ALPHA : vela::video::EMT_SOLID);
    if (sampling < 0) {
        state.SkipWithError("no sampling material");
        device->drop();
        return;
    }
    std::vector<vela::scene::ISceneNode*> nodes;
    std::vector<vela::video::ITexture*> textures;
    int round = 0;
    Counts before, after;
    double loadSeconds = 0;
    // A load, a frame and the removal; timed, only the removal counts.
    auto oneRound = [&](bool timed) {
        if (timed)
            state.PauseTiming();
        ++round;
        nodes.clear();
        textures.clear();
        before = counts(scene);
        const auto loadStart = std::chrono::steady_clock::now();
        vela::scene::IAnimatedMesh* mesh = scene->getMesh(vela::io::fromNativePath((files.dir + "/q.obj").c_str()));
        if (!mesh) {
            state.SkipWithError("model did not load");
            return false;
        }
        for (int i = 0; i < n; ++i) {
            const vela::core::vector3df p = place(i);
            const vela::core::vector3df at(-p.X, p.Y, p.Z - 1000.0f);
            if (asGeometries) {
                vela::scene::ISceneNode* transformation = scene->addDummyTransformationSceneNode(cos, 666);
                vela::scene::IAnimatedMeshSceneNode* node = scene->addAnimatedMeshSceneNode(mesh, transformation, -1, at);
                vela::scene::ITriangleSelector* selector = scene->createTriangleSelector(node->getMesh(), node);
                node->setTriangleSelector(selector);
                selector->drop();
                nodes.push_back(transformation);
            } else {
                nodes.push_back(scene->addAnimatedMeshSceneNode(mesh, cos, 667, at));
            }
            vela::scene::ISceneNode* drawn = asGeometries ? *nodes.back()->getChildren().begin() : nodes.back();
            for (vela::u32 m = 0; m < drawn->getMaterialCount(); ++m) {
                drawn->getMaterial(m).MaterialType = static_cast<vela::video::E_MATERIAL_TYPE>(sampling);
                drawn->getMaterial(m).setFlag(vela::video::EMF_LIGHTING, false);
                // The renderer mirrors x, which turns the square's winding: without culling both show it alike.
                drawn->getMaterial(m).setFlag(vela::video::EMF_BACK_FACE_CULLING, false);
            }
            if (!ownTextures)
                continue;
            unsigned char pixels[16];
            ownPixels(i, pixels);
            vela::video::IImage* image = driver->createImageFromData(
                vela::video::ECF_RGBA8, vela::core::dimension2du(2, 2), pixels, true, false);
            const std::string name = "own-" + std::to_string(round) + "-" + std::to_string(i);
            vela::video::ITexture* texture = driver->addTexture(name.c_str(), image);
            image->drop();
            for (vela::u32 m = 0; m < drawn->getMaterialCount(); ++m)
                drawn->getMaterial(m).setTexture(0, texture);
            textures.push_back(texture);
        }
        if (timed)
            loadSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - loadStart).count();
        driver->beginScene(true, true, vela::video::SColor(255, 0, 0, 0));
        scene->drawAll();
        driver->endScene();
        glFinish();
        if (round == 1)
            benchsupport::pictureCounters(state, kWidth, kHeight);
        if (timed)
            state.ResumeTiming();
        for (size_t i = 0; i < nodes.size(); ++i) {
            nodes[i]->remove();
            if (ownTextures)
                driver->removeTexture(textures[i]);
        }
        scene->getMeshCache()->clearUnusedMeshes();
        if (timed)
            state.PauseTiming();
        after = counts(scene);
        if (timed)
            state.ResumeTiming();
        return true;
    };
    runRounds(state, oneRound, before, after, loadSeconds, n);
    device->drop();
    context.release();
}

void BM_Unload_EngineNodes(benchmark::State& state)
{
    unloadEngineNodes(state, false, false);
}

void BM_Unload_EngineNodesOwn(benchmark::State& state)
{
    unloadEngineNodes(state, true, false);
}

void BM_Unload_EngineGeometryNodes(benchmark::State& state)
{
    unloadEngineNodes(state, false, true);
}

void BM_Unload_EngineGeometryNodesOwn(benchmark::State& state)
{
    unloadEngineNodes(state, true, true);
}

// A round of 1,000 unloads lasts a fraction of a millisecond, so the small
// cases run more rounds: three of them would be shorter than a scheduler tick,
// and one interruption would move a case's figure by a third.
struct Size {
    int geometries;
    int rounds;
};
const Size kSizes[] = {{1000, 30}, {5000, 10}, {10000, 3}};

bool registerCases()
{
    const std::pair<const char*, void (*)(benchmark::State&)> cases[] = {
        {"BM_Unload_Renderer", BM_Unload_Renderer},
        {"BM_Unload_EngineNodes", BM_Unload_EngineNodes},
        {"BM_Unload_EngineGeometryNodes", BM_Unload_EngineGeometryNodes},
        {"BM_Unload_RendererOwn", BM_Unload_RendererOwn},
        {"BM_Unload_EngineNodesOwn", BM_Unload_EngineNodesOwn},
        {"BM_Unload_EngineGeometryNodesOwn", BM_Unload_EngineGeometryNodesOwn},
    };
    for (const auto& c : cases)
        for (const Size& size : kSizes)
            benchmark::RegisterBenchmark(c.first, c.second)
                ->Arg(size.geometries)
                ->Iterations(size.rounds)
                ->Unit(benchmark::kMillisecond);
    return true;
}

const bool registered = registerCases();

}  // namespace
