// libFuzzer target: arbitrary bytes through the engine's BMP image loader.
#include <cstddef>
#include <cstdint>

#include "engine/video/images/CImageFileHelpers.h"
#include "tests/fuzz/FuzzImageLoader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0x7FFFFFFF) return 0;
  // Keep the fuzzer on the parsing paths: pictures of more than 2^20 pixels
  // cost time and memory to decode. Sizes above the decoder's pixel limit
  // stay in: they are refused before anything is allocated, and that path is
  // covered too.
  if (size >= 26) {
    auto rd = [data](size_t at) {
      return static_cast<int32_t>(data[at] | (data[at + 1] << 8) | (data[at + 2] << 16) | (uint32_t(data[at + 3]) << 24));
    };
    const int64_t w = rd(18), h = rd(22);
    const int64_t pixels = (w < 0 ? -w : w) * (h < 0 ? -h : h);
    if (pixels > (int64_t(1) << 20) && pixels <= int64_t(vela::video::MAX_DECODED_IMAGE_PIXELS)) return 0;
  }
  static vela::video::IImageLoader* loader = vela::video::createImageLoaderBMP();
  return fuzzImageLoader(loader, data, size);
}
