// tfbx files over arbitrary bytes: the first byte picks the plain message or
// the gzip path (the rest is compressed first), then the mesh read is posed,
// skinned on the CPU and prepared for GPU skinning.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/io/IReadFile.h"
#include "engine/video/skinned/CSkinnedMesh.h"
#include "tests/support/GzipBytes.h"

using namespace vela;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 18)) return 0;
  const std::string bytes = (data[0] & 1) ? trelvo::testsupport::gzipBytes(data + 1, size - 1)
                                          : std::string(reinterpret_cast<const char*>(data + 1), size - 1);
  io::IReadFile* file = io::createMemoryReadFile(bytes.data(), static_cast<s32>(bytes.size()), L"fuzz.tfbx", false);
  scene::CSkinnedMesh* mesh = new scene::CSkinnedMesh();
  mesh->readSkinnedMeshMessage(nullptr, nullptr, file);
  for (f32 frame : {0.f, 1.5f, 7.f}) {
    mesh->animateToFrame(frame, frame == 1.5f ? 0.5f : 1.f);
    mesh->skinVertices();
  }
  if (mesh->setHardwareSkinning(true)) {
    f32 matrices[48 * 16];
    for (u32 i = 0; i < mesh->getMeshBufferCount(); ++i) mesh->getJointMatricesForBuffer(i, 48, matrices);
    mesh->animateToFrame(3.f, 1.f);
    mesh->skinVertices();
    mesh->setHardwareSkinning(false);
    mesh->skinVertices();
  }
  mesh->convertToTangentVertices();
  mesh->drop();
  return 0;
}
