/*
 * Checks how the scene manager makes nodes and animators by type name, and what its direct
 * creation calls return. Each test gets a new manager on a null driver, with no file system. The
 * first tests pin the default node factory's table and the nodes it really makes; ProbeFactory
 * then shows how a registered factory takes precedence over it. The animator factory and the
 * manager's own add and create calls follow. Nodes belong to their parent, so the tests don't drop
 * them, whereas objects from new or a create call are dropped.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/scene/CDefaultSceneNodeAnimatorFactory.h"
#include "engine/scene/CDefaultSceneNodeFactory.h"
#include "engine/scene/CEmptySceneNode.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/IAnimatedMeshSceneNode.h"
#include "engine/scene/IDummyTransformationSceneNode.h"
#include "engine/scene/ISceneNodeAnimatorFactory.h"
#include "engine/scene/ISceneNodeFactory.h"
#include "engine/scene/ISkinnedMesh.h"
#include "engine/video/CNullDriver.h"

using namespace vela;
using namespace vela::scene;

namespace {

class FactoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    driver = new video::CNullDriver(nullptr, core::dimension2du(64, 64));
    smgr = new CSceneManager(driver, nullptr, nullptr);
  }
  // The manager goes before the driver it was built on.
  void TearDown() override {
    smgr->drop();
    driver->drop();
  }
  video::CNullDriver* driver = nullptr;
  CSceneManager* smgr = nullptr;
};

// Makes "probe" nodes; asked before the default factory.
class ProbeFactory : public ISceneNodeFactory {
 public:
  // Keeps a plain pointer without taking a reference, so the manager must outlive every call to
  // the factory.
  explicit ProbeFactory(ISceneManager* m) : M(m) {}
  ISceneNode* addSceneNode(const c8* typeName, ISceneNode* parent) override {
    // strcmp gives 0 on a match, so this refuses any name that is neither of the two. The null
    // answer lets the manager try its other factories.
    if (std::strcmp(typeName, "probe") && std::strcmp(typeName, "empty")) return nullptr;
    ++Made;
    // Makes the node directly; asking addSceneNode for "empty" would come back to this factory.
    // The ID 77 marks the node as this factory's work.
    return M->addEmptySceneNode(parent, 77);
  }
  ISceneNode* addSceneNode(ESCENE_NODE_TYPE, ISceneNode*) override { return nullptr; }
  u32 getCreatableSceneNodeTypeCount() const override { return 1; }
  ESCENE_NODE_TYPE getCreateableSceneNodeType(u32) const override { return ESNT_EMPTY; }
  const c8* getCreateableSceneNodeTypeName(ESCENE_NODE_TYPE type) const override {
    return type == ESNT_EMPTY ? "probe" : nullptr;
  }
  const c8* getCreateableSceneNodeTypeName(u32) const override { return "probe"; }
  ISceneManager* M;
  int Made = 0;
};

}  // namespace

// Pins the order of the table as well as its content, since both lookups go by index. The 21
// entries cover 20 types, because ESNT_OCTREE stands at 8 and 9 under two spellings.
TEST_F(FactoryTest, NodeFactoryListsTwentyOnePairs) {
  ISceneNodeFactory* f = smgr->getDefaultSceneNodeFactory();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(smgr->getRegisteredSceneNodeFactoryCount(), 1u);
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
  // 21 is the first index past the end: the type lookup answers ESNT_UNKNOWN and the name lookup
  // null.
  EXPECT_EQ(f->getCreateableSceneNodeType(21u), ESNT_UNKNOWN);
  EXPECT_EQ(f->getCreateableSceneNodeTypeName(21u), nullptr);
  // "octTree" is read, "octree" is written.
  EXPECT_STREQ(f->getCreateableSceneNodeTypeName(ESNT_OCTREE), "octree");
  EXPECT_STREQ(smgr->getSceneNodeTypeName(ESNT_OCTREE), "octree");
  EXPECT_EQ(f->getCreateableSceneNodeTypeName(ESNT_UNKNOWN), nullptr);
}

TEST_F(FactoryTest, NodesByName) {
  // Names are case-sensitive, so "Cube" fails where "cube" is listed. Being listed is not enough
  // either: "text", "waterSurface", "shadowVolume" and "quake3Shader" are in the table but give no
  // node by name.
  const char* nullNames[] = {"Cube", "text", "waterSurface", "shadowVolume", "quake3Shader", "unknownThing", ""};
  for (const char* n : nullNames) EXPECT_EQ(smgr->addSceneNode(n), nullptr) << n;
  // The failed requests must not leave half-made nodes under the root.
  EXPECT_EQ(smgr->getChildren().size(), 0u);

  ISceneNode* empty = smgr->addSceneNode("empty");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->getType(), ESNT_EMPTY);
  // With no parent given, the node hangs under the manager itself, which is the root node. Its
  // parent holds the only reference.
  EXPECT_EQ(empty->getParent(), smgr);
  EXPECT_EQ(empty->getReferenceCount(), 1);

  ISceneNode* dummy = smgr->addSceneNode("dummyTransformation", empty);
  ASSERT_NE(dummy, nullptr);
  EXPECT_EQ(dummy->getType(), ESNT_DUMMY_TRANSFORMATION);
  EXPECT_EQ(dummy->getParent(), empty);

  ISceneNode* amsh = smgr->addSceneNode("animatedMesh");
  ASSERT_NE(amsh, nullptr);
  EXPECT_EQ(amsh->getType(), ESNT_ANIMATED_MESH);
  // A node made by name has no mesh yet; it is still created, unlike addAnimatedMeshSceneNode with
  // a null mesh and default arguments.
  EXPECT_EQ(static_cast<IAnimatedMeshSceneNode*>(amsh)->getMesh(), nullptr);

  const char* cameras[] = {"camera", "cameraMaya", "cameraFPS"};
  // All three names give the plain camera type, and each new camera becomes the active one.
  for (const char* n : cameras) {
    ISceneNode* cam = smgr->addSceneNode(n);
    ASSERT_NE(cam, nullptr) << n;
    EXPECT_EQ(cam->getType(), ESNT_CAMERA);
    EXPECT_EQ(static_cast<ISceneNode*>(smgr->getActiveCamera()), cam) << n;
  }
  // The active camera is now the one from "cameraFPS", the last name in the list.
  EXPECT_TRUE(smgr->getActiveCamera()->getTargetAndRotationBinding());
}

TEST_F(FactoryTest, RegisteredNodeFactoriesComeFirst) {
  ProbeFactory* probe = new ProbeFactory(smgr);
  smgr->registerSceneNodeFactory(probe);
  // A null factory is ignored, so the count below is 2: the default one and the probe.
  smgr->registerSceneNodeFactory(nullptr);
  EXPECT_EQ(smgr->getRegisteredSceneNodeFactoryCount(), 2u);
  EXPECT_EQ(smgr->getSceneNodeFactory(1), probe);
  EXPECT_EQ(smgr->getSceneNodeFactory(2), nullptr);
  // Both factories know "empty"; the ID 77 shows that the probe was asked first.
  ISceneNode* n = smgr->addSceneNode("empty");
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->getID(), 77);
  EXPECT_EQ(probe->Made, 1);
  EXPECT_STREQ(smgr->getSceneNodeTypeName(ESNT_EMPTY), "probe");
  // The probe has no name for cameras, so the lookup falls through to the default factory.
  EXPECT_STREQ(smgr->getSceneNodeTypeName(ESNT_CAMERA), "camera");
  EXPECT_EQ(smgr->addSceneNode("camera")->getType(), ESNT_CAMERA);
  // The probe turned "camera" down, so its count has not moved.
  EXPECT_EQ(probe->Made, 1);
  // Gives back the reference the test got from new.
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
    // The enum value equals the table index, so the same i serves the lookup by index, by type and
    // through the manager.
    EXPECT_EQ(f->getCreateableSceneNodeAnimatorType(i), static_cast<ESCENE_NODE_ANIMATOR_TYPE>(i));
    EXPECT_STREQ(f->getCreateableSceneNodeAnimatorTypeName(i), names[i]);
    EXPECT_STREQ(f->getCreateableSceneNodeAnimatorTypeName(static_cast<ESCENE_NODE_ANIMATOR_TYPE>(i)), names[i]);
    EXPECT_STREQ(smgr->getAnimatorTypeName(static_cast<ESCENE_NODE_ANIMATOR_TYPE>(i)), names[i]);
  }
  EXPECT_EQ(f->getCreateableSceneNodeAnimatorType(9u), ESNAT_UNKNOWN);
  EXPECT_EQ(f->getCreateableSceneNodeAnimatorTypeName(9u), nullptr);
  // The casts pick the overload that takes a type. Values just outside the table on either side, 9
  // and -1, must give null instead of reading past it.
  EXPECT_EQ(f->getCreateableSceneNodeAnimatorTypeName(static_cast<ESCENE_NODE_ANIMATOR_TYPE>(9)), nullptr);
  EXPECT_EQ(f->getCreateableSceneNodeAnimatorTypeName(static_cast<ESCENE_NODE_ANIMATOR_TYPE>(-1)), nullptr);
  EXPECT_EQ(f->getCreateableSceneNodeAnimatorTypeName(ESNAT_UNKNOWN), nullptr);
  EXPECT_EQ(f->createSceneNodeAnimator("noSuchAnimator", nullptr), nullptr);
  EXPECT_EQ(f->createSceneNodeAnimator(static_cast<ESCENE_NODE_ANIMATOR_TYPE>(9), nullptr), nullptr);
}

TEST_F(FactoryTest, CreationOperations) {
  // Calling through the interface matters for the short calls below, because default arguments
  // come from the static type of the pointer.
  ISceneManager* s = smgr;
  // A null mesh gives no node unless the last argument is true, as in the next call.
  EXPECT_EQ(s->addAnimatedMeshSceneNode(nullptr), nullptr);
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
  EXPECT_EQ(s->addBillboardTextSceneNode(nullptr, L"x"), nullptr);
  EXPECT_EQ(s->addReservedSceneNode(nullptr), nullptr);
  // The cast selects the overload that takes an open file.
  EXPECT_EQ(s->addTerrainSceneNode(static_cast<io::IReadFile*>(nullptr)), nullptr);
  EXPECT_EQ(s->createReservedWriter(0), nullptr);

  ISkinnedMesh* skinned = s->createSkinnedMesh();
  ASSERT_NE(skinned, nullptr);
  // The caller holds the only reference to a new skinned mesh, so it must drop it.
  EXPECT_EQ(skinned->getReferenceCount(), 1);
  skinned->drop();
}
