#ifndef TRELVO_TESTS_FUZZ_IMAGE_LOADER_H
#define TRELVO_TESTS_FUZZ_IMAGE_LOADER_H

// Shared body of the image-loader fuzz targets: the bytes as a memory file
// through one loader, then a check that the decoded pixels are all there.
#include <cstddef>
#include <cstdint>

#include "engine/io/IReadFile.h"
#include "engine/video/images/IImageLoader.h"
#include "tests/fuzz/FuzzLogReceiver.h"

inline int fuzzImageLoader(vela::video::IImageLoader* loader, const uint8_t* data, size_t size) {
  using namespace vela;
  if (size > 0x7FFFFFFF) return 0;
  FuzzLogReceiver::install();
  io::IReadFile* file = io::createMemoryReadFile(data, static_cast<s32>(size), io::path("fuzz.img"), false);
  if (!file) return 0;
  loader->canLoadFileContent(file);
  file->seek(0);
  video::IImage* image = loader->loadImage(file);
  file->drop();
  if (image) {
    // The pixel memory must be as large as the image claims: touch the
    // last byte of every row.
    const u8* p = static_cast<const u8*>(image->lock());
    volatile u32 sum = 0;
    const u32 pitch = image->getPitch();
    for (u32 y = 0; pitch && y < image->getDimension().Height; ++y) sum = sum + p[u64(y) * pitch + pitch - 1];
    image->unlock();
    image->drop();
  }
  return 0;
}

#endif
