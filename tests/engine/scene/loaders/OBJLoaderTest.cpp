/*
 * Writes small OBJ texts to a temporary folder, loads them through the mesh loader and checks the
 * mesh that comes back, or the null that stands for a refused file. Material and texture files are
 * written beside the OBJ, which names them by bare file name. The cases go from triangulation and
 * axis flip through merged corners, refused input, materials, groups and scene parameters to the
 * split of a mesh too big for 16-bit indices. The tests own the meshes they get and drop them
 * before the fixture releases the loader.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/EngineIoTestSupport.h"
#include "tests/engine/MeshLoaderTestSupport.h"
#include "tests/engine/NullSceneTest.h"
#include "engine/io/IAttributes.h"
#include "engine/io/IFileSystem.h"
#include "engine/io/IReadFile.h"
#include "engine/scene/manager/CSceneManager.h"
#include "engine/scene/loaders/COBJMeshFileLoader.h"
#include "engine/video/drivers/CNullDriver.h"
#include "engine/video/drivers/ITexture.h"

using namespace vela;
using namespace vela::scene;
using vela_io_test::TempDir;
using vela_io_test::writeBytes;

namespace {

class ObjLoaderTest : public vela_scene_test::NullSceneTest {
 protected:
  void SetUp() override {
    NullSceneTest::SetUp();
    loader = new COBJMeshFileLoader(smgr, fs);
  }
  void TearDown() override {
    // The loader was built from the scene manager and file system, so it is released before the
    // base class tears them down.
    loader->drop();
    NullSceneTest::TearDown();
  }
  // Writes the files into the temporary folder and loads the first one.
  IAnimatedMesh* load(const std::vector<std::pair<std::string, std::string> >& files) {
    // All files must be on disk before the load starts, because m.obj may name m.mtl, which in
    // turn names tex.ppm. The list must not be empty, and the OBJ comes first.
    for (const auto& f : files) writeBytes(dir.file(f.first), f.second);
    return loadMesh(*loader, dir.wide(files[0].first));
  }
  IAnimatedMesh* load(const std::string& obj) { return load({{"m.obj", obj}}); }

  TempDir dir;
  COBJMeshFileLoader* loader;
};

std::vector<u16> indices(IMeshBuffer* b) { return std::vector<u16>(b->getIndices(), b->getIndices() + b->getIndexCount()); }
// The cast is unchecked and presumes the standard vertex layout; another type would give a wrong
// stride. The reference dies with the mesh.
const video::S3DVertex& vert(IMeshBuffer* b, u32 i) { return static_cast<const video::S3DVertex*>(b->getVertices())[i]; }

// Corners are cut into a fan with reversed winding, so 1 2 3 4 becomes (2,1,0) and (3,2,0). The
// reversal makes up for the mirroring caused by negating X.
TEST_F(ObjLoaderTest, FaceOrderAxisFlipAndRelativeIndices) {
  struct Case {
    const char* face;
    std::vector<u16> expected;
  } cases[] = {
      {"f 1 2 3 4", {2, 1, 0, 3, 2, 0}},
      {"f -4 -3 -2 -1", {2, 1, 0, 3, 2, 0}},
      {"f 1/1/1 2/2/1 3/1/1", {2, 1, 0}},
      {"f 1 2", {}},
  };
  for (const Case& c : cases) {
    // Four vertices come before the face, so -4 means the first and -1 the last. The blank line,
    // the leading spaces and the CR LF must not disturb that count.
    IAnimatedMesh* m = load(std::string("v 1 2 3\nv 4 5 6\n\n   v 7 8 9\r\nv 1 1 1\nvt 0.25 0.25\nvt 0 0\nvn 1 0 0\n") +
                            c.face + "\n");
    if (c.expected.empty()) {
      EXPECT_EQ(m, nullptr) << c.face;
      continue;
    }
    ASSERT_NE(m, nullptr) << c.face;
    EXPECT_EQ(m->getMeshType(), EAMT_OBJ);
    ASSERT_EQ(m->getMeshBufferCount(), 1u);
    IMeshBuffer* b = m->getMeshBuffer(0);
    EXPECT_EQ(indices(b), c.expected) << c.face;
    EXPECT_EQ(vert(b, 0).Pos, core::vector3df(-1, 2, 3));
    EXPECT_EQ(vert(b, 0).Color, video::SColor(255, 204, 204, 204));
    m->drop();
  }
  // V is flipped, 1 - 0.25 = 0.75, while U stays. The normal's X is negated just like that of the
  // position.
  IAnimatedMesh* m = load("v 1 2 3\nv 4 5 6\nv 7 8 9\nvt 0.25 0.25\nvn 1 0 0\nf 1/1/1 2/1/1 3/1/1\n");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(vert(m->getMeshBuffer(0), 0).TCoords, core::vector2df(0.25f, 0.75f));
  EXPECT_EQ(vert(m->getMeshBuffer(0), 0).Normal, core::vector3df(-1, 0, 0));
  m->drop();
}

// Six corners name four distinct position/texture pairs, since 2/2 and 3/2 occur in both faces, so
// four vertices remain.
TEST_F(ObjLoaderTest, SharedCornersAndFlatNormals) {
  IAnimatedMesh* m = load("v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nvt 0 0\nvt 1 1\nf 1/2 2/2 3/2\nf 2/2 4/2 3/2\n");
  ASSERT_NE(m, nullptr);
  IMeshBuffer* b = m->getMeshBuffer(0);
  EXPECT_EQ(b->getVertexCount(), 4u);
  EXPECT_EQ(vert(b, 0).TCoords, core::vector2df(1, 0));
  // Normals were absent: recalculated flat, unit length.
  EXPECT_NEAR(vert(b, 0).Normal.getLength(), 1.f, 1e-5f);
  m->drop();
}

TEST_F(ObjLoaderTest, BadFilesGiveNull) {
  // In turn: an index past the last vertex, index 0 although OBJ counts from 1, vertices without a
  // face, and a comment alone.
  for (const char* text : {"v 1 2 3\nf 1 2 4\n", "v 1 2 3\nf 0 1 1\n", "v 1 2 3\nv 1 1 1\n", "# nothing\n"})
    EXPECT_EQ(load(text), nullptr) << text;
  writeBytes(dir.file("empty.obj"), "");
  io::IReadFile* f = fs->createAndOpenFile(dir.wide("empty.obj"));
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(loader->createMesh(f), nullptr);
  f->drop();
  EXPECT_EQ(loader->createMesh(nullptr), nullptr);
  EXPECT_TRUE(loader->isALoadableFileExtension("A.OBJ"));
  EXPECT_FALSE(loader->isALoadableFileExtension("a.mtl"));
}

// The three materials cover saturation, transparency and a texture line whose options stand before
// the file name and have to be stepped over with their arguments.
const char* kMtl =
    "newmtl red\nKa 0.5 0.5 0.5\nKd 1.0 0 0\nKs 2.0 0.5 0\nNs 100\n"
    "newmtl glass\nKd 0 0 1\nd 0.5\n"
    "newmtl tex\nmap_Kd -s 1 1 1 -clamp on tex.ppm\n";
const char* kObjWithMtl =
    "mtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\n"
    "usemtl red\nf 1 2 3\n"
    "usemtl glass\nf 1 2 3\n"
    "g grp\nusemtl missing\nf 1 2 3\n"
    "g\nusemtl tex\nf 1 2 3\n";

TEST_F(ObjLoaderTest, MaterialsGroupsAndTextures) {
  // Binary PPM with three bytes per pixel: 2 * 2 * 3 = 12.
  const std::string ppm = std::string("P6\n2 2\n255\n") + std::string(12, '\x7f');
  IAnimatedMesh* m = load({{"m.obj", kObjWithMtl}, {"m.mtl", kMtl}, {"tex.ppm", ppm}});
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->getMeshBufferCount(), 4u);
  const video::SMaterial& red = m->getMeshBuffer(0)->getMaterial();
  // 0.5 * 255 = 127.5 is cut to 127, not rounded up.
  EXPECT_EQ(red.AmbientColor, video::SColor(255, 127, 127, 127));
  EXPECT_EQ(red.DiffuseColor, video::SColor(255, 255, 0, 0));
  EXPECT_EQ(red.SpecularColor, video::SColor(255, 255, 127, 0));  // 2.0 saturates
  // Ns runs to 1000 and Shininess to 128, so 100 becomes 100 * 0.128 = 12.8.
  EXPECT_FLOAT_EQ(red.Shininess, 12.8f);
  EXPECT_EQ(vert(m->getMeshBuffer(0), 0).Color, video::SColor(255, 255, 0, 0));
  const video::SMaterial& glass = m->getMeshBuffer(1)->getMaterial();
  EXPECT_EQ(glass.DiffuseColor.getAlpha(), 127u);
  EXPECT_EQ(glass.MaterialType, video::EMT_TRANSPARENT_VERTEX_ALPHA);
  // Unknown material inside a group: the default material.
  const video::SMaterial& grp = m->getMeshBuffer(2)->getMaterial();
  EXPECT_EQ(grp.DiffuseColor, video::SColor(255, 204, 204, 204));
  const video::SMaterial& tex = m->getMeshBuffer(3)->getMaterial();
  ASSERT_NE(tex.TextureLayer[0].Texture, nullptr);
  EXPECT_EQ(tex.TextureLayer[0].TextureWrapU, video::ETC_CLAMP);
  // This material has no Kd, yet red is 255 and not the default 204, so the texture is not
  // darkened.
  EXPECT_EQ(tex.DiffuseColor.getRed(), 255u);
  m->drop();
}

// The same loader is used throughout while the attributes change, so they have to be read at load
// time and not at construction.
TEST_F(ObjLoaderTest, LoaderParameters) {
  smgr->getParameters()->setAttribute("OBJ_IgnoreMaterialFiles", true);
  IAnimatedMesh* m = load({{"m.obj", kObjWithMtl}, {"m.mtl", kMtl}});
  ASSERT_NE(m, nullptr);
  // usemtl names stay unresolved: the default material goes on outside groups; each
  // group ("grp", and "default" for the bare g line) gets its own copy of it.
  for (u32 i = 0; i < m->getMeshBufferCount(); ++i)
    EXPECT_EQ(m->getMeshBuffer(i)->getMaterial().DiffuseColor, video::SColor(255, 204, 204, 204));
  EXPECT_EQ(m->getMeshBufferCount(), 3u);
  m->drop();

  smgr->getParameters()->setAttribute("OBJ_IgnoreMaterialFiles", false);
  smgr->getParameters()->setAttribute("OBJ_IgnoreGroups", true);
  m = load("v 0 0 0\nv 1 0 0\nv 0 1 0\ng a\nf 1 2 3\ng b\nf 1 2 3\n");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->getMeshBufferCount(), 1u);
  m->drop();
  smgr->getParameters()->setAttribute("OBJ_IgnoreGroups", false);
  m = load("v 0 0 0\nv 1 0 0\nv 0 1 0\ng a\nf 1 2 3\ng b\nf 1 2 3\n");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->getMeshBufferCount(), 2u);
  m->drop();

  vela_io_test::CaptureLogger log;
  m = load({{"m.obj", "mtllib nothere.mtl\nmtllib e.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"}, {"e.mtl", ""}});
  ASSERT_NE(m, nullptr);
  m->drop();
  EXPECT_TRUE(log.contains("Could not open material file nothere.mtl"));
  EXPECT_TRUE(log.contains("Skipping empty material file e.mtl"));
}

TEST_F(ObjLoaderTest, BigMaterialSplitsAt16BitLimit) {
  std::string text;
  // Each quad has its own x, so no corner is shared. The first buffer fills up with 65536 / 4 =
  // 16384 whole quads, and the other 3616 quads give the 14464 vertices of the second.
  const u32 quads = 20000;  // 80000 distinct corners
  for (u32 i = 0; i < quads; ++i) {
    const std::string x = std::to_string(i);
    text += "v " + x + " 0 0\nv " + x + " 1 0\nv " + x + " 1 1\nv " + x + " 0 1\n";
  }
  for (u32 i = 0; i < quads; ++i) {
    const u32 b = 4 * i + 1;
    text += "f " + std::to_string(b) + " " + std::to_string(b + 1) + " " + std::to_string(b + 2) + " " +
            std::to_string(b + 3) + "\n";
  }
  IAnimatedMesh* m = load(text);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->getMeshBufferCount(), 2u);
  EXPECT_EQ(m->getMeshBuffer(0)->getVertexCount(), 65536u);
  EXPECT_EQ(m->getMeshBuffer(1)->getVertexCount(), 80000u - 65536u);
  u32 triangles = 0;
  for (u32 i = 0; i < 2; ++i) {
    IMeshBuffer* b = m->getMeshBuffer(i);
    triangles += b->getIndexCount() / 3;
    // Indices must count from 0 again in the second buffer, or they would point past its vertices.
    for (u32 k = 0; k < b->getIndexCount(); ++k) ASSERT_LT(b->getIndices()[k], b->getVertexCount());
  }
  EXPECT_EQ(triangles, 2 * quads);
  m->drop();
}

}  // namespace
