/*
 * Exercises the tfbx reader and writer of CSkinnedMesh by passing real files through a temporary
 * directory. Some tests build a mesh, write it and then read it back or parse it as a protobuf
 * message; others fill in a message by hand, store it uncompressed and check what the reader makes
 * of it. The fixture owns the file system, driver and scene manager, while each test drops the
 * meshes it gets from the helpers. Since a refused file still yields a mesh, such tests look at
 * buffer counts and captured log text.
 */
#include <gtest/gtest.h>

#include <google/protobuf/io/gzip_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>

#include <cstdlib>

#include "tests/engine/SkinnedMeshTestSupport.h"
#include "engine/KX_SkinnedMeshSerial.pb.h"
#include "engine/io/CAttributes.h"
#include "engine/io/CFileSystem.h"
#include "engine/io/IReadFile.h"
#include "engine/scene/manager/CSceneManager.h"
#include "engine/video/images/CImage.h"
#include "engine/video/drivers/CNullDriver.h"

namespace {

using namespace vela_skin_test;
namespace pb = trelvo::skinnedmesh;
using vela_io_test::TempDir;

// Pulls decompressed chunks until Next returns false, which happens both at the end of the data
// and on a broken stream. Damaged input therefore gives back whatever was decoded before the
// error, and it is left to the caller's parse to notice.
std::string gunzip(const std::string& bytes) {
  google::protobuf::io::ArrayInputStream raw(bytes.data(), static_cast<int>(bytes.size()));
  google::protobuf::io::GzipInputStream gz(&raw, google::protobuf::io::GzipInputStream::GZIP);
  std::string out;
  const void* data;
  int size;
  while (gz.Next(&data, &size)) out.append(static_cast<const char*>(data), static_cast<size_t>(size));
  return out;
}

// Googletest builds a fresh fixture for each test, so each has its own directory, driver and
// textures, and file names such as m.tfbx can be reused between tests.
class TfbxFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs = new io::CFileSystem();
    driver = new video::CNullDriver(fs, core::dimension2du(64, 64));
    smgr = new scene::CSceneManager(driver, fs, nullptr);
    video::CImage* img = new video::CImage(video::ECF_RGB8, core::dimension2du(2, 2));
    // The position in textures follows this list: 0 is base, 1 is normal and 2 is spec. Tests
    // compare these pointers with what a loaded material holds, so reordering the names changes
    // what they check.
    for (const wchar_t* name : {L"tex/base.png", L"tex/normal.png", L"tex/spec.png"})
      textures.push_back(driver->addTexture(name, img));
    // Gives up the reference that new created; the fixture does not touch the image afterwards.
    img->drop();
  }
  void TearDown() override {
    // Released in the reverse of the order in SetUp, because the scene manager was built on the
    // driver and file system, and the driver on the file system.
    smgr->drop();
    driver->drop();
    fs->drop();
  }

  // Two buffers, a joint hierarchy with keys and weights, loops, full materials.
  CSkinnedMesh* buildMesh() {
    // The caller owns the returned mesh and has to drop it.
    CSkinnedMesh* mesh = new CSkinnedMesh();
    scene::SSkinMeshBuffer* b0 = addQuadBuffer(mesh, 3);
    // Four different component values, so that a swapped channel shows up in the layout test and
    // in the Python check.
    b0->StandardVertices[0].Color = video::SColor(128, 255, 64, 32);
    b0->StandardVertices[1].TCoords = core::vector2df(0.25f, 0.75f);
    b0->Material.AmbientColor = video::SColor(128, 255, 64, 32);
    b0->Material.DiffuseColor = video::SColor(1, 2, 3, 4);
    b0->Material.Shininess = 12.5f;
    // Fills three texture layers and leaves the next one empty, which gives the writer both named
    // and empty slots to store.
    for (u32 i = 0; i < 3; ++i) b0->Material.TextureLayer[i].Texture = textures[i];
    scene::SSkinMeshBuffer* b1 = addQuadBuffer(mesh, 4, 10.f);
    b1->Material.SpecularColor = video::SColor(9, 8, 7, 6);
    b1->Material.TextureLayer[0].Texture = textures[0];
    ISkinnedMesh::SJoint* hip = mesh->addJoint();
    hip->Name = "hip";
    ISkinnedMesh::SJoint* knee = mesh->addJoint(hip);
    knee->Name = "knee";
    knee->LocalMatrix.setTranslation(core::vector3df(0, 2, 0));
    addPosKey(mesh, hip, 0, core::vector3df(0, 0, 0));
    addPosKey(mesh, hip, 20, core::vector3df(5, 0, 0));
    // A unit quaternion, as 0.6 squared plus 0.8 squared is 0.36 + 0.64 = 1.
    addRotKey(mesh, knee, 10, core::quaternion(0, 0.6f, 0, 0.8f));
    addScaleKey(mesh, knee, 5, core::vector3df(1, 2, 1));
    addWeight(mesh, hip, 0, 0, 1.f);
    // Vertex 2 of buffer 1 is shared by both joints, 0.5 from the hip here and 0.5 from the knee
    // below, so its weights add up to 1.
    addWeight(mesh, hip, 1, 2, 0.5f);
    addWeight(mesh, knee, 1, 2, 0.5f);
    addWeight(mesh, knee, 0, 2, 1.f);
    mesh->getAnimationLoops()["walk"] = std::make_pair(0, 10);
    mesh->getAnimationLoops()["run"] = std::make_pair(11, 20);
    // Has to come after all joints, keys and weights are in place, since it prepares the mesh from
    // what has been added so far.
    mesh->finalize();
    return mesh;
  }

  bool write(CSkinnedMesh* mesh, const std::string& file) {
    io::path name = dir.wide(file);
    io::SAttributeReadWriteOptions options;
    // The characters belong to the local name, which stays alive until the write has returned.
    options.Filename = name.c_str();
    return mesh->writeSkinnedMeshMessage(nullptr, &options);
  }

  // Returns a mesh whether or not the load worked, and the reader's own answer is not passed on.
  // Callers judge success by the mesh content or the log, and drop the mesh.
  CSkinnedMesh* read(const std::string& file, io::IAttributes* attributes = nullptr) {
    CSkinnedMesh* mesh = new CSkinnedMesh();
    io::path name = dir.wide(file);
    io::SAttributeReadWriteOptions options;
    options.Filename = name.c_str();
    // The scene manager is attached just for the duration of the load and taken away again, so the
    // returned mesh does not keep a pointer to the fixture's object.
    mesh->setSceneManager(smgr);
    mesh->readSkinnedMeshMessage(attributes, &options, io::createReadFile(name));
    mesh->setSceneManager(nullptr);
    return mesh;
  }

  pb::SkinnedMesh parseWritten(const std::string& file) {
    pb::SkinnedMesh m;
    // EXPECT is used because ASSERT cannot appear in a function that returns a value. After a
    // failed parse the test goes on with whatever the message holds.
    EXPECT_TRUE(m.ParseFromString(gunzip(vela_io_test::readBytes(dir.file(file)))));
    return m;
  }

  // Stores the message without gzip, so tests that go through here take the reader's plain path.
  // The partial form serializes even when required fields are unset, which lets tests write
  // incomplete messages.
  void writeMessage(const pb::SkinnedMesh& m, const std::string& file) {
    vela_io_test::writeBytes(dir.file(file), m.SerializePartialAsString());
  }

  TempDir dir;
  io::CFileSystem* fs;
  video::CNullDriver* driver;
  scene::CSceneManager* smgr;
  std::vector<video::ITexture*> textures;
};

