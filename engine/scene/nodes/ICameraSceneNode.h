/*
 * Gives the abstract interface of a camera, which is at once a scene node and an event receiver.
 * Placement comes from the node side, while target, up vector and lens values are set here and
 * read back as view matrix, projection matrix and frustum. How and when those results are
 * refreshed is left to the implementing class.
 */
#ifndef VELA_SCENE_I_CAMERA_SCENE_NODE_H
#define VELA_SCENE_I_CAMERA_SCENE_NODE_H

#include "engine/IEventReceiver.h"
#include "engine/scene/nodes/ISceneNode.h"
#include "engine/scene/nodes/SViewFrustum.h"

namespace vela {
namespace scene {

// A camera: target and up vector give the view, field of view, aspect ratio and
// clipping planes the projection.
class ICameraSceneNode : public ISceneNode, public IEventReceiver {
 public:
  // Only the node base takes arguments; the event receiver base is default constructed.
  ICameraSceneNode(ISceneNode* parent, ISceneManager* mgr, s32 id,
                   const core::vector3df& position = core::vector3df(0, 0, 0),
                   const core::vector3df& rotation = core::vector3df(0, 0, 0),
                   const core::vector3df& scale = core::vector3df(1.0f, 1.0f, 1.0f))
      : ISceneNode(parent, mgr, id, position, rotation, scale) {}

  // The orthogonal flag is passed beside the matrix and defaults to false, so a caller supplying
  // an orthogonal projection has to say so.
  virtual void setProjectionMatrix(const core::CMatrix4& projection, bool isOrthogonal = false) = 0;
  virtual const core::CMatrix4& getProjectionMatrix() const = 0;
  virtual const core::CMatrix4& getViewMatrix() const = 0;
  virtual void setViewMatrixAffector(const core::CMatrix4& affector) = 0;
  virtual const core::CMatrix4& getViewMatrixAffector() const = 0;
  virtual void setTarget(const core::vector3df& pos) = 0;
  virtual const core::vector3df& getTarget() const = 0;
  virtual void setUpVector(const core::vector3df& pos) = 0;
  virtual const core::vector3df& getUpVector() const = 0;
  virtual f32 getNearValue() const = 0;
  virtual f32 getFarValue() const = 0;
  virtual f32 getAspectRatio() const = 0;
  virtual f32 getFOV() const = 0;
  virtual void setNearValue(f32 zn) = 0;
  virtual void setFarValue(f32 zf) = 0;
  virtual void setAspectRatio(f32 aspect) = 0;
  virtual void setFOV(f32 fovy) = 0;
  // Returned as pointer to const: callers may test against the frustum but change it only through
  // the camera's setters.
  virtual const SViewFrustum* getViewFrustum() const = 0;
  virtual void setInputReceiverEnabled(bool enabled) = 0;
  virtual bool isInputReceiverEnabled() const = 0;
  virtual bool isOrthogonal() const = 0;
  virtual void bindTargetAndRotation(bool bound) = 0;
  virtual bool getTargetAndRotationBinding() const = 0;
};

}  // namespace scene
}  // namespace vela

#endif
