#include <gtest/gtest.h>

#include <cmath>

#include "engine/scene/meshes/CMeshBuffer.h"
#include "engine/scene/manager/CSceneManager.h"
#include "engine/scene/collision/CTriangleBBSelector.h"
#include "engine/scene/collision/CTriangleBillboardSelector.h"
#include "engine/scene/shapes/IBillboardSceneNode.h"
#include "engine/scene/nodes/ICameraSceneNode.h"
#include "engine/scene/collision/ISceneCollisionManager.h"
#include "engine/video/drivers/CNullDriver.h"

using namespace vela;
using namespace vela::scene;
using core::vector3df;

namespace {

class Box : public ISceneNode {
 public:
  Box(ISceneNode* parent, ISceneManager* mgr, const vector3df& pos, s32 id = -1, f32 half = 1.f)
      : ISceneNode(parent, mgr, id, pos), B(-half, -half, -half, half, half, half) {
    updateAbsolutePosition();
    drop();  // the parent keeps it
  }
  void render() override {}
  const core::aabbox3df& getBoundingBox() const override { return B; }
  core::aabbox3df B;
};

// A billboard whose quad spans x, y in 0..2 at z = Z in world space; its own box lies elsewhere.
class QuadBillboard : public IBillboardSceneNode {
 public:
  QuadBillboard(ISceneNode* parent, ISceneManager* mgr, f32 z)
      : IBillboardSceneNode(parent, mgr, -1), Z(z), B(100, 100, 100, 101, 101, 101) {
    updateAbsolutePosition();
    drop();
  }
  void render() override {}
  const core::aabbox3df& getBoundingBox() const override { return B; }
  ESCENE_NODE_TYPE getType() const override { return ESNT_BILLBOARD; }
  void setSize(const core::dimension2d<f32>& s) override { Size = s; }
  const core::dimension2d<f32>& getSize() const override { return Size; }
  void setColor(const video::SColor&, const video::SColor&) override {}
  void setColor(const video::SColor&) override {}
  void getColor(video::SColor&, video::SColor&) const override {}
  void getVertices(video::S3DVertex out[4]) const override {
    const vector3df c[4] = {vector3df(0, 0, Z), vector3df(2, 0, Z), vector3df(2, 2, Z), vector3df(0, 2, Z)};
    for (int i = 0; i < 4; ++i) out[i].Pos = c[i];
  }
  void updateVertices() override {}
  void setUpVector(const vector3df&) override {}
  f32 Z;
  core::aabbox3df B;
  core::dimension2d<f32> Size;
};

struct Scene {
  video::CNullDriver* driver = video::createNullDriver(nullptr, core::dimension2d<u32>(64, 64));
  CSceneManager* smgr = new CSceneManager(driver, nullptr, nullptr);
  ISceneCollisionManager* coll() { return smgr->getSceneCollisionManager(); }
  ISceneNode* root() { return smgr->getRootSceneNode(); }
  ICameraSceneNode* camera(const vector3df& pos, const vector3df& target, bool active = true) {
    // Id 0: masked picks (mask -1) never take the camera's own frustum box.
    ICameraSceneNode* c = smgr->addCameraSceneNode(nullptr, pos, target, 0, active);
    c->OnAnimate(0);
    c->render();
    return c;
  }
  // Gives a node a selector of its box, so triangle picking sees it.
  void selectBox(ISceneNode* n) {
    ITriangleSelector* s = new CTriangleBBSelector(n);
    n->setTriangleSelector(s);
    s->drop();
  }
  ~Scene() {
    smgr->drop();
    driver->drop();
  }
};

void expectNear(const vector3df& a, const vector3df& b, f32 tol) {
  EXPECT_NEAR(a.X, b.X, tol);
  EXPECT_NEAR(a.Y, b.Y, tol);
  EXPECT_NEAR(a.Z, b.Z, tol);
}

}  // namespace

TEST(EngineSceneCollisionEdges, PerspectiveRayStartsAtTheCameraAndEndsOnTheFarPlane) {
  Scene s;
  ICameraSceneNode* active = s.camera(vector3df(0, 0, 0), vector3df(0, 0, 10));
  ICameraSceneNode* other = s.camera(vector3df(5, 0, 0), vector3df(5, 0, 10), false);
  const f32 far = active->getFarValue();
  // Screen centre: the view axis.
  core::line3df ln = s.coll()->getRayFromScreenPosition(core::position2di(32, 32), nullptr);
  expectNear(ln.start, vector3df(0, 0, 0), 1e-4f);
  expectNear(ln.end, vector3df(0, 0, far), far * 1e-4f);
  // Upper-left corner: the far plane's left-up corner.
  ln = s.coll()->getRayFromScreenPosition(core::position2di(0, 0), nullptr);
  expectNear(ln.end, active->getViewFrustum()->getFarLeftUp(), far * 1e-4f);
  EXPECT_LT(ln.end.X, 0.f);
  EXPECT_GT(ln.end.Y, 0.f);
  // A camera given explicitly is used instead of the active one.
  ln = s.coll()->getRayFromScreenPosition(core::position2di(32, 32), other);
  expectNear(ln.start, vector3df(5, 0, 0), 1e-4f);
  expectNear(ln.end, vector3df(5, 0, far), far * 1e-4f);
}

