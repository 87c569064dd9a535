/*
 * Holds the target colour and the length of the fade; affect reads both on each call, so a change
 * also applies to particles already fading. It keeps no clock of its own, since each particle
 * carries its end time.
 */
#ifndef VELA_SCENE_C_PARTICLE_FADE_OUT_AFFECTOR_H
#define VELA_SCENE_C_PARTICLE_FADE_OUT_AFFECTOR_H

#include "engine/scene/particles/IParticleAffector.h"

namespace vela {
namespace scene {

// Blends a particle's colour to TargetColor over the last FadeOutTime ms of its life.
class CParticleFadeOutAffector : public IParticleFadeOutAffector {
 public:
  // A fade time of 0 becomes 1 ms here, which keeps the divisor above zero.
  CParticleFadeOutAffector(const video::SColor& targetColor, u32 fadeOutTime)
      : TargetColor(targetColor), FadeOutTime(fadeOutTime ? static_cast<f32>(fadeOutTime) : 1.0f) {}
  void affect(u32 now, SParticle* particlearray, u32 count) override;
  E_PARTICLE_AFFECTOR_TYPE getType() const override { return EPAT_FADE_OUT; }
  void setTargetColor(const video::SColor& targetColor) override { TargetColor = targetColor; }
  void setFadeOutTime(u32 fadeOutTime) override { FadeOutTime = static_cast<f32>(fadeOutTime); }
  const video::SColor& getTargetColor() const override { return TargetColor; }
  f32 getFadeOutTime() const override { return FadeOutTime; }
  void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
  void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;

 private:
  video::SColor TargetColor;
  // In milliseconds, kept as a float so that the ratio in affect is not cut to a whole number.
  f32 FadeOutTime;
};

}  // namespace scene
}  // namespace vela

#endif
