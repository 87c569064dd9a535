/*
 * Defines vertex records meant to lie packed in arrays: a standard vertex and three that extend it
 * with a second texture coordinate, a tangent frame or skinning data. Each extension derives from
 * the standard struct, so the shared 36 bytes come first and code that needs only those can read
 * them all alike, provided it steps by the right size. getType gives a struct its tag, and
 * getVertexPitchFromType turns a tag back into that size. The asserts near the end tie the structs
 * to fixed sizes, so an added field or virtual method stops the build.
 */
#ifndef VELA_VIDEO_S3DVERTEX_H
#define VELA_VIDEO_S3DVERTEX_H

#include "engine/core/vector2d.h"
#include "engine/core/vector3d.h"
#include "engine/video/materials/SColor.h"

namespace vela {
namespace video {

enum E_VERTEX_TYPE {
  EVT_STANDARD = 0,
  EVT_2TCOORDS,
  EVT_TANGENTS,
  EVT_SKINNED,
};

// Pos, Normal, Color, TCoords: 36 bytes.
struct S3DVertex {
  S3DVertex() {}
  S3DVertex(f32 x, f32 y, f32 z, f32 nx, f32 ny, f32 nz, SColor c, f32 tu, f32 tv)
      : Pos(x, y, z), Normal(nx, ny, nz), Color(c), TCoords(tu, tv) {}
  S3DVertex(const core::vector3df& pos, const core::vector3df& normal, SColor color, const core::vector2df& tcoords)
      : Pos(pos), Normal(normal), Color(color), TCoords(tcoords) {}

  core::vector3df Pos;
  core::vector3df Normal;
  SColor Color;
  core::vector2df TCoords;

  bool operator==(const S3DVertex& other) const {
    return Pos == other.Pos && Normal == other.Normal && Color == other.Color && TCoords == other.TCoords;
  }
  bool operator!=(const S3DVertex& other) const { return !(*this == other); }
  // Orders by the first member that differs, in the sequence Pos, Normal, Color, TCoords.X,
  // TCoords.Y. TCoords is compared by component, so equal X values fall through to Y.
  bool operator<(const S3DVertex& other) const {
    if (Pos != other.Pos) return Pos < other.Pos;
    if (Normal != other.Normal) return Normal < other.Normal;
    if (Color != other.Color) return Color < other.Color;
    if (TCoords.X != other.TCoords.X) return TCoords.X < other.TCoords.X;
    return TCoords.Y < other.TCoords.Y;
  }

  // Not virtual, since a virtual table pointer would enlarge the vertex. The static type decides:
  // an S3DVertexTangents reached through an S3DVertex reference answers EVT_STANDARD.
  E_VERTEX_TYPE getType() const { return EVT_STANDARD; }
};

// The standard vertex and a second texture coordinate: 44 bytes.
struct S3DVertex2TCoords : public S3DVertex {
  S3DVertex2TCoords() : S3DVertex() {}
  // Takes no normal and stores a zero one, so lighting needs it filled in later.
  S3DVertex2TCoords(f32 x, f32 y, f32 z, SColor c, f32 tu, f32 tv, f32 tu2, f32 tv2)
      : S3DVertex(x, y, z, 0.0f, 0.0f, 0.0f, c, tu, tv), TCoords2(tu2, tv2) {}
  S3DVertex2TCoords(const core::vector3df& pos, const core::vector3df& normal, const SColor& color,
                    const core::vector2df& tcoords, const core::vector2df& tcoords2)
      : S3DVertex(pos, normal, color, tcoords), TCoords2(tcoords2) {}
  S3DVertex2TCoords(f32 x, f32 y, f32 z, f32 nx, f32 ny, f32 nz, SColor c, f32 tu, f32 tv, f32 tu2, f32 tv2)
      : S3DVertex(x, y, z, nx, ny, nz, c, tu, tv), TCoords2(tu2, tv2) {}
  // Takes over the standard part only; TCoords2 gets whatever its default constructor gives.
  explicit S3DVertex2TCoords(const S3DVertex& o) : S3DVertex(o) {}

  core::vector2df TCoords2;

  bool operator==(const S3DVertex2TCoords& other) const {
    // The cast selects the base comparison; without it the operator would call itself.
    return static_cast<const S3DVertex&>(*this) == other && TCoords2 == other.TCoords2;
  }
  bool operator!=(const S3DVertex2TCoords& other) const { return !(*this == other); }

