/*
 * Compares the camera's projection and view matrices with values worked out independently, then
 * covers target and rotation binding, cloning, attributes, events and the choice of the active
 * camera. The fixture pairs a real scene manager with a recording driver, so a test can look both
 * at what the camera stores and at what it hands to the driver. Cameras made through the manager
 * are held by the scene, which is why no test drops them.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "tests/engine/SceneTestSupport.h"
#include "engine/io/CAttributes.h"
#include "engine/scene/nodes/CCameraSceneNode.h"
#include "engine/scene/manager/CSceneManager.h"

using namespace vela;
using namespace vela::scene;
using vela_scene_test::Log;
using vela_scene_test::RecordingDriver;

namespace {

struct V {
  double x, y, z;
};
V sub(V a, V b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V cross(V a, V b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double dot(V a, V b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Needs a vector of nonzero length: a zero one divides by zero and yields non-finite values.
V norm(V a) {
  const double l = std::sqrt(dot(a, a));
  return {a.x / l, a.y / l, a.z / l};
}

// Left-handed look-at by hand, in double precision.
void lookAtLH(V pos, V target, V up, double m[16]) {
  // The axes form a left-handed frame: z points at the target, x is up cross z, and y needs no
  // scaling because z and x are perpendicular unit vectors. From the origin towards (0,0,1) with
  // up (0,1,0) this gives the identity. An up vector parallel to z would make the cross product
  // zero.
  const V z = norm(sub(target, pos));
  const V x = norm(cross(up, z));
  const V y = cross(z, x);
  // The axes stand in the columns and the translation in elements 12 to 14, as for row vectors
  // multiplied from the left.
  const double mm[16] = {x.x, y.x, z.x, 0, x.y, y.y, z.y, 0, x.z, y.z, z.z, 0, -dot(x, pos), -dot(y, pos), -dot(z, pos), 1};
  for (int i = 0; i < 16; ++i) m[i] = mm[i];
}

class CameraTest : public ::testing::Test {
 protected:
  void SetUp() override {
    driver = new RecordingDriver(&log);
    smgr = new CSceneManager(driver, nullptr, nullptr);
  }
  // The manager goes before the driver it was built on. The log is a fixture member, so it
  // outlives both.
  void TearDown() override {
    smgr->drop();
    driver->drop();
  }
  Log log;
  RecordingDriver* driver = nullptr;
  CSceneManager* smgr = nullptr;
};

TEST_F(CameraTest, DefaultProjectionOf640x480) {
  ICameraSceneNode* cam = smgr->addCameraSceneNode();
  EXPECT_FLOAT_EQ(cam->getFOV(), 1.2566371f);
  EXPECT_FLOAT_EQ(cam->getAspectRatio(), 640.f / 480.f);
  EXPECT_EQ(cam->getNearValue(), 1.f);
  EXPECT_EQ(cam->getFarValue(), 3000.f);
  const core::CMatrix4& p = cam->getProjectionMatrix();
  // With the field of view f, p[5] is 1 / tan(f / 2) = 1.3763819, and p[0] is that divided by the
  // aspect ratio 4 / 3. With near 1 and far 3000, p[10] and p[14] map depth 1 to 0 and depth 3000
  // to 1 after the division by w, which p[11] fills with the view depth.
  EXPECT_NEAR(p[0], 1.0322864, 1e-6);
  EXPECT_NEAR(p[5], 1.3763819, 1e-6);
  EXPECT_NEAR(p[10], 3000.0 / 2999.0, 1e-6);
  EXPECT_NEAR(p[14], -3000.0 / 2999.0, 1e-6);
  EXPECT_EQ(p[11], 1.f);
  for (int i : {1, 2, 3, 4, 6, 7, 8, 9, 12, 13, 15}) EXPECT_EQ(p[i], 0.f) << i;
  EXPECT_EQ(cam->getType(), ESNT_CAMERA);
  EXPECT_EQ(static_cast<u32>(ESNT_CAMERA), 0x5F6D6163u);

  // Without a driver the aspect ratio is 4 / 3.
  CSceneManager* bare = new CSceneManager(nullptr, nullptr, nullptr);
  EXPECT_FLOAT_EQ(bare->addCameraSceneNode()->getAspectRatio(), 4.f / 3.f);
  bare->drop();
}

TEST_F(CameraTest, ViewMatricesMatchHandComputedLookAt) {
  struct Pose {
    V pos, target;
  } poses[] = {{{0, 0, 0}, {0, 0, 1}}, {{1, 0.5, -0.3}, {0, 0, 0}}, {{0.1, 0.2, 0.3}, {0.4, -0.5, 0.6}},
               {{-0.7, 0.9, 0.2}, {0.3, 0.1, -0.8}}};
  for (const Pose& pose : poses) {
    ICameraSceneNode* cam = smgr->addCameraSceneNode(
        nullptr, core::vector3df(static_cast<f32>(pose.pos.x), static_cast<f32>(pose.pos.y), static_cast<f32>(pose.pos.z)),
        core::vector3df(static_cast<f32>(pose.target.x), static_cast<f32>(pose.target.y), static_cast<f32>(pose.target.z)));
    // No drawAll runs here to bring the absolute position up to date, so it is refreshed before
    // render.
    cam->updateAbsolutePosition();
    cam->render();
    double expected[16];
    lookAtLH(pose.pos, pose.target, {0, 1, 0}, expected);
    for (int i = 0; i < 16; ++i) {
      EXPECT_NEAR(cam->getViewMatrix()[static_cast<u32>(i)], expected[i], 1e-6) << "element " << i;
      EXPECT_NEAR(driver->Matrices[video::ETS_VIEW][static_cast<u32>(i)], expected[i], 1e-6);
    }
    EXPECT_EQ(driver->Matrices[video::ETS_PROJECTION], cam->getProjectionMatrix());
    EXPECT_EQ(cam->getViewFrustum()->cameraPosition, cam->getAbsolutePosition());
  }
  // Projection is handed over before the view.
  const Log t = vela_scene_test::only(log, "setTransform");
  // An assertion and not an expectation, because size() - 2 would wrap around on a shorter log.
  // Only the last two entries count, as the log spans the renders of several poses.
  ASSERT_GE(t.size(), 2u);
  EXPECT_EQ(t[t.size() - 2], "setTransform 2");
  EXPECT_EQ(t.back(), "setTransform 0");
}

TEST_F(CameraTest, LookingStraightUpStaysFiniteAndAffectorApplies) {
  ICameraSceneNode* cam = smgr->addCameraSceneNode(nullptr, core::vector3df(0, 0, 0), core::vector3df(0, 100, 0));
  cam->render();
  double expected[16];
  // The default up vector is parallel to this view direction and would give a zero cross product.
  // The camera is expected to tilt it by 0.5 in X, so the same tilted vector goes into the
  // reference: x becomes (0,0,1), y (1,0,0) and z (0,1,0).
  lookAtLH({0, 0, 0}, {0, 100, 0}, {0.5, 1, 0}, expected);
  for (u32 i = 0; i < 16; ++i) {
    ASSERT_TRUE(std::isfinite(cam->getViewMatrix()[i])) << i;
    EXPECT_NEAR(cam->getViewMatrix()[i], expected[i], 1e-6) << i;
  }
  core::CMatrix4 affector;
  affector.setTranslation(core::vector3df(0, 0, 5));
  cam->setViewMatrixAffector(affector);
  cam->render();
  // Element 14 shows the order of the product. The affector moves the world before the view is
  // applied, so 5 is scaled by expected[10], which is 0 here; applied after the view it would give
  // 5.
  EXPECT_NEAR(cam->getViewMatrix()[14], 0.f + 5.f * static_cast<f32>(expected[10]), 1e-5);
}

TEST_F(CameraTest, TargetAndRotationBinding) {
  ICameraSceneNode* cam = smgr->addCameraSceneNode(nullptr, core::vector3df(0, 0, 0), core::vector3df(0, 0, 1));
  cam->bindTargetAndRotation(true);
  struct Case {
    core::vector3df target;
    core::vector3df rotation;
  } cases[] = {{{0, 0, 10}, {0, 0, 0}}, {{10, 0, 0}, {0, 90, 0}}, {{0, 10, 0}, {270, 0, 0}}};
  for (const Case& c : cases) {
    cam->setTarget(c.target);
    EXPECT_NEAR(cam->getRotation().X, c.rotation.X, 1e-4);
    EXPECT_NEAR(cam->getRotation().Y, c.rotation.Y, 1e-4);
    EXPECT_NEAR(cam->getRotation().Z, c.rotation.Z, 1e-4);
  }
  cam->setRotation(core::vector3df(0, 90, 0));
  // The binding works the other way too: with the camera at the origin, a yaw of 90 degrees puts
  // the target one unit along +X.
  EXPECT_NEAR(cam->getTarget().X, 1.f, 1e-5);
  EXPECT_NEAR(cam->getTarget().Z, 0.f, 1e-5);
  cam->bindTargetAndRotation(false);
  cam->setTarget(core::vector3df(0, 0, 10));
  EXPECT_NEAR(cam->getRotation().Y, 90.f, 1e-5);  // unbound: the rotation stays
}

TEST_F(CameraTest, ProjectionSettersCloneAttributesAndEvents) {
  ICameraSceneNode* cam = smgr->addCameraSceneNode(nullptr, core::vector3df(1, 2, 3), core::vector3df(4, 5, 6), 9);
  core::CMatrix4 ortho;
  ortho[0] = 0.5f;
  cam->setProjectionMatrix(ortho, true);
  EXPECT_TRUE(cam->isOrthogonal());
  EXPECT_EQ(cam->getProjectionMatrix()[0], 0.5f);
  cam->setFOV(1.0f);
  // The flag and the matrix are separate state: setFOV replaces the custom matrix with a
  // perspective one but leaves the flag as it was.
  EXPECT_TRUE(cam->isOrthogonal());
  EXPECT_EQ(cam->getProjectionMatrix()[11], 1.f);  // perspective again

  cam->setUpVector(core::vector3df(1, 0, 0));
  cam->setNearValue(2.f);
  ISceneNode* copy = cam->clone();
  ICameraSceneNode* c2 = static_cast<ICameraSceneNode*>(copy);
  EXPECT_EQ(c2->getPosition(), core::vector3df(1, 2, 3));
  EXPECT_EQ(c2->getTarget(), core::vector3df(4, 5, 6));
  EXPECT_EQ(c2->getID(), 9);
  // A clone takes over position, target and id, but its up vector, field of view and near value
  // are the defaults, not the 1.0 and 2 set above.
  EXPECT_EQ(c2->getUpVector(), core::vector3df(0, 1, 0));
  EXPECT_FLOAT_EQ(c2->getFOV(), 1.2566371f);
  EXPECT_EQ(c2->getNearValue(), 1.f);
  EXPECT_EQ(c2->getParent(), smgr);
  EXPECT_EQ(copy->getReferenceCount(), 1);  // held by its parent only

  io::CAttributes* attrs = new io::CAttributes();
  cam->serializeAttributes(attrs);
  EXPECT_EQ(attrs->getAttributeCount(), 9u + 7u);
  EXPECT_EQ(attrs->getAttributeAsFloat("ZNear"), 2.f);
  c2->deserializeAttributes(attrs);
  EXPECT_EQ(c2->getNearValue(), 2.f);
  EXPECT_EQ(c2->getUpVector(), core::vector3df(1, 0, 0));
  // The projection is rebuilt from the loaded values: near 2 and far 3000 give -2 * 3000 / 2998,
  // about -2.0013.
  EXPECT_NEAR(c2->getProjectionMatrix()[14], -2.f * 3000.f / 2998.f, 1e-4);
  attrs->drop();

  SEvent e;
  e.EventType = EET_USER_EVENT;
  EXPECT_FALSE(smgr->postEventFromUser(e));
  cam->setInputReceiverEnabled(false);
  EXPECT_FALSE(cam->OnEvent(e));
}

TEST_F(CameraTest, OnlyTheActiveCameraRegisters) {
  ICameraSceneNode* a = smgr->addCameraSceneNode(nullptr, core::vector3df(), core::vector3df(0, 0, 1), -1, true);
  ICameraSceneNode* b = smgr->addCameraSceneNode(nullptr, core::vector3df(), core::vector3df(0, 0, 1), -1, false);
  EXPECT_EQ(smgr->getActiveCamera(), a);
  smgr->drawAll();
  EXPECT_EQ(smgr->getParameters()->getAttributeAsInt("calls"), 1);
  smgr->setActiveCamera(b);
  // The manager holds a reference to the active camera on top of the parent's. Switching moves
  // that reference, so a falls back to 1 and b rises to 2.
  EXPECT_EQ(a->getReferenceCount(), 1);
  EXPECT_EQ(b->getReferenceCount(), 2);
}

}  // namespace
