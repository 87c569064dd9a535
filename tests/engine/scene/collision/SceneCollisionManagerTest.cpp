/*
 * Checks ray picking, screen mapping and ellipsoid sliding of the scene collision manager against
 * answers found independently. Triangle and box rays are compared with plain exhaustive searches
 * over seeded random data; the other tests use small geometry whose result can be worked out by
 * hand. Each test builds its own Scene, which drops the manager and the driver at the end. Before
 * a query, nodes get updateAbsolutePosition by hand, parents before children, because no frame is
 * drawn that would do it.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>
#include <vector>

#include "engine/scene/meshes/CMeshBuffer.h"
#include "engine/scene/collision/CMetaTriangleSelector.h"
#include "engine/scene/collision/COctreeTriangleSelector.h"
#include "engine/scene/collision/CSceneCollisionManager.h"
#include "engine/scene/manager/CSceneManager.h"
#include "engine/scene/collision/CTriangleSelector.h"
#include "engine/scene/nodes/ICameraSceneNode.h"
#include "engine/scene/nodes/ISceneNode.h"
#include "engine/scene/meshes/SMesh.h"
#include "tests/engine/TriangleSoupMesh.h"
#include "engine/video/drivers/CNullDriver.h"

using namespace vela;
using namespace vela::scene;
using core::triangle3df;
using vela_scene_test::triangleSoupMesh;
using core::vector3df;

namespace {

// Nearest hit of the segment by brute force in double precision; -1 when none.
int bruteNearest(const std::vector<triangle3df>& tris, const core::line3df& ray, vector3df& out) {
  int best = -1;
  double bestT = 1e300;
  // The direction is left unnormalised, so the hit parameter below is a fraction of the segment: 0
  // at its start, 1 at its end.
  const double sx = ray.start.X, sy = ray.start.Y, sz = ray.start.Z;
  const double dx = ray.end.X - sx, dy = ray.end.Y - sy, dz = ray.end.Z - sz;
  for (size_t i = 0; i < tris.size(); ++i) {
    const triangle3df& t = tris[i];
    const double ax = t.pointA.X, ay = t.pointA.Y, az = t.pointA.Z;
    const double e1x = t.pointB.X - ax, e1y = t.pointB.Y - ay, e1z = t.pointB.Z - az;
    const double e2x = t.pointC.X - ax, e2y = t.pointC.Y - ay, e2z = t.pointC.Z - az;
    // Cross product of the direction and the second edge. For A (0,0,1), B (1,0,1), C (0,1,1) and
    // a ray from (0.25,0.25,0) to (0.25,0.25,2), p is (-2,0,0) and det is -2, which leads to u =
    // 0.25, v = 0.25 and tt = 0.5, a hit at z = 1.
    const double px = dy * e2z - dz * e2y, py = dz * e2x - dx * e2z, pz = dx * e2y - dy * e2x;
    const double det = e1x * px + e1y * py + e1z * pz;
    // Skips triangles without area and rays parallel to the plane, which would divide by about
    // zero. The sign of det is not tested, so both faces can be hit.
    if (std::fabs(det) < 1e-12) continue;
    const double tx = sx - ax, ty = sy - ay, tz = sz - az;
    const double u = (tx * px + ty * py + tz * pz) / det;
    if (u < 0 || u > 1) continue;
    const double qx = ty * e1z - tz * e1y, qy = tz * e1x - tx * e1z, qz = tx * e1y - ty * e1x;
    const double v = (dx * qx + dy * qy + dz * qz) / det;
    // u and v are the weights of B and C. The weight of A is 1 - u - v, so a sum above 1 lies
    // beyond the edge from B to C.
    if (v < 0 || u + v > 1) continue;
    const double tt = (e2x * qx + e2y * qy + e2z * qz) / det;
    // Hits exactly on either end of the segment do not count, and of two equal hits the one with
    // the lower index stays.
    if (tt <= 0 || tt >= 1 || tt >= bestT) continue;
    bestT = tt;
    best = static_cast<int>(i);
  }
  // On a miss the output point is left as it was, so callers must look at the index first.
  if (best >= 0) out = vector3df(f32(sx + dx * bestT), f32(sy + dy * bestT), f32(sz + dz * bestT));
  return best;
}

// A node whose local box a test chooses and may change later. The constructor neither drops the
// creation reference nor updates the absolute position; both are up to the test.
class BoxNode : public ISceneNode {
 public:
  BoxNode(ISceneNode* parent, ISceneManager* mgr, const core::aabbox3df& box, s32 id = -1)
      : ISceneNode(parent, mgr, id), Box(box) {}
  void render() override {}
  const core::aabbox3df& getBoundingBox() const override { return Box; }
  core::aabbox3df Box;
};

struct Scene {
  // Members are initialised in this order, and the manager needs the driver, so the driver has to
  // be declared first.
  video::CNullDriver* driver = video::createNullDriver(nullptr, core::dimension2d<u32>(64, 64));
  CSceneManager* smgr = new CSceneManager(driver, nullptr, nullptr);
  ISceneCollisionManager* coll() { return smgr->getSceneCollisionManager(); }
  ~Scene() {
    smgr->drop();
    driver->drop();
  }
};

// Small triangles: centres within 10 of the origin on each axis, corners at most 1 from the
// centre. The fixed seed makes runs repeatable.
std::vector<triangle3df> randomTriangles(u32 n, u32 seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> pos(-10.f, 10.f), off(-1.f, 1.f);
  std::vector<triangle3df> out;
  for (u32 i = 0; i < n; ++i) {
    const vector3df c(pos(rng), pos(rng), pos(rng));
    // C++ does not fix the order in which these arguments are evaluated, so another toolchain may
    // build other triangles from the same seed. Tests should compare with a computed answer and
    // not with stored coordinates.
    out.emplace_back(c + vector3df(off(rng), off(rng), off(rng)), c + vector3df(off(rng), off(rng), off(rng)),
                     c + vector3df(off(rng), off(rng), off(rng)));
  }
  return out;
}

}  // namespace

TEST(EngineSceneCollision, SceneManagerHandsOutOneManager) {
  Scene s;
  ASSERT_NE(s.coll(), nullptr);
  EXPECT_EQ(s.coll(), s.smgr->getSceneCollisionManager());
}

TEST(EngineSceneCollision, RaysFindTheBruteForceNearestTriangle) {
  Scene s;
  // 10k triangles in one buffer.
  const std::vector<triangle3df> tris = randomTriangles(10000, 7);
  SMesh* mesh = triangleSoupMesh(tris);
  // All three selectors cover the same mesh and must agree with the search. The meta selector is
  // declared last and so destroyed first, while the plain one it refers to still exists.
  CTriangleSelector plain(mesh, nullptr);
  COctreeTriangleSelector octree(mesh, nullptr, 64);
  CMetaTriangleSelector meta;
  meta.addTriangleSelector(&plain);
  ITriangleSelector* sels[3] = {&plain, &octree, &meta};
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> pos(-15.f, 15.f);
  int hits = 0;
  for (int r = 0; r < 300; ++r) {
    // The rays span a wider cube than the triangles, so both hits and misses occur.
    const core::line3df ray(pos(rng), pos(rng), pos(rng), pos(rng), pos(rng), pos(rng));
    vector3df want;
    const int idx = bruteNearest(tris, ray, want);
    for (ITriangleSelector* sel : sels) {
      vector3df got;
      triangle3df tri;
      ISceneNode* node = nullptr;
      const bool hit = s.coll()->getCollisionPoint(ray, sel, got, tri, node);
      ASSERT_EQ(hit, idx >= 0) << "ray " << r;
      if (!hit) continue;
      EXPECT_TRUE(got.equals(want, 1e-4f)) << "ray " << r;
      // The triangle itself has to match as well, so a selector that stops at the first hit it
      // meets, and not the nearest, fails.
      EXPECT_EQ(tri, tris[static_cast<size_t>(idx)]) << "ray " << r;
    }
    hits += idx >= 0;
  }
  // Without this lower bound the test could pass on rays that all miss.
  EXPECT_GT(hits, 50);
  mesh->drop();
}

TEST(EngineSceneCollision, NodeOnRayIsTheNearestBoxEntry) {
  Scene s;
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> pos(-20.f, 20.f), size(0.5f, 4.f);
  std::vector<BoxNode*> nodes;
  for (int i = 0; i < 40; ++i) {
    BoxNode* n = new BoxNode(s.smgr->getRootSceneNode(), s.smgr,
                             core::aabbox3df(-size(rng), -size(rng), -size(rng), size(rng), size(rng), size(rng)));
    n->setPosition(vector3df(pos(rng), pos(rng), pos(rng)));
    n->updateAbsolutePosition();
    nodes.push_back(n);
    // The root node keeps each box, so the pointers in the list stay valid until the scene ends.
    n->drop();
  }
  int found = 0;
  for (int r = 0; r < 300; ++r) {
    const core::line3df ray(pos(rng) * 2, pos(rng) * 2, pos(rng) * 2, pos(rng), pos(rng), pos(rng));
    // With a unit direction the slab values below are distances and can be compared with the
    // length of the ray.
    const vector3df d = ray.getVector().normalize();
    ISceneNode* want = nullptr;
    float bestT = FLT_MAX;
    for (BoxNode* n : nodes) {
      core::aabbox3df b = n->Box;
      // Adding the position is enough to reach world space because these nodes have no rotation or
      // scale.
      b.MinEdge += n->getAbsolutePosition();
      b.MaxEdge += n->getAbsolutePosition();
      if (b.isPointInside(ray.start)) continue;  // starts outside every box in this test
      // The range of distances at which the ray is inside all slabs seen so far. It starts
      // unlimited and each axis narrows it.
      float t0 = -FLT_MAX, t1 = FLT_MAX;
      const float st[3] = {ray.start.X, ray.start.Y, ray.start.Z}, dd[3] = {d.X, d.Y, d.Z};
      const float mn[3] = {b.MinEdge.X, b.MinEdge.Y, b.MinEdge.Z}, mx[3] = {b.MaxEdge.X, b.MaxEdge.Y, b.MaxEdge.Z};
      bool miss = false;
      for (int a = 0; a < 3; ++a) {
        // A ray parallel to this slab never crosses its planes. It misses if it starts outside
        // them; otherwise the axis sets no limit, and the division by zero is avoided.
        if (dd[a] == 0.f) {
          if (st[a] < mn[a] || st[a] > mx[a]) miss = true;
          continue;
        }
        float a0 = (mn[a] - st[a]) / dd[a], a1 = (mx[a] - st[a]) / dd[a];
        // A ray running towards smaller values meets the far plane first. From 10 along -x with a
        // box from 4 to 6, a0 is 6 and a1 is 4 before the swap.
        if (a0 > a1) std::swap(a0, a1);
        t0 = std::max(t0, a0);
        t1 = std::min(t1, a1);
      }
      // An entry after the exit means the slabs do not overlap along the ray. The other two tests
      // drop boxes behind the start and boxes past the end of the segment.
      if (miss || t0 > t1 || t0 < 0.f || t0 > ray.getLength()) continue;
      if (t0 < bestT) {
        bestT = t0;
        want = n;
      }
    }
    // The search above passes over boxes that contain the start, while the manager ranks them by
    // their exit. Such rays have no comparable answer and are left out.
    bool startInside = false;
    for (BoxNode* n : nodes) {
      core::aabbox3df b = n->Box;
      b.MinEdge += n->getAbsolutePosition();
      b.MaxEdge += n->getAbsolutePosition();
      startInside |= b.isPointInside(ray.start);
    }
    if (startInside) continue;
    EXPECT_EQ(s.coll()->getNodeOnRay(ray, 0, false, nullptr), want) << "ray " << r;
    found += want != nullptr;
  }
  EXPECT_GT(found, 30);
}

TEST(EngineSceneCollision, RayStartingInsideABoxGetsItsExitDistance) {
  Scene s;
  BoxNode* inner = new BoxNode(s.smgr->getRootSceneNode(), s.smgr, core::aabbox3df(-1, -1, -1, 1, 1, 1));
  BoxNode* far = new BoxNode(s.smgr->getRootSceneNode(), s.smgr, core::aabbox3df(-1, -1, -1, 1, 1, 1));
  far->setPosition(vector3df(5, 0, 0));
  inner->updateAbsolutePosition();
  far->updateAbsolutePosition();
  // The exit of the box at distance 1 is nearer than the entry of the other at 4.
  EXPECT_EQ(s.coll()->getNodeOnRay(core::line3df(0, 0, 0, 10, 0, 0), 0, false, nullptr), inner);
  // A longer inner box: its exit at 8 loses against the other box's entry at 4.
  inner->Box = core::aabbox3df(-1, -1, -1, 8, 1, 1);
  // The node returns a reference to Box, so the new size counts without another update call.
  EXPECT_EQ(s.coll()->getNodeOnRay(core::line3df(0, 0, 0, 10, 0, 0), 0, false, nullptr), far);
  inner->drop();
  far->drop();
}

TEST(EngineSceneCollision, NearerChildWinsOverItsParent) {
  Scene s;
  BoxNode* parent = new BoxNode(s.smgr->getRootSceneNode(), s.smgr, core::aabbox3df(-1, -1, -1, 1, 1, 1));
  parent->setPosition(vector3df(10, 0, 0));
  BoxNode* child = new BoxNode(parent, s.smgr, core::aabbox3df(-1, -1, -1, 1, 1, 1));
  // Relative to the parent at 10, so the child stands at x = 5 in the world. From 0 the child is
  // entered at distance 4 and the parent at 9; from 20 the parent comes first at 9 and the child
  // at 14. The distance decides, not the place in the tree.
  child->setPosition(vector3df(-5, 0, 0));
  parent->updateAbsolutePosition();
  child->updateAbsolutePosition();
  EXPECT_EQ(s.coll()->getNodeOnRay(core::line3df(0, 0, 0, 20, 0, 0), 0, false, nullptr), child);
  EXPECT_EQ(s.coll()->getNodeOnRay(core::line3df(20, 0, 0, 0, 0, 0), 0, false, nullptr), parent);
  parent->drop();
  child->drop();
}

TEST(EngineSceneCollision, NoCameraGivesNeutralResults) {
  Scene s;
  EXPECT_EQ(s.coll()->getNodeAtScreenPosition(core::position2di(3, 3), 0, false, nullptr), nullptr);
  const core::line3df ln = s.coll()->getRayFromScreenPosition(core::position2di(3, 3), nullptr);
  EXPECT_EQ(ln.start, vector3df(0, 0, 0));
  EXPECT_EQ(ln.end, vector3df(0, 0, 0));
  // This value means there is no camera at all; a point behind an existing camera gives -10000
  // instead, as the next test shows.
  EXPECT_EQ(s.coll()->getScreenPositionOfPoint(vector3df(1, 2, 3), nullptr), core::position2di(-1000, -1000));
  EXPECT_EQ(s.coll()->getNodeInCameraView(nullptr, 0, false), nullptr);
}

TEST(EngineSceneCollision, PointBehindTheCameraIsOffScreen) {
  Scene s;
  ICameraSceneNode* cam = s.smgr->addCameraSceneNode(nullptr, vector3df(0, 0, 0), vector3df(0, 0, 10));
  // Animating and rendering by hand sets the camera up for the projection, since no frame is drawn
  // here.
  cam->OnAnimate(0);
  cam->render();
  EXPECT_EQ(s.coll()->getScreenPositionOfPoint(vector3df(0, 0, -5), nullptr), core::position2di(-10000, -10000));
  // A point on the view axis lands in the middle of the 64 by 64 screen.
  EXPECT_EQ(s.coll()->getScreenPositionOfPoint(vector3df(0, 0, 5), nullptr), core::position2di(32, 32));
}

namespace {

// A floor 100 by 100 at y = 0 and a wall at x = 10, given to the selector without a node, so the
// mesh coordinates are world coordinates. It owns one reference to each object and gives both
// back.
struct Floor {
  SMesh* mesh;
  CTriangleSelector* sel;
  Floor() {
    mesh = triangleSoupMesh({triangle3df(vector3df(-50, 0, -50), vector3df(-50, 0, 50), vector3df(50, 0, 50)),
                   triangle3df(vector3df(-50, 0, -50), vector3df(50, 0, 50), vector3df(50, 0, -50)),
                   // a wall at x = 10 facing -x
                   triangle3df(vector3df(10, -50, -50), vector3df(10, -50, 50), vector3df(10, 50, 50)),
                   triangle3df(vector3df(10, -50, -50), vector3df(10, 50, 50), vector3df(10, 50, -50))});
    sel = new CTriangleSelector(mesh, nullptr);
  }
  ~Floor() {
    sel->drop();
    mesh->drop();
  }
};

}  // namespace

TEST(EngineSceneCollision, MeetingNothingEndsAtPositionPlusVelocityAndFalls) {
  Scene s;
  Floor f;
  triangle3df tri;
  vector3df hit;
  bool falling = false;
  ISceneNode* node = nullptr;
  const vector3df end = s.coll()->getSlidingPosition(f.sel, vector3df(0, 20, 0), vector3df(1, 2, 1),
                                                     vector3df(1, 0, 2), tri, hit, falling, node, 0.0005f,
                                                     vector3df(0, -0.5f, 0));
  // Start, velocity and gravity simply add up: 20 + 0 - 0.5 = 19.5 in Y. The gravity step meets
  // nothing, so falling has to change from false to true.
  EXPECT_TRUE(end.equals(vector3df(1, 19.5f, 2), 1e-4f));
  EXPECT_TRUE(falling);
}

TEST(EngineSceneCollision, DroppedEllipsoidRestsOnTheFloor) {
  Scene s;
  Floor f;
  triangle3df tri;
  vector3df hit;
  bool falling = true;
  ISceneNode* node = nullptr;
  const vector3df end = s.coll()->getSlidingPosition(f.sel, vector3df(0, 5, 0), vector3df(1, 2, 1),
                                                     vector3df(0, -10, 0), tri, hit, falling, node, 0.0005f,
                                                     vector3df(0, 0, 0));
  // The ellipsoid is 2 high from centre to bottom, so the centre stops at 2 although the velocity
  // would take it to -5. The tolerance leaves room for the small gap kept in front of a surface.
  EXPECT_NEAR(end.Y, 2.f, 2e-3f);
  EXPECT_NEAR(end.X, 0.f, 1e-4f);
  EXPECT_FALSE(falling);
  EXPECT_NEAR(hit.Y, 0.f, 2e-3f);
}

TEST(EngineSceneCollision, SlideAlongAWallKeepsTheParallelMotion) {
  Scene s;
  Floor f;
  triangle3df tri;
  vector3df hit;
  bool falling = true;
  ISceneNode* node = nullptr;
  // Radius 1 at x = 8, pushing 4 into the wall and 3 along it, high above the floor.
  const vector3df end = s.coll()->getSlidingPosition(f.sel, vector3df(8, 10, 0), vector3df(1, 1, 1),
                                                     vector3df(4, 0, 3), tri, hit, falling, node, 0.0005f,
                                                     vector3df(0, 0, 0));
  // The wall at 10 less the radius 1 gives 9. Contact comes after a quarter of the move, at z =
  // 0.75, and the remaining 2.25 along the wall still happens, so Z reaches 3.
  EXPECT_NEAR(end.X, 9.f, 2e-3f);
  EXPECT_NEAR(end.Z, 3.f, 2e-2f);
  EXPECT_NEAR(end.Y, 10.f, 1e-4f);
}

TEST(EngineSceneCollision, LargeSlidingSpeedStopsAtTheContactBase) {
  Scene s;
  Floor f;
  triangle3df tri;
  vector3df hit;
  bool falling = true;
  ISceneNode* node = nullptr;
  // Far larger than the value in the other tests, so that the gap in front of the wall becomes
  // measurable. The sideways part of 0.1 is small beside it and adds no further slide.
  const f32 vc = 0.5f;
  const vector3df end = s.coll()->getSlidingPosition(f.sel, vector3df(5, 10, 0), vector3df(1, 1, 1),
                                                     vector3df(4, 0, 0.1f), tri, hit, falling, node, vc,
                                                     vector3df(0, 0, 0));
  // Contact at x = 9 after a distance of about 4; the base point stops vc short of it.
  const vector3df dir = vector3df(4, 0, 0.1f).normalize();
  const f32 dist = (9.f - 5.f) / dir.X;
  EXPECT_TRUE(end.equals(vector3df(5, 10, 0) + dir * (dist - vc), 1e-3f)) << end.X << " " << end.Z;
}

TEST(EngineSceneCollision, SlideDepthIsLimitedAndZeroRadiusIsRejected) {
  Scene s;
  Floor f;
  // slide and its data struct are reached through the concrete class, hence the cast.
  CSceneCollisionManager* c = static_cast<CSceneCollisionManager*>(s.coll());
  CSceneCollisionManager::SSlideData d;
  d.eRadius = vector3df(1, 1, 1);
  d.selector = f.sel;
  // At this depth the position comes back unchanged in spite of a velocity of 100, which puts an
  // end to repeated slides.
  EXPECT_EQ(c->slide(d, 6, vector3df(1, 2, 3), vector3df(0, -100, 0)), vector3df(1, 2, 3));
  triangle3df tri;
  vector3df hit;
  bool falling = false;
  ISceneNode* node = nullptr;
  // A radius of 0 on one axis cannot be used for scaling, so the start position is returned and
  // not even gravity is applied. A null selector below gives the same result.
  EXPECT_EQ(c->getSlidingPosition(f.sel, vector3df(1, 5, 1), vector3df(1, 0, 1), vector3df(0, -10, 0), tri, hit,
                                  falling, node, 0.0005f, vector3df(0, -1, 0)),
            vector3df(1, 5, 1));
  EXPECT_EQ(c->getSlidingPosition(nullptr, vector3df(1, 5, 1), vector3df(1, 1, 1), vector3df(0, -10, 0), tri, hit,
                                  falling, node, 0.0005f, vector3df(0, -1, 0)),
            vector3df(1, 5, 1));
}

TEST(EngineSceneCollision, NodeAndPointOnRayTakeTheNearestTriangleOfAllNodes) {
  Scene s;
  // Builds a node with a single triangle in the plane at x, and a box reaching 1 to either side.
  // After the drops the root holds the node and the node holds its selector, so the returned
  // pointer lives as long as the scene.
  auto wallAt = [&](f32 x, s32 id) {
    BoxNode* n = new BoxNode(s.smgr->getRootSceneNode(), s.smgr, core::aabbox3df(x - 1, -5, -5, x + 1, 5, 5), id);
    n->updateAbsolutePosition();
    SMesh* m = triangleSoupMesh({triangle3df(vector3df(x, -5, -5), vector3df(x, 5, -5), vector3df(x, 0, 5))});
    CTriangleSelector* sel = new CTriangleSelector(m, n);
    n->setTriangleSelector(sel);
    sel->drop();
    m->drop();
    n->drop();
    return n;
  };
  // The far wall is created first, so taking the first node that is hit would give the wrong one.
  ISceneNode* farNode = wallAt(10, 1);
  ISceneNode* nearNode = wallAt(5, 2);
  vector3df p;
  triangle3df t;
  EXPECT_EQ(s.coll()->getNodeAndCollisionPointOnRay(core::line3df(0, 0, 0, 20, 0, 0), p, t, 0, nullptr, false),
            nearNode);
  EXPECT_TRUE(p.equals(vector3df(5, 0, 0), 1e-4f));
  // The mask leaves only the far node.
  EXPECT_EQ(s.coll()->getNodeAndCollisionPointOnRay(core::line3df(0, 0, 0, 20, 0, 0), p, t, 1, nullptr, false),
            farNode);
  // Mask 1 shares no bit with id 2, so the nearer wall is passed over and the hit is at 10.
  EXPECT_TRUE(p.equals(vector3df(10, 0, 0), 1e-4f));
  // An invisible node is not picked.
  farNode->setVisible(false);
  // The near wall is masked out and the far one is hidden, which leaves nothing to pick.
  EXPECT_EQ(s.coll()->getNodeAndCollisionPointOnRay(core::line3df(0, 0, 0, 20, 0, 0), p, t, 1, nullptr, false),
            nullptr);
}
