/*
 * Checks the shadow volumes a node builds from a mesh and the driver's lights: which lights count,
 * which points come out in which order, and how they reach the driver. A test adds lights, creates
 * a node under the fixture's parent, calls updateShadowVolumes() and reads the volumes, or lets
 * render() pass them to the recording driver. The lights and the parent's transformation must be
 * set before the update, because the volumes are worked out then and kept until the next one.
 * Points are in the parent's space, and a point p is pushed away from the light to p - light x
 * infinity. The parent holds the nodes, while the tests drop their own references to the meshes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/SceneTestSupport.h"
#include "engine/os.h"
#include "engine/scene/nodes/CAnimatedMeshSceneNode.h"
#include "engine/scene/meshes/CDynamicMeshBuffer.h"
#include "engine/scene/meshes/CMeshBuffer.h"
#include "engine/scene/manager/CSceneManager.h"
#include "engine/scene/nodes/CShadowVolumeSceneNode.h"
#include "engine/scene/meshes/SAnimatedMesh.h"
#include "engine/scene/meshes/SMesh.h"

namespace {

using namespace vela;
using scene::CShadowVolumeSceneNode;
using vela_scene_test::Log;
using V = core::vector3df;

// Logs the stencil volumes it is handed and may claim a stencil buffer.
class ShadowDriver : public vela_scene_test::RecordingDriver {
 public:
  explicit ShadowDriver(Log* log) : RecordingDriver(log) {}
  bool queryFeature(video::E_VIDEO_DRIVER_FEATURE f) const override {
    // The stencil buffer is the one feature ever claimed, and a test can switch it off.
    return Stencil && f == video::EVDF_STENCIL_BUFFER;
  }
  void drawStencilShadowVolume(const core::vector3df* points, u32 count, bool zfail) override {
    L->push_back("volume " + std::to_string(count) + (zfail ? " zfail" : " zpass"));
    // A null pointer gives an empty entry instead of a read through it; the log line still shows
    // the count that was passed.
    Volumes.emplace_back(points, points + (points ? count : 0));
  }
  void draw3DTriangle(const core::triangle3df&, video::SColor) override { ++Triangles; }
  bool Stencil = true;
  std::vector<std::vector<V>> Volumes;
  int Triangles = 0;
};

// The order of a, b and c sets the side the triangle faces. The stored vertex normal is +z in
// every case, even for triangles wound to face -z, so tests that expect those to cast a shadow
// rely on the winding.
scene::SMeshBuffer* triangleBuffer(const V& a, const V& b, const V& c) {
  scene::SMeshBuffer* mb = new scene::SMeshBuffer();
  for (const V& p : {a, b, c}) mb->Vertices.push_back(video::S3DVertex(p, V(0, 0, 1), 0xFFFFFFFF, {0, 0}));
  for (u16 i = 0; i < 3; ++i) mb->Indices.push_back(i);
  mb->recalculateBoundingBox();
  return mb;
}

// Takes over the caller's references to the buffers, which then belong to the mesh. The caller
// owns the returned mesh.
scene::SMesh* meshOf(std::initializer_list<scene::IMeshBuffer*> buffers) {
  scene::SMesh* mesh = new scene::SMesh();
  for (scene::IMeshBuffer* mb : buffers) {
    mesh->addMeshBuffer(mb);
    mb->drop();
  }
  mesh->recalculateBoundingBox();
  return mesh;
}

// The triangle (0,0,0) (1,0,0) (0,1,0): its normal is +z.
scene::SMesh* unitTriangle() { return meshOf({triangleBuffer(V(0, 0, 0), V(1, 0, 0), V(0, 1, 0))}); }

void expectPoints(const CShadowVolumeSceneNode::SShadowVolume& sv, const std::vector<V>& want) {
  // A wrong count ends this helper before the loop reads past either list, but the calling test
  // goes on.
  ASSERT_EQ(sv.Count, want.size());
  for (u32 i = 0; i < sv.Count; ++i) EXPECT_TRUE(sv.Points[i].equals(want[i], 1e-4f)) << "point " << i;
}

class ShadowVolumeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    driver = new ShadowDriver(&log);
    smgr = new scene::CSceneManager(driver, nullptr, nullptr);
    parent = new vela_scene_test::TestNode(smgr, smgr, "parent", scene::ESNRP_NONE, nullptr);
    parent->drop();
    mesh = unitTriangle();
  }
  void TearDown() override {
    mesh->drop();
    smgr->drop();
    driver->drop();
  }
  // Adds the light straight to the driver, without a light node. The default radius is large
  // enough to keep the range rule out of tests that are not about it.
  void light(const V& pos, f32 radius = 100.f, bool casts = true) {
    video::SLight l;
    l.Position = pos;
    l.Radius = radius;
    l.CastShadows = casts;
    driver->addDynamicLight(l);
  }
  // A null m stands for the fixture's mesh, so a node without any mesh has to be constructed by
  // hand.
  CShadowVolumeSceneNode* node(bool zfail, f32 infinity = 10.f, const scene::IMesh* m = nullptr) {
    CShadowVolumeSceneNode* n = new CShadowVolumeSceneNode(m ? m : mesh, parent, smgr, 7, zfail, infinity);
    n->drop();  // the parent keeps it
    // The update takes lights into the parent's space through its absolute transformation, which
    // setPosition() and setRotation() alone do not refresh. Tests that move the parent do so
    // before calling node().
    parent->updateAbsolutePosition();
    return n;
  }
  Log log;
  ShadowDriver* driver = nullptr;
  scene::CSceneManager* smgr = nullptr;
  vela_scene_test::TestNode* parent = nullptr;
  scene::SMesh* mesh = nullptr;
};

TEST_F(ShadowVolumeTest, ConstructionDefaults) {
  CShadowVolumeSceneNode* n = node(true);
  EXPECT_EQ(n->getType(), scene::ESNT_SHADOW_VOLUME);
  EXPECT_EQ(n->getID(), 7);
  EXPECT_EQ(n->getAutomaticCulling(), 0);
  // The box is a fixed cube from -1 to 1 and not the mesh's own, which spans 0 to 1 in x and y.
  EXPECT_TRUE(n->getBoundingBox().MinEdge.equals(V(-1, -1, -1)));
  EXPECT_TRUE(n->getBoundingBox().MaxEdge.equals(V(1, 1, 1)));
  EXPECT_EQ(n->clone(), nullptr);
  EXPECT_EQ(n->getShadowVolumeCount(), 0u);
}

TEST_F(ShadowVolumeTest, UnlitTriangleGivesAnEmptyVolume) {
  // The +z normal points towards this light, and such a triangle counts as unlit: shadows are cast
  // by triangles whose normal points away from the light. The volume entry is made all the same,
  // with room for 15 points (5 for each of the 3 indices) and none used.
  light(V(0, 0, 1));
  CShadowVolumeSceneNode* n = node(false);
  n->updateShadowVolumes();
  ASSERT_EQ(n->getShadowVolumeCount(), 1u);
  EXPECT_EQ(n->getShadowVolume(0).Count, 0u);
  EXPECT_EQ(n->getShadowVolume(0).Size, 15u);
}

TEST_F(ShadowVolumeTest, LitTriangleFillsItsCapacityInBothModes) {
  light(V(0, 0, -1));
  const V a(0, 0, 0), b(1, 0, 0), c(0, 1, 0);
  // Subtracting s moves a point away from the light: a - s is (0, 0, 10), on the far side of the
  // triangle.
  const V s(0, 0, -10);  // light x infinity
  // z-pass: the first two of the three sides fit in 15 points.
  CShadowVolumeSceneNode* pass = node(false);
  pass->updateShadowVolumes();
  ASSERT_EQ(pass->getShadowVolumeCount(), 1u);
  EXPECT_EQ(pass->getShadowVolume(0).Size, 15u);
  // A side from p to q takes six points, the triangles p, q, p - s and q, q - s, p - s. Two sides
  // make 12, and a third would need 18, more than the 15 available.
  expectPoints(pass->getShadowVolume(0), {a, b, a - s, b, b - s, a - s, b, c, b - s, c, c - s, b - s});
  // z-fail: front cap a c b, back cap, then the first side.
  CShadowVolumeSceneNode* fail = node(true);
  fail->updateShadowVolumes();
  ASSERT_EQ(fail->getShadowVolumeCount(), 1u);
  // The caps take 3 + 3 points and the first side 6, which makes 12 again; a second side would
  // need 18.
  expectPoints(fail->getShadowVolume(0), {a, c, b, a - s, b - s, c - s, a, b, a - s, b, b - s, a - s});
}

TEST_F(ShadowVolumeTest, LightRangeAndCastFlag) {
  struct Case {
    V pos;
    f32 radius;
    bool casts;
    u32 volumes;
  };
  // A light counts up to and including twice its radius: 10 against 2 x 5 is in, 10.01 is out. The
  // last case measures the straight distance, the length of (3, 4, 0) being 5 = 2 x 2.5.
  const Case cases[] = {
      {V(0, 0, -10), 5.f, true, 1},      // exactly twice the radius
      {V(0, 0, -10.01f), 5.f, true, 0},  // just beyond
      {V(0, 0, -1), 5.f, false, 0},      // casts no shadow
      {V(3, 4, 0), 2.5f, true, 1},       // 5 away, radius 2.5
  };
  for (const Case& k : cases) {
    // Nodes of earlier rounds stay under the parent, but just the new one is updated, so clearing
    // the lights is enough to separate the cases.
    driver->deleteAllDynamicLights();
    light(k.pos, k.radius, k.casts);
    CShadowVolumeSceneNode* n = node(false);
    n->updateShadowVolumes();
    EXPECT_EQ(n->getShadowVolumeCount(), k.volumes) << k.pos.Z << " r " << k.radius;
  }
}

TEST_F(ShadowVolumeTest, TwoLightsTwoVolumesInOrderAndEntriesStay) {
  light(V(0, 0, -1));
  light(V(0, 0, -2));
  // With an infinity of 1 the pushed point is a minus the light position itself, which tells the
  // two lights apart by their z.
  CShadowVolumeSceneNode* n = node(false, 1.f);
  n->updateShadowVolumes();
  ASSERT_EQ(n->getShadowVolumeCount(), 2u);
  // Third point of each volume: a - light.
  EXPECT_TRUE(n->getShadowVolume(0).Points[2].equals(V(0, 0, 1)));
  EXPECT_TRUE(n->getShadowVolume(1).Points[2].equals(V(0, 0, 2)));
  const V* firstPoints = n->getShadowVolume(0).Points;

  driver->deleteAllDynamicLights();
  light(V(0, 0, -3));
  n->updateShadowVolumes();
  // The count follows the lights of the last update, while the second entry stays allocated for
  // later use. Code that walks the volumes has to stop at the count, not at the capacity.
  EXPECT_EQ(n->getShadowVolumeCount(), 1u);
  EXPECT_EQ(n->getShadowVolumeCapacity(), 2u);
  EXPECT_EQ(n->getShadowVolume(0).Points, firstPoints);  // reused, not reallocated
  EXPECT_TRUE(n->getShadowVolume(0).Points[2].equals(V(0, 0, 3)));
}

TEST_F(ShadowVolumeTest, SecondBufferIndicesShiftAndIndicesUse32Bits) {
  scene::SMesh* two = meshOf({triangleBuffer(V(0, 0, 0), V(1, 0, 0), V(0, 1, 0)),
                              triangleBuffer(V(0, 0, 5), V(1, 0, 5), V(0, 1, 5))});
  CShadowVolumeSceneNode* n = node(false, 10.f, two);
  // There is no light yet: vertices and indices are collected from the mesh regardless. The second
  // buffer's 0 1 2 become 3 4 5, shifted by the three vertices before them.
  n->updateShadowVolumes();
  ASSERT_EQ(n->getIndexCount(), 6u);
  EXPECT_EQ(n->getVertexCount(), 6u);
  const u32 want[] = {0, 1, 2, 3, 4, 5};
  for (u32 i = 0; i < 6; ++i) EXPECT_EQ(n->getIndices()[i], want[i]);
  two->drop();

  // 65536 vertices before a triangle: its indices pass 65535 without wrapping to the first buffer.
  scene::SMeshBuffer* big = new scene::SMeshBuffer();
  // This buffer has vertices but no indices, so it adds no triangle and merely pushes the next
  // buffer's indices up by 65536.
  big->Vertices.set_used(65536);
  for (u32 i = 0; i < 65536; ++i) big->Vertices[i] = video::S3DVertex(V(-7, -7, -7), V(0, 0, 1), 0, {0, 0});
  scene::SMesh* large = meshOf({big, triangleBuffer(V(0, 0, 9), V(0, 1, 9), V(1, 0, 9))});
  light(V(0, 0, 20), 100.f);
  CShadowVolumeSceneNode* m = node(false, 1.f, large);
  m->updateShadowVolumes();
  EXPECT_EQ(m->getIndices()[0], 65536u);
  EXPECT_EQ(m->getIndices()[2], 65538u);
  ASSERT_EQ(m->getShadowVolumeCount(), 1u);
  ASSERT_GT(m->getShadowVolume(0).Count, 0u);
  // An index cut to 16 bits would turn 65536 into 0 and give the filler vertex (-7, -7, -7)
  // instead.
  EXPECT_TRUE(m->getShadowVolume(0).Points[0].equals(V(0, 0, 9)));
  large->drop();
}

TEST_F(ShadowVolumeTest, ThirtyTwoBitBuffersAndBadIndices) {
  scene::CDynamicMeshBuffer* mb = new scene::CDynamicMeshBuffer(video::EVT_STANDARD, video::EIT_32BIT);
  for (const V& p : {V(0, 0, 0), V(0, 1, 0), V(1, 0, 0)})
    mb->getVertexBuffer().push_back(video::S3DVertex(p, V(0, 0, -1), 0, {0, 0}));
  // One good triangle, then one reaching past the vertices, which is skipped.
  for (u32 i : {0u, 1u, 2u, 0u, 1u, 70000u}) mb->getIndexBuffer().push_back(i);
  scene::SMesh* m = meshOf({mb});
  light(V(0, 0, 1));
  CShadowVolumeSceneNode* n = node(false, 1.f, m);
  n->updateShadowVolumes();
  // The index past the vertices is still copied and counted. It is left out later, when the
  // triangles are turned into volumes, so the capacity is 5 x 6 = 30 although one triangle
  // contributes.
  EXPECT_EQ(n->getIndexCount(), 6u);
  EXPECT_EQ(n->getIndices()[5], 70000u);
  ASSERT_EQ(n->getShadowVolumeCount(), 1u);
  EXPECT_EQ(n->getShadowVolume(0).Size, 30u);
  // Here all three sides fit, 3 x 6 = 18 out of 30, unlike the lone triangle with its 15.
  EXPECT_EQ(n->getShadowVolume(0).Count, 18u);  // three sides of the one valid triangle
  m->drop();
}

TEST_F(ShadowVolumeTest, ZeroLightVectorDecidesAgainstATinyVectorAndDoesNotExtrude) {
  // The light sits at the parent's origin, so its vector has no direction to test a triangle
  // against.
  light(V(0, 0, 0));
  // Normal -z: lit against (1e-4, 1e-4, 1e-4).
  scene::SMesh* facing = meshOf({triangleBuffer(V(0, 0, 0), V(0, 1, 0), V(1, 0, 0))});
  CShadowVolumeSceneNode* n = node(false, 10.f, facing);
  n->updateShadowVolumes();
  const CShadowVolumeSceneNode::SShadowVolume& sv = n->getShadowVolume(0);
  ASSERT_EQ(sv.Count, 12u);
  // The tiny vector serves just to decide whether the triangle is lit. The extrusion uses the zero
  // vector, so the pushed points fall on the original ones.
  EXPECT_TRUE(sv.Points[2].equals(sv.Points[0]));  // p1 - 0
  facing->drop();
  // The +z triangle is unlit against it.
  CShadowVolumeSceneNode* u = node(false, 10.f);
  u->updateShadowVolumes();
  EXPECT_EQ(u->getShadowVolume(0).Count, 0u);
}

TEST_F(ShadowVolumeTest, LightIsTakenIntoTheParentsSpace) {
  parent->setPosition(V(5, 0, 0));
  parent->setRotation(V(0, 0, 90));
  // Seen from the parent at (5, 0, 0) the light is at (0, 0, -1), and the turn about z leaves a
  // point on that axis where it is. The expected points are thus those of an unmoved triangle,
  // pushed by +1 in z; without the translation they would slant along x.
  light(V(5, 0, -1));
  CShadowVolumeSceneNode* n = node(false, 1.f);
  n->updateShadowVolumes();
  ASSERT_EQ(n->getShadowVolumeCount(), 1u);
  expectPoints(n->getShadowVolume(0), {V(0, 0, 0), V(1, 0, 0), V(0, 0, 1), V(1, 0, 0), V(1, 0, 1), V(0, 0, 1),
                                       V(1, 0, 0), V(0, 1, 0), V(1, 0, 1), V(0, 1, 0), V(0, 1, 1), V(1, 0, 1)});
}

TEST_F(ShadowVolumeTest, WithoutMeshNothingIsBuiltOrDrawn) {
  light(V(0, 0, -1));
  CShadowVolumeSceneNode* n = new CShadowVolumeSceneNode(nullptr, parent, smgr, -1, true, 10.f);
  n->drop();
  n->updateShadowVolumes();
  EXPECT_EQ(n->getShadowVolumeCount(), 0u);
  log.clear();
  n->render();
  // Not even the world transformation is set when there is nothing to draw.
  EXPECT_TRUE(log.empty());
}

TEST_F(ShadowVolumeTest, SetShadowMeshReferences) {
  CShadowVolumeSceneNode* n = node(true);
  const s32 refs = mesh->getReferenceCount();
  // Setting the mesh the node already has must leave the count alone, and must not let it reach
  // zero on the way.
  n->setShadowMesh(mesh);
  EXPECT_EQ(mesh->getReferenceCount(), refs);
  scene::SMesh* other = unitTriangle();
  n->setShadowMesh(other);
  EXPECT_EQ(mesh->getReferenceCount(), refs - 1);
  // One reference is the test's and one the node's; setting null below gives the node's back.
  EXPECT_EQ(other->getReferenceCount(), 2);
  n->setShadowMesh(nullptr);
  EXPECT_EQ(other->getReferenceCount(), 1);
  other->drop();
}

TEST_F(ShadowVolumeTest, RenderHandsEveryVolumeToTheDriverAndTheSceneShadesOnce) {
  light(V(0, 0, -1));
  light(V(0, 0, 1));
  parent->setPosition(V(2, 0, 0));
  CShadowVolumeSceneNode* n = node(true);
  n->updateShadowVolumes();
  log.clear();
  n->render();
  // The lights are on opposite sides, so the first volume has 12 points and the second none. The
  // empty one is handed over too, and the world matrix is set once before both.
  const Log want = {"setTransform 1", "volume 12 zfail", "volume 0 zfail"};
  EXPECT_EQ(log, want);
  EXPECT_TRUE(driver->Matrices[video::ETS_WORLD].getTranslation().equals(V(2, 0, 0)));
  EXPECT_EQ(driver->Triangles, 0);
  n->setDebugDataVisible(scene::EDS_MESH_WIRE_OVERLAY);
  n->render();
  // The 12 points of the first volume make 4 triangles and the empty volume adds none. Without the
  // debug flag no triangle was drawn.
  EXPECT_EQ(driver->Triangles, 4);

  // Through the scene: the shadow pass, then one stencil shading.
  n->setDebugDataVisible(0);
  log.clear();
  // The volumes from the update above are drawn as they stand: drawing this node does not rebuild
  // them, so there are still two although the scene clears the driver's lights.
  smgr->drawAll();
  int volumes = 0, shades = 0;
  for (const std::string& s : log) {
    // rfind with position 0 tests whether the entry starts with the word; the comparison adds 0 or
    // 1.
    volumes += s.rfind("volume", 0) == 0;
    shades += s == "drawStencilShadow";
  }
  EXPECT_EQ(volumes, 2);
  EXPECT_EQ(shades, 1);
  n->setVisible(false);
  log.clear();
  // With the node hidden the shading is skipped as well, not just the volumes.
  smgr->drawAll();
  for (const std::string& s : log) EXPECT_NE(s, "drawStencilShadow");
}

TEST_F(ShadowVolumeTest, AnimatedMeshNodeOwnsOneShadowAndUpdatesItWhenDrawn) {
  // The timer is shared by the whole process. It is held at 0 so that the mesh is animated for a
  // fixed time, and started again at the end for the tests that follow.
  os::Timer::stopTimer();
  os::Timer::setTime(0);
  scene::SAnimatedMesh* am = new scene::SAnimatedMesh(mesh);
  scene::IAnimatedMeshSceneNode* an = smgr->addAnimatedMeshSceneNode(am, nullptr, -1, V(0, 0, 0), V(0, 0, 0), V(1, 1, 1), false);
  ASSERT_NE(an, nullptr);
  driver->Stencil = false;
  // Without a stencil buffer no shadow node is made, and the caller gets null.
  EXPECT_EQ(an->addShadowVolumeSceneNode(), nullptr);
  driver->Stencil = true;
  scene::IShadowVolumeSceneNode* sh = an->addShadowVolumeSceneNode(nullptr, 3, false, 10.f);
  ASSERT_NE(sh, nullptr);
  // A second call returns the shadow that exists and does not replace it, even though its
  // arguments differ.
  EXPECT_EQ(an->addShadowVolumeSceneNode(), sh);
  EXPECT_EQ(sh->getParent(), an);
  EXPECT_EQ(sh->getID(), 3);
  // A null mesh argument means the node's own animated mesh casts the shadow.
  EXPECT_EQ(static_cast<CShadowVolumeSceneNode*>(sh)->getShadowMesh(), am);
  // The scene clears the driver's lights and lets light nodes add theirs.
  (new vela_scene_test::TestNode(smgr, smgr, "lamp", scene::ESNRP_LIGHT, nullptr, V(0, 0, -1)))->drop();
  // No update is called by hand: drawing the animated node has to refresh its shadow first, in the
  // same frame and after the lamp has added its light.
  smgr->drawAll();
  EXPECT_EQ(static_cast<CShadowVolumeSceneNode*>(sh)->getShadowVolumeCount(), 1u);
  int volumes = 0;
  for (const std::string& s : log) volumes += s == "volume 12 zpass";
  EXPECT_EQ(volumes, 1);
  an->remove();
  am->drop();
  os::Timer::startTimer();
}

}  // namespace
