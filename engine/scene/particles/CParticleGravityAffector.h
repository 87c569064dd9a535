/*
 * Holds the end direction and the time taken to reach it. There is no per-call state: affect
 * compares now with each particle's start time, so one affector suits particles of different ages.
 */
#ifndef VELA_SCENE_C_PARTICLE_GRAVITY_AFFECTOR_H
#define VELA_SCENE_C_PARTICLE_GRAVITY_AFFECTOR_H

#include "engine/scene/particles/IParticleAffector.h"

namespace vela {
namespace scene {

// Bends each particle's direction from its start direction to Gravity over TimeForceLost ms.
class CParticleGravityAffector : public IParticleGravityAffector {
 public:
  CParticleGravityAffector(const core::vector3df& gravity, u32 timeForceLost)
      : TimeForceLost(static_cast<f32>(timeForceLost)), Gravity(gravity) {}
  void affect(u32 now, SParticle* particlearray, u32 count) override;
  E_PARTICLE_AFFECTOR_TYPE getType() const override { return EPAT_GRAVITY; }
  void setTimeForceLost(f32 timeForceLost) override { TimeForceLost = timeForceLost; }
  void setGravity(const core::vector3df& gravity) override { Gravity = gravity; }
  f32 getTimeForceLost() const override { return TimeForceLost; }
  const core::vector3df& getGravity() const override { return Gravity; }
  void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
  void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;

 private:
  // In milliseconds; at 0 or below, affect applies Gravity in full from the first call.
  f32 TimeForceLost;
  // The direction a particle ends up with, not an acceleration that keeps adding up.
  core::vector3df Gravity;
};

}  // namespace scene
}  // namespace vela

#endif
