/*
 * Builds small skinned meshes by hand: a buffer of vertices first, then joint weights and
 * animation keys. The mesh owns what its add calls return, and the helpers fill in the fields
 * afterwards. CapturingLogger lets a test ask which messages the mesh code logged.
 */
#ifndef TESTS_ENGINE_SKINNED_MESH_TEST_SUPPORT_H
#define TESTS_ENGINE_SKINNED_MESH_TEST_SUPPORT_H

#include <string>
#include <vector>

#include "EngineIoTestSupport.h"
#include "engine/video/skinned/CSkinnedMesh.h"

namespace vela_skin_test {

using namespace vela;
using scene::CSkinnedMesh;
using scene::ISkinnedMesh;

// The engine log with exact-line queries.
class CapturingLogger : public vela_io_test::CaptureLogger {
 public:
  // The text must match in full and the level must be the same; count ignores the level.
  bool has(const std::string& line, ELogLevel ll) const {
    for (size_t i = 0; i < Lines.size(); ++i)
      if (Lines[i] == line && Levels[i] == ll) return true;
    return false;
  }
  size_t count(const std::string& line) const {
    size_t n = 0;
    for (const std::string& l : Lines) n += l == line ? 1 : 0;
    return n;
  }
};

// Puts the vertices in a row along x at y = 1, one unit apart from x0, with normals pointing up.
inline scene::SSkinMeshBuffer* addQuadBuffer(CSkinnedMesh* mesh, u32 vertexCount, f32 x0 = 0.f) {
  scene::SSkinMeshBuffer* b = mesh->addSkinBuffer();
  for (u32 i = 0; i < vertexCount; ++i)
    b->StandardVertices.push_back(video::S3DVertex(core::vector3df(x0 + static_cast<f32>(i), 1.f, 0.f),
                                                   core::vector3df(0, 1, 0), video::SColor(255, 255, 255, 255),
                                                   core::vector2df(0, 0)));
  // Each three neighbours form a triangle: four vertices give (0, 1, 2) and (1, 2, 3), fewer than
  // three give none. Writing i + 2 < vertexCount avoids the wrap of vertexCount - 2 for small
  // counts. Indices are 16 bits, so vertexCount must not exceed 65536.
  for (u32 i = 0; i + 2 < vertexCount; ++i) {
    b->Indices.push_back(static_cast<u16>(i));
    b->Indices.push_back(static_cast<u16>(i + 1));
    b->Indices.push_back(static_cast<u16>(i + 2));
  }
  return b;
}

// buffer and vertex are indices into the mesh's buffers and that buffer's vertices; neither is
// checked here.
inline void addWeight(CSkinnedMesh* mesh, ISkinnedMesh::SJoint* joint, u16 buffer, u32 vertex, f32 strength) {
  ISkinnedMesh::SWeight* w = mesh->addWeight(joint);
  w->BufferId = buffer;
  w->VertexId = vertex;
  w->Strength = strength;
}

inline void addPosKey(CSkinnedMesh* mesh, ISkinnedMesh::SJoint* joint, f32 frame, const core::vector3df& p) {
  ISkinnedMesh::SPositionKey* k = mesh->addPositionKey(joint);
  k->Frame = frame;
  k->Position = p;
}

inline void addRotKey(CSkinnedMesh* mesh, ISkinnedMesh::SJoint* joint, f32 frame, const core::quaternion& q) {
  ISkinnedMesh::SRotationKey* k = mesh->addRotationKey(joint);
  k->Frame = frame;
  k->Rotation = q;
}

inline void addScaleKey(CSkinnedMesh* mesh, ISkinnedMesh::SJoint* joint, f32 frame, const core::vector3df& s) {
  ISkinnedMesh::SScaleKey* k = mesh->addScaleKey(joint);
  k->Frame = frame;
  k->Scale = s;
}

}  // namespace vela_skin_test

#endif