// The counts are checked with ASSERT before anything is indexed, so a size mismatch cannot lead to
// reading past an array. An ASSERT leaves just this helper; the calling test carries on and still
// drops its meshes.
void expectSameMesh(CSkinnedMesh* a, CSkinnedMesh* b) {
  ASSERT_EQ(a->getMeshBufferCount(), b->getMeshBufferCount());
  for (u32 i = 0; i < a->getMeshBufferCount(); ++i) {
    scene::SSkinMeshBuffer* x = a->getSkinBuffers()[i];
    scene::SSkinMeshBuffer* y = b->getSkinBuffers()[i];
    ASSERT_EQ(x->getVertexCount(), y->getVertexCount());
    for (u32 v = 0; v < x->getVertexCount(); ++v) EXPECT_TRUE(*x->getVertex(v) == *y->getVertex(v)) << i << "/" << v;
    EXPECT_TRUE(x->Indices == y->Indices);
    // Compared through the material's != operator, hence the negated expectation.
    EXPECT_FALSE(x->Material != y->Material) << "material " << i;
  }
  ASSERT_EQ(a->getJointCount(), b->getJointCount());
  for (u32 j = 0; j < a->getJointCount(); ++j) {
    const ISkinnedMesh::SJoint* x = a->getJoints()[j];
    const ISkinnedMesh::SJoint* y = b->getJoints()[j];
    EXPECT_EQ(x->Name, y->Name);
    ASSERT_EQ(x->PositionKeys.size(), y->PositionKeys.size());
    for (u32 k = 0; k < x->PositionKeys.size(); ++k) {
      // Position keys are the kind whose frame numbers are compared here, so a change in how
      // frames are stored shows up at this line.
      EXPECT_EQ(x->PositionKeys[k].Frame, y->PositionKeys[k].Frame);
      EXPECT_EQ(x->PositionKeys[k].Position, y->PositionKeys[k].Position);
    }
    ASSERT_EQ(x->RotationKeys.size(), y->RotationKeys.size());
    for (u32 k = 0; k < x->RotationKeys.size(); ++k) EXPECT_EQ(x->RotationKeys[k].Rotation, y->RotationKeys[k].Rotation);
    ASSERT_EQ(x->ScaleKeys.size(), y->ScaleKeys.size());
    ASSERT_EQ(x->Weights.size(), y->Weights.size());
    for (u32 k = 0; k < x->Weights.size(); ++k) {
      EXPECT_EQ(x->Weights[k].BufferId, y->Weights[k].BufferId);
      EXPECT_EQ(x->Weights[k].VertexId, y->Weights[k].VertexId);
      EXPECT_EQ(x->Weights[k].Strength, y->Weights[k].Strength);
    }
    EXPECT_EQ(x->GlobalMatrix, y->GlobalMatrix);
    EXPECT_EQ(x->GlobalInversedMatrix, y->GlobalInversedMatrix);
  }
  EXPECT_TRUE(a->getAnimationLoops() == b->getAnimationLoops());
  EXPECT_EQ(a->getFrameCount(), b->getFrameCount());
}

