/*
 * Declares an animator that works in steps, so it has to remember when it last ran.
 */
#ifndef VELA_SCENE_C_SCENE_NODE_ANIMATOR_ROTATION_H
#define VELA_SCENE_C_SCENE_NODE_ANIMATOR_ROTATION_H

#include "engine/core/vector3d.h"
#include "engine/scene/animators/ISceneNodeAnimator.h"

namespace vela {
namespace scene {

// Turns a node by Rotation degrees every 10 ms.
class CSceneNodeAnimatorRotation : public ISceneNodeAnimator {
 public:
  CSceneNodeAnimatorRotation(u32 startTime, const core::vector3df& rotation)
      : Rotation(rotation), StartTime(startTime) {}
  // Does nothing when node is null or timeMs equals the last update time.
  void animateNode(ISceneNode* node, u32 timeMs) override;
  void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
  void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;
  ESCENE_NODE_ANIMATOR_TYPE getType() const override { return ESNAT_ROTATION; }
  // The clone continues from this animator's last update time.
  ISceneNodeAnimator* createClone(ISceneNode* node, ISceneManager* newManager = nullptr) override;

 private:
  core::vector3df Rotation;
  // Time of the last update once running; rewritten by animateNode.
  u32 StartTime;
};

}  // namespace scene
}  // namespace vela

#endif
