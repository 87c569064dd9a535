/*
 * Draws scenes with a manager whose driver, nodes and light manager write into one shared log, so
 * that calls of different objects can be checked in sequence. A test places nodes in render
 * passes, calls drawAll and then reads the log, often filtered by a text, or the counters in the
 * manager's parameters. Tests that draw several frames clear the log where they need only the
 * later lines. The last test runs a manager without a driver.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/engine/SceneTestSupport.h"
#include "engine/os.h"
#include "engine/scene/nodes/CCameraSceneNode.h"
#include "engine/scene/manager/CSceneManager.h"

using namespace vela;
using namespace vela::scene;
using vela_scene_test::Log;
using vela_scene_test::only;
using vela_scene_test::RecordingDriver;
using vela_scene_test::RecordingLightManager;
using vela_scene_test::TestNode;

namespace {

class TimeAnimator : public ISceneNodeAnimator {
 public:
  explicit TimeAnimator(Log* l) : L(l) {}
  void animateNode(ISceneNode*, u32 timeMs) override { L->push_back("animate " + std::to_string(timeMs)); }
  ISceneNodeAnimator* createClone(ISceneNode*, ISceneManager*) override { return nullptr; }
  Log* L;
};

// Queues its node for deletion while the scene animates.
class DeleteAnimator : public ISceneNodeAnimator {
 public:
  // Queued instead of removed at once: the tree is being walked when animateNode runs, and taking
  // a node out would change the child list under the walk.
  void animateNode(ISceneNode* node, u32) override { node->getSceneManager()->addToDeletionQueue(node); }
  ISceneNodeAnimator* createClone(ISceneNode*, ISceneManager*) override { return nullptr; }
};

class DrawAllTest : public ::testing::Test {
 protected:
  void SetUp() override {
    driver = new RecordingDriver(&log);
    smgr = new CSceneManager(driver, nullptr, nullptr);
  }
  void TearDown() override {
    smgr->drop();
    driver->drop();
  }
  TestNode* node(const char* name, E_SCENE_NODE_RENDER_PASS pass, const core::vector3df& pos = core::vector3df(),
                 ISceneNode* parent = nullptr) {
    // The constructor adds the node to its parent, whose reference keeps it alive after drop().
    // The returned pointer is borrowed, so a test that lets the node be removed must grab it
    // first.
    TestNode* n = new TestNode(parent ? parent : smgr, smgr, name, pass, &log, pos);
    n->drop();
    return n;
  }
  Log renders() const { return only(log, "render "); }
  Log log;
  RecordingDriver* driver = nullptr;
  CSceneManager* smgr = nullptr;
};

TEST_F(DrawAllTest, SetUpThenAnimationAtVirtualTimeThenProjectionBeforeView) {
  ICameraSceneNode* cam = smgr->addCameraSceneNode(nullptr, core::vector3df(0, 0, -10), core::vector3df(0, 0, 0));
  TimeAnimator* anim = new TimeAnimator(&log);
  cam->addAnimator(anim);
  anim->drop();
  // The timer is stopped before the time is set, so no real time passes and the animator sees
  // exactly 1234. It is static state shared with other tests and is therefore started again after
  // the frame.
  os::Timer::stopTimer();
  os::Timer::setTime(1234);
  smgr->getParameters()->setAttribute("Allow_ZWrite_On_Transparent", true);
  smgr->drawAll();
  os::Timer::startTimer();

  const Log expected = {"setMaterial",     "setTransform 2", "setTransform 0", "setTransform 1", "setTransform 10",
                        "setTransform 9",  "setTransform 8", "setTransform 7", "setTransform 6", "setTransform 5",
                        "setTransform 4",  "setTransform 3", "allowZWrite 1",  "animate 1234",   "setTransform 2",
                        "setTransform 0"};
  ASSERT_GE(log.size(), expected.size());
  EXPECT_EQ(Log(log.begin(), log.begin() + static_cast<long>(expected.size())), expected);
  // The camera pass draws the registered camera once more: projection, then view.
  const Log transforms = only(log, "setTransform");
  // Transform 2 is the projection and 0 the view. Eleven resets, the pair of the active camera and
  // the pair of the camera pass make 15, so entries 13 and 14 are the last two.
  ASSERT_EQ(transforms.size(), 11u + 2u + 2u);
  EXPECT_EQ(transforms[13], "setTransform 2");
  EXPECT_EQ(transforms[14], "setTransform 0");
  EXPECT_EQ(smgr->getSceneNodeRenderPass(), ESNRP_NONE);
}

TEST_F(DrawAllTest, LightManagerCallbacksWrapScenePassesAndNodes) {
  RecordingLightManager* lm = new RecordingLightManager(&log);
  smgr->setLightManager(lm);
  lm->drop();
  node("sky", ESNRP_SKY_BOX);
  node("solid", ESNRP_SOLID);
  node("light", ESNRP_LIGHT);
  node("shadow", ESNRP_SHADOW);
  node("trans", ESNRP_TRANSPARENT);
  node("effect", ESNRP_TRANSPARENT_EFFECT);
  smgr->drawAll();
  const Log got = only(log, "lm ");
  // Pass numbers are not the drawing order: 64, the shadows, comes between 8 and 16. The light
  // gets no node callbacks; that it was drawn, and first, shows in the comparison of the draws.
  // Pass 1 is announced even without a camera.
  const Log expected = {"lm pre 1",       "lm pass+ 1",      "lm pass- 1",      "lm pass+ 2",      "lm pass- 2",
                        "lm pass+ 4",     "lm node+ sky",    "lm node- sky",    "lm pass- 4",      "lm pass+ 8",
                        "lm node+ solid", "lm node- solid",  "lm pass- 8",      "lm pass+ 64",     "lm node+ shadow",
                        "lm node- shadow", "lm pass- 64",    "lm pass+ 16",     "lm node+ trans",  "lm node- trans",
                        "lm pass- 16",    "lm pass+ 32",     "lm node+ effect", "lm node- effect", "lm pass- 32",
                        "lm post"};
  EXPECT_EQ(got, expected);
  const Log draws = renders();
  EXPECT_EQ(draws, (Log{"render light", "render sky", "render solid", "render shadow", "render trans",
                        "render effect"}));
  EXPECT_EQ(only(log, "drawStencilShadow").size(), 1u);
}

TEST_F(DrawAllTest, LightsNearestFourWithoutManagerAllWithOne) {
  ICameraSceneNode* cam = smgr->addCameraSceneNode(nullptr, core::vector3df(0, 0, 0), core::vector3df(0, 0, 100));
  (void)cam;
  const f32 dist[6] = {50, 10, 60, 20, 40, 30};
  const char* names[6] = {"L50", "L10", "L60", "L20", "L40", "L30"};
  for (int i = 0; i < 6; ++i) node(names[i], ESNRP_LIGHT, core::vector3df(0, 0, dist[i]));
  smgr->drawAll();
  // The camera stands at the origin, so z is the distance. Without a light manager the lights are
  // sorted by it and cut to four, which leaves out 50 and 60.
  EXPECT_EQ(renders(), (Log{"render L10", "render L20", "render L30", "render L40"}));
  EXPECT_EQ(driver->getDynamicLightCount(), 4u);

  log.clear();
  RecordingLightManager* lm = new RecordingLightManager(&log);
  smgr->setLightManager(lm);
  lm->drop();
  smgr->drawAll();
  EXPECT_EQ(renders().size(), 6u);  // as the manager left the list: registration order
  EXPECT_EQ(renders()[0], "render L50");
  // Six and not ten: the lights of the first frame are gone before the second one adds its own.
  EXPECT_EQ(driver->getDynamicLightCount(), 6u);
}

TEST_F(DrawAllTest, TransparentOrderAndOneDepthClearPerFlaggedOrder) {
  smgr->addCameraSceneNode(nullptr, core::vector3df(0, 0, 0), core::vector3df(0, 0, 100));
  TestNode* a = node("o1d10", ESNRP_TRANSPARENT, core::vector3df(0, 0, 10));
  TestNode* b = node("o0d5", ESNRP_TRANSPARENT, core::vector3df(0, 0, 5));
  TestNode* c = node("o0d20", ESNRP_TRANSPARENT, core::vector3df(0, 0, 20));
  a->RenderOrder = 1;
  b->RenderOrder = 0;
  c->RenderOrder = 0;
  smgr->drawAll();
  // The order number counts first, then distance from far to near: order 0 gives 20 before 5, and
  // the node at 10 comes last because its order is 1.
  EXPECT_EQ(renders(), (Log{"render o0d20", "render o0d5", "render o1d10"}));
  EXPECT_EQ(smgr->getParameters()->getAttributeAsInt("drawn_transparent"), 3);
  EXPECT_TRUE(only(log, "clearZBuffer").empty());

  // Two flagged nodes of order 2 clear once, before the first; a flagged order 3 once more.
  log.clear();
  a->RenderOrder = 2;
  a->ClearDepthBeforeOrder = 1;
  b->RenderOrder = 2;
  b->ClearDepthBeforeOrder = 1;
  c->RenderOrder = 3;
  c->ClearDepthBeforeOrder = 1;
  smgr->drawAll();
  const Log seq = [&] {
    Log s;
    for (const std::string& l : log)
      if (l == "clearZBuffer" || l.rfind("render ", 0) == 0) s.push_back(l);
    return s;
  }();
  // The names still show the old order numbers. Order 2 now holds distances 10 and 5, drawn far to
  // near after one clear; order 3 clears again and draws the node at 20, last although it is the
  // farthest.
  EXPECT_EQ(seq, (Log{"clearZBuffer", "render o1d10", "render o0d5", "clearZBuffer", "render o0d20"}));
}

TEST_F(DrawAllTest, StatisticsCullingModesAndAutomaticPass) {
  // An active camera outside the graph culls but registers nothing itself.
  CCameraSceneNode* detached = new CCameraSceneNode(nullptr, smgr, -1, core::vector3df(0, 0, 0),
                                                    core::vector3df(0, 0, 100));
  smgr->setActiveCamera(detached);
  // The camera has no parent, so from here on it lives through the manager's reference. Dropping
  // it before setActiveCamera would destroy it.
  detached->drop();
  node("front1", ESNRP_SOLID, core::vector3df(0, 0, 50));
  node("front2", ESNRP_SOLID, core::vector3df(5, 0, 50));
  node("behind", ESNRP_SOLID, core::vector3df(0, 0, -50));
  smgr->drawAll();
  io::IAttributes* p = smgr->getParameters();
  EXPECT_EQ(p->getAttributeAsInt("calls"), 3);
  EXPECT_EQ(p->getAttributeAsInt("culled"), 1);
  EXPECT_EQ(p->getAttributeAsInt("drawn_solid"), 2);
  Log drawn = renders();  // equal sort keys keep no particular order
  std::sort(drawn.begin(), drawn.end());
  EXPECT_EQ(drawn, (Log{"render front1", "render front2"}));

  // A camera in the graph registers for the camera pass as well.
  smgr->addCameraSceneNode(nullptr, core::vector3df(0, 0, 0), core::vector3df(0, 0, 100));
  smgr->drawAll();
  // The counters start again with each frame: four calls are the camera and three nodes, not
  // seven.
  EXPECT_EQ(p->getAttributeAsInt("calls"), 4);
  EXPECT_EQ(p->getAttributeAsInt("culled"), 1);
  EXPECT_EQ(p->getAttributeAsInt("drawn_solid"), 2);
  EXPECT_FLOAT_EQ(p->getAttributeAsFloat("DEBUG_Normal_Length"), 5.f);
  EXPECT_EQ(p->getAttributeAsColor("DEBUG_Normal_Color").color, 0xFF22DDDDu);

  // Culling modes on a node behind the camera, and on one beside the view.
  TestNode* behind = static_cast<TestNode*>(smgr->getSceneNodeFromName("behind"));
  struct Case {
    s32 mode;
    core::vector3df pos;
    bool culled;
  } cases[] = {
      {EAC_OFF, {0, 0, -5}, false},     {EAC_BOX, {0, 0, -5}, true},          {EAC_FRUSTUM_BOX, {0, 0, -5}, true},
      {EAC_FRUSTUM_SPHERE, {0, 0, -5}, false},
      // Beside the view: the frustum's box holds it, its planes do not (x limit at z = 100 is 96.87).
      {EAC_BOX, {99, 0, 100}, false},   {EAC_FRUSTUM_BOX, {99, 0, 100}, true}, {EAC_FRUSTUM_BOX, {96, 0, 100}, false},
      {EAC_FRUSTUM_BOX, {0, 0, 3001.5f}, true},
  };
  // The last case has to stay last: it leaves the node past the far plane with frustum box
  // culling, and the solid count of the next frame relies on that.
  for (const Case& c : cases) {
    behind->setAutomaticCulling(c.mode);
    behind->setPosition(c.pos);
    // isCulled is called outside a frame here, so the absolute position has to be updated by hand
    // after setPosition.
    behind->updateAbsolutePosition();
    EXPECT_EQ(smgr->isCulled(behind), c.culled) << c.mode << " at " << c.pos.X << "," << c.pos.Z;
  }

  // Automatic pass: a transparent material type makes the node transparent.
  log.clear();
  TestNode* glass = node("glass", ESNRP_AUTOMATIC, core::vector3df(0, 0, 30));
  glass->HasMaterial = true;
  glass->Material.MaterialType = video::EMT_TRANSPARENT_ADD_COLOR;
  node("rock", ESNRP_AUTOMATIC, core::vector3df(0, 0, 30));
  smgr->drawAll();
  EXPECT_EQ(p->getAttributeAsInt("drawn_transparent"), 1);
  EXPECT_EQ(p->getAttributeAsInt("drawn_solid"), 3);  // front1, front2, rock ("behind" is beyond the far plane)

  // Registering with a pass that does not exist counts as culled; lights twice stay twice.
  EXPECT_EQ(smgr->registerNodeForRendering(glass, static_cast<E_SCENE_NODE_RENDER_PASS>(3)), 0u);
  EXPECT_EQ(smgr->registerNodeForRendering(glass, ESNRP_LIGHT), 1u);
  EXPECT_EQ(smgr->registerNodeForRendering(glass, ESNRP_LIGHT), 1u);
  ICameraSceneNode* cam = smgr->getActiveCamera();
  EXPECT_EQ(smgr->registerNodeForRendering(cam, ESNRP_CAMERA), 1u);
  EXPECT_EQ(smgr->registerNodeForRendering(cam, ESNRP_CAMERA), 0u);
  // Registrations made outside a frame stay in the lists until the next drawAll, which adds its
  // own: two light entries by hand and the automatic transparent one make three draws of glass.
  log.clear();
  driver->MaxLights = 8;
  smgr->drawAll();
  EXPECT_EQ(std::count(log.begin(), log.end(), "render glass"), 3);  // two lights and the transparent node
}

TEST_F(DrawAllTest, SolidNodesSortByTexturePointer) {
  video::ITexture* t1 = driver->addTexture(core::dimension2du(1, 1), L"t1");
  video::ITexture* t2 = driver->addTexture(core::dimension2du(1, 1), L"t2");
  // Addresses are known only at run time, so the textures are ranked first. The nodes are then
  // added in the reverse of the expected order, which an unsorted list would not pass. A node
  // without a material sorts before both.
  video::ITexture* lo = t1 < t2 ? t1 : t2;
  video::ITexture* hi = t1 < t2 ? t2 : t1;
  TestNode* a = node("hi", ESNRP_SOLID);
  a->HasMaterial = true;
  a->Material.setTexture(0, hi);
  TestNode* b = node("lo", ESNRP_SOLID);
  b->HasMaterial = true;
  b->Material.setTexture(0, lo);
  node("none", ESNRP_SOLID);
  smgr->drawAll();
  EXPECT_EQ(renders(), (Log{"render none", "render lo", "render hi"}));
}

TEST_F(DrawAllTest, DeletionQueueRunsAfterTheFrame) {
  TestNode* doomed = node("doomed", ESNRP_SOLID);
  DeleteAnimator* del = new DeleteAnimator();
  doomed->addAnimator(del);
  del->drop();
  // Keeps the node alive past its removal, so that parent and count can still be read. The count
  // of 1 is this reference alone: tree and queue have let go.
  doomed->grab();
  smgr->drawAll();
  EXPECT_EQ(renders(), (Log{"render doomed"}));  // still drawn in that frame
  EXPECT_EQ(doomed->getParent(), nullptr);
  EXPECT_EQ(doomed->getReferenceCount(), 1);
  doomed->drop();
  smgr->addToDeletionQueue(nullptr);
  log.clear();
  smgr->drawAll();
  EXPECT_TRUE(renders().empty());
}

TEST_F(DrawAllTest, LookupsCloneAndClear) {
  TestNode* a = node("a", ESNRP_SOLID);
  a->setID(5);
  TestNode* b = node("b", ESNRP_SOLID, core::vector3df(), a);
  b->setID(5);
  ICameraSceneNode* cam = smgr->addCameraSceneNode(a, core::vector3df(), core::vector3df(0, 0, 1), 7);
  // Both nodes have ID 5. The search from the root meets a before its child b; started at b, it
  // tests b itself.
  EXPECT_EQ(smgr->getSceneNodeFromId(5), a);
  EXPECT_EQ(smgr->getSceneNodeFromId(5, b), b);
  EXPECT_EQ(smgr->getSceneNodeFromName("b"), b);
  EXPECT_EQ(smgr->getSceneNodeFromName("B"), nullptr);
  EXPECT_EQ(smgr->getSceneNodeFromType(ESNT_CAMERA), cam);
  EXPECT_EQ(smgr->getSceneNodeFromType(ESNT_ANY), smgr);
  core::array<ISceneNode*> all;
  smgr->getSceneNodesFromType(ESNT_ANY, all);
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[1], a);
  EXPECT_EQ(all[2], b);
  EXPECT_EQ(all[3], cam);

  // Passing true clones the nodes into the new manager, while the driver is shared. The caller
  // owns the copy and has to drop it.
  ISceneManager* copy = smgr->createNewSceneManager(true);
  ISceneNode* a2 = copy->getSceneNodeFromName("a");
  ASSERT_NE(a2, nullptr);
  EXPECT_NE(a2, a);
  EXPECT_EQ(a2->getSceneManager(), copy);
  EXPECT_NE(copy->getSceneNodeFromName("b"), nullptr);
  EXPECT_NE(copy->getSceneNodeFromType(ESNT_CAMERA), nullptr);
  EXPECT_EQ(copy->getVideoDriver(), driver);
  copy->drop();

  log.clear();
  smgr->clear();
  EXPECT_EQ(smgr->getActiveCamera(), nullptr);
  EXPECT_EQ(smgr->getChildren().size(), 0u);
  // The log was emptied just before, so this one line comes from clear() itself.
  EXPECT_EQ(log, (Log{"setMaterial"}));
}

TEST(SceneManagerNoDriver, DrawAllDoesNothingClearStillEmpties) {
  Log log;
  CSceneManager* smgr = new CSceneManager(nullptr, nullptr, nullptr);
  TestNode* n = new TestNode(smgr, smgr, "n", ESNRP_SOLID, &log);
  n->drop();
  // Without a driver no node gets to draw, so the log stays empty; clear() has to work without one
  // as well.
  smgr->drawAll();
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(smgr->getMeshManipulator(), nullptr);
  smgr->clear();
  EXPECT_EQ(smgr->getChildren().size(), 0u);
  smgr->drop();
}

}  // namespace
