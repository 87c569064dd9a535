/*
 * Declares a scene node that plays an animated mesh and can expose the mesh's joints as child
 * nodes. Playback state (frame range, speed, current frame, loop flag) sits in the node beside a
 * pointer to the mesh. The inline getters hand back that stored state and compute nothing, so what
 * they report is as fresh as the last call that wrote the fields. Materials, joint nodes and joint
 * matrices are separate containers, each with its own size.
 */
#ifndef VELA_SCENE_C_ANIMATED_MESH_SCENE_NODE_H
#define VELA_SCENE_C_ANIMATED_MESH_SCENE_NODE_H

#include "engine/core/velaArray.h"
#include "engine/scene/nodes/IAnimatedMeshSceneNode.h"

namespace vela {
namespace video {
class IVideoDriver;
}  // namespace video

namespace scene {

class CAnimatedMeshSceneNode : public IAnimatedMeshSceneNode {
 public:
  // The mesh must not be null.
  CAnimatedMeshSceneNode(IAnimatedMesh* mesh, ISceneNode* parent, ISceneManager* mgr, s32 id,
                         const core::vector3df& position = core::vector3df(0, 0, 0),
                         const core::vector3df& rotation = core::vector3df(0, 0, 0),
                         const core::vector3df& scale = core::vector3df(1.0f, 1.0f, 1.0f));
  ~CAnimatedMeshSceneNode() override;

  void OnRegisterSceneNode() override;
  void OnAnimate(u32 timeMs) override;
  void render() override;
  // Returns a reference into the node, so it must not be kept longer than the node lives.
  const core::aabbox3df& getBoundingBox() const override { return Box; }
  bool removeChild(ISceneNode* child) override;
  video::SMaterial& getMaterial(u32 i) override;
  // Counts this node's own material list and does not ask Mesh; it is the range to use for indices
  // passed to getMaterial.
  u32 getMaterialCount() const override { return Materials.size(); }
  void updateAbsolutePosition() override;
  ESCENE_NODE_TYPE getType() const override { return ESNT_ANIMATED_MESH; }
  ISceneNode* clone(ISceneNode* newParent = nullptr, ISceneManager* newManager = nullptr) override;
  bool isHardwareSkinningEnabled() override;
  bool setHardwareSkinning(bool enable) override;

  void setCurrentFrame(f32 frame) override;
  bool setFrameLoop(s32 begin, s32 end) override;
  void setAnimationSpeed(f32 framesPerSecond) override;
  f32 getAnimationSpeed() const override;
  IShadowVolumeSceneNode* addShadowVolumeSceneNode(const IMesh* shadowMesh = nullptr, s32 id = -1,
                                                   bool zfailmethod = true, f32 infinity = 10000.0f) override;
  // A literal 0 matches this overload and the name overload below equally well and does not
  // compile; write 0u for the first joint.
  IBoneSceneNode* getJointNode(u32 jointID) override;
  IBoneSceneNode* getJointNode(const c8* jointName) override;
  u32 getJointCount() const override;
  IBoneSceneNode* getJointNodeAlias1(const c8* jointName) override { return getJointNode(jointName); }
  IBoneSceneNode* getJointNodeAlias2(const c8* jointName) override { return getJointNode(jointName); }
  bool setAnimation(const c8* animationName) override;
  bool setMD2Animation(s32 animationType) override;
  // Reads the stored position without advancing time. The value can lie between two whole frames,
  // for example 12.5, while the range limits are whole numbers.
  f32 getFrameNr() const override { return CurrentFrameNr; }
  s32 getStartFrame() const override { return StartFrame; }
  s32 getEndFrame() const override { return EndFrame; }
  // Stores the flag and nothing else: the current frame and AnimationStopped stay as they are.
  void setLoopMode(bool playAnimationLooped) override { Looping = playAnimationLooped; }
  void setAnimationEndCallback(IAnimationEndCallBack* callback = nullptr) override;
  void setReadOnlyMaterials(bool readonly) override { ReadOnlyMaterials = readonly; }
  bool isReadOnlyMaterials() const override { return ReadOnlyMaterials; }
  void setMesh(IAnimatedMesh* mesh) override;
  IAnimatedMesh* getMesh() override { return Mesh; }
  const SMD3QuaternionTag* getMD3TagTransformation(const core::stringc& tagname) override;
  void setJointMode(s32 mode) override;
  void setTransitionTime(f32 Time) override;
  void animateJoints(bool CalculateAbsolutePositions = true) override;
  void setRenderFromIdentity(bool On) override { RenderFromIdentity = On; }
  // Points at the first element of the member array. The caller must not free it, must stay within
  // indices 0 to 47, and must not use it after the node is gone.
  core::CMatrix4* getJointMatrices() override { return JointMatrices; }

  void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
  void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;

  bool isAnimationStopped() const { return AnimationStopped; }
  // setTransitionTime takes an f32 but the field is a whole number, so a fractional part cannot be
  // read back here.
  u32 getTransitionTime() const { return TransitionTime; }
  s32 getJointMode() const { return JointMode; }

 private:
  void buildFrameNr(u32 timeMs);
  IMesh* getMeshForCurrentFrame();
  void checkJoints();
  void beginTransition();
  void drawDebugNormals(video::IVideoDriver* driver);
  void drawWireOverlay(video::IVideoDriver* driver, const video::SMaterial& debugMaterial);
  void updateJointNodesOfThisNode();

  core::array<video::SMaterial> Materials;
  core::aabbox3df Box;
  IAnimatedMesh* Mesh;
  s32 StartFrame;
  s32 EndFrame;
  f32 FramesPerSecond;
  f32 CurrentFrameNr;
  bool AnimationStopped;
  IMesh* FrameMesh;
  u32 LastTimeMs;
  u32 TransitionTime;
  f32 Transiting;
  f32 TransitingBlend;
  s32 JointMode;
  bool JointsUsed;
  // Fixed storage inside the object. Unlike JointChildSceneNodes it cannot grow, so code that
  // indexes it by joint has to stop at 48.
  core::CMatrix4 JointMatrices[48];
  bool Looping;
  bool ReadOnlyMaterials;
  bool RenderFromIdentity;
  IAnimationEndCallBack* LoopCallBack;
  s32 PassCount;
  // The shadow volume child, once shadow volumes exist; one reference held.
  IShadowVolumeSceneNode* Shadow;
  // Plain pointers: the array itself takes no reference when an entry is added and releases none
  // when it is cleared.
  core::array<IBoneSceneNode*> JointChildSceneNodes;
  core::array<core::CMatrix4> PretransitingSave;
};

}  // namespace scene
}  // namespace vela

#endif
