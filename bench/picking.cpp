// Picking among 1,000 model geometries (ten layers of 10 x 10 squares, turned
// and overlapping, so a pixel meets several) under the engine renderer, with
// bounding boxes and with triangles, paired with a brute-force ray test over
// the same node boxes and world triangles (prepared outside the timing; after
// geometries moved, also timed with that preparation) that answers the same
// ordered hits.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Common/System/Logging.h"
#include "Rendering/Renderer/EngineRenderer.h"
#include "Rendering/Geometries/Geometry3D.h"
#include "Rendering/Renderer/IRenderer.h"
#include "engine/scene/nodes/ICameraSceneNode.h"
#include "engine/scene/collision/ISceneCollisionManager.h"
#include "engine/scene/manager/ISceneManager.h"
#include "bench/support/RendererSurface.h"
#include "platform/egl/EglContext.h"
#include "tests/Rendering/Renderer/PickingBruteForce.h"

namespace {

const int kWidth = 320;
const int kHeight = 240;
const int kGeometries = 1000;

struct Scene {
    bool ok = false;
    trelvo::platform::egl::PbufferContext context;
    std::unique_ptr<trelvo::IRenderer> renderer;
    std::vector<trelvo::Geometry3D*> geometries;
    std::vector<trelvo::picktest::PickTarget> targets;
    std::vector<vela::core::position2di> pixels;
    std::vector<vela::core::line3d<vela::f32>> rays;

    Scene()
    {
        trelvo::setGlobalLogLevel(2);
        char tmpl[] = "/tmp/bench-picking-XXXXXX";
        const char* made = mkdtemp(tmpl);
        const std::string dir = made ? made : "/tmp";
        FILE* f = std::fopen((dir + "/q.obj").c_str(), "wb");
        if (!f)
            return;
        std::fputs("v -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\nf 1 2 3\nf 1 3 4\n", f);
        std::fclose(f);
        if (!benchsupport::makeRendererSurface(context, kWidth, kHeight))
            return;
        renderer.reset(trelvo::createRenderer(kWidth, kHeight, trelvo::ESCREEN_ROTATION_0, 2, nullptr, nullptr,
                                              nullptr));
        std::map<int32_t, trelvo::TrackingValues> values;
        values[1].state = trelvo::ETS_TRACKING;
        values[1].translation = trelvo::Vector3d(0, 0, -3000);
        renderer->setTrackingValues(values, true);
        const trelvo::Path model = trelvo::Path::fromUTF8((dir + "/q.obj").c_str());
        for (int i = 0; i < kGeometries; ++i) {
            auto* g = dynamic_cast<trelvo::Geometry3D*>(renderer->createGeometry(model, trelvo::Path()));
            if (!g)
                return;
            const int layer = i / 100, cell = i % 100;
            g->setTranslation(trelvo::Vector3d((cell % 10 - 4.5f) * 160.0f + layer * 13.0f,
                                               (cell / 10 - 4.5f) * 120.0f - layer * 9.0f, -layer * 150.0f));
            g->setRotation(trelvo::Rotation(0.05f * layer, 0.07f * (cell % 7), 0.3f * (cell % 5)));
            g->setScale(130.0f);
            geometries.push_back(g);
        }
        renderer->beginFrame();
        renderer->drawFrame(nullptr);
        renderer->endFrame();
        targets = trelvo::picktest::pickTargets(geometries);
        auto* engine = static_cast<trelvo::EngineRenderer*>(renderer.get());
        vela::scene::ISceneManager* smgr = engine->getSceneManager();
        for (int y = 20; y < kHeight; y += 50)
            for (int x = 20; x < kWidth; x += 50) {
                pixels.emplace_back(x, y);
                rays.push_back(smgr->getSceneCollisionManager()->getRayFromScreenPosition(pixels.back(),
                                                                                          smgr->getActiveCamera()));
            }
        ok = true;
    }

