// The terrain node: grids from raw samples and pictures, patches, LOD
// distances and LODs from the camera, index lists with stitched borders,
// heights, normals, texture scales, attributes, clones and the scene
// manager's add operations.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "tests/engine/EngineIoTestSupport.h"
#include "tests/engine/SceneTestSupport.h"
#include "tests/engine/TerrainTestSupport.h"
#include "engine/io/CAttributes.h"
#include "engine/io/IFileSystem.h"
#include "engine/io/IWriteFile.h"
#include "engine/scene/meshes/CDynamicMeshBuffer.h"
#include "engine/scene/manager/CSceneManager.h"
#include "engine/scene/terrain/CTerrainSceneNode.h"
#include "engine/scene/nodes/ICameraSceneNode.h"
#include "engine/scene/collision/ISceneCollisionManager.h"
#include "engine/scene/meshes/IMeshCache.h"
#include "engine/scene/manager/ISceneNodeFactory.h"
#include "engine/scene/meshes/SMesh.h"
#include "engine/video/images/CImage.h"

namespace {

using namespace vela;
using namespace vela::scene;
using vela_terrain_test::loadFloats;
using vela_terrain_test::memoryFile;

// Counts what the terrain hands the driver.
class DrawDriver : public vela_scene_test::RecordingDriver {
 public:
  explicit DrawDriver(vela_scene_test::Log* log) : RecordingDriver(log) {}
  void drawVertexPrimitiveList(const void*, u32 vertexCount, const void*, u32 primCount, video::E_VERTEX_TYPE,
                               video::E_PRIMITIVE_TYPE, video::E_INDEX_TYPE indexType) override {
    ++Draws;
    LastVertices = vertexCount;
    LastPrimitives = primCount;
    LastIndexType = indexType;
  }
  void draw3DBox(const core::aabbox3df&, video::SColor color) override {
    if (color.color == 0xFFFF0000) ++RedBoxes;
    if (color.color == 0xFFFFFFFF) ++WhiteBoxes;
  }
  int Draws = 0;
  u32 LastVertices = 0;
  u32 LastPrimitives = 0;
  video::E_INDEX_TYPE LastIndexType = video::EIT_16BIT;
  int RedBoxes = 0;
  int WhiteBoxes = 0;
};

class TerrainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    driver = new DrawDriver(&log);
    fs = io::createFileSystem();
    smgr = new CSceneManager(driver, fs, nullptr);
  }
  void TearDown() override {
    smgr->drop();
    fs->drop();
    driver->drop();
  }
  CTerrainSceneNode* terrain(s32 maxLOD = 5, s32 patchSize = 17, const core::vector3df& pos = core::vector3df(0, 0, 0),
                             const core::vector3df& scale = core::vector3df(1, 1, 1)) {
    CTerrainSceneNode* t = new CTerrainSceneNode(smgr->getRootSceneNode(), smgr, fs, -1, maxLOD, patchSize, pos,
                                                 core::vector3df(0, 0, 0), scale);
    t->drop();
    return t;
  }
  static bool loadBytes(ITerrainSceneNode* t, const std::string& bytes, s32 bits, bool isSigned = false,
                        bool isFloat = false, s32 width = 0) {
    io::IReadFile* f = memoryFile(bytes);
    const bool ok = t->loadHeightMapRaw(f, bits, isSigned, isFloat, width);
    f->drop();
    return ok;
  }
  static const IDynamicMeshBuffer* source(CTerrainSceneNode* t) {
    return static_cast<const IDynamicMeshBuffer*>(t->getMesh()->getMeshBuffer(0));
  }
  std::string pngOf(video::IImage* image, const char* name) {
    const std::string path = dir.file(name);
    io::IWriteFile* out = io::createWriteFile(dir.wide(name), false);
    EXPECT_TRUE(out && driver->writeImageToFile(image, out));
    if (out) out->drop();
    return path;
  }
  ICameraSceneNode* camera(const core::vector3df& pos, const core::vector3df& target) {
    ICameraSceneNode* cam = smgr->addCameraSceneNode(nullptr, pos, target);
    cam->setFarValue(3000.0f);
    return cam;
  }
  ISceneManager* sm() { return smgr; }
  core::array<s32> lods(CTerrainSceneNode* t) {
    core::array<s32> out;
    t->getPatchLODs(out);
    return out;
  }

  vela_io_test::TempDir dir;
  vela_io_test::CaptureLogger logger;
  vela_scene_test::Log log;
  DrawDriver* driver = nullptr;
  io::IFileSystem* fs = nullptr;
  CSceneManager* smgr = nullptr;
};

TEST_F(TerrainTest, PatchCountsLODCapsAndIndexWidths) {
  struct Case {
    u32 size;
    s32 patchSize, maxLOD;
    s32 patchCount, cappedLOD;
    bool wide;
  } cases[] = {
      {257, 17, 5, 16, 4, true},  // 66049 vertices
      {256, 17, 5, 15, 4, false},  // 65536 vertices stay 16-bit
      {300, 17, 5, 18, 4, true},  // 18 x 16 = 288 quads: the last rows are never drawn
      {10, 17, 5, 0, 4, false},   // narrower than a patch
      {33, 9, 8, 4, 3, false},  {65, 33, 8, 2, 5, false}, {129, 65, 9, 2, 6, false},
      {130, 129, 9, 1, 7, false}, {21, 20, 9, 1, 9, false},  // no cap for other patch sizes
      {5, 1, 3, 0, 3, false},                                // a one-vertex patch has no quads
  };
  for (const Case& c : cases) {
    CTerrainSceneNode* t = terrain(c.maxLOD, c.patchSize);
    ASSERT_TRUE(loadBytes(t, std::string(c.size * c.size, '\x01'), 8)) << c.size;
    EXPECT_EQ(t->getSize(), static_cast<s32>(c.size));
    EXPECT_EQ(t->getPatchCount(), c.patchCount) << c.size << " " << c.patchSize;
    EXPECT_EQ(t->getMaxLOD(), c.cappedLOD) << c.patchSize;
    EXPECT_EQ(t->getLODDistances().size(), static_cast<u32>(c.cappedLOD));
    const video::E_INDEX_TYPE kind = c.wide ? video::EIT_32BIT : video::EIT_16BIT;
    EXPECT_EQ(source(t)->getIndexType(), kind) << c.size;
    EXPECT_EQ(t->getRenderBuffer()->getIndexType(), kind) << c.size;
    EXPECT_EQ(t->getRenderBuffer()->getVertexCount(), c.size * c.size);
    EXPECT_EQ(t->getRenderBuffer()->getVertexType(), video::EVT_2TCOORDS);
    const u32 edge = c.patchSize - 1, count = static_cast<u32>(c.patchCount);
    EXPECT_EQ(t->getRenderBuffer()->getIndexCount(), edge * edge * count * count * 6);
    EXPECT_EQ(t->getType(), static_cast<ESCENE_NODE_TYPE>(MAKE_VELA_ID('t', 'e', 'r', 'r')));
    t->remove();
  }
  // Mapping hints: vertices uploaded once, indices every frame; culled per patch.
  CTerrainSceneNode* t = terrain();
  EXPECT_EQ(t->getRenderBuffer()->getHardwareMappingHint_Vertex(), EHM_STATIC);
  EXPECT_EQ(t->getRenderBuffer()->getHardwareMappingHint_Index(), EHM_DYNAMIC);
  EXPECT_EQ(t->getAutomaticCulling(), 0);
}

