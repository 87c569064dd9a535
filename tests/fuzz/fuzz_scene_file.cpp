// Scene files over arbitrary bytes: load, save what was loaded, load that again.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tests/fuzz/FuzzLogReceiver.h"
#include "engine/io/IFileSystem.h"
#include "engine/io/IReadFile.h"
#include "engine/io/IWriteFile.h"
#include "engine/scene/manager/CSceneManager.h"
#include "engine/video/drivers/CNullDriver.h"
#include "engine/video/materials/IMaterialRenderer.h"

using namespace vela;

namespace {

// Round-trips input through CSceneManager on a null driver. World holds the file system and driver
// that all runs share, load() hands bytes to a scene manager as an in-memory file, and the entry
// point uses a new manager for the second load, so that it starts from the saved bytes alone.
struct World {
  World() : fs(io::createFileSystem()), driver(new video::CNullDriver(fs, core::dimension2du(16, 16))) {
    // The name table ends with a null entry. One renderer is added per name, in table order, and
    // drop() gives up the reference that came with new.
    for (u32 i = 0; video::sBuiltInMaterialTypeNames[i]; ++i) {
      video::IMaterialRenderer* r = new video::IMaterialRenderer();
      driver->addMaterialRenderer(r);
      r->drop();
    }
  }
  ~World() {
    driver->drop();
    fs->drop();
  }
  io::IFileSystem* fs;
  video::CNullDriver* driver;
};

bool load(World& w, scene::ISceneManager* smgr, const void* data, size_t size) {
  io::IReadFile* file = w.fs->createMemoryReadFile(data, static_cast<s32>(size), L"fuzz.vscene", false);
  const bool ok = smgr->loadScene(file);
  file->drop();
  return ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 18)) return 0;
  FuzzLogReceiver::install();
  static World world;
  scene::ISceneManager* smgr = new scene::CSceneManager(world.driver, world.fs, nullptr);
  load(world, smgr, data, size);

  // Leaves room for the saved scene to outgrow its input. At the 256 KiB input limit this is
  // 4,259,840 bytes, which still fits the s32 size below.
  std::vector<u8> buffer(size * 16 + (1u << 16));
  io::IWriteFile* out =
      world.fs->createMemoryWriteFile(buffer.data(), static_cast<s32>(buffer.size()), L"out.vscene", false);
  smgr->saveScene(out);
  // Must be read before out is dropped; it is the length of the second load's input.
  const size_t written = static_cast<size_t>(out->getPos());
  out->drop();
  smgr->drop();

  scene::ISceneManager* again = new scene::CSceneManager(world.driver, world.fs, nullptr);
  load(world, again, buffer.data(), written);
  again->drop();
  return 0;
}