TEST_F(TfbxFileTest, WrittenMeshReadsBackEqual) {
  CSkinnedMesh* mesh = buildMesh();
  // Pose the mesh: the writer stores the static pose.
  mesh->animateToFrame(15.f, 1.f);
  // Frame 15 lies between the hip's keys at 0 and 20, so the mesh is away from its first key when
  // the writer starts.
  mesh->skinVertices();
  ASSERT_TRUE(write(mesh, "m.tfbx"));
  // The hierarchy survives the writer's second finalize.
  ASSERT_EQ(mesh->getJointCount(), 2u);
  CSkinnedMesh* back = read("m.tfbx");
  expectSameMesh(mesh, back);
  // A pointer comparison: the stored name has to lead back to the very texture object registered
  // in SetUp, not to a second copy of the picture.
  EXPECT_EQ(back->getSkinBuffers()[0]->Material.TextureLayer[1].Texture, textures[1]);
  EXPECT_EQ(back->getSkinBuffers()[0]->Material.Shininess, 12.5f);
  back->drop();
  mesh->drop();
}

TEST_F(TfbxFileTest, WrittenMessageLayout) {
  CSkinnedMesh* mesh = buildMesh();
  ASSERT_TRUE(write(mesh, "m.tfbx"));
  const std::string raw = vela_io_test::readBytes(dir.file("m.tfbx"));
  ASSERT_GE(raw.size(), 2u);
  // The two bytes every gzip stream starts with. The cast matters where char is signed, because
  // 0x8B would then read as -117 and never equal 139.
  EXPECT_EQ(static_cast<unsigned char>(raw[0]), 0x1F);
  EXPECT_EQ(static_cast<unsigned char>(raw[1]), 0x8B);
  pb::SkinnedMesh m = parseWritten("m.tfbx");
  EXPECT_EQ(m.version(), 3);
  // Version 3 puts its materials in materialfull, one per buffer, and leaves the single material
  // list used by version 2 files unset.
  EXPECT_FALSE(m.has_material());
  ASSERT_EQ(m.meshbuffer_size(), 2);
  ASSERT_EQ(m.materialfull_size(), 2);
  const pb::Vector4d& vc = m.meshbuffer(0).vertices(0).color();
  // Vertex colours are stored in the order of the SColor arguments, whereas the material colour
  // below has its first argument moved to the end: SColor(128, 255, 64, 32) becomes 128, 255, 64,
  // 32 here and 255, 64, 32, 128 there. Both orders are part of the file format.
  EXPECT_EQ(std::vector<float>({vc.x(), vc.y(), vc.z(), vc.w()}), std::vector<float>({128, 255, 64, 32}));
  const pb::Vector4d& ac = m.materialfull(0).ambientcolor();
  EXPECT_EQ(std::vector<float>({ac.x(), ac.y(), ac.z(), ac.w()}), std::vector<float>({255, 64, 32, 128}));
  for (int i = 0; i < 2; ++i) {
    // Four names are written per material even if fewer textures are set. An empty string holds
    // the place of an unused layer, so the position of a name still tells its layer.
    ASSERT_EQ(m.materialfull(i).texture_size(), 4);
    EXPECT_EQ(m.meshbuffer(i).materialid(), i);
    EXPECT_TRUE(m.materialfull(i).has_shininess());
  }
  EXPECT_EQ(m.materialfull(0).texture(0), "tex/base.png");
  EXPECT_EQ(m.materialfull(0).texture(3), "");
  EXPECT_EQ(m.materialfull(1).texture(1), "");
  ASSERT_EQ(m.skeleton().joints_size(), 2);
  EXPECT_EQ(m.skeleton().joints(0).localmatrix().m_size(), 16);
  // The loops come out in name order: run is first although buildMesh added walk before it.
  EXPECT_EQ(m.loops().loops(0).name(), "run");
  mesh->drop();
}