TEST_F(TerrainTest, RawSampleFormatsAndRefusedFiles) {
  struct Case {
    s32 bits;
    bool isSigned, isFloat;
    std::string sample;
    f32 height;
  } cases[] = {
      {8, false, false, "\xC8", 200.0f},
      {8, true, false, "\xF6", -10.0f},
      {16, false, false, std::string("\x00\x01", 2), 1.0f},  // 256 / 256
      {16, false, false, "\xFF\xFF", 65535.0f / 256.0f},
      {16, true, false, std::string("\x00\xFE", 2), -2.0f},  // -512 / 256
      {32, false, false, std::string("\x00\x00\x00\x03", 4), 3.0f},
      {32, true, false, std::string("\x00\x00\x00\xFE", 4), -2.0f},
      {32, false, true, std::string("\x00\x00\xC0\x3F", 4), 1.5f},
      {24, false, false, "abc", 0.0f},  // a sample size that is not read
      {12, false, false, "\x07", 7.0f},  // 12 bits make one byte per sample
  };
  for (const Case& c : cases) {
    CTerrainSceneNode* t = terrain();
    std::string bytes;
    for (int i = 0; i < 9; ++i) bytes += c.sample;
    ASSERT_TRUE(loadBytes(t, bytes, c.bits, c.isSigned, c.isFloat)) << c.bits;
    ASSERT_EQ(t->getSize(), 3);
    for (u32 i = 0; i < 9; ++i) EXPECT_FLOAT_EQ(source(t)->getPosition(i).Y, c.height) << c.bits << " " << i;
    EXPECT_FLOAT_EQ(t->getHeight(1.0f, 1.0f), c.height);
    EXPECT_TRUE(t->getHeightmapFile().empty());
    t->remove();
  }

  CTerrainSceneNode* t = terrain();
  EXPECT_FALSE(t->loadHeightMapRaw(nullptr));
  EXPECT_FALSE(loadBytes(t, std::string(16, 'a'), 16, false, true));  // floats need 32 bits
  // Fewer than 8 bits per sample: refused, no division by zero.
  for (s32 bits : {0, 1, 7, -8}) EXPECT_FALSE(loadBytes(t, std::string(16, 'a'), bits)) << bits;
  EXPECT_EQ(t->getMaterialCount(), 0u);
  EXPECT_FLOAT_EQ(t->getHeight(0, 0), 0.0f);  // no grid
  // A width the file cannot fill.
  EXPECT_FALSE(loadBytes(t, std::string(24, 'a'), 8, false, false, 5));
  EXPECT_TRUE(logger.contains("Error reading heightmap RAW file File is too small."));
  EXPECT_FALSE(loadBytes(t, std::string(24, 'a'), 8, false, false, -5));
  // Width 0: the largest square that fits (floor of the root), here 4 x 4 of 2-byte samples.
  ASSERT_TRUE(loadBytes(t, std::string(2 * 20, 'a'), 16));
  EXPECT_EQ(t->getSize(), 4);
  // A width from the current position on: the first 4 bytes are skipped.
  io::IReadFile* f = memoryFile(std::string(4, '\0') + std::string(9, '\x05'));
  f->seek(4);
  ASSERT_TRUE(t->loadHeightMapRaw(f, 8, false, false, 3));
  f->drop();
  EXPECT_FLOAT_EQ(source(t)->getPosition(0).Y, 5.0f);
}

// A file that claims more bytes than it delivers.
class ShortFile : public io::IReadFile {
 public:
  s32 read(void* buffer, s32 count) override {
    const s32 n = count > 3 ? 3 : count;
    std::memset(buffer, 1, static_cast<size_t>(n));
    return n;
  }
  bool seek(s64, bool) override { return true; }
  s64 getSize() const override { return 100; }
  s64 getPos() const override { return 0; }
  const io::path& getFileName() const override { return Name; }
  io::path Name = L"short.raw";
};

TEST_F(TerrainTest, ShortReadFailsAndLeavesNoGrid) {
  CTerrainSceneNode* t = terrain();
  ASSERT_TRUE(loadBytes(t, std::string(33 * 33, '\x02'), 8));
  ASSERT_EQ(t->getPatchCount(), 2);
  ShortFile* f = new ShortFile();
  EXPECT_FALSE(t->loadHeightMapRaw(f, 8, false, false, 10));
  f->drop();
  EXPECT_TRUE(logger.contains("Error reading heightmap RAW file."));
  EXPECT_EQ(t->getMaterialCount(), 0u);
  EXPECT_EQ(t->getPatchCount(), 0);
  EXPECT_EQ(t->getRenderBuffer()->getVertexCount(), 0u);
  core::array<u32> indices;
  EXPECT_EQ(t->getIndicesForPatch(indices, 0, 0, 0), -1);
  camera(core::vector3df(5, 5, 5), core::vector3df(10, 0, 10));
  driver->Draws = 0;
  smgr->drawAll();
  EXPECT_EQ(driver->Draws, 0);
}

TEST_F(TerrainTest, PictureGreyValuesRowsAndNames) {
  // Row r of the grid reads picture column size - 1 - r; column c reads line c.
  video::CImage* image = new video::CImage(video::ECF_RGBA8, core::dimension2du(4, 4));
  image->fill(video::SColor(255, 0, 0, 0));
  image->setPixel(3, 0, video::SColor(255, 100, 50, 200));  // grid (0, 0)
  image->setPixel(0, 2, video::SColor(255, 255, 255, 255));  // grid (3, 2)
  image->setPixel(1, 3, video::SColor(255, 10, 0, 0));       // grid (2, 3)
  const std::string path = pngOf(image, "h.png");
  image->drop();
  CTerrainSceneNode* t = terrain();
  io::IReadFile* f = fs->createAndOpenFile(io::fromNativePath(path.c_str()));
  ASSERT_NE(f, nullptr);
  ASSERT_TRUE(t->loadHeightMap(f, video::SColor(0xFF102030)));
  EXPECT_EQ(t->getHeightmapFile(), f->getFileName());
  f->drop();
  ASSERT_EQ(t->getSize(), 4);
  EXPECT_NEAR(source(t)->getPosition(0).Y, 0.3 * 100 + 0.59 * 50 + 0.11 * 200, 1e-4);
  EXPECT_NEAR(source(t)->getPosition(3 * 4 + 2).Y, 255.0, 1e-3);
  EXPECT_NEAR(source(t)->getPosition(2 * 4 + 3).Y, 3.0, 1e-4);
  EXPECT_FLOAT_EQ(source(t)->getPosition(1).Y, 0.0f);
  // Positions are the grid coordinates, texture coordinates (1 - r / 3, c / 3) in both pairs.
  const video::S3DVertex2TCoords& v =
      static_cast<const video::S3DVertex2TCoords&>(source(t)->getVertexBuffer()[2 * 4 + 1]);
  EXPECT_FLOAT_EQ(v.Pos.X, 2.0f);
  EXPECT_FLOAT_EQ(v.Pos.Z, 1.0f);
  EXPECT_NEAR(v.TCoords.X, 1.0f / 3.0f, 1e-6);
  EXPECT_NEAR(v.TCoords.Y, 1.0f / 3.0f, 1e-6);
  EXPECT_EQ(v.TCoords2, v.TCoords);
  EXPECT_EQ(v.Color.color, 0xFF102030u);
  EXPECT_TRUE(logger.contains("Generated terrain data (4x4) in "));

  // A picture shorter than it is wide: the rows past its lines are 0.
  video::CImage* flat = new video::CImage(video::ECF_RGBA8, core::dimension2du(6, 2));
  flat->fill(video::SColor(255, 40, 40, 40));
  const std::string wide = pngOf(flat, "wide.png");
  flat->drop();
  f = fs->createAndOpenFile(io::fromNativePath(wide.c_str()));
  ASSERT_TRUE(t->loadHeightMap(f));
  f->drop();
  EXPECT_EQ(t->getSize(), 6);
  EXPECT_NEAR(source(t)->getPosition(1).Y, 40.0, 1e-3);
  EXPECT_FLOAT_EQ(source(t)->getPosition(5).Y, 0.0f);

  // Not a picture.
  io::IReadFile* junk = memoryFile("not a picture", L"junk.png");
  EXPECT_FALSE(t->loadHeightMap(junk));
  junk->drop();
  EXPECT_TRUE(logger.contains("Unable to load heightmap."));
  EXPECT_EQ(t->getMaterialCount(), 0u);
  EXPECT_FALSE(t->loadHeightMap(nullptr));
}

