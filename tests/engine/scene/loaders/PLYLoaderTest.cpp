/*
 * Builds PLY files in memory, as text or as bytes, and checks the vertices, indices and log
 * messages the loader makes of them. Text cases go through a helper that makes a fresh loader per
 * call, while binary cases assemble their bytes with a header writer and a data writer that must
 * agree on the order and size of the properties. A loaded mesh is read through its first buffer
 * and dropped by the test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/EngineIoTestSupport.h"
#include "tests/engine/MeshLoaderTestSupport.h"
#include "engine/ILogger.h"
#include "engine/os.h"
#include "engine/scene/meshes/CDynamicMeshBuffer.h"
#include "engine/scene/loaders/CPLYMeshFileLoader.h"

using namespace vela;
using namespace vela::scene;
using vela_mesh_test::Bytes;

namespace {

// The cast is unchecked: it holds for meshes of this loader, whose buffer is a dynamic one.
IDynamicMeshBuffer* buffer(IAnimatedMesh* m) { return static_cast<IDynamicMeshBuffer*>(m->getMeshBuffer(0)); }

// Reads through the index buffer's own access operator and widens to u32, so the same check serves
// 16-bit and 32-bit buffers.
std::vector<u32> indices(IAnimatedMesh* m) {
  std::vector<u32> v;
  IIndexBuffer& ib = buffer(m)->getIndexBuffer();
  for (u32 i = 0; i < ib.size(); ++i) v.push_back(ib[i]);
  return v;
}

// The loader ends with this call, but the mesh lives on and is the caller's to drop.
IAnimatedMesh* loadText(const std::string& text) {
  CPLYMeshFileLoader loader;
  return vela_mesh_test::loadFromText(loader, text, "t.ply");
}

// Red is an integer and green a float, to test both colour scales, and blue, alpha and normals are
// left out to show their defaults.
const char* kHeader3 =
    "ply\nformat ascii 1.0\ncomment made by hand\nelement vertex 4\nproperty float x\nproperty float y\n"
    "property float z\nproperty uchar red\nproperty float green\nelement face 2\n"
    "property list uchar int vertex_indices\nend_header\n";

TEST(EnginePLY, AsciiIndexAxisAndColourOrder) {
  const std::string text = std::string(kHeader3) +
                           "1 2 3 200 0.5\n4 5 6 0 2.0\n7 8 9 0 0\n1 1 1 0 0\n"
                           "3 0 1 2\n4 0 1 2 3\n";
  IAnimatedMesh* m = loadText(text);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->getMeshType(), EAMT_UNKNOWN);
  IDynamicMeshBuffer* b = buffer(m);
  ASSERT_EQ(b->getVertexBuffer().size(), 4u);
  // Y and Z change places: the row 1 2 3 becomes (1, 3, 2).
  EXPECT_EQ(b->getVertexBuffer()[0].Pos, core::vector3df(1, 3, 2));
  EXPECT_EQ(b->getVertexBuffer()[0].Normal, core::vector3df(0, 1, 0));
  EXPECT_EQ(b->getVertexBuffer()[0].Color.getRed(), 200u);
  // Float colours are scaled by 255 and cut, 0.5 * 255 = 127.5 to 127, while the uchar 200 above
  // is taken as it is.
  EXPECT_EQ(b->getVertexBuffer()[0].Color.getGreen(), 127u);
  EXPECT_EQ(b->getVertexBuffer()[0].Color.getAlpha(), 255u);
  EXPECT_EQ(b->getVertexBuffer()[1].Color.getGreen(), 255u);  // above 1 saturates
  // The swap of axes mirrors the mesh, so the winding is reversed: 0 1 2 gives 0 2 1, and the quad
  // becomes the fan 0 2 1, 0 3 2.
  EXPECT_EQ(indices(m), (std::vector<u32>{0, 2, 1, 0, 2, 1, 0, 3, 2}));
  EXPECT_EQ(b->getIndexType(), video::EIT_16BIT);
  EXPECT_EQ(b->getHardwareMappingHint_Vertex(), EHM_STATIC);
  EXPECT_EQ(b->getHardwareMappingHint_Index(), EHM_STATIC);
  // The box is that of the swapped positions: its upper corner (7, 9, 8) comes from the row 7 8 9.
  EXPECT_EQ(m->getBoundingBox(), core::aabbox3df(1, 1, 1, 7, 9, 8));
  m->drop();
}

TEST(EnginePLY, BadFacesAreDroppedAndCrLfLines) {
  const std::string text =
      "ply\r\nformat ascii 1.0\r\nelement vertex 3\r\nproperty float x\r\nproperty float y\r\nproperty float z\r\n"
      "element face 4\r\nproperty list uchar int vertex_index\r\nend_header\r\n"
      "0 0 0\r\n1 0 0\r\n0 1 0\r\n3 0 1 3\r\n2 0 1\r\n9 0 1 2\r\n3 2 1 0\r\n";
  IAnimatedMesh* m = loadText(text);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(buffer(m)->getVertexBuffer().size(), 3u);
  // Index 3 is past the vertices, 2 corners are too few; a list longer than its line stops at the line end.
  EXPECT_EQ(indices(m), (std::vector<u32>{0, 2, 1, 2, 0, 1}));
  m->drop();
}

// 65535 vertices still get 16-bit indices, while 70000 do not fit. The files also show that x
// alone is enough for a vertex and that faces may be missing.
TEST(EnginePLY, IndexWidthFollowsTheVertexCount) {
  for (u32 count : {65535u, 70000u}) {
    std::string text = "ply\nformat ascii 1.0\nelement vertex " + std::to_string(count) +
                       "\nproperty float x\nend_header\n";
    for (u32 i = 0; i < count; ++i) text += "1\n";
    IAnimatedMesh* m = loadText(text);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(buffer(m)->getVertexBuffer().size(), count);
    EXPECT_EQ(buffer(m)->getIndexType(), count > 65535 ? video::EIT_32BIT : video::EIT_16BIT) << count;
    m->drop();
  }
}

// The double, the unknown element and the intensity before the list are there to be stepped over
// by exact size; one wrong width would shift all that follows.
void binaryPly(Bytes& b, bool big) {
  b.text(std::string("ply\nformat ") + (big ? "binary_big_endian" : "binary_little_endian") +
         " 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\nproperty uchar red\n"
         "property double nx\nelement skipme 2\nproperty int a\nproperty short b\n"
         "element face 1\nproperty uchar intensity\nproperty list uchar ushort vertex_indices\nend_header\n");
}

std::vector<unsigned char> binaryFile(bool big) {
  Bytes b;
  binaryPly(b, big);
  // Copies the host's bytes in order for the little-endian file and backwards for the big-endian
  // one, which relies on a little-endian host.
  auto put = [&](const void* p, unsigned n) {
    const unsigned char* c = static_cast<const unsigned char*>(p);
    for (unsigned i = 0; i < n; ++i) b.u8(c[big ? n - 1 - i : i]);
  };
  const float xyz[3][3] = {{10.f, 20.f, 30.f}, {-1.5f, 0.25f, 4.f}, {7.f, 8.f, 9.f}};
  for (int v = 0; v < 3; ++v) {
    for (int k = 0; k < 3; ++k) put(&xyz[v][k], 4);
    b.u8(200);
    // Gives 0, 0.5 and 1, so the third vertex is the one with a normal X of 1.
    const double nx = 0.5 * v;
    put(&nx, 8);
  }
  for (int e = 0; e < 2; ++e) {
    // These values consist of line feed and carriage return bytes, so skipping the element by
    // lines instead of by its 6-byte size would lose the place.
    const int a = 0x0A0A0A0A;
    const short s = 0x0D0A;
    put(&a, 4);
    put(&s, 2);
  }
  b.u8(77);
  b.u8(3);
  // The loop variable is an unsigned short, so taking its address yields the two bytes the header
  // declares.
  for (unsigned short i : {0, 1, 2}) put(&i, 2);
  return b.data;
}

TEST(EnginePLY, BinaryBigEndianEqualsItsLittleEndianTwin) {
  CPLYMeshFileLoader loader;
  IAnimatedMesh* le = vela_mesh_test::loadFromMemory(loader, binaryFile(false), "le.ply");
  IAnimatedMesh* be = vela_mesh_test::loadFromMemory(loader, binaryFile(true), "be.ply");
  ASSERT_NE(le, nullptr);
  ASSERT_NE(be, nullptr);
  for (IAnimatedMesh* m : {le, be}) {
    IDynamicMeshBuffer* b = buffer(m);
    ASSERT_EQ(b->getVertexBuffer().size(), 3u);
    EXPECT_EQ(b->getVertexBuffer()[1].Pos, core::vector3df(-1.5f, 4.f, 0.25f));
    EXPECT_EQ(b->getVertexBuffer()[2].Normal.X, 1.f);
    EXPECT_EQ(b->getVertexBuffer()[0].Color.getRed(), 200u);
    EXPECT_EQ(indices(m), (std::vector<u32>{0, 2, 1}));
  }
  // Comparing whole vertices also covers the fields not checked one by one above.
  for (u32 v = 0; v < 3; ++v) EXPECT_EQ(buffer(le)->getVertexBuffer()[v], buffer(be)->getVertexBuffer()[v]);
  le->drop();
  be->drop();
}

TEST(EnginePLY, BinaryDataStartingWithLineEndBytes) {
  // The first data byte is '\n': it belongs to the data, not to the header's line end.
  Bytes b;
  b.text("ply\nformat binary_little_endian 1.0\nelement vertex 1\nproperty uchar red\nproperty uchar green\nend_header\n");
  // The values 10 and 13 must come back as colours; a reader that swallowed further line ends
  // after end_header would lose them.
  b.u8('\n');
  b.u8('\r');
  CPLYMeshFileLoader loader;
  IAnimatedMesh* m = vela_mesh_test::loadFromMemory(loader, b.data, "nl.ply");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(buffer(m)->getVertexBuffer()[0].Color.getRed(), 10u);
  EXPECT_EQ(buffer(m)->getVertexBuffer()[0].Color.getGreen(), 13u);
  m->drop();
}

TEST(EnginePLY, HeaderErrorsAndWarnings) {
  vela_io_test::CaptureLogger log;
  struct Case {
    std::string text;
    bool loads;
    const char* message;
  } cases[] = {
      {"PLY\nformat ascii 1.0\nend_header\n", false, "Not a valid PLY file"},
      {"", false, "Not a valid PLY file"},
      {"ply\nformat binary_middle_endian 1.0\nend_header\n", false, "Unsupported PLY mesh format binary_middle_endian"},
      {"ply\nformat binary_little_endian 1.0\nelement vertex 1\nproperty half x\nend_header\n", false,
       "Cannot read binary PLY file containing data types of unknown length half"},
      {"ply\nformat binary_little_endian 1.0\nelement face 1\nproperty list uchar half vertex_indices\nend_header\n",
       false, "Cannot read binary PLY file containing data types of unknown length half"},
      {"ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\n", false, nullptr},
      {"ply\nformat ascii 2.0\nproperty float x\nelement vertex 1\nproperty float x\nbogus\nend_header\n1\n", true,
       "Unsupported PLY mesh version 2.0"},
      {"ply\nformat ascii 1.0\nproperty float x\nend_header\n", true, "PLY property found before element float"},
      {"ply\nformat ascii 1.0\nbogus line\nend_header\n", true, "Unknown item in PLY file bogus"},
      // A file that ends before its declared entries is refused, naming the counts.
      {"ply\nformat ascii 1.0\nelement vertex 99999999\nproperty float x\nend_header\n1\n", false,
       "PLY file ends before its declared elements vertex: 1 of 99999999 entries read"},
      // Lists of a type without a size end with their line, empty binary elements cost nothing.
      {"ply\nformat ascii 1.0\nelement face 1\nproperty list uint half vertex_indices\nend_header\n4000000000 1 2\n",
       true, nullptr},
      {"ply\nformat binary_little_endian 1.0\nelement vertex 2000000000\nelement face 2000000000\nend_header\n", true,
       nullptr},
  };
  for (const Case& c : cases) {
    // Several cases expect the same message, so an earlier one must not be left to satisfy a later
    // case.
    log.Lines.clear();
    IAnimatedMesh* m = loadText(c.text);
    EXPECT_EQ(m != nullptr, c.loads) << c.text;
    if (c.message) {
      EXPECT_TRUE(log.contains(c.message)) << c.text;
    }
    if (m) m->drop();
  }
  CPLYMeshFileLoader loader;
  EXPECT_EQ(loader.createMesh(nullptr), nullptr);
  // Case does not matter but the dot does: a bare "ply" is no extension.
  EXPECT_TRUE(loader.isALoadableFileExtension("x/Y.PlY"));
  EXPECT_FALSE(loader.isALoadableFileExtension("ply"));
}

}  // namespace