TEST(EngineSceneCollisionEdges, OrthogonalRaysRunParallelToTheViewAxis) {
  Scene s;
  ICameraSceneNode* cam = s.camera(vector3df(0, 0, 0), vector3df(0, 0, 10));
  // Left-handed orthogonal projection 40 wide, 20 high, depth 1..100.
  const f32 w = 40.f, h = 20.f, zn = 1.f, zf = 100.f;
  core::CMatrix4 ortho;
  ortho.makeIdentity();
  ortho[0] = 2.f / w;
  ortho[5] = 2.f / h;
  ortho[10] = 1.f / (zf - zn);
  ortho[14] = zn / (zn - zf);
  cam->setProjectionMatrix(ortho, true);
  cam->render();
  ASSERT_TRUE(cam->isOrthogonal());
  const core::line3df ln = s.coll()->getRayFromScreenPosition(core::position2di(16, 48), nullptr);
  // dx = 0.25, dy = 0.75: a quarter of the width left of centre and a quarter of the height below.
  expectNear(ln.start, vector3df(-w / 4, -h / 4, 0), 1e-3f);
  expectNear(ln.end, vector3df(-w / 4, -h / 4, zf), 1e-2f);

  // Picking through that pixel finds a box straight ahead of it, which a perspective ray misses.
  new Box(s.root(), s.smgr, vector3df(-w / 4, -h / 4, 50));
  EXPECT_NE(s.coll()->getNodeAtScreenPosition(core::position2di(16, 48), -1, false, nullptr), nullptr);
  cam->setFOV(cam->getFOV());  // back to perspective
  cam->setProjectionMatrix(cam->getProjectionMatrix(), false);
  cam->render();
  EXPECT_EQ(s.coll()->getNodeAtScreenPosition(core::position2di(16, 48), -1, false, nullptr), nullptr);
}

TEST(EngineSceneCollisionEdges, NodeInCameraViewLooksAlongTheTargetUpToTheFarValue) {
  Scene s;
  ICameraSceneNode* cam = s.camera(vector3df(0, 0, -20), vector3df(0, 0, -19), false);
  ISceneNode* ahead = new Box(s.root(), s.smgr, vector3df(0, 0, 0), 1);
  new Box(s.root(), s.smgr, vector3df(0, 5, 0), 2);  // off the axis
  ISceneNode* farther = new Box(s.root(), s.smgr, vector3df(0, 0, 40), 2);
  EXPECT_EQ(s.coll()->getNodeInCameraView(cam, -1, false), ahead);
  EXPECT_EQ(s.coll()->getNodeInCameraView(cam, 2, false), farther);
  cam->setFarValue(10.f);
  EXPECT_EQ(s.coll()->getNodeInCameraView(cam, -1, false), nullptr);
  cam->setFarValue(30.f);
  EXPECT_EQ(s.coll()->getNodeInCameraView(cam, -1, false), ahead);
  // The camera need not be active; the direction to its target counts, not the target's distance.
  cam->setPosition(vector3df(0, -10, 0));
  cam->updateAbsolutePosition();
  cam->setTarget(vector3df(0, 100, 0));
  EXPECT_EQ(s.coll()->getNodeInCameraView(cam, -1, false), ahead);
}

TEST(EngineSceneCollisionEdges, BillboardsArePickedByTheirQuadNotTheirBox) {
  Scene s;
  QuadBillboard* bb = new QuadBillboard(s.root(), s.smgr, 10.f);
  ITriangleSelector* sel = s.smgr->createBillboardTriangleSelector(bb);
  bb->setTriangleSelector(sel);
  sel->drop();
  vector3df p;
  core::triangle3df t;
  // Through the quad's first triangle; the node's own box lies far away.
  EXPECT_EQ(s.coll()->getNodeAndCollisionPointOnRay(core::line3df(1.5f, 0.5f, 0, 1.5f, 0.5f, 20), p, t, 0, nullptr,
                                                    false),
            bb);
  expectNear(p, vector3df(1.5f, 0.5f, 10), 1e-4f);
  // Beside the quad: nothing, even though the ray passes the node's box.
  ISceneNode* none = s.coll()->getNodeAndCollisionPointOnRay(core::line3df(100.5f, 100.5f, 0, 100.5f, 100.5f, 200),
                                                             p, t, 0, nullptr, false);
  EXPECT_EQ(none, nullptr);
  // Not reaching the quad: nothing either.
  EXPECT_EQ(s.coll()->getNodeAndCollisionPointOnRay(core::line3df(1.5f, 0.5f, 0, 1.5f, 0.5f, 9), p, t, 0, nullptr,
                                                    false),
            nullptr);
}