TEST_F(TerrainTest, PictureOf257PixelsSwitchesTo32BitIndices) {
  video::CImage* image = new video::CImage(video::ECF_RGBA8, core::dimension2du(257, 257));
  image->fill(video::SColor(255, 9, 9, 9));
  const std::string path = pngOf(image, "big.png");
  image->drop();
  ITerrainSceneNode* t = sm()->addTerrainSceneNode(io::fromNativePath(path.c_str()), nullptr, -1,
                                                   core::vector3df(0, 0, 0), core::vector3df(0, 0, 0),
                                                   core::vector3df(1, 1, 1), video::SColor(0xFFFFFFFF), 5, 17);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->getRenderBuffer()->getIndexType(), video::EIT_32BIT);
  EXPECT_EQ(t->getMesh()->getMeshBuffer(0)->getIndexType(), video::EIT_32BIT);
  EXPECT_NEAR(t->getHeight(128.5f, 30.25f), 9.0, 1e-3);
  // All patches at LOD 0 from close by: every quad of the 16 x 16 patches, drawn with 32-bit indices.
  camera(core::vector3df(128, 400, 128), core::vector3df(128, 0, 129));
  for (s32 i = 0; i < 4; ++i) t->setLODDistance(i, 1e6);
  smgr->drawAll();
  EXPECT_EQ(t->getIndexCount(), 256u * 256u * 6u);
  EXPECT_EQ(driver->LastIndexType, video::EIT_32BIT);
  EXPECT_EQ(driver->LastPrimitives, 256u * 256u * 2u);
  EXPECT_EQ(driver->LastVertices, 257u * 257u);
  // Nearer distances and a camera move: every patch drops to the coarsest level.
  for (s32 i = 0; i < 4; ++i) t->setLODDistance(i, 10.0 * (i + 1));
  smgr->getActiveCamera()->setPosition(core::vector3df(128, 380, 128));
  smgr->drawAll();
  EXPECT_EQ(t->getIndexCount(), 16u * 16u * 2u * 2u * 6u);
  EXPECT_EQ(driver->LastPrimitives, 16u * 16u * 2u * 2u * 2u);
}