TEST_F(TfbxFileTest, StaticMeshTakeIsNotWritten) {
  CSkinnedMesh* mesh = buildMesh();
  // The presence of this take makes the writer leave out the joints. The skeleton message itself
  // is still there but empty, and of the three loops just walk and run reach the file.
  mesh->getAnimationLoops()["trelvoDummyTakeForStaticMesh"] = std::make_pair(0, 0);
  ASSERT_TRUE(write(mesh, "s.tfbx"));
  pb::SkinnedMesh m = parseWritten("s.tfbx");
  EXPECT_TRUE(m.has_skeleton());
  EXPECT_EQ(m.skeleton().joints_size(), 0);
  ASSERT_EQ(m.loops().loops_size(), 2);
  for (int i = 0; i < 2; ++i) EXPECT_NE(m.loops().loops(i).name(), "trelvoDummyTakeForStaticMesh");
  mesh->drop();

  // A mesh whose only take is the static-mesh take is written with no loop.
  CSkinnedMesh* still = buildMesh();
  // Removes walk and run, so that the static-mesh take is the single entry left.
  still->getAnimationLoops().clear();
  still->getAnimationLoops()[vela::scene::DUMMY_TAKE_FOR_STATIC_MESH.c_str()] = std::make_pair(0, 1);
  ASSERT_TRUE(write(still, "only.tfbx"));
  EXPECT_EQ(parseWritten("only.tfbx").loops().loops_size(), 0);
  still->drop();
}

