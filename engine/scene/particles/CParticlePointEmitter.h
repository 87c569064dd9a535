/*
 * Declares the emitter whose whole output buffer is one SParticle member, so an update needs no
 * array; the other settings stay with the common base.
 */
#ifndef VELA_SCENE_C_PARTICLE_POINT_EMITTER_H
#define VELA_SCENE_C_PARTICLE_POINT_EMITTER_H

#include "engine/scene/particles/CParticleEmitterCommon.h"

namespace vela {
namespace scene {

// At most one particle per update, at the node's origin.
class CParticlePointEmitter : public CParticleEmitterCommon<IParticleEmitter> {
 public:
  CParticlePointEmitter(const core::vector3df& direction, u32 minPPS, u32 maxPPS, const video::SColor& minColor,
                        const video::SColor& maxColor, u32 minLife, u32 maxLife, s32 maxAngle,
                        const core::dimension2df& minSize, const core::dimension2df& maxSize);
  s32 emit(u32 now, u32 timeSinceLastCall, SParticle*& outArray) override;
  void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
  void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;
  E_PARTICLE_EMITTER_TYPE getType() const override { return EPET_POINT; }

 private:
  // Refilled by each emit that returns 1. outArray points at it after the call ends, so it has to
  // be a member and not a local of emit.
  SParticle Particle;
};

}  // namespace scene
}  // namespace vela

#endif
