// Loading never waits on a file that is not a regular file: a named pipe
// without a writer and standard input are refused at once, with an error
// line, wherever the engine opens files (meshes, material libraries,
// textures, shader programs).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "EngineIoTestSupport.h"
#include "NullSceneTest.h"
#include "engine/io/CFileSystem.h"
#include "engine/io/IReadFile.h"
#include "engine/scene/manager/CSceneManager.h"
#include "engine/scene/meshes/IAnimatedMesh.h"
#include "engine/scene/meshes/IMeshBuffer.h"
#include "engine/scene/meshes/IMeshCache.h"
#include "engine/video/drivers/IGPUProgrammingServices.h"
#include "engine/video/drivers/CNullDriver.h"
#include "tests/support/SpecialFiles.h"

namespace {

using namespace vela;
using vela_io_test::CaptureLogger;
using vela_io_test::TempDir;

class SpecialFilesTest : public vela_scene_test::NullSceneTest {
 public:
  // The cases' loaders reach the scene through the fixture.
  using NullSceneTest::driver;
  using NullSceneTest::smgr;

  // Turns a native path string into the engine's path type.
  io::path wide(const std::string& native) const { return io::fromNativePath(native.c_str()); }

  TempDir dir;
};

// A one-triangle OBJ body, whose faces count vertices from 1. The cases put their material lines
// in front of it.
const std::string triangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";

TEST_F(SpecialFilesTest, PipesAndStandardInputAreRefusedWithoutWaiting) {
  // Each case names the special file through `name` and tells whether the
  // load went as it should.
  const struct {
    const char* what;
    std::function<bool(SpecialFilesTest&, const std::string& name)> load;
  } cases[] = {
      {"read file", [](SpecialFilesTest& t, const std::string& name) {
         io::IReadFile* f = io::createReadFile(t.wide(name));
         // Reached only if the file was opened after all; the drop keeps a failing case from
         // leaking it.
         if (f) f->drop();
         return f == nullptr;
       }},
      {"scene mesh", [](SpecialFilesTest& t, const std::string& name) {
         return t.smgr->getMesh(t.wide(name)) == nullptr;
       }},
      {"material library", [](SpecialFilesTest& t, const std::string& name) {
         // Only the library is special here. The mesh itself must still load, with its one buffer.
         vela_io_test::writeBytes(t.dir.file("m.obj"), "mtllib " + name + "\n" + triangle);
         scene::IAnimatedMesh* mesh = t.smgr->getMesh(t.dir.wide("m.obj"));
         const bool loaded = mesh && mesh->getMesh(0)->getMeshBufferCount() == 1;
         // m.obj is used again for the next name, so the cached mesh has to go or its library
         // would not be opened again. The result is worked out first, because clearing may free
         // the mesh.
         t.smgr->getMeshCache()->clear();
         return loaded;
       }},
      {"texture of a material", [](SpecialFilesTest& t, const std::string& name) {
         // The library is a regular file this time and only its texture is special, so the mesh
         // must load with an empty first texture layer.
         vela_io_test::writeBytes(t.dir.file("t.mtl"), "newmtl skin\nmap_Kd " + name + "\n");
         vela_io_test::writeBytes(t.dir.file("t.obj"), "mtllib t.mtl\nusemtl skin\n" + triangle);
         scene::IAnimatedMesh* mesh = t.smgr->getMesh(t.dir.wide("t.obj"));
         const bool loaded = mesh && !mesh->getMesh(0)->getMeshBuffer(0)->getMaterial().TextureLayer[0].Texture;
         t.smgr->getMeshCache()->clear();
         return loaded;
       }},
      {"texture", [](SpecialFilesTest& t, const std::string& name) {
         return t.driver->getTexture(t.wide(name)) == nullptr;
       }},
      {"shader program", [](SpecialFilesTest& t, const std::string& name) {
         t.driver->getGPUProgrammingServices()->addShaderMaterialFromFiles(t.wide(name), t.wide(name), nullptr,
                                                                           video::EMT_SOLID, 0);
         // No result is checked in this case; the time limit and the log line below decide it.
         return true;
       }},
  };
  special::Fifo fifo(dir.file("pipe.png"));
  ASSERT_TRUE(fifo.made());
  for (const auto& c : cases) {
    // Six cases with two names each make twelve runs, and the trace tells which one failed.
    for (const std::string& name : {fifo.path(), std::string("/dev/stdin")}) {
      SCOPED_TRACE(std::string(c.what) + " " + name);
      special::StdinPipe stdinPipe;
      ASSERT_TRUE(stdinPipe.made());
      // A new log for each run, so the error line must come from this load and not from an earlier
      // one.
      CaptureLogger log;
      bool ok = false;
      // The load gets two seconds. The second callback releases both pipes, so that a load stuck
      // on one can end and the test fails instead of hanging.
      EXPECT_TRUE(special::finishesWithin(
          2.0, [&] { ok = c.load(*this, name); },
          [&] {
            fifo.release();
            stdinPipe.release();
          }));
      EXPECT_TRUE(ok);
      // The refusal must also be reported, so a load that fails silently does not pass.
      EXPECT_TRUE(log.contains("Could not open file, it is not a regular file")) << c.what;
    }
  }
}

// The counterpart to the refusals: ordinary files still open and read in full, and nothing is
// logged for them or for a folder.
TEST_F(SpecialFilesTest, RegularFilesAndFoldersAreAsBefore) {
  vela_io_test::writeBytes(dir.file("plain.txt"), "abc");
  CaptureLogger log;
  io::IReadFile* f = io::createReadFile(dir.wide("plain.txt"));
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->getSize(), 3);
  char buffer[4] = {};
  // Asking for 4 bytes of a 3 byte file returns 3. The buffer starts zeroed, so its last byte ends
  // the string for the comparison below.
  EXPECT_EQ(f->read(buffer, 4), 3);
  EXPECT_STREQ(buffer, "abc");
  f->drop();
  // A folder opens as nothing, without a message.
  EXPECT_EQ(io::createReadFile(wide(dir.str())), nullptr);
  EXPECT_TRUE(log.Lines.empty());
}

}  // namespace
