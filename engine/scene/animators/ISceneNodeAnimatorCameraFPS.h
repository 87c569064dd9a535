#ifndef VELA_SCENE_I_SCENE_NODE_ANIMATOR_CAMERA_FPS_H
#define VELA_SCENE_I_SCENE_NODE_ANIMATOR_CAMERA_FPS_H

#include "engine/scene/animators/ISceneNodeAnimator.h"

namespace vela {
namespace scene {

// Camera actions a key can be mapped to.
enum EKEY_ACTION {
  EKA_MOVE_FORWARD = 0,
  EKA_MOVE_BACKWARD,
  EKA_STRAFE_LEFT,
  EKA_STRAFE_RIGHT,
  EKA_JUMP_UP,
  EKA_CROUCH,
  EKA_COUNT
};

// One key of a first-person camera's key map.
struct SKeyMap {
  s32 Action;
  s32 KeyCode;
};

// First-person camera control: mouse turns, mapped keys move.
class ISceneNodeAnimatorCameraFPS : public ISceneNodeAnimator {
 public:
  virtual f32 getMoveSpeed() const = 0;
  virtual void setMoveSpeed(f32 moveSpeed) = 0;
  virtual f32 getRotateSpeed() const = 0;
  virtual void setRotateSpeed(f32 rotateSpeed) = 0;
  virtual void setKeyMap(const SKeyMap* map, u32 count) = 0;
  virtual void setVerticalMovement(bool allow) = 0;
  virtual void setInvertMouse(bool invert) = 0;
};

}  // namespace scene
}  // namespace vela

#endif
