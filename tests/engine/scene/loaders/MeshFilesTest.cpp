// The three loaders against whole models written by tests/engine/scene/loaders/mesh_models.py.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/engine/EngineIoTestSupport.h"
#include "tests/engine/NullSceneTest.h"
#include "engine/io/IFileSystem.h"
#include "engine/io/IReadFile.h"
#include "engine/scene/meshes/CAnimatedMeshMD2.h"
#include "engine/scene/meshes/CDynamicMeshBuffer.h"
#include "engine/scene/loaders/CMD2MeshFileLoader.h"
#include "engine/scene/loaders/COBJMeshFileLoader.h"
#include "engine/scene/loaders/CPLYMeshFileLoader.h"
#include "engine/scene/manager/CSceneManager.h"
#include "engine/video/drivers/CNullDriver.h"

using namespace vela;
using namespace vela::scene;

namespace {

// The meaning of the two counts depends on the row: vertices and triangles for "obj" and "ply",
// key frames and triangles for "md2".
struct Expected {
  u32 first = 0, second = 0;
  core::aabbox3df box;
};

// Runs the model script once for the suite and keeps its directory and expected values in statics
// that the tests share.
class MeshFilesTest : public vela_scene_test::NullSceneTest {
 protected:
  static void SetUpTestSuite() {
    dir = new vela_io_test::TempDir();
    const std::string cmd = std::string("python3 '") + TRELVO_MESH_MODELS_PY + "' '" + dir->str() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::ifstream in(dir->file("expected.txt"));
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream s(line);
      std::string key;
      Expected e;
      f32 b[6];
      // One line per model: the key, two counts, then the box as minimum X, Y, Z and maximum X, Y,
      // Z, the order in which the box is built from b.
      s >> key >> e.first >> e.second >> b[0] >> b[1] >> b[2] >> b[3] >> b[4] >> b[5];
      e.box = core::aabbox3df(b[0], b[1], b[2], b[3], b[4], b[5]);
      expected[key] = e;
    }
  }
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
  }
  IAnimatedMesh* load(IMeshLoader& loader, const char* name) { return loadMesh(loader, dir->wide(name)); }
  // Walks X, Y and Z by index from the address of X, so it depends on the three being adjacent
  // members.
  static void expectBox(const core::aabbox3df& a, const core::aabbox3df& b) {
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR((&a.MinEdge.X)[k], (&b.MinEdge.X)[k], 1e-4f) << k;
      EXPECT_NEAR((&a.MaxEdge.X)[k], (&b.MaxEdge.X)[k], 1e-4f) << k;
    }
  }

  static vela_io_test::TempDir* dir;
  static std::map<std::string, Expected> expected;
};

vela_io_test::TempDir* MeshFilesTest::dir = nullptr;
std::map<std::string, Expected> MeshFilesTest::expected;

TEST_F(MeshFilesTest, ObjWithMaterialAndTexture) {
  COBJMeshFileLoader loader(smgr, fs);
  IAnimatedMesh* m = load(loader, "torus.obj");
  ASSERT_NE(m, nullptr);
  // A key missing from expected.txt would give an entry of zeros here, which then fails against
  // the counts of the loaded mesh.
  const Expected& e = expected["obj"];
  ASSERT_EQ(m->getMeshBufferCount(), 1u);
  IMeshBuffer* b = m->getMeshBuffer(0);
  EXPECT_EQ(b->getVertexCount(), e.first);
  EXPECT_EQ(b->getIndexCount(), 3 * e.second);
  expectBox(m->getBoundingBox(), e.box);
  EXPECT_NE(b->getMaterial().TextureLayer[0].Texture, nullptr);
  EXPECT_EQ(b->getMaterial().DiffuseColor, video::SColor(255, 255, 255, 255));  // textured: white
  m->drop();
}

