/*
 * Gives uniform access to one piece of mesh geometry, whatever vertex type it stores. Vertices
 * leave as untyped memory, so a reader pairs getVertices() with getVertexType() and steps by that
 * type's pitch, while the per-vertex getters reach one element by index. Writes through the
 * returned pointers and references go unannounced: the writer calls setDirty() afterwards, and a
 * reader that remembers a changed ID can tell that its copy is stale.
 */
#ifndef VELA_SCENE_I_MESH_BUFFER_H
#define VELA_SCENE_I_MESH_BUFFER_H

#include "engine/core/IReferenceCounted.h"
#include "engine/core/aabbox3d.h"
#include "engine/video/drivers/S3DVertex.h"
#include "engine/video/materials/SMaterial.h"

namespace vela {
namespace video {

enum E_INDEX_TYPE { EIT_16BIT = 0, EIT_32BIT = 1 };

}  // namespace video

namespace scene {

// How the driver may mirror a buffer's data in hardware buffers.
enum E_HARDWARE_MAPPING { EHM_NEVER = 0, EHM_STATIC = 1, EHM_DYNAMIC = 2, EHM_STREAM = 3 };

// The values combine as bits: 1 | 2 gives 3, the default that addresses both arrays.
enum E_BUFFER_TYPE { EBT_NONE = 0, EBT_VERTEX = 1, EBT_INDEX = 2, EBT_VERTEX_AND_INDEX = 3 };

// One vertex array, one index array of triangles, one material and a box.
class IMeshBuffer : public virtual IReferenceCounted {
 public:
  virtual video::SMaterial& getMaterial() = 0;
  virtual const video::SMaterial& getMaterial() const = 0;
  virtual video::E_VERTEX_TYPE getVertexType() const = 0;
  virtual const void* getVertices() const = 0;
  virtual void* getVertices() = 0;
  virtual u32 getVertexCount() const = 0;
  virtual video::E_INDEX_TYPE getIndexType() const = 0;
  // The pointer type fixes 16-bit elements, so an index can name vertices 0 to 65535.
  virtual const u16* getIndices() const = 0;
  virtual u16* getIndices() = 0;
  // Counts indices, not triangles: 12 indices describe 4 triangles.
  virtual u32 getIndexCount() const = 0;
  virtual const core::aabbox3df& getBoundingBox() const = 0;
  virtual void setBoundingBox(const core::aabbox3df& box) = 0;
  virtual void recalculateBoundingBox() = 0;
  virtual const core::vector3df& getPosition(u32 i) const = 0;
  virtual core::vector3df& getPosition(u32 i) = 0;
  virtual const core::vector3df& getNormal(u32 i) const = 0;
  virtual core::vector3df& getNormal(u32 i) = 0;
  virtual const core::vector2df& getTCoords(u32 i) const = 0;
  virtual core::vector2df& getTCoords(u32 i) = 0;
  virtual void append(const IMeshBuffer* const other) = 0;
  virtual void append(const void* const vertices, u32 numVertices, const u16* const indices, u32 numIndices) = 0;
  virtual E_HARDWARE_MAPPING getHardwareMappingHint_Vertex() const = 0;
  virtual E_HARDWARE_MAPPING getHardwareMappingHint_Index() const = 0;
  virtual void setHardwareMappingHint(E_HARDWARE_MAPPING newMappingHint, E_BUFFER_TYPE buffer = EBT_VERTEX_AND_INDEX) = 0;
  virtual void setDirty(E_BUFFER_TYPE buffer = EBT_VERTEX_AND_INDEX) = 0;
  virtual u32 getChangedID_Vertex() const = 0;
  virtual u32 getChangedID_Index() const = 0;
};

}  // namespace scene
}  // namespace vela

#endif
