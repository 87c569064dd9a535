/*
 * Connects a mesh to the vertex picker and turns each position and direction the picker reports
 * into a particle through add.
 */
#include "engine/scene/particles/CParticleMeshEmitter.h"

#include "engine/scene/meshes/SMeshVertexPicker.inl"

namespace vela {
namespace scene {

CParticleMeshEmitter::CParticleMeshEmitter(IMesh* mesh, bool useNormals, const core::vector3df& direction,
                                           f32 normalDivisor, s32 meshBufferIndex, bool everyVertex, u32 minPPS,
                                           u32 maxPPS, const video::SColor& minColor, const video::SColor& maxColor,
                                           u32 minLife, u32 maxLife, s32 maxAngle,
                                           const core::dimension2df& minSize, const core::dimension2df& maxSize)
    : CParticleBatchEmitter(direction, minPPS, maxPPS, minColor, maxColor, minLife, maxLife, maxAngle, minSize,
                            maxSize),
      Mesh(nullptr) {
  P.UseNormals = useNormals;
  P.NormalDivisor = normalDivisor;
  P.MeshBufferIndex = meshBufferIndex;
  P.EveryVertex = everyVertex;
  // Going through setMesh keeps the pointer and the picker's buffer count in step from the start.
  setMesh(mesh);
}

void CParticleMeshEmitter::setMesh(IMesh* mesh) {
  Mesh = mesh;
  // The count is taken once here, so a mesh whose number of buffers changes must be set again;
  // null gives 0.
  P.BufferCount = Mesh ? Mesh->getMeshBufferCount() : 0;
}

void CParticleMeshEmitter::addBatch(u32 now) {
  // The picker may call back several times per batch, and each call appends one particle stamped
  // with the same now.
  P.batch(Mesh, S.Direction, [&](const core::vector3df& pos, const core::vector3df& dir) { add(now, pos, dir); });
}

}  // namespace scene
}  // namespace vela