TEST_F(MeshFilesTest, PlyAsciiAndBinaryTwinsAgree) {
  CPLYMeshFileLoader loader;
  const Expected& e = expected["ply"];
  std::vector<IAnimatedMesh*> meshes;
  // The order matters: after the loop, meshes[0] is the text file, [1] the little-endian and [2]
  // the big-endian one.
  for (const char* name : {"torus_ascii.ply", "torus_le.ply", "torus_be.ply"}) {
    IAnimatedMesh* m = load(loader, name);
    ASSERT_NE(m, nullptr) << name;
    IDynamicMeshBuffer* b = static_cast<IDynamicMeshBuffer*>(m->getMeshBuffer(0));
    EXPECT_EQ(b->getVertexBuffer().size(), e.first) << name;
    EXPECT_EQ(b->getIndexBuffer().size(), 3 * e.second) << name;
    expectBox(m->getBoundingBox(), e.box);
    // One pinned colour shows that the channels are read in the right order. The first argument is
    // alpha, here fully opaque.
    EXPECT_EQ(b->getVertexBuffer()[5].Color, video::SColor(255, 5, 15, 200)) << name;
    meshes.push_back(m);
  }
  IDynamicMeshBuffer* le = static_cast<IDynamicMeshBuffer*>(meshes[1]->getMeshBuffer(0));
  IDynamicMeshBuffer* be = static_cast<IDynamicMeshBuffer*>(meshes[2]->getMeshBuffer(0));
  IDynamicMeshBuffer* as = static_cast<IDynamicMeshBuffer*>(meshes[0]->getMeshBuffer(0));
  for (u32 i = 0; i < le->getVertexBuffer().size(); ++i) {
    // The two binary files hold the same float bits in opposite byte order, so their vertices must
    // be exactly equal. The text file went through decimal digits, so its positions get a small
    // tolerance.
    ASSERT_EQ(le->getVertexBuffer()[i], be->getVertexBuffer()[i]) << i;
    ASSERT_TRUE(le->getVertexBuffer()[i].Pos.equals(as->getVertexBuffer()[i].Pos, 1e-5f)) << i;
  }
  for (u32 i = 0; i < le->getIndexBuffer().size(); ++i) {
    ASSERT_EQ(le->getIndexBuffer()[i], be->getIndexBuffer()[i]);
    ASSERT_EQ(le->getIndexBuffer()[i], as->getIndexBuffer()[i]);
  }
  // The meshes are kept until here because the three buffers compared above belong to them.
  for (IAnimatedMesh* m : meshes) m->drop();
}

TEST_F(MeshFilesTest, Md2WithTwoAnimations) {
  CMD2MeshFileLoader loader;
  IAnimatedMeshMD2* m = static_cast<IAnimatedMeshMD2*>(load(loader, "torus.md2"));
  ASSERT_NE(m, nullptr);
  const Expected& e = expected["md2"];
  // Four frames per key frame, and below three vertices per triangle: the loader gives each corner
  // its own vertex instead of sharing.
  EXPECT_EQ(m->getFrameCount(), 4 * e.first);
  EXPECT_EQ(m->getMeshBuffer(0)->getVertexCount(), 3 * e.second);
  expectBox(m->getBoundingBox(), e.box);
  ASSERT_EQ(m->getAnimationCount(), 2);
  s32 b, en, fps;
  ASSERT_TRUE(m->getFrameLoop("run", b, en, fps));
  // Frames 24 to 36 are key frames 6 to 9 counted from zero, so "run" is the second animation and
  // has four key frames.
  EXPECT_EQ(b, 24);
  EXPECT_EQ(en, 36);
  // Key frame 4 is key frame 1 moved by 1.5 along X.
  m->getMesh(16, 255, 0, 36);
  // Frame 16 is 4 * 4 and falls exactly on a key frame, so no blending enters the result. The
  // return value of getMesh can be ignored because m itself takes the pose, and its box with it.
  core::aabbox3df moved = e.box;
  moved.MinEdge.X += 1.5f;
  moved.MaxEdge.X += 1.5f;
  expectBox(m->getBoundingBox(), moved);
  m->drop();
}

}  // namespace

namespace {

TEST_F(MeshFilesTest, SceneManagerLoadsEachFormatOnce) {
  // PLY meshes have no type of their own and report EAMT_UNKNOWN.
  struct Case {
    const char* name;
    E_ANIMATED_MESH_TYPE type;
  } cases[] = {{"torus.obj", EAMT_OBJ}, {"torus_le.ply", EAMT_UNKNOWN}, {"torus.md2", EAMT_MD2}};
  for (const Case& c : cases) {
    IAnimatedMesh* m = smgr->getMesh(dir->wide(c.name));
    ASSERT_NE(m, nullptr) << c.name;
    EXPECT_EQ(m->getMeshType(), c.type) << c.name;
    // The second request must return the same object, so the file is not loaded again. The test
    // takes no reference of its own and drops nothing.
    EXPECT_EQ(smgr->getMesh(dir->wide(c.name)), m) << c.name;
  }
  // The file exists but is not a model, so null here comes from its kind and not from a missing
  // path.
  EXPECT_EQ(smgr->getMesh(dir->wide("expected.txt")), nullptr);
}

}  // namespace
