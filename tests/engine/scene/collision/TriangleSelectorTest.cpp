/*
 * Checks that triangle selectors over meshes, an octree, a node's box, a billboard and a group of
 * selectors hand out the right triangles, in the right order, and name the right scene node. Each
 * test builds its geometry in memory, queries a selector into a caller-sized array and compares
 * the result with positions worked out by hand or with a plain search through the triangles.
 * Objects are reference counted, so the tests drop what they create once the selector has been
 * queried. The random meshes and queries use fixed seeds, which keeps runs repeatable.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "tests/engine/MeshLoaderTestSupport.h"
#include "engine/scene/nodes/CAnimatedMeshSceneNode.h"
#include "engine/scene/loaders/CMD2MeshFileLoader.h"
#include "engine/scene/meshes/CMeshBuffer.h"
#include "engine/scene/manager/CSceneManager.h"
#include "engine/video/drivers/CNullDriver.h"
#include "engine/scene/collision/CMetaTriangleSelector.h"
#include "engine/scene/collision/COctreeTriangleSelector.h"
#include "engine/scene/collision/CTriangleBBSelector.h"
#include "engine/scene/collision/CTriangleBillboardSelector.h"
#include "engine/scene/shapes/IBillboardSceneNode.h"
#include "engine/scene/collision/CTriangleSelector.h"
#include "engine/scene/nodes/ISceneNode.h"
#include "engine/scene/meshes/SMesh.h"
#include "tests/engine/TriangleSoupMesh.h"

using namespace vela;
using namespace vela::scene;
using core::triangle3df;
using core::vector3df;

namespace {

// A mesh of n small random triangles inside the cube (-10, 10), plus one big
// triangle through the centre when asked.
SMesh* randomMesh(u32 n, u32 seed, bool crossing = false) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> pos(-10.f, 10.f), off(-0.6f, 0.6f);
  std::vector<triangle3df> tris;
  for (u32 i = 0; i < n; ++i) {
    const vector3df c(pos(rng), pos(rng), pos(rng));
    vector3df p[3];
    // Corners lie within 0.6 of c on each axis, so a triangle is at most 1.2 wide, small enough to
    // sink below the octree's root.
    for (int k = 0; k < 3; ++k) p[k] = c + vector3df(off(rng), off(rng), off(rng));
    tris.push_back(triangle3df(p[0], p[1], p[2]));
  }
  // Appended last, so the octree test can pick it out as every.back().
  if (crossing) tris.push_back(triangle3df(vector3df(-9, -9, 0), vector3df(9, -9, 0), vector3df(0, 9, 0)));
  return vela_scene_test::triangleSoupMesh(tris);
}

// Sizes the array by the selector's own count, then cuts it to the number reported as written. The
// count starts at 0 because a selector may return without setting it, as the box selector without
// a node does.
std::vector<triangle3df> all(const ITriangleSelector& s) {
  std::vector<triangle3df> out(static_cast<size_t>(s.getTriangleCount()));
  s32 n = 0;
  s.getTriangles(out.data(), static_cast<s32>(out.size()), n);
  out.resize(static_cast<size_t>(n));
  return out;
}

bool contains(const std::vector<triangle3df>& v, const triangle3df& t) { return std::find(v.begin(), v.end(), t) != v.end(); }

core::aabbox3df boxOf(const triangle3df& t) {
  // Starts from a corner rather than from a default box, so no point outside the triangle can
  // widen the result.
  core::aabbox3df b(t.pointA, t.pointA);
  b.addInternalPoint(t.pointB);
  b.addInternalPoint(t.pointC);
  return b;
}

TEST(EngineTriangleSelector, MeshSelectorCopiesAndCuts) {
  SMesh* mesh = randomMesh(10, 1);
  CTriangleSelector s(mesh, nullptr);
  EXPECT_EQ(s.getTriangleCount(), 10);
  std::vector<triangle3df> out(4);
  // Starts at a value no query reports, so the check below proves that the count was written.
  s32 n = -1;
  s.getTriangles(out.data(), 4, n);
  EXPECT_EQ(n, 4);
  const IMeshBuffer* b = mesh->getMeshBuffer(0);
  EXPECT_EQ(out[0], triangle3df(b->getPosition(0), b->getPosition(1), b->getPosition(2)));
  // Triangles in this mesh share no vertices: triangle 3 starts at vertex 3 * 3 = 9.
  EXPECT_EQ(out[3].pointA, b->getPosition(9));
  core::CMatrix4 shift;
  shift.setTranslation(vector3df(0, 5, 0));
  s.getTriangles(out.data(), 1, n, &shift);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(out[0].pointA, b->getPosition(0) + vector3df(0, 5, 0));
  mesh->drop();
}

// Stand-in node: a box and an absolute transformation.
class BoxNode : public ISceneNode {
 public:
  // The three side lengths differ, so a selector that swaps axes gives wrong corners instead of
  // passing by symmetry.
  BoxNode() : ISceneNode(nullptr, nullptr) { Box = core::aabbox3df(0, 0, 0, 1, 2, 3); }
  void render() override {}
  const core::aabbox3df& getBoundingBox() const override { return Box; }
  core::aabbox3df Box;
};

TEST(EngineTriangleSelector, BoundingBoxSelectorCornerOrder) {
  BoxNode* node = new BoxNode();
  node->setPosition(vector3df(10, 0, 0));
  // setPosition alone leaves the absolute transformation as it was; without this call the expected
  // x of 10 and 11 would come out as 0 and 1.
  node->updateAbsolutePosition();
  CTriangleBBSelector s(node);
  EXPECT_EQ(s.getTriangleCount(), 12);
  std::vector<triangle3df> t = all(s);
  ASSERT_EQ(t.size(), 12u);
  // (c3, c0, c2): c3 = (min x, max y, max z).
  EXPECT_EQ(t[0], triangle3df(vector3df(10, 2, 3), vector3df(10, 0, 0), vector3df(10, 0, 3)));
  EXPECT_EQ(t[11], triangle3df(vector3df(10, 0, 0), vector3df(11, 0, 0), vector3df(11, 0, 3)));
  EXPECT_EQ(s.getSceneNodeForTriangle(5), node);
  node->drop();

  // With no node the query leaves the caller's count alone, so 77 survives. Callers must set the
  // count themselves beforehand.
  CTriangleBBSelector none(nullptr);
  s32 n = 77;
  triangle3df out[12];
  none.getTriangles(out, 12, n);
  EXPECT_EQ(n, 77);
}

// The octree may return extra triangles, since it picks by its nodes' boxes. The test therefore
// asks only that nothing the brute-force search finds is missing, never that the two sets are
// equal.
TEST(EngineTriangleSelector, OctreeFindsEveryBruteForceTriangle) {
  SMesh* mesh = randomMesh(10000, 7, true);
  CTriangleSelector flat(mesh, nullptr);
  COctreeTriangleSelector tree(mesh, nullptr, 32);
  EXPECT_GT(tree.getNodeCount(), 8);
  const std::vector<triangle3df> every = all(flat);
  ASSERT_EQ(every.size(), 10001u);
  std::vector<triangle3df> out(every.size());
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> pos(-11.f, 11.f), size(0.1f, 4.f);
  for (int q = 0; q < 50; ++q) {
    const vector3df c(pos(rng), pos(rng), pos(rng));
    const f32 h = size(rng);
    const core::aabbox3df box(c - vector3df(h, h, h), c + vector3df(h, h, h));
    s32 n = 0;
    tree.getTriangles(out.data(), static_cast<s32>(out.size()), n, box);
    std::vector<triangle3df> got(out.begin(), out.begin() + n);
    for (const triangle3df& t : every)
      if (boxOf(t).intersectsWithBox(box)) {
        ASSERT_TRUE(contains(got, t)) << q;
      }
    // The crossing triangle stays in the root and comes with any box meeting the root.
    EXPECT_TRUE(contains(got, every.back()));

    // Runs from below the cube to above it in z, so the line passes through the mesh's depth
    // instead of ending inside it.
    const core::line3df line(vector3df(pos(rng), pos(rng), -12.f), vector3df(pos(rng), pos(rng), 12.f));
    tree.getTriangles(out.data(), static_cast<s32>(out.size()), n, line);
    got.assign(out.begin(), out.begin() + n);
    vector3df hit;
    for (const triangle3df& t : every)
      if (t.getIntersectionWithLimitedLine(line, hit)) {
        ASSERT_TRUE(contains(got, t)) << q;
      }
  }
  // A small array takes only what fits.
  s32 n = 0;
  // The box encloses the whole mesh, so only the array size of 5 can limit the count.
  tree.getTriangles(out.data(), 5, n, core::aabbox3df(-20, -20, -20, 20, 20, 20));
  EXPECT_EQ(n, 5);
  mesh->drop();
}

TEST(EngineTriangleSelector, OctreeSplitsPlanesButNotPoints) {
  SMeshBuffer* b = new SMeshBuffer();
  for (u32 i = 0; i < 40; ++i) {
    for (int k = 0; k < 3; ++k) {
      video::S3DVertex v;
      // Lays 40 triangles out as 8 columns by 5 rows in the plane y = 0. For i = 10 the column is
      // 2 and the row 1, giving corners (2, 0, 1), (3, 0, 1) and (2, 0, 2).
      v.Pos = vector3df(static_cast<f32>(i % 8) + (k == 1), 0.f, static_cast<f32>(i / 8) + (k == 2));
      b->Vertices.push_back(v);
      b->Indices.push_back(static_cast<u16>(b->Vertices.size() - 1));
    }
  }
  SMesh* plane = new SMesh();
  plane->addMeshBuffer(b);
  b->drop();
  COctreeTriangleSelector planeTree(plane, nullptr, 4);
  EXPECT_GT(planeTree.getNodeCount(), 1);
  // The buffer is still alive after its drop because the mesh holds a reference. With every corner
  // on one point no split can separate the triangles, so the new tree must stop at its root
  // although 40 exceeds the limit of 4.
  for (u32 i = 0; i < b->Vertices.size(); ++i) b->Vertices[i].Pos = vector3df(1, 2, 3);
  COctreeTriangleSelector pointTree(plane, nullptr, 4);
  EXPECT_EQ(pointTree.getNodeCount(), 1);
  plane->drop();
}

TEST(EngineTriangleSelector, MetaSelectorOrderAndNodes) {
  BoxNode* na = new BoxNode();
  BoxNode* nb = new BoxNode();
  SMesh* ma = randomMesh(10, 1);
  SMesh* mb = randomMesh(5, 2);
  CTriangleSelector* a = new CTriangleSelector(ma, na);
  CTriangleSelector* b = new CTriangleSelector(mb, nb);
  CMetaTriangleSelector meta;
  EXPECT_EQ(meta.getSceneNodeForTriangle(0), nullptr);
  meta.addTriangleSelector(a);
  meta.addTriangleSelector(b);
  // A null selector is accepted and adds nothing: the count stays 10 + 5 = 15.
  meta.addTriangleSelector(nullptr);
  EXPECT_EQ(meta.getTriangleCount(), 15);
  EXPECT_EQ(meta.getSceneNodeForTriangle(3), na);
  // Indices run on through the selectors in the order added: 12 is past the first ten, so it is
  // triangle 2 of b.
  EXPECT_EQ(meta.getSceneNodeForTriangle(12), nb);
  // An index past the total of 15 falls back to the first selector's node rather than to null.
  EXPECT_EQ(meta.getSceneNodeForTriangle(20), na);
  std::vector<triangle3df> out(12);
  s32 n = 0;
  meta.getTriangles(out.data(), 12, n);
  EXPECT_EQ(n, 12);
  // Selector a fills slots 0 to 9, leaving two of the twelve for b, whose first triangle lands in
  // slot 10.
  EXPECT_EQ(out[10], all(*b)[0]);
  CTriangleSelector stranger(ma, nullptr);
  EXPECT_FALSE(meta.removeTriangleSelector(&stranger));
  EXPECT_EQ(meta.getTriangleCount(), 15);
  EXPECT_TRUE(meta.removeTriangleSelector(a));
  EXPECT_EQ(meta.getTriangleCount(), 5);
  meta.removeAllTriangleSelectors();
  EXPECT_EQ(meta.getTriangleCount(), 0);
  // The group gave up only its own references, so the test's are still there to drop.
  a->drop();
  b->drop();
  ma->drop();
  mb->drop();
  na->drop();
  nb->drop();
}

}  // namespace

namespace {

TEST(EngineTriangleSelector, AnimatedSelectorFollowsTheFrame) {
  video::CNullDriver* driver = video::createNullDriver(nullptr, core::dimension2d<u32>(8, 8));
  CSceneManager* smgr = new CSceneManager(driver, nullptr, nullptr);
  vela_mesh_test::Md2Spec spec;
  spec.frameNames = vela_mesh_test::numbered("walk", 1, 4);
  CMD2MeshFileLoader loader;
  IAnimatedMesh* mesh = vela_mesh_test::loadFromMemory(loader, vela_mesh_test::makeMd2(spec), "a.md2");
  ASSERT_NE(mesh, nullptr);
  CAnimatedMeshSceneNode* node = new CAnimatedMeshSceneNode(mesh, smgr->getRootSceneNode(), smgr, 1);
  CTriangleSelector s(node);
  ASSERT_EQ(s.getTriangleCount(), 1);
  triangle3df t;
  s32 n = 0;
  s.getTriangles(&t, 1, n);
  EXPECT_FLOAT_EQ(t.pointA.X, 0.f);
  // The selector is not told of the change; the next query has to notice the node's new frame by
  // itself.
  node->setCurrentFrame(8);  // key frame 2: X moved by 2
  s.getTriangles(&t, 1, n);
  EXPECT_FLOAT_EQ(t.pointA.X, 2.f);
  // The same frame again does not refetch the mesh.
  const u32 changes = mesh->getMeshBuffer(0)->getChangedID_Vertex();
  s.getTriangles(&t, 1, n);
  EXPECT_EQ(mesh->getMeshBuffer(0)->getChangedID_Vertex(), changes);
  // The scene root still holds the node as its child, so this releases only the test's reference.
  node->drop();
  mesh->drop();
  smgr->drop();
  driver->drop();
}

}  // namespace

namespace {

// Stand-in billboard with fixed corners.
class QuadNode : public IBillboardSceneNode {
 public:
  QuadNode() : IBillboardSceneNode(nullptr, nullptr, -1) {}
  void render() override {}
  const core::aabbox3df& getBoundingBox() const override { return Box; }
  void setSize(const core::dimension2d<f32>& s) override { Size = s; }
  const core::dimension2d<f32>& getSize() const override { return Size; }
  void setColor(const video::SColor&, const video::SColor&) override {}
  void setColor(const video::SColor&) override {}
  void getColor(video::SColor&, video::SColor&) const override {}
  void getVertices(video::S3DVertex out[4]) const override {
    // Bit 0 of i gives x and bit 1 gives y, so the corners run (0, 0), (1, 0), (0, 1), (1, 1), all
    // at z = 5.
    for (int i = 0; i < 4; ++i) out[i].Pos = vector3df(static_cast<f32>(i & 1), static_cast<f32>(i >> 1), 5);
  }
  void updateVertices() override {}
  void setUpVector(const vector3df&) override {}
  core::aabbox3df Box;
  core::dimension2d<f32> Size;
};

TEST(EngineTriangleSelector, BillboardSelectorHonoursTheArraySize) {
  QuadNode* node = new QuadNode();
  CTriangleBillboardSelector s(node);
  EXPECT_EQ(s.getTriangleCount(), 2);
  triangle3df t[3];
  s32 n = -1;
  core::CMatrix4 shift;
  shift.setTranslation(vector3df(1, 0, 0));
  s.getTriangles(t, 3, n, core::line3df(), &shift);
  ASSERT_EQ(n, 2);
  // Corners 0, 1, 2 form the first triangle and 2, 3, 0 the second, each moved by 1 along x.
  EXPECT_EQ(t[0], triangle3df(vector3df(1, 0, 5), vector3df(2, 0, 5), vector3df(1, 1, 5)));
  EXPECT_EQ(t[1], triangle3df(vector3df(1, 1, 5), vector3df(2, 1, 5), vector3df(1, 0, 5)));
  // Cleared so that a write beyond the one slot offered next would show up.
  t[1] = triangle3df();
  s.getTriangles(t, 1, n);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(t[1], triangle3df());
  EXPECT_EQ(s.getSceneNodeForTriangle(1), node);
  // Past its two triangles this selector answers null, unlike the group selector, which falls back
  // to its first node.
  EXPECT_EQ(s.getSceneNodeForTriangle(2), nullptr);
  node->drop();
}

}  // namespace
