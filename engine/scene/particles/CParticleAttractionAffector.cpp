/*
 * Moves particles by changing their positions directly, leaving their directions alone, with a
 * step scaled by the time since the previous call.
 */
#include "engine/scene/particles/CParticleAttractionAffector.h"

#include "engine/io/IAttributes.h"

namespace vela {
namespace scene {

void CParticleAttractionAffector::affect(u32 now, SParticle* particlearray, u32 count) {
  // Zero marks that no call has come yet; the first call just sets the starting time, as there is
  // no interval to scale by.
  if (LastTime == 0) {
    LastTime = now;
    return;
  }
  const f32 timeDelta = (now - LastTime) / 1000.0f;
  // Updated even while disabled, so switching back on does not apply the whole pause as one jump.
  LastTime = now;
  if (!Enabled) return;
  for (u32 i = 0; i < count; ++i) {
    // Normalizing makes the step independent of distance: Speed 10 over 50 ms gives 10 * 0.05 =
    // 0.5 units.
    core::vector3df direction = (Point - particlearray[i].position).normalize();
    direction *= Speed * timeDelta;
    if (!Attract) direction *= -1.0f;
    if (AffectX) particlearray[i].position.X += direction.X;
    if (AffectY) particlearray[i].position.Y += direction.Y;
    if (AffectZ) particlearray[i].position.Z += direction.Z;
  }
}

void CParticleAttractionAffector::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions*) const {
  out->addVector3d("Point", Point);
  out->addFloat("Speed", Speed);
  out->addBool("AffectX", AffectX);
  out->addBool("AffectY", AffectY);
  out->addBool("AffectZ", AffectZ);
  out->addBool("Attract", Attract);
}

void CParticleAttractionAffector::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions*) {
  Point = in->getAttributeAsVector3d("Point");
  Speed = in->getAttributeAsFloat("Speed");
  AffectX = in->getAttributeAsBool("AffectX");
  AffectY = in->getAttributeAsBool("AffectY");
  AffectZ = in->getAttributeAsBool("AffectZ");
  Attract = in->getAttributeAsBool("Attract");
}

}  // namespace scene
}  // namespace vela
