// The water surface node: heights over time from the source mesh, the working
// copy, attributes and clones.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/engine/SceneTestSupport.h"
#include "engine/io/CAttributes.h"
#include "engine/scene/meshes/CMeshBuffer.h"
#include "engine/scene/manager/CSceneManager.h"
#include "engine/scene/shapes/CWaterSurfaceSceneNode.h"
#include "engine/scene/meshes/SMesh.h"

namespace {

using namespace vela;
using namespace vela::scene;

class WaterTest : public ::testing::Test {
 protected:
  // Builds a flat 10 x 10 square at height 1. X and Z change separately from vertex to vertex, so
  // the sine along X and the cosine along Z can be told apart.
  void SetUp() override {
    driver = new vela_scene_test::RecordingDriver(&log);
    smgr = new CSceneManager(driver, nullptr, nullptr);
    mesh = new SMesh();
    SMeshBuffer* mb = new SMeshBuffer();
    const f32 xs[] = {0, 10, 0, 10};
    const f32 zs[] = {0, 0, 10, 10};
    for (int i = 0; i < 4; ++i)
      mb->Vertices.push_back(video::S3DVertex(xs[i], 1.0f, zs[i], 0, 1, 0, video::SColor(0xFFFFFFFF), 0, 0));
    for (u16 i : {0, 1, 2, 1, 3, 2}) mb->Indices.push_back(i);
    // Has to come before the mesh's own box is calculated, as that one is put together from the
    // boxes of its buffers.
    mb->recalculateBoundingBox();
    mesh->addMeshBuffer(mb);
    mb->drop();
    mesh->recalculateBoundingBox();
  }
  void TearDown() override {
    mesh->drop();
    smgr->drop();
    driver->drop();
  }
  vela_scene_test::Log log;
  vela_scene_test::RecordingDriver* driver = nullptr;
  CSceneManager* smgr = nullptr;
  SMesh* mesh = nullptr;
};

TEST_F(WaterTest, HeightsOverTimeFromTheSourceMesh) {
  CWaterSurfaceSceneNode* water =
      new CWaterSurfaceSceneNode(2.0f, 300.0f, 10.0f, mesh, smgr->getRootSceneNode(), smgr, -1);
  water->drop();
  EXPECT_EQ(water->getType(), static_cast<ESCENE_NODE_TYPE>(MAKE_VELA_ID('w', 'a', 't', 'r')));
  EXPECT_EQ(water->getSourceMesh(), mesh);
  ASSERT_NE(water->getMesh(), mesh);
  // The fixture holds one reference and the node one, because the node needs the source for each
  // new frame.
  EXPECT_EQ(mesh->getReferenceCount(), 2);
  struct Case {
    u32 t;
    // The last case goes back in time, from 3000 to 1000. The height must depend on the given time
    // alone, not on the frame before.
    u32 vertex;
  } cases[] = {{0, 0}, {0, 3}, {150, 1}, {450, 2}, {3000, 3}, {1000, 0}};
  for (const Case& c : cases) {
    water->OnAnimate(c.t);
    const core::vector3df& p = mesh->getMeshBuffer(0)->getPosition(c.vertex);
    // The speed is a divisor: 300 is the time for one radian. At time 150 the phase is 0.5, and
    // vertex 1 at (10, 0) gets 1 + 2 * sin(1.5) + 2 * cos(0.5), about 4.75.
    const f32 phase = static_cast<f32>(c.t) / 300.0f;
    const f32 want = p.Y + std::sin(p.X / 10.0f + phase) * 2.0f + std::cos(p.Z / 10.0f + phase) * 2.0f;
    EXPECT_FLOAT_EQ(water->getMesh()->getMeshBuffer(0)->getPosition(c.vertex).Y, want) << c.t;
    // The waves move vertices up and down only.
    EXPECT_FLOAT_EQ(water->getMesh()->getMeshBuffer(0)->getPosition(c.vertex).X, p.X);
    EXPECT_FLOAT_EQ(p.Y, 1.0f);  // the source never moves
  }
  water->OnAnimate(0);
  EXPECT_FLOAT_EQ(water->getMesh()->getMeshBuffer(0)->getPosition(0).Y, 3.0f);  // sin 0 + cos 0 = 1
  // A clone is a plain mesh node that shows the copy and does not animate.
  ISceneNode* c = water->clone();
  EXPECT_EQ(c->getType(), ESNT_MESH);
  c->remove();
}

TEST_F(WaterTest, ZeroSpeedIsAStillSurface) {
  CWaterSurfaceSceneNode* water =
      new CWaterSurfaceSceneNode(2.0f, 0.0f, 10.0f, mesh, smgr->getRootSceneNode(), smgr, -1);
  water->drop();
  // With a speed of 0 a plain division gives 0 / 0 at time 0 and infinity later, and the sine of
  // either is not a number. The phase has to count as 0 instead.
  for (u32 t : {0u, 16u, 5000u}) {
    water->OnAnimate(t);
    for (u32 v = 0; v < 4; ++v) {
      const core::vector3df& p = mesh->getMeshBuffer(0)->getPosition(v);
      const f32 y = water->getMesh()->getMeshBuffer(0)->getPosition(v).Y;
      ASSERT_FALSE(std::isnan(y)) << t << " " << v;
      EXPECT_FLOAT_EQ(y, p.Y + std::sin(p.X / 10.0f) * 2.0f + std::cos(p.Z / 10.0f) * 2.0f) << t << " " << v;
    }
  }
}

TEST_F(WaterTest, AttributesKeepOneCopyOfTheSource) {
  CWaterSurfaceSceneNode* water =
      new CWaterSurfaceSceneNode(0.5f, 100.0f, 4.0f, mesh, smgr->getRootSceneNode(), smgr, 3);
  water->drop();
  io::CAttributes a, b;
  water->serializeAttributes(&a);
  // The node's own attributes come before the base ones, and in the order length, speed, height,
  // the reverse of the constructor's.
  EXPECT_STREQ(a.getAttributeName(0), "WaveLength");
  EXPECT_STREQ(a.getAttributeName(1), "WaveSpeed");
  EXPECT_STREQ(a.getAttributeName(2), "WaveHeight");
  // Reading the node's own attributes back must keep the original mesh as the source. If the moved
  // copy became the source, waves would pile up on waves; the count of 2 shows that no extra
  // reference is left either.
  water->deserializeAttributes(&a);
  EXPECT_EQ(water->getSourceMesh(), mesh);
  EXPECT_NE(water->getMesh(), mesh);
  EXPECT_EQ(mesh->getReferenceCount(), 2);
  water->serializeAttributes(&b);
  ASSERT_EQ(a.getAttributeCount(), b.getAttributeCount());
  for (u32 i = 0; i < a.getAttributeCount(); ++i)
    EXPECT_EQ(a.getAttributeAsString(static_cast<s32>(i)), b.getAttributeAsString(static_cast<s32>(i)));
  // Zero height: the copy keeps the source heights.
  io::CAttributes flat;
  flat.addFloat("WaveLength", 4.0f);
  flat.addFloat("WaveSpeed", 100.0f);
  flat.addFloat("WaveHeight", 0.0f);
  water->deserializeAttributes(&flat);
  water->OnAnimate(777);
  // With no wave height the time does not matter, and the earlier waves must be gone from the
  // copy.
  for (u32 j = 0; j < 4; ++j) EXPECT_FLOAT_EQ(water->getMesh()->getMeshBuffer(0)->getPosition(j).Y, 1.0f);
  // A node without a mesh animates nothing and draws nothing.
  CWaterSurfaceSceneNode* empty = new CWaterSurfaceSceneNode(1, 1, 1, nullptr, smgr->getRootSceneNode(), smgr, -1);
  empty->drop();
  empty->OnAnimate(10);
  EXPECT_EQ(empty->getMesh(), nullptr);
  // Setting a mesh later does the same as the constructor: the given mesh becomes the source and
  // the node shows a copy of it.
  empty->setMesh(mesh);
  EXPECT_EQ(empty->getSourceMesh(), mesh);
  EXPECT_NE(empty->getMesh(), mesh);
}

}  // namespace
