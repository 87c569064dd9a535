/*
 * Emits from the vertices of a fixed mesh, with the choice of vertices split off into a small
 * picker. The base's emit asks prepare whether there is a mesh, then calls addBatch, which hands
 * the mesh and the shared direction to the picker. The picker knows nothing of particles and
 * reports through a callback, which lets another emitter reuse it with a different mesh source.
 */
#ifndef VELA_SCENE_C_PARTICLE_MESH_EMITTER_H
#define VELA_SCENE_C_PARTICLE_MESH_EMITTER_H

#include "engine/scene/particles/CParticleBatchEmitter.h"

namespace vela {
namespace scene {

class IMesh;

// Picks particles from a mesh's vertices (one each batch, or all of them).
// Shared by the mesh and animated-mesh emitters.
struct SMeshVertexPicker {
  // Must match the mesh passed to batch, so whoever changes the mesh updates this too.
  u32 BufferCount = 0;
  s32 MeshBufferIndex = -1;
  f32 NormalDivisor = 100.0f;
  bool EveryVertex = false;
  bool UseNormals = true;

  // Calls add(position, direction) for the particles of one batch.
  template <class Add>
  void batch(const IMesh* mesh, const core::vector3df& direction, Add add) const;
};

class CParticleMeshEmitter : public CParticleBatchEmitter<IParticleMeshEmitter> {
 public:
  CParticleMeshEmitter(IMesh* mesh, bool useNormals, const core::vector3df& direction, f32 normalDivisor,
                       s32 meshBufferIndex, bool everyVertex, u32 minPPS, u32 maxPPS, const video::SColor& minColor,
                       const video::SColor& maxColor, u32 minLife, u32 maxLife, s32 maxAngle,
                       const core::dimension2df& minSize, const core::dimension2df& maxSize);
  E_PARTICLE_EMITTER_TYPE getType() const override { return EPET_MESH; }
  void setMesh(IMesh* mesh) override;
  void setUseNormals(bool useNormals = true) override { P.UseNormals = useNormals; }
  void setNormalDivisor(f32 normalDivisor) override { P.NormalDivisor = normalDivisor; }
  void setEveryVertex(bool everyVertex = true) override { P.EveryVertex = everyVertex; }
  const IMesh* getMesh() const override { return Mesh; }
  bool getUseNormals() const override { return P.UseNormals; }
  f32 getNormalDivisor() const override { return P.NormalDivisor; }
  bool getEveryVertex() const override { return P.EveryVertex; }

 protected:
  // Without a mesh emit returns 0, but the elapsed time has already been used up, so no backlog
  // bursts out once a mesh is set.
  bool prepare() override { return Mesh != nullptr; }
  void addBatch(u32 now) override;

 private:
  // The mesh has to outlive its use here, or be replaced through setMesh first.
  IMesh* Mesh;  // not referenced
  SMeshVertexPicker P;
};

}  // namespace scene
}  // namespace vela

#endif
