/*
 * Rewrites each particle's direction from its age, so the result does not depend on how often
 * affect runs.
 */
#include "engine/scene/particles/CParticleGravityAffector.h"

#include "engine/io/IAttributes.h"

namespace vela {
namespace scene {

void CParticleGravityAffector::affect(u32 now, SParticle* particlearray, u32 count) {
  if (!Enabled) return;
  for (u32 i = 0; i < count; ++i) {
    SParticle& p = particlearray[i];
    // No time to lose the force in: gravity alone (no 0/0).
    f32 d = TimeForceLost > 0.f ? static_cast<f32>(now - p.startTime) / TimeForceLost : 1.0f;
    // Past TimeForceLost the weight stays at 1 and the direction remains exactly Gravity.
    d = d < 0.f ? 0.f : (d > 1.f ? 1.f : d);
    // At age 250 of 1000 this is 0.75 of the start direction plus 0.25 of Gravity. It replaces
    // direction outright, dropping changes made to it earlier.
    p.direction = p.startDirection * (1.0f - d) + Gravity * d;
  }
}

void CParticleGravityAffector::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions*) const {
  out->addVector3d("Gravity", Gravity);
  out->addFloat("TimeForceLost", TimeForceLost);
}

void CParticleGravityAffector::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions*) {
  Gravity = in->getAttributeAsVector3d("Gravity");
  TimeForceLost = in->getAttributeAsFloat("TimeForceLost");
}

}  // namespace scene
}  // namespace vela
