// The loaders against the test models as Assimp's command-line tool rewrites them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/engine/EngineIoTestSupport.h"
#include "tests/engine/NullSceneTest.h"
#include "engine/io/IFileSystem.h"
#include "engine/io/IReadFile.h"
#include "engine/scene/meshes/CDynamicMeshBuffer.h"
#include "engine/scene/meshes/IAnimatedMesh.h"
#include "engine/scene/loaders/COBJMeshFileLoader.h"
#include "engine/scene/loaders/CPLYMeshFileLoader.h"
#include "engine/scene/manager/CSceneManager.h"
#include "engine/video/drivers/CNullDriver.h"

using namespace vela;
using namespace vela::scene;

namespace {

// What `assimp info` reports of a file, triangulated and joined (Vertices, Faces, bounds) and raw.
struct Info {
  // Everything starts at zero and stays there when the tool's output lacks a line, so tests assert
  // a count above zero before trusting the rest.
  u32 vertices = 0, faces = 0, rawVertices = 0, rawFaces = 0;
  f32 min[3] = {0, 0, 0}, max[3] = {0, 0, 0};
};

// One row of expected.txt. The box holds the minimum X, Y, Z and then the maximum X, Y, Z, the
// order expectBox relies on.
struct Script {
  u32 vertices = 0, triangles = 0;
  f32 box[6] = {0, 0, 0, 0, 0, 0};
};

// Runs a shell command and returns its standard output. A command that cannot start or prints
// nothing gives an empty string; the exit status is not passed on.
std::string run(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

// Reads the number after a key that starts a line; the leading newline keeps the key from matching
// in the middle of one. For "\nFaces: 12" the number is parsed from 7 characters past the match,
// the newline and the 6 of the key, and stoul skips the blank. A missing key gives 0.
u32 field(const std::string& text, const std::string& key) {
  const size_t at = text.find("\n" + key);
  return at == std::string::npos ? 0u : static_cast<u32>(std::stoul(text.substr(at + key.size() + 1)));
}

// Fills out from the first "(x y z)" after the key, skipping any text between them. Without the
// key, out keeps its old values.
void point(const std::string& text, const std::string& key, f32* out) {
  const size_t at = text.find(key);
  if (at == std::string::npos) return;
  const size_t open = text.find('(', at);
  std::sscanf(text.c_str() + open, "(%f %f %f)", &out[0], &out[1], &out[2]);
}

// The model files and expected values are made once for the suite and held in statics. The tests
// just read them, so they do not depend on each other's order.
class AssimpFilesTest : public vela_scene_test::NullSceneTest {
 protected:
  static void SetUpTestSuite() {
    dir = new vela_io_test::TempDir();
    const std::string d = "'" + dir->str() + "'";
    // This has to come first: the script writes both torus.obj, which assimp converts next, and
    // expected.txt, which is read last.
    ASSERT_EQ(std::system(("python3 '" + std::string(TRELVO_MESH_MODELS_PY) + "' " + d).c_str()), 0);
    // assimp-utils is a test dependency (scripts/deps.sh test).
    const std::string src = "'" + dir->file("torus.obj") + "'";
    for (const char* args : {"conv.obj", "conv_ascii.ply -fply", "conv_bin.ply -fplyb"}) {
      // Splits the entry into file name and format switch. "conv.obj" has no switch, so fmt stays
      // empty and assimp picks the format from the extension.
      std::istringstream a(args);
      std::string name, fmt;
      a >> name >> fmt;
      const std::string cmd = "assimp export " + src + " '" + dir->file(name) + "' " + fmt + " >/dev/null 2>&1";
      ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }
    std::ifstream in(dir->file("expected.txt"));
    std::string key;
    while (in >> key) {
      Script s;
      in >> s.vertices >> s.triangles;
      // A row is read to its end whatever its key, because the md2 row is in the file too and the
      // next key must line up.
      for (f32& b : s.box) in >> b;
      if (key == "obj") obj = s;
      if (key == "ply") ply = s;
    }
  }
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
  }
  // Asks twice: the first run reports the mesh after assimp has triangulated it and joined equal
  // vertices, the second with -r as the file stores it. The bounds come from the first.
  static Info info(const char* name) {
    const std::string f = "'" + dir->file(name) + "'";
    const std::string cooked = run("assimp info " + f + " 2>/dev/null");
    const std::string raw = run("assimp info " + f + " -r 2>/dev/null");
    Info i;
    i.vertices = field(cooked, "Vertices:");
    i.faces = field(cooked, "Faces:");
    i.rawVertices = field(raw, "Vertices:");
    i.rawFaces = field(raw, "Faces:");
    point(cooked, "Minimum point", i.min);
    point(cooked, "Maximum point", i.max);
    return i;
  }
  IAnimatedMesh* load(IMeshLoader& loader, const char* name) { return loadMesh(loader, dir->wide(name)); }
  // Indexes from X on to reach Y and Z, which needs the three to lie next to each other in the
  // vector. b is laid out as in Script::box.
  static void expectBox(const core::aabbox3df& a, const f32* b, const char* what) {
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR((&a.MinEdge.X)[k], b[k], 1e-4f) << what << " min " << k;
      EXPECT_NEAR((&a.MaxEdge.X)[k], b[k + 3], 1e-4f) << what << " max " << k;
    }
  }

