/*
 * Generates meshes with the geometry creator and checks their counts, bounding boxes, texture
 * coordinates, colours, materials and mapping hints. A table sends the plain shapes through one
 * common set of checks; the other tests look at single vertices, hills, degenerate input and
 * terrain cut into blocks. Many expectations address vertices by array position, so they depend on
 * the order in which the creator emits them. The caller owns a returned mesh and has to drop it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/scene/meshes/CGeometryCreator.h"
#include "engine/scene/meshes/IMesh.h"
#include "engine/video/images/CImage.h"
#include "engine/video/drivers/CNullDriver.h"

using namespace vela;
using namespace vela::scene;

namespace {

// One table row: how to build a shape and what to expect of it. The lambdas capture nothing, which
// is what lets them convert to the plain function pointer.
struct Shape {
  const char* name;
  IMesh* (*make)(const CGeometryCreator&);
  u32 buffers;
  // Zero skips this check too, as for the volume light, whose vertex count depends on how many
  // vertices are shared.
  u32 vertices;  // of buffer 0
  u32 indices;   // of buffer 0, 0 = not pinned
  core::aabbox3df box;
};

// Checks that the indices form whole triangles and stay inside their own buffer. The ASSERT leaves
// only this helper on the first bad index, so a broken mesh gives one message and the calling test
// goes on.
void expectIndicesInRange(IMesh* mesh, const char* name) {
  for (u32 b = 0; b < mesh->getMeshBufferCount(); ++b) {
    IMeshBuffer* mb = mesh->getMeshBuffer(b);
    EXPECT_EQ(mb->getIndexCount() % 3, 0u) << name;
    for (u32 i = 0; i < mb->getIndexCount(); ++i) ASSERT_LT(mb->getIndices()[i], mb->getVertexCount()) << name << " " << i;
  }
}

// Compares with a tolerance because round shapes get their extremes from sines and cosines.
bool boxNear(const core::aabbox3df& a, const core::aabbox3df& b) {
  return a.MinEdge.equals(b.MinEdge, 1e-4f) && a.MaxEdge.equals(b.MaxEdge, 1e-4f);
}

}  // namespace

TEST(GeometryCreator, EveryShapeCountsBoundsAndIndices) {
  // The sphere of 300 by 300 is expected with the counts of 150 by 150: 151 * 150 + 2 = 22652
  // vertices, where 301 * 300 + 2 = 90302 would be out of reach for 16-bit indices. At the other
  // end, 1 by 1 is raised to 2 by 2. Cylinders follow 4 * (n + 1) + 1: 37 vertices for 8, and 21
  // for the arrow's shaft with 4. Closing the top adds one vertex and 17 more triangles.
  const Shape shapes[] = {
      {"cube", [](const CGeometryCreator& g) { return g.createCubeMesh(core::vector3df(2, 4, 6)); }, 1, 12, 36,
       core::aabbox3df(-1, -2, -3, 1, 2, 3)},
      {"sphere 300", [](const CGeometryCreator& g) { return g.createSphereMesh(1, 300, 300); }, 1, 151 * 150 + 2,
       150 * 150 * 6, core::aabbox3df(-1, -1, -1, 1, 1, 1)},
      {"sphere 1", [](const CGeometryCreator& g) { return g.createSphereMesh(2, 1, 1); }, 1, 3 * 2 + 2, 2 * 2 * 6,
       core::aabbox3df(-2, -2, -2, 2, 2, 2)},
      {"cylinder", [](const CGeometryCreator& g) { return g.createCylinderMesh(1, 2, 8, 0xffffffff, false, 0); }, 1,
       37, (16 + 1) * 6 + 17 * 3, core::aabbox3df(-1, 0, -1, 1, 2, 1)},
      {"cylinder top", [](const CGeometryCreator& g) { return g.createCylinderMesh(1, 2, 8, 0xffffffff, true, 0); },
       1, 38, (16 + 1) * 6 + 17 * 6, core::aabbox3df(-1, 0, -1, 1, 2, 1)},
      {"cone", [](const CGeometryCreator& g) { return g.createConeMesh(1, 3, 4, 0xffffffff, 0xffffffff, 0); }, 1,
       8 + 2, 8 * 6, core::aabbox3df(-1, 0, -1, 1, 3, 1)},
      {"arrow", [](const CGeometryCreator& g) { return g.createArrowMesh(4, 8, 1, 0.6f, 0.05f, 0.3f, 0xffffffff, 0xffffffff); },
       2, 4 * 5 + 1, 0, core::aabbox3df(-0.3f, 0, -0.3f, 0.3f, 1, 0.3f)},
      {"hill plane",
       [](const CGeometryCreator& g) {
         // Four by five tiles of 2 by 3 units span 8 by 15 units centred on the origin, hence the
         // box from -4 to 4 and from -7.5 to 7.5. The tile corners give 5 * 6 = 30 vertices.
         return g.createHillPlaneMesh(core::dimension2df(2, 3), core::dimension2du(4, 5), nullptr, 0,
                                      core::dimension2df(0, 0), core::dimension2df(1, 1));
       },
       1, 5 * 6, 4 * 5 * 6, core::aabbox3df(-4, 0, -7.5f, 4, 0, 7.5f)},
      {"volume light", [](const CGeometryCreator& g) { return g.createVolumeLightMesh(4, 4, 0xff00ff00, 0, 8, core::vector3df(1, 1.2f, 1)); },
       1, 0, (4 + 1 + 4 + 1) * 12 + 6, core::aabbox3df(-0.562415f, 0, -0.562415f, 0.562415f, 1.198376f, 0.562415f)},
  };
  CGeometryCreator gen;
  for (const Shape& s : shapes) {
    IMesh* mesh = s.make(gen);
    ASSERT_NE(mesh, nullptr) << s.name;
    ASSERT_EQ(mesh->getMeshBufferCount(), s.buffers) << s.name;
    IMeshBuffer* mb = mesh->getMeshBuffer(0);
    EXPECT_EQ(mb->getVertexType(), video::EVT_STANDARD) << s.name;
    EXPECT_EQ(mb->getIndexType(), video::EIT_16BIT) << s.name;
    if (s.vertices) {
      EXPECT_EQ(mb->getVertexCount(), s.vertices) << s.name;
    }
    if (s.indices) {
      EXPECT_EQ(mb->getIndexCount(), s.indices) << s.name;
    }
    // This is the box of the whole mesh, so for the arrow it also covers the cone in buffer 1,
    // whose radius of 0.3 sets the width.
    EXPECT_TRUE(boxNear(mesh->getBoundingBox(), s.box))
          << s.name << " " << mesh->getBoundingBox().MinEdge.X << "," << mesh->getBoundingBox().MinEdge.Y << ","
          << mesh->getBoundingBox().MinEdge.Z << " - " << mesh->getBoundingBox().MaxEdge.X << ","
          << mesh->getBoundingBox().MaxEdge.Y << "," << mesh->getBoundingBox().MaxEdge.Z;
    expectIndicesInRange(mesh, s.name);
    mesh->drop();
  }
}

TEST(GeometryCreator, CubeMappingHintsAndSphereDetails) {
  CGeometryCreator gen;
  IMesh* cube = gen.createCubeMesh(core::vector3df(1, 1, 1));
  EXPECT_EQ(cube->getMeshBuffer(0)->getHardwareMappingHint_Vertex(), EHM_NEVER);
  const IMeshBuffer* cb = cube->getMeshBuffer(0);
  EXPECT_EQ(cb->getIndices()[0], 0);
  // The last of the 36 indices; the cube has only 12 vertices, so its faces share corners.
  EXPECT_EQ(cb->getIndices()[35], 7);
  EXPECT_EQ(cb->getTCoords(4), core::vector2df(0, 1));
  cube->drop();

  IMesh* sphere = gen.createSphereMesh(1, 8, 4);
  IMeshBuffer* sb = sphere->getMeshBuffer(0);
  EXPECT_EQ(sb->getHardwareMappingHint_Vertex(), EHM_STATIC);
  EXPECT_EQ(sb->getHardwareMappingHint_Index(), EHM_STATIC);
  const video::S3DVertex* v = static_cast<const video::S3DVertex*>(sb->getVertices());
  // Eight segments need nine vertices a row, since the seam is stored twice to let U run up to 1.
  const u32 pitch = 9;
  EXPECT_EQ(v[0].Color, video::SColor(100, 255, 255, 255));
  // The row's closing vertex copies its first with U = 1; later rows copy U from above.
  EXPECT_TRUE(v[pitch - 1].Pos.equals(v[0].Pos));
  EXPECT_FLOAT_EQ(v[pitch - 1].TCoords.X, 1.f);
  EXPECT_FLOAT_EQ(v[pitch + 3].TCoords.X, v[3].TCoords.X);
  EXPECT_NEAR(v[0].TCoords.Y, 0.25f, 1e-6);
  // The two poles follow the four rows of nine, at positions 36 and 37: top first, then bottom.
  EXPECT_EQ(v[pitch * 4].Pos, core::vector3df(0, 1, 0));
  EXPECT_EQ(v[pitch * 4 + 1].Pos, core::vector3df(0, -1, 0));
  EXPECT_EQ(v[pitch * 4 + 1].TCoords, core::vector2df(0.5f, 1));
  sphere->drop();
}

TEST(GeometryCreator, HillsFlatOrOnePeriodAndArrowFlatCone) {
  CGeometryCreator gen;
  video::SMaterial mat;
  // Any setting that differs from the default will do; it shows that the given material reaches
  // the buffer.
  mat.Wireframe = true;
  IMesh* flat = gen.createHillPlaneMesh(core::dimension2df(1, 1), core::dimension2du(8, 8), &mat, 0,
                                        core::dimension2df(0, 0), core::dimension2df(2, 2));
  IMeshBuffer* fb = flat->getMeshBuffer(0);
  EXPECT_TRUE(fb->getMaterial().Wireframe);
  for (u32 i = 0; i < fb->getVertexCount(); ++i) {
    EXPECT_EQ(fb->getPosition(i).Y, 0.f);
    // Either direction passes, as only the tilt of a flat plane matters here.
    EXPECT_TRUE(fb->getNormal(i).equals(core::vector3df(0, 1, 0)) || fb->getNormal(i).equals(core::vector3df(0, -1, 0)));
  }
  EXPECT_EQ(fb->getTCoords(8), core::vector2df(0, -1));  // x 0, y 8: 1 - 8 * 0.25
  flat->drop();

  // countHills (0, 0) is one period: the height at x = -center/2 (a quarter) is -height.
  IMesh* hills = gen.createHillPlaneMesh(core::dimension2df(1, 1), core::dimension2du(8, 8), nullptr, 2,
                                         core::dimension2df(0, 0), core::dimension2df(1, 1));
  IMeshBuffer* hb = hills->getMeshBuffer(0);
  // Vertex x = 2, y = 4: position (-2, h, 0); sin(-pi / 2) * cos(0) * 2.
  EXPECT_NEAR(hb->getPosition(2 * 9 + 4).Y, -2.f, 1e-5);
  // A column of equal x holds nine vertices, so 6 * 9 + 4 = 58 lies at x = 6 - 4 = 2. That is the
  // opposite quarter of the period, where the sine is 1 and the height +2.
  EXPECT_NEAR(hb->getPosition(6 * 9 + 4).Y, 2.f, 1e-5);
  hills->drop();

  // The shaft is as tall as the whole arrow, which leaves no height for the cone: all its vertices
  // end up at Y = 1.
  IMesh* arrow = gen.createArrowMesh(4, 8, 1, 1, 0.05f, 0.3f, 0xff0000ff, 0xffff0000);
  IMeshBuffer* cone = arrow->getMeshBuffer(1);
  for (u32 i = 0; i < cone->getVertexCount(); ++i) EXPECT_FLOAT_EQ(cone->getPosition(i).Y, 1.f);
  EXPECT_EQ(arrow->getMeshBuffer(0)->getHardwareMappingHint_Vertex(), EHM_STATIC);
  // The cone's bottom takes the cylinder's colour.
  EXPECT_EQ(static_cast<const video::S3DVertex*>(cone->getVertices())[cone->getVertexCount() - 1].Color,
            video::SColor(0xff0000ff));
  arrow->drop();
}

TEST(GeometryCreator, VolumeLightSharesVerticesAndBlends) {
  CGeometryCreator gen;
  IMesh* m = gen.createVolumeLightMesh(2, 2, 0xff00ff00, 0x00000000, 8, core::vector3df(1, 1.2f, 1));
  IMeshBuffer* b = m->getMeshBuffer(0);
  // Fewer vertices than indices means that quads reuse corners. The pairwise loop below is
  // stricter: no two vertices may agree in position, texture coordinates and colour at once.
  EXPECT_LT(b->getVertexCount(), b->getIndexCount());
  const video::S3DVertex* v = static_cast<const video::S3DVertex*>(b->getVertices());
  for (u32 i = 0; i < b->getVertexCount(); ++i)
    for (u32 j = i + 1; j < b->getVertexCount(); ++j)
      EXPECT_FALSE(v[i].Pos == v[j].Pos && v[i].TCoords == v[j].TCoords && v[i].Color == v[j].Color) << i << " " << j;
  EXPECT_EQ(b->getMaterial().MaterialType, video::EMT_ONETEXTURE_BLEND);
  u32 bits = 0;
  // The blend setting is kept as a bit pattern inside a float. Copying the bytes reads that
  // pattern, while a cast would convert the numeric value and lose it.
  std::memcpy(&bits, &b->getMaterial().MaterialTypeParam, sizeof(bits));
  EXPECT_EQ(bits, 0x2146u);
  EXPECT_FALSE(b->getMaterial().Lighting);
  EXPECT_FALSE(b->getMaterial().ZWriteEnable);
  // The foot lies at height 0; tails reach up, away from the light point below it.
  EXPECT_FLOAT_EQ(m->getBoundingBox().MinEdge.Y, 0.f);
  EXPECT_GT(m->getBoundingBox().MaxEdge.Y, 1.f);
  m->drop();
}

// A zero count yields a mesh without buffers, not a null pointer, so callers can use and drop the
// result as usual.
TEST(GeometryCreator, DegenerateInputsGiveEmptyMeshes) {
  CGeometryCreator gen;
  IMesh* meshes[] = {
      gen.createCylinderMesh(1, 1, 0, 0xffffffff, true, 0),
      gen.createHillPlaneMesh(core::dimension2df(1, 1), core::dimension2du(0, 4), nullptr, 1, core::dimension2df(1, 1),
                              core::dimension2df(1, 1)),
      gen.createVolumeLightMesh(0, 4, 0, 0, 8, core::vector3df(1, 1.2f, 1)),
  };
  for (IMesh* m : meshes) {
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->getMeshBufferCount(), 0u);
    m->drop();
  }
  // The cone differs: a tesselation of 0 still gives a buffer. Its 4 vertices fit 2 * 1 + 2, as
  // the table's cone of 4 fits 2 * 4 + 2 = 10.
  IMesh* cone = gen.createConeMesh(1, 1, 0, 0xffffffff, 0xffffffff, 0);
  EXPECT_EQ(cone->getMeshBuffer(0)->getVertexCount(), 4u);
  expectIndicesInRange(cone, "cone 0");
  cone->drop();
}

TEST(GeometryCreator, TerrainBlocksShareBordersAndGetTextures) {
  video::CNullDriver driver(nullptr, core::dimension2du(64, 64));
  CGeometryCreator gen;
  // Without the images there is nothing to build from, and here the result is null and not an
  // empty mesh.
  EXPECT_EQ(gen.createTerrainMesh(nullptr, nullptr, core::dimension2df(1, 1), 10, &driver, core::dimension2du(64, 64)),
            nullptr);
  video::CImage height(video::ECF_RGBA8, core::dimension2du(257, 257));
  height.fill(video::SColor(255, 30, 60, 90));
  // This pixel is the first one of the fifth block in the top row, so a wrong block start shows up
  // as a wrong height.
  height.setPixel(252, 0, video::SColor(255, 255, 255, 0));
  video::CImage tex(video::ECF_RGBA8, core::dimension2du(514, 514));
  tex.fill(video::SColor(255, 1, 2, 3));
  IMesh* m = gen.createTerrainMesh(&tex, &height, core::dimension2df(2, 3), 255, &driver, core::dimension2du(64, 64));
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->getMeshBufferCount(), 25u);
  // Blocks of 64 vertices overlap by one row or column so that no gap opens between them, and each
  // start is 63 after the last. The fifth block gets what remains: 257 - 252 = 5 vertices.
  const u32 starts[5] = {0, 63, 126, 189, 252};
  for (u32 by = 0; by < 5; ++by) {
    for (u32 bx = 0; bx < 5; ++bx) {
      IMeshBuffer* b = m->getMeshBuffer(by * 5 + bx);
      const u32 w = bx == 4 ? 5 : 64, h = by == 4 ? 5 : 64;
      ASSERT_EQ(b->getVertexCount(), w * h);
      EXPECT_EQ(b->getIndexCount(), (w - 1) * (h - 1) * 6);
      // Height is the mean of the colour channels scaled to the maximum height. With a maximum of
      // 255 the scale is 1, so (30, 60, 90) gives 60. X and Z are pixel positions times the
      // stretch of 2 and 3.
      EXPECT_EQ(b->getPosition(0), core::vector3df(2.f * starts[bx], bx == 4 && by == 0 ? 170.f : 60.f, 3.f * starts[by]))
          << bx << " " << by;
      ASSERT_NE(b->getMaterial().getTexture(0), nullptr);
      const std::string name = core::stringc(b->getMaterial().getTexture(0)->getName().getPath()).c_str();
      EXPECT_EQ(name.rfind("terrain", 0), 0u);
      // The name must end in an underscore and the block number, for instance "_12" for by = 2 and
      // bx = 2, which keeps the block textures apart.
      EXPECT_EQ(name.substr(name.size() - std::to_string(by * 5 + bx).size() - 1), "_" + std::to_string(by * 5 + bx));
    }
  }
  // Pixel (252, 0): mean of 255, 255, 0 is 170.
  EXPECT_FLOAT_EQ(m->getMeshBuffer(4)->getPosition(0).Y, 170.f);
  EXPECT_EQ(m->getMeshBuffer(0)->getHardwareMappingHint_Vertex(), EHM_STATIC);
  expectIndicesInRange(m, "terrain");
  m->drop();

  // One zero side in the block size is enough to get a mesh without buffers.
  IMesh* zero = gen.createTerrainMesh(&tex, &height, core::dimension2df(1, 1), 1, &driver, core::dimension2du(1, 0));
  EXPECT_EQ(zero->getMeshBufferCount(), 0u);
  zero->drop();
}
