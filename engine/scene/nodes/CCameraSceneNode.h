/*
 * Declares a camera node whose state is a target, an up vector, lens values, an affector matrix
 * and a view frustum. The plain setters written here just store a value, while those for target,
 * rotation, projection and lens values are defined out of line. Drawing code reads the outcome
 * through getViewFrustum, as the octree node does when it culls.
 */
#ifndef VELA_SCENE_C_CAMERA_SCENE_NODE_H
#define VELA_SCENE_C_CAMERA_SCENE_NODE_H

#include "engine/scene/nodes/ICameraSceneNode.h"

namespace vela {
namespace scene {

// Left-handed look-at view and perspective projection with depth 0..1.
class CCameraSceneNode : public ICameraSceneNode {
 public:
  // With the defaults the camera sits at the origin and its target lies 100 units along +Z, so it
  // looks straight down that axis.
  CCameraSceneNode(ISceneNode* parent, ISceneManager* mgr, s32 id,
                   const core::vector3df& position = core::vector3df(0, 0, 0),
                   const core::vector3df& lookat = core::vector3df(0, 0, 100));

  // The caller states the kind of projection; leaving the flag out declares the matrix not
  // orthogonal.
  void setProjectionMatrix(const core::CMatrix4& projection, bool isOrthogonal = false) override;
  const core::CMatrix4& getProjectionMatrix() const override;
  const core::CMatrix4& getViewMatrix() const override;
  // Stores the matrix alone; ViewArea is not touched here.
  void setViewMatrixAffector(const core::CMatrix4& affector) override { Affector = affector; }
  const core::CMatrix4& getViewMatrixAffector() const override { return Affector; }
  bool OnEvent(const SEvent& event) override;
  void setTarget(const core::vector3df& pos) override;
  void setRotation(const core::vector3df& rotation) override;
  const core::vector3df& getTarget() const override { return Target; }
  void setUpVector(const core::vector3df& pos) override { UpVector = pos; }
  const core::vector3df& getUpVector() const override { return UpVector; }
  f32 getNearValue() const override { return ZNear; }
  f32 getFarValue() const override { return ZFar; }
  f32 getAspectRatio() const override { return Aspect; }
  f32 getFOV() const override { return Fovy; }
  void setNearValue(f32 zn) override;
  void setFarValue(f32 zf) override;
  void setAspectRatio(f32 aspect) override;
  void setFOV(f32 fovy) override;
  void OnRegisterSceneNode() override;
  void render() override;
  const core::aabbox3df& getBoundingBox() const override;
  // Points at the camera's own frustum, so the pointer lives no longer than the node. Code that
  // has to transform the frustum must work on a copy, as COctreeSceneNode::render does.
  const SViewFrustum* getViewFrustum() const override { return &ViewArea; }
  void setInputReceiverEnabled(bool enabled) override { InputReceiverEnabled = enabled; }
  bool isInputReceiverEnabled() const override { return InputReceiverEnabled; }
  void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
  void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;
  ESCENE_NODE_TYPE getType() const override { return ESNT_CAMERA; }
  bool isOrthogonal() const override { return IsOrthogonal; }
  // Sets the flag alone and leaves Target and the rotation as they are.
  void bindTargetAndRotation(bool bound) override { TargetAndRotationBinding = bound; }
  bool getTargetAndRotationBinding() const override { return TargetAndRotationBinding; }
  ISceneNode* clone(ISceneNode* newParent = nullptr, ISceneManager* newManager = nullptr) override;

  void recalculateProjectionMatrix();
  void recalculateViewArea();

 protected:
  bool IsOrthogonal;
  core::vector3df Target;
  core::vector3df UpVector;
  f32 Fovy;
  f32 Aspect;
  f32 ZNear;
  f32 ZFar;
  SViewFrustum ViewArea;
  core::CMatrix4 Affector;
  bool InputReceiverEnabled;
  bool TargetAndRotationBinding;
};

}  // namespace scene
}  // namespace vela

#endif
