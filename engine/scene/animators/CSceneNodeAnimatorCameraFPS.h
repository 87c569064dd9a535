#ifndef VELA_SCENE_C_SCENE_NODE_ANIMATOR_CAMERA_FPS_H
#define VELA_SCENE_C_SCENE_NODE_ANIMATOR_CAMERA_FPS_H

#include "engine/ICursorControl.h"
#include "engine/core/velaArray.h"
#include "engine/core/vector2d.h"
#include "engine/scene/animators/ISceneNodeAnimatorCameraFPS.h"

namespace vela {
namespace scene {

// Mouse look (the cursor is re-centred every frame) and key-mapped walking.
class CSceneNodeAnimatorCameraFPS : public ISceneNodeAnimatorCameraFPS {
 public:
  CSceneNodeAnimatorCameraFPS(gui::ICursorControl* cursorControl, f32 rotateSpeed = 100.0f, f32 moveSpeed = 0.5f,
                              f32 jumpSpeed = 0.f, SKeyMap* keyMapArray = nullptr, u32 keyMapSize = 0,
                              bool noVerticalMovement = false, bool invertY = false);
  ~CSceneNodeAnimatorCameraFPS() override;

  void animateNode(ISceneNode* node, u32 timeMs) override;
  bool OnEvent(const SEvent& event) override;
  bool isEventReceiverEnabled() const override { return true; }
  ESCENE_NODE_ANIMATOR_TYPE getType() const override { return ESNAT_CAMERA_FPS; }
  ISceneNodeAnimator* createClone(ISceneNode* node, ISceneManager* newManager = nullptr) override;

  f32 getMoveSpeed() const override { return MoveSpeed; }
  void setMoveSpeed(f32 moveSpeed) override { MoveSpeed = moveSpeed; }
  f32 getRotateSpeed() const override { return RotateSpeed; }
  void setRotateSpeed(f32 rotateSpeed) override { RotateSpeed = rotateSpeed; }
  void setKeyMap(const SKeyMap* map, u32 count) override;
  void setVerticalMovement(bool allow) override { NoVerticalMovement = !allow; }
  void setInvertMouse(bool invert) override { MouseYDirection = invert ? -1.0f : 1.0f; }

  struct SCamKeyMap {
    SCamKeyMap() : Action(0), KeyCode(0) {}
    SCamKeyMap(s32 a, s32 k) : Action(a), KeyCode(k) {}
    s32 Action;
    s32 KeyCode;
  };
  const core::array<SCamKeyMap>& getKeyMap() const { return KeyMap; }

 private:
  void centerCursor();

  gui::ICursorControl* CursorControl;
  f32 MaxVerticalAngle;
  f32 MoveSpeed;
  f32 RotateSpeed;
  f32 JumpSpeed;
  f32 MouseYDirection;
  u32 LastAnimationTime;
  core::array<SCamKeyMap> KeyMap;
  core::position2df CenterCursor;
  core::position2df CursorPos;
  bool CursorKeys[EKA_COUNT];
  bool FirstUpdate;
  bool NoVerticalMovement;
};

}  // namespace scene
}  // namespace vela

#endif
