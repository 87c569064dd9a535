/*
 * Holds the geometry of one part of a skinned mesh in one of four typed vertex arrays, with
 * VertexType naming the array in use. The accessors choose the array through that field, and the
 * convert methods move the vertices to another array and then switch the field. Vertex and index
 * changes are counted separately by setDirty(), which the convert methods do not call. The box is
 * computed on demand and guarded by BoundingBoxDirty, so code that moves vertices must set that
 * flag before asking for a new box.
 */
#ifndef VELA_SCENE_S_SKIN_MESH_BUFFER_H
#define VELA_SCENE_S_SKIN_MESH_BUFFER_H

#include <xmmintrin.h>

#include "engine/core/CMatrix4.h"
#include "engine/core/velaArray.h"
#include "engine/scene/meshes/IMeshBuffer.h"

namespace vela {
namespace scene {

// Mesh buffer of a skinned mesh. Only the array of VertexType holds vertices.
struct SSkinMeshBuffer : public IMeshBuffer {
  // The changed IDs start at 1, so a reader that begins with 0 sees the first state as new. The
  // box of -1..1 is a placeholder until recalculateBoundingBox() runs.
  explicit SSkinMeshBuffer(video::E_VERTEX_TYPE vt = video::EVT_STANDARD)
      : ChangedID_Vertex(1),
        ChangedID_Index(1),
        VertexType(vt),
        BoundingBox(-1.f, -1.f, -1.f, 1.f, 1.f, 1.f),
        MappingHint_Vertex(EHM_NEVER),
        MappingHint_Index(EHM_NEVER),
        BoundingBoxDirty(true) {
    VELA_SET_DEBUG_NAME("SSkinMeshBuffer");
  }

  const video::SMaterial& getMaterial() const override { return Material; }
  video::SMaterial& getMaterial() override { return Material; }
  video::E_VERTEX_TYPE getVertexType() const override { return VertexType; }

  // Returns the common S3DVertex part. The result must not be stepped with ++ as an array, since
  // the real element may be larger; the index is not checked here.
  virtual video::S3DVertex* getVertex(u32 index) {
    switch (VertexType) {
      case video::EVT_2TCOORDS:
        return &TwoTCoordsVertices[index];
      case video::EVT_TANGENTS:
        return &TangentVertices[index];
      case video::EVT_SKINNED:
        return &SkinnedVertices[index];
      default:
        return &StandardVertices[index];
    }
  }
  const video::S3DVertex* getVertex(u32 index) const { return const_cast<SSkinMeshBuffer*>(this)->getVertex(index); }

  const void* getVertices() const override { return const_cast<SSkinMeshBuffer*>(this)->getVertices(); }
  void* getVertices() override {
    switch (VertexType) {
      case video::EVT_2TCOORDS:
        return TwoTCoordsVertices.pointer();
      case video::EVT_TANGENTS:
        return TangentVertices.pointer();
      case video::EVT_SKINNED:
        return SkinnedVertices.pointer();
      default:
        return StandardVertices.pointer();
    }
  }
  u32 getVertexCount() const override {
    switch (VertexType) {
      case video::EVT_2TCOORDS:
        return TwoTCoordsVertices.size();
      case video::EVT_TANGENTS:
        return TangentVertices.size();
      case video::EVT_SKINNED:
        return SkinnedVertices.size();
      default:
        return StandardVertices.size();
    }
  }
  // Fixed, as Indices stores u16.
  video::E_INDEX_TYPE getIndexType() const override { return video::EIT_16BIT; }
  const u16* getIndices() const override { return Indices.const_pointer(); }
  u16* getIndices() override { return Indices.pointer(); }
  u32 getIndexCount() const override { return Indices.size(); }
  const core::aabbox3df& getBoundingBox() const override { return BoundingBox; }
  void setBoundingBox(const core::aabbox3df& box) override { BoundingBox = box; }

  void recalculateBoundingBox() override {
    // The flag is cleared by the first run, so further calls cost nothing and keep the box,
    // including one given to setBoundingBox(), until BoundingBoxDirty is set again.
    if (!BoundingBoxDirty) return;
    BoundingBoxDirty = false;
    const u32 n = getVertexCount();
    if (n == 0) {
      BoundingBox.reset(0, 0, 0);
      return;
    }
    const u8* base = static_cast<const u8*>(getVertices());
    // The pitch depends on the vertex type, so one loop over raw bytes serves the four arrays.
    const size_t stride = video::getVertexPitchFromType(VertexType);
    // Four floats from each position (the fourth, the normal's x, is
    // dropped); a NaN coordinate leaves the box as addInternalPoint does.
    const f32* first = reinterpret_cast<const f32*>(base);
    // Unaligned loads are used because a vertex need not start on a 16-byte boundary. Both bounds
    // start at the first vertex: x values of 4, 7 and 5 end as lo 4 and hi 7.
    __m128 lo = _mm_loadu_ps(first);
    __m128 hi = lo;
    for (u32 i = 1; i < n; ++i) {
      const __m128 p = _mm_loadu_ps(reinterpret_cast<const f32*>(base + stride * i));
      lo = _mm_min_ps(p, lo);
      hi = _mm_max_ps(p, hi);
    }
    f32 a[4], b[4];
    _mm_storeu_ps(a, lo);
    _mm_storeu_ps(b, hi);
    BoundingBox.MinEdge.set(a[0], a[1], a[2]);
    BoundingBox.MaxEdge.set(b[0], b[1], b[2]);
  }

