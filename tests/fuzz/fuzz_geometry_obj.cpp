// createGeometry over an OBJ file and its material library from arbitrary
// bytes: the input splits at its first NUL byte, OBJ text before, MTL after.
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/FuzzGeometryRenderer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const size_t split = bytes.find('\0');
  fuzzgeom::World& w = fuzzgeom::world();
  w.write("m.obj", "mtllib m.mtl\n" + bytes.substr(0, split));
  w.write("m.mtl", split == std::string::npos ? std::string() : bytes.substr(split + 1));
  w.load("m.obj");
  return 0;
}
