// libFuzzer target: arbitrary bytes through the engine's MD2 loader, every frame kind asked for.
#include "engine/scene/loaders/CMD2MeshFileLoader.h"
#include "tests/fuzz/FuzzMeshLoader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static vela::scene::CMD2MeshFileLoader* loader = new vela::scene::CMD2MeshFileLoader();
  return fuzzMeshLoader(loader, data, size, "fuzz.md2");
}
