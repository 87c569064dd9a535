#ifndef VELA_SCENE_C_SCENE_NODE_ANIMATOR_CAMERA_MAYA_H
#define VELA_SCENE_C_SCENE_NODE_ANIMATOR_CAMERA_MAYA_H

#include "engine/ICursorControl.h"
#include "engine/core/vector2d.h"
#include "engine/core/vector3d.h"
#include "engine/scene/animators/ISceneNodeAnimatorCameraMaya.h"

namespace vela {
namespace scene {

class ICameraSceneNode;

// Left button orbits, middle (or left and right) zooms, right pans.
class CSceneNodeAnimatorCameraMaya : public ISceneNodeAnimatorCameraMaya {
 public:
  CSceneNodeAnimatorCameraMaya(gui::ICursorControl* cursor, f32 rotateSpeed = -1500.f, f32 zoomSpeed = 200.f,
                               f32 translationSpeed = 1500.f);
  ~CSceneNodeAnimatorCameraMaya() override;

  void animateNode(ISceneNode* node, u32 timeMs) override;
  bool OnEvent(const SEvent& event) override;
  bool isEventReceiverEnabled() const override { return true; }
  ESCENE_NODE_ANIMATOR_TYPE getType() const override { return ESNAT_CAMERA_MAYA; }
  ISceneNodeAnimator* createClone(ISceneNode* node, ISceneManager* newManager = nullptr) override;

  f32 getMoveSpeed() const override { return TranslateSpeed; }
  void setMoveSpeed(f32 moveSpeed) override { TranslateSpeed = moveSpeed; }
  f32 getRotateSpeed() const override { return RotateSpeed; }
  void setRotateSpeed(f32 rotateSpeed) override { RotateSpeed = rotateSpeed; }
  f32 getZoomSpeed() const override { return ZoomSpeed; }
  void setZoomSpeed(f32 zoomSpeed) override { ZoomSpeed = zoomSpeed; }

 private:
  bool isMouseKeyDown(s32 key) const { return MouseKeys[key]; }

  bool MouseKeys[3];  // left, middle, right
  gui::ICursorControl* CursorControl;
  core::vector3df Pos;
  bool Zooming;
  bool Rotating;
  bool Translating;
  f32 ZoomSpeed;
  f32 RotateSpeed;
  f32 TranslateSpeed;
  core::position2df RotateStart;
  core::position2df ZoomStart;
  core::position2df TranslateStart;
  f32 CurrentZoom;
  f32 RotX, RotY;
  core::vector3df OldTarget;
  core::vector3df LastCameraTarget;
  ICameraSceneNode* OldCamera;  // not referenced
  core::position2df MousePos;
};

}  // namespace scene
}  // namespace vela

#endif