    // A frame drawn, with a tenth of the geometries moved a little before it when moving.
    void nextFrame(size_t frame, bool moving)
    {
        if (moving) {
            for (size_t g = frame % 10; g < geometries.size(); g += 10) {
                const trelvo::Vector3d t = geometries[g]->getTranslation();
                geometries[g]->setTranslation(trelvo::Vector3d(t.x, t.y, t.z + ((frame / 10) % 2 ? 0.5 : -0.5)));
            }
        }
        renderer->beginFrame();
        renderer->drawFrame(nullptr);
        renderer->endFrame();
    }
};

Scene& scene()
{
    static Scene s;
    return s;
}

void BM_Pick_Renderer(benchmark::State& state)
{
    Scene& s = scene();
    if (!s.ok) {
        state.SkipWithError("no EGL context or model");
        return;
    }
    const bool triangles = state.range(0) != 0;
    size_t i = 0, hits = 0;
    for (auto _ : state) {
        const vela::core::position2di& p = s.pixels[i++ % s.pixels.size()];
        const auto result = s.renderer->getAllGeometriesFromViewportCoordinates(p.X, p.Y, triangles, 0, nullptr);
        hits += result.size();
        benchmark::DoNotOptimize(result.size());
    }
    state.counters["hits/pick"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}

// The user's case: a pick between frames (a tap while the scene is drawn), with the
// geometries held still (0) or each frame a tenth of them moved a little (1). The frame
// is drawn outside the timing; the pick after it is timed alone.
void BM_Pick_RendererBetweenFrames(benchmark::State& state)
{
    Scene& s = scene();
    if (!s.ok) {
        state.SkipWithError("no EGL context or model");
        return;
    }
    const bool triangles = state.range(0) != 0;
    const bool moving = state.range(1) != 0;
    size_t i = 0, hits = 0, frame = 0;
    for (auto _ : state) {
        s.nextFrame(frame++, moving);
        const vela::core::position2di& p = s.pixels[i++ % s.pixels.size()];
        const auto start = std::chrono::steady_clock::now();
        const auto result = s.renderer->getAllGeometriesFromViewportCoordinates(p.X, p.Y, triangles, 0, nullptr);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        hits += result.size();
        benchmark::DoNotOptimize(result.size());
    }
    state.counters["hits/pick"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}

void BM_Pick_BruteForce(benchmark::State& state)
{
    Scene& s = scene();
    if (!s.ok) {
        state.SkipWithError("no EGL context or model");
        return;
    }
    const bool triangles = state.range(0) != 0;
    size_t i = 0, hits = 0;
    for (auto _ : state) {
        const auto result = trelvo::picktest::bruteForce(s.rays[i++ % s.rays.size()], s.targets, triangles);
        hits += result.size();
        benchmark::DoNotOptimize(result.size());
    }
    state.counters["hits/pick"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}

// The brute-force walk between the same frames: its boxes (and triangles when
// it tests them) prepared again after each frame when the geometries move, the
// walk over them timed alone, or with that preparation (third argument 1): held
// still, its targets are as cold in the caches as the renderer's after the frame
// and need no preparation; moving, they must be prepared again for the same
// answers (the renderer's pick finds what moved itself). Counter "prepare_us"
// is that preparation's own time.
void BM_Pick_BruteForceBetweenFrames(benchmark::State& state)
{
    Scene& s = scene();
    if (!s.ok) {
        state.SkipWithError("no EGL context or model");
        return;
    }
    const bool triangles = state.range(0) != 0;
    const bool moving = state.range(1) != 0;
    const bool preparationTimed = state.range(2) != 0;
    size_t i = 0, hits = 0, frame = 0;
    double prepareSeconds = 0;
    for (auto _ : state) {
        s.nextFrame(frame++, moving);
        const auto prepareStart = std::chrono::steady_clock::now();
        if (moving)
            s.targets = trelvo::picktest::pickTargets(s.geometries, triangles);
        const auto start = std::chrono::steady_clock::now();
        prepareSeconds += std::chrono::duration<double>(start - prepareStart).count();
        const vela::core::line3d<vela::f32>& ray = s.rays[i++ % s.rays.size()];
        const auto result = trelvo::picktest::bruteForce(ray, s.targets, triangles);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - (preparationTimed ? prepareStart : start)).count());
        hits += result.size();
        benchmark::DoNotOptimize(result.size());
    }
    state.counters["hits/pick"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
    if (moving)
        state.counters["prepare_us"] = prepareSeconds * 1e6 / static_cast<double>(state.iterations());
    // Whole targets of the scene as it now stands for the runs after.
    if (moving)
        s.targets = trelvo::picktest::pickTargets(s.geometries);
}

// Argument: 0 bounding boxes, 1 triangles.
BENCHMARK(BM_Pick_Renderer)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
// Arguments: 0 bounding boxes / 1 triangles, 0 still / 1 moving geometries.
BENCHMARK(BM_Pick_RendererBetweenFrames)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->UseManualTime()
    ->Iterations(400)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Pick_BruteForce)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
// A frame takes far longer than a pick: a fixed number of picks. Arguments as the
// renderer's, then 1: the preparation after moves timed with the walk.
BENCHMARK(BM_Pick_BruteForceBetweenFrames)
    ->Args({0, 0, 0})
    ->Args({1, 0, 0})
    ->Args({0, 1, 0})
    ->Args({1, 1, 0})
    ->Args({0, 1, 1})
    ->Args({1, 1, 1})
    ->UseManualTime()
    ->Iterations(400)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
