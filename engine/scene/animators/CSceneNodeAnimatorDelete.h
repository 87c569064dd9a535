#ifndef VELA_SCENE_C_SCENE_NODE_ANIMATOR_DELETE_H
#define VELA_SCENE_C_SCENE_NODE_ANIMATOR_DELETE_H

#include "engine/scene/animators/ISceneNodeAnimatorFinishing.h"

namespace vela {
namespace scene {

// Scene manager parameter: when true, delete animators leave their nodes alone.
extern const c8* const DELETE_ANIMATORS_DISABLED;

// Removes its node from the scene after FinishTime.
class CSceneNodeAnimatorDelete : public ISceneNodeAnimatorFinishing {
 public:
  CSceneNodeAnimatorDelete(ISceneManager* manager, u32 finishTime)
      : ISceneNodeAnimatorFinishing(finishTime), SceneManager(manager) {}
  void animateNode(ISceneNode* node, u32 timeMs) override;
  ESCENE_NODE_ANIMATOR_TYPE getType() const override { return ESNAT_DELETION; }
  ISceneNodeAnimator* createClone(ISceneNode* node, ISceneManager* newManager = nullptr) override;

 private:
  ISceneManager* SceneManager;  // not referenced
};

}  // namespace scene
}  // namespace vela

#endif