TEST(EngineSceneCollisionEdges, SkipDebugObjectsSkipsTheNodeButNotItsChildren) {
  Scene s;
  ISceneNode* debug = new Box(s.root(), s.smgr, vector3df(0, 0, 5));
  debug->setIsDebugObject(true);
  ISceneNode* child = new Box(debug, s.smgr, vector3df(0, 0, 10));  // world z = 15
  s.selectBox(debug);
  s.selectBox(child);
  const core::line3df ray(0, 0, 0, 0, 0, 100);
  EXPECT_EQ(s.coll()->getNodeOnRay(ray, 0, false, nullptr), debug);
  EXPECT_EQ(s.coll()->getNodeOnRay(ray, 0, true, nullptr), child);
  vector3df p;
  core::triangle3df t;
  EXPECT_EQ(s.coll()->getNodeAndCollisionPointOnRay(ray, p, t, 0, nullptr, false), debug);
  EXPECT_NEAR(p.Z, 4.f, 1e-4f);
  EXPECT_EQ(s.coll()->getNodeAndCollisionPointOnRay(ray, p, t, 0, nullptr, true), child);
  EXPECT_NEAR(p.Z, 14.f, 1e-4f);
  // Screen picking passes the flag on.
  s.camera(vector3df(0, 0, 0), vector3df(0, 0, 1));
  EXPECT_EQ(s.coll()->getNodeAtScreenPosition(core::position2di(32, 32), -1, true, nullptr), child);
  // An invisible node hides its whole subtree.
  debug->setVisible(false);
  EXPECT_EQ(s.coll()->getNodeOnRay(ray, -1, true, nullptr), nullptr);
  EXPECT_EQ(s.coll()->getNodeAndCollisionPointOnRay(ray, p, t, 0, nullptr, true), nullptr);
}

TEST(EngineSceneCollisionEdges, RotatedNodesAreTestedInTheirOwnSpace) {
  Scene s;
  // A unit box turned 45 degrees about z: a diamond in x, y reaching sqrt(2) along the axes.
  ISceneNode* diamond = new Box(s.root(), s.smgr, vector3df(0, 0, 10));
  diamond->setRotation(vector3df(0, 0, 45));
  diamond->updateAbsolutePosition();
  struct Case {
    f32 x, y;
    bool hit;
  };
  const Case cases[] = {
      {0.f, 0.f, true},   {1.3f, 0.f, true},   {0.f, -1.3f, true},  {0.6f, 0.6f, true},
      {1.3f, 1.3f, false}, {-1.f, 1.f, false}, {1.5f, 0.f, false},
  };
  for (const Case& c : cases) {
    const ISceneNode* n = s.coll()->getNodeOnRay(core::line3df(c.x, c.y, 0, c.x, c.y, 20), 0, false, nullptr);
    EXPECT_EQ(n != nullptr, c.hit) << c.x << " " << c.y;
  }
  // An unrotated box behind the diamond's corner gap wins there; in front of it the diamond wins.
  ISceneNode* behind = new Box(s.root(), s.smgr, vector3df(1.3f, 1.3f, 15));
  EXPECT_EQ(s.coll()->getNodeOnRay(core::line3df(1.3f, 1.3f, 0, 1.3f, 1.3f, 20), 0, false, nullptr), behind);
  EXPECT_EQ(s.coll()->getNodeOnRay(core::line3df(0.9f, 0.5f, 0, 0.9f, 0.5f, 20), 0, false, nullptr), diamond);

  // A child of a turned parent: found where its absolute transformation puts it.
  ISceneNode* arm = new Box(s.root(), s.smgr, vector3df(0, 0, -30));
  arm->setRotation(vector3df(0, 90, 0));
  arm->updateAbsolutePosition();
  ISceneNode* hand = new Box(arm, s.smgr, vector3df(0, 0, 8), -1, 0.5f);
  hand->updateAbsolutePosition();
  const vector3df at = hand->getAbsolutePosition();
  ASSERT_GT(std::fabs(at.X), 7.f);  // the turn moved it off the parent's z axis
  const vector3df from(at.X, at.Y, -50);
  EXPECT_EQ(s.coll()->getNodeOnRay(core::line3df(from, from + vector3df(0, 0, 40)), 0, false, nullptr), hand);
  const vector3df unturned(0, 0, -22);
  EXPECT_EQ(s.coll()->getNodeOnRay(core::line3df(unturned + vector3df(0, 10, 0), unturned - vector3df(0, 10, 0)), 0,
                                   false, nullptr),
            nullptr);
}
