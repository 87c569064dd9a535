// Template body of SMeshVertexPicker::batch; included by the two mesh emitters.
#include "engine/os.h"
#include "engine/scene/meshes/IMesh.h"
#include "engine/scene/meshes/IMeshBuffer.h"

namespace vela {
namespace scene {

template <class Add>
void SMeshVertexPicker::batch(const IMesh* mesh, const core::vector3df& direction, Add add) const {
  const f32 inv = NormalDivisor != 0.f ? 1.0f / NormalDivisor : 0.f;
  if (EveryVertex) {
    for (u32 j = 0; j < mesh->getMeshBufferCount(); ++j) {
      const IMeshBuffer* mb = mesh->getMeshBuffer(j);
      for (u32 k = 0; k < mb->getVertexCount(); ++k)
        add(mb->getPosition(k), UseNormals ? mb->getNormal(k) * inv : direction);
    }
    return;
  }
  s32 bufferNumber = MeshBufferIndex;
  if (bufferNumber < 0) {
    if (BufferCount == 0) return;
    bufferNumber = static_cast<s32>(static_cast<u32>(os::Randomizer::rand()) % BufferCount);
  }
  if (static_cast<u32>(bufferNumber) >= mesh->getMeshBufferCount()) return;
  const IMeshBuffer* mb = mesh->getMeshBuffer(static_cast<u32>(bufferNumber));
  if (mb->getVertexCount() == 0) return;
  const u32 vertex = static_cast<u32>(os::Randomizer::rand()) % mb->getVertexCount();
  add(mb->getPosition(vertex), UseNormals ? mb->getNormal(vertex) * inv : direction);
}

}  // namespace scene
}  // namespace vela
