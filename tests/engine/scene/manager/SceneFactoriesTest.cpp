/*
 * Checks how the scene manager makes nodes and animators, by name or type through its factories
 * and directly through its add and create calls. The fixture runs on a null driver, so nothing is
 * rendered, and time comes from a virtual clock that the tests set before they create an animator.
 * Ownership runs through all of it: added nodes belong to their parent and are not dropped here,
 * while objects from create calls carry a reference the caller must drop. Several tests read
 * reference counts to hold that rule in place.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/scene/animators/CDefaultSceneNodeAnimatorFactory.h"
#include "engine/scene/manager/CDefaultSceneNodeFactory.h"
#include "engine/scene/nodes/CEmptySceneNode.h"
#include "engine/os.h"
#include "engine/scene/manager/CSceneManager.h"
#include "engine/scene/animators/CSceneNodeAnimatorCameraFPS.h"
#include "engine/scene/animators/CSceneNodeAnimatorCameraMaya.h"
#include "engine/scene/animators/CSceneNodeAnimatorTexture.h"
#include "engine/scene/nodes/ICameraSceneNode.h"
#include "engine/scene/particles/IParticleSystemSceneNode.h"
#include "engine/scene/animators/ISceneNodeAnimatorCollisionResponse.h"
#include "engine/scene/animators/ISceneNodeAnimatorFinishing.h"
#include "engine/scene/nodes/IAnimatedMeshSceneNode.h"
#include "engine/scene/nodes/IDummyTransformationSceneNode.h"
#include "engine/scene/animators/ISceneNodeAnimatorFactory.h"
#include "engine/scene/manager/ISceneNodeFactory.h"
#include "engine/scene/meshes/ISkinnedMesh.h"
#include "engine/video/drivers/CNullDriver.h"

using namespace vela;
using namespace vela::scene;

namespace {

// The default tolerance absorbs the rounding of float trigonometry and interpolation, which an
// exact vector comparison would reject.
void expectNear(const core::vector3df& a, const core::vector3df& b, f32 tol = 1e-3f) {
  EXPECT_NEAR(a.X, b.X, tol);
  EXPECT_NEAR(a.Y, b.Y, tol);
  EXPECT_NEAR(a.Z, b.Z, tol);
}

// Null stands for no animator as well as for more than one, so a non-null result proves there is
// exactly one.
ISceneNodeAnimator* onlyAnimator(ISceneNode* node) {
  return node->getAnimators().size() == 1 ? *node->getAnimators().begin() : nullptr;
}

class FactoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    driver = new video::CNullDriver(nullptr, core::dimension2du(64, 64));
    smgr = new CSceneManager(driver, nullptr, nullptr);
  }
  void TearDown() override {
    // The scene manager was built on the driver and is released first.
    smgr->drop();
    driver->drop();
  }
  video::CNullDriver* driver = nullptr;
  CSceneManager* smgr = nullptr;
};

// Makes "probe" nodes; asked before the default factory.
class ProbeFactory : public ISceneNodeFactory {
 public:
  explicit ProbeFactory(ISceneManager* m) : M(m) {}
  ISceneNode* addSceneNode(const c8* typeName, ISceneNode* parent) override {
    // strcmp gives 0 on a match, so this line turns away names that equal neither word. The null
    // lets the manager go on to the next factory.
    if (std::strcmp(typeName, "probe") && std::strcmp(typeName, "empty")) return nullptr;
    ++Made;
    // The ID 77 marks nodes made here, so a test can tell them from those of the default factory,
    // which answers to "empty" as well.
    return M->addEmptySceneNode(parent, 77);
  }
  ISceneNode* addSceneNode(ESCENE_NODE_TYPE, ISceneNode*) override { return nullptr; }
  u32 getCreatableSceneNodeTypeCount() const override { return 1; }
  ESCENE_NODE_TYPE getCreateableSceneNodeType(u32) const override { return ESNT_EMPTY; }
  // Null for other types passes the question on, which is how the name of the camera type still
  // comes from the default factory.
  const c8* getCreateableSceneNodeTypeName(ESCENE_NODE_TYPE type) const override {
    return type == ESNT_EMPTY ? "probe" : nullptr;
  }
  const c8* getCreateableSceneNodeTypeName(u32) const override { return "probe"; }
  // Not counted: the manager holds its registered factories, and a counted reference back would
  // keep both alive for good.
  ISceneManager* M;
  // Counts nodes made and not requests, so a refused name leaves it unchanged.
  int Made = 0;
};

}  // namespace

TEST_F(FactoryTest, NodeFactoryListsTwentyOnePairs) {
  ISceneNodeFactory* f = smgr->getDefaultSceneNodeFactory();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(smgr->getRegisteredSceneNodeFactoryCount(), 1u);
  // The order matters, since the loop compares by index. ESNT_OCTREE stands here twice, so there
  // are 21 names for 20 types, and a lookup by type has to settle on one of the two.
  const struct {
    ESCENE_NODE_TYPE type;
    const char* name;
  } pairs[] = {{ESNT_CUBE, "cube"},         {ESNT_SPHERE, "sphere"},
               {ESNT_TEXT, "text"},         {ESNT_WATER_SURFACE, "waterSurface"},
               {ESNT_TERRAIN, "terrain"},   {ESNT_SKY_BOX, "skyBox"},
               {ESNT_SKY_DOME, "skyDome"},  {ESNT_SHADOW_VOLUME, "shadowVolume"},
               {ESNT_OCTREE, "octree"},     {ESNT_OCTREE, "octTree"},
               {ESNT_MESH, "mesh"},         {ESNT_LIGHT, "light"},
               {ESNT_EMPTY, "empty"},       {ESNT_DUMMY_TRANSFORMATION, "dummyTransformation"},
               {ESNT_CAMERA, "camera"},     {ESNT_BILLBOARD, "billBoard"},
               {ESNT_ANIMATED_MESH, "animatedMesh"}, {ESNT_PARTICLE_SYSTEM, "particleSystem"},
               {ESNT_CAMERA_MAYA, "cameraMaya"},     {ESNT_CAMERA_FPS, "cameraFPS"},
               {ESNT_Q3SHADER_SCENE_NODE, "quake3Shader"}};
  ASSERT_EQ(f->getCreatableSceneNodeTypeCount(), 21u);
  for (u32 i = 0; i < 21; ++i) {
    EXPECT_EQ(f->getCreateableSceneNodeType(i), pairs[i].type) << i;
    EXPECT_STREQ(f->getCreateableSceneNodeTypeName(i), pairs[i].name) << i;
  }
  // 21 is the first index past the end and must give the unknown type and a null name.
  EXPECT_EQ(f->getCreateableSceneNodeType(21u), ESNT_UNKNOWN);
  EXPECT_EQ(f->getCreateableSceneNodeTypeName(21u), nullptr);
  // "octTree" is read, "octree" is written.
  EXPECT_STREQ(f->getCreateableSceneNodeTypeName(ESNT_OCTREE), "octree");
  EXPECT_STREQ(smgr->getSceneNodeTypeName(ESNT_OCTREE), "octree");
  EXPECT_EQ(f->getCreateableSceneNodeTypeName(ESNT_UNKNOWN), nullptr);
}

TEST_F(FactoryTest, NodesByName) {
  // "Cube" fails because names are matched by case. "text" to "quake3Shader" are names the factory
  // lists but cannot make from a name alone, and the last two are not listed.
  const char* nullNames[] = {"Cube", "text", "waterSurface", "shadowVolume", "quake3Shader", "unknownThing", ""};
  for (const char* n : nullNames) EXPECT_EQ(smgr->addSceneNode(n), nullptr) << n;
  // A refused name must not leave a half-made node in the scene.
  EXPECT_EQ(smgr->getChildren().size(), 0u);

  ISceneNode* empty = smgr->addSceneNode("empty");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->getType(), ESNT_EMPTY);
  EXPECT_EQ(empty->getParent(), smgr);
  // The one reference is the parent's, which is why the test does not drop the node.
  EXPECT_EQ(empty->getReferenceCount(), 1);

  ISceneNode* dummy = smgr->addSceneNode("dummyTransformation", empty);
  ASSERT_NE(dummy, nullptr);
  EXPECT_EQ(dummy->getType(), ESNT_DUMMY_TRANSFORMATION);
  EXPECT_EQ(dummy->getParent(), empty);

  ISceneNode* amsh = smgr->addSceneNode("animatedMesh");
  ASSERT_NE(amsh, nullptr);
  EXPECT_EQ(amsh->getType(), ESNT_ANIMATED_MESH);
  // By name the node is made without a mesh, although the direct call with a null mesh and default
  // arguments refuses.
  EXPECT_EQ(static_cast<IAnimatedMeshSceneNode*>(amsh)->getMesh(), nullptr);

  const char* cameras[] = {"camera", "cameraMaya", "cameraFPS"};
  for (const char* n : cameras) {
    ISceneNode* cam = smgr->addSceneNode(n);
    ASSERT_NE(cam, nullptr) << n;
    // All three report the plain camera type: the Maya and FPS types exist for the factory, and
    // the nodes differ by their animators.
    EXPECT_EQ(cam->getType(), ESNT_CAMERA);
    // Each new camera takes over as the active one, so after the loop it is the FPS camera.
    EXPECT_EQ(static_cast<ISceneNode*>(smgr->getActiveCamera()), cam) << n;
  }
  EXPECT_TRUE(smgr->getActiveCamera()->getTargetAndRotationBinding());
}

TEST_F(FactoryTest, RegisteredNodeFactoriesComeFirst) {
  ProbeFactory* probe = new ProbeFactory(smgr);
  smgr->registerSceneNodeFactory(probe);
  // Registering null is ignored: the count below is 2, the default factory at index 0 and the
  // probe at 1.
  smgr->registerSceneNodeFactory(nullptr);
  EXPECT_EQ(smgr->getRegisteredSceneNodeFactoryCount(), 2u);
  EXPECT_EQ(smgr->getSceneNodeFactory(1), probe);
  EXPECT_EQ(smgr->getSceneNodeFactory(2), nullptr);
  // Both factories know "empty"; the ID 77 and the count of 1 show that the one registered later
  // was asked first.
  ISceneNode* n = smgr->addSceneNode("empty");
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->getID(), 77);
  EXPECT_EQ(probe->Made, 1);
  EXPECT_STREQ(smgr->getSceneNodeTypeName(ESNT_EMPTY), "probe");
  EXPECT_STREQ(smgr->getSceneNodeTypeName(ESNT_CAMERA), "camera");
  // The probe refuses "camera", the default factory makes it, and the count stays at 1.
  EXPECT_EQ(smgr->addSceneNode("camera")->getType(), ESNT_CAMERA);
  EXPECT_EQ(probe->Made, 1);
  // Gives up the test's own reference; the manager keeps the factory registered until it lets go
  // of it itself.
  probe->drop();
}

TEST_F(FactoryTest, AnimatorFactoryNames) {
  ISceneNodeAnimatorFactory* f = smgr->getDefaultSceneNodeAnimatorFactory();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(smgr->getRegisteredSceneNodeAnimatorFactoryCount(), 1u);
  const char* names[] = {"flyCircle", "flyStraight",       "followSpline", "rotation",  "texture",
                         "deletion",  "collisionResponse", "cameraFPS",    "cameraMaya"};
  ASSERT_EQ(f->getCreatableSceneNodeAnimatorTypeCount(), 9u);
  for (u32 i = 0; i < 9; ++i) {
    // Index and enum value are the same number here, so the order of the names is tied to that of
    // the enum.
    EXPECT_EQ(f->getCreateableSceneNodeAnimatorType(i), static_cast<ESCENE_NODE_ANIMATOR_TYPE>(i));
    EXPECT_STREQ(f->getCreateableSceneNodeAnimatorTypeName(i), names[i]);
    EXPECT_STREQ(f->getCreateableSceneNodeAnimatorTypeName(static_cast<ESCENE_NODE_ANIMATOR_TYPE>(i)), names[i]);
    EXPECT_STREQ(smgr->getAnimatorTypeName(static_cast<ESCENE_NODE_ANIMATOR_TYPE>(i)), names[i]);
  }
  EXPECT_EQ(f->getCreateableSceneNodeAnimatorType(9u), ESNAT_UNKNOWN);
  EXPECT_EQ(f->getCreateableSceneNodeAnimatorTypeName(9u), nullptr);
  // Casts to values on both sides of the valid range 0 to 8 have to give null as well.
  EXPECT_EQ(f->getCreateableSceneNodeAnimatorTypeName(static_cast<ESCENE_NODE_ANIMATOR_TYPE>(9)), nullptr);
  EXPECT_EQ(f->getCreateableSceneNodeAnimatorTypeName(static_cast<ESCENE_NODE_ANIMATOR_TYPE>(-1)), nullptr);
  EXPECT_EQ(f->getCreateableSceneNodeAnimatorTypeName(ESNAT_UNKNOWN), nullptr);
  EXPECT_EQ(f->createSceneNodeAnimator("noSuchAnimator", nullptr), nullptr);
  EXPECT_EQ(f->createSceneNodeAnimator(static_cast<ESCENE_NODE_ANIMATOR_TYPE>(9), nullptr), nullptr);
}

TEST_F(FactoryTest, CreationOperations) {
  // Default arguments come from the static type of the pointer, so the calls go through the
  // interface that declares them.
  ISceneManager* s = smgr;
  EXPECT_EQ(s->addAnimatedMeshSceneNode(nullptr), nullptr);
  // The same null mesh as above is accepted here because the final true allows a node without one.
  IAnimatedMeshSceneNode* amsh =
      s->addAnimatedMeshSceneNode(nullptr, nullptr, 5, core::vector3df(1, 2, 3), core::vector3df(), core::vector3df(1, 1, 1), true);
  ASSERT_NE(amsh, nullptr);
  EXPECT_EQ(amsh->getID(), 5);
  EXPECT_EQ(amsh->getPosition(), core::vector3df(1, 2, 3));

  ISceneNode* empty = s->addEmptySceneNode(amsh, 3);
  EXPECT_EQ(empty->getParent(), amsh);
  IDummyTransformationSceneNode* dummy = s->addDummyTransformationSceneNode();
  EXPECT_EQ(dummy->getParent(), smgr);

  EXPECT_EQ(s->addTextSceneNode(nullptr, L"x"), nullptr);
  // Without a font the billboard text takes the built-in one.
  EXPECT_NE(s->addBillboardTextSceneNode(nullptr, L"x"), nullptr);
  EXPECT_EQ(s->addReservedSceneNode(nullptr), nullptr);
  EXPECT_EQ(s->addTerrainSceneNode(static_cast<io::IReadFile*>(nullptr)), nullptr);
  EXPECT_EQ(s->createReservedWriter(0), nullptr);

  // Unlike an added node, the new mesh has no parent to hold it: its one reference is the caller's
  // and must be dropped.
  ISkinnedMesh* skinned = s->createSkinnedMesh();
  ASSERT_NE(skinned, nullptr);
  EXPECT_EQ(skinned->getReferenceCount(), 1);
  skinned->drop();
}

TEST_F(FactoryTest, AnimatorsStartAtTheVirtualTimeOfTheCall) {
  ISceneNode* n = static_cast<ISceneManager*>(smgr)->addEmptySceneNode();
  // Has to come before the animators are created, since rotation and straight flight take their
  // start time from the clock at that moment.
  os::Timer::setTime(1000);

  ISceneNodeAnimator* rot = smgr->createRotationAnimator(core::vector3df(0.3f, 0, 0));
  ASSERT_NE(rot, nullptr);
  EXPECT_EQ(rot->getType(), ESNAT_ROTATION);
  EXPECT_EQ(rot->getReferenceCount(), 1);
  // The speed is in degrees per 10 ms: from 1000 to 2000 there are 100 such steps, and 100 * 0.3 =
  // 30.
  rot->animateNode(n, 2000);
  expectNear(n->getRotation(), core::vector3df(30, 0, 0));
  rot->drop();

  ISceneNodeAnimator* fly = smgr->createFlyStraightAnimator(core::vector3df(0, 0, 0), core::vector3df(10, 0, 0), 1000,
                                                            false, false);
  ASSERT_NE(fly, nullptr);
  EXPECT_EQ(fly->getType(), ESNAT_FLY_STRAIGHT);
  // The flight lasts from 1000 to 2000, so 1500 is halfway, at x = 5. Reaching 2000 ends it
  // because it does not loop.
  fly->animateNode(n, 1500);
  expectNear(n->getPosition(), core::vector3df(5, 0, 0));
  EXPECT_FALSE(fly->hasFinished());
  fly->animateNode(n, 2000);
  expectNear(n->getPosition(), core::vector3df(10, 0, 0));
  EXPECT_TRUE(fly->hasFinished());
  fly->drop();

  core::array<core::vector3df> pts;
  pts.push_back(core::vector3df(0, 0, 0));
  pts.push_back(core::vector3df(10, 0, 0));
  // The spline keeps the start time it is given, not the clock.
  ISceneNodeAnimator* spline = smgr->createFollowSplineAnimator(3000, pts, 1.f, 0.5f, true, false);
  ASSERT_NE(spline, nullptr);
  EXPECT_EQ(spline->getType(), ESNAT_FOLLOW_SPLINE);
  // 500 ms after the given start of 3000, at speed 1, the node is halfway between the two points.
  spline->animateNode(n, 3500);
  expectNear(n->getPosition(), core::vector3df(5, 0, 0));
  spline->drop();

  core::array<video::ITexture*> none;
  ISceneNodeAnimator* tex = smgr->createTextureAnimator(none, 250, true);
  ASSERT_NE(tex, nullptr);
  EXPECT_EQ(tex->getType(), ESNAT_TEXTURE);
  EXPECT_EQ(static_cast<CSceneNodeAnimatorTexture*>(tex)->getTextures().size(), 0u);
  // There is no texture to choose from; the check is that the call returns at all.
  tex->animateNode(n, 5000);
  tex->drop();

  ISceneNodeAnimatorCollisionResponse* col =
      static_cast<ISceneManager*>(smgr)->createCollisionResponseAnimator(nullptr, n);
  ASSERT_NE(col, nullptr);
  EXPECT_EQ(col->getType(), ESNAT_COLLISION_RESPONSE);
  EXPECT_EQ(col->getTargetNode(), n);
  // Radius and gravity were not passed, so these are the defaults of the create call.
  EXPECT_EQ(col->getEllipsoidRadius(), core::vector3df(30, 60, 30));
  EXPECT_EQ(col->getGravity(), core::vector3df(0, -10, 0));
  col->drop();
}

TEST_F(FactoryTest, FlyCircleStartsAheadByItsStartPosition) {
  ISceneNode* n = static_cast<ISceneManager*>(smgr)->addEmptySceneNode();
  os::Timer::setTime(1000);
  // One circle at 0.001 rad/ms takes about 6283 ms; half of it is 3141.
  ISceneNodeAnimator* c =
      smgr->createFlyCircleAnimator(core::vector3df(0, 0, 0), 10, 0.001f, core::vector3df(0, 1, 0), 0.5f, 0);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->getType(), ESNAT_FLY_CIRCLE);
  // The start was put at 1000 + 3141 = 4141, so here the angle is 0 and the node is at the start
  // point, 10 to the left of the centre.
  c->animateNode(n, 1000 + 3141);
  expectNear(n->getPosition(), core::vector3df(-10, 0, 0));
  c->animateNode(n, 1000);  // half a circle before the start
  // The start time was cut to whole milliseconds, so the angle is 3.141 and not pi. The gap of
  // about 0.0006 times the radius 10 is 0.006, too much for the default tolerance.
  expectNear(n->getPosition(), core::vector3df(10, 0, 0), 1e-2f);
  c->drop();

  // Speed 0 has no circle time: it starts now and stays at its start point.
  ISceneNodeAnimator* still =
      smgr->createFlyCircleAnimator(core::vector3df(1, 2, 3), 10, 0.f, core::vector3df(0, 1, 0), 0.5f, 0);
  ASSERT_NE(still, nullptr);
  still->animateNode(n, 1000);
  // The centre's x of 1 minus the radius 10 gives -9, and the much later call must give the same
  // point.
  expectNear(n->getPosition(), core::vector3df(-9, 2, 3));
  still->animateNode(n, 90000);
  expectNear(n->getPosition(), core::vector3df(-9, 2, 3));
  still->drop();
}

TEST_F(FactoryTest, DeleteAnimatorDeletesStrictlyAfterNowPlusItsTime) {
  ISceneNode* n = static_cast<ISceneManager*>(smgr)->addEmptySceneNode();
  // The scene drops its reference when it deletes the node; this extra one keeps the node alive so
  // that its parent can still be read.
  n->grab();
  os::Timer::setTime(1000);
  ISceneNodeAnimator* del = smgr->createDeleteAnimator(5000);
  ASSERT_NE(del, nullptr);
  EXPECT_EQ(del->getType(), ESNAT_DELETION);
  n->addAnimator(del);
  // From here on the node alone holds the animator, so del stays usable as long as n lives.
  del->drop();
  // 1000 + 5000 = 6000 is still too early, and 6001 is the first time that deletes. Nothing
  // happens until drawAll runs the animators.
  os::Timer::setTime(6000);
  smgr->drawAll();
  EXPECT_FALSE(del->hasFinished());
  EXPECT_EQ(n->getParent(), smgr);
  os::Timer::setTime(6001);
  smgr->drawAll();
  EXPECT_EQ(n->getParent(), nullptr);
  n->drop();
}

TEST_F(FactoryTest, AnimatorFactoryCreatesEveryName) {
  ISceneNodeAnimatorFactory* f = smgr->getDefaultSceneNodeAnimatorFactory();
  ISceneNode* n = static_cast<ISceneManager*>(smgr)->addEmptySceneNode();
  os::Timer::setTime(0);
  u32 attached = 0;
  for (u32 i = 0; i < f->getCreatableSceneNodeAnimatorTypeCount(); ++i) {
    const ESCENE_NODE_ANIMATOR_TYPE type = static_cast<ESCENE_NODE_ANIMATOR_TYPE>(i);
    const c8* name = f->getCreateableSceneNodeAnimatorTypeName(i);
    // Created by name with a target here and by type without one below, so both overloads are
    // tried for each type.
    ISceneNodeAnimator* a = f->createSceneNodeAnimator(name, n);
    ASSERT_NE(a, nullptr) << name;
    EXPECT_EQ(a->getType(), type) << name;
    EXPECT_EQ(a->getReferenceCount(), 2) << name;  // the caller's and the node's
    // The macro evaluates its arguments once, so the increment inside it counts each attached
    // animator a single time.
    EXPECT_EQ(n->getAnimators().size(), ++attached) << name;
    a->drop();
    // Without a target nothing is attached.
    ISceneNodeAnimator* loose = f->createSceneNodeAnimator(type, nullptr);
    ASSERT_NE(loose, nullptr) << name;
    EXPECT_EQ(loose->getReferenceCount(), 1) << name;
    loose->drop();
  }
  EXPECT_EQ(attached, 9u);

  ISceneNodeAnimator* maya = f->createSceneNodeAnimator(ESNAT_CAMERA_MAYA, nullptr);
  EXPECT_FLOAT_EQ(static_cast<ISceneNodeAnimatorCameraMaya*>(maya)->getRotateSpeed(), -1500.f);
  EXPECT_FLOAT_EQ(static_cast<ISceneNodeAnimatorCameraMaya*>(maya)->getZoomSpeed(), 200.f);
  EXPECT_FLOAT_EQ(static_cast<ISceneNodeAnimatorCameraMaya*>(maya)->getMoveSpeed(), 1500.f);
  maya->drop();
  ISceneNodeAnimator* fps = f->createSceneNodeAnimator(ESNAT_CAMERA_FPS, nullptr);
  EXPECT_FLOAT_EQ(static_cast<ISceneNodeAnimatorCameraFPS*>(fps)->getRotateSpeed(), 100.f);
  EXPECT_FLOAT_EQ(static_cast<ISceneNodeAnimatorCameraFPS*>(fps)->getMoveSpeed(), 0.5f);
  fps->drop();
}

TEST_F(FactoryTest, MayaAndFpsCamerasCarryTheirAnimators) {
  // The speeds differ from the factory defaults of -1500, 200 and 1500, so an argument that got
  // lost on its way to the animator would show.
  ICameraSceneNode* maya = smgr->addCameraSceneNodeMaya(nullptr, -1000.f, 150.f, 1200.f, 3, false);
  ASSERT_NE(maya, nullptr);
  EXPECT_EQ(maya->getID(), 3);
  ISceneNodeAnimator* m = onlyAnimator(maya);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->getType(), ESNAT_CAMERA_MAYA);
  EXPECT_EQ(m->getReferenceCount(), 1);  // held by the camera alone
  EXPECT_FLOAT_EQ(static_cast<ISceneNodeAnimatorCameraMaya*>(m)->getRotateSpeed(), -1000.f);
  EXPECT_FLOAT_EQ(static_cast<ISceneNodeAnimatorCameraMaya*>(m)->getZoomSpeed(), 150.f);
  EXPECT_FLOAT_EQ(static_cast<ISceneNodeAnimatorCameraMaya*>(m)->getMoveSpeed(), 1200.f);

  // A single entry, while the size check below expects 1: a key map that is passed in replaces the
  // default keys and is not added to them.
  SKeyMap keys[] = {{EKA_JUMP_UP, 0x4A}};
  ICameraSceneNode* fps = smgr->addCameraSceneNodeFPS(nullptr, 80.f, 0.25f, 4, keys, 1, true, 2.f, false, true);
  ASSERT_NE(fps, nullptr);
  EXPECT_TRUE(fps->getTargetAndRotationBinding());
  ISceneNodeAnimator* a = onlyAnimator(fps);
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(a->getType(), ESNAT_CAMERA_FPS);
  EXPECT_EQ(a->getReferenceCount(), 1);
  EXPECT_FLOAT_EQ(static_cast<ISceneNodeAnimatorCameraFPS*>(a)->getRotateSpeed(), 80.f);
  EXPECT_FLOAT_EQ(static_cast<ISceneNodeAnimatorCameraFPS*>(a)->getMoveSpeed(), 0.25f);
  ASSERT_EQ(static_cast<CSceneNodeAnimatorCameraFPS*>(a)->getKeyMap().size(), 1u);
  EXPECT_EQ(static_cast<CSceneNodeAnimatorCameraFPS*>(a)->getKeyMap()[0].Action, EKA_JUMP_UP);

  // The factory rows go through the same operations.
  ISceneNode* byName = smgr->addSceneNode("cameraMaya");
  ASSERT_NE(byName, nullptr);
  ASSERT_NE(onlyAnimator(byName), nullptr);
  EXPECT_EQ(onlyAnimator(byName)->getType(), ESNAT_CAMERA_MAYA);
  byName = smgr->addSceneNode("cameraFPS");
  ASSERT_NE(byName, nullptr);
  ASSERT_NE(onlyAnimator(byName), nullptr);
  EXPECT_EQ(onlyAnimator(byName)->getType(), ESNAT_CAMERA_FPS);
  // A plain camera has no animator, so input does not move it.
  EXPECT_TRUE(smgr->addSceneNode("camera")->getAnimators().empty());
}

TEST_F(FactoryTest, ParticleSystemNodes) {
  ISceneNode* byName = smgr->addSceneNode("particleSystem");
  ASSERT_NE(byName, nullptr);
  EXPECT_EQ(byName->getType(), ESNT_PARTICLE_SYSTEM);
  EXPECT_EQ(byName->getParent(), smgr);
  EXPECT_EQ(byName->getReferenceCount(), 1);
  // By name the node comes with a default emitter, while the direct call below passes false and
  // gets none.
  EXPECT_NE(static_cast<IParticleSystemSceneNode*>(byName)->getEmitter(), nullptr);

  ISceneNode* parent = static_cast<ISceneManager*>(smgr)->addEmptySceneNode();
  IParticleSystemSceneNode* p = smgr->addParticleSystemSceneNode(false, parent, 9, core::vector3df(1, 2, 3),
                                                                 core::vector3df(0, 90, 0), core::vector3df(2, 2, 2));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->getParent(), parent);
  EXPECT_EQ(p->getID(), 9);
  EXPECT_EQ(p->getEmitter(), nullptr);
  expectNear(p->getPosition(), core::vector3df(1, 2, 3));
  expectNear(p->getRotation(), core::vector3df(0, 90, 0));
  expectNear(p->getScale(), core::vector3df(2, 2, 2));
  // The parent holds the one reference, the same rule as for a node made by name.
  EXPECT_EQ(p->getReferenceCount(), 1);
}
