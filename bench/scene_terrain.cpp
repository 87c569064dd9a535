// The terrain node's per-frame work for 257 x 257 and 1025 x 1025 height
// maps (patch size 17): the LOD update and index rebuild of a moving camera,
// and the index rebuild alone, each next to a straightforward loop that picks
// the same levels and writes the same quads without border stitching.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/io/IReadFile.h"
#include "engine/scene/manager/CSceneManager.h"
#include "engine/scene/terrain/CTerrainSceneNode.h"
#include "engine/scene/nodes/ICameraSceneNode.h"
#include "engine/scene/nodes/SViewFrustum.h"
#include "engine/video/drivers/CNullDriver.h"

namespace {

using namespace vela;
using namespace vela::scene;

// Each benchmark builds a Scene, which loads a synthetic height field into a terrain node, points
// a camera across it and draws one frame, so patch levels exist before a benchmark reads them. The
// frame benchmarks then move the camera in each iteration, while the index benchmarks keep the
// levels fixed and time list building alone. The plain variants take patch counts, boxes,
// distances or levels from the same terrain node and feed plainIndices, where a negative level
// means a patch out of view.
struct Scene {
  explicit Scene(u32 size) : Size(size) {
    Driver = new video::CNullDriver(nullptr, core::dimension2du(640, 480));
    Smgr = new CSceneManager(Driver, nullptr, nullptr);
    Terrain = new CTerrainSceneNode(Smgr->getRootSceneNode(), Smgr, nullptr, -1, 5, 17);
    // Gives up the creating reference; the node lives on through its parent and is still reached
    // through Terrain.
    Terrain->drop();
    // Row-major samples: size 257 gives 66049 heights, or 264196 bytes at four per f32, which is
    // the length handed to the memory file.
    std::vector<f32> heights(static_cast<size_t>(size) * size);
    for (u32 r = 0; r < size; ++r)
      for (u32 c = 0; c < size; ++c) heights[r * size + c] = 20.0f * std::sin(r * 0.05f) * std::cos(c * 0.03f);
    io::IReadFile* f = io::createMemoryReadFile(heights.data(), static_cast<s32>(heights.size() * 4), L"bench.raw",
                                                false);
    Terrain->loadHeightMapRaw(f, 32, false, true, static_cast<s32>(size));
    f->drop();
    // Low over one corner, looking across: every level, and patches out of view.
    Camera = Smgr->addCameraSceneNode(nullptr, position(0), core::vector3df(size * 0.6f, 0, size * 0.9f));
    Camera->setFarValue(size * 1.5f);
    Smgr->drawAll();
  }
  ~Scene() {
    // The manager was built on the driver, so it is released first.
    Smgr->drop();
    Driver->drop();
  }
  // Only the parity of step counts, so the camera hops 20 units along x between two places: for
  // size 257, x is 25.7 on even steps and 45.7 on odd ones. The loops increment before the call,
  // so the first timed frame already leaves the constructor's position(0).
  core::vector3df position(int step) const {
    return core::vector3df(Size * 0.1f + (step & 1) * 20.0f, 40.0f, Size * 0.1f);
  }

