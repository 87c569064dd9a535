/*
 * Declares the emitter that holds a centre and a radius and supplies addBatch, the step that picks
 * start positions, on top of the batch base class.
 */
#ifndef VELA_SCENE_C_PARTICLE_SPHERE_EMITTER_H
#define VELA_SCENE_C_PARTICLE_SPHERE_EMITTER_H

#include "engine/scene/particles/CParticleBatchEmitter.h"

namespace vela {
namespace scene {

// Particles start in a sphere about Center.
class CParticleSphereEmitter : public CParticleBatchEmitter<IParticleSphereEmitter> {
 public:
  CParticleSphereEmitter(const core::vector3df& center, f32 radius, const core::vector3df& direction, u32 minPPS, u32 maxPPS,
                         const video::SColor& minColor, const video::SColor& maxColor, u32 minLife, u32 maxLife,
                         s32 maxAngle, const core::dimension2df& minSize, const core::dimension2df& maxSize);
  void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
  void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;
  E_PARTICLE_EMITTER_TYPE getType() const override { return EPET_SPHERE; }
  // addBatch reads the centre afresh on each call, so a change moves later particles and not those
  // already handed out.
  void setCenter(const core::vector3df& center) override { Center = center; }
  void setRadius(f32 radius) override { Radius = radius; }
  const core::vector3df& getCenter() const override { return Center; }
  f32 getRadius() const override { return Radius; }
 protected:
  void addBatch(u32 now) override;

 private:
  // Given relative to the node: CParticleSystemSceneNode moves emitted positions into world space
  // itself when its particles are global.
  core::vector3df Center;
  f32 Radius;
};

}  // namespace scene
}  // namespace vela

#endif
