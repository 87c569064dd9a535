#ifndef TESTS_ENGINE_TERRAIN_TEST_SUPPORT_H
#define TESTS_ENGINE_TERRAIN_TEST_SUPPORT_H

// Height maps for the terrain tests, made in memory: raw sample files and
// in-memory read files over them.

#include <cstring>
#include <functional>
#include <string>

#include "engine/io/IReadFile.h"
#include "engine/scene/terrain/CTerrainSceneNode.h"

namespace vela_terrain_test {

using namespace vela;

// Little-endian float samples, rows outer: height(r, c).
inline std::string floatSamples(u32 size, const std::function<f32(u32, u32)>& height) {
  std::string out;
  for (u32 r = 0; r < size; ++r)
    for (u32 c = 0; c < size; ++c) {
      const f32 h = height(r, c);
      char b[4];
      std::memcpy(b, &h, 4);
      out.append(b, 4);
    }
  return out;
}

// A read file over a copy of the bytes.
inline io::IReadFile* memoryFile(const std::string& bytes, const wchar_t* name = L"terrain.raw") {
  char* copy = new char[bytes.size() + 1];
  std::memcpy(copy, bytes.data(), bytes.size());
  io::IReadFile* f = io::createMemoryReadFile(copy, static_cast<s32>(bytes.size()), name, true);
  return f;
}

// Loads float heights into the node; answers the load's result.
inline bool loadFloats(scene::ITerrainSceneNode* node, u32 size, const std::function<f32(u32, u32)>& height,
                       s32 smoothFactor = 0) {
  io::IReadFile* f = memoryFile(floatSamples(size, height));
  const bool ok = node->loadHeightMapRaw(f, 32, false, true, static_cast<s32>(size), video::SColor(0xFFFFFFFF),
                                         smoothFactor);
  f->drop();
  return ok;
}

}  // namespace vela_terrain_test

#endif
