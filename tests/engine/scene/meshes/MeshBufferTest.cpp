/*
 * Covers the plain mesh buffer, the mesh that collects such buffers, and the animated mesh that
 * wraps a mesh as its frame. The buffer tests follow changed IDs, mapping hints, boxes and
 * appended geometry. The last test stacks the three levels and follows the references: each level
 * holds the one below, so dropping the top releases what nobody else holds.
 */
#include <gtest/gtest.h>

#include "engine/scene/meshes/CMeshBuffer.h"
#include "engine/scene/meshes/SAnimatedMesh.h"
#include "engine/scene/meshes/SMesh.h"

using namespace vela;
using namespace vela::scene;
using video::S3DVertex;

namespace {

// The tests vary only the position; normal, colour and texture coordinates are fixed.
S3DVertex vtx(f32 x, f32 y, f32 z) { return S3DVertex(x, y, z, 0, 0, 1, 0xFFFFFFFF, 0, 0); }

TEST(EngineMeshBuffer, NewBufferStateAndDirtyCounters) {
  SMeshBuffer* b = new SMeshBuffer();
  EXPECT_EQ(b->getVertexCount(), 0u);
  EXPECT_EQ(b->getIndexCount(), 0u);
  EXPECT_EQ(b->getVertexType(), video::EVT_STANDARD);
  EXPECT_EQ(b->getIndexType(), video::EIT_16BIT);
  EXPECT_EQ(b->getHardwareMappingHint_Vertex(), EHM_NEVER);
  EXPECT_EQ(b->getHardwareMappingHint_Index(), EHM_NEVER);
  EXPECT_EQ(b->getChangedID_Vertex(), 1u);
  EXPECT_EQ(b->getChangedID_Index(), 1u);
  EXPECT_EQ(b->getBoundingBox(), core::aabbox3df(-1, -1, -1, 1, 1, 1));
  // The initial box from -1 to 1 is a placeholder that only an explicit recalculation replaces;
  // for an empty buffer that gives the origin.
  b->recalculateBoundingBox();
  EXPECT_EQ(b->getBoundingBox(), core::aabbox3df(0, 0, 0, 0, 0, 0));

  // EBT_NONE selects neither buffer, so no ID may move.
  b->setDirty(EBT_NONE);
  EXPECT_EQ(b->getChangedID_Vertex(), 1u);
  EXPECT_EQ(b->getChangedID_Index(), 1u);
  b->setDirty(EBT_VERTEX_AND_INDEX);
  EXPECT_EQ(b->getChangedID_Vertex(), 2u);
  EXPECT_EQ(b->getChangedID_Index(), 2u);
  b->setDirty(EBT_INDEX);
  EXPECT_EQ(b->getChangedID_Vertex(), 2u);
  EXPECT_EQ(b->getChangedID_Index(), 3u);

  b->setHardwareMappingHint(EHM_STATIC, EBT_VERTEX);
  b->setHardwareMappingHint(EHM_DYNAMIC, EBT_INDEX);
  // With EBT_NONE this hint goes nowhere, and the two set before it must survive.
  b->setHardwareMappingHint(EHM_STREAM, EBT_NONE);
  EXPECT_EQ(b->getHardwareMappingHint_Vertex(), EHM_STATIC);
  EXPECT_EQ(b->getHardwareMappingHint_Index(), EHM_DYNAMIC);
  b->drop();
}

TEST(EngineMeshBuffer, AppendShiftsIndicesGrowsBoxAndRefusesOverflow) {
  SMeshBuffer* b = new SMeshBuffer();
  for (int i = 0; i < 4; ++i) b->Vertices.push_back(vtx(static_cast<f32>(i), 0, 0));
  const S3DVertex more[3] = {vtx(0, 5, 0), vtx(1, 5, 0), vtx(0, 5, 7)};
  const u16 idx[3] = {0, 1, 2};
  // The new indices count from 0 within the appended vertices. Four vertices are already there, so
  // 0, 1, 2 are stored as 4, 5, 6.
  b->append(more, 3, idx, 3);
  ASSERT_EQ(b->getVertexCount(), 7u);
  ASSERT_EQ(b->getIndexCount(), 3u);
  EXPECT_EQ(b->Indices[0], 4);
  EXPECT_EQ(b->Indices[1], 5);
  EXPECT_EQ(b->Indices[2], 6);
  // The box only grows from what it held (-1..1 at first).
  EXPECT_EQ(b->getBoundingBox(), core::aabbox3df(-1, -1, -1, 1, 5, 7));
  // append leaves the changed ID alone; it moves with setDirty, as the test above shows.
  EXPECT_EQ(b->getChangedID_Vertex(), 1u);

  // Own array: ignored.
  b->append(b->getVertices(), b->getVertexCount(), idx, 3);
  EXPECT_EQ(b->getVertexCount(), 7u);

  // Indices that would pass 65535 after the shift: refused as a whole.
  const u16 big[3] = {0, 1, 65530};
  // With 7 vertices present, 65530 + 7 = 65537 would wrap to 1 in 16 bits and point at a wrong
  // vertex.
  b->append(more, 3, big, 3);
  EXPECT_EQ(b->getVertexCount(), 7u);
  EXPECT_EQ(b->getIndexCount(), 3u);
  b->drop();
}

TEST(EngineMesh, MaterialLookupBoxesAndAnimatedMesh) {
  SMesh* mesh = new SMesh();
  SMeshBuffer* a = new SMeshBuffer();
  SMeshBuffer* b = new SMeshBuffer();
  a->BoundingBox = core::aabbox3df(0, 0, 0, 1, 1, 1);
  b->BoundingBox = core::aabbox3df(-2, 0, 0, 0, 3, 0);
  mesh->addMeshBuffer(a);
  mesh->addMeshBuffer(b);
  // A null buffer is skipped, so the count stays at 2.
  mesh->addMeshBuffer(nullptr);
  EXPECT_EQ(a->getReferenceCount(), 2);
  EXPECT_EQ(mesh->getMeshBufferCount(), 2u);
  // Equal materials: the later buffer wins.
  EXPECT_EQ(mesh->getMeshBuffer(video::SMaterial()), b);
  video::SMaterial other;
  other.Shininess = 3.f;
  EXPECT_EQ(mesh->getMeshBuffer(other), nullptr);
  // The mesh box joins the boxes stored in its buffers; these have no vertices, so it cannot come
  // from positions.
  mesh->recalculateBoundingBox();
  EXPECT_EQ(mesh->getBoundingBox(), core::aabbox3df(-2, 0, 0, 1, 3, 1));
  mesh->setMaterialFlag(video::EMF_LIGHTING, false);
  EXPECT_FALSE(a->Material.Lighting);
  EXPECT_FALSE(b->Material.Lighting);

  SAnimatedMesh* empty = new SAnimatedMesh();
  EXPECT_EQ(empty->getFrameCount(), 0u);
  EXPECT_EQ(empty->getMeshBufferCount(), 0u);
  EXPECT_EQ(empty->getMesh(0), nullptr);
  EXPECT_EQ(empty->getBoundingBox(), core::aabbox3df(0, 0, 0, 0, 0, 0));
  empty->drop();

  SAnimatedMesh* anim = new SAnimatedMesh(mesh, EAMT_OBJ);
  EXPECT_EQ(anim->getFrameCount(), 1u);
  EXPECT_EQ(anim->getMesh(0), mesh);
  // There is one frame, so frame 1 is out of range and gives null.
  EXPECT_EQ(anim->getMesh(1), nullptr);
  EXPECT_EQ(anim->getMeshBuffer(1u), b);
  EXPECT_EQ(anim->getMeshType(), EAMT_OBJ);
  EXPECT_EQ(anim->getBoundingBox(), mesh->getBoundingBox());
  // From here the animated mesh keeps the mesh alive, and the mesh keeps its buffers.
  mesh->drop();
  a->drop();
  b->drop();
  EXPECT_EQ(a->getReferenceCount(), 1);  // held by the mesh inside the animated mesh
  anim->drop();
}

}  // namespace