TEST_F(TfbxFileTest, UncompressedFileLoadsLikeGzip) {
  CSkinnedMesh* mesh = buildMesh();
  ASSERT_TRUE(write(mesh, "m.tfbx"));
  // Unpacks the written file and stores the same message again without gzip, so the two files
  // differ in their packing and not in their content.
  writeMessage(parseWritten("m.tfbx"), "plain.tfbx");
  CSkinnedMesh* gz = read("m.tfbx");
  CSkinnedMesh* plain = read("plain.tfbx");
  expectSameMesh(gz, plain);
  gz->drop();
  plain->drop();
  mesh->drop();
}

TEST_F(TfbxFileTest, VersionsAndUnreadableFiles) {
  // The values just outside the range 2 to 3, the two versions that other tests load successfully.
  for (int version : {1, 4}) {
    // A new logger for each version, so the messages from version 1 cannot satisfy the checks for
    // version 4.
    CapturingLogger log;
    pb::SkinnedMesh m;
    m.set_version(version);
    // The message does hold a buffer, so a count of zero after loading shows a refusal and not an
    // empty file.
    m.add_meshbuffer()->add_vertices();
    writeMessage(m, "v.tfbx");
    testing::internal::CaptureStdout();
    CSkinnedMesh* mesh = read("v.tfbx");
    // Reported through the log only, with the file's name.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(log.contains("tfbx file has invalid version number. can't load this file."));
    EXPECT_TRUE(log.contains("v.tfbx"));
    EXPECT_EQ(mesh->getMeshBufferCount(), 0u);
    mesh->drop();
  }
  CapturingLogger log;
  // Starts like gzip but continues with plain text, so the decompression fails. The length 10 is
  // the two leading bytes plus the eight characters of " garbage".
  vela_io_test::writeBytes(dir.file("junk.tfbx"), std::string("\x1f\x8b garbage", 10));
  CSkinnedMesh* mesh = read("junk.tfbx");
  EXPECT_EQ(mesh->getMeshBufferCount(), 0u);
  EXPECT_TRUE(log.contains("tfbx file could not be parsed"));
  mesh->drop();

  CSkinnedMesh* nothing = new CSkinnedMesh();
  // A missing file has to be answered with false, even with no options or attributes given.
  EXPECT_FALSE(nothing->readSkinnedMeshMessage(nullptr, nullptr, nullptr));
  nothing->drop();
}

// The normal points along +z, so a reader that flips normals gives a visibly different result.
pb::Vertex* addVertex(pb::MeshBuffer* mb, float x) {
  pb::Vertex* v = mb->add_vertices();
  v->mutable_position()->set_x(x);
  v->mutable_normal()->set_z(1.f);
  v->mutable_color()->set_x(255.f);
  return v;
}

