/*
 * Builds small trees of nodes under a scene manager without a driver and checks what nodes have in
 * common: transformations, visibility, animators, parenting, the fallback material and attributes.
 * Nodes come from the fixture's add(), which leaves the parent with the sole reference, so a raw
 * pointer in a test is good for as long as the node stays in the tree. Setters change the relative
 * values at once, while absolute positions and animators follow when OnAnimate runs down from the
 * scene manager. Tests therefore call it between a change and a look at its result.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "tests/engine/SceneTestSupport.h"
#include "engine/io/CAttributes.h"
#include "engine/scene/manager/CSceneManager.h"

using namespace vela;
using namespace vela::scene;
using vela_scene_test::Log;
using vela_scene_test::TestNode;

namespace {

// Counts its calls; optionally takes itself off the node on the first one.
class CountingAnimator : public ISceneNodeAnimator {
 public:
  explicit CountingAnimator(bool removeSelf = false) : RemoveSelf(removeSelf) {}
  void animateNode(ISceneNode* node, u32 timeMs) override {
    ++Calls;
    LastTime = timeMs;
    // This can release the last reference and delete the animator, so the members are written
    // before it and nothing is touched after it.
    if (RemoveSelf) node->removeAnimator(this);
  }
  // The copy takes over the flag but starts with its own counters at zero.
  ISceneNodeAnimator* createClone(ISceneNode*, ISceneManager*) override { return new CountingAnimator(RemoveSelf); }
  bool RemoveSelf;
  int Calls = 0;
  u32 LastTime = 0;
};

class SceneNodeTest : public ::testing::Test {
 protected:
  void SetUp() override { smgr = new CSceneManager(nullptr, nullptr, nullptr); }
  void TearDown() override { smgr->drop(); }
  // A null parent means the scene manager itself, which is the root node. After the drop the
  // parent holds the only reference, so removing the node from the tree deletes it unless a test
  // took another.
  TestNode* add(ISceneNode* parent, const char* name) {
    TestNode* n = new TestNode(parent ? parent : smgr, smgr, name, ESNRP_NONE, nullptr);
    n->drop();
    return n;
  }
  CSceneManager* smgr = nullptr;
};

TEST_F(SceneNodeTest, ScaleToleranceAndAbsoluteTransform) {
  TestNode* parent = add(nullptr, "p");
  TestNode* child = add(parent, "c");
  parent->setPosition(core::vector3df(1, 2, 3));
  parent->setRotation(core::vector3df(0, 90, 0));
  child->setPosition(core::vector3df(0, 0, 1));

  // The scale is off by about 5e-7, a value a float can tell from 1, yet element 10, the z scale
  // on the diagonal, stays exactly 1. The next value is off by 1e-5 and is applied, so the
  // tolerance lies between the two.
  child->setScale(core::vector3df(1, 1, 1.0000005f));
  EXPECT_EQ(child->getRelativeTransformation()[10], 1.f);  // within tolerance: no scale matrix
  child->setScale(core::vector3df(1, 1, 1.00001f));
  EXPECT_FLOAT_EQ(child->getRelativeTransformation()[10], 1.00001f);
  child->setScale(core::vector3df(1, 1, 1));

  // Brings the absolute transformations up to date, the parent's before the child's, which is
  // built on it. The result is (1, 2, 3) + (1, 0, 0) = (2, 2, 3).
  smgr->OnAnimate(0);
  // (0, 0, 1) turned 90 degrees about Y is (1, 0, 0); plus the parent's translation.
  const core::vector3df p = child->getAbsolutePosition();
  EXPECT_NEAR(p.X, 2.f, 1e-5f);
  EXPECT_NEAR(p.Y, 2.f, 1e-5f);
  EXPECT_NEAR(p.Z, 3.f, 1e-5f);
}

// The relative transformation is kept between calls: every change of
// translation, rotation or scale (even in the last bit, or to -0) gives the one
// a node set up that way from the start makes.
TEST_F(SceneNodeTest, RelativeTransformationFollowsEveryChange) {
  const core::vector3df t(1, 2, 3), r(10, 20, 30), s(2, 3, 4);
  // The next float above 20, so a comparison with any tolerance would take it for no change at
  // all.
  const float nudged = std::nextafter(20.f, 30.f);
  const struct {
    const char* what;
    core::vector3df t, r, s;
  } cases[] = {
      {"same again", t, r, s},
      {"translation", core::vector3df(1, 2, 4), r, s},
      {"translation to -0", core::vector3df(-0.f, 2, 3), r, s},
      {"rotation", t, core::vector3df(10, 25, 30), s},
      {"rotation in its last bit", t, core::vector3df(10, nudged, 30), s},
      {"scale", t, r, core::vector3df(2, 3, 5)},
      {"scale to one", t, r, core::vector3df(1, 1, 1)},
  };
  TestNode* node = add(nullptr, "n");
  for (const auto& c : cases) {
    // Every case starts again from t, r and s, and the matrix is read once so that there is a kept
    // one to go stale. Without that read, the later change would be worked out for the first time
    // and prove nothing.
    node->setPosition(t);
    node->setRotation(r);
    node->setScale(s);
    node->getRelativeTransformation();
    node->setPosition(c.t);
    node->setRotation(c.r);
    node->setScale(c.s);
    TestNode* fresh = add(nullptr, "fresh");
    fresh->setPosition(c.t);
    fresh->setRotation(c.r);
    fresh->setScale(c.s);
    // Both matrices are copies, so they stay valid when the fresh node is removed and deleted
    // below.
    const core::CMatrix4 expected = fresh->getRelativeTransformation();
    const core::CMatrix4 got = node->getRelativeTransformation();
    // Compares bits rather than values, since == takes 0 and -0 for equal and would let the case
    // with -0 pass unnoticed.
    for (int i = 0; i < 16; ++i)
      EXPECT_EQ(std::memcmp(got.pointer() + i, expected.pointer() + i, sizeof(float)), 0)
          << c.what << " element " << i;
    fresh->remove();
  }
}

TEST_F(SceneNodeTest, HiddenNodesNeitherAnimateNorUpdate) {
  TestNode* parent = add(nullptr, "p");
  TestNode* child = add(parent, "c");
  CountingAnimator* a = new CountingAnimator();
  child->addAnimator(a);
  parent->setVisible(false);
  child->setPosition(core::vector3df(5, 0, 0));
  smgr->OnAnimate(10);
  EXPECT_EQ(a->Calls, 0);
  // The child's new position is set but not yet carried into its absolute transformation, because
  // the pass stops at the hidden parent.
  EXPECT_EQ(child->getAbsolutePosition(), core::vector3df(0, 0, 0));
  // isTrulyVisible() takes the ancestors into account, isVisible() just the node's own flag.
  EXPECT_FALSE(child->isTrulyVisible());
  EXPECT_TRUE(child->isVisible());
  parent->setVisible(true);
  // The skipped pass is not made up for: the animator gets one call, with the current time, while
  // the pending position now takes effect.
  smgr->OnAnimate(20);
  EXPECT_EQ(a->Calls, 1);
  EXPECT_EQ(a->LastTime, 20u);
  EXPECT_EQ(child->getAbsolutePosition(), core::vector3df(5, 0, 0));
  a->drop();
}

TEST_F(SceneNodeTest, AnimatorThatRemovesItselfLeavesTheOthers) {
  TestNode* n = add(nullptr, "n");
  // Added first, so it takes itself off the list while the walk still has the second one to reach.
  // A walk that lost its place would leave second->Calls at 0.
  CountingAnimator* first = new CountingAnimator(true);
  CountingAnimator* second = new CountingAnimator();
  n->addAnimator(first);
  n->addAnimator(second);
  // A null animator is ignored; otherwise the size below would be 2.
  n->addAnimator(nullptr);
  first->drop();  // the node holds the only reference
  smgr->OnAnimate(1);
  EXPECT_EQ(second->Calls, 1);
  EXPECT_EQ(n->getAnimators().size(), 1u);
  smgr->OnAnimate(2);
  EXPECT_EQ(second->Calls, 2);
  n->removeAnimators();
  // What remains is the test's own reference, which is what allows the counters to be read after
  // the removal.
  EXPECT_EQ(second->getReferenceCount(), 1);
  second->drop();
}

TEST_F(SceneNodeTest, ReparentingKeepsNodesAliveAndRefusesCycles) {
  TestNode* a = add(nullptr, "a");
  TestNode* b = add(nullptr, "b");
  TestNode* c = add(a, "c");
  EXPECT_EQ(c->getReferenceCount(), 1);
  // The new parent must take its reference before the old one gives up its own, or c would be
  // deleted on the way.
  c->setParent(b);  // its old parent held the only reference
  EXPECT_EQ(c->getParent(), b);
  EXPECT_EQ(a->getChildren().size(), 0u);
  EXPECT_EQ(b->getChildren().size(), 1u);
  EXPECT_EQ(c->getReferenceCount(), 1);

  // A node cannot take an ancestor (or itself) as its child.
  c->addChild(b);
  c->addChild(c);
  c->addChild(smgr);
  EXPECT_EQ(c->getChildren().size(), 0u);
  EXPECT_EQ(b->getParent(), smgr);
  // c has moved to b, so a no longer knows it and the call changes nothing.
  EXPECT_FALSE(a->removeChild(c));
  EXPECT_TRUE(b->removeChild(c));  // c is deleted here
  EXPECT_EQ(b->getChildren().size(), 0u);
}

TEST_F(SceneNodeTest, DefaultMaterialAndTypes) {
  TestNode* n = add(nullptr, "n");
  EXPECT_EQ(n->getMaterialCount(), 0u);
  // A node without materials answers any index with the one shared fallback material.
  EXPECT_EQ(&n->getMaterial(5), &n->getMaterial(0));
  EXPECT_EQ(&n->getMaterial(0), &video::FallbackMaterial);
  // The change is written into the shared object, and the next getMaterial() call puts the
  // defaults back. A reference kept across calls therefore loses what was written through it.
  n->getMaterial(3).Shininess = 7.f;  // a caller's change does not stay
  EXPECT_TRUE(n->getMaterial(3) == video::SMaterial());
  EXPECT_EQ(n->getType(), ESNT_UNKNOWN);
  EXPECT_EQ(static_cast<u32>(ESNT_UNKNOWN), 0x6E6B6E75u);
  EXPECT_EQ(static_cast<u32>(ESNT_ANY), 0x5F796E61u);
  CountingAnimator a;
  (void)a;
}

TEST_F(SceneNodeTest, AttributesRoundTripLeavesRendererFieldsAlone) {
  TestNode* src = add(nullptr, "source node");
  src->setID(42);
  src->setPosition(core::vector3df(1, 2, 3));
  src->setRotation(core::vector3df(10, 20, 30));
  src->setScale(core::vector3df(2, 2, 2));
  src->setVisible(false);
  src->setAutomaticCulling(EAC_FRUSTUM_BOX);
  src->setDebugDataVisible(EDS_BBOX | EDS_NORMALS);
  src->setIsDebugObject(true);
  // Set to values other than the defaults, so that the zeros expected at the end show that these
  // two fields are not carried by the attributes.
  src->RenderOrder = 7;
  src->ClearDepthBeforeOrder = 1;

  io::CAttributes* attrs = new io::CAttributes();
  src->serializeAttributes(attrs);
  const char* names[] = {"Name", "Id", "Position", "Rotation", "Scale", "Visible", "AutomaticCulling",
                         "DebugDataVisible", "IsDebugObject"};
  // The order of the names is part of the check, and a wrong count stops the test before the loop
  // asks for an index that is not there.
  ASSERT_EQ(attrs->getAttributeCount(), 9u);
  for (u32 i = 0; i < 9; ++i) EXPECT_STREQ(attrs->getAttributeName(static_cast<s32>(i)), names[i]);
  EXPECT_STREQ(attrs->getAttributeAsEnumeration("AutomaticCulling"), "frustum_box");

  TestNode* dst = add(nullptr, "fresh");
  dst->deserializeAttributes(attrs);
  EXPECT_STREQ(dst->getName(), "source node");
  EXPECT_EQ(dst->getID(), 42);
  EXPECT_EQ(dst->getPosition(), core::vector3df(1, 2, 3));
  EXPECT_EQ(dst->getRotation(), core::vector3df(10, 20, 30));
  EXPECT_EQ(dst->getScale(), core::vector3df(2, 2, 2));
  EXPECT_FALSE(dst->isVisible());
  EXPECT_EQ(dst->getAutomaticCulling(), EAC_FRUSTUM_BOX);
  EXPECT_EQ(dst->isDebugDataVisible(), EDS_BBOX | EDS_NORMALS);
  EXPECT_TRUE(dst->isDebugObject());
  // No OnAnimate has run, so reading the attributes must itself refresh the absolute
  // transformation. It equals the relative one because the node hangs directly under the root.
  EXPECT_TRUE(dst->getAbsoluteTransformation().equals(src->getRelativeTransformation()));
  EXPECT_EQ(dst->RenderOrder, 0);
  EXPECT_EQ(dst->ClearDepthBeforeOrder, 0u);
  EXPECT_EQ(dst->UserObject, nullptr);
  // Null attributes are accepted in both directions.
  dst->serializeAttributes(nullptr);
  dst->deserializeAttributes(nullptr);
  attrs->drop();
}

}  // namespace
