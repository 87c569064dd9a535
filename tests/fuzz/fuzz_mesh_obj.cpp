// libFuzzer target: an OBJ file and its material library from arbitrary bytes.
// The input splits at its first NUL byte: the OBJ text before, the MTL text
// after; the OBJ always names that library, with a texture in a fixed folder.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/io/IFileSystem.h"
#include "engine/scene/loaders/COBJMeshFileLoader.h"
#include "engine/scene/manager/CSceneManager.h"
#include "engine/video/drivers/CNullDriver.h"
#include "tests/fuzz/FuzzMeshLoader.h"

namespace {

struct ObjFuzzWorld {
  ObjFuzzWorld() {
    char tmpl[] = "/tmp/fuzz-obj-XXXXXX";
    const char* made = mkdtemp(tmpl);
    Dir = made ? made : "/tmp";
    fs = vela::io::createFileSystem();
    driver = vela::video::createNullDriver(fs, vela::core::dimension2d<vela::u32>(16, 16));
    smgr = new vela::scene::CSceneManager(driver, fs, nullptr);
    loader = new vela::scene::COBJMeshFileLoader(smgr, fs);
    FILE* f = fopen((Dir + "/t.ppm").c_str(), "wb");
    if (f) {
      fputs("P6\n1 1\n255\n\x10\x20\x30", f);
      fclose(f);
    }
  }
  std::string Dir;
  vela::io::IFileSystem* fs;
  vela::video::IVideoDriver* driver;
  vela::scene::CSceneManager* smgr;
  vela::scene::COBJMeshFileLoader* loader;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ObjFuzzWorld* world = new ObjFuzzWorld();
  if (size > (1u << 20)) return 0;
  const uint8_t* nul = static_cast<const uint8_t*>(memchr(data, 0, size));
  const size_t objSize = nul ? static_cast<size_t>(nul - data) : size;
  const std::string mtl = nul ? std::string(reinterpret_cast<const char*>(nul + 1), size - objSize - 1) : std::string();
  FILE* f = fopen((world->Dir + "/m.mtl").c_str(), "wb");
  if (!f) return 0;
  fwrite(mtl.data(), 1, mtl.size(), f);
  fclose(f);
  const std::string obj = "mtllib " + world->Dir + "/m.mtl\n" + std::string(reinterpret_cast<const char*>(data), objSize);
  fuzzMeshLoader(world->loader, reinterpret_cast<const uint8_t*>(obj.data()), obj.size(),
                 (world->Dir + "/fuzz.obj").c_str());
  return 0;
}
