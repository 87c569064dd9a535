// The terrain triangle selector: patches from the node's index lists, whole
// patches per query, refused LODs, the dynamic update and picking.
#include <gtest/gtest.h>

#include <vector>

#include "tests/engine/SceneTestSupport.h"
#include "tests/engine/TerrainTestSupport.h"
#include "engine/scene/meshes/CDynamicMeshBuffer.h"
#include "engine/scene/manager/CSceneManager.h"
#include "engine/scene/terrain/CTerrainSceneNode.h"
#include "engine/scene/terrain/CTerrainTriangleSelector.h"
#include "engine/scene/nodes/ICameraSceneNode.h"
#include "engine/scene/collision/ISceneCollisionManager.h"
#include "engine/scene/meshes/SMesh.h"

namespace {

using namespace vela;
using namespace vela::scene;
using vela_terrain_test::loadFloats;

// A stand-in terrain of 2 x 2 patches, each one quad over a 3 x 3 grid of
// vertices, that refuses LOD 1 and reports patch (1, 1) as not drawn.
class StandInTerrain : public ITerrainSceneNode {
 public:
  // The null parent and manager leave the node outside a scene, so the test owns its reference and
  // drops it. Vertices go in with r as X and c as Z, so vertex r * 3 + c lies at (r, 0, c);
  // getIndicesForPatch relies on this numbering.
  StandInTerrain() : ITerrainSceneNode(nullptr, nullptr, -1), Buffer(video::EVT_2TCOORDS, video::EIT_16BIT) {
    for (u32 r = 0; r < 3; ++r)
      for (u32 c = 0; c < 3; ++c)
        Buffer.getVertexBuffer().push_back(video::S3DVertex2TCoords(static_cast<f32>(r), 0.0f, static_cast<f32>(c),
                                                                    video::SColor(0xFFFFFFFF), 0, 0, 0, 0));
  }
  void render() override {}
  const core::aabbox3df& getBoundingBox() const override { return Box; }
  // The result refers to one mutable member, so the next call overwrites the box an earlier call
  // gave; a caller that needs two boxes at once must copy them.
  const core::aabbox3df& getPatchBoundingBox(s32 x, s32 z) const override {
    Patch = core::aabbox3df(static_cast<f32>(x), 0, static_cast<f32>(z), x + 1.0f, 0, z + 1.0f);
    return Patch;
  }
  u32 getIndexCount() const override { return 0; }
  IMesh* getMesh() override { return nullptr; }
  IMeshBuffer* getRenderBuffer() override { return &Buffer; }
  void getMeshBufferForLOD(IDynamicMeshBuffer&, s32) const override {}
  // Patch (x, z) starts at vertex a = x * 3 + z and gives the triangles (a + 3, a, a + 4) and (a +
  // 4, a, a + 1). The counter rises before the refusals, so refused queries count too, and a
  // negative result leaves the index array as it was.
  s32 getIndicesForPatch(core::array<u32>& indices, s32 x, s32 z, s32 LOD) override {
    ++Queries;
    if (LOD == 1) return -1;
    // This depends on the request: asked for LOD 0, patch (1, 1) still gives its quad.
    if (x == 1 && z == 1 && LOD == -1) return -2;
    const u32 a = static_cast<u32>(x * 3 + z);
    indices.set_used(6);
    const u32 quad[] = {a + 3, a, a + 4, a + 4, a, a + 1};
    for (u32 i = 0; i < 6; ++i) indices[i] = quad[i];
    return 6;
  }
  s32 getPatchLODs(core::array<s32>& LODs) const override {
    LODs.set_used(4);
    for (u32 i = 0; i < 4; ++i) LODs[i] = 0;
    return 4;
  }
  void setPatchLOD(s32, s32, s32) override {}
  const core::vector3df& getTerrainCenter() const override { return Center; }
  f32 getHeight(f32, f32) const override { return 0; }
  void setCameraMovementDelta(f32) override {}
  void setCameraRotationDelta(f32) override {}
  void setDynamicSelectorUpdate(bool) override {}
  bool setLODDistance(s32, f64) override { return false; }
  void scaleTexture(f32, f32) override {}
  bool loadHeightMap(io::IReadFile*, video::SColor, s32) override { return false; }
  bool loadHeightMapRaw(io::IReadFile*, s32, bool, bool, s32, video::SColor, s32) override { return false; }

