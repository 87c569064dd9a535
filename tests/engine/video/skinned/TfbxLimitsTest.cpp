// tfbx files against what a model may hold: object bombs refused early and
// cheaply, buffers past the 16-bit index range, texture names in UTF-8 and
// of hostile length.
#include <gtest/gtest.h>

#include <string>

#include "tests/engine/SkinnedMeshTestSupport.h"
#include "engine/KX_SkinnedMeshSerial.pb.h"
#include "tests/engine/NullSceneTest.h"
#include "engine/io/CFileSystem.h"
#include "engine/io/IReadFile.h"
#include "engine/scene/manager/CSceneManager.h"
#include "engine/video/images/CImage.h"
#include "engine/video/drivers/CNullDriver.h"
#include "tests/support/GzipBytes.h"
#include "tests/support/HostileFiles.h"
#include "tests/support/HostileModels.h"

namespace {

using namespace vela_skin_test;
namespace pb = trelvo::skinnedmesh;
using vela_io_test::TempDir;

// The scene manager and driver come from the base fixture; this class adds a directory and a
// reader that also reports success.
class TfbxLimitsTest : public vela_scene_test::NullSceneTest {
 protected:
  // Reads the file; ok tells what the reader answered.
  CSkinnedMesh* read(const std::string& file, bool* ok = nullptr) {
    CSkinnedMesh* mesh = new CSkinnedMesh();
    io::path name = dir.wide(file);
    io::SAttributeReadWriteOptions options;
    options.Filename = name.c_str();
    mesh->setSceneManager(smgr);
    const bool read = mesh->readSkinnedMeshMessage(nullptr, &options, io::createReadFile(name));
    mesh->setSceneManager(nullptr);
    if (ok) *ok = read;
    return mesh;
  }

