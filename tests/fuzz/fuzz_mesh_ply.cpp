// libFuzzer target: arbitrary bytes through the engine's PLY loader.
#include "engine/scene/loaders/CPLYMeshFileLoader.h"
#include "tests/fuzz/FuzzMeshLoader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static vela::scene::CPLYMeshFileLoader* loader = new vela::scene::CPLYMeshFileLoader();
  return fuzzMeshLoader(loader, data, size, "fuzz.ply");
}