  CDynamicMeshBuffer Buffer;
  core::aabbox3df Box;
  mutable core::aabbox3df Patch;
  core::vector3df Center;
  int Queries = 0;
};

TEST(TerrainSelectorStandIn, RefusedLODsLeaveThePatchesEmpty) {
  StandInTerrain* node = new StandInTerrain();
  CTerrainTriangleSelector* s = new CTerrainTriangleSelector(node, 0);
  EXPECT_EQ(s->getPatchCount(), 4);
  EXPECT_EQ(s->getTriangleCount(), 8);
  // One query per patch fills the selector; the two counts read above come from stored data and
  // ask the node nothing more.
  EXPECT_EQ(node->Queries, 4);
  std::vector<core::triangle3df> tris(8);
  s32 n = 0;
  s->getTriangles(tris.data(), 8, n);
  ASSERT_EQ(n, 8);
  // Patch (0, 1) is stored second: its first triangle uses grid vertices 4, 1, 5.
  EXPECT_EQ(tris[2].pointA, core::vector3df(1, 0, 1));
  // Vertex 1 is r = 0, c = 1, and vertex 5 below is r = 1, c = 2.
  EXPECT_EQ(tris[2].pointB, core::vector3df(0, 0, 1));
  EXPECT_EQ(tris[2].pointC, core::vector3df(1, 0, 2));
  EXPECT_EQ(s->getSceneNodeForTriangle(5), node);
  // -1 for every patch: no triangles, no crash.
  s->setTriangleData(node, 1);
  // The same selector is refilled in place, so the 8 triangles of LOD 0 must not linger behind the
  // refused patches.
  EXPECT_EQ(s->getTriangleCount(), 0);
  s->getTriangles(tris.data(), 8, n);
  EXPECT_EQ(n, 0);
  // -2 for the patch not drawn: the others stay.
  s->setTriangleData(node, -1);
  EXPECT_EQ(s->getTriangleCount(), 6);
  s->drop();
  node->drop();
}

class TerrainSelectorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    driver = new vela_scene_test::RecordingDriver(&log);
    smgr = new CSceneManager(driver, nullptr, nullptr);
    // 33 x 33, 2 x 2 patches; the plane h = 0.25 r + 0.5 c, at (100, 0, 200), scaled by 2 in X and Z.
    terrain = new CTerrainSceneNode(smgr->getRootSceneNode(), smgr, nullptr, -1, 5, 17, core::vector3df(100, 0, 200),
                                    core::vector3df(0, 0, 0), core::vector3df(2, 1, 2));
    // The root node holds the terrain from here on, so the raw pointer stays usable until smgr is
    // dropped.
    terrain->drop();
    // A fatal failure here keeps the test body from running on a terrain without its heights;
    // TearDown still runs.
    ASSERT_TRUE(loadFloats(terrain, 33, [](u32 r, u32 c) { return 0.25f * r + 0.5f * c; }));
  }
  void TearDown() override {
    smgr->drop();
    driver->drop();
  }
  ISceneManager* sm() { return smgr; }
  vela_scene_test::Log log;
  vela_scene_test::RecordingDriver* driver = nullptr;
  CSceneManager* smgr = nullptr;
  CTerrainSceneNode* terrain = nullptr;
};

