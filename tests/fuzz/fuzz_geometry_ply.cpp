// createGeometry over a PLY file from arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/FuzzGeometryRenderer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  fuzzgeom::World& w = fuzzgeom::world();
  w.write("m.ply", std::string(reinterpret_cast<const char*>(data), size));
  w.load("m.ply");
  return 0;
}
