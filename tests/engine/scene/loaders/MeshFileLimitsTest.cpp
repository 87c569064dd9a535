// Mesh files against hostile sizes and values: many OBJ groups in linear
// time, positions that are not finite numbers, PLY files cut short.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "tests/engine/EngineIoTestSupport.h"
#include "tests/engine/MeshLoaderTestSupport.h"
#include "engine/scene/loaders/CMD2MeshFileLoader.h"
#include "engine/scene/loaders/COBJMeshFileLoader.h"
#include "engine/scene/loaders/CPLYMeshFileLoader.h"
#include "engine/scene/meshes/IAnimatedMesh.h"
#include "engine/scene/meshes/IMeshBuffer.h"
#include "tests/support/HostileModels.h"

using namespace vela;
using namespace vela::scene;
using vela_io_test::CaptureLogger;

namespace {

// Tests all six edges, since a single NaN or infinity in any of them makes the box useless for
// culling.
bool finite(const core::aabbox3df& box) {
  for (f32 v : {box.MinEdge.X, box.MinEdge.Y, box.MinEdge.Z, box.MaxEdge.X, box.MaxEdge.Y, box.MaxEdge.Z})
    if (!std::isfinite(v)) return false;
  return true;
}

// Puts the captured lines into the failure text, so a mismatch shows what was really logged.
std::string joined(const CaptureLogger& log) {
  std::string all;
  for (const std::string& line : log.Lines) all += line + "\n";
  return all;
}

TEST(MeshFileLimits, ManyObjGroupsLoadInLinearTime) {
  COBJMeshFileLoader loader(nullptr, nullptr);
  // CPU time of this thread is measured instead of wall time, so other work on the machine does
  // not count against the bound. Building the 100000 groups of text falls inside the measured span
  // too.
  const double cpuBefore = hostile::threadCpuSeconds();
  IAnimatedMesh* m = vela_mesh_test::loadFromText(loader, hostile::objWithGroups(100000), "groups.obj");
  EXPECT_LT(hostile::threadCpuSeconds() - cpuBefore, hostile::cpuBound(2.0));
  ASSERT_NE(m, nullptr);
  // Each group keeps its own buffer; merging them to save time would fail here.
  EXPECT_EQ(m->getMesh(0)->getMeshBufferCount(), 100000u);
  m->drop();
}

TEST(MeshFileLimits, ObjFacesAtNonFinitePositionsAreDroppedWithAWarning) {
  CaptureLogger log;
  COBJMeshFileLoader loader(nullptr, nullptr);
  // Positions 4 and 5 overflow the float range; fast_atof reads "nan" as a number too.
  const std::string text =
      "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1e39 0 0\nv 0 -1e39 0\n"
      "f 1 2 3\nf 1 2 4\nf 5 2 3\nf 3 2 1\n";
  IAnimatedMesh* m = vela_mesh_test::loadFromText(loader, text, "far.obj");
  ASSERT_NE(m, nullptr);
  IMeshBuffer* b = m->getMesh(0)->getMeshBuffer(0);
  // Faces 1 2 3 and 3 2 1 survive, while the two that use position 4 or 5 are dropped: 2 * 3 = 6
  // indices.
  EXPECT_EQ(b->getIndexCount(), 6u);
  // The bad positions must stay out of the boxes as well, even though the file still lists them.
  EXPECT_TRUE(finite(m->getBoundingBox()));
  EXPECT_TRUE(finite(b->getBoundingBox()));
  EXPECT_TRUE(log.contains("OBJ file: faces dropped, a corner's position is not a finite number 2 faces in far.obj"))
      << joined(log);
  m->drop();

  // Nothing but such faces: no mesh.
  IAnimatedMesh* none = vela_mesh_test::loadFromText(loader, "v 1e39 0 0\nv 0 0 0\nv 0 1 0\nf 1 2 3\n", "x.obj");
  EXPECT_EQ(none, nullptr);
}

// MD2 frame header floats: scale x at 0, translation x at 12.
TEST(MeshFileLimits, Md2FramesThatPlaceVerticesAtNonFinitePositionsAreRefused) {
  // Byte offset of the first frame and size of one frame in the file makeMd2 writes. A frame is 40
  // bytes of scale, translation and name plus 4 for each of 3 vertices. Both numbers must change
  // if the default spec does.
  const unsigned frames = 88, frameSize = 52;
  // 3e38 still fits a float, but multiplied by an X byte of 2 it gives 6e38, past the limit near
  // 3.4e38. Looking at the header floats alone would miss this case; the computed position has to
  // be checked.
  const struct {
    const char* what;
    unsigned offset;
    float value;
  } cases[] = {
      {"NaN scale", 0, std::nanf("")},
      {"infinite translation", 12, INFINITY},
      {"scale overflowing with the vertex bytes", 0, 3e38f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    vela_mesh_test::Md2Spec spec;
    spec.frameNames = vela_mesh_test::numbered("run", 1, 3);
    std::vector<unsigned char> bytes = vela_mesh_test::makeMd2(spec);
    // Patches the third frame: 88 + 2 * 52 = 192, plus the field's offset. The first two frames
    // stay good, so the loader has to check beyond the start. memcpy avoids an unaligned float
    // write and keeps the NaN bits.
    std::memcpy(&bytes[frames + frameSize * 2 + c.offset], &c.value, 4);
    CaptureLogger log;
    CMD2MeshFileLoader loader;
    IAnimatedMesh* m = vela_mesh_test::loadFromMemory(loader, bytes, "bad.md2");
    EXPECT_EQ(m, nullptr);
    if (m) m->drop();
    // The frame in the message counts from zero, so the third one is frame 2.
    EXPECT_TRUE(log.contains("MD2 file refused, a vertex position is not a finite number in frame 2 of bad.md2"))
        << joined(log);
  }
  // The same file unchanged loads.
  vela_mesh_test::Md2Spec spec;
  spec.frameNames = vela_mesh_test::numbered("run", 1, 3);
  CMD2MeshFileLoader loader;
  IAnimatedMesh* m = vela_mesh_test::loadFromMemory(loader, vela_mesh_test::makeMd2(spec), "good.md2");
  ASSERT_NE(m, nullptr);
  EXPECT_TRUE(finite(m->getBoundingBox()));
  m->drop();
}

// The floats go out in the host's byte order, which matches the declared format on a little-endian
// machine. The header text must end in a newline, because end_header follows it directly.
std::string binaryPly(const std::string& header, const std::vector<float>& floats, const std::string& tail) {
  std::string out = "ply\nformat binary_little_endian 1.0\n" + header + "end_header\n";
  for (float f : floats) out.append(reinterpret_cast<const char*>(&f), 4);
  return out + tail;
}

TEST(MeshFileLimits, PlyFilesThatEndBeforeTheirElementsAreRefused) {
  // Three floats make a binary vertex 12 bytes long, so the 7 floats of the cut case are two
  // vertices and 4 bytes of a third, which must not count as read.
  const std::string vertices = "element vertex 3\nproperty float x\nproperty float y\nproperty float z\n";
  // In binary a face is one count byte and one byte per index, 4 bytes for a triangle. The whole
  // file's tail is built with an explicit length because its second byte is zero and would end a C
  // string.
  const std::string faces = "element face 1\nproperty list uchar uchar vertex_indices\n";
  const struct {
    const char* what;
    std::string text;
    const char* counts;  // nullptr: the file is whole and loads
  } cases[] = {
      {"ascii, a vertex missing", "ply\nformat ascii 1.0\n" + vertices + faces + "end_header\n0 0 0\n1 0 0\n",
       "vertex: 2 of 3 entries read"},
      {"ascii, the face missing", "ply\nformat ascii 1.0\n" + vertices + faces + "end_header\n0 0 0\n1 0 0\n0 1 0\n",
       "face: 0 of 1 entries read"},
      {"ascii, whole", "ply\nformat ascii 1.0\n" + vertices + faces + "end_header\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n",
       nullptr},
      {"binary, cut inside a vertex", binaryPly(vertices + faces, {0, 0, 0, 1, 0, 0, 0}, ""),
       "vertex: 2 of 3 entries read"},
      {"binary, the face missing", binaryPly(vertices + faces, {0, 0, 0, 1, 0, 0, 0, 1, 0}, ""),
       "face: 0 of 1 entries read"},
      {"binary, whole", binaryPly(vertices + faces, {0, 0, 0, 1, 0, 0, 0, 1, 0}, std::string("\x03\x00\x01\x02", 4)),
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CaptureLogger log;
    CPLYMeshFileLoader loader;
    IAnimatedMesh* m = vela_mesh_test::loadFromText(loader, c.text, "cut.ply");
    if (c.counts) {
      EXPECT_EQ(m, nullptr);
      EXPECT_TRUE(log.contains(std::string("PLY file ends before its declared elements ") + c.counts + ", in cut.ply"))
          << joined(log);
    } else {
      ASSERT_NE(m, nullptr);
      EXPECT_EQ(m->getMesh(0)->getMeshBuffer(0)->getIndexCount(), 3u);
      // A complete file must not trigger the warning, even though its last element ends exactly at
      // the end of the data.
      EXPECT_FALSE(log.contains("PLY file ends"));
    }
    if (m) m->drop();
  }
}

}  // namespace