  const core::vector3df& getPosition(u32 i) const override { return getVertex(i)->Pos; }
  core::vector3df& getPosition(u32 i) override { return getVertex(i)->Pos; }
  const core::vector3df& getNormal(u32 i) const override { return getVertex(i)->Normal; }
  core::vector3df& getNormal(u32 i) override { return getVertex(i)->Normal; }
  const core::vector2df& getTCoords(u32 i) const override { return getVertex(i)->TCoords; }
  core::vector2df& getTCoords(u32 i) override { return getVertex(i)->TCoords; }

  // Both append methods accept their input and leave the buffer unchanged; geometry is added
  // through the public arrays.
  void append(const IMeshBuffer* const other) override { (void)other; }
  void append(const void* const vertices, u32 numVertices, const u16* const indices, u32 numIndices) override {
    (void)vertices;
    (void)numVertices;
    (void)indices;
    (void)numIndices;
  }

  E_HARDWARE_MAPPING getHardwareMappingHint_Vertex() const override {
    return static_cast<E_HARDWARE_MAPPING>(MappingHint_Vertex);
  }
  E_HARDWARE_MAPPING getHardwareMappingHint_Index() const override {
    return static_cast<E_HARDWARE_MAPPING>(MappingHint_Index);
  }
  void setHardwareMappingHint(E_HARDWARE_MAPPING NewMappingHint, E_BUFFER_TYPE Buffer = EBT_VERTEX_AND_INDEX) override {
    // EBT_NONE matches no branch and changes nothing.
    if (Buffer == EBT_VERTEX)
      MappingHint_Vertex = NewMappingHint;
    else if (Buffer == EBT_INDEX)
      MappingHint_Index = NewMappingHint;
    else if (Buffer == EBT_VERTEX_AND_INDEX) {
      MappingHint_Vertex = NewMappingHint;
      MappingHint_Index = NewMappingHint;
    }
  }
  void setDirty(E_BUFFER_TYPE Buffer = EBT_VERTEX_AND_INDEX) override {
    // Vertex and index counters move apart, so a change of vertices alone does not make the
    // indices look stale. The counters may wrap; readers should test for a difference, not for a
    // larger value.
    if (Buffer == EBT_VERTEX_AND_INDEX || Buffer == EBT_VERTEX) ++ChangedID_Vertex;
    if (Buffer == EBT_VERTEX_AND_INDEX || Buffer == EBT_INDEX) ++ChangedID_Index;
  }
  u32 getChangedID_Vertex() const override { return ChangedID_Vertex; }
  u32 getChangedID_Index() const override { return ChangedID_Index; }

  // Bone data is dropped.
  virtual void convertTo2TCoords() {
    // Tangent vertices are left as they are, and a buffer that already has two coordinate sets
    // needs no work.
    if (VertexType == video::EVT_STANDARD || VertexType == video::EVT_SKINNED) {
      const u32 n = getVertexCount();
      TwoTCoordsVertices.reallocate(n);
      for (u32 i = 0; i < n; ++i) {
        const video::S3DVertex& s = *getVertex(i);
        // The second coordinate set starts at (0, 0) for the caller to fill in.
        video::S3DVertex2TCoords v(s.Pos, s.Normal, s.Color, s.TCoords, core::vector2df(0, 0));
        TwoTCoordsVertices.push_back(v);
      }
      StandardVertices.clear();
      SkinnedVertices.clear();
      // VertexType changes last because getVertex() and getVertexCount() read the source array
      // through it; switching it earlier would make the loop read the array being filled.
      VertexType = video::EVT_2TCOORDS;
    }
  }
  virtual void convertToTangents() {
    // Returning early matters: the loop would otherwise read from and append to the same array.
    if (VertexType == video::EVT_TANGENTS) return;
    const u32 n = getVertexCount();
    TangentVertices.reallocate(n);
    for (u32 i = 0; i < n; ++i) {
      const video::S3DVertex& s = *getVertex(i);
      // Just the shared vertex part is carried over. Tangents are not computed here, and a second
      // coordinate set or bone data is lost.
      TangentVertices.push_back(video::S3DVertexTangents(s.Pos, s.Normal, s.Color, s.TCoords));
    }
    StandardVertices.clear();
    TwoTCoordsVertices.clear();
    SkinnedVertices.clear();
    VertexType = video::EVT_TANGENTS;
  }
  virtual void convertToSkinned() {
    if (VertexType == video::EVT_SKINNED) return;
    const u32 n = getVertexCount();
    SkinnedVertices.reallocate(n);
    for (u32 i = 0; i < n; ++i) {
      const video::S3DVertex& s = *getVertex(i);
      // Position, normal, color and first coordinate set are copied; bone indices and weights
      // still have to be filled in by the caller.
      SkinnedVertices.push_back(video::S3DVertexSkinned(s.Pos, s.Normal, s.Color, s.TCoords));
    }
    StandardVertices.clear();
    TwoTCoordsVertices.clear();
    TangentVertices.clear();
    VertexType = video::EVT_SKINNED;
  }

  core::array<video::S3DVertexTangents> TangentVertices;
  core::array<video::S3DVertex2TCoords> TwoTCoordsVertices;
  core::array<video::S3DVertex> StandardVertices;
  core::array<video::S3DVertexSkinned> SkinnedVertices;
  core::array<u16> Indices;
  u32 ChangedID_Vertex;
  u32 ChangedID_Index;
  // Placement of this buffer relative to the mesh; the scene node multiplies it into the world
  // matrix when drawing.
  core::CMatrix4 Transformation;
  video::SMaterial Material;
  video::E_VERTEX_TYPE VertexType;
  core::aabbox3df BoundingBox;
  // Three bits hold 0 to 7, enough for the E_HARDWARE_MAPPING values 0 to 3; the getters cast back
  // to the enum.
  u32 MappingHint_Vertex : 3;
  u32 MappingHint_Index : 3;
  bool BoundingBoxDirty : 1;
};

}  // namespace scene
}  // namespace vela

#endif
