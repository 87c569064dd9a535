#ifndef VELA_SCENE_I_BONE_SCENE_NODE_H
#define VELA_SCENE_I_BONE_SCENE_NODE_H

#include "engine/scene/nodes/ISceneNode.h"

namespace vela {
namespace scene {

enum E_BONE_ANIMATION_MODE { EBAM_AUTOMATIC = 0, EBAM_ANIMATED, EBAM_UNANIMATED, EBAM_COUNT };

enum E_BONE_SKINNING_SPACE { EBSS_LOCAL = 0, EBSS_GLOBAL, EBSS_COUNT };

const c8* const BoneAnimationModeNames[] = {"automatic", "animated", "unanimated", nullptr};

// One joint of a skinned mesh in the scene graph.
class IBoneSceneNode : public ISceneNode {
 public:
  IBoneSceneNode(ISceneNode* parent, ISceneManager* mgr, s32 id = -1) : ISceneNode(parent, mgr, id) {}

  virtual const c8* getBoneName() const { return getName(); }
  virtual u32 getBoneIndex() const = 0;
  virtual bool setAnimationMode(E_BONE_ANIMATION_MODE mode) = 0;
  virtual E_BONE_ANIMATION_MODE getAnimationMode() const = 0;
  virtual void setSkinningSpace(E_BONE_SKINNING_SPACE space) = 0;
  virtual E_BONE_SKINNING_SPACE getSkinningSpace() const = 0;
  // Own absolute transformation, then every descendant's, depth first.
  virtual void updateAbsolutePositionOfAllChildren() = 0;

  // Last key found per channel; the skinned mesh resumes its search there.
  s32 positionHint = -1;
  s32 scaleHint = -1;
  s32 rotationHint = -1;
};

}  // namespace scene
}  // namespace vela

#endif
