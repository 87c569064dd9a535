/*
 * Checks a mesh buffer whose vertex layout and index width can change while it holds data. The
 * tests fill the inner vertex and index buffers, switch their types, and read the outcome back
 * through the outer object's counts, types, changed IDs and mapping hints. The objects are
 * reference counted, so a test drops what it made with new.
 */
#include <gtest/gtest.h>

#include "engine/scene/meshes/CDynamicMeshBuffer.h"

namespace {

using namespace vela;
using scene::CDynamicMeshBuffer;

TEST(DynamicMeshBuffer, NewBufferOfEachKind) {
  // The stride is the byte size of one vertex. Two of the kinds share 44 bytes, so the type is
  // checked as well.
  struct Case {
    video::E_VERTEX_TYPE type;
    u32 stride;
  } cases[] = {{video::EVT_STANDARD, 36}, {video::EVT_2TCOORDS, 44}, {video::EVT_TANGENTS, 60}, {video::EVT_SKINNED, 44}};
  for (const Case& c : cases) {
    CDynamicMeshBuffer* b = new CDynamicMeshBuffer(c.type, video::EIT_16BIT);
    EXPECT_EQ(b->getVertexBuffer().stride(), c.stride);
    EXPECT_EQ(b->getVertexType(), c.type);
    EXPECT_EQ(b->getVertexCount(), 0u);
    EXPECT_EQ(b->getChangedID_Vertex(), 1u);
    EXPECT_EQ(b->getHardwareMappingHint_Vertex(), scene::EHM_NEVER);
    EXPECT_EQ(b->getBoundingBox().MinEdge, core::vector3df(-1, -1, -1));
    b->drop();
  }
}

TEST(DynamicMeshBuffer, IndexWidthsAndTypeChanges) {
  CDynamicMeshBuffer* b = new CDynamicMeshBuffer(video::EVT_STANDARD, video::EIT_16BIT);
  scene::IIndexBuffer& ib = b->getIndexBuffer();
  // A 16-bit element keeps only the low 16 bits: 70000 - 65536 = 4464.
  ib.push_back(70000);
  EXPECT_EQ(ib[0], 4464u);
  EXPECT_EQ(ib.stride(), 2u);
  ib.set_used(0);
  for (u32 i = 0; i < 3; ++i) ib.push_back(i);
  // Widening must convert element by element; reading the old bytes as 32-bit values would merge 0
  // and 1 into one index.
  ib.setType(video::EIT_32BIT);
  EXPECT_EQ(b->getIndexType(), video::EIT_32BIT);
  ASSERT_EQ(ib.size(), 3u);
  EXPECT_EQ(ib[0], 0u);
  EXPECT_EQ(ib[2], 2u);
  ib.push_back(70000);
  EXPECT_EQ(ib.getLast(), 70000u);
  // Narrowing applies the same cut to an element that is already stored.
  ib.setType(video::EIT_16BIT);
  EXPECT_EQ(ib.getLast(), 4464u);
  b->drop();
}

TEST(DynamicMeshBuffer, VertexLayoutChangeKeepsCommonPartAndZeroesTheRest) {
  CDynamicMeshBuffer* b = new CDynamicMeshBuffer(video::EVT_TANGENTS, video::EIT_16BIT);
  video::S3DVertexTangents t(core::vector3df(1, 2, 3), core::vector3df(0, 1, 0), video::SColor(1, 2, 3, 4),
                             core::vector2df(0.5f, 0.25f), core::vector3df(7, 7, 7), core::vector3df(8, 8, 8));
  b->getVertexBuffer().push_back(t);
  // The bone fields have no source in the old vertex, so they must come out as zero and not as
  // leftover tangent bytes.
  b->getVertexBuffer().setType(video::EVT_SKINNED);
  ASSERT_EQ(b->getVertexCount(), 1u);
  const video::S3DVertexSkinned& s = static_cast<const video::S3DVertexSkinned*>(b->getVertices())[0];
  EXPECT_EQ(s.Pos, t.Pos);
  EXPECT_EQ(s.Color, t.Color);
  EXPECT_EQ(s.TCoords, t.TCoords);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(s.BoneIndices[i], 0);
    EXPECT_EQ(s.BoneWeights[i], 0);
  }
  // Going back does not restore the tangents: the skinned layout had no room for them, so (7, 7,
  // 7) now reads as zero.
  b->getVertexBuffer().setType(video::EVT_TANGENTS);
  const video::S3DVertexTangents& back = static_cast<const video::S3DVertexTangents*>(b->getVertices())[0];
  EXPECT_EQ(back.Pos, t.Pos);
  EXPECT_EQ(back.Tangent, core::vector3df(0, 0, 0));
  EXPECT_EQ(back.Binormal, core::vector3df(0, 0, 0));
  // Same layout: the whole element is kept.
  b->getVertexBuffer().push_back(t);
  b->getVertexBuffer().setType(video::EVT_TANGENTS);
  EXPECT_EQ(static_cast<const video::S3DVertexTangents*>(b->getVertices())[1].Tangent, t.Tangent);
  b->drop();
}

