/*
 * Declares the affector that sizes particles by age; it needs no clock of its own, since each
 * particle carries its start and end time.
 */
#ifndef VELA_SCENE_C_PARTICLE_SCALE_AFFECTOR_H
#define VELA_SCENE_C_PARTICLE_SCALE_AFFECTOR_H

#include "engine/scene/particles/IParticleAffector.h"

namespace vela {
namespace scene {

// Grows each particle by ScaleTo over its life.
class CParticleScaleAffector : public IParticleAffector {
 public:
  explicit CParticleScaleAffector(const core::dimension2df& scaleTo) : ScaleTo(scaleTo) {}
  void affect(u32 now, SParticle* particlearray, u32 count) override;
  E_PARTICLE_AFFECTOR_TYPE getType() const override { return EPAT_SCALE; }
  void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
  void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;

 private:
  // Units added to width and height by the end of life; a negative value shrinks the particle and
  // 0 keeps its start size.
  core::dimension2df ScaleTo;
};

}  // namespace scene
}  // namespace vela

#endif
