// libFuzzer target: arbitrary bytes through the engine's JPG image loader.
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/FuzzImageLoader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static vela::video::IImageLoader* loader = vela::video::createImageLoaderJPG();
  return fuzzImageLoader(loader, data, size);
}
