/*
 * Tests the mesh cache on its own and then through a scene manager that fills it from files,
 * archives and generated shapes. The cache finds entries by name, by index, or by the mesh or its
 * first frame, and holds a reference to each one. A look-up by name sorts the entries, so an index
 * is valid only until the cache changes or is searched by name. Counting loaders stand in for real
 * formats and show when a mesh was loaded and when it came from the cache.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/engine/EngineIoTestSupport.h"
#include "engine/io/IFileSystem.h"
#include "engine/io/IReadFile.h"
#include "engine/os.h"
#include "engine/scene/meshes/CMeshCache.h"
#include "engine/scene/manager/CSceneManager.h"
#include "engine/scene/loaders/IMeshLoader.h"
#include "engine/scene/meshes/SAnimatedMesh.h"
#include "engine/scene/meshes/SMesh.h"
#include "engine/video/drivers/CNullDriver.h"

using namespace vela;
using namespace vela::scene;
using vela_io_test::CaptureLogger;
using vela_io_test::TempDir;
using vela_io_test::writeBytes;

namespace {

// Returns an animated mesh with one empty frame and a count of 1 that belongs to the caller. The
// animated mesh holds its own reference to the frame, so the local one is dropped.
IAnimatedMesh* newMesh() {
  SMesh* m = new SMesh();
  SAnimatedMesh* am = new SAnimatedMesh(m);
  m->drop();
  return am;
}

// Accepts one extension and counts what it is asked.
class CountingLoader : public IMeshLoader {
 public:
  // Keeps the pointer, not a copy, so the extension has to outlive the loader; the tests pass
  // string literals.
  explicit CountingLoader(const wchar_t* ext, bool fails = false) : Ext(ext), Fails(fails) {}
  bool isALoadableFileExtension(const io::path& filename) const override {
    const io::path ext(Ext);
    // The length check comes first because the sizes are unsigned and a shorter name would make
    // the subtraction wrap. For "box.fake" it compares the 5 characters from position 8 - 5 = 3.
    return filename.size() >= ext.size() && filename.subString(filename.size() - ext.size(), static_cast<s32>(ext.size())) == ext;
  }
  IAnimatedMesh* createMesh(io::IReadFile* file) override {
    ++Calls;
    // Noted before anything is read, so it shows where the file stood when the loader received it.
    Positions.push_back(file->getPos());
    return Fails ? nullptr : newMesh();
  }
  const wchar_t* Ext;
  bool Fails;
  int Calls = 0;
  std::vector<s64> Positions;
};

}  // namespace

// Every entry of caches of 0 to 5 meshes, added out of order, is found by
// its name in any case; names before, between and after them are not.
TEST(MeshCache, FindsEachEntryAndNothingBetween) {
  const wchar_t* names[] = {L"m/d.obj", L"m/b.obj", L"m/f.obj", L"m/a.obj", L"m/e.obj"};
  const wchar_t* absent[] = {L"", L"m/", L"m/0.obj", L"m/c.obj", L"m/bb.obj", L"m/z.obj", L"n/a.obj"};
  // Going from empty to five entries covers odd and even sizes, where a search that halves the
  // range tends to miss an end.
  for (u32 count = 0; count <= 5; ++count) {
    SCOPED_TRACE(count);
    CMeshCache cache;
    std::vector<IAnimatedMesh*> meshes;
    for (u32 i = 0; i < count; ++i) {
      meshes.push_back(newMesh());
      cache.addMesh(names[i], meshes.back());
      // The cache is now the only owner; the pointers kept in the vector stay valid as long as it
      // lives.
      meshes.back()->drop();
    }
    for (u32 i = 0; i < count; ++i) {
      EXPECT_EQ(cache.getMeshByName(names[i]), meshes[i]);
      io::path upper(names[i]);
      upper.make_upper();
      EXPECT_EQ(cache.getMeshByName(upper), meshes[i]);
    }
    for (const wchar_t* name : absent) EXPECT_EQ(cache.getMeshByName(name), nullptr) << name;
  }
}

TEST(MeshCache, KeysOrderRenamesAndQueries) {
  CMeshCache cache;
  IAnimatedMesh* a = newMesh();
  IAnimatedMesh* c = newMesh();
  IAnimatedMesh* d = newMesh();
  cache.addMesh(L"media/a.obj", a);
  cache.addMesh(L"c.obj", c);
  cache.addMesh(L"d.obj", d);
  // Look-up ignores case and treats a backslash like a slash, while the name handed back below
  // keeps the spelling it was added with.
  EXPECT_EQ(cache.getMeshByName(L"MEDIA\\A.OBJ"), a);
  EXPECT_EQ(cache.getMeshName(a).getPath(), io::path(L"media/a.obj"));
  EXPECT_TRUE(cache.isMeshLoaded(L"C.obj"));
  EXPECT_FALSE(cache.isMeshLoaded(L"b.obj"));

  // Renaming keeps every entry findable in the sorted array.
  EXPECT_TRUE(cache.renameMesh(d, L"b.obj"));
  EXPECT_EQ(cache.getMeshByName(L"media/a.obj"), a);
  EXPECT_EQ(cache.getMeshByName(L"b.obj"), d);
  EXPECT_EQ(cache.getMeshByName(L"c.obj"), c);
  EXPECT_EQ(cache.getMeshByName(L"d.obj"), nullptr);
  // An entry can also be named by its first frame, and the animated mesh that owns the frame is
  // what gets renamed.
  EXPECT_TRUE(cache.renameMesh(c->getMesh(0), L"e.obj"));
  EXPECT_EQ(cache.getMeshByName(L"e.obj"), c);
  // An unknown index or a null mesh changes nothing and reports false.
  EXPECT_FALSE(cache.renameMesh(7u, L"x"));
  EXPECT_FALSE(cache.renameMesh(static_cast<IAnimatedMesh*>(nullptr), L"x"));

  EXPECT_EQ(cache.getMeshIndex(d->getMesh(0)), cache.getMeshIndex(d));
  EXPECT_EQ(cache.getMeshName(d->getMesh(0)).getPath(), io::path(L"b.obj"));
  EXPECT_TRUE(cache.getMeshName(7u).getPath().empty());
  EXPECT_TRUE(cache.getMeshName(static_cast<IMesh*>(nullptr)).getPath().empty());
  // Three entries use indices 0 to 2, so 3 is the first one past the end.
  EXPECT_EQ(cache.getMeshByIndex(3), nullptr);

  cache.removeMesh(a->getMesh(0));
  EXPECT_EQ(cache.getMeshCount(), 2u);
  cache.removeMesh(static_cast<IAnimatedMesh*>(nullptr));
  cache.removeMesh(c);
  EXPECT_EQ(cache.getMeshCount(), 1u);
  // Removal gave back the cache's reference, and only the one from newMesh is left.
  EXPECT_EQ(c->getReferenceCount(), 1);
  a->drop();
  c->drop();
  d->drop();
}

// The index of a mesh is right whatever was asked before and however the
// entries moved since (removals close up, a look-up by name sorts them).
TEST(MeshCache, IndexOfAMeshFollowsTheEntriesAsTheyMove) {
  CMeshCache cache;
  std::vector<IAnimatedMesh*> meshes;
  for (int i = 0; i < 6; ++i) {
    meshes.push_back(newMesh());
    // The names run downwards, "20", "18" and so on to "10", so insertion order is the reverse of
    // name order and a sort visibly moves entries.
    cache.addMesh(io::path(std::to_wstring(20 - i * 2).c_str()), meshes.back());
  }
  // Checks index and entry against each other in both directions; a mesh reported as absent must
  // not turn up at any index. Two rounds and the immediate repeat cover an answer that may be
  // remembered from an earlier question.
  auto expectIndices = [&](const char* when) {
    for (int round = 0; round < 2; ++round)
      for (IAnimatedMesh* m : meshes) {
        const s32 at = cache.getMeshIndex(m);
        if (at < 0) {
          for (u32 i = 0; i < cache.getMeshCount(); ++i) EXPECT_NE(cache.getMeshByIndex(i), m) << when;
          continue;
        }
        EXPECT_EQ(cache.getMeshByIndex(static_cast<u32>(at)), m) << when;
        EXPECT_EQ(cache.getMeshIndex(m), at) << when;  // asked again at once
      }
  };
  expectIndices("added");
  const s32 before = cache.getMeshIndex(meshes[4]);
  cache.removeMesh(meshes[1]);  // the entries after it move down
  EXPECT_EQ(cache.getMeshIndex(meshes[1]), -1);
  EXPECT_EQ(cache.getMeshByIndex(static_cast<u32>(cache.getMeshIndex(meshes[4]))), meshes[4]);
  // The entries are still in insertion order, so closing the gap moves this one from 4 to 3. In
  // name order "12" would stand before "18" and would not have moved.
  EXPECT_NE(cache.getMeshIndex(meshes[4]), before);
  expectIndices("one removed");
  IAnimatedMesh* first = newMesh();
  cache.addMesh(L"01", first);
  // Adding does not sort: the five older entries keep indices 0 to 4 and the new one follows them.
  EXPECT_EQ(cache.getMeshIndex(meshes[5]), 4);
  EXPECT_EQ(cache.getMeshByName(L"01"), first);  // sorts the entries by name
  EXPECT_EQ(cache.getMeshIndex(first), 0);
  // The sort has put "10" right behind "01", so an index remembered from before would now be
  // wrong.
  EXPECT_EQ(cache.getMeshByIndex(static_cast<u32>(cache.getMeshIndex(meshes[5]))), meshes[5]);
  expectIndices("sorted");
  cache.clear();
  // The mesh itself still exists, since the test holds a reference; only its entry is gone.
  EXPECT_EQ(cache.getMeshIndex(meshes[5]), -1);
  first->drop();
  for (IAnimatedMesh* m : meshes) m->drop();
}

TEST(MeshCache, DuplicatesUnusedAndEmpty) {
  CMeshCache cache;
  EXPECT_EQ(cache.getMeshIndex(static_cast<IAnimatedMesh*>(nullptr)), -1);
  EXPECT_EQ(cache.getMeshIndex(static_cast<IMesh*>(nullptr)), -1);
  EXPECT_EQ(cache.getMeshByName(L"x"), nullptr);

  IAnimatedMesh* one = newMesh();
  IAnimatedMesh* two = newMesh();
  cache.addMesh(L"same", one);
  // A second mesh under the same name is kept beside the first and does not replace it. Which of
  // the two a look-up returns is left open.
  cache.addMesh(L"same", two);
  EXPECT_EQ(cache.getMeshCount(), 2u);
  IAnimatedMesh* found = cache.getMeshByName(L"same");
  EXPECT_TRUE(found == one || found == two);

  IAnimatedMesh* held = newMesh();
  cache.addMesh(L"held", held);
  one->drop();
  two->drop();
  // Only the cache holds "same" twice; "held" is also held here.
  cache.clearUnusedMeshes();
  EXPECT_EQ(cache.getMeshCount(), 1u);
  EXPECT_EQ(cache.getMeshByIndex(0), held);
  cache.clear();
  EXPECT_EQ(cache.getMeshCount(), 0u);
  EXPECT_EQ(held->getReferenceCount(), 1);
  held->drop();
}

// Gives each test a scene manager with a null driver, so meshes can be loaded and generated
// without a window or graphics device. The parts are created from the file system upwards and
// dropped in reverse.
class SceneMeshTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs = io::createFileSystem();
    driver = new video::CNullDriver(fs, core::dimension2du(64, 64));
    smgr = new CSceneManager(driver, fs, nullptr);
  }
  void TearDown() override {
    smgr->drop();
    driver->drop();
    fs->drop();
  }
  io::IFileSystem* fs = nullptr;
  video::CNullDriver* driver = nullptr;
  CSceneManager* smgr = nullptr;
};

TEST_F(SceneMeshTest, FilesLoadOnceThroughTheLastMatchingLoader) {
  TempDir dir;
  writeBytes(dir.file("box.fake"), "mesh");
  writeBytes(dir.file("box.unknown"), "mesh");
  CaptureLogger log;

  CountingLoader* failing = new CountingLoader(L".fake", true);
  CountingLoader* working = new CountingLoader(L".fake");
  CountingLoader* later = new CountingLoader(L".fake", true);
  // Loaders are asked from the newest to the oldest: first later, then failing, then working. The
  // one that succeeds is added first so that both failures come before it.
  smgr->addExternalMeshLoader(working);
  smgr->addExternalMeshLoader(failing);
  smgr->addExternalMeshLoader(later);
  // A null loader is ignored; otherwise the search below would run into it first.
  smgr->addExternalMeshLoader(nullptr);

  IAnimatedMesh* m = smgr->getMesh(dir.wide("box.fake"));
  ASSERT_NE(m, nullptr);
  // Asked from the last added; a failing loader leaves the next its chance.
  EXPECT_EQ(later->Calls, 1);
  EXPECT_EQ(failing->Calls, 1);
  EXPECT_EQ(working->Calls, 1);
  EXPECT_EQ(working->Positions[0], 0);
  EXPECT_TRUE(log.contains("Loaded mesh"));
  EXPECT_EQ(smgr->getMeshCache()->getMeshCount(), 1u);
  // The single reference is the cache's, so a caller of getMesh must not drop the mesh without
  // grabbing it.
  EXPECT_EQ(m->getReferenceCount(), 1);

  // The second request is answered from the cache, and the loader's count stays at 1.
  EXPECT_EQ(smgr->getMesh(dir.wide("box.fake")), m);
  EXPECT_EQ(working->Calls, 1);

  const std::string unknown = dir.file("box.unknown");
  // Cleared so that the message checked next can only come from the call below.
  log.Lines.clear();
  EXPECT_EQ(smgr->getMesh(dir.wide("box.unknown")), nullptr);
  // The capture joins text and hint with a space; the device's logger writes "text: hint".
  EXPECT_TRUE(log.contains("Could not load mesh, file format seems to be unsupported " + unknown));
  // A failed load leaves no entry, so a later request would try again.
  EXPECT_EQ(smgr->getMeshCache()->getMeshCount(), 1u);

  log.Lines.clear();
  EXPECT_EQ(smgr->getMesh(dir.wide("missing.fake")), nullptr);
  EXPECT_TRUE(log.contains("Could not load mesh, because file could not be opened"));
  EXPECT_EQ(smgr->getMesh(static_cast<io::IReadFile*>(nullptr)), nullptr);

  // The file form looks up the file's name and does not drop the file.
  io::IReadFile* f = fs->createAndOpenFile(dir.wide("box.fake"));
  EXPECT_EQ(smgr->getMesh(f), m);
  // The count is unchanged, so the file still belongs to the caller, who drops it.
  EXPECT_EQ(f->getReferenceCount(), 1);
  f->drop();
  working->drop();
  failing->drop();
  later->drop();
}

TEST_F(SceneMeshTest, ArchiveMemberLoadsOnce) {
  TempDir dir;
  writeBytes(dir.file("pack.zip"), vela_io_test::buildZip({{"inner.fake", "mesh", 0}}));
  ASSERT_TRUE(fs->addFileArchive(dir.wide("pack.zip"), true, true, io::ArchiveType::Zip, ""));
  CountingLoader* loader = new CountingLoader(L".fake");
  smgr->addExternalMeshLoader(loader);
  IAnimatedMesh* first = smgr->getMesh(L"inner.fake");
  ASSERT_NE(first, nullptr);
  // A mesh from an archive is cached under the member's name, so the same request finds it without
  // a second load.
  EXPECT_EQ(smgr->getMesh(L"inner.fake"), first);
  EXPECT_EQ(loader->Calls, 1);
  loader->drop();
}

TEST_F(SceneMeshTest, NoLoaderLogsUnsupportedAtOnce) {
  CaptureLogger log;
  // The name given to the memory file serves as its path, and no loader was added for its
  // extension.
  io::IReadFile* f = fs->createMemoryReadFile("x", 1, L"mem.fake", false);
  EXPECT_EQ(smgr->getMesh(f), nullptr);
  EXPECT_TRUE(log.contains("Could not load mesh, file format seems to be unsupported"));
  f->drop();
}

TEST_F(SceneMeshTest, GeneratedMeshesAreCachedByName) {
  ISceneManager* s = smgr;
  IAnimatedMesh* hill = s->addHillPlaneMesh(L"hill", core::dimension2df(1, 1), core::dimension2du(2, 2));
  ASSERT_NE(hill, nullptr);
  EXPECT_EQ(hill->getReferenceCount(), 1);
  // The name alone decides: the other sizes are ignored and the first mesh comes back. It has 3 *
  // 3 = 9 vertices, where 9 by 9 tiles would have given 100.
  EXPECT_EQ(s->addHillPlaneMesh(L"hill", core::dimension2df(5, 5), core::dimension2du(9, 9)), hill);
  EXPECT_EQ(hill->getMesh(0)->getMeshBuffer(0)->getVertexCount(), 9u);
  IAnimatedMesh* sphere = s->addSphereMesh(L"sphere", 2, 8, 8);
  ASSERT_NE(sphere, nullptr);
  EXPECT_FLOAT_EQ(sphere->getBoundingBox().MaxEdge.Y, 2.f);
  EXPECT_NE(s->addArrowMesh(L"arrow"), nullptr);
  EXPECT_NE(s->addVolumeLightMesh(L"light"), nullptr);
  // Without images there is no terrain, and the failure is not cached. The count below is
  // therefore 4: hill, sphere, arrow and light.
  EXPECT_EQ(s->addTerrainMesh(L"terrain", nullptr, nullptr), nullptr);
  EXPECT_EQ(s->getMeshCache()->getMeshCount(), 4u);
  EXPECT_NE(s->getGeometryCreator(), nullptr);

  // A new manager shares the cache.
  ISceneManager* other = s->createNewSceneManager(false);
  EXPECT_EQ(other->getMeshCache(), s->getMeshCache());
  // The second manager finds the first one's mesh under this name, whatever tile count it asks
  // for.
  EXPECT_EQ(other->addHillPlaneMesh(L"hill", core::dimension2df(1, 1), core::dimension2du(1, 1)), hill);
  other->drop();
}

TEST(SceneManagerAnimators, StartTimes) {
  // A full circle takes 2 * pi / speed milliseconds, about 6283 for 0.001, and the start position
  // is the fraction of it added to now: 0.5 gives 1000 + 3141 = 4141. If there is no usable circle
  // time, the start is now.
  const struct {
    u32 now;
    f32 speed;
    f32 startPosition;
    u32 start;
  } cases[] = {
      {1000, 0.001f, 0.5f, 1000 + 3141},  // half a circle of 6283 ms ahead
      {1000, 0.001f, 0.f, 1000},
      {1000, 0.f, 0.5f, 1000},  // no circle time: starts now
      {1000, 0.f, 0.f, 1000},
      {1000, 1e-30f, 1.f, 1000},  // beyond the clock's range
  };
  for (const auto& c : cases)
    EXPECT_EQ(CSceneManager::flyCircleStartTime(c.now, c.speed, c.startPosition), c.start)
        << c.speed << " " << c.startPosition;
}