  u32 Size;
  video::CNullDriver* Driver;
  CSceneManager* Smgr;
  CTerrainSceneNode* Terrain;
  ICameraSceneNode* Camera;
};

// The same quads, one patch after the other, no stitching.
void plainIndices(std::vector<u32>& out, const core::array<s32>& lods, u32 size, u32 patchCount, u32 edge) {
  // Keeps the capacity the callers reserved, so refilling does not allocate in the timed loop.
  out.clear();
  for (u32 p = 0; p < lods.size(); ++p) {
    if (lods[p] < 0) continue;
    // Level n takes every 2^n-th vertex. The step must divide edge, or quads would run past the
    // patch; with edge 16, levels 0 to 4 give 1, 2, 4, 8 and 16.
    const u32 step = 1u << lods[p];
    const u32 row0 = (p / patchCount) * edge, col0 = (p % patchCount) * edge;
    for (u32 vr = 0; vr < edge; vr += step)
      for (u32 vc = 0; vc < edge; vc += step) {
        // For size 257, 16 patches a side and patch 17 at level 2, row0 and col0 are 16, so the
        // first quad has i11 = 16 * 257 + 16 = 4128, i21 = 4132, i12 = 5156 and i22 = 5160. Both
        // triangles share the diagonal from i11 to i22.
        const u32 i11 = (row0 + vr) * size + col0 + vc, i21 = i11 + step;
        const u32 i12 = i11 + step * size, i22 = i12 + step;
        out.insert(out.end(), {i12, i11, i22, i22, i11, i21});
      }
  }
}

void BM_TerrainFrame(benchmark::State& state) {
  Scene s(static_cast<u32>(state.range(0)));
  int step = 0;
  for (auto _ : state) {
    s.Camera->setPosition(s.position(++step));
    s.Smgr->drawAll();
  }
  state.counters["indices"] = s.Terrain->getIndexCount();
}

void BM_PlainFrame(benchmark::State& state) {
  Scene s(static_cast<u32>(state.range(0)));
  const u32 count = static_cast<u32>(s.Terrain->getPatchCount());
  const core::array<f64>& distances = s.Terrain->getLODDistances();
  core::array<s32> lods;
  // Fetched for its length, one entry per patch; the loop overwrites each entry before
  // plainIndices reads it.
  s.Terrain->getPatchLODs(lods);
  std::vector<u32> out;
  // Room for every patch at level 0 with six indices per quad: 16 * 16 patches of 256 quads make
  // 393216 for size 257.
  out.reserve(static_cast<size_t>(count) * count * 16 * 16 * 6);
  int step = 0;
  for (auto _ : state) {
    s.Camera->setPosition(s.position(++step));
    // Nothing draws the scene in this loop, so the camera is brought up to date by hand before its
    // position and frustum are read.
    s.Camera->updateAbsolutePosition();
    s.Camera->render();
    const core::vector3df eye = s.Camera->getAbsolutePosition();
    const core::aabbox3df& view = s.Camera->getViewFrustum()->getBoundingBox();
    for (u32 p = 0; p < lods.size(); ++p) {
      const core::aabbox3df& box = s.Terrain->getPatchBoundingBox(static_cast<s32>(p / count),
                                                                  static_cast<s32>(p % count));
      // This tests the box around the frustum, so a patch outside the frustum planes but inside
      // that box stays in the list.
      if (!box.intersectsWithBox(view)) {
        lods[p] = -1;
        continue;
      }
      const f32 d = eye.getDistanceFromSQ(box.getCenter());
      s32 lod = 0;
      // Goes from the coarsest level down and takes the first threshold reached, comparing squared
      // distances. Index 0 is not tested, as level 0 is what remains when nothing matches.
      for (s32 i = static_cast<s32>(distances.size()) - 1; i > 0; --i)
        if (d >= distances[static_cast<u32>(i)]) {
          lod = i;
          break;
        }
      lods[p] = lod;
    }
    plainIndices(out, lods, s.Size, count, 16);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["indices"] = static_cast<double>(out.size());
}

void BM_TerrainIndexRebuild(benchmark::State& state) {
  Scene s(static_cast<u32>(state.range(0)));
  // No frame is drawn here, so each rebuild works from the levels chosen in Scene's constructor.
  for (auto _ : state) s.Terrain->buildRenderIndices();
  state.counters["indices"] = s.Terrain->getIndexCount();
}

void BM_PlainIndexLoop(benchmark::State& state) {
  Scene s(static_cast<u32>(state.range(0)));
  core::array<s32> lods;
  s.Terrain->getPatchLODs(lods);
  const u32 count = static_cast<u32>(s.Terrain->getPatchCount());
  std::vector<u32> out;
  out.reserve(static_cast<size_t>(count) * count * 16 * 16 * 6);
  for (auto _ : state) {
    plainIndices(out, lods, s.Size, count, 16);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["indices"] = static_cast<double>(out.size());
}

// Every patch at LOD 0: the largest list.
void BM_TerrainIndexRebuildFull(benchmark::State& state) {
  Scene s(static_cast<u32>(state.range(0)));
  const s32 count = s.Terrain->getPatchCount();
  // The levels are forced after the constructor's frame and no other frame follows, so they hold
  // for each rebuild.
  for (s32 x = 0; x < count; ++x)
    for (s32 z = 0; z < count; ++z) s.Terrain->setPatchLOD(x, z, 0);
  for (auto _ : state) s.Terrain->buildRenderIndices();
  state.counters["indices"] = s.Terrain->getIndexCount();
}

void BM_PlainIndexLoopFull(benchmark::State& state) {
  Scene s(static_cast<u32>(state.range(0)));
  const u32 count = static_cast<u32>(s.Terrain->getPatchCount());
  core::array<s32> lods;
  // With level 0 everywhere and no patch skipped, each pass fills the reserved room exactly:
  // 6291456 indices for size 1025.
  for (u32 i = 0; i < count * count; ++i) lods.push_back(0);
  std::vector<u32> out;
  out.reserve(static_cast<size_t>(count) * count * 16 * 16 * 6);
  for (auto _ : state) {
    plainIndices(out, lods, s.Size, count, 16);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["indices"] = static_cast<double>(out.size());
}

BENCHMARK(BM_TerrainFrame)->Arg(257)->Arg(1025)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainFrame)->Arg(257)->Arg(1025)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TerrainIndexRebuild)->Arg(257)->Arg(1025)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainIndexLoop)->Arg(257)->Arg(1025)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TerrainIndexRebuildFull)->Arg(257)->Arg(1025)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainIndexLoopFull)->Arg(257)->Arg(1025)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
