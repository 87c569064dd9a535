/*
 * Groups mesh buffers into one mesh and shares their ownership by reference count. Buffers come in
 * through addMeshBuffer() and are released by clear() or the destructor. The mesh box is separate
 * state: neither adding a buffer nor changing one updates it, so recalculateBoundingBox() has to
 * follow, after the buffers' own boxes are right.
 */
#ifndef VELA_SCENE_S_MESH_H
#define VELA_SCENE_S_MESH_H

#include "engine/core/velaArray.h"
#include "engine/scene/meshes/IMesh.h"

namespace vela {
namespace scene {

// Static mesh holding one reference on each of its buffers.
class SMesh : public IMesh {
 public:
  SMesh() { VELA_SET_DEBUG_NAME("SMesh"); }
  ~SMesh() override {
    for (u32 i = 0; i < MeshBuffers.size(); ++i) MeshBuffers[i]->drop();
  }

  // Emptying the list after the drops keeps the destructor from dropping the same buffers again.
  void clear() {
    for (u32 i = 0; i < MeshBuffers.size(); ++i) MeshBuffers[i]->drop();
    MeshBuffers.clear();
    BoundingBox.reset(0.f, 0.f, 0.f);
  }

  u32 getMeshBufferCount() const override { return MeshBuffers.size(); }
  IMeshBuffer* getMeshBuffer(u32 nr) const override { return nr < MeshBuffers.size() ? MeshBuffers[nr] : nullptr; }

  // The last buffer with an equal material wins.
  IMeshBuffer* getMeshBuffer(const video::SMaterial& material) const override {
    // The signed index lets the loop end at -1; an empty mesh starts there and falls through to
    // null.
    for (s32 i = static_cast<s32>(MeshBuffers.size()) - 1; i >= 0; --i)
      if (material == MeshBuffers[i]->getMaterial()) return MeshBuffers[i];
    return nullptr;
  }

  const core::aabbox3df& getBoundingBox() const override { return BoundingBox; }
  void setBoundingBox(const core::aabbox3df& box) override { BoundingBox = box; }

  void recalculateBoundingBox() {
    if (MeshBuffers.empty()) {
      BoundingBox.reset(0.f, 0.f, 0.f);
      return;
    }
    // Two opposite corners are enough to merge an axis-aligned box. Seeding with the first buffer
    // keeps the origin out: 2..3 and 5..6 merge to 2..6.
    BoundingBox = MeshBuffers[0]->getBoundingBox();
    for (u32 i = 1; i < MeshBuffers.size(); ++i) {
      BoundingBox.addInternalPoint(MeshBuffers[i]->getBoundingBox().MaxEdge);
      BoundingBox.addInternalPoint(MeshBuffers[i]->getBoundingBox().MinEdge);
    }
  }

  void addMeshBuffer(IMeshBuffer* buf) {
    if (!buf) return;
    // The caller keeps its own reference and still has to drop it.
    buf->grab();
    MeshBuffers.push_back(buf);
  }

  // Writes into the buffers' own materials, so other meshes that share a buffer see the change
  // too.
  void setMaterialFlag(video::E_MATERIAL_FLAG flag, bool newvalue) override {
    for (u32 i = 0; i < MeshBuffers.size(); ++i) MeshBuffers[i]->getMaterial().setFlag(flag, newvalue);
  }
  void setHardwareMappingHint(E_HARDWARE_MAPPING hint, E_BUFFER_TYPE buffer = EBT_VERTEX_AND_INDEX) override {
    for (u32 i = 0; i < MeshBuffers.size(); ++i) MeshBuffers[i]->setHardwareMappingHint(hint, buffer);
  }
  void setDirty(E_BUFFER_TYPE buffer = EBT_VERTEX_AND_INDEX) override {
    for (u32 i = 0; i < MeshBuffers.size(); ++i) MeshBuffers[i]->setDirty(buffer);
  }

  core::array<IMeshBuffer*> MeshBuffers;
  core::aabbox3df BoundingBox;
};

}  // namespace scene
}  // namespace vela

#endif
