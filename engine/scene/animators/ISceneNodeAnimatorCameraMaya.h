#ifndef VELA_SCENE_I_SCENE_NODE_ANIMATOR_CAMERA_MAYA_H
#define VELA_SCENE_I_SCENE_NODE_ANIMATOR_CAMERA_MAYA_H

#include "engine/scene/animators/ISceneNodeAnimator.h"

namespace vela {
namespace scene {

// Orbits, zooms and pans a camera around its target with the mouse.
class ISceneNodeAnimatorCameraMaya : public ISceneNodeAnimator {
 public:
  virtual f32 getMoveSpeed() const = 0;
  virtual void setMoveSpeed(f32 moveSpeed) = 0;
  virtual f32 getRotateSpeed() const = 0;
  virtual void setRotateSpeed(f32 rotateSpeed) = 0;
  virtual f32 getZoomSpeed() const = 0;
  virtual void setZoomSpeed(f32 zoomSpeed) = 0;
};

}  // namespace scene
}  // namespace vela

#endif
