/*
 * Turns a mesh loader's mistakes into crashes the fuzzer can see. fuzzMeshLoader parses the bytes
 * into an animated mesh, asks it for ordinary and out-of-range frames, and hands each non-null
 * result to fuzzTouchMesh. That function checks the indices against the vertex count and reads the
 * positions they name. The loader stays with the caller, while the file and the animated mesh are
 * dropped here.
 */
#ifndef TRELVO_TESTS_FUZZ_MESH_LOADER_H
#define TRELVO_TESTS_FUZZ_MESH_LOADER_H

// Shared body of the mesh-loader fuzz targets: the bytes as a memory file
// through one loader, then a walk over every index and vertex of the result.
#include <cstddef>
#include <cstdint>

#include "engine/io/IReadFile.h"
#include "engine/scene/meshes/IAnimatedMesh.h"
#include "engine/scene/loaders/IMeshLoader.h"
#include "tests/fuzz/FuzzLogReceiver.h"

inline void fuzzTouchMesh(vela::scene::IMesh* mesh) {
  using namespace vela;
  volatile f32 sum = 0;
  for (u32 b = 0; b < mesh->getMeshBufferCount(); ++b) {
    scene::IMeshBuffer* mb = mesh->getMeshBuffer(b);
    const u32 vc = mb->getVertexCount();
    for (u32 i = 0; i < mb->getIndexCount(); ++i) {
      const u32 index = mb->getIndexType() == video::EIT_16BIT ? mb->getIndices()[i]
                                                                : reinterpret_cast<const u32*>(mb->getIndices())[i];
      // The last valid index is vc - 1: with 3 vertices, 2 passes and 3 traps, before the position
      // is read.
      if (index >= vc) __builtin_trap();
      sum = sum + mb->getPosition(index).X;
    }
  }
}

inline int fuzzMeshLoader(vela::scene::IMeshLoader* loader, const uint8_t* data, size_t size, const char* name) {
  using namespace vela;
  if (size > (1u << 20)) return 0;
  FuzzLogReceiver::install();
  io::IReadFile* file = io::createMemoryReadFile(data, static_cast<s32>(size), io::path(name), false);
  if (!file) return 0;
  scene::IAnimatedMesh* mesh = loader->createMesh(file);
  file->drop();
  if (mesh) {
    const u32 frames = mesh->getFrameCount();
    // With 10 frames the probes are 0, 1, 5, 10, 17 and -3, so both ends are overrun.
    const s32 probes[] = {0, 1, 5, static_cast<s32>(frames), static_cast<s32>(frames) + 7, -3};
    for (s32 f : probes) {
      scene::IMesh* m = mesh->getMesh(f, 255, -1, -1);
      if (m) fuzzTouchMesh(m);
      m = mesh->getMesh(f, 255, 4, 4);
      if (m) fuzzTouchMesh(m);
    }
    mesh->drop();
  }
  return 0;
}

#endif