TEST_F(TfbxFileTest, VersionTwoFilesAndAttributes) {
  pb::SkinnedMesh m;
  m.set_version(2);
  m.mutable_material()->add_texture("a.png");
  m.mutable_material()->add_texture("b.png");
  for (int b = 0; b < 2; ++b) {
    pb::MeshBuffer* mb = m.add_meshbuffer();
    addVertex(mb, 0.f);
    // Buffer 0 refers to the second texture entry and buffer 1 to none, written as -1. Both ids
    // are expected in the attributes as text, in buffer order.
    mb->set_materialid(b == 0 ? 1 : -1);
  }
  pb::AnimationLoop* first = m.mutable_loops()->add_loops();
  first->set_name("idle");
  first->set_begin(1);
  first->set_end(2);
  // A second loop with a name already taken. The first one wins, so idle stays 1 to 2 and does not
  // become 5 to 6.
  pb::AnimationLoop* dup = m.mutable_loops()->add_loops();
  dup->set_name("idle");
  dup->set_begin(5);
  dup->set_end(6);
  writeMessage(m, "v2.tfbx");
  io::CAttributes* attr = new io::CAttributes();
  CSkinnedMesh* mesh = read("v2.tfbx", attr);
  ASSERT_EQ(mesh->getMeshBufferCount(), 2u);
  // Normals in version 2 files are negated on load: (0, 0, 1) in the file arrives as (0, 0, -1).
  // The version 3 load below keeps the sign.
  EXPECT_EQ(mesh->getSkinBuffers()[0]->StandardVertices[0].Normal, core::vector3df(0, 0, -1));
  core::array<core::stringw> ids = attr->getAttributeAsArray("MaterialIds");
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_TRUE(ids[0] == L"1");
  EXPECT_TRUE(ids[1] == L"-1");
  EXPECT_EQ(attr->getAttributeAsArray("Textures").size(), 2u);
  s32 begin = 0, end = 0;
  mesh->getAnimationLoop("idle", &begin, &end);
  EXPECT_EQ(begin, 1);
  EXPECT_EQ(end, 2);
  mesh->drop();
  attr->drop();

  m.set_version(3);
  m.clear_material();
  writeMessage(m, "v3.tfbx");
  // A new attribute object, as the earlier one already holds Textures from the version 2 load.
  attr = new io::CAttributes();
  mesh = read("v3.tfbx", attr);
  EXPECT_EQ(mesh->getSkinBuffers()[0]->StandardVertices[0].Normal, core::vector3df(0, 0, 1));
  EXPECT_FALSE(attr->existsAttribute("Textures"));
  mesh->drop();
  attr->drop();
}

TEST_F(TfbxFileTest, MalformedContentIsRefusedOrDefaulted) {
  CapturingLogger log;
  pb::SkinnedMesh m;
  m.set_version(3);
  pb::MeshBuffer* good = m.add_meshbuffer();
  for (int i = 0; i < 3; ++i) addVertex(good, static_cast<float>(i));
  for (unsigned i : {0u, 1u, 2u}) good->add_indices(i);
  pb::MeshBuffer* bad = m.add_meshbuffer();
  addVertex(bad, 0.f);
  bad->add_indices(70000);
  pb::MeshBuffer* pastEnd = m.add_meshbuffer();
  addVertex(pastEnd, 0.f);
  // The smallest index that is out of range: with one vertex, 0 is the last valid value.
  pastEnd->add_indices(1);
  // One full material for three buffers, with nine texture names.
  pb::MaterialProperty* mp = m.add_materialfull();
  // The single real name sits in ninth place. All layers are expected to be null at the end, which
  // shows that the surplus name was not stored in any of them.
  for (int i = 0; i < 9; ++i) mp->add_texture(i == 8 ? "tex/base.png" : "");
  mp->mutable_diffusecolor()->set_x(300.f);  // low 8 bits: 44
  pb::Joint* j = m.mutable_skeleton()->add_joints();
  j->set_name("j");
  j->mutable_localmatrix()->add_m(5.f);  // short: identity
  pb::Weight* w = j->add_weights();
  w->set_bufferid(1);  // refused buffer: no vertex
  w->set_vertexid(0);
  w->set_strength(1.f);
  writeMessage(m, "bad.tfbx");
  CSkinnedMesh* mesh = read("bad.tfbx");
  // Refused buffers stay in the list as empty ones. Later buffers keep their numbers that way, and
  // the ids in weights and materials still mean the same buffer.
  ASSERT_EQ(mesh->getMeshBufferCount(), 3u);
  EXPECT_EQ(mesh->getSkinBuffers()[0]->getIndexCount(), 3u);
  EXPECT_EQ(mesh->getSkinBuffers()[1]->getVertexCount(), 0u);
  EXPECT_EQ(mesh->getSkinBuffers()[2]->getIndexCount(), 0u);
  // The number that ends the message is the index of the refused buffer.
  EXPECT_TRUE(log.has("tfbx file: mesh buffer refused, an index is out of range 1", ELL_ERROR));
  EXPECT_TRUE(log.has("tfbx file: mesh buffer refused, an index is out of range 2", ELL_ERROR));
  EXPECT_TRUE(log.has("Skinned Mesh: Weight vertex id too large", ELL_WARNING));
  EXPECT_TRUE(mesh->getJoints()[0]->LocalMatrix.isIdentity());
  EXPECT_EQ(mesh->getJoints()[0]->Weights.size(), 0u);
  const video::SMaterial& m0 = mesh->getSkinBuffers()[0]->Material;
  EXPECT_EQ(m0.DiffuseColor.getRed(), 44u);
  for (u32 t = 0; t < video::MATERIAL_MAX_TEXTURES; ++t) EXPECT_EQ(m0.TextureLayer[t].Texture, nullptr);
  // Buffer 1 has no material entry of its own and falls back to a default material.
  EXPECT_FALSE(mesh->getSkinBuffers()[1]->Material != video::SMaterial());
  mesh->drop();
}