  E_VERTEX_TYPE getType() const { return EVT_2TCOORDS; }
};

// The standard vertex, Tangent (byte 36) and Binormal (byte 48): 60 bytes.
struct S3DVertexTangents : public S3DVertex {
  S3DVertexTangents() : S3DVertex() {}
  // Everything after the position may be left out; the colour then defaults to opaque white and
  // the vectors to zero.
  S3DVertexTangents(f32 x, f32 y, f32 z, f32 nx = 0.0f, f32 ny = 0.0f, f32 nz = 0.0f, SColor c = 0xFFFFFFFF,
                    f32 tu = 0.0f, f32 tv = 0.0f, f32 tanx = 0.0f, f32 tany = 0.0f, f32 tanz = 0.0f, f32 bx = 0.0f,
                    f32 by = 0.0f, f32 bz = 0.0f)
      : S3DVertex(x, y, z, nx, ny, nz, c, tu, tv), Tangent(tanx, tany, tanz), Binormal(bx, by, bz) {}
  S3DVertexTangents(const core::vector3df& pos, const core::vector3df& normal, SColor c,
                    const core::vector2df& tcoords, const core::vector3df& tangent = core::vector3df(),
                    const core::vector3df& binormal = core::vector3df())
      : S3DVertex(pos, normal, c, tcoords), Tangent(tangent), Binormal(binormal) {}

  core::vector3df Tangent;
  core::vector3df Binormal;

  bool operator==(const S3DVertexTangents& other) const {
    return static_cast<const S3DVertex&>(*this) == other && Tangent == other.Tangent && Binormal == other.Binormal;
  }
  bool operator!=(const S3DVertexTangents& other) const { return !(*this == other); }

  E_VERTEX_TYPE getType() const { return EVT_TANGENTS; }
};

// The standard vertex, four joint numbers and four weights (0..255): 44 bytes.
struct S3DVertexSkinned : public S3DVertex {
  S3DVertexSkinned() : S3DVertex() {
    // Both constructors clear the joints and weights, so a new vertex has no influence from any
    // joint until the caller fills them.
    for (int i = 0; i < 4; ++i) {
      BoneIndices[i] = 0;
      BoneWeights[i] = 0;
    }
  }
  S3DVertexSkinned(const core::vector3df& pos, const core::vector3df& normal, SColor c,
                   const core::vector2df& tcoords)
      : S3DVertex(pos, normal, c, tcoords) {
    for (int i = 0; i < 4; ++i) {
      BoneIndices[i] = 0;
      BoneWeights[i] = 0;
    }
  }

  // Indices occupy bytes 36 to 39 and weights bytes 40 to 43; entry i of one belongs to entry i of
  // the other.
  u8 BoneIndices[4];
  u8 BoneWeights[4];

  bool operator==(const S3DVertexSkinned& other) const {
    if (!(static_cast<const S3DVertex&>(*this) == other)) return false;
    // Compares all four pairs, so two vertices differ even when the unequal index has weight 0.
    for (int i = 0; i < 4; ++i)
      if (BoneIndices[i] != other.BoneIndices[i] || BoneWeights[i] != other.BoneWeights[i]) return false;
    return true;
  }
  bool operator!=(const S3DVertexSkinned& other) const { return !(*this == other); }

  E_VERTEX_TYPE getType() const { return EVT_SKINNED; }
};

// 12 bytes of position, 12 of normal, 4 of colour and 8 of texture coordinates make 36, with no
// padding.
static_assert(sizeof(S3DVertex) == 36, "vertex layout");
static_assert(sizeof(S3DVertex2TCoords) == 44, "vertex layout");
static_assert(sizeof(S3DVertexTangents) == 60, "vertex layout");
static_assert(sizeof(S3DVertexSkinned) == 44, "vertex layout");

// Bytes per vertex; unknown types count as standard vertices.
inline u32 getVertexPitchFromType(E_VERTEX_TYPE vertexType) {
  // A new vertex type needs its own case here, or arrays of it would be stepped through at 36
  // bytes.
  switch (vertexType) {
    case EVT_2TCOORDS:
      return sizeof(S3DVertex2TCoords);
    case EVT_TANGENTS:
      return sizeof(S3DVertexTangents);
    case EVT_SKINNED:
      return sizeof(S3DVertexSkinned);
    default:
      return sizeof(S3DVertex);
  }
}

}  // namespace video
}  // namespace vela

#endif
