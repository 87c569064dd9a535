/*
 * Checks a Maya-style and a first-person camera animator by feeding them made-up input and time
 * stamps. A test puts the fake cursor somewhere, passes an event to OnEvent, calls animateNode and
 * reads the result off the camera node. The order matters: events record the input, animateNode
 * applies it, and the first update of a drag or of a first-person animator sets the point from
 * which later offsets are measured. The fixture holds the driver, scene manager and cursor, while
 * the camera animators under test live on each test's stack.
 */
#include <gtest/gtest.h>

#include "engine/Keycodes.h"
#include "engine/scene/manager/CSceneManager.h"
#include "engine/scene/animators/CSceneNodeAnimatorCameraFPS.h"
#include "engine/scene/animators/CSceneNodeAnimatorCameraMaya.h"
#include "engine/scene/nodes/ICameraSceneNode.h"
#include "engine/scene/animators/ISceneNodeAnimatorCollisionResponse.h"
#include "tests/engine/SceneTestSupport.h"

using namespace vela;
using namespace vela::scene;

namespace {

// A cursor that stays wherever it is put.
class FakeCursor : public gui::ICursorControl {
 public:
  void setVisible(bool v) override { Visible = v; }
  bool isVisible() const override { return Visible; }
  // Pixels are scaled as if the window were 640 x 480, so (320, 240) becomes (0.5, 0.5), the
  // centre to which the first-person camera returns the cursor.
  void setPosition(s32 x, s32 y) override { Rel.set(x / 640.f, y / 480.f); }
  void setPosition(f32 x, f32 y) override {
    Rel.set(x, y);
    ++Moves;
  }
  const core::position2di& getPosition() override {
    // The interface returns a reference, so the pixel position is rebuilt in a member on each
    // call, and a reference kept by a caller changes with the next call. The cast truncates: a
    // relative X of 0.999 gives 639.
    Abs.set(static_cast<s32>(Rel.X * 640), static_cast<s32>(Rel.Y * 480));
    return Abs;
  }
  core::position2df getRelativePosition() override { return Rel; }
  void setReferenceRect(core::rect<s32>*) override {}
  // Tests assign this directly to play the user moving the mouse, which leaves Moves unchanged.
  core::position2df Rel{0.5f, 0.5f};
  core::position2di Abs;
  bool Visible = true;
  int Moves = 0;
};

// Counts jumps; reports falling when told to.
class FakeCollision : public ISceneNodeAnimatorCollisionResponse {
 public:
  void animateNode(ISceneNode*, u32) override {}
  ISceneNodeAnimator* createClone(ISceneNode*, ISceneManager*) override { return nullptr; }
  ESCENE_NODE_ANIMATOR_TYPE getType() const override { return ESNAT_COLLISION_RESPONSE; }
  bool isFalling() const override { return Falling; }
  void setEllipsoidRadius(const core::vector3df&) override {}
  core::vector3df getEllipsoidRadius() const override { return {}; }
  void setGravity(const core::vector3df&) override {}
  core::vector3df getGravity() const override { return {}; }
  void jump(f32 speed) override {
    ++Jumps;
    LastSpeed = speed;
  }
  void setAnimateTarget(bool) override {}
  bool getAnimateTarget() const override { return true; }
  void setEllipsoidTranslation(const core::vector3df&) override {}
  core::vector3df getEllipsoidTranslation() const override { return {}; }
  void setWorld(ITriangleSelector*) override {}
  ITriangleSelector* getWorld() const override { return nullptr; }
  void setTargetNode(ISceneNode*) override {}
  ISceneNode* getTargetNode() const override { return nullptr; }
  bool collisionOccurred() const override { return false; }
  const core::vector3df& getCollisionPoint() const override { return V; }
  const core::triangle3df& getCollisionTriangle() const override { return T; }
  const core::vector3df& getCollisionResultPosition() const override { return V; }
  ISceneNode* getCollisionNode() const override { return nullptr; }
  void setCollisionCallback(ICollisionCallback*) override {}
  bool Falling = false;
  int Jumps = 0;
  f32 LastSpeed = 0;
  // The collision getters return references to these two, so they have to be members and not
  // temporaries.
  core::vector3df V;
  core::triangle3df T;
};

SEvent mouse(EMouseInputEvent kind) {
  // Value-initialisation zeroes the other fields, so the event carries no cursor position. A test
  // must set the cursor's Rel before sending the event.
  SEvent e{};
  e.EventType = EET_MOUSE_INPUT_EVENT;
  e.MouseInput.Event = kind;
  return e;
}

SEvent key(u32 code, bool down) {
  SEvent e{};
  e.EventType = EET_KEY_INPUT_EVENT;
  e.KeyInput.Key = code;
  e.KeyInput.PressedDown = down;
  return e;
}

void expectNear(const core::vector3df& a, const core::vector3df& b, f32 tol = 1e-3f) {
  // These checks are non-fatal, so all three axes are reported. A failure names a line in this
  // helper, not the calling test.
  EXPECT_NEAR(a.X, b.X, tol);
  EXPECT_NEAR(a.Y, b.Y, tol);
  EXPECT_NEAR(a.Z, b.Z, tol);
}

class CameraAnimatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The log is a fixture member, so it is still alive when TearDown drops the driver that was
    // given its address.
    driver = new vela_scene_test::RecordingDriver(&log);
    smgr = new CSceneManager(driver, nullptr, nullptr);
    // This camera becomes the active one. The pointer is borrowed from the scene manager, which is
    // why TearDown does not drop it.
    cam = smgr->addCameraSceneNode(nullptr, core::vector3df(0, 0, 0), core::vector3df(1, 2, 3));
    cursor = new FakeCursor();
  }
  void TearDown() override {
    // The test body has ended by now, so animators on its stack have already released the cursor.
    // The scene manager goes before the driver it was built on.
    cursor->drop();
    smgr->drop();
    driver->drop();
  }
  vela_scene_test::Log log;
  vela_scene_test::RecordingDriver* driver = nullptr;
  CSceneManager* smgr = nullptr;
  ICameraSceneNode* cam = nullptr;
  FakeCursor* cursor = nullptr;
};

