#ifndef VELA_SCENE_C_BONE_SCENE_NODE_H
#define VELA_SCENE_C_BONE_SCENE_NODE_H

#include "engine/scene/nodes/IBoneSceneNode.h"

namespace vela {
namespace scene {

// A joint node: draws nothing; the skinned mesh sets and reads its transform.
class CBoneSceneNode : public IBoneSceneNode {
 public:
  CBoneSceneNode(ISceneNode* parent, ISceneManager* mgr, s32 id = 0, u32 boneIndex = 0,
                 const c8* boneName = nullptr);

  // Animators and children only: the skinned mesh updates the absolute
  // transformation after it has written the joint's pose.
  void OnAnimate(u32 timeMs) override;
  void render() override {}
  const core::aabbox3df& getBoundingBox() const override { return Box; }
  u32 getBoneIndex() const override { return BoneIndex; }
  bool setAnimationMode(E_BONE_ANIMATION_MODE mode) override {
    AnimationMode = mode;
    return true;
  }
  E_BONE_ANIMATION_MODE getAnimationMode() const override { return AnimationMode; }
  void setSkinningSpace(E_BONE_SKINNING_SPACE space) override { SkinningSpace = space; }
  E_BONE_SKINNING_SPACE getSkinningSpace() const override { return SkinningSpace; }
  void updateAbsolutePositionOfAllChildren() override;

  void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
  void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;

 private:
  void helper_updateAbsolutePositionOfAllChildren(ISceneNode* node);

  u32 BoneIndex;
  core::aabbox3df Box;
  E_BONE_ANIMATION_MODE AnimationMode;
  E_BONE_SKINNING_SPACE SkinningSpace;
};

}  // namespace scene
}  // namespace vela

#endif