TEST_F(TfbxFileTest, TexturesAreAlsoLookedUpNextToTheModel) {
  video::CImage* img = new video::CImage(video::ECF_RGB8, core::dimension2du(2, 2));
  // A real picture has to exist beside the model, since this texture is loaded from disk and not
  // registered with the driver beforehand.
  ASSERT_TRUE(driver->writeImageToFile(img, dir.wide("skin.png")));
  img->drop();
  pb::SkinnedMesh m;
  m.set_version(3);
  addVertex(m.add_meshbuffer(), 0.f);
  pb::MaterialProperty* mp = m.add_materialfull();
  // The folder in this path belongs to some other machine. The lookup falls back to the last part,
  // skin.png, in the folder of the model file.
  mp->add_texture("C:/artist/maps/skin.png");
  mp->add_texture("missing.png");
  writeMessage(m, "model.tfbx");
  CSkinnedMesh* mesh = read("model.tfbx");
  const video::ITexture* tex = mesh->getSkinBuffers()[0]->Material.TextureLayer[0].Texture;
  ASSERT_NE(tex, nullptr);
  EXPECT_EQ(vela_io_test::narrow(tex->getName().getPath().c_str()), dir.file("skin.png"));
  // A texture that cannot be found leaves its layer null and does not stop the mesh from loading.
  EXPECT_EQ(mesh->getSkinBuffers()[0]->Material.TextureLayer[1].Texture, nullptr);
  mesh->drop();
}

TEST_F(TfbxFileTest, UnwritableFileFails) {
  CapturingLogger log;
  CSkinnedMesh* mesh = buildMesh();
  EXPECT_FALSE(write(mesh, "no/such/folder/m.tfbx"));
  EXPECT_TRUE(log.contains("Could not write tfbx file"));
  // A failed write must leave the mesh intact, with its hierarchy still in place.
  EXPECT_EQ(mesh->getJointCount(), 2u);
  io::SAttributeReadWriteOptions none;
  EXPECT_FALSE(mesh->writeSkinnedMeshMessage(nullptr, &none));
  mesh->drop();
}

TEST_F(TfbxFileTest, PythonReadsTheWrittenFile) {
  // Any non-zero status skips the test, before a mesh has been created that would need dropping.
  if (std::system("/usr/bin/python3 -c 'import google.protobuf' 2>/dev/null") != 0)
    GTEST_SKIP() << "python3-protobuf is not installed (scripts/deps.sh test)";
  CSkinnedMesh* mesh = buildMesh();
  ASSERT_TRUE(write(mesh, "py.tfbx"));
  mesh->drop();
  const std::string out = dir.file("py.out");
  const std::string cmd = std::string("/usr/bin/python3 ") + TRELVO_TFBX_PY_CHECK + " " + TRELVO_PROTOC + " " +
                          TRELVO_TFBX_PROTO + " " + dir.str() + " " + dir.file("py.tfbx") + " > " + out;
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  // The colour is in the order the layout test finds for a vertex, 128 first; a material colour
  // would start with 255.
  EXPECT_EQ(vela_io_test::readBytes(out), "version 3 buffers 2 joints 2 loops 2 colour 128 255 64 32 textures 4\n");
}

}  // namespace
