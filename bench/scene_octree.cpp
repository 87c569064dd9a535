// The octree node next to a plain mesh node for a 100k-triangle mesh, at a
// view of part of it, all of it and away from it, on the null driver (the
// scene side of the frame: culling, index gathering and the draw calls).
#include <benchmark/benchmark.h>

#include "engine/scene/meshes/CMeshBuffer.h"
#include "engine/scene/nodes/CMeshSceneNode.h"
#include "engine/scene/nodes/COctreeSceneNode.h"
#include "engine/scene/manager/CSceneManager.h"
#include "engine/scene/nodes/ICameraSceneNode.h"
#include "engine/scene/meshes/SMesh.h"
#include "engine/video/drivers/CNullDriver.h"

namespace {

using namespace vela;
using namespace vela::scene;

// 224 x 224 quads over x, z in [-100, 100]: 100352 triangles.
SMesh* makeGrid() {
  const u32 n = 224;
  SMesh* mesh = new SMesh();
  SMeshBuffer* mb = new SMeshBuffer();
  for (u32 z = 0; z <= n; ++z)
    for (u32 x = 0; x <= n; ++x)
      mb->Vertices.push_back(video::S3DVertex(-100.f + 200.f * x / n, 0, -100.f + 200.f * z / n, 0, 1, 0,
                                              video::SColor(0xFFFFFFFF), 0, 0));
  for (u32 z = 0; z < n; ++z)
    for (u32 x = 0; x < n; ++x) {
      const u16 a = static_cast<u16>(z * (n + 1) + x), b = static_cast<u16>(a + 1), c = static_cast<u16>(a + n + 1),
                d = static_cast<u16>(c + 1);
      for (u16 i : {a, c, b, b, c, d}) mb->Indices.push_back(i);
    }
  mb->recalculateBoundingBox();
  mesh->addMeshBuffer(mb);
  mb->drop();
  mesh->recalculateBoundingBox();
  return mesh;
}

struct View {
  core::vector3df pos, target;
  f32 farValue;
};
const View kViews[] = {{{0, 2, 0}, {0, 2, 1}, 20},          // part
                       {{0, 2, -300}, {0, 2, 0}, 3000},     // all
                       {{0, 2, -150}, {0, 2, -300}, 20}};   // away

void runScene(benchmark::State& state, bool octree) {
  video::CNullDriver* driver = new video::CNullDriver(nullptr, core::dimension2du(640, 480));
  CSceneManager* smgr = new CSceneManager(driver, nullptr, nullptr);
  SMesh* mesh = makeGrid();
  ISceneNode* node;
  if (octree) {
    COctreeSceneNode* o = new COctreeSceneNode(smgr->getRootSceneNode(), smgr, -1, 512);
    o->setMesh(mesh);
    node = o;
  } else {
    node = new CMeshSceneNode(mesh, smgr->getRootSceneNode(), smgr, -1);
  }
  node->drop();
  const View& v = kViews[state.range(0)];
  ICameraSceneNode* cam = smgr->addCameraSceneNode(nullptr, v.pos, v.target);
  cam->setFarValue(v.farValue);
  for (auto _ : state) smgr->drawAll();
  mesh->drop();
  smgr->drop();
  driver->drop();
}

void BM_OctreeNode(benchmark::State& state) { runScene(state, true); }
void BM_MeshNode(benchmark::State& state) { runScene(state, false); }

BENCHMARK(BM_OctreeNode)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MeshNode)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
