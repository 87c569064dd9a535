#ifndef VELA_SCENE_I_SCENE_NODE_ANIMATOR_FINISHING_H
#define VELA_SCENE_I_SCENE_NODE_ANIMATOR_FINISHING_H

#include "engine/scene/animators/ISceneNodeAnimator.h"

namespace vela {
namespace scene {

// An animator that ends at a known time and then reports finished.
class ISceneNodeAnimatorFinishing : public ISceneNodeAnimator {
 public:
  explicit ISceneNodeAnimatorFinishing(u32 finishTime) : FinishTime(finishTime), HasFinished(false) {}
  bool hasFinished() const override { return HasFinished; }

 protected:
  u32 FinishTime;
  bool HasFinished;
};

}  // namespace scene
}  // namespace vela

#endif
