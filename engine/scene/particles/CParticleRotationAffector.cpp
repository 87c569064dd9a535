/*
 * Moves particles round PivotPoint by the angle due since the last call, one axis after another;
 * the first call only notes the time.
 */
#include "engine/scene/particles/CParticleRotationAffector.h"

#include "engine/io/IAttributes.h"

namespace vela {
namespace scene {

void CParticleRotationAffector::affect(u32 now, SParticle* particlearray, u32 count) {
  if (LastTime == 0) {
    LastTime = now;
    return;
  }
  const f32 timeDelta = (now - LastTime) / 1000.0f;
  // Updated even while disabled, so that enabling the affector again does not apply the whole
  // pause as one big turn.
  LastTime = now;
  if (!Enabled || !count) return;
  for (u32 i = 0; i < count; ++i) {
    core::vector3df& pos = particlearray[i].position;
    // With a speed of 90 and 500 ms passed, the turn is 0.5 * 90 = 45 degrees.
    if (Speed.X != 0.0f) pos.rotateYZBy(timeDelta * Speed.X, PivotPoint);
    if (Speed.Y != 0.0f) pos.rotateXZBy(timeDelta * Speed.Y, PivotPoint);
    if (Speed.Z != 0.0f) pos.rotateXYBy(timeDelta * Speed.Z, PivotPoint);
  }
}

void CParticleRotationAffector::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions*) const {
  out->addVector3d("PivotPoint", PivotPoint);
  out->addVector3d("Speed", Speed);
}

void CParticleRotationAffector::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions*) {
  PivotPoint = in->getAttributeAsVector3d("PivotPoint");
  Speed = in->getAttributeAsVector3d("Speed");
}

}  // namespace scene
}  // namespace vela
