#ifndef VELA_SCENE_C_PARTICLE_BATCH_EMITTER_H
#define VELA_SCENE_C_PARTICLE_BATCH_EMITTER_H

#include "engine/core/velaArray.h"
#include "engine/scene/particles/CParticleEmitterCommon.h"

namespace vela {
namespace scene {

// An emitter that catches up on missed batches; each batch adds the particles
// addBatch appends (one for the shape emitters).
template <class Interface>
class CParticleBatchEmitter : public CParticleEmitterCommon<Interface> {
 public:
  using CParticleEmitterCommon<Interface>::CParticleEmitterCommon;

  s32 emit(u32 now, u32 timeSinceLastCall, SParticle*& outArray) override {
    const u32 batches = this->S.takeBatches(timeSinceLastCall, false);
    if (!batches) return 0;
    if (!prepare()) return 0;
    Particles.set_used(0);
    for (u32 i = 0; i < batches; ++i) addBatch(now);
    outArray = Particles.pointer();
    return static_cast<s32>(Particles.size());
  }

 protected:
  // False when there is nothing to emit from.
  virtual bool prepare() { return true; }
  virtual void addBatch(u32 now) = 0;

  // Appends a particle at pos with the shared per-particle steps.
  void add(u32 now, const core::vector3df& pos, const core::vector3df& direction) {
    SParticle p;
    p.position = pos;
    this->S.initParticle(p, now, direction);
    Particles.push_back(p);
  }

  core::array<SParticle> Particles;
};

}  // namespace scene
}  // namespace vela

#endif
