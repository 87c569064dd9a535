/*
 * Checks the mesh manipulator on tiny hand-built meshes whose normals, texture coordinates and
 * counts can be worked out on paper. Buffers are filled directly through their vertex and index
 * arrays, then either passed to the manipulator as they are or wrapped in a mesh first. Operations
 * that work in place are checked by reading the same buffer again, while the create calls return a
 * new mesh that the test drops itself. Objects are reference counted, so a buffer pointer kept
 * after wrapping stays usable only until its mesh is dropped.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/scene/meshes/CMeshBuffer.h"
#include "engine/scene/meshes/CMeshManipulator.h"
#include "engine/scene/meshes/SAnimatedMesh.h"

using namespace vela;
using namespace vela::scene;
using core::vector3df;
using video::S3DVertex;
using video::S3DVertexTangents;

namespace {

// The normal is left at zero, so a non-zero normal seen later must have come from the manipulator
// or from the test itself.
S3DVertex vtx(f32 x, f32 y, f32 z, f32 u = 0, f32 v = 0) { return S3DVertex(x, y, z, 0, 0, 0, 0xFFFFFFFF, u, v); }

// Takes over the caller's reference: after the drop the mesh alone keeps the buffer alive. Callers
// may go on using their buffer pointer, but must not drop it again.
template <class B>
SMesh* meshOf(B* buffer) {
  SMesh* m = new SMesh();
  m->addMeshBuffer(buffer);
  buffer->drop();
  m->recalculateBoundingBox();
  return m;
}

void expectVec(const vector3df& v, f32 x, f32 y, f32 z, f32 tol = 1e-5f) {
  EXPECT_NEAR(v.X, x, tol);
  EXPECT_NEAR(v.Y, y, tol);
  EXPECT_NEAR(v.Z, z, tol);
}

// Two triangles sharing the edge (1,0,0)-(0,1,0), in a plane tilted about that edge.
SMeshBuffer* hinge() {
  SMeshBuffer* b = new SMeshBuffer();
  b->Vertices.push_back(vtx(0, 0, 0));
  b->Vertices.push_back(vtx(1, 0, 0));
  b->Vertices.push_back(vtx(0, 1, 0));
  b->Vertices.push_back(vtx(1, 1, 1));
  b->Vertices.push_back(vtx(9, 9, 9));  // used by no triangle
  // The first triangle lies in the plane z = 0 with normal (0,0,1). The second runs 1, 3, 2, so
  // its edges (0,1,1) and (-1,1,0) give the cross product (-1,-1,1). Vertices 1 and 2 belong to
  // both, which is where flat and smooth results differ.
  const u16 idx[] = {0, 1, 2, 1, 3, 2};
  for (u16 i : idx) b->Indices.push_back(i);
  return b;
}

TEST(EngineMeshManipulator, FlatAndSmoothNormals) {
  CMeshManipulator m;
  SMeshBuffer* b = hinge();
  m.recalculateNormals(b, false, false);
  expectVec(b->Vertices[0].Normal, 0, 0, 1);
  // Flat: shared vertices keep the last triangle's normal.
  vector3df n2n = (b->Vertices[3].Pos - b->Vertices[1].Pos).crossProduct(b->Vertices[2].Pos - b->Vertices[1].Pos);
  n2n.normalize();
  expectVec(b->Vertices[1].Normal, n2n.X, n2n.Y, n2n.Z);

  // Runs on the normals the flat pass left behind. They must be cleared before summing, or the old
  // values would be counted a second time.
  m.recalculateNormals(b, true, false);
  // Unit normals are added, so triangle size has no weight: (0,0,1) + (-0.577,-0.577,0.577)
  // normalizes to about (-0.325,-0.325,0.888). Adding the raw cross products would give the
  // direction (-1,-1,2) instead.
  vector3df sum = vector3df(0, 0, 1) + n2n;
  sum.normalize();
  expectVec(b->Vertices[1].Normal, sum.X, sum.Y, sum.Z);
  expectVec(b->Vertices[2].Normal, sum.X, sum.Y, sum.Z);
  expectVec(b->Vertices[4].Normal, 0, 0, 0);  // unused vertex stays zero
  b->drop();
}

TEST(EngineMeshManipulator, AngleWeightedNormalsSkipDegenerateTriangles) {
  CMeshManipulator m;
  SMeshBuffer* b = new SMeshBuffer();
  b->Vertices.push_back(vtx(0, 0, 0));
  b->Vertices.push_back(vtx(1, 0, 0));
  b->Vertices.push_back(vtx(0, 1, 0));
  const u16 idx[] = {0, 1, 2, 0, 0, 1};  // the second triangle has two equal corners
  for (u16 i : idx) b->Indices.push_back(i);
  // The degenerate triangle has an edge of length zero, for which no corner angle exists. It
  // shares vertices 0 and 1 with the proper triangle, so a NaN weight from it would spoil their
  // sums too.
  m.recalculateNormals(b, true, true);
  for (u32 i = 0; i < 3; ++i) {
    ASSERT_FALSE(std::isnan(b->Vertices[i].Normal.X)) << i;
    expectVec(b->Vertices[i].Normal, 0, 0, 1);
  }
  // Weights are the corner angles in radians, in the order of the arguments: the right angle at
  // the origin first, then two of 45 degrees. Together they make pi.
  const vector3df w = getAngleWeight(vector3df(0, 0, 0), vector3df(1, 0, 0), vector3df(0, 1, 0));
  expectVec(w, static_cast<f32>(M_PI / 2), static_cast<f32>(M_PI / 4), static_cast<f32>(M_PI / 4));
  b->drop();
}

TEST(EngineMeshManipulator, FlipTransformAndPolyCount) {
  CMeshManipulator m;
  SMesh* mesh = meshOf(hinge());
  SMeshBuffer* b = static_cast<SMeshBuffer*>(mesh->getMeshBuffer(0u));
  // Flipping swaps the second and third index of a triangle, so 0, 1, 2 becomes 0, 2, 1. A second
  // flip restores the winding.
  m.flipSurfaces(mesh);
  EXPECT_EQ(b->Indices[1], 2);
  EXPECT_EQ(b->Indices[2], 1);
  m.flipSurfaces(mesh);
  EXPECT_EQ(b->Indices[1], 1);
  EXPECT_EQ(b->Indices[2], 2);

  // The normal has to be set by hand because the helper leaves it zero. A translation must move
  // the position and leave this direction alone.
  b->Vertices[0].Normal.set(0, 0, 1);
  core::CMatrix4 t;
  t.setTranslation(vector3df(1, 2, 3));
  EXPECT_TRUE(m.transform(mesh, t));
  expectVec(b->Vertices[0].Pos, 1, 2, 3);
  expectVec(b->Vertices[0].Normal, 0, 0, 1);
  // The box covers vertices, not triangles: the unused vertex (9,9,9) moves to (10,11,12) and sets
  // the upper edge. The mesh's own box has to follow as well.
  EXPECT_EQ(b->getBoundingBox(), core::aabbox3df(1, 2, 3, 10, 11, 12));
  EXPECT_EQ(mesh->getBoundingBox(), core::aabbox3df(1, 2, 3, 10, 11, 12));

  SMeshBuffer* b2 = new SMeshBuffer();
  // Four indices make one whole triangle, the remainder being ignored. With the two of the hinge
  // the mesh counts 2 + 1 = 3. The buffer has no vertices, as counting needs none.
  for (int i = 0; i < 4; ++i) b2->Indices.push_back(0);
  mesh->addMeshBuffer(b2);
  b2->drop();
  EXPECT_EQ(m.getPolyCount(mesh), 3);
  // The cast picks the overload, since a bare nullptr names no mesh type. A null mesh counts as
  // zero triangles.
  EXPECT_EQ(m.getPolyCount(static_cast<IMesh*>(nullptr)), 0);
  // The animated mesh holds its own reference to the mesh, so both are dropped separately below.
  IAnimatedMesh* anim = m.createAnimatedMesh(mesh, EAMT_MD2);
  EXPECT_EQ(m.getPolyCount(anim), 3);
  EXPECT_EQ(anim->getMeshType(), EAMT_MD2);
  anim->drop();
  // An animated mesh without a single frame mesh must count as zero as well.
  SAnimatedMesh* none = new SAnimatedMesh();
  EXPECT_EQ(m.getPolyCount(none), 0);
  none->drop();
  mesh->drop();
}

TEST(EngineMeshManipulator, PlanarMappingTable) {
  CMeshManipulator m;
  // Axis 0 maps z to u and y to v, axis 1 maps x to u and z to v, with v running downwards. For
  // axis 0 at (0,2,4), u = 0.5 + 4 * 0.25 = 1.5 and v = 0.5 - 2 * 0.5 = -0.5. Axis 1 starts v at 1
  // instead of 0.5, so (2,0,4) gives u = 1 and v = -1.
  struct Case {
    u8 axis;
    vector3df pos;
    f32 u, v;
  } cases[] = {
      {0, {0, 0, 0}, 0.5f, 0.5f}, {1, {0, 0, 0}, 0.5f, 1.0f}, {2, {0, 0, 0}, 0.5f, 0.5f},
      {0, {0, 2, 4}, 0.5f + 4 * 0.25f, 0.5f - 2 * 0.5f}, {1, {2, 0, 4}, 0.5f + 2 * 0.25f, 1.f - 4 * 0.5f},
  };
  for (const Case& c : cases) {
    SMeshBuffer* b = new SMeshBuffer();
    b->Vertices.push_back(vtx(c.pos.X, c.pos.Y, c.pos.Z));
    // One vertex used three times is enough, because the axis is given and no triangle normal has
    // to be found.
    for (int i = 0; i < 3; ++i) b->Indices.push_back(0);
    m.makePlanarTextureMapping(b, 0.25f, 0.5f, c.axis, vector3df(0, 0, 0));
    EXPECT_FLOAT_EQ(b->Vertices[0].TCoords.X, c.u) << int(c.axis);
    EXPECT_FLOAT_EQ(b->Vertices[0].TCoords.Y, c.v) << int(c.axis);
    b->drop();
  }
  // Single-resolution form: the dominant normal axis picks the plane (a triangle in XY).
  SMeshBuffer* b = new SMeshBuffer();
  b->Vertices.push_back(vtx(2, 4, 0));
  b->Vertices.push_back(vtx(3, 4, 0));
  b->Vertices.push_back(vtx(2, 5, 0));
  for (u16 i = 0; i < 3; ++i) b->Indices.push_back(i);
  // This form adds no offset of 0.5: vertex 0 at (2,4,0) becomes (2 * 0.5, 4 * 0.5) = (1,2).
  m.makePlanarTextureMapping(b, 0.5f);
  EXPECT_FLOAT_EQ(b->Vertices[0].TCoords.X, 1.f);
  EXPECT_FLOAT_EQ(b->Vertices[0].TCoords.Y, 2.f);
  b->drop();
}

TEST(EngineMeshManipulator, ConversionsShareEqualCornersAndCopyKeepsAll) {
  CMeshManipulator m;
  SMeshBuffer* b = new SMeshBuffer();
  // Two triangles over four distinct corners, written with duplicated vertices.
  const S3DVertex c[6] = {vtx(0, 0, 0), vtx(1, 0, 0), vtx(0, 1, 0), vtx(1, 0, 0), vtx(1, 1, 0), vtx(0, 1, 0.0000001f)};
  for (int i = 0; i < 6; ++i) {
    b->Vertices.push_back(c[i]);
    b->Indices.push_back(static_cast<u16>(i));
  }
  // A value unlike the default, to tell the conversions that carry the material over from the
  // plain copy, which does not.
  b->Material.Shininess = 7.f;
  SMesh* mesh = meshOf(b);

  IMesh* one = m.createMeshWith1TCoords(mesh);
  EXPECT_EQ(one->getMeshBuffer(0u)->getVertexCount(), 4u);
  EXPECT_EQ(one->getMeshBuffer(0u)->getIndexCount(), 6u);
  EXPECT_EQ(one->getMeshBuffer(0u)->getMaterial().Shininess, 7.f);
  const u16* idx = one->getMeshBuffer(0u)->getIndices();
  // Both repeated corners point back to the vertex of their first use, which is how six indices
  // get by with four vertices.
  EXPECT_EQ(idx[3], idx[1]);
  EXPECT_EQ(idx[5], idx[2]);
  one->drop();

  IMesh* two = m.createMeshWith2TCoords(mesh);
  EXPECT_EQ(two->getMeshBuffer(0u)->getVertexType(), video::EVT_2TCOORDS);
  EXPECT_EQ(two->getMeshBuffer(0u)->getVertexCount(), 4u);
  two->drop();

  IMesh* tan = m.createMeshWithTangents(mesh, true, true, false, true);
  // Must be a fatal check, because the cast below reads the raw vertex memory as tangent vertices.
  ASSERT_EQ(tan->getMeshBuffer(0u)->getVertexType(), video::EVT_TANGENTS);
  const S3DVertexTangents* tv = static_cast<const S3DVertexTangents*>(tan->getMeshBuffer(0u)->getVertices());
  for (u32 i = 0; i < tan->getMeshBuffer(0u)->getVertexCount(); ++i)
    EXPECT_NEAR(std::fabs(tv[i].Normal.Z), 1.f, 1e-5f) << i;
  tan->drop();

  SMesh* copy = m.createMeshCopy(mesh);
  EXPECT_EQ(copy->getMeshBuffer(0u)->getVertexCount(), 6u);
  EXPECT_EQ(copy->getMeshBuffer(0u)->getMaterial().Shininess, 0.f);  // copies keep the default material
  EXPECT_EQ(copy->getBoundingBox(), mesh->getBoundingBox());
  copy->drop();

  // One vertex is written per index, so the six indices give six vertices and equal corners are
  // not merged.
  IMesh* unique = m.createMeshUniquePrimitives(mesh);
  EXPECT_EQ(unique->getMeshBuffer(0u)->getVertexCount(), 6u);
  unique->drop();
  mesh->drop();
}

TEST(EngineMeshManipulator, TangentsNeedTangentVerticesAndSkipDegenerates) {
  CMeshManipulator m;
  SMesh* standard = meshOf(hinge());
  // Kept as a copy. It is zero here, whereas recalculating would give (0,0,1), so an unchanged
  // value shows that the call left standard vertices alone.
  const vector3df before = standard->getMeshBuffer(0u)->getNormal(0);
  m.recalculateTangents(standard, true, true, false);
  EXPECT_EQ(standard->getMeshBuffer(0u)->getNormal(0), before);
  standard->drop();

  SMeshBufferTangents* t = new SMeshBufferTangents();
  t->Vertices.push_back(S3DVertexTangents(vector3df(0, 0, 0), vector3df(), 0xFFFFFFFF, core::vector2df(0, 0)));
  t->Vertices.push_back(S3DVertexTangents(vector3df(1, 0, 0), vector3df(), 0xFFFFFFFF, core::vector2df(1, 0)));
  t->Vertices.push_back(S3DVertexTangents(vector3df(0, 1, 0), vector3df(), 0xFFFFFFFF, core::vector2df(0, 1)));
  // Texture coordinates equal x and y, which makes u grow along X and v along Y. The second
  // triangle repeats vertex 0 and has no area, yet touches vertices 0 and 2, so it could disturb
  // their result.
  const u16 idx[] = {0, 1, 2, 0, 0, 2};
  for (u16 i : idx) t->Indices.push_back(i);
  SMesh* mesh = meshOf(t);
  m.recalculateTangents(mesh, false, true, true);
  // Only the proper triangle counts (by hand: tangent along X, binormal along Y).
  for (u32 i = 0; i < 3; ++i) {
    EXPECT_NEAR(std::fabs(t->Vertices[i].Tangent.X), 1.f, 1e-5f) << i;
    EXPECT_NEAR(std::fabs(t->Vertices[i].Binormal.Y), 1.f, 1e-5f) << i;
  }
  mesh->drop();
}

TEST(EngineMeshManipulator, WeldingUsesToleranceForPositionsOnly) {
  CMeshManipulator m;
  // With a tolerance of 0.01, an offset of 0.005 welds the third vertex to the first. A difference
  // of 0.00001 in u is enough to keep them apart, and an offset of 0.02 is too far.
  struct Case {
    f32 dx, du;
    u32 expected;
  } cases[] = {{0.005f, 0.f, 2u}, {0.005f, 0.00001f, 3u}, {0.02f, 0.f, 3u}};
  for (const Case& c : cases) {
    SMeshBuffer* b = new SMeshBuffer();
    b->Vertices.push_back(vtx(0, 0, 0));
    b->Vertices.push_back(vtx(1, 0, 0));
    b->Vertices.push_back(vtx(c.dx, 0, 0, c.du, 0));
    const u16 idx[] = {0, 1, 2};
    for (u16 i : idx) b->Indices.push_back(i);
    SMesh* mesh = meshOf(b);
    IMesh* welded = m.createMeshWelded(mesh, 0.01f);
    EXPECT_EQ(welded->getMeshBuffer(0u)->getVertexCount(), c.expected) << c.dx << " " << c.du;
    if (c.expected == 2u) {
      // The welded corner is redirected to the first vertex, so the triangle now reads 0, 1, 0.
      EXPECT_EQ(welded->getMeshBuffer(0u)->getIndices()[2], 0);
    }
    welded->drop();
    mesh->drop();
  }
}

}  // namespace
