/*
 * Checks bone nodes built directly, with no scene manager: their starting state, how absolute
 * positions travel down a chain of parents, and a save and reload through attributes. The objects
 * come from new and are released with drop(), so a test balances the references it created. A
 * parent keeps its own reference to a child that was given to it at construction.
 */
#include <gtest/gtest.h>

#include "engine/io/CAttributes.h"
#include "engine/scene/nodes/CBoneSceneNode.h"

namespace {

using namespace vela;
using scene::CBoneSceneNode;

TEST(BoneSceneNode, StartsAsAJointWithItsName) {
  CBoneSceneNode* bone = new CBoneSceneNode(nullptr, nullptr, 0, 3, "arm");
  EXPECT_STREQ(bone->getBoneName(), "arm");
  EXPECT_EQ(bone->getBoneIndex(), 3u);
  EXPECT_EQ(bone->getAnimationMode(), scene::EBAM_AUTOMATIC);
  EXPECT_EQ(bone->getSkinningSpace(), scene::EBSS_LOCAL);
  EXPECT_EQ(bone->positionHint, -1);
  EXPECT_EQ(bone->getType(), scene::ESNT_UNKNOWN);
  EXPECT_EQ(bone->getBoundingBox().MaxEdge, core::vector3df(1, 1, 1));
  EXPECT_TRUE(bone->setAnimationMode(scene::EBAM_UNANIMATED));
  bone->setSkinningSpace(scene::EBSS_GLOBAL);
  EXPECT_EQ(bone->getSkinningSpace(), scene::EBSS_GLOBAL);
  bone->drop();
  // A null name is accepted and reads back as an empty string, not as a null pointer.
  CBoneSceneNode* unnamed = new CBoneSceneNode(nullptr, nullptr, 0, 0, nullptr);
  EXPECT_STREQ(unnamed->getName(), "");
  unnamed->drop();
}

TEST(BoneSceneNode, AnimateLeavesAbsolutePositionsForTheSubtreeUpdate) {
  CBoneSceneNode* root = new CBoneSceneNode(nullptr, nullptr, 0, 0, "root");
  CBoneSceneNode* child = new CBoneSceneNode(root, nullptr, 0, 1, "child");
  CBoneSceneNode* grandChild = new CBoneSceneNode(child, nullptr, 0, 2, "grand");
  root->setPosition(core::vector3df(1, 0, 0));
  child->setPosition(core::vector3df(0, 2, 0));
  grandChild->setPosition(core::vector3df(0, 0, 3));
  root->OnAnimate(10);
  // OnAnimate composes no absolute transforms, so the grandchild still reports the origin although
  // three offsets are set.
  EXPECT_EQ(grandChild->getAbsolutePosition(), core::vector3df(0, 0, 0));
  // The update goes from parent to child, so the offsets add up: (1,0,0) + (0,2,0) + (0,0,3) gives
  // (1,2,3) for the grandchild.
  root->updateAbsolutePositionOfAllChildren();
  EXPECT_EQ(root->getAbsolutePosition(), core::vector3df(1, 0, 0));
  EXPECT_EQ(grandChild->getAbsolutePosition(), core::vector3df(1, 2, 3));
  child->drop();
  grandChild->drop();
  root->drop();
}

TEST(BoneSceneNode, AttributesNameWinsOverBoneName) {
  CBoneSceneNode* bone = new CBoneSceneNode(nullptr, nullptr, 0, 4, "b");
  bone->setAnimationMode(scene::EBAM_ANIMATED);
  io::CAttributes* attr = new io::CAttributes();
  bone->serializeAttributes(attr);
  EXPECT_EQ(attr->getAttributeAsInt("BoneIndex"), 4);
  EXPECT_STREQ(attr->getAttributeAsEnumeration("AnimationMode"), "animated");
  attr->addString("BoneName", "fromBoneName");
  // Both names are now present and disagree, so the reload shows which one wins. Index 4 and the
  // animated mode must also replace the fresh node's 0 and automatic.
  attr->setAttribute("Name", "fromName");
  CBoneSceneNode* other = new CBoneSceneNode(nullptr, nullptr, 0, 0, "x");
  other->deserializeAttributes(attr);
  EXPECT_STREQ(other->getName(), "fromName");
  EXPECT_EQ(other->getBoneIndex(), 4u);
  EXPECT_EQ(other->getAnimationMode(), scene::EBAM_ANIMATED);
  attr->drop();
  other->drop();
  bone->drop();
}

}  // namespace
