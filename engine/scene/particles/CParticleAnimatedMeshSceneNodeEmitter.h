/*
 * Emits particles from the mesh an animated node shows at the moment of emission. The inherited
 * emit works out how many batches are due, calls prepare once to fetch the frame's mesh, then runs
 * addBatch for each batch, so batches of one emit share a single frame. The vertex choices live in
 * the picker P, which the setters write to directly and the next batch reads.
 */
#ifndef VELA_SCENE_C_PARTICLE_ANIMATED_MESH_SCENE_NODE_EMITTER_H
#define VELA_SCENE_C_PARTICLE_ANIMATED_MESH_SCENE_NODE_EMITTER_H

#include "engine/scene/particles/CParticleMeshEmitter.h"

namespace vela {
namespace scene {

class IAnimatedMesh;

// Emits from the vertices of an animated-mesh node in its current frame.
class CParticleAnimatedMeshSceneNodeEmitter : public CParticleBatchEmitter<IParticleAnimatedMeshSceneNodeEmitter> {
 public:
  CParticleAnimatedMeshSceneNodeEmitter(IAnimatedMeshSceneNode* node, bool useNormals,
                                        const core::vector3df& direction, f32 normalDivisor, s32 meshBufferIndex,
                                        bool everyVertex, u32 minPPS, u32 maxPPS, const video::SColor& minColor,
                                        const video::SColor& maxColor, u32 minLife, u32 maxLife, s32 maxAngle,
                                        const core::dimension2df& minSize, const core::dimension2df& maxSize);
  E_PARTICLE_EMITTER_TYPE getType() const override { return EPET_ANIMATED_MESH; }
  void setAnimatedMeshSceneNode(IAnimatedMeshSceneNode* node) override;
  void setUseNormals(bool useNormals = true) override { P.UseNormals = useNormals; }
  void setNormalDivisor(f32 normalDivisor) override { P.NormalDivisor = normalDivisor; }
  void setEveryVertex(bool everyVertex = true) override { P.EveryVertex = everyVertex; }
  const IAnimatedMeshSceneNode* getAnimatedMeshSceneNode() const override { return Node; }
  bool getUseNormals() const override { return P.UseNormals; }
  f32 getNormalDivisor() const override { return P.NormalDivisor; }
  bool getEveryVertex() const override { return P.EveryVertex; }

 protected:
  // Runs before any addBatch of the same emit; a false result makes emit return 0 and leave the
  // caller's array pointer alone.
  bool prepare() override;
  void addBatch(u32 now) override;

 private:
  // The owner of the node must keep it alive for as long as this emitter may use it.
  IAnimatedMeshSceneNode* Node;  // not referenced
  IAnimatedMesh* AnimatedMesh;   // not referenced
  IMesh* FrameMesh;              // mesh of the current frame, set by prepare
  SMeshVertexPicker P;
};

}  // namespace scene
}  // namespace vela

#endif
