/*
 * Runs each animator with hand-picked millisecond times and checks what it leaves on one node:
 * position, rotation, texture, parent or finished flag. The fixture supplies a scene manager over
 * a recording driver and a node under that manager. Most tests call animateNode directly, so the
 * time is just an argument; the delete tests also draw frames, where the time comes from the
 * stopped global timer. Attribute tests write an animator's settings to a list and read them into
 * another, or read a hand-made list, to show that names, order and values survive.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/io/CAttributes.h"
#include "engine/os.h"
#include "engine/scene/manager/CSceneManager.h"
#include "engine/scene/animators/CSceneNodeAnimatorDelete.h"
#include "engine/scene/animators/CSceneNodeAnimatorFlyCircle.h"
#include "engine/scene/animators/CSceneNodeAnimatorFlyStraight.h"
#include "engine/scene/animators/CSceneNodeAnimatorFollowSpline.h"
#include "engine/scene/animators/CSceneNodeAnimatorRotation.h"
#include "engine/scene/animators/CSceneNodeAnimatorTexture.h"
#include "engine/video/drivers/ITexture.h"
#include "tests/engine/SceneTestSupport.h"

using namespace vela;
using namespace vela::scene;
using vela_scene_test::RecordingDriver;
using vela_scene_test::TestNode;

namespace {

// A texture without pixels: lock gives null and the size is 1 by 1. The tests compare only its
// address and its reference count, so each one is created with new and ends with drop.
class FakeTexture : public video::ITexture {
 public:
  explicit FakeTexture(const char* name) : ITexture(name) {}
  void* lock(bool, u32) override { return nullptr; }
  void unlock() override {}
  const core::dimension2d<u32>& getImageSize() const override { return Size; }
  const core::dimension2d<u32>& getSize() const override { return Size; }
  video::E_DRIVER_TYPE getDriverType() const override { return video::EDT_NULL; }
  video::ECOLOR_FORMAT getColorFormat() const override { return video::ECF_RGB8; }
  u32 getPitch() const override { return 0; }
  void rebuildMipMaps(const void*) override {}
  core::dimension2d<u32> Size{1, 1};
};

class AnimatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The scene time is what each test sets, whatever earlier tests left.
    os::Timer::stopTimer();
    os::Timer::setTime(0);
    driver = new RecordingDriver(&log);
    smgr = new CSceneManager(driver, nullptr, nullptr);
    // The manager is the parent and keeps the node alive, so the creation reference can go at
    // once. The pointer n stays usable while the node has that parent; a test that removes it must
    // grab it first.
    n = new TestNode(smgr, smgr, "n", ESNRP_NONE, nullptr);
    n->drop();
    n->HasMaterial = true;
  }
  // The manager goes before the driver it was built on. Starting the timer again balances the stop
  // in SetUp, so later fixtures do not inherit a frozen clock.
  void TearDown() override {
    smgr->drop();
    driver->drop();
    os::Timer::startTimer();
  }
  // The driver holds the address of this log, so the log has to outlive it; TearDown drops the
  // driver before the members are destroyed.
  vela_scene_test::Log log;
  RecordingDriver* driver = nullptr;
  CSceneManager* smgr = nullptr;
  TestNode* n = nullptr;
};

void expectNear(const core::vector3df& a, const core::vector3df& b, f32 tol = 1e-3f) {
  EXPECT_NEAR(a.X, b.X, tol);
  EXPECT_NEAR(a.Y, b.Y, tol);
  EXPECT_NEAR(a.Z, b.Z, tol);
}

TEST_F(AnimatorTest, RotationAddsPerTenMillisecondsAndWrapsAbove360) {
  CSceneNodeAnimatorRotation rot(1000, core::vector3df(0.3f, 0, 0));
  rot.animateNode(nullptr, 2000);  // no node: nothing, start time kept
  // 1000 ms after the start are 100 steps of 10 ms at 0.3 degrees, which gives 30. Had the call
  // without a node moved the start time to 2000, the result would be 0.
  rot.animateNode(n, 2000);
  expectNear(n->getRotation(), core::vector3df(30, 0, 0));
  rot.animateNode(n, 2000);  // same time: no change
  expectNear(n->getRotation(), core::vector3df(30, 0, 0));
  n->setRotation(core::vector3df(340, -50, 0));
  // Only the 1000 ms since the last call count: 340 + 30 = 370 wraps to 10. The -50 stays, so
  // negative angles are not brought into 0..360.
  rot.animateNode(n, 3000);
  expectNear(n->getRotation(), core::vector3df(10, -50, 0));
  EXPECT_EQ(rot.getType(), ESNAT_ROTATION);
  EXPECT_FALSE(rot.hasFinished());
  EXPECT_FALSE(rot.isEventReceiverEnabled());
}

TEST_F(AnimatorTest, FlyCircleStartsOnMinusUAndRunsBackwardsBeforeItsStart) {
  // The direction has length 2, yet the circle keeps its radius of 10, so the length of the
  // direction must not scale the path.
  CSceneNodeAnimatorFlyCircle c(1000, core::vector3df(0, 0, 0), 10, 0.01f, core::vector3df(0, 2, 0), 0);
  c.animateNode(n, 1000);
  expectNear(n->getPosition(), core::vector3df(-10, 0, 0));
  // Quarter turn later: along VecV = (0, 0, 1).
  c.animateNode(n, 1000 + static_cast<u32>(core::PI / 2 / 0.01f + 0.5f));
  // A quarter turn takes about 157.08 ms and the time is rounded to 157. The node is then about
  // 0.008 off in X, which is why the tolerance is wider here.
  expectNear(n->getPosition(), core::vector3df(0, 0, 10), 0.05f);
  // Before the start time the elapsed time is negative.
  c.animateNode(n, 1000 - static_cast<u32>(core::PI / 2 / 0.01f + 0.5f));
  // 843 - 1000 has to count as -157 ms. Taken as an unsigned difference it would be over four
  // billion and land at some unrelated angle.
  expectNear(n->getPosition(), core::vector3df(0, 0, -10), 0.05f);

  // The last argument replaces the radius along the second axis. After a quarter turn the offset
  // from the centre is 4 instead of 10, so Z is 3 + 4 = 7.
  CSceneNodeAnimatorFlyCircle e(0, core::vector3df(1, 2, 3), 10, 0.01f, core::vector3df(0, 1, 0), 4);
  e.animateNode(n, static_cast<u32>(core::PI / 2 / 0.01f + 0.5f));
  expectNear(n->getPosition(), core::vector3df(1, 2, 7), 0.05f);
}

TEST_F(AnimatorTest, FlyCircleAttributesRoundTripAndZeroDirectionBecomesUp) {
  io::CAttributes a;
  a.addVector3d("Center", core::vector3df(1, 0, 0));
  a.addFloat("Radius", 5);
  a.addFloat("Speed", 0.1f);
  a.addVector3d("Direction", core::vector3df(0, 0, 0));
  a.addFloat("RadiusEllipsoid", 0);
  // Every constructor value differs from the attribute list, so a setting that was not read would
  // show in the checks below.
  CSceneNodeAnimatorFlyCircle c(500, core::vector3df(), 1, 1, core::vector3df(1, 0, 0), 0);
  c.deserializeAttributes(&a);
  c.animateNode(n, 0);  // start time is 0 after reading
  // Centre 1 minus radius 5 gives -4. With the old start time of 500 the elapsed time would be
  // -500 ms, which is 50 radians back and not at the starting point.
  expectNear(n->getPosition(), core::vector3df(-4, 0, 0));
  io::CAttributes out;
  c.serializeAttributes(&out);
  ASSERT_EQ(out.getAttributeCount(), 5u);
  EXPECT_STREQ(out.getAttributeName(0), "Center");
  EXPECT_STREQ(out.getAttributeName(4), "RadiusEllipsoid");
  expectNear(out.getAttributeAsVector3d("Direction"), core::vector3df(0, 1, 0));
}

TEST_F(AnimatorTest, FlyStraightOnceAndPingPong) {
  CSceneNodeAnimatorFlyStraight once(core::vector3df(0, 0, 0), core::vector3df(10, 0, 0), 1000, false, 100, false);
  // The way starts at 100, so 600 is half of the 1000 ms. Reaching 1100 exactly already counts as
  // finished.
  once.animateNode(n, 600);
  expectNear(n->getPosition(), core::vector3df(5, 0, 0));
  EXPECT_FALSE(once.hasFinished());
  once.animateNode(n, 1100);
  expectNear(n->getPosition(), core::vector3df(10, 0, 0));
  EXPECT_TRUE(once.hasFinished());

  // The 1000 ms are for one direction, so the whole trip takes 2000. At 1500 the node is halfway
  // back at 5, at 1750 it is at 2.5, and it finishes where it began.
  CSceneNodeAnimatorFlyStraight pp(core::vector3df(0, 0, 0), core::vector3df(10, 0, 0), 1000, false, 0, true);
  pp.animateNode(n, 1500);
  expectNear(n->getPosition(), core::vector3df(5, 0, 0));
  pp.animateNode(n, 1750);
  expectNear(n->getPosition(), core::vector3df(2.5f, 0, 0));
  EXPECT_FALSE(pp.hasFinished());
  pp.animateNode(n, 2000);
  expectNear(n->getPosition(), core::vector3df(0, 0, 0));
  EXPECT_TRUE(pp.hasFinished());

  CSceneNodeAnimatorFlyStraight loop(core::vector3df(0, 0, 0), core::vector3df(10, 0, 0), 1000, true, 0, false);
  // 3250 is three full rounds and 250 ms, a quarter of the way.
  loop.animateNode(n, 3250);
  expectNear(n->getPosition(), core::vector3df(2.5f, 0, 0));
  EXPECT_FALSE(loop.hasFinished());
}

// A way time of 0 leaves nothing to divide by. The node then goes straight to where the movement
// would end, which for ping-pong is the start point, and even a looping animator reports that it
// has finished.
TEST_F(AnimatorTest, FlyStraightWithoutTimeSitsAtItsEnd) {
  struct Case {
    bool loop, pingpong;
    core::vector3df expected;
  } cases[] = {{false, false, {10, 0, 0}}, {true, false, {10, 0, 0}}, {false, true, {0, 0, 0}}, {true, true, {0, 0, 0}}};
  for (const Case& c : cases) {
    CSceneNodeAnimatorFlyStraight a(core::vector3df(0, 0, 0), core::vector3df(10, 0, 0), 0, c.loop, 0, c.pingpong);
    // This point is off the path, so an animator that leaves the node alone fails the check.
    n->setPosition(core::vector3df(3, 3, 3));
    a.animateNode(n, 50);
    expectNear(n->getPosition(), c.expected);
    EXPECT_TRUE(std::isfinite(n->getPosition().X));
    EXPECT_TRUE(a.hasFinished());
  }
}

TEST_F(AnimatorTest, FlyStraightAttributesRoundTrip) {
  CSceneNodeAnimatorFlyStraight a(core::vector3df(1, 2, 3), core::vector3df(4, 5, 6), 700, true, 0, true);
  io::CAttributes out;
  a.serializeAttributes(&out);
  // Differs from the first animator in all five written settings, so equal strings below can only
  // come from reading them.
  CSceneNodeAnimatorFlyStraight b(core::vector3df(), core::vector3df(), 1, false, 0, false);
  b.deserializeAttributes(&out);
  io::CAttributes again;
  b.serializeAttributes(&again);
  ASSERT_EQ(again.getAttributeCount(), 5u);
  for (u32 i = 0; i < 5; ++i) {
    EXPECT_STREQ(out.getAttributeName(i), again.getAttributeName(i));
    EXPECT_EQ(out.getAttributeAsString(i), again.getAttributeAsString(i));
  }
  EXPECT_EQ(again.getAttributeAsInt("TimeForWay"), 700);
}

TEST_F(AnimatorTest, TextureFramesFinishAndReadTwice) {
  FakeTexture* t[3] = {new FakeTexture("a"), new FakeTexture("b"), new FakeTexture("c")};
  core::array<video::ITexture*> list;
  for (FakeTexture* x : t) list.push_back(x);
  {
    // The animator and both attribute lists end with this scope, before the reference counts are
    // checked. A count of 2 is the creation reference plus the animator's own.
    CSceneNodeAnimatorTexture anim(list, 100, false, 1000);
    EXPECT_EQ(t[0]->getReferenceCount(), 2);
    // 150 ms at 100 ms a frame is frame index 1. At 1300 all three frames have had their time, and
    // the last one stays on.
    anim.animateNode(n, 1150);
    EXPECT_EQ(n->Material.TextureLayer[0].Texture, t[1]);
    EXPECT_FALSE(anim.hasFinished());
    anim.animateNode(n, 1300);
    EXPECT_EQ(n->Material.TextureLayer[0].Texture, t[2]);
    EXPECT_TRUE(anim.hasFinished());

    io::SAttributeReadWriteOptions editor;
    editor.Flags = io::EARWF_FOR_EDITOR;
    io::CAttributes out;
    anim.serializeAttributes(&out, &editor);
    EXPECT_EQ(out.getAttributeCount(), 6u);  // TimePerFrame, Loop, Texture1..3, empty Texture4
    EXPECT_STREQ(out.getAttributeName(5), "Texture4");

    io::CAttributes in;
    in.addInt("TimePerFrame", 50);
    in.addBool("Loop", true);
    in.addTexture("Texture1", t[2]);
    // A null entry between two textures is skipped on reading and leaves no gap in the list.
    in.addTexture("Texture2", nullptr);
    in.addTexture("Texture3", t[0]);
    anim.deserializeAttributes(&in);
    // Reading again must replace the list. Appending would give four textures, and a missing drop
    // would show in the counts after the scope.
    anim.deserializeAttributes(&in);
    ASSERT_EQ(anim.getTextures().size(), 2u);
    EXPECT_EQ(anim.getTextures()[0], t[2]);
    EXPECT_EQ(anim.getTextures()[1], t[0]);
  }
  for (FakeTexture* x : t) {
    EXPECT_EQ(x->getReferenceCount(), 1);  // every reference given back
    x->drop();
  }
}

TEST_F(AnimatorTest, TextureWithoutFrameTimeShowsTheFirstUntilTheFinish) {
  FakeTexture* a = new FakeTexture("a");
  FakeTexture* b = new FakeTexture("b");
  core::array<video::ITexture*> list;
  list.push_back(a);
  list.push_back(b);
  {
    // With no frame time there is no frame index to work out, so a looping animator stays on the
    // first texture however late it is.
    CSceneNodeAnimatorTexture looping(list, 0, true, 100);
    looping.animateNode(n, 5000);
    EXPECT_EQ(n->Material.TextureLayer[0].Texture, a);
    CSceneNodeAnimatorTexture once(list, 0, false, 100);
    once.animateNode(n, 100);  // finish time is the start time
    EXPECT_EQ(n->Material.TextureLayer[0].Texture, b);
    EXPECT_TRUE(once.hasFinished());
  }
  a->drop();
  b->drop();
}

TEST_F(AnimatorTest, DeleteOnlyStrictlyAfterTheFinishTime) {
  // The animator takes the node away from its parent, which would free it. This reference keeps n
  // readable for the last check and is given back at the end.
  n->grab();
  CSceneNodeAnimatorDelete* del = new CSceneNodeAnimatorDelete(smgr, 500);
  n->addAnimator(del);
  del->drop();
  // At exactly 500 nothing happens yet, whether called directly or through a drawn frame; 501 is
  // the first time that removes the node.
  del->animateNode(n, 500);
  EXPECT_FALSE(del->hasFinished());
  os::Timer::setTime(500);
  smgr->drawAll();
  EXPECT_EQ(n->getParent(), smgr);
  os::Timer::setTime(501);
  smgr->drawAll();  // the animation pass calls it at 501
  EXPECT_EQ(n->getParent(), nullptr);
  n->drop();
}

TEST_F(AnimatorTest, DeleteCanBeSwitchedOffByParameter) {
  smgr->getParameters()->setAttribute(DELETE_ANIMATORS_DISABLED, true);
  CSceneNodeAnimatorDelete del(smgr, 500);
  del.animateNode(n, 600);
  // The animator still finishes on time; the parameter holds back only the removal. Drawing a
  // frame afterwards would reveal a removal that had merely been put off.
  EXPECT_TRUE(del.hasFinished());
  smgr->drawAll();
  EXPECT_EQ(n->getParent(), smgr);
}

TEST_F(AnimatorTest, FollowSplineClosedPathAndEnds) {
  core::array<core::vector3df> pts;
  pts.push_back(core::vector3df(0, 0, 0));
  pts.push_back(core::vector3df(10, 0, 0));
  // Speed 1 covers one point to the next in a second. A loop of two points also has a closing
  // piece: out from 1000 to 2000, back from 2000 to 3000.
  CSceneNodeAnimatorFollowSpline loop(1000, pts, 1.0f, 0.5f, true, false);
  loop.animateNode(n, 1500);
  expectNear(n->getPosition(), core::vector3df(5, 0, 0));
  loop.animateNode(n, 2000);
  expectNear(n->getPosition(), core::vector3df(10, 0, 0));
  loop.animateNode(n, 2500);
  expectNear(n->getPosition(), core::vector3df(5, 0, 0));
  loop.animateNode(n, 3000);
  expectNear(n->getPosition(), core::vector3df(0, 0, 0));

  // Ping-pong is set but looping is not, so the node stays on the last point and does not turn
  // round.
  CSceneNodeAnimatorFollowSpline once(0, pts, 1.0f, 0.5f, false, true);
  once.animateNode(n, 1200);
  expectNear(n->getPosition(), core::vector3df(10, 0, 0));
  EXPECT_TRUE(once.hasFinished());

  core::array<core::vector3df> none;
  // With no points there is nothing to index, so the animator finishes on its first call.
  CSceneNodeAnimatorFollowSpline empty(0, none, 1.0f, 0.5f, false, false);
  empty.animateNode(n, 0);
  EXPECT_TRUE(empty.hasFinished());
}

TEST_F(AnimatorTest, FollowSplinePingPongComesBack) {
  core::array<core::vector3df> pts;
  pts.push_back(core::vector3df(0, 0, 0));
  pts.push_back(core::vector3df(10, 0, 0));
  pts.push_back(core::vector3df(20, 0, 0));
  CSceneNodeAnimatorFollowSpline pp(0, pts, 1.0f, 0.0f, true, true);
  pp.animateNode(n, 1000);
  expectNear(n->getPosition(), core::vector3df(10, 0, 0));
  pp.animateNode(n, 2000);  // turn point
  expectNear(n->getPosition(), core::vector3df(20, 0, 0));
  // 1.5 s after the turn the node is one and a half pieces back: 20 - 15 = 5.
  pp.animateNode(n, 3500);
  expectNear(n->getPosition(), core::vector3df(5, 0, 0));
}

TEST_F(AnimatorTest, FollowSplineEditorEntriesRoundTrip) {
  core::array<core::vector3df> pts;
  pts.push_back(core::vector3df(1, 0, 0));
  pts.push_back(core::vector3df(2, 0, 0));
  pts.push_back(core::vector3df(3, 0, 0));
  CSceneNodeAnimatorFollowSpline a(0, pts, 2.0f, 0.25f, false, true);
  io::SAttributeReadWriteOptions editor;
  editor.Flags = io::EARWF_FOR_EDITOR;
  io::CAttributes out;
  a.serializeAttributes(&out, &editor);
  // For an editor one empty entry follows the three points, so that a user can add another.
  EXPECT_TRUE(out.existsAttribute("Point4"));
  CSceneNodeAnimatorFollowSpline b(0, core::array<core::vector3df>(), 1, 1, true, false);
  b.deserializeAttributes(&out, &editor);
  // Reading for an editor drops the empty last entry again, so the point count does not grow with
  // every round trip.
  ASSERT_EQ(b.getPoints().size(), 3u);
  b.deserializeAttributes(&out);  // not for an editor: the empty entry stays
  EXPECT_EQ(b.getPoints().size(), 4u);
  io::CAttributes again;
  b.deserializeAttributes(&out, &editor);
  b.serializeAttributes(&again);
  EXPECT_FLOAT_EQ(again.getAttributeAsFloat("Speed"), 2.0f);
  EXPECT_FLOAT_EQ(again.getAttributeAsFloat("Tightness"), 0.25f);
  EXPECT_TRUE(again.getAttributeAsBool("PingPong"));
  EXPECT_FALSE(again.existsAttribute("Point4"));
}

TEST_F(AnimatorTest, ClonesKeepSettings) {
  CSceneNodeAnimatorFlyStraight a(core::vector3df(0, 0, 0), core::vector3df(10, 0, 0), 1000, false, 0, false);
  // The clone comes with a reference that belongs to the caller, hence the drop after use.
  ISceneNodeAnimator* c = a.createClone(n);
  c->animateNode(n, 500);
  expectNear(n->getPosition(), core::vector3df(5, 0, 0));
  EXPECT_EQ(c->getType(), ESNAT_FLY_STRAIGHT);
  c->drop();
  CSceneNodeAnimatorRotation r(0, core::vector3df(0, 1, 0));
  ISceneNodeAnimator* rc = r.createClone(n);
  // The animator adds to the rotation already there, so the node starts from zero: 100 ms are 10
  // steps of 1 degree.
  n->setRotation(core::vector3df());
  rc->animateNode(n, 100);
  expectNear(n->getRotation(), core::vector3df(0, 10, 0));
  rc->drop();
}

}  // namespace
