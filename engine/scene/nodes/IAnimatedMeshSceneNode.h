/*
 * Gives the abstract interface of a node that plays an animated mesh, together with the
 * end-of-animation callback and the tag record it hands out. A caller picks a mesh, limits
 * playback to a frame range or a named animation, and sets speed and looping. Joints are reached
 * as bone nodes, and the joint mode decides which way poses flow between them and the mesh. Apart
 * from the constructor, the node's methods are pure virtual, so timing and ownership are up to the
 * implementing class.
 */
#ifndef VELA_SCENE_I_ANIMATED_MESH_SCENE_NODE_H
#define VELA_SCENE_I_ANIMATED_MESH_SCENE_NODE_H

#include "engine/core/quaternion.h"
#include "engine/scene/meshes/IAnimatedMesh.h"
#include "engine/scene/nodes/IBoneSceneNode.h"
#include "engine/scene/nodes/ISceneNode.h"

namespace vela {
namespace scene {

// The callback below names this class before it is defined; a declaration is enough because only
// pointers are used.
class IAnimatedMeshSceneNode;
class IShadowVolumeSceneNode;

// Told when a non-looping animation reaches its end.
class IAnimationEndCallBack : public virtual IReferenceCounted {
 public:
  virtual void OnAnimationEnd(IAnimatedMeshSceneNode* node) = 0;
};

// A named position and rotation of a tagged key-frame mesh.
struct SMD3QuaternionTag {
  SMD3QuaternionTag() {}
  // Explicit, so a plain string is not silently turned into a tag where one is expected.
  explicit SMD3QuaternionTag(const core::stringc& name) : Name(name) {}
  // Takes the angles in degrees and converts them for the quaternion, so 90 becomes about 1.5708.
  // Name stays empty.
  SMD3QuaternionTag(const core::vector3df& pos, const core::vector3df& angle)
      : Position(pos), Rotation(angle * core::DEGTORAD) {}

  core::stringc Name;
  core::vector3df Position;
  core::quaternion Rotation;
};

// Shows an animated mesh: frame ranges, named loops, transitions, joint nodes.
class IAnimatedMeshSceneNode : public ISceneNode {
 public:
  // The base constructor already adds the node to its parent, so the parent's list holds it before
  // the derived class has been built.
  IAnimatedMeshSceneNode(ISceneNode* parent, ISceneManager* mgr, s32 id,
                         const core::vector3df& position = core::vector3df(0, 0, 0),
                         const core::vector3df& rotation = core::vector3df(0, 0, 0),
                         const core::vector3df& scale = core::vector3df(1.0f, 1.0f, 1.0f))
      : ISceneNode(parent, mgr, id, position, rotation, scale) {}

  virtual void setCurrentFrame(f32 frame) = 0;
  virtual bool setFrameLoop(s32 begin, s32 end) = 0;
  virtual void setAnimationSpeed(f32 framesPerSecond) = 0;
  virtual f32 getAnimationSpeed() const = 0;
  // The defaults for method and infinity equal those of the CShadowVolumeSceneNode constructor;
  // keep them in step.
  virtual IShadowVolumeSceneNode* addShadowVolumeSceneNode(const IMesh* shadowMesh = nullptr, s32 id = -1,
                                                           bool zfailmethod = true, f32 infinity = 10000.0f) = 0;
  // A literal 0 converts equally well to an index and to a null name, which makes the call
  // ambiguous; write 0u for the first joint.
  virtual IBoneSceneNode* getJointNode(u32 jointID) = 0;
  virtual IBoneSceneNode* getJointNode(const c8* jointName) = 0;
  virtual u32 getJointCount() const = 0;
  virtual IBoneSceneNode* getJointNodeAlias1(const c8* jointName) = 0;
  virtual IBoneSceneNode* getJointNodeAlias2(const c8* jointName) = 0;
  virtual bool setAnimation(const c8* animationName) = 0;
  virtual bool setMD2Animation(s32 animationType) = 0;
  virtual f32 getFrameNr() const = 0;
  virtual s32 getStartFrame() const = 0;
  virtual s32 getEndFrame() const = 0;
  virtual void setLoopMode(bool playAnimationLooped) = 0;
  // Calling this without an argument passes null rather than leaving the callback alone.
  virtual void setAnimationEndCallback(IAnimationEndCallBack* callback = nullptr) = 0;
  virtual void setReadOnlyMaterials(bool readonly) = 0;
  virtual bool isReadOnlyMaterials() const = 0;
  virtual void setMesh(IAnimatedMesh* mesh) = 0;
  virtual IAnimatedMesh* getMesh() = 0;
  virtual const SMD3QuaternionTag* getMD3TagTransformation(const core::stringc& tagname) = 0;
  // 0 none, 1 joints read from the mesh, 2 joints control the mesh.
  virtual void setJointMode(s32 mode) = 0;
  virtual void setTransitionTime(f32 Time) = 0;
  virtual void animateJoints(bool CalculateAbsolutePositions = true) = 0;
  virtual void setRenderFromIdentity(bool On) = 0;
  virtual core::CMatrix4* getJointMatrices() = 0;
};

// Joint matrices per draw call of a GPU-skinned buffer.
inline s32 getMaxHardwareSkinningJoints() { return 48; }

}  // namespace scene
}  // namespace vela

#endif
