/*
 * Implements a joint node that takes part in the scene tree without drawing. Animation runs down
 * from the node through its animators to its children, while absolute transforms are refreshed by
 * a separate walk over the subtree that the caller starts. The bone's index and animation mode are
 * saved and loaded together with the base node's attributes.
 */
#include "engine/scene/nodes/CBoneSceneNode.h"

#include "engine/io/IAttributes.h"

namespace vela {
namespace scene {

// A new bone gets a cube two units wide around its origin as its box, whatever the size of the
// mesh.
CBoneSceneNode::CBoneSceneNode(ISceneNode* parent, ISceneManager* mgr, s32 id, u32 boneIndex, const c8* boneName)
    : IBoneSceneNode(parent, mgr, id),
      BoneIndex(boneIndex),
      Box(-1.f, -1.f, -1.f, 1.f, 1.f, 1.f),
      AnimationMode(EBAM_AUTOMATIC),
      SkinningSpace(EBSS_LOCAL) {
  VELA_SET_DEBUG_NAME("CBoneSceneNode");
  setName(boneName);
}

void CBoneSceneNode::OnAnimate(u32 timeMs) {
  // A hidden bone returns before the child loop too, so everything below it stops animating.
  if (!IsVisible) return;
  core::list<ISceneNodeAnimator*>::Iterator ait = Animators.begin();
  while (ait != Animators.end()) {
    ISceneNodeAnimator* anim = *ait;
    // Step on before the call: an animator may remove itself from the list while it runs, which
    // would leave an iterator to it invalid.
    ++ait;
    anim->animateNode(this, timeMs);
  }
  for (core::list<ISceneNode*>::Iterator it = Children.begin(); it != Children.end(); ++it) (*it)->OnAnimate(timeMs);
}

// Parent first, then children, because a child's absolute transform builds on its parent's. For a
// chain hip, knee, foot the order is exactly that; the reverse would place the foot from an
// outdated knee. Visibility is not checked, so hidden nodes are refreshed as well.
void CBoneSceneNode::helper_updateAbsolutePositionOfAllChildren(ISceneNode* node) {
  node->updateAbsolutePosition();
  for (core::list<ISceneNode*>::ConstIterator it = node->getChildren().begin(); it != node->getChildren().end(); ++it)
    helper_updateAbsolutePositionOfAllChildren(*it);
}

void CBoneSceneNode::updateAbsolutePositionOfAllChildren() { helper_updateAbsolutePositionOfAllChildren(this); }

void CBoneSceneNode::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const {
  if (!out) return;
  IBoneSceneNode::serializeAttributes(out, options);
  out->addInt("BoneIndex", static_cast<s32>(BoneIndex));
  out->addEnum("AnimationMode", AnimationMode, BoneAnimationModeNames);
}

void CBoneSceneNode::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options) {
  if (!in) return;
  // The index was written as s32; the cast back restores the unsigned value.
  BoneIndex = static_cast<u32>(in->getAttributeAsInt("BoneIndex"));
  AnimationMode =
      static_cast<E_BONE_ANIMATION_MODE>(in->getAttributeAsEnumeration("AnimationMode", BoneAnimationModeNames));
  // The base's "Name" replaces this again.
  setName(in->getAttributeAsString("BoneName"));
  IBoneSceneNode::deserializeAttributes(in, options);
}

}  // namespace scene
}  // namespace vela
