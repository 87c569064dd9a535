/*
 * Sets each particle's size from its start size and its age, so the result does not depend on how
 * often affect runs.
 */
#include "engine/scene/particles/CParticleScaleAffector.h"

#include "engine/io/IAttributes.h"

namespace vela {
namespace scene {

void CParticleScaleAffector::affect(u32 now, SParticle* particlearray, u32 count) {
  if (!Enabled) return;
  for (u32 i = 0; i < count; ++i) {
    SParticle& p = particlearray[i];
    const u32 maxdiff = p.endTime - p.startTime;
    // A particle without life time is at its end (no 0/0).
    const f32 t = maxdiff ? static_cast<f32>(now - p.startTime) / static_cast<f32>(maxdiff) : 1.0f;
    // ScaleTo is an amount to add, not a final size: with a start of 5 and ScaleTo 10, a quarter
    // of the life gives 5 + 10 * 0.25 = 7.5 and the end gives 15.
    p.size.Width = p.startSize.Width + ScaleTo.Width * t;
    p.size.Height = p.startSize.Height + ScaleTo.Height * t;
  }
}

void CParticleScaleAffector::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions*) const {
  out->addFloat("ScaleToWidth", ScaleTo.Width);
  out->addFloat("ScaleToHeight", ScaleTo.Height);
}

void CParticleScaleAffector::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions*) {
  ScaleTo.Width = in->getAttributeAsFloat("ScaleToWidth");
  ScaleTo.Height = in->getAttributeAsFloat("ScaleToHeight");
}

}  // namespace scene
}  // namespace vela