TEST_F(CameraAnimatorTest, MayaRestsAtTargetPlusZoomAndFollowsAMovedTarget) {
  CSceneNodeAnimatorCameraMaya maya(cursor, -1500.f, 200.f, 1500.f);
  // One reference comes from new, the other is taken by the animator.
  EXPECT_EQ(cursor->getReferenceCount(), 2);
  maya.animateNode(cam, 0);
  // With no button held the camera sits at the target plus the starting zoom of 70 along X: 1 + 70
  // = 71. Its old position at the origin plays no part.
  expectNear(cam->getPosition(), core::vector3df(71, 2, 3));
  expectNear(cam->getTarget(), core::vector3df(1, 2, 3));
  cam->setTarget(core::vector3df(11, 2, 3));  // moved by other code
  maya.animateNode(cam, 16);
  expectNear(cam->getPosition(), core::vector3df(81, 2, 3));
  EXPECT_TRUE(maya.isEventReceiverEnabled());
  EXPECT_EQ(maya.getType(), ESNAT_CAMERA_MAYA);
}

TEST_F(CameraAnimatorTest, MayaEventsAnswers) {
  CSceneNodeAnimatorCameraMaya maya(cursor);
  // The loop value is streamed into the message, since the failing line alone would not tell which
  // event kind gave the wrong answer.
  for (int k = 0; k <= 6; ++k) EXPECT_TRUE(maya.OnEvent(mouse(static_cast<EMouseInputEvent>(k)))) << k;
  for (int k = 7; k <= 14; ++k) EXPECT_FALSE(maya.OnEvent(mouse(static_cast<EMouseInputEvent>(k)))) << k;
  EXPECT_TRUE(maya.OnEvent(mouse(static_cast<EMouseInputEvent>(15))));
  EXPECT_FALSE(maya.OnEvent(key(KEY_UP, true)));
}