TEST_F(TerrainTest, LODDistanceTable) {
  // Squared distances (patch size x k)^2 x scale X x scale Z, k = 1, 2, 4, 5, 7, 8, 10.
  CTerrainSceneNode* t = terrain(5, 17);
  ASSERT_TRUE(loadBytes(t, std::string(33 * 33, '\0'), 8));
  const f64 want[] = {289, 1156, 4624, 7225};
  ASSERT_EQ(t->getLODDistances().size(), 4u);
  for (u32 i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(t->getLODDistances()[i], want[i]);
  t->setScale(core::vector3df(2, 1, 3));
  for (u32 i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(t->getLODDistances()[i], want[i] * 6);

  CTerrainSceneNode* seven = terrain(7, 20);
  ASSERT_TRUE(loadBytes(seven, std::string(39 * 39, '\0'), 8));
  const int k[] = {1, 2, 4, 5, 7, 8, 10};
  ASSERT_EQ(seven->getLODDistances().size(), 7u);
  for (u32 i = 0; i < 7; ++i) EXPECT_DOUBLE_EQ(seven->getLODDistances()[i], 400.0 * k[i] * k[i]);

  // An invalid level is refused but still stops the automatic distances.
  EXPECT_FALSE(t->setLODDistance(4, 10));
  EXPECT_FALSE(t->setLODDistance(-1, 10));
  t->setScale(core::vector3df(1, 1, 1));
  for (u32 i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(t->getLODDistances()[i], want[i] * 6);
  EXPECT_TRUE(t->setLODDistance(2, 10));
  EXPECT_DOUBLE_EQ(t->getLODDistances()[2], 100.0);
  EXPECT_DOUBLE_EQ(t->getLODDistances()[3], want[3] * 6);
}

TEST_F(TerrainTest, LODDistancesSetBeforeLoadingKeepOneEntryPerLevel) {
  // Before a load the table is empty and MaxLOD is still uncapped (6); the
  // load caps it to 4. The table always has one entry per level.
  CTerrainSceneNode* t = terrain(6, 17);
  EXPECT_TRUE(t->setLODDistance(5, 3.0));
  EXPECT_TRUE(t->setLODDistance(1, 2.0));
  ASSERT_EQ(t->getLODDistances().size(), 6u);
  ASSERT_TRUE(loadBytes(t, std::string(129 * 129, '\0'), 8));
  ASSERT_EQ(t->getMaxLOD(), 4);
  ASSERT_EQ(t->getLODDistances().size(), 4u);
  EXPECT_DOUBLE_EQ(t->getLODDistances()[0], 289.0);
  EXPECT_DOUBLE_EQ(t->getLODDistances()[1], 4.0);
  EXPECT_DOUBLE_EQ(t->getLODDistances()[3], 7225.0);
  // The LOD update reads only those entries; far away every patch gets the last level.
  camera(core::vector3df(64, 2000, 64), core::vector3df(64, 0, 65));
  smgr->drawAll();
  for (s32 lod : lods(t)) EXPECT_EQ(lod, 3);
  // An invalid level on a fresh node: refused, the table is still filled at load.
  CTerrainSceneNode* u = terrain(5, 17);
  EXPECT_FALSE(u->setLODDistance(9, 1.0));
  ASSERT_TRUE(loadBytes(u, std::string(33 * 33, '\0'), 8));
  EXPECT_EQ(u->getLODDistances().size(), 4u);
}

TEST_F(TerrainTest, PatchLODsFollowTheCamera) {
  // 129 x 129, 8 x 8 patches of 16 quads, flat at height 0. Patch (i, j) has
  // its centre at (8 + 16 i, 0, 8 + 16 j).
  CTerrainSceneNode* t = terrain(5, 17);
  ASSERT_TRUE(loadBytes(t, std::string(129 * 129, '\0'), 8));
  ICameraSceneNode* cam = camera(core::vector3df(8, 1, 40), core::vector3df(8, 1, 1000));
  smgr->drawAll();
  core::array<s32> l = lods(t);
  ASSERT_EQ(l.size(), 64u);
  struct Case {
    int i, j, lod;
  } cases[] = {
      {0, 0, -1}, {7, 1, -1},  // behind the camera: outside the view's box
      {0, 2, 0},  {2, 2, 0},   // squared distance 1 and 1025
      {3, 2, 1},  {4, 2, 1},   // 2305, 4097
      {5, 2, 2},  {6, 2, 3},   // 6401, 9217
      {7, 7, 3},  {0, 3, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(l[c.i * 8 + c.j], c.lod) << c.i << "," << c.j;
  // Indices drawn: (16 / 2^lod)^2 x 6 per drawn patch.
  u32 want = 0;
  for (s32 lod : l)
    if (lod >= 0) want += (16u >> lod) * (16u >> lod) * 6u;
  EXPECT_EQ(t->getIndexCount(), want);
  EXPECT_EQ(driver->LastPrimitives * 3, want);
  // The render buffer's index list goes back to its full size after drawing.
  EXPECT_EQ(t->getRenderBuffer()->getIndexCount(), 16u * 16u * 64u * 6u);

  // Below the movement delta (10) nothing is recomputed.
  t->setPatchLOD(0, 2, 3);
  cam->setPosition(core::vector3df(12, 1, 40));
  cam->setTarget(core::vector3df(12, 1, 1000));
  smgr->drawAll();
  EXPECT_EQ(lods(t)[2], 3);
  // Past it, every patch is recomputed.
  cam->setPosition(core::vector3df(8, 1, 52));
  cam->setTarget(core::vector3df(8, 1, 1000));
  smgr->drawAll();
  l = lods(t);
  EXPECT_EQ(l[2], -1);  // column 2 (z 32..48) is behind the camera now
  EXPECT_EQ(l[3], 0);
  // A smaller delta makes small moves count.
  t->setPatchLOD(0, 3, 2);
  t->setCameraMovementDelta(1.0f);
  cam->setPosition(core::vector3df(8, 1, 50));
  smgr->drawAll();
  EXPECT_EQ(lods(t)[3], 0);
  // Turning and zooming count as well.
  t->setPatchLOD(0, 3, 2);
  cam->setTarget(core::vector3df(100, 1, 1000));
  smgr->drawAll();
  EXPECT_EQ(lods(t)[3], 0);
  t->setPatchLOD(0, 3, 2);
  cam->setFOV(cam->getFOV() + 0.2f);
  smgr->drawAll();
  EXPECT_EQ(lods(t)[3], 0);
  // A transformation forces the next update even without a move.
  t->setPatchLOD(0, 3, 2);
  smgr->drawAll();
  EXPECT_EQ(lods(t)[3], 2);
  t->setPosition(core::vector3df(0, 0, 0));
  smgr->drawAll();
  EXPECT_EQ(lods(t)[3], 0);
  // Far away, every patch at the coarsest level.
  cam->setPosition(core::vector3df(64, 2000, 64));
  cam->setTarget(core::vector3df(64, 0, 65));
  smgr->drawAll();
  for (s32 lod : lods(t)) EXPECT_EQ(lod, 3);
  EXPECT_EQ(t->getIndexCount(), 64u * 2u * 2u * 6u);
  // Hidden: nothing registered, nothing drawn.
  t->setVisible(false);
  driver->Draws = 0;
  smgr->drawAll();
  EXPECT_EQ(driver->Draws, 0);
}

TEST_F(TerrainTest, IndexListsAndStitchedBorders) {
  // 33 x 33: 2 x 2 patches of 16 quads.
  CTerrainSceneNode* t = terrain(5, 17);
  ASSERT_TRUE(loadBytes(t, std::string(33 * 33, '\0'), 8));
  core::array<u32> idx;
  // The first quad of patch (0, 0): i12, i11, i22, i22, i11, i21.
  ASSERT_EQ(t->getIndicesForPatch(idx, 0, 0, 0), 16 * 16 * 6);
  EXPECT_EQ(idx.size(), 17u * 17u * 6u);
  const u32 first[] = {33, 0, 34, 34, 0, 1};
  for (u32 i = 0; i < 6; ++i) EXPECT_EQ(idx[i], first[i]);
  // Patch (1, 0) starts at row 16, patch (0, 1) at column 16.
  t->getIndicesForPatch(idx, 1, 0, 3);
  const u32 coarse[] = {24 * 33, 16 * 33, 24 * 33 + 8, 24 * 33 + 8, 16 * 33, 16 * 33 + 8};
  for (u32 i = 0; i < 6; ++i) EXPECT_EQ(idx[i], coarse[i]);
  struct Count {
    s32 lod, indices;
  } counts[] = {{0, 1536}, {1, 384}, {2, 96}, {3, 24}};
  for (const Count& c : counts) EXPECT_EQ(t->getIndicesForPatch(idx, 0, 1, c.lod), c.indices) << c.lod;
  // Refusals: -1 for a patch or LOD out of range, -2 for a patch not drawn.
  struct Bad {
    s32 x, z, lod, result;
  } bad[] = {{-1, 0, 0, -1}, {2, 0, 0, -1}, {0, 2, 0, -1}, {0, 0, -2, -1}, {0, 0, 4, -1}};
  for (const Bad& b : bad) EXPECT_EQ(t->getIndicesForPatch(idx, b.x, b.z, b.lod), b.result);
  t->setPatchLOD(1, 1, -1);
  EXPECT_EQ(t->getIndicesForPatch(idx, 1, 1, -1), -2);

  // Neighbours at LOD 0 and 2: the LOD-0 patch's shared border snaps to every fourth vertex.
  t->setPatchLOD(0, 0, 0);
  t->setPatchLOD(0, 1, 2);
  t->setPatchLOD(1, 0, 0);
  t->setPatchLOD(1, 1, 0);
  auto column16 = [&](s32 x, s32 z, s32 lod, u32 firstRow, u32 lastRow) {
    std::set<u32> rows;
    const s32 n = t->getIndicesForPatch(idx, x, z, lod);
    for (s32 i = 0; i < n; ++i) {
      const u32 r = idx[static_cast<u32>(i)] / 33, c = idx[static_cast<u32>(i)] % 33;
      if (c == 16 && r >= firstRow && r <= lastRow) rows.insert(r);
    }
    return rows;
  };
  const std::set<u32> coarseRows = {0, 4, 8, 12, 16};
  EXPECT_EQ(column16(0, 1, -1, 0, 16), coarseRows);  // the LOD-2 patch's own border
  EXPECT_EQ(column16(0, 0, -1, 0, 16), coarseRows);  // stitched: no crack
  EXPECT_EQ(column16(1, 0, -1, 16, 32).size(), 17u);  // neighbours at the same LOD keep every vertex
  // A given LOD sets every patch to it for the build: no stitching, and the LODs come back.
  EXPECT_EQ(column16(0, 0, 0, 0, 16).size(), 17u);
  core::array<s32> l = lods(t);
  EXPECT_EQ(l[1], 2);
  EXPECT_EQ(l[3], 0);
  // The render list stitches the same way.
  t->buildRenderIndices();
  EXPECT_EQ(t->getIndexCount(), 3u * 1536u + 96u);
  const IMeshBuffer* rb = t->getRenderBuffer();
  std::set<u32> rendered;
  for (u32 i = 0; i < 1536; ++i) {
    const u32 v = rb->getIndexType() == video::EIT_16BIT ? rb->getIndices()[i] : 0;
    if (v % 33 == 16 && v / 33 <= 16) rendered.insert(v / 33);
  }
  EXPECT_EQ(rendered, coarseRows);
  // Out-of-grid patches are ignored, and huge LODs stay one quad per patch.
  t->setPatchLOD(5, 0, 1);
  t->setPatchLOD(0, 0, 40);
  t->buildRenderIndices();
  EXPECT_EQ(t->getIndexCount(), 2u * 1536u + 96u + 6u);
  EXPECT_EQ(t->getPatchBoundingBox(9, 9), t->getBoundingBox());
}

TEST_F(TerrainTest, MeshBufferForLOD) {
  CTerrainSceneNode* t = terrain(5, 17, core::vector3df(100, 50, 100), core::vector3df(2, 2, 2));
  ASSERT_TRUE(loadFloats(t, 33, [](u32 r, u32 c) { return static_cast<f32>(r + 2 * c); }));
  CDynamicMeshBuffer mb(video::EVT_STANDARD, video::EIT_32BIT);
  t->getMeshBufferForLOD(mb, 1);
  ASSERT_EQ(mb.getVertexCount(), 33u * 33u);
  EXPECT_EQ(mb.getVertexType(), video::EVT_STANDARD);
  EXPECT_EQ(mb.getIndexType(), video::EIT_16BIT);  // the render buffer's kind
  EXPECT_EQ(mb.getIndexCount(), 4u * 8u * 8u * 6u);
  EXPECT_EQ(mb.getPosition(33 * 4 + 5), core::vector3df(4, 14, 5));  // untransformed
  // The LOD is clamped; vertices of other kinds are converted.
  CDynamicMeshBuffer tangents(video::EVT_TANGENTS, video::EIT_16BIT);
  t->getMeshBufferForLOD(tangents, 99);
  EXPECT_EQ(tangents.getIndexCount(), 4u * 2u * 2u * 6u);
  EXPECT_EQ(tangents.getPosition(40), core::vector3df(1, 1 + 14, 7));
  // A second call appends: indices refer to the appended vertices.
  t->getMeshBufferForLOD(tangents, 3);
  ASSERT_EQ(tangents.getVertexCount(), 2u * 33u * 33u);
  EXPECT_EQ(tangents.getIndexBuffer()[96], tangents.getIndexBuffer()[0] + 33u * 33u);
  EXPECT_EQ(tangents.getIndexType(), video::EIT_16BIT);  // 2 x 1089 vertices still fit 16 bits
}

TEST_F(TerrainTest, HeightQueries) {
  // The plane 2 r + 3 c: exact on both triangles of every quad.
  CTerrainSceneNode* t = terrain(5, 17, core::vector3df(10, 5, 20), core::vector3df(2, 0.5f, 4));
  ASSERT_TRUE(loadFloats(t, 9, [](u32 r, u32 c) { return 2.0f * r + 3.0f * c; }));
  auto plane = [](f32 x, f32 z) { return (2.0f * (x - 10) / 2 + 3.0f * (z - 20) / 4) * 0.5f + 5; };
  struct Case {
    f32 x, z;
  } inside[] = {{10, 20}, {12, 24}, {13, 26}, {11.5f, 22.5f}, {25.9f, 51.9f}, {17.2f, 33.3f}};
  for (const Case& c : inside) EXPECT_NEAR(t->getHeight(c.x, c.z), plane(c.x, c.z), 1e-4) << c.x << " " << c.z;
  // Outside the grid (grid X, Z must lie in 0 .. 7).
  const Case outside[] = {{9.9f, 22}, {12, 19.9f}, {26, 22}, {12, 52}, {1e30f, 0}};
  for (const Case& c : outside) EXPECT_FLOAT_EQ(t->getHeight(c.x, c.z), -999999.9f) << c.x << " " << c.z;

  // Two triangles per quad: a at (0,0), b (1,0), c (0,1), d (1,1).
  CTerrainSceneNode* q = terrain();
  ASSERT_TRUE(loadFloats(q, 2, [](u32 r, u32 c) { return r == 0 ? (c == 0 ? 0.0f : 2.0f) : (c == 0 ? 1.0f : 10.0f); }));
  EXPECT_FLOAT_EQ(q->getHeight(0.75f, 0.25f), 3.0f);  // fz < fx: a + (b - a) fx + (d - b) fz
  EXPECT_FLOAT_EQ(q->getHeight(0.25f, 0.75f), 3.5f);  // else:    a + (d - c) fx + (c - a) fz
  EXPECT_FLOAT_EQ(q->getHeight(0.5f, 0.5f), 5.0f);   // the diagonal
  EXPECT_FLOAT_EQ(q->getHeight(0.0f, 0.0f), 0.0f);
  // A zero scale gives no grid cell rather than an undefined conversion.
  q->setScale(core::vector3df(0, 1, 0));
  EXPECT_FLOAT_EQ(q->getHeight(0.0f, 0.0f), -999999.9f);
}

TEST_F(TerrainTest, NormalsAndSmoothing) {
  // Flat: up everywhere, the corners included.
  CTerrainSceneNode* t = terrain();
  ASSERT_TRUE(loadFloats(t, 5, [](u32, u32) { return 3.0f; }));
  for (u32 i = 0; i < 25; ++i) EXPECT_TRUE(source(t)->getNormal(i).equals(core::vector3df(0, 1, 0), 1e-6f)) << i;
  // A tilted plane h = 0.5 r: its normal everywhere.
  ASSERT_TRUE(loadFloats(t, 5, [](u32 r, u32) { return 0.5f * r; }));
  core::vector3df n(-0.5f, 1, 0);
  n.normalize();
  for (u32 i = 0; i < 25; ++i) EXPECT_TRUE(source(t)->getNormal(i).equals(n, 1e-5f)) << i;
  EXPECT_TRUE(t->getRenderBuffer()->getNormal(12).equals(n, 1e-5f));
  // Scaling recomputes the render normals from the scaled grid.
  t->setScale(core::vector3df(1, 4, 1));
  core::vector3df steep(-2, 1, 0);
  steep.normalize();
  EXPECT_TRUE(t->getRenderBuffer()->getNormal(12).equals(steep, 1e-5f));
  // One vertex: no triangle, up.
  ASSERT_TRUE(loadFloats(t, 1, [](u32, u32) { return 1.0f; }));
  EXPECT_EQ(source(t)->getNormal(0), core::vector3df(0, 1, 0));

  // Smoothing in place, row by row: later vertices see smoothed neighbours; borders stay.
  auto h = [](u32 r, u32 c) { return static_cast<f32>(r * 4 + c) * static_cast<f32>(r * 4 + c); };
  ASSERT_TRUE(loadFloats(t, 4, h, 1));
  const f32 s11 = (h(1, 0) + h(1, 2) + h(0, 1) + h(2, 1)) * 0.25f;
  const f32 s12 = (s11 + h(1, 3) + h(0, 2) + h(2, 2)) * 0.25f;
  const f32 s21 = (h(2, 0) + h(2, 2) + s11 + h(3, 1)) * 0.25f;
  const f32 s22 = (s21 + h(2, 3) + s12 + h(3, 2)) * 0.25f;
  EXPECT_FLOAT_EQ(source(t)->getPosition(5).Y, s11);
  EXPECT_FLOAT_EQ(source(t)->getPosition(6).Y, s12);
  EXPECT_FLOAT_EQ(source(t)->getPosition(9).Y, s21);
  EXPECT_FLOAT_EQ(source(t)->getPosition(10).Y, s22);
  EXPECT_FLOAT_EQ(source(t)->getPosition(0).Y, h(0, 0));
  EXPECT_FLOAT_EQ(source(t)->getPosition(7).Y, h(1, 3));
  ASSERT_TRUE(loadFloats(t, 4, h, -3));
  EXPECT_FLOAT_EQ(source(t)->getPosition(5).Y, h(1, 1));
}

TEST_F(TerrainTest, TransformationsMoveTheRenderVertices) {
  CTerrainSceneNode* t = terrain(5, 17, core::vector3df(10, 20, 30), core::vector3df(2, 3, 4));
  ASSERT_TRUE(loadFloats(t, 17, [](u32 r, u32 c) { return static_cast<f32>((r + c) % 3); }));
  const IMeshBuffer* rb = t->getRenderBuffer();
  EXPECT_EQ(rb->getPosition(17 * 2 + 5), core::vector3df(2 * 2 + 10, 3 * 1 + 20, 4 * 5 + 30));
  EXPECT_EQ(t->getPosition(), core::vector3df(10, 20, 30));
  // The node draws with identity: the base transformation is left as constructed.
  EXPECT_EQ(t->getBoundingBox().MinEdge, core::vector3df(10, 20, 30));
  EXPECT_EQ(t->getBoundingBox().MaxEdge, core::vector3df(42, 26, 94));
  EXPECT_EQ(t->getTerrainCenter(), core::vector3df(26, 23, 62));
  EXPECT_EQ(t->getPatchBoundingBox(0, 0), t->getBoundingBox());
  // A rotation of 180 degrees about Y around the centre maps the box onto itself.
  t->setRotation(core::vector3df(0, 180, 0));
  EXPECT_TRUE(rb->getPosition(0).equals(core::vector3df(42, 20, 94), 1e-3f));
  EXPECT_EQ(t->getRotation(), core::vector3df(0, 180, 0));
  // A pivot of one's own turns about that point.
  t->setRotation(core::vector3df(0, 0, 0));
  t->setRotationPivot(core::vector3df(10, 0, 30));
  t->setRotation(core::vector3df(0, 90, 0));
  EXPECT_EQ(t->getRotationPivot(), core::vector3df(10, 0, 30));
  const core::vector3df p = rb->getPosition(17 * 16);  // grid (16, 0): 32 along X before turning
  EXPECT_NEAR(std::fabs(p.Z - 30.0f), 32.0, 1e-3);
  EXPECT_NEAR(p.X, 10.0, 1e-3);
  EXPECT_NEAR(p.Y, 23.0, 1e-3);
}

TEST_F(TerrainTest, MovedTerrainBoxAndPickingSeeTheWorldVerticesOnce) {
  CTerrainSceneNode* t = terrain(5, 17, core::vector3df(100, 0, 100));
  ASSERT_TRUE(loadFloats(t, 17, [](u32 r, u32 c) { return static_cast<f32>((r + c) % 3); }));
  ISceneCollisionManager* coll = smgr->getSceneCollisionManager();
  ASSERT_NE(coll, nullptr);
  for (const core::vector3df& at : {core::vector3df(100, 0, 100), core::vector3df(300, 5, -50)}) {
    t->setPosition(at);
    t->updateAbsolutePosition();
    const IMeshBuffer* rb = t->getRenderBuffer();
    core::aabbox3df world(rb->getPosition(0));
    for (u32 i = 1; i < rb->getVertexCount(); ++i) world.addInternalPoint(rb->getPosition(i));
    const core::aabbox3df got = t->getTransformedBoundingBox();
    EXPECT_EQ(got.MinEdge, world.MinEdge) << at.X;
    EXPECT_EQ(got.MaxEdge, world.MaxEdge) << at.X;
    // A ray straight down through the middle of the world box picks the terrain.
    const core::vector3df mid = world.getCenter();
    const core::line3d<f32> ray(mid.X, 1000.f, mid.Z, mid.X, -1000.f, mid.Z);
    EXPECT_EQ(coll->getNodeOnRay(ray), t) << at.X;
    // One just outside it does not.
    const core::line3d<f32> miss(world.MaxEdge.X + 1.f, 1000.f, mid.Z, world.MaxEdge.X + 1.f, -1000.f, mid.Z);
    EXPECT_EQ(coll->getNodeOnRay(miss), nullptr) << at.X;
  }
}

TEST_F(TerrainTest, TextureScales) {
  CTerrainSceneNode* t = terrain();
  ASSERT_TRUE(loadFloats(t, 5, [](u32, u32) { return 0.0f; }));
  auto coords = [&](u32 i) { return static_cast<const video::S3DVertex2TCoords&>(
                                 static_cast<IDynamicMeshBuffer*>(t->getRenderBuffer())->getVertexBuffer()[i]); };
  t->scaleTexture(2.0f);
  EXPECT_FLOAT_EQ(coords(3 * 5 + 1).TCoords.X, 1.0f - 1.5f);
  EXPECT_FLOAT_EQ(coords(3 * 5 + 1).TCoords.Y, 0.5f);
  EXPECT_EQ(coords(3 * 5 + 1).TCoords2, coords(3 * 5 + 1).TCoords);  // second scale 0: same as the first
  t->scaleTexture(2.0f, 4.0f);
  EXPECT_FLOAT_EQ(coords(3 * 5 + 1).TCoords2.X, 1.0f - 3.0f);
  EXPECT_FLOAT_EQ(coords(3 * 5 + 1).TCoords2.Y, 1.0f);
  EXPECT_FLOAT_EQ(t->getTextureScale1(), 2.0f);
  EXPECT_FLOAT_EQ(t->getTextureScale2(), 4.0f);
  // The source keeps its own coordinates.
  EXPECT_FLOAT_EQ(source(t)->getTCoords(3 * 5 + 1).X, 1.0f - 0.75f);
}

TEST_F(TerrainTest, AttributesBothWaysAndNoSecondLoad) {
  video::CImage* image = new video::CImage(video::ECF_RGBA8, core::dimension2du(17, 17));
  image->fill(video::SColor(255, 20, 20, 20));
  const std::string path = pngOf(image, "hm.png");
  image->drop();
  ITerrainSceneNode* t = sm()->addTerrainSceneNode(io::fromNativePath(path.c_str()));
  ASSERT_NE(t, nullptr);
  t->scaleTexture(3.0f, 5.0f);
  t->setName("ground");
  io::CAttributes a;
  t->serializeAttributes(&a);
  const u32 n = a.getAttributeCount();
  ASSERT_GE(n, 3u);
  EXPECT_STREQ(a.getAttributeName(0), "Name");
  EXPECT_STREQ(a.getAttributeName(static_cast<s32>(n - 3)), "Heightmap");
  EXPECT_STREQ(a.getAttributeName(static_cast<s32>(n - 2)), "TextureScale1");
  EXPECT_STREQ(a.getAttributeName(static_cast<s32>(n - 1)), "TextureScale2");
  EXPECT_FLOAT_EQ(a.getAttributeAsFloat("TextureScale2"), 5.0f);

  // A fresh node reads the height map through the file system.
  CTerrainSceneNode* fresh = terrain();
  fresh->deserializeAttributes(&a);
  EXPECT_EQ(fresh->getSize(), 17);
  EXPECT_FLOAT_EQ(fresh->getTextureScale1(), 3.0f);
  EXPECT_STREQ(fresh->getName(), "ground");
  io::CAttributes b;
  fresh->serializeAttributes(&b);
  ASSERT_EQ(b.getAttributeCount(), n);
  for (u32 i = 0; i < n; ++i) {
    EXPECT_STREQ(a.getAttributeName(static_cast<s32>(i)), b.getAttributeName(static_cast<s32>(i)));
    EXPECT_EQ(a.getAttributeAsString(static_cast<s32>(i)), b.getAttributeAsString(static_cast<s32>(i))) << i;
  }
  // The same set again, or the name as first given: no second load.
  const IMeshBuffer* loaded = fresh->getMesh()->getMeshBuffer(0);
  fresh->deserializeAttributes(&a);
  EXPECT_EQ(fresh->getMesh()->getMeshBuffer(0), loaded);
  io::CAttributes relative;
  relative.addString("Heightmap", dir.wide("./sub/../hm.png").c_str());
  fresh->deserializeAttributes(&relative);
  EXPECT_EQ(fresh->getMesh()->getMeshBuffer(0), loaded);
  // Zero scales read as 1.
  EXPECT_FLOAT_EQ(fresh->getTextureScale1(), 1.0f);
  EXPECT_FLOAT_EQ(fresh->getTextureScale2(), 1.0f);
  // A name that does not open is logged and changes nothing.
  io::CAttributes missing;
  missing.addString("Heightmap", L"/nowhere/missing.png");
  fresh->deserializeAttributes(&missing);
  EXPECT_TRUE(logger.contains("could not open heightmap /nowhere/missing.png"));
  EXPECT_EQ(fresh->getMesh()->getMeshBuffer(0), loaded);
}

TEST_F(TerrainTest, SceneFileRoundTrip) {
  video::CImage* image = new video::CImage(video::ECF_RGBA8, core::dimension2du(33, 33));
  image->fill(video::SColor(255, 30, 30, 30));
  const std::string path = pngOf(image, "scene.png");
  image->drop();
  ITerrainSceneNode* t = sm()->addTerrainSceneNode(io::fromNativePath(path.c_str()), nullptr, 4,
                                                   core::vector3df(5, 6, 7), core::vector3df(0, 0, 0),
                                                   core::vector3df(2, 3, 2));
  ASSERT_NE(t, nullptr);
  t->setName("ground");
  t->getMaterial(0).Wireframe = true;
  t->scaleTexture(8.0f);
  ASSERT_TRUE(smgr->saveScene(dir.wide("terrain.xml")));
  smgr->clear();
  ASSERT_TRUE(smgr->loadScene(dir.wide("terrain.xml")));
  CTerrainSceneNode* back = static_cast<CTerrainSceneNode*>(smgr->getSceneNodeFromName("ground"));
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->getType(), ESNT_TERRAIN);
  EXPECT_EQ(back->getSize(), 33);
  EXPECT_EQ(back->getPosition(), core::vector3df(5, 6, 7));
  EXPECT_NEAR(back->getHeight(15.0f, 17.0f), 30.0 * 3 + 6, 1e-3);
  EXPECT_FLOAT_EQ(back->getTextureScale1(), 8.0f);
  ASSERT_EQ(back->getMaterialCount(), 1u);
  EXPECT_TRUE(back->getMaterial(0).Wireframe);
}

TEST_F(TerrainTest, CloneReloadsTheHeightMap) {
  video::CImage* image = new video::CImage(video::ECF_RGBA8, core::dimension2du(33, 33));
  image->fill(video::SColor(255, 0, 0, 0));
  image->setPixel(32, 0, video::SColor(255, 50, 50, 50));
  const std::string path = pngOf(image, "c.png");
  image->drop();
  ITerrainSceneNode* t = sm()->addTerrainSceneNode(io::fromNativePath(path.c_str()), nullptr, 7,
                                                   core::vector3df(1, 2, 3), core::vector3df(0, 0, 0),
                                                   core::vector3df(2, 2, 2));
  ASSERT_NE(t, nullptr);
  t->getMaterial(0).Wireframe = true;
  t->scaleTexture(4.0f);
  CTerrainSceneNode* c = static_cast<CTerrainSceneNode*>(t->clone());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->getParent(), smgr->getRootSceneNode());
  EXPECT_EQ(c->getID(), 7);
  EXPECT_EQ(c->getSize(), 33);
  EXPECT_EQ(c->getMaxLOD(), 4);
  EXPECT_EQ(c->getPosition(), core::vector3df(1, 2, 3));
  EXPECT_FLOAT_EQ(c->getHeight(1.0f, 3.0f), 50.0f * 2 + 2);
  EXPECT_FLOAT_EQ(c->getTextureScale1(), 4.0f);
  EXPECT_TRUE(c->getMaterial(0).Wireframe);
  c->remove();
}

TEST_F(TerrainTest, SceneManagerAddOperationsAndFactory) {
  const u32 children = smgr->getRootSceneNode()->getChildren().getSize();
  io::IReadFile* f = memoryFile("no picture", L"bad.png");
  // A height map that fails: null, and the node is gone again, unless asked to add anyway.
  EXPECT_EQ(sm()->addTerrainSceneNode(f), nullptr);
  EXPECT_EQ(smgr->getRootSceneNode()->getChildren().getSize(), children);
  ITerrainSceneNode* empty = sm()->addTerrainSceneNode(f, nullptr, 3, core::vector3df(0, 0, 0),
                                                       core::vector3df(0, 0, 0), core::vector3df(1, 1, 1),
                                                       video::SColor(0xFFFFFFFF), 5, 17, 0, true);
  f->drop();
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->getReferenceCount(), 1);
  EXPECT_EQ(empty->getParent(), smgr->getRootSceneNode());
  EXPECT_EQ(empty->getMaterialCount(), 0u);
  empty->getMaterial(0).Lighting = false;  // the shared default stands in without a grid
  EXPECT_EQ(sm()->addTerrainSceneNode(L"/nowhere/h.png"), nullptr);
  EXPECT_TRUE(logger.contains("Could not load terrain, because file could not be opened. /nowhere/h.png"));
  // The factory's "terrain": a node without a height map.
  ISceneNode* made = smgr->addSceneNode("terrain");
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->getType(), ESNT_TERRAIN);
  EXPECT_EQ(made->getParent(), smgr->getRootSceneNode());
  EXPECT_STREQ(smgr->getDefaultSceneNodeFactory()->getCreateableSceneNodeTypeName(ESNT_TERRAIN), "terrain");
  EXPECT_EQ(sm()->createTerrainTriangleSelector(nullptr), nullptr);
}

TEST_F(TerrainTest, DebugDrawing) {
  CTerrainSceneNode* t = terrain();
  ASSERT_TRUE(loadBytes(t, std::string(33 * 33, '\0'), 8));
  camera(core::vector3df(16, 10, -10), core::vector3df(16, 0, 16));
  t->setDebugDataVisible(EDS_BBOX | EDS_BBOX_BUFFERS | EDS_NORMALS);
  smgr->drawAll();
  EXPECT_EQ(driver->WhiteBoxes, 1);
  EXPECT_EQ(driver->RedBoxes, 4);
  // One arrow per render vertex after the terrain itself.
  EXPECT_GE(driver->Draws, 1 + 33 * 33);
  EXPECT_NE(smgr->getMeshCache()->getMeshByName(L"__debugnormal"), nullptr);
}


// The whole index list straight from the patch LODs: every drawn patch in
// order, each quad's corners snapped to a coarser neighbour's grid on the
// patch border.
std::vector<u32> referenceIndices(const core::array<s32>& lods, u32 count, u32 patchSize, u32 size) {
  const u32 edge = patchSize - 1;
  std::vector<u32> out;
  auto lodAt = [&](s64 pr, s64 pc) -> s32 {
    if (pr < 0 || pc < 0 || pr >= count || pc >= count) return -2;
    return lods[static_cast<u32>(pr * count + pc)];
  };
  for (u32 pr = 0; pr < count; ++pr)
    for (u32 pc = 0; pc < count; ++pc) {
      const s32 own = lodAt(pr, pc);
      if (own < 0) continue;
      auto vertex = [&](u32 vr, u32 vc) {
        const s32 top = lodAt(static_cast<s64>(pr) - 1, pc), bottom = lodAt(pr + 1, pc);
        const s32 left = lodAt(pr, static_cast<s64>(pc) - 1), right = lodAt(pr, pc + 1);
        const s32 row = vr == 0 ? top : (vr == edge ? bottom : -2);
        if (row > own) vc -= vc % (1u << row);
        const s32 column = vc == 0 ? left : (vc == edge ? right : -2);
        if (column > own) vr -= vr % (1u << column);
        if (vr >= patchSize) vr = edge;
        if (vc >= patchSize) vc = edge;
        return (pr * edge + vr) * size + pc * edge + vc;
      };
      const u32 step = 1u << own;
      for (u32 vr = 0; vr < edge; vr += step)
        for (u32 vc = 0; vc < edge; vc += step) {
          const u32 i11 = vertex(vr, vc), i21 = vertex(vr, vc + step);
          const u32 i22 = vertex(vr + step, vc + step), i12 = vertex(vr + step, vc);
          out.insert(out.end(), {i12, i11, i22, i22, i11, i21});
        }
    }
  return out;
}

std::vector<u32> renderedIndices(CTerrainSceneNode* t) {
  const IMeshBuffer* rb = t->getRenderBuffer();
  std::vector<u32> out;
  for (u32 i = 0; i < t->getIndexCount(); ++i)
    out.push_back(rb->getIndexType() == video::EIT_16BIT ? rb->getIndices()[i]
                                                         : reinterpret_cast<const u32*>(rb->getIndices())[i]);
  return out;
}

// Frame after frame, moved, standing, turned, moved back, the list drawn is
// the one the LODs of that frame give; the full-size list kept between draws
// never loses the indices of the last build.
TEST_F(TerrainTest, DrawnIndicesFollowTheLODsFrameAfterFrame) {
  struct Grid {
    u32 size;
    s32 patchSize;
  } grids[] = {{129, 17}, {257, 17}, {161, 33}};  // 16-bit, 32-bit, other patches
  for (const Grid& g : grids) {
    smgr->clear();
    CTerrainSceneNode* t = terrain(5, g.patchSize);
    ASSERT_TRUE(loadFloats(t, g.size, [](u32 r, u32 c) { return 3.0f * std::sin(r * 0.1f) * std::cos(c * 0.07f); }));
    ICameraSceneNode* cam = camera(core::vector3df(10, 30, 10), core::vector3df(g.size * 0.6f, 0, g.size * 0.9f));
    const u32 count = static_cast<u32>(t->getPatchCount());
    const core::vector3df places[] = {{10, 30, 10},  {10, 30, 10},  {40, 30, 10},  {40, 30, 10},
                                      {10, 30, 10},  {10, 30, 120}, {10, 300, 10}, {10, 30, 10}};
    size_t frame = 0;
    for (const core::vector3df& p : places) {
      cam->setPosition(p);
      if (frame == 3) cam->setTarget(core::vector3df(0, 0, g.size * 1.0f));
      smgr->drawAll();
      const std::vector<u32> want = referenceIndices(lods(t), count, static_cast<u32>(g.patchSize), g.size);
      ASSERT_FALSE(want.empty());
      EXPECT_EQ(renderedIndices(t), want) << g.size << " frame " << frame;
      EXPECT_EQ(driver->LastPrimitives * 3, want.size()) << g.size << " frame " << frame;
      ++frame;
    }
    // Hand-set LODs are built on the next frame even when the camera stands still.
    t->setPatchLOD(1, 1, 2);
    t->setPatchLOD(0, 0, 0);
    smgr->drawAll();
    EXPECT_EQ(renderedIndices(t), referenceIndices(lods(t), count, static_cast<u32>(g.patchSize), g.size));
  }
}

// An index list cut and grown again keeps the values it held; what never held
// one comes back as 0.
TEST_F(TerrainTest, IndexListGrownAgainKeepsItsValues) {
  for (video::E_INDEX_TYPE type : {video::EIT_16BIT, video::EIT_32BIT}) {
    CDynamicMeshBuffer buffer(video::EVT_STANDARD, type);
    IIndexBuffer& list = buffer.getIndexBuffer();
    list.reallocate(10);
    for (u32 i = 0; i < 6; ++i) list.push_back(i + 1);
    list.set_used(2);
    list.set_used(8);
    const u32 want[] = {1, 2, 3, 4, 5, 6, 0, 0};
    for (u32 i = 0; i < 8; ++i) EXPECT_EQ(list[i], want[i]) << i;
    list.setValue(7, 9);
    list.set_used(0);
    list.set_used(20);  // new storage: the live elements move, the rest is cleared
    EXPECT_EQ(list.allocated_size(), 20u);
    for (u32 i = 0; i < 20; ++i) EXPECT_EQ(list[i], 0u) << i;
    list.set_used(3);
    list.setValue(1, 7);
    list.reallocate(30);
    list.set_used(5);
    const u32 after[] = {0, 7, 0, 0, 0};
    for (u32 i = 0; i < 5; ++i) EXPECT_EQ(list[i], after[i]) << i;
  }
}

}  // namespace
