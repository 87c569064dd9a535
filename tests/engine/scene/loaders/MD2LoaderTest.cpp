/*
 * Builds small MD2 models in memory from an Md2Spec, loads them through CMD2MeshFileLoader and
 * checks the resulting mesh. Frame numbers count quarter steps between key frames, so key frame k
 * sits at frame 4k. getMesh poses the mesh in place and returns that same object, so whatever is
 * read after a call describes the frame last asked for. A loaded mesh belongs to the test, which
 * drops it when done. The last test damages a good file, by a header field or by its length, and
 * expects a refusal.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/MeshLoaderTestSupport.h"
#include "engine/scene/meshes/CAnimatedMeshMD2.h"
#include "engine/scene/loaders/CMD2MeshFileLoader.h"
#include "engine/scene/meshes/MD2NormalTable.h"

using namespace vela;
using namespace vela::scene;
using vela_mesh_test::Bytes;
using vela_mesh_test::Md2Spec;
using vela_mesh_test::makeMd2;
using vela_mesh_test::numbered;

namespace {

// The loader is a local, so the mesh has to outlive it. A refused file comes back as null, which
// the cast passes through, so callers assert on the pointer first.
CAnimatedMeshMD2* load(const Md2Spec& s) {
  CMD2MeshFileLoader loader;
  return static_cast<CAnimatedMeshMD2*>(vela_mesh_test::loadFromMemory(loader, makeMd2(s), "m.md2"));
}

// The cast holds only while buffer 0 stores plain S3DVertex entries, and i must be below its
// vertex count. The reference points into the live buffer, so a later getMesh call can change what
// it shows.
const video::S3DVertex& corner(IMesh* m, u32 i) {
  return static_cast<const video::S3DVertex*>(m->getMeshBuffer(0)->getVertices())[i];
}

TEST(EngineMD2, NormalTablePinnedEntries) {
  EXPECT_FLOAT_EQ(MD2_NORMALS[0][0], -0.525731f);
  EXPECT_FLOAT_EQ(MD2_NORMALS[0][2], 0.850651f);
  EXPECT_FLOAT_EQ(MD2_NORMALS[5][2], 1.f);
  for (u32 i = 0; i < MD2_NORMAL_COUNT; ++i)
    EXPECT_NEAR(core::vector3df(MD2_NORMALS[i][0], MD2_NORMALS[i][1], MD2_NORMALS[i][2]).getLength(), 1.f, 1e-5f) << i;
}

TEST(EngineMD2, FrameCountInterpolationAndTexCoords) {
  Md2Spec s;
  // 198 key frames of four steps each give the 792 frames expected below.
  s.frameNames = numbered("frame", 1, 198);
  CAnimatedMeshMD2* m = load(s);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->getFrameCount(), 792u);
  EXPECT_EQ(m->getMeshType(), EAMT_MD2);
  EXPECT_EQ(m->getMeshBufferCount(), 1u);
  EXPECT_EQ(m->getMeshBuffer(1), nullptr);
  // Frame 5 is a quarter of the way from key frame 1 to key frame 2. Key frame k shifts the model
  // by k along X, which gives 5 / 4 = 1.25.
  IMesh* f = m->getMesh(5, 255, -1, -1);
  ASSERT_EQ(f, m);
  ASSERT_EQ(f->getMeshBuffer(0)->getVertexCount(), 3u);
  // Vertex 2: file bytes (2, 4, 6) -> engine (x, z, y) = (2, 6, 4); X moves by 1.25.
  EXPECT_FLOAT_EQ(corner(f, 2).Pos.X, 2 + 1.25f);
  EXPECT_FLOAT_EQ(corner(f, 2).Pos.Y, 6.f);
  EXPECT_FLOAT_EQ(corner(f, 2).Pos.Z, 4.f);
  // Normals: entry 5 (0, 0, 1) in frames >= 1, so engine Y is 1.
  EXPECT_FLOAT_EQ(corner(f, 0).Normal.Y, 1.f);
  EXPECT_EQ(corner(f, 0).Color.color, 0xFFFFFFFFu);
  EXPECT_FLOAT_EQ(corner(f, 1).TCoords.X, 31.5f / 64);
  EXPECT_FLOAT_EQ(corner(f, 1).TCoords.Y, 15.5f / 32);
  // The box has to follow the blended pose: X runs from 0 to 2 in key frame 0, and here from 1.25
  // to 3.25.
  EXPECT_FLOAT_EQ(f->getBoundingBox().MinEdge.X, 1.25f);
  EXPECT_FLOAT_EQ(f->getBoundingBox().MaxEdge.X, 3.25f);

  // The same frame again does no work.
  const u32 id = f->getMeshBuffer(0)->getChangedID_Vertex();
  m->getMesh(5, 255, -1, -1);
  EXPECT_EQ(f->getMeshBuffer(0)->getChangedID_Vertex(), id);
  m->getMesh(6, 255, -1, -1);
  // One new pose raises the change counter by exactly one, so a user of the buffer can tell that
  // the vertices need uploading again.
  EXPECT_EQ(f->getMeshBuffer(0)->getChangedID_Vertex(), id + 1);
  m->drop();
}

TEST(EngineMD2, LoopEndsHoldTheLastKeyFrame) {
  Md2Spec s;
  // 20 key frames make 80 frames, the modulus in the wrap case below.
  s.frameNames = numbered("frame", 1, 20);
  CAnimatedMeshMD2* m = load(s);
  ASSERT_NE(m, nullptr);
  // Vertex 0 starts at X 0 and moves by 1 per key frame, so x0 reads directly as a key frame
  // position: frame 34 gives 34 / 4 = 8.5.
  struct Case {
    s32 frame, start, end;
    f32 x0;  // X of vertex 0
  } cases[] = {
      {36, 0, 36, 9.f}, {37, 0, 36, 9.f}, {39, 0, 36, 9.f},  // end of loop 0..9 holds key frame 9
      {34, 0, 36, 8.5f},                                      // inside the loop it blends
      {13, 20, 20, 3.f},                                      // equal loop ends: key frame frame / 4
      {81, -1, -1, 0.25f},                                    // past the end wraps modulo 80
  };
  for (const Case& c : cases) {
    IMesh* f = m->getMesh(c.frame, 255, c.start, c.end);
    EXPECT_FLOAT_EQ(corner(f, 0).Pos.X, c.x0) << c.frame << " " << c.start << " " << c.end;
  }
  m->drop();
}

TEST(EngineMD2, AnimationNamesAndLoops) {
  Md2Spec s;
  s.frameNames = numbered("stand", 1, 40);
  for (const std::string& n : numbered("run", 1, 6)) s.frameNames.push_back(n);
  // A name may start with a digit: the number taken off the end of a frame name must not eat the 9
  // here.
  s.frameNames.push_back("9lives");
  CAnimatedMeshMD2* m = load(s);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->getAnimationCount(), 3);
  EXPECT_STREQ(m->getAnimationName(0), "stand");
  EXPECT_STREQ(m->getAnimationName(1), "run");
  EXPECT_STREQ(m->getAnimationName(2), "9lives");
  EXPECT_EQ(m->getAnimationName(3), nullptr);
  // -7 is a value no loop yields, so an output that still holds it was not written.
  s32 b = -7, e = -7, fps = -7;
  EXPECT_TRUE(m->getFrameLoop("run", b, e, fps));
  // "run" fills key frames 40 to 45, after the 40 of "stand", so its loop is 40 * 4 = 160 to 45 *
  // 4 = 180.
  EXPECT_EQ(b, 160);
  EXPECT_EQ(e, 180);
  EXPECT_EQ(fps, 28);
  EXPECT_TRUE(m->getFrameLoop("stand", b, e, fps));
  EXPECT_EQ(b, 0);
  EXPECT_EQ(e, 156);
  b = e = fps = -7;
  EXPECT_FALSE(m->getFrameLoop("Run", b, e, fps));
  EXPECT_FALSE(m->getFrameLoop(static_cast<const c8*>(nullptr), b, e, fps));
  EXPECT_EQ(b, -7);
  // Asked by type, the loop comes from fixed numbers and not from the frame names: the end is 159
  // here, against 156 by name.
  m->getFrameLoop(EMAT_STAND, b, e, fps);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(e, 159);
  EXPECT_EQ(fps, 36);
  m->getFrameLoop(EMAT_BOOM, b, e, fps);
  // This model has 47 key frames, or 188 frames, so a loop starting at 792 shows that the lookup
  // by type is not limited to what the file holds.
  EXPECT_EQ(b, 792);
  EXPECT_EQ(e, 795);
  EXPECT_EQ(fps, 20);
  b = e = fps = -7;
  // For type value 21 the call must leave all three outputs as they were.
  m->getFrameLoop(static_cast<EMD2_ANIMATION_TYPE>(21), b, e, fps);
  EXPECT_EQ(b, -7);
  EXPECT_EQ(e, -7);
  EXPECT_EQ(fps, -7);
  m->drop();
}

TEST(EngineMD2, RefusedFiles) {
  CMD2MeshFileLoader loader;
  EXPECT_TRUE(loader.isALoadableFileExtension("a/b.MD2"));
  EXPECT_FALSE(loader.isALoadableFileExtension("b.md3"));
  EXPECT_EQ(loader.createMesh(nullptr), nullptr);

  Md2Spec good;
  good.frameNames = {"a1", "a2"};
  const std::vector<unsigned char> base = makeMd2(good);
  // Each case changes one thing in a file with two frames. A count of -1 is written as 0xFFFFFFFF,
  // and 21846 triangles have 65538 corners, more than 16-bit indices can tell apart. Offset 0
  // stands for no patch, which is why the magic at offset 0 gets its own check after the loop.
  struct Case {
    const char* what;
    size_t at;  // header field offset, or 0 for none
    unsigned value;
    size_t truncate;  // bytes kept, or 0 for all
  } cases[] = {
      {"version 7", 4, 7, 0},
      {"no frames", 40, 0, 0},
      {"frames past the end", 40, 3, 0},
      {"triangle offset past the end", 52, 0x7FFFFFF0u, 0},
      {"negative vertex count", 24, 0xFFFFFFFFu, 0},
      {"vertex index past its count", 24, 2, 0},
      {"texture index past its count", 28, 1, 0},
      {"frame size too small", 16, 40, 0},
      {"too many triangles", 32, 21846, 0},
      {"truncated", 0, 0, 100},
      {"header only", 0, 0, 40},
  };
  for (const Case& c : cases) {
    // A fresh copy per case keeps one patch from hiding behind the refusal of another.
    std::vector<unsigned char> d = base;
    if (c.at) {
      Bytes b{d};
      b.put32(c.at, c.value);
      d = b.data;
    }
    if (c.truncate) d.resize(c.truncate);
    IAnimatedMesh* m = vela_mesh_test::loadFromMemory(loader, d, "x.md2");
    EXPECT_EQ(m, nullptr) << c.what;
    if (m) m->drop();
  }
  Md2Spec magic = good;
  magic.magic = "IDP3";
  IAnimatedMesh* m = vela_mesh_test::loadFromMemory(loader, makeMd2(magic), "x.md2");
  EXPECT_EQ(m, nullptr);
  // The untouched bytes load through the same loader, so the refusals above come from the patches,
  // and a refusal leaves the loader usable.
  m = vela_mesh_test::loadFromMemory(loader, base, "x.md2");
  ASSERT_NE(m, nullptr);
  m->drop();
}

}  // namespace
