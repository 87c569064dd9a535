/*
 * Checks the animator that applies gravity to a scene node and stops it at world triangles, using
 * a small world with one floor and one wall. Most tests call animateNode with hand-made times, and
 * others go through drawAll or OnAnimate, so that no result depends on the real clock. On each
 * update the animator compares the node's position with the one it last saw, adds the fall,
 * resolves collisions and writes the position back. Its first update just records a starting
 * point, which is why the expected distances count one step fewer than the calls.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tests/engine/SceneTestSupport.h"
#include "engine/Keycodes.h"
#include "engine/io/CAttributes.h"
#include "engine/os.h"
#include "engine/scene/meshes/CMeshBuffer.h"
#include "engine/scene/manager/CSceneManager.h"
#include "engine/scene/animators/CSceneNodeAnimatorCollisionResponse.h"
#include "engine/scene/nodes/ICameraSceneNode.h"
#include "engine/scene/nodes/IMeshSceneNode.h"
#include "engine/scene/collision/ITriangleSelector.h"
#include "engine/scene/meshes/SMesh.h"
#include "tests/engine/TriangleSoupMesh.h"

namespace {

using namespace vela;
using namespace vela::scene;
using core::triangle3df;
using vela_scene_test::triangleSoupMesh;
using V = core::vector3df;

// Answers every collision with a fixed verdict and remembers what it saw.
class Callback : public ICollisionCallback {
 public:
  explicit Callback(bool handles) : Handles(handles) {}
  bool onCollision(const ISceneNodeAnimatorCollisionResponse& a) override {
    ++Calls;
    // The values are copied during the call because the animator overwrites them at its next
    // collision.
    Occurred = a.collisionOccurred();
    Result = a.getCollisionResultPosition();
    // True means the callback has dealt with the collision and the animator leaves the node alone;
    // false lets it apply the corrected position.
    return Handles;
  }
  bool Handles;
  int Calls = 0;
  bool Occurred = false;
  V Result;
};

SEvent key(u32 code, bool down) {
  SEvent e{};
  e.EventType = EET_KEY_INPUT_EVENT;
  e.KeyInput.Key = code;
  e.KeyInput.PressedDown = down;
  return e;
}

// A floor at y = 0 (x, z within +-50, facing up) and a wall at x = 10 facing -x.
class CollisionResponseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The timer is static and shared by the whole process. Stopping it makes time move just when a
    // test calls setTime.
    os::Timer::stopTimer();
    os::Timer::setTime(0);
    driver = new vela_scene_test::RecordingDriver(&log);
    smgr = new CSceneManager(driver, nullptr, nullptr);
    SMesh* mesh = triangleSoupMesh({triangle3df(V(-50, 0, -50), V(-50, 0, 50), V(50, 0, 50)),
                          triangle3df(V(-50, 0, -50), V(50, 0, 50), V(50, 0, -50)),
                          triangle3df(V(10, -50, -50), V(10, -50, 50), V(10, 50, 50)),
                          triangle3df(V(10, -50, -50), V(10, 50, 50), V(10, 50, -50))});
    worldNode = static_cast<ISceneManager*>(smgr)->addMeshSceneNode(mesh);
    // The selector comes back with one reference, owned by the fixture. The reference counts
    // tested below, 2 with an animator attached and 1 after it lets go, build on that.
    world = smgr->createTriangleSelector(mesh, worldNode);
    mesh->drop();
    node = new vela_scene_test::TestNode(smgr, smgr, "n", ESNRP_NONE, nullptr);
    // The scene manager, as parent, keeps the node alive, so the fixture's pointer is borrowed
    // from here on.
    node->drop();
  }
  void TearDown() override {
    world->drop();
    smgr->drop();
    driver->drop();
    // Pairs with stopTimer in SetUp, so that later tests do not inherit a stopped clock.
    os::Timer::startTimer();
  }
  // Without a target the fixture's node is used. The animator belongs to the caller, who must drop
  // it.
  ISceneNodeAnimatorCollisionResponse* make(const V& radius, const V& gravity, ISceneNode* target = nullptr) {
    return smgr->createCollisionResponseAnimator(world, target ? target : node, radius, gravity, V(0, 0, 0),
                                                 0.0005f);
  }
  // Steps the animator every 16 ms from `from` (exclusive) up to `to`.
  static u32 run(ISceneNodeAnimator* a, ISceneNode* n, u32 from, u32 to) {
    u32 t = from;
    // Stops at the last full step that does not pass `to` and returns that time, so a caller can
    // go on without a gap: run(a, n, 0, 50) updates at 16, 32 and 48 and returns 48.
    while (t + 16 <= to) {
      t += 16;
      a->animateNode(n, t);
    }
    return t;
  }
  vela_scene_test::Log log;
  vela_scene_test::RecordingDriver* driver = nullptr;
  CSceneManager* smgr = nullptr;
  IMeshSceneNode* worldNode = nullptr;
  ITriangleSelector* world = nullptr;
  vela_scene_test::TestNode* node = nullptr;
};

TEST_F(CollisionResponseTest, DroppedNodeFallsThenRestsOnTheFloor) {
  node->setPosition(V(0, 100, 0));
  ISceneNodeAnimatorCollisionResponse* a = make(V(5, 10, 5), V(0, -100, 0));
  EXPECT_EQ(a->getWorld(), world);
  EXPECT_EQ(world->getReferenceCount(), 2);
  // The first update only starts the motion; gravity then adds 1.6 per 16 ms step.
  a->animateNode(node, 16);
  EXPECT_FLOAT_EQ(node->getPosition().Y, 100.f);
  a->animateNode(node, 32);
  a->animateNode(node, 48);
  // Gravity of -100 per second adds 100 * 0.016 = 1.6 to the step length each time, so the two
  // moving updates cover 1.6 and 3.2.
  EXPECT_NEAR(node->getPosition().Y, 100.f - 1.6f - 3.2f, 1e-3f);
  EXPECT_TRUE(a->isFalling());
  EXPECT_FALSE(a->collisionOccurred());

  u32 t = run(a, node, 48, 10000);
  // The node's position is the centre of the ellipsoid, so it rests one vertical radius, 10, above
  // the floor.
  EXPECT_NEAR(node->getPosition().Y, 10.f, 0.05f);
  EXPECT_NEAR(node->getPosition().X, 0.f, 1e-3f);
  EXPECT_FALSE(a->isFalling());
  EXPECT_TRUE(a->collisionOccurred());
  EXPECT_EQ(a->getCollisionNode(), worldNode);
  // All corners of a floor triangle have Y = 0, while a wall triangle has corners at -50 and 50.
  // Two corners are enough to tell which one was hit.
  EXPECT_FLOAT_EQ(a->getCollisionTriangle().pointA.Y, 0.f);
  EXPECT_FLOAT_EQ(a->getCollisionTriangle().pointC.Y, 0.f);
  EXPECT_NEAR(a->getCollisionPoint().Y, 0.f, 0.05f);
  EXPECT_TRUE(a->getCollisionResultPosition().equals(node->getPosition()));
  // Landing has to clear the velocity; otherwise it would keep growing at rest, and the node would
  // shoot down once it left an edge.
  EXPECT_TRUE(static_cast<CSceneNodeAnimatorCollisionResponse*>(a)->getFallingVelocity().equals(V(0, 0, 0)));

  // At rest it stays where it is.
  const V rest = node->getPosition();
  run(a, node, t, t + 2000);
  EXPECT_TRUE(node->getPosition().equals(rest, 1e-3f)) << node->getPosition().Y;
  EXPECT_FALSE(a->isFalling());
  a->drop();
}

TEST_F(CollisionResponseTest, AtRestOnAFloorUnderTheScenesVirtualTime) {
  // X = 20 is beyond the wall at 10 and, with a radius of 3, clear of it, so the floor alone is
  // tested.
  node->setPosition(V(20, 30, -20));
  ISceneNodeAnimatorCollisionResponse* a = make(V(3, 6, 3), V(0, -50, 0));
  node->addAnimator(a);
  for (u32 t = 0; t <= 5000; t += 20) {
    // drawAll animates the scene with the timer's time. A step of 20 ms adds 50 * 0.02 = 1 to the
    // fall, so the drop of 24 is over after seven falling steps (1 + ... + 7 = 28), and the
    // remaining time tests the rest position.
    os::Timer::setTime(t);
    smgr->drawAll();
  }
  EXPECT_NEAR(node->getPosition().Y, 6.f, 0.05f);
  EXPECT_NEAR(node->getPosition().X, 20.f, 1e-3f);
  EXPECT_NEAR(node->getPosition().Z, -20.f, 1e-3f);
  EXPECT_FALSE(a->isFalling());
  // Time standing still moves nothing; nor does more time once it rests.
  const V rest = node->getPosition();
  smgr->drawAll();
  EXPECT_TRUE(node->getPosition().equals(rest));
  for (u32 t = 5020; t <= 8000; t += 20) {
    os::Timer::setTime(t);
    smgr->drawAll();
  }
  EXPECT_TRUE(node->getPosition().equals(rest, 1e-3f));
  a->drop();
}

TEST_F(CollisionResponseTest, NothingBelowKeepsFalling) {
  // The floor ends at X = 50, so there is nothing under this node.
  node->setPosition(V(500, 0, 0));
  ISceneNodeAnimatorCollisionResponse* a = make(V(1, 1, 1), V(0, -10, 0));
  a->animateNode(node, 100);
  run(a, node, 100, 100 + 16 * 10);
  // Ten steps of 0.16 more each: 0.16 x (1 + ... + 10).
  EXPECT_NEAR(node->getPosition().Y, -0.16f * 55.f, 1e-3f);
  EXPECT_TRUE(a->isFalling());
  EXPECT_FALSE(a->collisionOccurred());
  EXPECT_EQ(a->getCollisionNode(), nullptr);
  a->drop();
}

TEST_F(CollisionResponseTest, PushedIntoAWallItSlidesAlongIt) {
  // Starts just above its resting height of 2, so that the node reaches the floor early and the
  // pushes test the wall.
  node->setPosition(V(0, 2.01f, 0));
  ISceneNodeAnimatorCollisionResponse* a = make(V(2, 2, 2), V(0, -10, 0));
  u32 t = 0;
  a->animateNode(node, t);
  for (int i = 0; i < 20; ++i) {
    // The push stands for movement by other code. The animator sees it as the difference from the
    // position it last left and checks that path against the world.
    node->setPosition(node->getPosition() + V(1, 0, 0.5f));
    a->animateNode(node, t += 16);
  }
  // Twenty pushes would reach X = 20, but the wall at 10 stops the centre one radius short, at 8.
  // The part along the wall survives: 20 * 0.5 = 10 in Z.
  EXPECT_NEAR(node->getPosition().X, 8.f, 0.01f);
  EXPECT_NEAR(node->getPosition().Z, 10.f, 0.1f);
  EXPECT_NEAR(node->getPosition().Y, 2.f, 0.05f);
  EXPECT_FALSE(a->isFalling());
  a->drop();
}

TEST_F(CollisionResponseTest, CallbackMayKeepTheNodeWhereItWas) {
  node->setPosition(V(0, 20, 0));
  ISceneNodeAnimatorCollisionResponse* a = make(V(2, 2, 2), V(0, -100, 0));
  Callback* keep = new Callback(true);
  a->setCollisionCallback(keep);
  EXPECT_EQ(keep->getReferenceCount(), 2);
  // Setting the same callback again must leave the count unchanged, neither leaking a reference
  // nor releasing the one still in use.
  a->setCollisionCallback(keep);
  EXPECT_EQ(keep->getReferenceCount(), 2);
  u32 t = run(a, node, 0, 48);
  // Without any collision the callback is not asked and the node falls.
  EXPECT_EQ(keep->Calls, 0);
  // The update at 16 starts the motion, and those at 32 and 48 move the node by 1.6 and 3.2: 20 -
  // 4.8 = 15.2.
  EXPECT_NEAR(node->getPosition().Y, 15.2f, 1e-3f);
  t = run(a, node, t, 1000);
  ASSERT_GT(keep->Calls, 0);
  EXPECT_TRUE(keep->Occurred);
  EXPECT_NEAR(keep->Result.Y, 2.f, 0.05f);
  // Falling steps move it, the handled collisions do not: it hangs above its resting height.
  EXPECT_GT(node->getPosition().Y, 2.1f);
  // It handled the collision: the node stays where it was put, the result is only reported.
  node->setPosition(V(1, 2.5f, 1));
  a->animateNode(node, t += 16);
  EXPECT_TRUE(node->getPosition().equals(V(1, 2.5f, 1)));
  EXPECT_NEAR(a->getCollisionResultPosition().Y, 2.f, 0.05f);

  Callback* pass = new Callback(false);
  a->setCollisionCallback(pass);
  // Replacing the callback releases the old one, which leaves the test's own reference.
  EXPECT_EQ(keep->getReferenceCount(), 1);
  a->animateNode(node, t += 16);
  EXPECT_GT(pass->Calls, 0);
  EXPECT_NEAR(node->getPosition().Y, 2.f, 0.05f);
  a->drop();
  EXPECT_EQ(pass->getReferenceCount(), 1);
  keep->drop();
  pass->drop();
}

TEST_F(CollisionResponseTest, TimeZeroRestartsTheMotionAndNoTargetOrWorldDoesNothing) {
  node->setPosition(V(500, 0, 0));
  ISceneNodeAnimatorCollisionResponse* a = make(V(1, 1, 1), V(0, -10, 0));
  CSceneNodeAnimatorCollisionResponse* c = static_cast<CSceneNodeAnimatorCollisionResponse*>(a);
  run(a, node, 0, 320);
  EXPECT_LT(c->getFallingVelocity().Y, 0.f);
  const V before = node->getPosition();
  // Time zero clears the velocity without moving the node, as when an animation is started over.
  a->animateNode(node, 0);
  EXPECT_TRUE(c->getFallingVelocity().equals(V(0, 0, 0)));
  EXPECT_TRUE(node->getPosition().equals(before));
  // The next step counts from the last real time (320), not from 0.
  a->animateNode(node, 336);
  // 336 - 320 = 16 ms adds 10 * 0.016 = 0.16. Counted from zero, the step would have been 3.36.
  EXPECT_NEAR(node->getPosition().Y, before.Y - 0.16f, 1e-4f);

  a->setWorld(nullptr);
  EXPECT_EQ(world->getReferenceCount(), 1);
  const V still = node->getPosition();
  a->animateNode(node, 2000);
  EXPECT_TRUE(node->getPosition().equals(still));
  // A null node is ignored and does not replace the target.
  a->animateNode(nullptr, 2100);
  EXPECT_EQ(a->getTargetNode(), node);
  a->drop();
}

TEST_F(CollisionResponseTest, WithoutAnimatingTheTargetGravityOnlyAccumulates) {
  node->setPosition(V(0, 50, 0));
  ISceneNodeAnimatorCollisionResponse* a = make(V(1, 1, 1), V(0, -10, 0));
  a->setAnimateTarget(false);
  EXPECT_FALSE(a->getAnimateTarget());
  run(a, node, 0, 16 * 11);
  EXPECT_TRUE(node->getPosition().equals(V(0, 50, 0)));
  // Eleven updates, the first of which starts the motion, leave ten times 0.16 = 1.6. The velocity
  // builds up even though the node is not moved.
  EXPECT_NEAR(static_cast<CSceneNodeAnimatorCollisionResponse*>(a)->getFallingVelocity().Y, -1.6f, 1e-4f);
  a->drop();
}

TEST_F(CollisionResponseTest, SettersTargetJumpAttributesAndClone) {
  ISceneNodeAnimatorCollisionResponse* a = make(V(1, 2, 3), V(0, -20, 0));
  a->setEllipsoidTranslation(V(0, 5, 0));
  EXPECT_EQ(a->getEllipsoidTranslation(), V(0, 5, 0));
  a->jump(3.f);
  EXPECT_TRUE(a->isFalling());
  // The jump speed becomes the upward velocity at once, before any update, and in units per step
  // rather than per second.
  EXPECT_TRUE(static_cast<CSceneNodeAnimatorCollisionResponse*>(a)->getFallingVelocity().equals(V(0, 3, 0)));

  // The animated node becomes the target.
  vela_scene_test::TestNode* other = new vela_scene_test::TestNode(smgr, smgr, "o", ESNRP_NONE, nullptr);
  a->animateNode(other, 50);
  EXPECT_EQ(a->getTargetNode(), other);
  other->drop();
  // Put back so that the clone below is compared with the fixture's node.
  a->setTargetNode(node);

  io::CAttributes attrs;
  a->serializeAttributes(&attrs);
  ASSERT_EQ(attrs.getAttributeCount(), 4u);
  // Checking names by index fixes the order of the attributes as well as their number.
  EXPECT_STREQ(attrs.getAttributeName(0), "Radius");
  EXPECT_STREQ(attrs.getAttributeName(3), "AnimateCameraTarget");
  EXPECT_EQ(attrs.getAttributeAsVector3d("Translation"), V(0, 5, 0));
  // Created with other values, so that a radius, gravity or translation that is not read back
  // shows up.
  ISceneNodeAnimatorCollisionResponse* b = make(V(9, 9, 9), V(0, 0, 0));
  b->deserializeAttributes(&attrs);
  EXPECT_EQ(b->getEllipsoidRadius(), V(1, 2, 3));
  EXPECT_EQ(b->getGravity(), V(0, -20, 0));
  EXPECT_EQ(b->getEllipsoidTranslation(), V(0, 5, 0));
  EXPECT_TRUE(b->getAnimateTarget());
  b->drop();

  ISceneNodeAnimator* clone = a->createClone(node);
  ASSERT_NE(clone, nullptr);
  ISceneNodeAnimatorCollisionResponse* cc = static_cast<ISceneNodeAnimatorCollisionResponse*>(clone);
  EXPECT_EQ(cc->getType(), ESNAT_COLLISION_RESPONSE);
  EXPECT_EQ(cc->getWorld(), world);
  EXPECT_EQ(cc->getTargetNode(), node);
  EXPECT_EQ(cc->getEllipsoidRadius(), V(1, 2, 3));
  EXPECT_EQ(cc->getEllipsoidTranslation(), V(0, 5, 0));
  // The clone takes over the settings, world and target, but starts out at rest.
  EXPECT_FALSE(cc->isFalling());
  clone->drop();
  a->drop();
}

TEST_F(CollisionResponseTest, CameraTargetFollowsTheCorrection) {
  ICameraSceneNode* cam = smgr->addCameraSceneNode(nullptr, V(0, 20, 0), V(0, 20, 10));
  cam->updateAbsolutePosition();
  ISceneNodeAnimatorCollisionResponse* a = make(V(2, 5, 2), V(0, -100, 0), cam);
  run(a, cam, 0, 3000);
  EXPECT_NEAR(cam->getPosition().Y, 5.f, 0.05f);
  // The camera sinks by 15 to its resting height, and the look-at point has to sink by the same
  // amount. Were the target left at Y = 20, the camera would end up looking upwards.
  EXPECT_TRUE((cam->getTarget() - cam->getPosition()).equals(V(0, 0, 10), 1e-3f));
  a->drop();
}

TEST_F(CollisionResponseTest, FirstPersonCameraJumpsOffTheFloorAndLandsAgain) {
  ICameraSceneNode* cam = smgr->addCameraSceneNodeFPS(nullptr, 100.f, 0.5f, -1, nullptr, 0, false, 5.f, false, true);
  cam->setPosition(V(0, 5.5f, 0));
  ISceneNodeAnimatorCollisionResponse* a = make(V(2, 5, 2), V(0, -100, 0), cam);
  // Attached after the camera's own first-person animator, so the jump requested by that one is
  // applied here within the same OnAnimate.
  cam->addAnimator(a);
  u32 t = 0;
  // `t` is captured by reference and advances, while `until` is a copy. That keeps the end fixed
  // in a call such as step(t + 2000).
  auto step = [&](u32 until) {
    while (t + 16 <= until) cam->OnAnimate(t += 16);
  };
  step(2000);
  const f32 rest = cam->getPosition().Y;
  EXPECT_NEAR(rest, 5.f, 0.05f);
  EXPECT_FALSE(a->isFalling());

  cam->OnEvent(key(KEY_KEY_J, true));
  cam->OnAnimate(t += 16);
  // The key is released after one update, or the camera would jump again as soon as it landed.
  cam->OnEvent(key(KEY_KEY_J, false));
  // The jump gives 5 per step and gravity takes 1.6 of it each step: up 3.4, 1.8, 0.2, then down.
  EXPECT_NEAR(cam->getPosition().Y, rest + 3.4f, 1e-3f);
  EXPECT_TRUE(a->isFalling());
  f32 top = rest;
  for (int i = 0; i < 10; ++i) {
    cam->OnAnimate(t += 16);
    top = core::max_(top, cam->getPosition().Y);
  }
  // The rising steps add up to 3.4 + 1.8 + 0.2 = 5.4; the one after them is already -1.4. Ten
  // updates are enough to pass the top.
  EXPECT_NEAR(top, rest + 5.4f, 1e-3f);
  step(t + 2000);
  EXPECT_NEAR(cam->getPosition().Y, rest, 0.05f);
  EXPECT_FALSE(a->isFalling());
  a->drop();
}

}  // namespace
