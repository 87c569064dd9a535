/*
 * Builds mesh files as byte vectors and feeds them to a mesh loader, so loader tests need no files
 * on disk. makeMd2 writes a whole file through Bytes, and its result goes to loadFromMemory, which
 * wraps it in a memory file. Text formats take the same path through loadFromText. The name passed
 * along is the only path the loader sees.
 */
#ifndef TESTS_ENGINE_MESH_LOADER_TEST_SUPPORT_H
#define TESTS_ENGINE_MESH_LOADER_TEST_SUPPORT_H

#include <string.h>

#include <string>
#include <vector>

#include "engine/io/CMemoryFile.h"
#include "engine/scene/meshes/IAnimatedMesh.h"
#include "engine/scene/loaders/IMeshLoader.h"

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
  // Copies the bit pattern instead of converting the value: 1.0f is 0x3F800000 and goes out as 00
  // 00 80 3F.
  void f32(float f) {
    unsigned b;
    memcpy(&b, &f, 4);
    u32(b);
  }
  void text(const std::string& s) { data.insert(data.end(), s.begin(), s.end()); }
  // Overwrites four bytes already written and never grows the vector, so at + 4 must not exceed
  // data.size().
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
  vela::scene::IAnimatedMesh* m = loader.createMesh(f);
  // The file goes before the bytes it reads from, and both are gone on return, so only the mesh
  // outlives this call.
  f->drop();
  delete copy;
  return m;
}

inline vela::scene::IAnimatedMesh* loadFromText(vela::scene::IMeshLoader& loader, const std::string& s,
                                                const char* name) {
  return loadFromMemory(loader, std::vector<unsigned char>(s.begin(), s.end()), name);
}

// One triangle over three vertices; key frame k moves every vertex by k along
// the file's X axis (scale 1, translation (k, 0, 0)), vertex j sits at bytes (j, 2j, 3j).
struct Md2Spec {
  std::vector<std::string> frameNames;
  int version = 8;
  const char* magic = "IDP2";
  int skinW = 64, skinH = 32;
};

inline std::vector<unsigned char> makeMd2(const Md2Spec& s) {
  const unsigned nv = 3, nt = 2, ntri = 1, nf = static_cast<unsigned>(s.frameNames.size());
  // Each frame is 40 bytes of scale, translation and name plus 4 per vertex, 52 here. The header
  // is the magic and 16 numbers, 68 bytes, so triangles start at 76 and frames at 88; two frames
  // end at 192.
  const unsigned frameSize = 40 + 4 * nv;
  const unsigned offTc = 68, offTri = offTc + 4 * nt, offFrames = offTri + 12 * ntri;
  const unsigned offEnd = offFrames + frameSize * nf;
  Bytes b;
  b.text(std::string(s.magic, 4));
  for (unsigned v : {static_cast<unsigned>(s.version), static_cast<unsigned>(s.skinW), static_cast<unsigned>(s.skinH),
                     frameSize, 0u, nv, nt, ntri, 0u, nf, 68u, offTc, offTri, offFrames, offEnd, offEnd})
    b.u32(v);
  b.u16(0), b.u16(0), b.u16(31), b.u16(15);         // texture coordinates
  b.u16(0), b.u16(1), b.u16(2), b.u16(0), b.u16(1), b.u16(1);  // triangle
  for (unsigned k = 0; k < nf; ++k) {
    b.f32(1), b.f32(1), b.f32(1);
    b.f32(static_cast<float>(k)), b.f32(0), b.f32(0);
    std::string name = s.frameNames[k];
    // The name field is exactly 16 bytes: shorter names are padded with zeros, longer ones cut.
    name.resize(16, '\0');
    b.text(name);
    for (unsigned j = 0; j < nv; ++j) b.u8(j), b.u8(2 * j), b.u8(3 * j), b.u8(k == 0 ? 0 : 5);
  }
  return b.data;
}

// Both ends are included, and from > to gives an empty list. One zero is put before single digits
// once to reaches 10: 9 to 10 on "run" gives run09, run10, while 1 to 2 gives run1, run2.
inline std::vector<std::string> numbered(const std::string& base, int from, int to) {
  std::vector<std::string> v;
  for (int i = from; i <= to; ++i) v.push_back(base + (i < 10 && to >= 10 ? "0" : "") + std::to_string(i));
  return v;
}

}  // namespace vela_mesh_test

#endif
