#ifndef VELA_SCENE_C_PARTICLE_EMITTER_COMMON_H
#define VELA_SCENE_C_PARTICLE_EMITTER_COMMON_H

#include "engine/scene/particles/IParticleEmitter.h"

namespace vela {
namespace io {
class IAttributes;
}
namespace scene {

// Rate, life-time, colour, size and angle settings every emitter shares.
struct SParticleEmitterSettings {
  core::vector3df Direction;
  core::dimension2df MinStartSize, MaxStartSize;
  u32 MinParticlesPerSecond, MaxParticlesPerSecond;
  video::SColor MinStartColor, MaxStartColor;
  u32 MinLifeTime, MaxLifeTime;
  s32 MaxAngleDegrees;
  u32 Time;  // gathered since the last emission

  // Adds the elapsed time and answers the number of batches due now (0: none).
  // A single emitter gets at most one.
  u32 takeBatches(u32 timeSinceLastCall, bool single);
  // Fills everything but the position, drawing from the engine randomizer.
  void initParticle(SParticle& p, u32 now, const core::vector3df& direction) const;
  // The shared attribute keys; the cylinder writes its angle later (angleLast).
  void write(io::IAttributes* out, bool angle = true) const;
  void read(io::IAttributes* in, bool angle = true);
};

// Floating-point remainder of a fresh draw by extent; 0 on an axis of no extent.
f32 randomOffset(f32 extent);

// The emitter operations over SParticleEmitterSettings.
template <class Interface>
class CParticleEmitterCommon : public Interface {
 public:
  CParticleEmitterCommon(const core::vector3df& direction, u32 minPPS, u32 maxPPS, const video::SColor& minColor,
                         const video::SColor& maxColor, u32 minLife, u32 maxLife, s32 maxAngle,
                         const core::dimension2df& minSize, const core::dimension2df& maxSize) {
    S.Direction = direction;
    S.MinStartSize = minSize;
    S.MaxStartSize = maxSize;
    S.MinParticlesPerSecond = minPPS;
    S.MaxParticlesPerSecond = maxPPS;
    S.MinStartColor = minColor;
    S.MaxStartColor = maxColor;
    S.MinLifeTime = minLife;
    S.MaxLifeTime = maxLife;
    S.MaxAngleDegrees = maxAngle;
    S.Time = 0;
  }
  void setDirection(const core::vector3df& d) override { S.Direction = d; }
  void setMinParticlesPerSecond(u32 v) override { S.MinParticlesPerSecond = v; }
  void setMaxParticlesPerSecond(u32 v) override { S.MaxParticlesPerSecond = v; }
  void setMinStartColor(const video::SColor& c) override { S.MinStartColor = c; }
  void setMaxStartColor(const video::SColor& c) override { S.MaxStartColor = c; }
  void setMaxStartSize(const core::dimension2df& s) override { S.MaxStartSize = s; }
  void setMinStartSize(const core::dimension2df& s) override { S.MinStartSize = s; }
  const core::vector3df& getDirection() const override { return S.Direction; }
  u32 getMinParticlesPerSecond() const override { return S.MinParticlesPerSecond; }
  u32 getMaxParticlesPerSecond() const override { return S.MaxParticlesPerSecond; }
  const video::SColor& getMinStartColor() const override { return S.MinStartColor; }
  const video::SColor& getMaxStartColor() const override { return S.MaxStartColor; }
  const core::dimension2df& getMaxStartSize() const override { return S.MaxStartSize; }
  const core::dimension2df& getMinStartSize() const override { return S.MinStartSize; }

 protected:
  SParticleEmitterSettings S;
};

}  // namespace scene
}  // namespace vela

#endif