TEST_F(CameraAnimatorTest, MayaLeftAndRightZoomAndNeverOrbitsOrPans) {
  CSceneNodeAnimatorCameraMaya maya(cursor, -1500.f, 200.f, 1500.f);
  // Both buttons go down before the first update, so no orbit can start from the left button
  // alone. Y and Z staying at 2 and 3 below show that the drag, which also moves the cursor
  // vertically, neither turns nor pans.
  maya.OnEvent(mouse(EMIE_LMOUSE_PRESSED_DOWN));
  maya.OnEvent(mouse(EMIE_RMOUSE_PRESSED_DOWN));
  maya.animateNode(cam, 0);  // zoom starts at (0.5, 0.5)
  cursor->Rel.set(0.6f, 0.7f);
  maya.OnEvent(mouse(EMIE_MOUSE_MOVED));
  maya.animateNode(cam, 16);
  expectNear(cam->getPosition(), core::vector3df(51, 2, 3));  // 70 + (0.5 - 0.6) * 200
  cursor->Rel.set(1.0f, 0.7f);
  maya.OnEvent(mouse(EMIE_MOUSE_MOVED));
  // Unclamped, the zoom would be 70 + (0.5 - 1.0) * 200 = -30. The limit of 0.1 keeps the camera
  // off its target: 1 + 0.1 = 1.1.
  maya.animateNode(cam, 32);
  expectNear(cam->getPosition(), core::vector3df(1.1f, 2, 3));  // live zoom stops at 0.1
  // Released at a place that would make the zoom negative: the old zoom stays.
  maya.OnEvent(mouse(EMIE_LMOUSE_LEFT_UP));
  maya.OnEvent(mouse(EMIE_RMOUSE_LEFT_UP));
  maya.animateNode(cam, 48);
  expectNear(cam->getPosition(), core::vector3df(71, 2, 3));
  // A zoom released at 0.6 commits 50.
  maya.OnEvent(mouse(EMIE_MMOUSE_PRESSED_DOWN));
  // The cursor is moved after the press but before the next update. The drag is measured from
  // where that update finds it, 0.5, and not from the 1.0 at which the button went down.
  cursor->Rel.set(0.5f, 0.5f);
  maya.OnEvent(mouse(EMIE_MOUSE_MOVED));
  maya.animateNode(cam, 64);
  cursor->Rel.set(0.6f, 0.5f);
  maya.OnEvent(mouse(EMIE_MOUSE_MOVED));
  maya.OnEvent(mouse(EMIE_MMOUSE_LEFT_UP));
  // The release is handled by the next update, which stores 70 + (0.5 - 0.6) * 200 = 50 as the new
  // resting zoom.
  maya.animateNode(cam, 80);
  expectNear(cam->getPosition(), core::vector3df(51, 2, 3));
}

TEST_F(CameraAnimatorTest, MayaOrbitCommitsOnRelease) {
  CSceneNodeAnimatorCameraMaya maya(cursor, -900.f, 200.f, 1500.f);
  maya.OnEvent(mouse(EMIE_LMOUSE_PRESSED_DOWN));
  maya.animateNode(cam, 0);
  cursor->Rel.set(0.6f, 0.5f);  // rotX = (0.5 - 0.6) * -900 = 90
  maya.OnEvent(mouse(EMIE_MOUSE_MOVED));
  maya.OnEvent(mouse(EMIE_LMOUSE_LEFT_UP));
  // The button is already up here, yet the turn of the finished drag must still count. The zoom of
  // 70 now points along -Z: 3 - 70 = -67.
  maya.animateNode(cam, 16);
  expectNear(cam->getPosition(), core::vector3df(1, 2, -67), 1e-2f);  // turned by -90 in XZ
  // A second update without input shows that the turn was stored once: it is neither lost nor
  // added again.
  maya.animateNode(cam, 32);  // committed
  expectNear(cam->getPosition(), core::vector3df(1, 2, -67), 1e-2f);
}

TEST_F(CameraAnimatorTest, OnlyTheActiveCameraWithInputMoves) {
  CSceneNodeAnimatorCameraMaya maya(cursor);
  // The last argument keeps this camera from becoming the active one. Had the animator acted on
  // it, it would have been moved to 70 units from its target.
  ICameraSceneNode* other = smgr->addCameraSceneNode(nullptr, core::vector3df(5, 5, 5), core::vector3df(0, 0, 0),
                                                     -1, false);
  maya.animateNode(other, 0);
  expectNear(other->getPosition(), core::vector3df(5, 5, 5));
  // This camera is active, so the disabled input receiver is now the sole reason for it to stay
  // put.
  cam->setInputReceiverEnabled(false);
  maya.animateNode(cam, 0);
  expectNear(cam->getPosition(), core::vector3df(0, 0, 0));
}

TEST_F(CameraAnimatorTest, FpsTurnsByTheCursorOffsetAndRecentres) {
  cam->setTarget(core::vector3df(0, 0, 100));
  CSceneNodeAnimatorCameraFPS fps(cursor, 100.f, 0.5f);
  // An off-centre start must not turn the view: the first update discards this offset.
  cursor->Rel.set(0.2f, 0.9f);
  fps.animateNode(cam, 1000);  // first update centres the cursor
  EXPECT_FLOAT_EQ(cursor->Rel.X, 0.5f);
  cursor->Rel.set(0.6f, 0.5f);
  EXPECT_TRUE(fps.OnEvent(mouse(EMIE_MOUSE_MOVED)));
  fps.animateNode(cam, 1016);
  const core::vector3df angle = (cam->getTarget() - cam->getPosition()).getHorizontalAngle();
  // The offset from the centre times the rotate speed gives the yaw: (0.6 - 0.5) * 100 = 10
  // degrees. The cursor is then centred again, so the next offset starts from zero.
  EXPECT_NEAR(angle.Y, 10.f, 1e-3f);
  EXPECT_NEAR(angle.X, 0.f, 1e-3f);
  EXPECT_FLOAT_EQ(cursor->Rel.X, 0.5f);
}

