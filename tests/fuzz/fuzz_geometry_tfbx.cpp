// createGeometry over a tfbx file from arbitrary bytes: the first byte picks
// the plain message or the gzip form (the rest is compressed first). Each
// input is read anew: the mesh cache is emptied after each one.
#include <cstddef>
#include <cstdint>

#include "engine/scene/meshes/IMeshCache.h"
#include "engine/scene/manager/ISceneManager.h"
#include "tests/fuzz/FuzzGeometryRenderer.h"
#include "tests/support/GzipBytes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 16)) return 0;
  const std::string bytes = (data[0] & 1) ? trelvo::testsupport::gzipBytes(data + 1, size - 1)
                                          : std::string(reinterpret_cast<const char*>(data + 1), size - 1);
  fuzzgeom::World& w = fuzzgeom::world();
  const std::string name = "m.tfbx";
  w.write(name, bytes);
  w.load(name);
  if (w.renderer) static_cast<trelvo::EngineRenderer*>(w.renderer.get())->getSceneManager()->getMeshCache()->clear();
  return 0;
}
