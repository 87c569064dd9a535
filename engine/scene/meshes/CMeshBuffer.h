/*
 * Holds the vertices, indices, material and bounding box of one piece of a mesh, with the vertex
 * layout fixed by the template argument. The arrays are public and can be filled directly, but
 * neither the box nor the change counters follow such edits. After changing positions call
 * recalculateBoundingBox, and after changing any data call setDirty for the part concerned. Vertex
 * and index data have separate counters and mapping hints, so one can change without the other.
 */
#ifndef VELA_SCENE_C_MESH_BUFFER_H
#define VELA_SCENE_C_MESH_BUFFER_H

#include "engine/core/velaArray.h"
#include "engine/scene/meshes/IMeshBuffer.h"

namespace vela {
namespace scene {

// Mesh buffer of one vertex type with 16-bit indices.
template <class T>
class CMeshBuffer : public IMeshBuffer {
 public:
  CMeshBuffer() : ChangedID_Vertex(1), ChangedID_Index(1), MappingHint_Vertex(EHM_NEVER), MappingHint_Index(EHM_NEVER) {
    VELA_SET_DEBUG_NAME("CMeshBuffer");
  }

  const video::SMaterial& getMaterial() const override { return Material; }
  video::SMaterial& getMaterial() override { return Material; }
  video::E_VERTEX_TYPE getVertexType() const override { return T().getType(); }
  const void* getVertices() const override { return Vertices.const_pointer(); }
  void* getVertices() override { return Vertices.pointer(); }
  u32 getVertexCount() const override { return Vertices.size(); }
  video::E_INDEX_TYPE getIndexType() const override { return video::EIT_16BIT; }
  const u16* getIndices() const override { return Indices.const_pointer(); }
  u16* getIndices() override { return Indices.pointer(); }
  u32 getIndexCount() const override { return Indices.size(); }
  const core::aabbox3df& getBoundingBox() const override { return BoundingBox; }
  void setBoundingBox(const core::aabbox3df& box) override { BoundingBox = box; }

  // Starts from the first vertex instead of an empty box at the origin, so the origin is enclosed
  // only if the vertices reach around it. Without vertices the box collapses to the origin.
  void recalculateBoundingBox() override {
    if (Vertices.empty()) {
      BoundingBox.reset(0, 0, 0);
      return;
    }
    BoundingBox.reset(Vertices[0].Pos);
    for (u32 i = 1; i < Vertices.size(); ++i) BoundingBox.addInternalPoint(Vertices[i].Pos);
  }

  const core::vector3df& getPosition(u32 i) const override { return Vertices[i].Pos; }
  core::vector3df& getPosition(u32 i) override { return Vertices[i].Pos; }
  const core::vector3df& getNormal(u32 i) const override { return Vertices[i].Normal; }
  core::vector3df& getNormal(u32 i) override { return Vertices[i].Normal; }
  const core::vector2df& getTCoords(u32 i) const override { return Vertices[i].TCoords; }
  core::vector2df& getTCoords(u32 i) override { return Vertices[i].TCoords; }

  void append(const IMeshBuffer* const other) override { (void)other; }

  // The caller passes vertices of this buffer's own type. Indices are shifted
  // by the current vertex count; an append whose shifted indices would not fit
  // in 16 bits is refused as a whole.
  void append(const void* const vertices, u32 numVertices, const u16* const indices, u32 numIndices) override {
    // Appending the buffer to itself is ignored, as the reallocation below could move the very
    // vertices being read.
    if (vertices == getVertices()) return;
    const u32 vertexCount = getVertexCount();
    // All indices are tested before anything is changed, so a refusal leaves the buffer as it was.
    // With 65530 vertices present, index 5 becomes 65535 and fits, while a 6 anywhere refuses the
    // append.
    for (u32 i = 0; i < numIndices; ++i)
      if (static_cast<u32>(indices[i]) + vertexCount > 0xFFFFu) return;
    Vertices.reallocate(vertexCount + numVertices);
    const T* src = static_cast<const T*>(vertices);
    for (u32 i = 0; i < numVertices; ++i) {
      Vertices.push_back(src[i]);
      // The box grows from its present value and is not rebuilt, so it should already fit the
      // vertices held before.
      BoundingBox.addInternalPoint(src[i].Pos);
    }
    Indices.reallocate(getIndexCount() + numIndices);
    for (u32 i = 0; i < numIndices; ++i) Indices.push_back(static_cast<u16>(indices[i] + vertexCount));
  }

  E_HARDWARE_MAPPING getHardwareMappingHint_Vertex() const override { return MappingHint_Vertex; }
  E_HARDWARE_MAPPING getHardwareMappingHint_Index() const override { return MappingHint_Index; }

  void setHardwareMappingHint(E_HARDWARE_MAPPING hint, E_BUFFER_TYPE buffer = EBT_VERTEX_AND_INDEX) override {
    if (buffer == EBT_VERTEX_AND_INDEX || buffer == EBT_VERTEX) MappingHint_Vertex = hint;
    if (buffer == EBT_VERTEX_AND_INDEX || buffer == EBT_INDEX) MappingHint_Index = hint;
  }

  // The counters only ever go up by one; a user of the data can keep the last value it saw and
  // compare. Both start at 1, so a remembered 0 means never seen.
  void setDirty(E_BUFFER_TYPE buffer = EBT_VERTEX_AND_INDEX) override {
    if (buffer == EBT_VERTEX_AND_INDEX || buffer == EBT_VERTEX) ++ChangedID_Vertex;
    if (buffer == EBT_VERTEX_AND_INDEX || buffer == EBT_INDEX) ++ChangedID_Index;
  }

  u32 getChangedID_Vertex() const override { return ChangedID_Vertex; }
  u32 getChangedID_Index() const override { return ChangedID_Index; }

  u32 ChangedID_Vertex;
  u32 ChangedID_Index;
  E_HARDWARE_MAPPING MappingHint_Vertex;
  E_HARDWARE_MAPPING MappingHint_Index;
  video::SMaterial Material;
  core::array<T> Vertices;
  core::array<u16> Indices;
  core::aabbox3df BoundingBox;
};

typedef CMeshBuffer<video::S3DVertex> SMeshBuffer;
typedef CMeshBuffer<video::S3DVertex2TCoords> SMeshBufferLightMap;
typedef CMeshBuffer<video::S3DVertexTangents> SMeshBufferTangents;

}  // namespace scene
}  // namespace vela

#endif