  static vela_io_test::TempDir* dir;
  static Script obj, ply;
};

vela_io_test::TempDir* AssimpFilesTest::dir = nullptr;
Script AssimpFilesTest::obj, AssimpFilesTest::ply;

TEST_F(AssimpFilesTest, ObjAndMtlWrittenByAssimp) {
  const Info i = info("conv.obj");
  ASSERT_GT(i.faces, 0u) << "assimp info gave nothing";
  // assimp counts its triangulated faces and our triangles alike; both match the script.
  EXPECT_EQ(i.faces, obj.triangles);
  COBJMeshFileLoader loader(smgr, fs);
  IAnimatedMesh* m = load(loader, "conv.obj");
  ASSERT_NE(m, nullptr);
  u32 vertices = 0, indices = 0;
  const IMeshBuffer* textured = nullptr;
  // Sums over all buffers, since the rewritten file need not keep the mesh in one. The textured
  // buffer is looked up for the same reason.
  for (u32 b = 0; b < m->getMeshBufferCount(); ++b) {
    vertices += m->getMeshBuffer(b)->getVertexCount();
    indices += m->getMeshBuffer(b)->getIndexCount();
    if (m->getMeshBuffer(b)->getMaterial().TextureLayer[0].Texture) textured = m->getMeshBuffer(b);
  }
  // Corners sharing position, texture and normal indices are one vertex: as many as the script wrote.
  EXPECT_EQ(vertices, obj.vertices);
  EXPECT_EQ(indices, 3 * obj.triangles);
  EXPECT_EQ(indices, 3 * i.faces);
  expectBox(m->getBoundingBox(), obj.box, "script");
  // assimp's bounds in file axes; the loader mirrors X.
  const f32 mirrored[6] = {-i.max[0], i.min[1], i.min[2], -i.min[0], i.max[1], i.max[2]};
  // Negating X also swaps its ends: a file range of -1 to 3 becomes -3 to 1, so the mirrored
  // minimum comes from the file's maximum.
  expectBox(m->getBoundingBox(), mirrored, "assimp");
  // The rewritten MTL keeps the material's texture and colours: as the script's own MTL gives them.
  ASSERT_NE(textured, nullptr);
  IAnimatedMesh* source = load(loader, "torus.obj");
  ASSERT_NE(source, nullptr);
  // A reference into source, which therefore must not be dropped until the last comparison is
  // done.
  const video::SMaterial& want = source->getMeshBuffer(0)->getMaterial();
  // assimp writes 0.2 as 0.200000003; the engine's quick float reader may land one step lower.
  auto near = [](video::SColor a, video::SColor b) {
    // Channels are widened to int so that a difference can go negative. One step is let through:
    // 0.2 of 255 is 51, and 50 passes as well. Alpha must match exactly.
    return std::abs(static_cast<int>(a.getRed()) - static_cast<int>(b.getRed())) <= 1 &&
           std::abs(static_cast<int>(a.getGreen()) - static_cast<int>(b.getGreen())) <= 1 &&
           std::abs(static_cast<int>(a.getBlue()) - static_cast<int>(b.getBlue())) <= 1 && a.getAlpha() == b.getAlpha();
  };
  EXPECT_TRUE(near(textured->getMaterial().AmbientColor, want.AmbientColor));
  EXPECT_TRUE(near(textured->getMaterial().DiffuseColor, want.DiffuseColor));
  EXPECT_EQ(textured->getMaterial().Shininess, want.Shininess);
  // Comparing pointers asks for more than equal pictures: both materials must share one texture
  // object.
  EXPECT_EQ(textured->getMaterial().TextureLayer[0].Texture, want.TextureLayer[0].Texture);
  source->drop();
  m->drop();
}

