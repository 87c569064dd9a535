// libFuzzer target: arbitrary bytes through the engine's PNG image loader.
// Chunk CRCs are made right first, so that mutations reach the decoder
// instead of stopping at libpng's CRC check.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tests/fuzz/FuzzImageLoader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static vela::video::IImageLoader* loader = vela::video::createImageLoaderPNG();
  std::vector<uint8_t> bytes(data, data + size);
  // Signature, then length (4), type (4), data, CRC (4) per chunk.
  size_t at = 8;
  while (at + 12 <= bytes.size()) {
    const uint32_t length = (uint32_t(bytes[at]) << 24) | (bytes[at + 1] << 16) | (bytes[at + 2] << 8) | bytes[at + 3];
    if (length > bytes.size() - at - 12) break;
    const uLong crc = crc32(0L, bytes.data() + at + 4, static_cast<uInt>(length + 4));
    uint8_t* out = bytes.data() + at + 8 + length;
    out[0] = static_cast<uint8_t>(crc >> 24);
    out[1] = static_cast<uint8_t>(crc >> 16);
    out[2] = static_cast<uint8_t>(crc >> 8);
    out[3] = static_cast<uint8_t>(crc);
    at += 12 + length;
  }
  return fuzzImageLoader(loader, bytes.data(), bytes.size());
}