TEST_F(CameraAnimatorTest, FpsPitchIsClamped) {
  struct Case {
    f32 cursorY, pitch;
  } cases[] = {{1.5f, 88.f}, {2.5f, 272.f}, {0.6f, 10.f}};
  for (const Case& c : cases) {
    // Each case needs a level view and a new animator, or the pitch of the case before would be
    // added. No scene update runs here, so the absolute position is refreshed by hand.
    cam->setPosition(core::vector3df(0, 0, 0));
    cam->setTarget(core::vector3df(0, 0, 100));
    cam->updateAbsolutePosition();
    CSceneNodeAnimatorCameraFPS fps(cursor, 100.f, 0.5f);
    fps.animateNode(cam, 0);
    cursor->Rel.set(0.5f, c.cursorY);
    fps.OnEvent(mouse(EMIE_MOUSE_MOVED));
    cursor->Rel.set(0.5f, 0.5f);  // the offset is taken from the event
    fps.animateNode(cam, 16);
    const core::vector3df angle = (cam->getTarget() - cam->getPosition()).getHorizontalAngle();
    EXPECT_NEAR(angle.X, c.pitch, 1e-2f) << c.cursorY;
  }
}

TEST_F(CameraAnimatorTest, FpsKeysMoveAndLevelWalking) {
  cam->setTarget(core::vector3df(0, -100, 100));  // looking 45 degrees down
  cam->updateAbsolutePosition();
  CSceneNodeAnimatorCameraFPS fps(cursor, 100.f, 0.01f, 0.f, nullptr, 0, true);
  fps.animateNode(cam, 0);
  EXPECT_TRUE(fps.OnEvent(key(KEY_UP, true)));
  // Q is not in the default key map, so the event is left for others.
  EXPECT_FALSE(fps.OnEvent(key(KEY_KEY_Q, true)));
  fps.animateNode(cam, 100);  // 100 ms at 0.01 per ms
  // Level walking drops the vertical part of the view direction and still covers the full
  // distance, 100 * 0.01 = 1. Following the view would give about (0, -0.71, 0.71).
  expectNear(cam->getPosition(), core::vector3df(0, 0, 1));
  fps.OnEvent(key(KEY_UP, false));
  fps.OnEvent(key(KEY_LEFT, true));
  cam->updateAbsolutePosition();
  fps.animateNode(cam, 200);
  const core::vector3df p = cam->getPosition();
  EXPECT_NEAR(p.Y, 0.f, 1e-4f);
  EXPECT_NEAR(p.Z, 1.f, 1e-3f);
  // Sideways movement is one unit as well; fabs leaves open which sign of X counts as left.
  EXPECT_NEAR(std::fabs(p.X), 1.f, 1e-3f);
}

TEST_F(CameraAnimatorTest, FpsKeyMapAndJump) {
  SKeyMap map[] = {{5, 0x43}, {EKA_JUMP_UP, KEY_KEY_J}};
  CSceneNodeAnimatorCameraFPS fps(cursor, 100.f, 0.5f, 3.f, map, 2);
  // Two entries go in and one comes out: the entry with action 5 is not taken over.
  ASSERT_EQ(fps.getKeyMap().size(), 1u);
  EXPECT_EQ(fps.getKeyMap()[0].Action, EKA_JUMP_UP);
  fps.animateNode(cam, 0);
  fps.OnEvent(key(KEY_KEY_J, true));
  fps.animateNode(cam, 16);  // no collision animator: nothing happens
  FakeCollision* standing = new FakeCollision();
  FakeCollision* falling = new FakeCollision();
  falling->Falling = true;
  cam->addAnimator(standing);
  cam->addAnimator(falling);
  // J is still held, so this update is the first that finds collision animators to ask. The one
  // that reports falling must not get a second jump in mid-air.
  fps.animateNode(cam, 32);
  EXPECT_EQ(standing->Jumps, 1);
  EXPECT_FLOAT_EQ(standing->LastSpeed, 3.f);
  EXPECT_EQ(falling->Jumps, 0);
  // The camera holds its own references, so these calls give up just the test's. The counters are
  // read before this point.
  standing->drop();
  falling->drop();
  ISceneNodeAnimator* clone = fps.createClone(cam);
  EXPECT_EQ(static_cast<CSceneNodeAnimatorCameraFPS*>(clone)->getKeyMap().size(), 1u);
  clone->drop();
}

}  // namespace
