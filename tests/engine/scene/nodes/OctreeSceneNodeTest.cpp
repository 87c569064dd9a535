// The octree node: tree sizes, culling against the camera's view and
// each triangle drawn at most once.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "tests/engine/SceneTestSupport.h"
#include "engine/io/CAttributes.h"
#include "engine/scene/meshes/CMeshBuffer.h"
#include "engine/scene/nodes/COctreeSceneNode.h"
#include "engine/scene/manager/CSceneManager.h"
#include "engine/scene/nodes/ICameraSceneNode.h"
#include "engine/scene/meshes/SMesh.h"

namespace {

using namespace vela;
using namespace vela::scene;
using Triangle = std::array<u16, 3>;

// Records the index triples of the draws it receives and ignores the vertices, so a triangle is
// known here by its three indices in drawn order.
class TriangleDriver : public vela_scene_test::RecordingDriver {
 public:
  explicit TriangleDriver(vela_scene_test::Log* log) : RecordingDriver(log) {}
  void drawVertexPrimitiveList(const void*, u32, const void* indices, u32 primCount, video::E_VERTEX_TYPE,
                               video::E_PRIMITIVE_TYPE, video::E_INDEX_TYPE) override {
    ++Calls;
    // The list is read as 16-bit indices in groups of three whatever types are passed in, so the
    // counts below hold for 16-bit triangle lists.
    const u16* idx = static_cast<const u16*>(indices);
    for (u32 i = 0; i < primCount; ++i) Drawn.push_back({idx[i * 3], idx[i * 3 + 1], idx[i * 3 + 2]});
  }
  std::vector<Triangle> Drawn;
  int Calls = 0;
};

// A grid of n x n quads over x, z in [-10, 10], two triangles per quad.
SMesh* makeGrid(u32 n) {
  // The caller owns the returned reference. For n = 20 the mesh has 21 x 21 = 441 vertices and 20
  // x 20 x 2 x 3 = 2400 indices.
  SMesh* mesh = new SMesh();
  SMeshBuffer* mb = new SMeshBuffer();
  for (u32 z = 0; z <= n; ++z)
    for (u32 x = 0; x <= n; ++x)
      mb->Vertices.push_back(video::S3DVertex(-10.f + 20.f * x / n, 0, -10.f + 20.f * z / n, 0, 1, 0,
                                              video::SColor(0xFFFFFFFF), 0, 0));
  for (u32 z = 0; z < n; ++z)
    for (u32 x = 0; x < n; ++x) {
      // For n = 20 the first quad has a = 0, b = 1, c = 21, d = 22 and gives the triangles 0 21 1
      // and 1 21 22. The casts to u16 limit n to 255, where (n + 1) squared is 65536.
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

class OctreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    driver = new TriangleDriver(&log);
    smgr = new CSceneManager(driver, nullptr, nullptr);
    mesh = makeGrid(20);
  }
  void TearDown() override {
    mesh->drop();
    smgr->drop();
    driver->drop();
  }
  // Draws one frame through a temporary camera and returns a copy of what was recorded, so a later
  // call does not change an earlier result. Removing the camera keeps it out of the next call's
  // scene.
  std::vector<Triangle> drawFrom(const core::vector3df& pos, const core::vector3df& target, f32 farValue) {
    ICameraSceneNode* cam = smgr->addCameraSceneNode(nullptr, pos, target);
    cam->setFarValue(farValue);
    driver->Drawn.clear();
    driver->Calls = 0;
    smgr->drawAll();
    cam->remove();
    return driver->Drawn;
  }
  vela_scene_test::Log log;
  TriangleDriver* driver = nullptr;
  CSceneManager* smgr = nullptr;
  SMesh* mesh = nullptr;
};

TEST_F(OctreeTest, NodeCountsFollowTheThreshold) {
  COctreeSceneNode* node = new COctreeSceneNode(smgr->getRootSceneNode(), smgr, -1, 10000);
  node->drop();
  EXPECT_EQ(node->getType(), static_cast<ESCENE_NODE_TYPE>(MAKE_VELA_ID('o', 'c', 't', 'r')));
  EXPECT_EQ(node->getNodeCount(), 0u);
  EXPECT_EQ(node->getMaterialCount(), 0u);
  EXPECT_EQ(node->clone(), nullptr);
  node->setMesh(mesh);
  EXPECT_EQ(node->getNodeCount(), 1u);  // 2400 indices, at or below the threshold
  EXPECT_EQ(node->getMaterialCount(), 1u);
  EXPECT_EQ(node->getBoundingBox(), mesh->getBoundingBox());
  // A quarter of the grid has 10 x 10 quads, about 600 indices, still above 300; a sixteenth has
  // about 150 and is not split further. That makes 1 + 4 + 16 = 21 nodes.
  COctreeSceneNode* split = new COctreeSceneNode(smgr->getRootSceneNode(), smgr, -1, 300);
  split->drop();
  split->setMesh(mesh);
  // The flat grid splits into the four lower octants of the root (the upper ones get nothing),
  // and each of those again into four.
  EXPECT_EQ(split->getNodeCount(), 21u);
  split->setMesh(mesh);  // rebuilt from scratch
  EXPECT_EQ(split->getNodeCount(), 21u);
}

TEST_F(OctreeTest, CullingByTheViewEachTriangleAtMostOnce) {
  COctreeSceneNode* node = new COctreeSceneNode(smgr->getRootSceneNode(), smgr, -1, 60);
  node->drop();
  node->setMesh(mesh);
  ASSERT_GT(node->getNodeCount(), 1u);
  // Works on its own copy because it sorts: equal triples end up side by side, where adjacent_find
  // sees them.
  auto unique = [](std::vector<Triangle> t) {
    std::sort(t.begin(), t.end());
    return std::adjacent_find(t.begin(), t.end()) == t.end();
  };
  // The grid lies 20 to 40 units ahead, far inside the far value, so all 20 x 20 x 2 triangles are
  // expected.
  const std::vector<Triangle> all = drawFrom(core::vector3df(0, 1, -30), core::vector3df(0, 1, 0), 3000);
  EXPECT_EQ(all.size(), 800u);
  EXPECT_TRUE(unique(all));
  EXPECT_EQ(driver->Calls, 1);  // one call per material
  // From the middle of the grid with a far value of 5, the count depends on which tree nodes the
  // view touches, so just its bounds are checked.
  const std::vector<Triangle> part = drawFrom(core::vector3df(0, 1, 0), core::vector3df(0, 1, 1), 5);
  EXPECT_GT(part.size(), 0u);
  EXPECT_LT(part.size(), 800u);
  EXPECT_TRUE(unique(part));
  EXPECT_EQ(node->getDrawnIndexCount(), part.size() * 3);
  // The view reaches from z = -20 to about -25, while the grid starts at z = -10 behind the
  // camera.
  const std::vector<Triangle> away = drawFrom(core::vector3df(0, 1, -20), core::vector3df(0, 1, -30), 5);
  EXPECT_TRUE(away.empty());
}

TEST_F(OctreeTest, AttributesBothWays) {
  COctreeSceneNode* node = new COctreeSceneNode(smgr->getRootSceneNode(), smgr, 4, 128);
  node->drop();
  // Built with other values than the first node (-1 and 512 against 4 and 128), so equal
  // attributes can come from the transfer alone.
  COctreeSceneNode* fresh = new COctreeSceneNode(smgr->getRootSceneNode(), smgr, -1, 512);
  fresh->drop();
  io::CAttributes a, b;
  node->serializeAttributes(&a);
  fresh->deserializeAttributes(&a);
  fresh->serializeAttributes(&b);
  ASSERT_EQ(a.getAttributeCount(), b.getAttributeCount());
  for (u32 i = 0; i < a.getAttributeCount(); ++i)
    EXPECT_EQ(a.getAttributeAsString(static_cast<s32>(i)), b.getAttributeAsString(static_cast<s32>(i)));
  // The node's own two attributes follow the inherited ones, hence the count from the end.
  EXPECT_STREQ(a.getAttributeName(static_cast<s32>(a.getAttributeCount() - 2)), "MinimalPolysPerNode");
  EXPECT_STREQ(a.getAttributeName(static_cast<s32>(a.getAttributeCount() - 1)), "Mesh");
  EXPECT_EQ(b.getAttributeAsInt("MinimalPolysPerNode"), 128);
}

}  // namespace
