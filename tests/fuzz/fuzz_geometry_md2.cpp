// createGeometry over an MD2 file from arbitrary bytes; a skin image sits next to it.
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/FuzzGeometryRenderer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  fuzzgeom::World& w = fuzzgeom::world();
  static const bool skin = w.write("m.bmp", std::string("BM"));
  (void)skin;
  w.write("m.md2", std::string(reinterpret_cast<const char*>(data), size));
  w.load("m.md2");
  return 0;
}
