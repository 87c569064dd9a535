/*
 * Checks two scene nodes that serve mainly as parents: one moves its children by a matrix the
 * caller edits directly, the other groups them and has a box of its own. Both tests build a parent
 * and a child under the root of a fresh RecordingManager, run a pass by hand and look at the
 * outcome. The manager notes each node that registers and then passes the call on, so a test can
 * read the order.
 */
#include <gtest/gtest.h>

#include "engine/scene/nodes/CDummyTransformationSceneNode.h"
#include "engine/scene/nodes/CEmptySceneNode.h"
#include "engine/scene/manager/CSceneManager.h"

using namespace vela;
using namespace vela::scene;

namespace {

// Records which nodes register for drawing.
class RecordingManager : public CSceneManager {
 public:
  // Nothing is drawn in these tests, so null serves for all three arguments.
  RecordingManager() : CSceneManager(nullptr, nullptr, nullptr) {}
  u32 registerNodeForRendering(ISceneNode* node, E_SCENE_NODE_RENDER_PASS pass) override {
    Registered.push_back(node);
    return CSceneManager::registerNodeForRendering(node, pass);
  }
  std::vector<ISceneNode*> Registered;
};

class TransformationNodesTest : public ::testing::Test {
 protected:
  void SetUp() override { smgr = new RecordingManager(); }
  void TearDown() override { smgr->drop(); }
  RecordingManager* smgr = nullptr;
};

TEST_F(TransformationNodesTest, DummyMatrixMovesChildrenNotItsOwnFields) {
  CDummyTransformationSceneNode* dummy = new CDummyTransformationSceneNode(smgr->getRootSceneNode(), smgr, 7);
  CEmptySceneNode* child = new CEmptySceneNode(dummy, smgr, 8);
  dummy->getRelativeTransformationMatrix().setTranslation(core::vector3df(1, 2, 3));
  // Parent before child: the child's absolute position is worked out from the parent's, so the
  // other order would use the parent's old matrix.
  dummy->updateAbsolutePosition();
  child->updateAbsolutePosition();
  EXPECT_EQ(dummy->getPosition(), core::vector3df(0, 0, 0));
  EXPECT_EQ(child->getAbsolutePosition(), core::vector3df(1, 2, 3));
  EXPECT_EQ(dummy->getAutomaticCulling(), 0);
  EXPECT_EQ(dummy->clone(), nullptr);
  child->drop();
  dummy->drop();
}

TEST_F(TransformationNodesTest, EmptyNodeRegistersWhileVisibleAndClonesItsBox) {
  CEmptySceneNode* empty = new CEmptySceneNode(smgr->getRootSceneNode(), smgr, 3);
  CEmptySceneNode* child = new CEmptySceneNode(empty, smgr, 4);
  empty->setName("group");
  empty->OnRegisterSceneNode();
  ASSERT_EQ(smgr->Registered.size(), 2u);
  EXPECT_EQ(smgr->Registered[0], empty);
  EXPECT_EQ(smgr->Registered[1], child);

  // The recorder only adds entries, so the two from the visible pass must go before the hidden
  // pass is checked.
  smgr->Registered.clear();
  empty->setVisible(false);
  empty->OnRegisterSceneNode();
  EXPECT_TRUE(smgr->Registered.empty());

  ISceneNode* copy = empty->clone();
  ASSERT_TRUE(copy);
  EXPECT_STREQ(copy->getName(), "group");
  EXPECT_EQ(copy->getID(), 3);
  EXPECT_EQ(copy->getParent(), smgr->getRootSceneNode());
  EXPECT_EQ(copy->getBoundingBox().MinEdge, core::vector3df(-1, -1, -1));
  EXPECT_EQ(copy->getType(), static_cast<ESCENE_NODE_TYPE>(MAKE_VELA_ID('e', 'm', 't', 'y')));
  child->drop();
  empty->drop();
}

}  // namespace
