/*
 * Recolours particles near the end of their life, working from the recorded start colour so that
 * repeated calls do not compound.
 */
#include "engine/scene/particles/CParticleFadeOutAffector.h"

#include <cmath>

#include "engine/io/IAttributes.h"

namespace vela {
namespace scene {

namespace {
// Weight d belongs to a, and adding 0.5 before the floor rounds to nearest.
u32 blend(u32 a, u32 b, f32 d) { return static_cast<u32>(std::floor(a * d + b * (1.f - d) + 0.5f)); }
}  // namespace

void CParticleFadeOutAffector::affect(u32 now, SParticle* particlearray, u32 count) {
  if (!Enabled) return;
  for (u32 i = 0; i < count; ++i) {
    SParticle& p = particlearray[i];
    const f32 left = static_cast<f32>(p.endTime - now);
    // A fade time of 0 never passes this test, so the division below is not reached with it.
    if (left < FadeOutTime) {
      // With a fade time of 1000 and 250 ms left, d is 0.25: a quarter start colour and three
      // quarters target.
      f32 d = left / FadeOutTime;
      d = d < 0.f ? 0.f : (d > 1.f ? 1.f : d);
      p.color.set(blend(p.startColor.getAlpha(), TargetColor.getAlpha(), d),
                  blend(p.startColor.getRed(), TargetColor.getRed(), d),
                  blend(p.startColor.getGreen(), TargetColor.getGreen(), d),
                  blend(p.startColor.getBlue(), TargetColor.getBlue(), d));
    }
  }
}

void CParticleFadeOutAffector::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions*) const {
  out->addColor("TargetColor", TargetColor);
  out->addFloat("FadeOutTime", FadeOutTime);
}

void CParticleFadeOutAffector::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions*) {
  TargetColor = in->getAttributeAsColor("TargetColor");
  FadeOutTime = in->getAttributeAsFloat("FadeOutTime");
}

}  // namespace scene
}  // namespace vela