  TempDir dir;
};

// Turns the captured lines into one text that is printed when a log expectation fails.
std::string joined(const CapturingLogger& log) {
  std::string all;
  for (const std::string& line : log.Lines) all += line + "\n";
  return all;
}

void addVertex(pb::MeshBuffer* mb, float x) {
  pb::Vertex* v = mb->add_vertices();
  v->mutable_position()->set_x(x);
  v->mutable_normal()->set_z(1.f);
  v->mutable_color()->set_x(255.f);
}

// Bytes of n copies of one empty sub-message under the root field.
std::string repeatedRootField(char tag, uint64_t n) {
  // One copy takes two bytes, the tag and a zero length, so 200 million copies unpack to 400 MB.
  // The braces build the string from two characters and so keep the zero byte.
  return hostile::gzipRepeated("", std::string{tag, '\0'}, n, "\x28\x03");
}

TEST_F(TfbxLimitsTest, ObjectBombsAreRefusedBeforeTheyAreBuilt) {
  // The same census also holds for an uncompressed message.
  std::string plainBuffers;
  // The explicit length is needed because the second byte is zero and would otherwise end the
  // string. 70000 entries exceed the limit of 65536 by a small margin.
  for (int i = 0; i < 70000; ++i) plainBuffers += std::string("\x12\x00", 2);
  const std::string plain = plainBuffers + "\x28\x03";
  // The message column is the part of the log text that names the exceeded limit. For joints and
  // texture names, 200 million entries of two bytes make up the 400000000 announced in front of
  // them.
  const struct {
    const char* what;
    std::string bytes;
    const char* message;
  } cases[] = {
      // 245 M empty vertices in one buffer (490 MB of message).
      {"empty vertices", hostile::tfbxEmptyVertexBomb(245000000), "more than 4194304 vertices"},
      // 167 M triangles of packed zero indices on one vertex.
      {"packed indices", hostile::tfbxPackedIndexBomb(501000000), "more than 16777216 indices"},
      {"empty mesh buffers", repeatedRootField('\x12', 200000000), "more than 65536 mesh buffers"},
      {"empty materials", repeatedRootField('\x32', 200000000), "more than 65536 materials"},
      {"empty joints",
       hostile::gzipRepeated("\x1a" + hostile::varint(400000000), std::string("\x0a\x00", 2), 200000000, "\x28\x03"),
       "more than 65536 joints"},
      {"texture names",
       hostile::gzipRepeated("\x22" + hostile::varint(400000000), std::string("\x0a\x00", 2), 200000000, "\x28\x03"),
       "more than 1048576 texture names"},
      {"plain empty mesh buffers", plain, "more than 65536 mesh buffers"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Makes sure the input stays under 1 MiB on disk, so the size of the file gives no hint of
    // what it unpacks to. The plain case is 70000 * 2 + 2 = 140002 bytes.
    ASSERT_LT(c.bytes.size(), 1u << 20);
    vela_io_test::writeBytes(dir.file("bomb.tfbx"), c.bytes);
    CapturingLogger log;
    // Both readings are taken right before the load, so the differences below cover the reader's
    // work and not the building of the input.
    const long peakBefore = hostile::peakMemoryMiB();
    const double cpuBefore = hostile::threadCpuSeconds();
    // Starts as true, so the false expected below has to come from the reader.
    bool ok = true;
    CSkinnedMesh* mesh = read("bomb.tfbx", &ok);
    EXPECT_LT(hostile::threadCpuSeconds() - cpuBefore, hostile::cpuBound(1.0));
    if (hostile::kMemoryBoundsApply) {
        EXPECT_LT(hostile::peakMemoryMiB() - peakBefore, 200);
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(mesh->getMeshBufferCount(), 0u);
    EXPECT_TRUE(log.contains(std::string("tfbx file refused, it holds ") + c.message)) << joined(log);
    mesh->drop();
  }
}

TEST_F(TfbxLimitsTest, BufferPastTheIndexRangeIsRefusedAndReported) {
  CapturingLogger log;
  pb::SkinnedMesh m;
  m.set_version(3);
  pb::MeshBuffer* small = m.add_meshbuffer();
  for (int i = 0; i < 3; ++i) addVertex(small, static_cast<float>(i));
  for (unsigned i : {0u, 1u, 2u}) small->add_indices(i);
  pb::MeshBuffer* big = m.add_meshbuffer();
  // The indices used are 0 to 2 and valid in themselves; the buffer is refused for its vertex
  // count. A 16-bit index reaches 65536 vertices, numbered 0 to 65535, and 70000 is beyond that.
  for (int i = 0; i < 70000; ++i) addVertex(big, static_cast<float>(i));
  for (unsigned i : {0u, 1u, 2u}) big->add_indices(i);
  vela_io_test::writeBytes(dir.file("big.tfbx"), trelvo::testsupport::gzipBytes(m.SerializePartialAsString()));
  bool ok = false;
  CSkinnedMesh* mesh = read("big.tfbx", &ok);
  // One refused buffer does not fail the whole file: the load succeeds, the small buffer is
  // complete and the big one remains as an empty entry.
  EXPECT_TRUE(ok);
  ASSERT_EQ(mesh->getMeshBufferCount(), 2u);
  EXPECT_EQ(mesh->getSkinBuffers()[0]->getIndexCount(), 3u);
  EXPECT_EQ(mesh->getSkinBuffers()[1]->getVertexCount(), 0u);
  EXPECT_TRUE(log.has("tfbx file: mesh buffer refused, it has 70000 vertices and indices reach 65536, buffer 1",
                      ELL_ERROR))
      << joined(log);
  mesh->drop();
}

TEST_F(TfbxLimitsTest, TextureNamesInUtf8AndSingleBytesLoad) {
  video::CImage* img = new video::CImage(video::ECF_RGB8, core::dimension2du(2, 2));
  video::ITexture* accented = driver->addTexture(L"tex/\u00e9t\u00e9.png", img);
  video::ITexture* cyrillic = driver->addTexture(L"tex/\u0434\u043e\u043c.png", img);
  img->drop();
  pb::SkinnedMesh m;
  m.set_version(3);
  addVertex(m.add_meshbuffer(), 0.f);
  pb::MaterialProperty* mp = m.add_materialfull();
  mp->add_texture("tex/\xc3\xa9t\xc3\xa9.png");                  // UTF-8
  mp->add_texture("tex/\xd0\xb4\xd0\xbe\xd0\xbc.png");           // UTF-8, beyond one byte
  // Not valid UTF-8, since the byte after \xe9 is a plain t and no continuation byte. The reader
  // then takes each byte as one character, and 0xE9 is the same accented letter as in the first
  // name, so both lead to one texture.
  mp->add_texture("tex/\xe9t\xe9.png");                          // one byte per character
  vela_io_test::writeBytes(dir.file("names.tfbx"), m.SerializePartialAsString());
  CSkinnedMesh* mesh = read("names.tfbx");
  ASSERT_EQ(mesh->getMeshBufferCount(), 1u);
  // A reference into the mesh, valid until the drop further down.
  const video::SMaterial& material = mesh->getSkinBuffers()[0]->Material;
  EXPECT_EQ(material.TextureLayer[0].Texture, accented);
  EXPECT_EQ(material.TextureLayer[1].Texture, cyrillic);
  EXPECT_EQ(material.TextureLayer[2].Texture, accented);

  // Written back, the names are UTF-8.
  io::path out = dir.wide("back.tfbx");
  io::SAttributeReadWriteOptions options;
  options.Filename = out.c_str();
  ASSERT_TRUE(mesh->writeSkinnedMeshMessage(nullptr, &options));
  mesh->drop();
  CSkinnedMesh* back = read("back.tfbx");
  // These letters do not fit in one byte each, so finding the texture again shows that the name
  // was written as UTF-8.
  EXPECT_EQ(back->getSkinBuffers()[0]->Material.TextureLayer[1].Texture, cyrillic);
  back->drop();
}

TEST_F(TfbxLimitsTest, MegabyteTextureNameCostsLinearTime) {
  pb::SkinnedMesh m;
  m.set_version(3);
  addVertex(m.add_meshbuffer(), 0.f);
  // The name is 1048576 characters plus the extension. Work that grows with the square of the
  // length would need around 10^12 steps and miss the time bound.
  m.add_materialfull()->add_texture(std::string(1 << 20, 'a') + ".png");
  // A second long name in the material list that version 2 files use, so the bound also holds with
  // that field filled in a version 3 file.
  m.mutable_material()->add_texture(std::string(1 << 20, 'b'));
  vela_io_test::writeBytes(dir.file("long.tfbx"), m.SerializePartialAsString());
  const double cpuBefore = hostile::threadCpuSeconds();
  bool ok = false;
  CSkinnedMesh* mesh = read("long.tfbx", &ok);
  EXPECT_LT(hostile::threadCpuSeconds() - cpuBefore, hostile::cpuBound(1.0));
  // The long name matches no texture, yet the load still has to succeed and keep its buffer.
  EXPECT_TRUE(ok);
  EXPECT_EQ(mesh->getMeshBufferCount(), 1u);
  mesh->drop();
}

}  // namespace
