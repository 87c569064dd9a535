#ifndef VELA_SCENE_C_SHADOW_VOLUME_SCENE_NODE_H
#define VELA_SCENE_C_SHADOW_VOLUME_SCENE_NODE_H

#include "engine/core/velaArray.h"
#include "engine/scene/nodes/IShadowVolumeSceneNode.h"

namespace vela {
namespace scene {

class CShadowVolumeSceneNode : public IShadowVolumeSceneNode {
 public:
  // One volume, a triangle list in the parent's local space.
  struct SShadowVolume {
    core::vector3df* Points = nullptr;  // null when the allocation failed
    u32 Count = 0;
    u32 Size = 0;
  };

  CShadowVolumeSceneNode(const IMesh* shadowMesh, ISceneNode* parent, ISceneManager* mgr, s32 id,
                         bool zfailMethod = true, f32 infinity = 10000.0f);
  ~CShadowVolumeSceneNode() override;

  void setShadowMesh(const IMesh* mesh) override;
  void updateShadowVolumes() override;

  void OnRegisterSceneNode() override;
  void render() override;
  const core::aabbox3df& getBoundingBox() const override { return Box; }
  ESCENE_NODE_TYPE getType() const override { return ESNT_SHADOW_VOLUME; }

  // Read access for tests and tools.
  u32 getShadowVolumeCount() const { return ShadowVolumesUsed; }
  u32 getShadowVolumeCapacity() const { return ShadowVolumes.size(); }
  const SShadowVolume& getShadowVolume(u32 i) const { return ShadowVolumes[i]; }
  u32 getIndexCount() const { return IndexCount; }
  u32 getVertexCount() const { return VertexCount; }
  const u32* getIndices() const { return Indices.const_pointer(); }
  const IMesh* getShadowMesh() const { return ShadowMesh; }
  bool isZFailMethod() const { return UseZFailMethod; }

 private:
  void createShadowVolume(const core::vector3df& light);

  core::aabbox3df Box;
  core::array<SShadowVolume> ShadowVolumes;
  core::array<core::vector3df> Vertices;
  // Indices over all buffers, kept in 32 bits so meshes past 65535 vertices stay intact.
  core::array<u32> Indices;
  core::array<u32> Edges;
  const IMesh* ShadowMesh;
  u32 IndexCount;
  u32 VertexCount;
  u32 ShadowVolumesUsed;
  f32 Infinity;
  bool UseZFailMethod;
};

}  // namespace scene
}  // namespace vela

#endif
