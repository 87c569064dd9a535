/*
 * Implements most of the mesh buffer interface by forwarding to two separate objects, one for
 * vertices and one for indices. A derived class supplies the accessors and setters for that pair,
 * and the methods here reach the data through those accessors. No pointer, count or type is
 * cached, so a replaced buffer takes effect on the next call.
 */
#ifndef VELA_SCENE_I_DYNAMIC_MESH_BUFFER_H
#define VELA_SCENE_I_DYNAMIC_MESH_BUFFER_H

#include "engine/scene/meshes/IIndexBuffer.h"
#include "engine/scene/meshes/IMeshBuffer.h"
#include "engine/scene/meshes/IVertexBuffer.h"

namespace vela {
namespace scene {

// A mesh buffer over a separate vertex buffer and index buffer.
class IDynamicMeshBuffer : public IMeshBuffer {
 public:
  // Returns a mutable reference even from a const object, which the non-const getters below and
  // the hint and dirty setters rely on.
  virtual IVertexBuffer& getVertexBuffer() const = 0;
  virtual IIndexBuffer& getIndexBuffer() const = 0;
  virtual void setVertexBuffer(IVertexBuffer* vertexBuffer) = 0;
  virtual void setIndexBuffer(IIndexBuffer* indexBuffer) = 0;

  video::E_VERTEX_TYPE getVertexType() const override { return getVertexBuffer().getType(); }
  const void* getVertices() const override { return getVertexBuffer().getData(); }
  void* getVertices() override { return getVertexBuffer().getData(); }
  u32 getVertexCount() const override { return getVertexBuffer().size(); }
  video::E_INDEX_TYPE getIndexType() const override { return getIndexBuffer().getType(); }
  // 32-bit buffers hand out their storage through the same pointer.
  const u16* getIndices() const override { return static_cast<const u16*>(getIndexBuffer().getData()); }
  // Check getIndexType() before indexing: with 32-bit storage, element 1 of this pointer is the
  // second half of the first index, not the second index.
  u16* getIndices() override { return static_cast<u16*>(getIndexBuffer().getData()); }
  u32 getIndexCount() const override { return getIndexBuffer().size(); }

  // Goes through the vertex buffer's operator[] rather than raw pointer arithmetic, so the buffer
  // can apply its own element size. The reference points into vertex storage, so don't hold it
  // across calls that may reallocate or change the vertex type.
  const core::vector3df& getPosition(u32 i) const override { return getVertexBuffer()[i].Pos; }
  core::vector3df& getPosition(u32 i) override { return getVertexBuffer()[i].Pos; }
  const core::vector3df& getNormal(u32 i) const override { return getVertexBuffer()[i].Normal; }
  core::vector3df& getNormal(u32 i) override { return getVertexBuffer()[i].Normal; }
  const core::vector2df& getTCoords(u32 i) const override { return getVertexBuffer()[i].TCoords; }
  core::vector2df& getTCoords(u32 i) override { return getVertexBuffer()[i].TCoords; }

  void append(const IMeshBuffer* const other) override { (void)other; }
  void append(const void* const vertices, u32 numVertices, const u16* const indices, u32 numIndices) override {
    (void)vertices;
    (void)numVertices;
    (void)indices;
    (void)numIndices;
  }

  E_HARDWARE_MAPPING getHardwareMappingHint_Vertex() const override {
    return getVertexBuffer().getHardwareMappingHint();
  }
  E_HARDWARE_MAPPING getHardwareMappingHint_Index() const override {
    return getIndexBuffer().getHardwareMappingHint();
  }
  // The two tests are independent, so the combined value reaches both buffers, while EBT_VERTEX or
  // EBT_INDEX reaches one and any other value neither.
  void setHardwareMappingHint(E_HARDWARE_MAPPING NewMappingHint, E_BUFFER_TYPE Buffer = EBT_VERTEX_AND_INDEX) override {
    if (Buffer == EBT_VERTEX_AND_INDEX || Buffer == EBT_VERTEX) getVertexBuffer().setHardwareMappingHint(NewMappingHint);
    if (Buffer == EBT_VERTEX_AND_INDEX || Buffer == EBT_INDEX) getIndexBuffer().setHardwareMappingHint(NewMappingHint);
  }
  // Marks just the chosen part: after moving vertices, EBT_VERTEX raises the vertex counter and
  // leaves the index counter as it was.
  void setDirty(E_BUFFER_TYPE Buffer = EBT_VERTEX_AND_INDEX) override {
    if (Buffer == EBT_VERTEX_AND_INDEX || Buffer == EBT_VERTEX) getVertexBuffer().setDirty();
    if (Buffer == EBT_VERTEX_AND_INDEX || Buffer == EBT_INDEX) getIndexBuffer().setDirty();
  }
  // Separate counters let a reader compare each with the value it last saw and refresh one buffer
  // without the other.
  u32 getChangedID_Vertex() const override { return getVertexBuffer().getChangedID(); }
  u32 getChangedID_Index() const override { return getIndexBuffer().getChangedID(); }
};

}  // namespace scene
}  // namespace vela

#endif