TEST(DynamicMeshBuffer, HintsDirtyBoxAndAppend) {
  CDynamicMeshBuffer* b = new CDynamicMeshBuffer(video::EVT_STANDARD, video::EIT_16BIT);
  b->setDirty(scene::EBT_VERTEX_AND_INDEX);
  EXPECT_EQ(b->getChangedID_Vertex(), 2u);
  EXPECT_EQ(b->getChangedID_Index(), 2u);
  b->setDirty(scene::EBT_INDEX);
  EXPECT_EQ(b->getChangedID_Vertex(), 2u);
  EXPECT_EQ(b->getChangedID_Index(), 3u);
  b->setHardwareMappingHint(scene::EHM_STATIC, scene::EBT_VERTEX);
  b->setHardwareMappingHint(scene::EHM_DYNAMIC, scene::EBT_INDEX);
  EXPECT_EQ(b->getHardwareMappingHint_Vertex(), scene::EHM_STATIC);
  EXPECT_EQ(b->getHardwareMappingHint_Index(), scene::EHM_DYNAMIC);

  // Without vertices the box collapses to the origin instead of keeping the initial corner at -1.
  b->recalculateBoundingBox();
  EXPECT_EQ(b->getBoundingBox().MinEdge, core::vector3df(0, 0, 0));
  EXPECT_EQ(b->getBoundingBox().MaxEdge, core::vector3df(0, 0, 0));
  video::S3DVertex v(core::vector3df(1, -2, 3), core::vector3df(), video::SColor(0), core::vector2df());
  b->getVertexBuffer().push_back(v);
  v.Pos = core::vector3df(-1, 2, 0);
  b->getVertexBuffer().push_back(v);
  b->recalculateBoundingBox();
  EXPECT_EQ(b->getBoundingBox().MinEdge, core::vector3df(-1, -2, 0));
  EXPECT_EQ(b->getBoundingBox().MaxEdge, core::vector3df(1, 2, 3));

  const u16 idx[3] = {0, 1, 0};
  // Neither form of append changes this buffer type: the two vertices pushed above stay and no
  // index is added.
  b->append(&v, 1, idx, 3);
  b->append(b);
  EXPECT_EQ(b->getVertexCount(), 2u);
  EXPECT_EQ(b->getIndexCount(), 0u);

  // Shared buffers: the mesh buffer holds its own reference.
  scene::CVertexBuffer* shared = new scene::CVertexBuffer(video::EVT_2TCOORDS);
  // The new buffer starts with a count of 1 and this call adds one, so after the drop below the
  // mesh buffer is the last owner.
  b->setVertexBuffer(shared);
  shared->drop();
  EXPECT_EQ(b->getVertexType(), video::EVT_2TCOORDS);
  EXPECT_EQ(shared->getReferenceCount(), 1);
  b->drop();
}

}  // namespace
