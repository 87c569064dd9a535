/*
 * Edits meshes in place (winding, normals, tangents, positions, texture coordinates) or builds new
 * ones with another vertex type, unshared corners or welded vertices. The building methods go
 * through templates chosen by vertex type, which fill one new buffer per source buffer and hand it
 * to a new mesh that the caller then owns. Index lists are read as triangles, three at a time, and
 * the in-place loops ignore one or two left over at the end. Steps that write a value per face
 * depend on whether corners are shared, so createMeshUniquePrimitives belongs before them when
 * each face needs its own values.
 */
#include "engine/scene/meshes/CMeshManipulator.h"

#include <cmath>
#include <type_traits>

#include "engine/core/velaMap.h"
#include "engine/os.h"
#include "engine/scene/meshes/CMeshBuffer.h"
#include "engine/scene/meshes/SAnimatedMesh.h"

namespace vela {
namespace scene {

namespace {

using core::vector2df;
using core::vector3df;
using video::S3DVertex;
using video::S3DVertex2TCoords;
using video::S3DVertexTangents;

// Standard-vertex view of vertex i of any buffer (a skinned vertex starts with one).
inline S3DVertex& vertexAt(void* base, u32 pitch, u32 i) {
  // The pitch must be that of the buffer's real vertex type, which can be larger than S3DVertex.
  // Multiplying as size_t keeps the offset from wrapping at 32 bits.
  return *reinterpret_cast<S3DVertex*>(static_cast<u8*>(base) + static_cast<size_t>(pitch) * i);
}

inline vector3df faceNormal(const vector3df& p1, const vector3df& p2, const vector3df& p3) {
  // The corner order sets the sign: (0,0,0), (1,0,0), (0,1,0) gives (0,0,1), and swapping the last
  // two corners gives (0,0,-1).
  vector3df n = (p2 - p1).crossProduct(p3 - p1);
  return n.normalize();
}

// Ordering with the engine tolerance: a component decides only when the two differ.
inline bool lessTol(f32 a, f32 b) { return a < b && !core::equals(a, b); }

inline bool lessVec(const vector3df& a, const vector3df& b) {
  // X decides unless the two are equal within the tolerance, then Y, then Z. Tiny rounding
  // differences in X therefore do not hide a real difference in Y.
  if (!core::equals(a.X, b.X)) return lessTol(a.X, b.X);
  if (!core::equals(a.Y, b.Y)) return lessTol(a.Y, b.Y);
  return lessTol(a.Z, b.Z);
}

inline bool lessVec(const vector2df& a, const vector2df& b) {
  if (!core::equals(a.X, b.X)) return lessTol(a.X, b.X);
  return lessTol(a.Y, b.Y);
}

// 0: equal, -1: a < b, 1: a > b.
template <class V>
inline s32 cmpVec(const V& a, const V& b) {
  if (lessVec(a, b)) return -1;
  if (lessVec(b, a)) return 1;
  return 0;
}

inline s32 cmpVertex(const S3DVertex& a, const S3DVertex& b) {
  // Fields are compared in a fixed order and the first difference decides, as a sorted map needs.
  // Position, normal and texture coordinates use the tolerance, but colour must match exactly.
  s32 c = cmpVec(a.Pos, b.Pos);
  if (c) return c;
  c = cmpVec(a.Normal, b.Normal);
  if (c) return c;
  if (a.Color.color != b.Color.color) return a.Color.color < b.Color.color ? -1 : 1;
  return cmpVec(a.TCoords, b.TCoords);
}

inline s32 cmpVertex(const S3DVertex2TCoords& a, const S3DVertex2TCoords& b) {
  const s32 c = cmpVertex(static_cast<const S3DVertex&>(a), static_cast<const S3DVertex&>(b));
  return c ? c : cmpVec(a.TCoords2, b.TCoords2);
}

inline s32 cmpVertex(const S3DVertexTangents& a, const S3DVertexTangents& b) {
  s32 c = cmpVertex(static_cast<const S3DVertex&>(a), static_cast<const S3DVertex&>(b));
  if (c) return c;
  c = cmpVec(a.Tangent, b.Tangent);
  return c ? c : cmpVec(a.Binormal, b.Binormal);
}

// Map key that orders vertices with the tolerance.
template <class T>
struct VertexKey {
  T V;
  bool operator<(const VertexKey& o) const { return cmpVertex(V, o.V) < 0; }
  bool operator==(const VertexKey& o) const { return cmpVertex(V, o.V) == 0; }
};

// Target vertex from any source vertex: the fields both have are copied.
template <class T>
T convertVertex(const void* src, video::E_VERTEX_TYPE srcType);

template <>
S3DVertex convertVertex<S3DVertex>(const void* src, video::E_VERTEX_TYPE) {
  return *static_cast<const S3DVertex*>(src);
}

template <>
S3DVertex2TCoords convertVertex<S3DVertex2TCoords>(const void* src, video::E_VERTEX_TYPE srcType) {
  S3DVertex2TCoords v(*static_cast<const S3DVertex*>(src));
  // A source without a second coordinate set gets a copy of its first set.
  v.TCoords2 = srcType == video::EVT_2TCOORDS ? static_cast<const S3DVertex2TCoords*>(src)->TCoords2 : v.TCoords;
  return v;
}

template <>
S3DVertexTangents convertVertex<S3DVertexTangents>(const void* src, video::E_VERTEX_TYPE srcType) {
  const S3DVertex& s = *static_cast<const S3DVertex*>(src);
  S3DVertexTangents v(s.Pos, s.Normal, s.Color, s.TCoords);
  // Only a tangent source has these fields to read. For other types the vertex keeps what its
  // constructor set, until recalculateTangents fills it.
  if (srcType == video::EVT_TANGENTS) {
    v.Tangent = static_cast<const S3DVertexTangents*>(src)->Tangent;
    v.Binormal = static_cast<const S3DVertexTangents*>(src)->Binormal;
  }
  return v;
}

template <class T>
SMesh* convertMesh(IMesh* mesh) {
  // Rebuilds each buffer by walking its indices, so vertices that no index uses are left out and
  // equal ones are stored once, in order of first use. Indices 0,1,2,2,1,3 over four different
  // vertices give four vertices and the same six indices.
  SMesh* out = new SMesh();
  const u32 bufferCount = mesh->getMeshBufferCount();
  for (u32 b = 0; b < bufferCount; ++b) {
    IMeshBuffer* src = mesh->getMeshBuffer(b);
    const video::E_VERTEX_TYPE srcType = src->getVertexType();
    const u32 pitch = video::getVertexPitchFromType(srcType);
    const u8* vertices = static_cast<const u8*>(src->getVertices());
    const u16* indices = src->getIndices();
    const u32 indexCount = src->getIndexCount();

    CMeshBuffer<T>* buffer = new CMeshBuffer<T>();
    buffer->Material = src->getMaterial();
    buffer->Vertices.reallocate(indexCount);
    // The index array gets its full size at once because the loop writes by position. The vertices
    // are only reserved, for the case that no two corners are equal.
    buffer->Indices.set_used(indexCount);
    core::map<VertexKey<T>, u16> known;
    for (u32 k = 0; k < indexCount; ++k) {
      // The key is made after conversion, so vertices differing only in a field the target type
      // lacks become one.
      VertexKey<T> key{convertVertex<T>(vertices + static_cast<size_t>(pitch) * indices[k], srcType)};
      typename core::map<VertexKey<T>, u16>::Node* found = known.find(key);
      if (found) {
        buffer->Indices[k] = found->getValue();
      } else {
        const u16 index = static_cast<u16>(buffer->Vertices.size());
        buffer->Vertices.push_back(key.V);
        known.insert(key, index);
        buffer->Indices[k] = index;
      }
    }
    buffer->recalculateBoundingBox();
    out->addMeshBuffer(buffer);
    // The mesh keeps its own reference, so the one from new is given up here.
    buffer->drop();
  }
  out->recalculateBoundingBox();
  return out;
}

template <class T>
IMeshBuffer* copyBuffer(IMeshBuffer* src) {
  CMeshBuffer<T>* buffer = new CMeshBuffer<T>();
  const u32 vertexCount = src->getVertexCount();
  // The cast relies on T being the buffer's real vertex type; meshOfBuffers picks T from
  // getVertexType.
  const T* v = static_cast<const T*>(src->getVertices());
  buffer->Vertices.reallocate(vertexCount);
  for (u32 i = 0; i < vertexCount; ++i) buffer->Vertices.push_back(v[i]);
  const u32 indexCount = src->getIndexCount();
  const u16* idx = src->getIndices();
  buffer->Indices.reallocate(indexCount);
  for (u32 i = 0; i < indexCount; ++i) buffer->Indices.push_back(idx[i]);
  return buffer;
}

template <class T>
IMeshBuffer* uniqueBuffer(IMeshBuffer* src) {
  CMeshBuffer<T>* buffer = new CMeshBuffer<T>();
  buffer->Material = src->getMaterial();
  const T* v = static_cast<const T*>(src->getVertices());
  const u16* idx = src->getIndices();
  const u32 indexCount = src->getIndexCount();
  buffer->Vertices.reallocate(indexCount);
  buffer->Indices.reallocate(indexCount);
  // Gives each triangle corner a vertex of its own, so faces no longer share any. A quad of 4
  // vertices and 6 indices becomes 6 vertices with indices 0 to 5.
  for (u32 k = 0; k + 2 < indexCount; k += 3) {
    for (u32 c = 0; c < 3; ++c) {
      buffer->Vertices.push_back(v[idx[k + c]]);
      buffer->Indices.push_back(static_cast<u16>(k + c));
    }
  }
  buffer->setBoundingBox(src->getBoundingBox());
  return buffer;
}

// A mesh of one new buffer per source buffer, made by make(src, vertex tag)
// for the buffer's vertex type; other vertex types are left out.
template <class Make>
SMesh* meshOfBuffers(IMesh* mesh, Make make) {
  SMesh* clone = new SMesh();
  const u32 meshBufferCount = mesh->getMeshBufferCount();
  for (u32 b = 0; b < meshBufferCount; ++b) {
    IMeshBuffer* src = mesh->getMeshBuffer(b);
    IMeshBuffer* buffer = nullptr;
    switch (src->getVertexType()) {
      case video::EVT_STANDARD:
        // The null pointer is never followed; its type alone tells the generic lambda which vertex
        // template to use.
        buffer = make(src, static_cast<S3DVertex*>(nullptr));
        break;
      case video::EVT_2TCOORDS:
        buffer = make(src, static_cast<S3DVertex2TCoords*>(nullptr));
        break;
      case video::EVT_TANGENTS:
        buffer = make(src, static_cast<S3DVertexTangents*>(nullptr));
        break;
      default:
        break;
    }
    // An unsupported source buffer adds nothing, so later buffers move down by one in the new
    // mesh.
    if (buffer) {
      clone->addMeshBuffer(buffer);
      buffer->drop();
    }
  }
  clone->BoundingBox = mesh->getBoundingBox();
  return clone;
}

bool weldMatch(const S3DVertex& a, const S3DVertex& b, f32 tol) {
  // The caller's tolerance applies to position and normal. Texture coordinates use the default
  // tolerance of equals and colour must be identical, so texture seams and colour edges survive a
  // generous tolerance.
  return a.Pos.equals(b.Pos, tol) && a.Normal.equals(b.Normal, tol) && a.TCoords.equals(b.TCoords) &&
         a.Color.color == b.Color.color;
}
bool weldMatch(const S3DVertex2TCoords& a, const S3DVertex2TCoords& b, f32 tol) {
  return weldMatch(static_cast<const S3DVertex&>(a), static_cast<const S3DVertex&>(b), tol) &&
         a.TCoords2.equals(b.TCoords2);
}
bool weldMatch(const S3DVertexTangents& a, const S3DVertexTangents& b, f32 tol) {
  // Tangent and binormal take the caller's tolerance too, like the normal.
  return weldMatch(static_cast<const S3DVertex&>(a), static_cast<const S3DVertex&>(b), tol) &&
         a.Tangent.equals(b.Tangent, tol) && a.Binormal.equals(b.Binormal, tol);
}

template <class T>
void weldBuffer(IMeshBuffer* src, CMeshBuffer<T>* dst, f32 tolerance, core::array<u16>& redirect) {
  const T* v = static_cast<const T*>(src->getVertices());
  const u32 vertexCount = src->getVertexCount();
  // redirect maps each old vertex index to its new one. It is scratch space from the caller,
  // resized and fully rewritten for each buffer.
  redirect.set_used(vertexCount);
  for (u32 i = 0; i < vertexCount; ++i) {
    bool found = false;
    // Each vertex is compared with all earlier source vertices, so the time grows with the square
    // of the vertex count. A match takes over redirect[j], which is already final: if vertex 2
    // matches vertex 0 and the others differ, vertices 0 to 3 map to 0, 1, 0, 2.
    for (u32 j = 0; j < i; ++j) {
      if (weldMatch(v[i], v[j], tolerance)) {
        redirect[i] = redirect[j];
        found = true;
        break;
      }
    }
    if (!found) {
      redirect[i] = static_cast<u16>(dst->Vertices.size());
      dst->Vertices.push_back(v[i]);
    }
  }
  const u16* idx = src->getIndices();
  const u32 indexCount = src->getIndexCount();
  dst->Indices.set_used(indexCount);
  // The index count stays the same, so a triangle whose corners were welded together remains in
  // the list with repeated indices.
  for (u32 k = 0; k < indexCount; ++k) dst->Indices[k] = redirect[idx[k]];
}

// Normal, tangent and binormal at corner P1 of a triangle.
void calculateTangents(vector3df& normal, vector3df& tangent, vector3df& binormal, const vector3df& vt1,
                       const vector3df& vt2, const vector3df& vt3, const vector2df& tc1, const vector2df& tc2,
                       const vector2df& tc3) {
  // The edges are v1 from P2 to P1 and v2 from P1 to P3, which makes v2 x v1 the same direction as
  // faceNormal. For corners (0,0,0), (1,0,0), (0,1,0) with texture coordinates equal to X and Y,
  // the normal is (0,0,1), the binormal (0,1,0) and the tangent at first (-1,0,0).
  const vector3df v1 = vt1 - vt2;
  const vector3df v2 = vt3 - vt1;
  normal = v2.crossProduct(v1);
  normal.normalize();
  binormal = (v1 * (tc3.X - tc1.X)) - (v2 * (tc1.X - tc2.X));
  binormal.normalize();
  tangent = (v1 * (tc3.Y - tc1.Y)) - (v2 * (tc1.Y - tc2.Y));
  tangent.normalize();
  const vector3df txb = tangent.crossProduct(binormal);
  // Both vectors turn together so that the tangent points along growing U and the binormal against
  // growing V, mirrored mappings included. In the example above the dot product is -1, so they end
  // as (1,0,0) and (0,-1,0).
  if (txb.dotProduct(normal) < 0.0f) {
    tangent *= -1.0f;
    binormal *= -1.0f;
  }
}

void recalculateTangentsT(IMeshBuffer* buffer, bool recalcNormals, bool smooth, bool angleWeighted) {
  if (!buffer || buffer->getVertexType() != video::EVT_TANGENTS) return;
  const u32 vtxCnt = buffer->getVertexCount();
  const u32 idxCnt = buffer->getIndexCount();
  S3DVertexTangents* v = static_cast<S3DVertexTangents*>(buffer->getVertices());
  const u16* idx = buffer->getIndices();
  vector3df localNormal;
  if (smooth) {
    // The vertex fields themselves serve as the sums, so they must start at zero. Normals are
    // cleared only if they are to be rebuilt.
    for (u32 i = 0; i < vtxCnt; ++i) {
      if (recalcNormals) v[i].Normal.set(0.f, 0.f, 0.f);
      v[i].Tangent.set(0.f, 0.f, 0.f);
      v[i].Binormal.set(0.f, 0.f, 0.f);
    }
    for (u32 i = 0; i + 2 < idxCnt; i += 3) {
      const u16 i0 = idx[i], i1 = idx[i + 1], i2 = idx[i + 2];
      const vector3df& pos1 = v[i0].Pos;
      const vector3df& pos2 = v[i1].Pos;
      const vector3df& pos3 = v[i2].Pos;
      // A triangle with two corners in one place has no plane, so it adds nothing to the sums.
      if (pos1.equals(pos2) || pos1.equals(pos3) || pos2.equals(pos3)) continue;
      const vector3df weight = angleWeighted ? getAngleWeight(pos1, pos2, pos3) : vector3df(1.f, 1.f, 1.f);
      vector3df localTangent, localBinormal;
      // The same triangle is evaluated three times, each time starting from another corner, and
      // each result is scaled by that corner's angle or by 1.
      calculateTangents(localNormal, localTangent, localBinormal, v[i0].Pos, v[i1].Pos, v[i2].Pos, v[i0].TCoords,
                        v[i1].TCoords, v[i2].TCoords);
      if (recalcNormals) v[i0].Normal += localNormal * weight.X;
      v[i0].Tangent += localTangent * weight.X;
      v[i0].Binormal += localBinormal * weight.X;
      calculateTangents(localNormal, localTangent, localBinormal, v[i1].Pos, v[i2].Pos, v[i0].Pos, v[i1].TCoords,
                        v[i2].TCoords, v[i0].TCoords);
      if (recalcNormals) v[i1].Normal += localNormal * weight.Y;
      v[i1].Tangent += localTangent * weight.Y;
      v[i1].Binormal += localBinormal * weight.Y;
      calculateTangents(localNormal, localTangent, localBinormal, v[i2].Pos, v[i0].Pos, v[i1].Pos, v[i2].TCoords,
                        v[i0].TCoords, v[i1].TCoords);
      if (recalcNormals) v[i2].Normal += localNormal * weight.Z;
      v[i2].Tangent += localTangent * weight.Z;
      v[i2].Binormal += localBinormal * weight.Z;
    }
    // Scaling the sums back to unit length turns them into averages, so the number of faces at a
    // vertex does not matter.
    if (recalcNormals)
      for (u32 i = 0; i < vtxCnt; ++i) v[i].Normal.normalize();
    for (u32 i = 0; i < vtxCnt; ++i) {
      v[i].Tangent.normalize();
      v[i].Binormal.normalize();
    }
  } else {
    for (u32 i = 0; i + 2 < idxCnt; i += 3) {
      // Without smoothing the results are written straight into the vertices. A vertex shared by
      // several triangles keeps those of the last one, and angleWeighted has no effect.
      const u16 c[3] = {idx[i], idx[i + 1], idx[i + 2]};
      for (u32 k = 0; k < 3; ++k) {
        S3DVertexTangents& a = v[c[k]];
        // The modulo turns the triangle so that corner k comes first: for k = 2 the order is 2, 0,
        // 1, which keeps the winding.
        const S3DVertexTangents& b = v[c[(k + 1) % 3]];
        const S3DVertexTangents& d = v[c[(k + 2) % 3]];
        calculateTangents(localNormal, a.Tangent, a.Binormal, a.Pos, b.Pos, d.Pos, a.TCoords, b.TCoords, d.TCoords);
        if (recalcNormals) a.Normal = localNormal;
      }
    }
  }
}

}  // namespace

core::vector3df getAngleWeight(const core::vector3df& v1, const core::vector3df& v2, const core::vector3df& v3) {
  // Takes the squared side lengths, a opposite v1, b opposite v2 and c opposite v3, and gets each
  // corner angle in radians from the law of cosines. For (0,0,0), (1,0,0), (0,1,0) they are 2, 1,
  // 1, so the angles are pi/2, pi/4 and pi/4. X, Y and Z of the result belong to v1, v2 and v3.
  const f32 a = v2.getDistanceFromSQ(v3);
  const f32 asqrt = std::sqrt(a);
  const f32 b = v1.getDistanceFromSQ(v3);
  const f32 bsqrt = std::sqrt(b);
  const f32 c = v1.getDistanceFromSQ(v2);
  const f32 csqrt = std::sqrt(c);
  // A zero side has no angles; rounding may push a cosine just past 1.
  if (a == 0.f || b == 0.f || c == 0.f) return core::vector3df(0.f, 0.f, 0.f);
  auto angle = [](f32 cosine) { return std::acos(core::clamp(cosine, -1.f, 1.f)); };
  return core::vector3df(angle((b + c - a) / (2.f * bsqrt * csqrt)), angle((-b + c + a) / (2.f * asqrt * csqrt)),
                         angle((b - c + a) / (2.f * bsqrt * asqrt)));
}

void CMeshManipulator::flipSurfaces(IMesh* mesh) const {
  if (!mesh) return;
  const u32 bcount = mesh->getMeshBufferCount();
  for (u32 b = 0; b < bcount; ++b) {
    IMeshBuffer* buffer = mesh->getMeshBuffer(b);
    const u32 idxcnt = buffer->getIndexCount();
    u16* idx = buffer->getIndices();
    for (u32 i = 0; i + 2 < idxcnt; i += 3) {
      // Exchanging two corners reverses the winding: 0,1,2 becomes 0,2,1. Stored normals are not
      // changed; recalculateNormals derives them from the new order.
      const u16 tmp = idx[i + 1];
      idx[i + 1] = idx[i + 2];
      idx[i + 2] = tmp;
    }
  }
}

void CMeshManipulator::recalculateNormals(IMeshBuffer* buffer, bool smooth, bool angleWeighted) const {
  if (!buffer) return;
  const u32 vtxcnt = buffer->getVertexCount();
  const u32 idxcnt = buffer->getIndexCount();
  const u16* idx = buffer->getIndices();
  // In flat mode all three corners get the face normal, and a shared vertex keeps that of the last
  // triangle using it. Vertices that no triangle uses are left alone.
  if (!smooth) {
    for (u32 i = 0; i + 2 < idxcnt; i += 3) {
      const vector3df n =
          faceNormal(buffer->getPosition(idx[i]), buffer->getPosition(idx[i + 1]), buffer->getPosition(idx[i + 2]));
      buffer->getNormal(idx[i]) = n;
      buffer->getNormal(idx[i + 1]) = n;
      buffer->getNormal(idx[i + 2]) = n;
    }
    return;
  }
  // In smooth mode the normals are cleared, summed over all faces and then normalized. A vertex
  // shared by faces with normals (0,0,1) and (0,1,0) of equal weight ends up halfway between them.
  for (u32 i = 0; i < vtxcnt; ++i) buffer->getNormal(i).set(0.f, 0.f, 0.f);
  for (u32 i = 0; i + 2 < idxcnt; i += 3) {
    const vector3df& v1 = buffer->getPosition(idx[i]);
    const vector3df& v2 = buffer->getPosition(idx[i + 1]);
    const vector3df& v3 = buffer->getPosition(idx[i + 2]);
    const vector3df n = faceNormal(v1, v2, v3);
    vector3df weight(1.f, 1.f, 1.f);
    // Weighting by corner angle makes the result independent of how a flat area is cut into
    // triangles: two triangles with 45 degrees each at a corner count as much as one with 90.
    if (angleWeighted) weight = getAngleWeight(v1, v2, v3);
    buffer->getNormal(idx[i]) += n * weight.X;
    buffer->getNormal(idx[i + 1]) += n * weight.Y;
    buffer->getNormal(idx[i + 2]) += n * weight.Z;
  }
  for (u32 i = 0; i < vtxcnt; ++i) buffer->getNormal(i).normalize();
}

void CMeshManipulator::recalculateNormals(IMesh* mesh, bool smooth, bool angleWeighted) const {
  if (!mesh) return;
  const u32 bcount = mesh->getMeshBufferCount();
  for (u32 b = 0; b < bcount; ++b) recalculateNormals(mesh->getMeshBuffer(b), smooth, angleWeighted);
}

void CMeshManipulator::recalculateTangents(IMesh* mesh, bool recalculateNormals, bool smooth,
                                           bool angleWeighted) const {
  // The type of the first buffer decides for the whole mesh: if it has no tangents, nothing is
  // done. Later buffers of another type are passed over one by one in the helper.
  if (!mesh || !mesh->getMeshBufferCount() || mesh->getMeshBuffer(0)->getVertexType() != video::EVT_TANGENTS) return;
  const u32 meshBufferCount = mesh->getMeshBufferCount();
  for (u32 b = 0; b < meshBufferCount; ++b)
    recalculateTangentsT(mesh->getMeshBuffer(b), recalculateNormals, smooth, angleWeighted);
}

bool CMeshManipulator::transform(IMesh* mesh, const core::CMatrix4& m) const {
  if (!mesh) return true;
  core::aabbox3df meshbox;
  const u32 bcount = mesh->getMeshBufferCount();
  for (u32 b = 0; b < bcount; ++b) {
    IMeshBuffer* buffer = mesh->getMeshBuffer(b);
    const u32 vtxcnt = buffer->getVertexCount();
    const u32 pitch = video::getVertexPitchFromType(buffer->getVertexType());
    core::aabbox3df bufferbox;
    // Walks the vertices and not the indices, so a shared vertex is transformed exactly once. Only
    // positions go through the matrix.
    for (u32 i = 0; i < vtxcnt; ++i) {
      S3DVertex& v = vertexAt(buffer->getVertices(), pitch, i);
      m.transformVect(v.Pos);
      // The first transformed point replaces the default box, so that box does not widen the
      // result.
      if (i == 0)
        bufferbox.reset(v.Pos);
      else
        bufferbox.addInternalPoint(v.Pos);
    }
    buffer->setBoundingBox(bufferbox);
    if (b == 0) {
      meshbox = bufferbox;
    } else {
      // Adding the two extreme corners is enough for the mesh box to enclose the whole buffer box.
      meshbox.addInternalPoint(bufferbox.MaxEdge);
      meshbox.addInternalPoint(bufferbox.MinEdge);
    }
  }
  mesh->setBoundingBox(meshbox);
  return true;
}

SMesh* CMeshManipulator::createMeshCopy(IMesh* mesh) const {
  if (!mesh) return nullptr;
  // The vertex and index arrays are copied unchanged, without merging or reordering, so vertex
  // numbers are the same in both meshes.
  return meshOfBuffers(mesh, [](IMeshBuffer* src, auto* tag) {
    return copyBuffer<std::remove_pointer_t<decltype(tag)>>(src);
  });
}

void CMeshManipulator::makePlanarTextureMapping(IMeshBuffer* buffer, f32 resolutionS, f32 resolutionT, u8 axis,
                                                const core::vector3df& offset) const {
  if (!buffer) return;
  const u32 idxcnt = buffer->getIndexCount();
  const u16* idx = buffer->getIndices();
  for (u32 i = 0; i + 2 < idxcnt; i += 3) {
    for (u32 o = 0; o < 3; ++o) {
      // The offset is added before scaling, so it is in mesh units. The result depends on the
      // position alone, so writing a shared vertex several times gives the same value.
      const vector3df p = buffer->getPosition(idx[i + o]) + offset;
      vector2df& t = buffer->getTCoords(idx[i + o]);
      // The axis names the direction that is dropped. With axis 1, a resolution of 0.25 and the
      // point (2,0,1), the result is (1.0, 0.75). Any axis above 2 leaves the coordinates as they
      // were.
      if (axis == 0) {
        t.set(0.5f + p.Z * resolutionS, 0.5f - p.Y * resolutionT);
      } else if (axis == 1) {
        t.set(0.5f + p.X * resolutionS, 1.f - p.Z * resolutionT);
      } else if (axis == 2) {
        t.set(0.5f + p.X * resolutionS, 0.5f - p.Y * resolutionT);
      }
    }
  }
}

void CMeshManipulator::makePlanarTextureMapping(IMeshBuffer* buffer, f32 resolution) const {
  if (!buffer) return;
  const u32 idxcnt = buffer->getIndexCount();
  const u16* idx = buffer->getIndices();
  for (u32 i = 0; i + 2 < idxcnt; i += 3) {
    vector3df n =
        faceNormal(buffer->getPosition(idx[i]), buffer->getPosition(idx[i + 1]), buffer->getPosition(idx[i + 2]));
    // Only the size of each component matters for choosing the plane, so opposite faces are
    // projected the same way.
    n.X = std::fabs(n.X);
    n.Y = std::fabs(n.Y);
    n.Z = std::fabs(n.Z);
    for (u32 o = 0; o < 3; ++o) {
      const vector3df& p = buffer->getPosition(idx[i + o]);
      vector2df& t = buffer->getTCoords(idx[i + o]);
      // Projects along the largest normal component. The comparisons are strict, so a tie for the
      // largest ends in the X/Y projection. Since the plane is chosen per face, a shared vertex
      // keeps the coordinates from its last triangle.
      if (n.X > n.Y && n.X > n.Z)
        t.set(p.Y * resolution, p.Z * resolution);
      else if (n.Y > n.X && n.Y > n.Z)
        t.set(p.X * resolution, p.Z * resolution);
      else
        t.set(p.X * resolution, p.Y * resolution);
    }
  }
}

void CMeshManipulator::makePlanarTextureMapping(IMesh* mesh, f32 resolution) const {
  if (!mesh) return;
  const u32 bcount = mesh->getMeshBufferCount();
  for (u32 b = 0; b < bcount; ++b) makePlanarTextureMapping(mesh->getMeshBuffer(b), resolution);
}

IMesh* CMeshManipulator::createMeshWithTangents(IMesh* mesh, bool recalculateNormals, bool smooth, bool angleWeighted,
                                                bool calculateTangents) const {
  if (!mesh) return nullptr;
  // Equal vertices are merged before the tangents are computed, so with smoothing they collect the
  // contributions of all their faces.
  SMesh* out = convertMesh<S3DVertexTangents>(mesh);
  if (calculateTangents) recalculateTangents(out, recalculateNormals, smooth, angleWeighted);
  return out;
}

IMesh* CMeshManipulator::createMeshWith2TCoords(IMesh* mesh) const {
  // Merging takes the second coordinate set into account, so vertices that differ only there stay
  // separate.
  return mesh ? convertMesh<S3DVertex2TCoords>(mesh) : nullptr;
}

IMesh* CMeshManipulator::createMeshWith1TCoords(IMesh* mesh) const {
  return mesh ? convertMesh<S3DVertex>(mesh) : nullptr;
}

IMesh* CMeshManipulator::createMeshUniquePrimitives(IMesh* mesh) const {
  if (!mesh) return nullptr;
  return meshOfBuffers(mesh, [](IMeshBuffer* src, auto* tag) {
    return uniqueBuffer<std::remove_pointer_t<decltype(tag)>>(src);
  });
}

IMesh* CMeshManipulator::createMeshWelded(IMesh* mesh, f32 tolerance) const {
  if (!mesh) return nullptr;
  SMesh* clone = new SMesh();
  clone->BoundingBox = mesh->getBoundingBox();
  // One array serves all buffers, which saves an allocation for each.
  core::array<u16> redirect;
  for (u32 b = 0; b < mesh->getMeshBufferCount(); ++b) {
    IMeshBuffer* src = mesh->getMeshBuffer(b);
    IMeshBuffer* buffer = nullptr;
    switch (src->getVertexType()) {
      case video::EVT_STANDARD: {
        CMeshBuffer<S3DVertex>* m = new CMeshBuffer<S3DVertex>();
        weldBuffer(src, m, tolerance, redirect);
        buffer = m;
        break;
      }
      case video::EVT_2TCOORDS: {
        CMeshBuffer<S3DVertex2TCoords>* m = new CMeshBuffer<S3DVertex2TCoords>();
        weldBuffer(src, m, tolerance, redirect);
        buffer = m;
        break;
      }
      case video::EVT_TANGENTS: {
        CMeshBuffer<S3DVertexTangents>* m = new CMeshBuffer<S3DVertexTangents>();
        weldBuffer(src, m, tolerance, redirect);
        buffer = m;
        break;
      }
      default:
        // Such a buffer is reported and left out, and the welding goes on with the next one.
        os::Printer::log("Cannot create welded mesh, vertex type unsupported", ELL_ERROR);
        break;
    }
    if (buffer) {
      // The welding helper fills only vertices and indices, so the box and material are carried
      // over here. The box is the source's and is not recomputed from the welded vertices.
      buffer->setBoundingBox(src->getBoundingBox());
      buffer->getMaterial() = src->getMaterial();
      clone->addMeshBuffer(buffer);
      buffer->drop();
    }
  }
  return clone;
}

s32 CMeshManipulator::getPolyCount(IMesh* mesh) const {
  if (!mesh) return 0;
  s32 trianglecount = 0;
  for (u32 g = 0; g < mesh->getMeshBufferCount(); ++g)
    trianglecount += static_cast<s32>(mesh->getMeshBuffer(g)->getIndexCount() / 3);
  return trianglecount;
}

s32 CMeshManipulator::getPolyCount(IAnimatedMesh* mesh) const {
  // Counts the triangles of frame 0 only; a null mesh or one without frames gives 0.
  if (mesh && mesh->getFrameCount() != 0) return getPolyCount(mesh->getMesh(0, 255, -1, -1));
  return 0;
}

IAnimatedMesh* CMeshManipulator::createAnimatedMesh(IMesh* mesh, E_ANIMATED_MESH_TYPE type) const {
  if (!mesh) return nullptr;
  return new SAnimatedMesh(mesh, type);
}

}  // namespace scene
}  // namespace vela