TEST_F(TerrainSelectorTest, TrianglesArePatchesOfTheRenderBuffer) {
  ITriangleSelector* s = sm()->createTerrainTriangleSelector(terrain, 0);
  ASSERT_NE(s, nullptr);
  // A patch of 17 x 17 vertices has 16 x 16 quads of two triangles, which makes 512 at LOD 0.
  EXPECT_EQ(s->getTriangleCount(), 4 * 512);
  std::vector<core::triangle3df> tris(4 * 512);
  s32 n = 0;
  s->getTriangles(tris.data(), static_cast<s32>(tris.size()), n);
  ASSERT_EQ(n, 4 * 512);
  // In world space: every point lies on the transformed plane.
  for (const core::triangle3df& t : tris)
    for (const core::vector3df& p : {t.pointA, t.pointB, t.pointC})
      EXPECT_NEAR(p.Y, 0.25f * (p.X - 100) / 2 + 0.5f * (p.Z - 200) / 2, 1e-4);
  EXPECT_EQ(tris[0].pointA, terrain->getRenderBuffer()->getPosition(33));
  EXPECT_EQ(s->getSceneNodeForTriangle(100), terrain);
  // The transformation is applied to the points as given.
  core::CMatrix4 shift;
  shift.setTranslation(core::vector3df(0, 10, 0));
  s->getTriangles(tris.data(), 1, n, &shift);
  EXPECT_EQ(n, 0);  // no whole patch fits one triangle
  s->getTriangles(tris.data(), 512, n, &shift);
  ASSERT_EQ(n, 512);
  // The shift comes on top of the node's own transformation: the points are in world space
  // already, and only their Y grows by 10.
  EXPECT_EQ(tris[0].pointA, terrain->getRenderBuffer()->getPosition(33) + core::vector3df(0, 10, 0));
  s->drop();
  // A LOD the node refuses: empty patches.
  ITriangleSelector* refused = sm()->createTerrainTriangleSelector(terrain, 4);
  EXPECT_EQ(refused->getTriangleCount(), 0);
  refused->drop();
}

TEST_F(TerrainSelectorTest, OnlyWholePatchesThatFit) {
  // Current LODs 0, 3, -1, 1: 512, 8, 0 and 128 triangles.
  terrain->setPatchLOD(0, 0, 0);
  terrain->setPatchLOD(0, 1, 3);
  terrain->setPatchLOD(1, 0, -1);
  terrain->setPatchLOD(1, 1, 1);
  CTerrainTriangleSelector* s = new CTerrainTriangleSelector(terrain, -1);
  // The selector made with LOD -1 takes the LOD set for each patch: 512 + 8 + 0 + 128.
  ASSERT_EQ(s->getTriangleCount(), 648);
  std::vector<core::triangle3df> tris(648);
  struct Case {
    // A patch that does not fit is skipped and the later ones are still tried. With room for 600,
    // the patches of 512 and 8 fit and the 128 do not, which gives 520; with room for 140, the 512
    // are passed over and 8 + 128 = 136 remain. Room for 7 is less than the smallest patch with
    // triangles, and zero or negative room must give a count of 0.
    s32 room, count;
  } cases[] = {{648, 648}, {700, 648}, {600, 520}, {140, 136}, {7, 0}, {0, 0}, {-3, 0}};
  for (const Case& c : cases) {
    // Starting at -1 shows a query that returns early without writing the count.
    s32 n = -1;
    s->getTriangles(tris.data(), c.room, n);
    EXPECT_EQ(n, c.count) << c.room;
  }
  s->drop();
}