TEST_F(AssimpFilesTest, AsciiAndBinaryPlyWrittenByAssimp) {
  CPLYMeshFileLoader loader;
  // The text mesh is held in kept until the end, because first points at its buffer while the
  // binary mesh is compared with it.
  IDynamicMeshBuffer* first = nullptr;
  IAnimatedMesh* kept = nullptr;
  for (const char* name : {"conv_ascii.ply", "conv_bin.ply"}) {
    const Info i = info(name);
    ASSERT_GT(i.rawVertices, 0u) << name;
    IAnimatedMesh* m = load(loader, name);
    ASSERT_NE(m, nullptr) << name;
    ASSERT_EQ(m->getMeshBufferCount(), 1u) << name;
    IDynamicMeshBuffer* b = static_cast<IDynamicMeshBuffer*>(m->getMeshBuffer(0));
    // PLY shares nothing itself: every vertex of the file is one of ours, each quad two triangles.
    EXPECT_EQ(b->getVertexBuffer().size(), i.rawVertices) << name;
    EXPECT_EQ(b->getIndexBuffer().size(), 3 * i.faces) << name;
    EXPECT_EQ(b->getIndexBuffer().size(), 3 * ply.triangles) << name;
    // The raw count is of quads, so twice that number gives the triangles.
    EXPECT_EQ(2 * i.rawFaces, ply.triangles) << name;
    expectBox(m->getBoundingBox(), ply.box, name);
    // assimp's bounds in file axes; the loader swaps Y and Z.
    const f32 swapped[6] = {i.min[0], i.min[2], i.min[1], i.max[0], i.max[2], i.max[1]};
    // Swapping two axes leaves minimum and maximum in their places, unlike the mirrored X of the
    // OBJ test.
    expectBox(m->getBoundingBox(), swapped, name);
    if (!first) {
      first = b;
      kept = m;
      // Leaves before the drop at the end of the loop, so the first mesh stays alive for the
      // second pass.
      continue;
    }
    // The binary twin reads exactly as the text one.
    ASSERT_EQ(b->getVertexBuffer().size(), first->getVertexBuffer().size());
    for (u32 v = 0; v < b->getVertexBuffer().size(); ++v) {
      ASSERT_TRUE(b->getVertexBuffer()[v].Pos.equals(first->getVertexBuffer()[v].Pos, 1e-6f)) << v;
      ASSERT_TRUE(b->getVertexBuffer()[v].TCoords.equals(first->getVertexBuffer()[v].TCoords, 1e-6f)) << v;
    }
    for (u32 k = 0; k < b->getIndexBuffer().size(); ++k)
      ASSERT_EQ(b->getIndexBuffer()[k], first->getIndexBuffer()[k]) << k;
    m->drop();
  }
  if (kept) kept->drop();
}

}  // namespace
