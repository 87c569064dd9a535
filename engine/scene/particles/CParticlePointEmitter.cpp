/*
 * Emits single particles from the node's origin. When one is due, emit refills the one member
 * particle and hands out its address, so a caller must copy it before the next call. Neither
 * attribute method adds a value of this class's own, and the particle itself is not stored.
 */
#include "engine/scene/particles/CParticlePointEmitter.h"

namespace vela {
namespace scene {

CParticlePointEmitter::CParticlePointEmitter(const core::vector3df& direction, u32 minPPS, u32 maxPPS,
                                             const video::SColor& minColor, const video::SColor& maxColor,
                                             u32 minLife, u32 maxLife, s32 maxAngle,
                                             const core::dimension2df& minSize, const core::dimension2df& maxSize)
    : CParticleEmitterCommon(direction, minPPS, maxPPS, minColor, maxColor, minLife, maxLife, maxAngle, minSize,
                             maxSize),
      Particle() {}

s32 CParticlePointEmitter::emit(u32 now, u32 timeSinceLastCall, SParticle*& outArray) {
  // Returning here leaves outArray as the caller set it, so the count has to be checked first.
  if (!S.takeBatches(timeSinceLastCall, true)) return 0;
  Particle.position.set(0, 0, 0);
  S.initParticle(Particle, now, S.Direction);
  outArray = &Particle;
  return 1;
}

void CParticlePointEmitter::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions*) const {
  S.write(out);
}

void CParticlePointEmitter::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions*) {
  S.read(in);
}

}  // namespace scene
}  // namespace vela