TEST_F(TerrainSelectorTest, BoxAndLineQueriesPickPatches) {
  CTerrainTriangleSelector* s = new CTerrainTriangleSelector(terrain, 2);  // 32 triangles a patch
  std::vector<core::triangle3df> tris(128);
  s32 n = 0;
  // Patch (1, 1) covers world X 132..164, Z 232..264.
  s->getTriangles(tris.data(), 128, n, core::aabbox3df(140, -100, 240, 150, 100, 250));
  // The box covers a small part of the patch, yet all 32 triangles come back, since the test is
  // made on patch boxes and not on triangles.
  EXPECT_EQ(n, 32);
  for (s32 i = 0; i < n; ++i) EXPECT_GE(tris[static_cast<u32>(i)].pointA.X, 132.0f);
  // Touching counts: the shared border edge X = 132 meets patches of both rows.
  s->getTriangles(tris.data(), 128, n, core::aabbox3df(132, -100, 240, 132, 100, 250));
  // The box is flat in X, and its Z range 240..250 lies in the second patch along Z, so patches
  // (0, 1) and (1, 1) give 2 * 32.
  EXPECT_EQ(n, 64);
  s->getTriangles(tris.data(), 128, n, core::aabbox3df(0, 0, 0, 1, 1, 1));
  EXPECT_EQ(n, 0);
  // A vertical line through patch (0, 1).
  s->getTriangles(tris.data(), 128, n, core::line3df(110, 100, 250, 110, -100, 250));
  EXPECT_EQ(n, 32);
  for (s32 i = 0; i < n; ++i) EXPECT_LE(tris[static_cast<u32>(i)].pointA.X, 132.0f);
  s->getTriangles(tris.data(), 128, n, core::line3df(0, 100, 0, 0, -100, 0));
  EXPECT_EQ(n, 0);
  s->drop();
}

TEST_F(TerrainSelectorTest, CollisionRaysHitTheSurface) {
  ITriangleSelector* s = sm()->createTerrainTriangleSelector(terrain, 0);
  terrain->setTriangleSelector(s);
  // The node keeps its own reference, which lets the rays below go on using s.
  s->drop();
  ISceneCollisionManager* coll = smgr->getSceneCollisionManager();
  // One point in each of the four patches, some of them close to the terrain's outer edge.
  const f32 points[][2] = {{101, 201}, {140.3f, 250.7f}, {163.9f, 203.1f}, {117, 263}};
  for (const auto& p : points) {
    core::vector3df hit;
    core::triangle3df tri;
    ISceneNode* node = nullptr;
    // The plane rises from 0 to 24, so a ray from 500 down to -500 crosses it with plenty to
    // spare.
    ASSERT_TRUE(coll->getCollisionPoint(core::line3df(p[0], 500, p[1], p[0], -500, p[1]), s, hit, tri, node));
    EXPECT_EQ(node, terrain);
    // At (117, 263) the plane gives 0.25 * 8.5 + 0.5 * 31.5 = 17.875.
    EXPECT_NEAR(hit.Y, terrain->getHeight(p[0], p[1]), 1e-3) << p[0] << " " << p[1];
  }
}

TEST_F(TerrainSelectorTest, DynamicUpdateFollowsTheDrawnPatches) {
  CTerrainTriangleSelector* s = new CTerrainTriangleSelector(terrain, 0);
  terrain->setTriangleSelector(s);
  // From here the terrain alone keeps s alive.
  s->drop();
  terrain->setDynamicSelectorUpdate(true);
  // From far above every patch is at LOD 3: 8 triangles each.
  ICameraSceneNode* cam = smgr->addCameraSceneNode(nullptr, core::vector3df(132, 1500, 232), core::vector3df(132, 0, 233));
  // The camera is 1500 above the terrain, so the far plane has to lie beyond that for the patches
  // to be drawn. Its target is one unit off in Z, which keeps the view direction from being
  // exactly vertical.
  cam->setFarValue(3000.0f);
  smgr->drawAll();
  // The selector began with LOD 0 and 2048 triangles; after the draw it must match what the node
  // draws, at three indices a triangle.
  EXPECT_EQ(static_cast<u32>(s->getTriangleCount()) * 3, terrain->getIndexCount());
  EXPECT_EQ(s->getTriangleCount(), 4 * 8);
  // Another kind of selector on the node is left alone.
  ITriangleSelector* box = smgr->createTriangleSelectorFromBoundingBox(terrain);
  // This replaces s, whose last known reference was the node's, so s must not be used below.
  terrain->setTriangleSelector(box);
  box->drop();
  terrain->setPosition(core::vector3df(100, 1, 200));
  smgr->drawAll();
  // Two triangles for each of the six box faces, unchanged by the move and the second draw.
  EXPECT_EQ(box->getTriangleCount(), 12);
}

}  // namespace
