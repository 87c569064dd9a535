#ifndef VELA_SCENE_I_SKINNED_MESH_H
#define VELA_SCENE_I_SKINNED_MESH_H

#include "engine/core/quaternion.h"
#include "engine/core/velaArray.h"
#include "engine/core/velaString.h"
#include "engine/io/IAttributeExchangingObject.h"
#include "engine/scene/meshes/IAnimatedMesh.h"
#include "engine/scene/meshes/SSkinMeshBuffer.h"

namespace vela {
namespace io {
class IAttributes;
class IReadFile;
}  // namespace io

namespace scene {

class ISceneManager;

// A mesh whose vertices follow a skeleton of joints with key-frame animation.
class ISkinnedMesh : public IAnimatedMesh {
 public:
  struct SPositionKey {
    f32 Frame;
    core::vector3df Position;
  };
  struct SScaleKey {
    f32 Frame;
    core::vector3df Scale;
  };
  struct SRotationKey {
    f32 Frame;
    core::quaternion Rotation;
  };
  struct SWeight {
    u16 BufferId;
    u32 VertexId;
    f32 Strength;
    // Counter of this vertex in the mesh's influence counters.
    s32* InfluenceCount;
    core::vector3df StaticPos;
    core::vector3df StaticNormal;
  };

  struct SJoint {
    SJoint()
        : SkinBox(-1.f, -1.f, -1.f, 1.f, 1.f, 1.f),
          AnimationSource(nullptr),
          UseGlobalSpace(false),
          PositionKeyHint(-1),
          ScaleKeyHint(-1),
          RotationKeyHint(-1) {}

    core::stringc Name;
    core::CMatrix4 LocalMatrix;
    // Owned by the mesh's joint list, not by the parent.
    core::array<SJoint*> Children;
    // Buffers that move rigidly with this joint.
    core::array<u32> AttachedBuffers;
    core::array<SPositionKey> PositionKeys;
    core::array<SScaleKey> ScaleKeys;
    core::array<SRotationKey> RotationKeys;
    core::array<SWeight> Weights;
    core::CMatrix4 GlobalMatrix;
    core::CMatrix4 GlobalAnimatedMatrix;
    core::CMatrix4 LocalAnimatedMatrix;
    core::vector3df AnimatedPosition;
    core::vector3df AnimatedScale;
    core::quaternion AnimatedRotation;
    core::CMatrix4 GlobalInversedMatrix;
    core::aabbox3df SkinBox;
    SJoint* AnimationSource;
    bool UseGlobalSpace;
    s32 PositionKeyHint;
    s32 ScaleKeyHint;
    s32 RotationKeyHint;
  };

  // Writes the tfbx file named by the options; false when it cannot be written.
  virtual bool writeSkinnedMeshMessage(io::IAttributes* attributes, io::SAttributeReadWriteOptions* options) = 0;
  // Fills an empty mesh from a tfbx file and drops the file; false when nothing was loaded.
  virtual bool readSkinnedMeshMessage(io::IAttributes* attributes, io::SAttributeReadWriteOptions* options,
                                      io::IReadFile* file) = 0;
  virtual void setSceneManager(ISceneManager* sceneManager) = 0;
  virtual u32 getAnimationLoopCount() const = 0;
  virtual core::stringc getAnimationLoopName(s32 i) const = 0;
  virtual u32 getJointCount() const = 0;
  virtual const c8* getJointName(u32 number) const = 0;
  virtual s32 findJoint(const c8* name) const = 0;
  virtual bool shareAnimationOf(ISkinnedMesh* mesh) = 0;
  virtual void setSkinNormals(bool on) = 0;
  virtual void setKeyInterpolation(s32 mode) = 0;
  virtual void animateToFrame(f32 frame, f32 blend) = 0;
  virtual void skinVertices() = 0;
  virtual void convertToTangentVertices() = 0;
  virtual bool setHardwareSkinning(bool on) = 0;
  virtual core::array<SSkinMeshBuffer*>& getSkinBuffers() = 0;
  virtual core::array<SJoint*>& getJoints() = 0;
  virtual const core::array<SJoint*>& getJoints() const = 0;
  virtual void finalize() = 0;
  virtual SSkinMeshBuffer* addSkinBuffer() = 0;
  virtual SJoint* addJoint(SJoint* parent = nullptr) = 0;
  virtual SWeight* addWeight(SJoint* joint) = 0;
  virtual SPositionKey* addPositionKey(SJoint* joint) = 0;
  virtual SScaleKey* addScaleKey(SJoint* joint) = 0;
  virtual SRotationKey* addRotationKey(SJoint* joint) = 0;
  virtual bool isStatic() = 0;
};

}  // namespace scene
}  // namespace vela

#endif
