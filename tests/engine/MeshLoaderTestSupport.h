#ifndef TESTS_ENGINE_MESH_LOADER_TEST_SUPPORT_H
#define TESTS_ENGINE_MESH_LOADER_TEST_SUPPORT_H

#include <string.h>

#include <string>
#include <vector>

#include "engine/io/CMemoryFile.h"
#include "engine/scene/IAnimatedMesh.h"
#include "engine/scene/IMeshLoader.h"

namespace vela_mesh_test {

// Little-endian byte writer for binary test files.
struct Bytes {
  std::vector<unsigned char> data;
  void u8(unsigned v) { data.push_back(static_cast<unsigned char>(v)); }
  void u16(unsigned v) {
    u8(v & 0xFF);
    u8((v >> 8) & 0xFF);
  }
  void u32(unsigned v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  }
  void f32(float f) {
    unsigned b;
    memcpy(&b, &f, 4);
    u32(b);
  }
  void text(const std::string& s) { data.insert(data.end(), s.begin(), s.end()); }
  void put32(size_t at, unsigned v) {
    for (int i = 0; i < 4; ++i) data[at + i] = static_cast<unsigned char>(v >> (8 * i));
  }
};

// Runs a loader on bytes held in memory; the caller drops the answer.
inline vela::scene::IAnimatedMesh* loadFromMemory(vela::scene::IMeshLoader& loader, const std::vector<unsigned char>& d,
                                                  const char* name) {
  std::vector<unsigned char>* copy = new std::vector<unsigned char>(d);
  vela::io::CMemoryFile* f =
      new vela::io::CMemoryFile(copy->empty() ? nullptr : copy->data(), static_cast<int>(copy->size()),
                                vela::io::path(name), false);
  vela::scene::IAnimatedMesh* m = loader.createMeshFromFile(f);
  f->drop();
  delete copy;
  return m;
}

inline vela::scene::IAnimatedMesh* loadFromText(vela::scene::IMeshLoader& loader, const std::string& s,
                                                const char* name) {
  return loadFromMemory(loader, std::vector<unsigned char>(s.begin(), s.end()), name);
}

}  // namespace vela_mesh_test

#endif
