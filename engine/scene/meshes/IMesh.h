#ifndef VELA_SCENE_I_MESH_H
#define VELA_SCENE_I_MESH_H

#include "engine/scene/meshes/IMeshBuffer.h"

namespace vela {
namespace scene {

// A static mesh: a list of mesh buffers.
class IMesh : public virtual IReferenceCounted {
 public:
  virtual u32 getMeshBufferCount() const = 0;
  // Null when no buffer has that material.
  virtual IMeshBuffer* getMeshBuffer(const video::SMaterial& material) const = 0;
  virtual IMeshBuffer* getMeshBuffer(u32 nr) const = 0;
  virtual const core::aabbox3df& getBoundingBox() const = 0;
  virtual void setBoundingBox(const core::aabbox3df& box) = 0;
  virtual void setMaterialFlag(video::E_MATERIAL_FLAG flag, bool newvalue) = 0;
  virtual void setHardwareMappingHint(E_HARDWARE_MAPPING newMappingHint, E_BUFFER_TYPE buffer = EBT_VERTEX_AND_INDEX) = 0;
  virtual void setDirty(E_BUFFER_TYPE buffer = EBT_VERTEX_AND_INDEX) = 0;
};

}  // namespace scene
}  // namespace vela

#endif
