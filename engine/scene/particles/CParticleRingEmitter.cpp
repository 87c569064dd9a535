/*
 * Places new particles on a flat ring about Center. addBatch picks a random offset across the
 * ring's band, turns the point about Center by a random angle and passes it to add. Both attribute
 * methods must keep using the same three names, or a saved ring will not restore.
 */
#include "engine/scene/particles/CParticleRingEmitter.h"

#include "engine/io/IAttributes.h"
#include "engine/os.h"

namespace vela {
namespace scene {

CParticleRingEmitter::CParticleRingEmitter(const core::vector3df& center, f32 radius, f32 ringThickness,
                                           const core::vector3df& direction, u32 minPPS, u32 maxPPS,
                                           const video::SColor& minColor, const video::SColor& maxColor,
                                           u32 minLife, u32 maxLife, s32 maxAngle,
                                           const core::dimension2df& minSize, const core::dimension2df& maxSize)
    : CParticleBatchEmitter(direction, minPPS, maxPPS, minColor, maxColor, minLife, maxLife, maxAngle, minSize,
                            maxSize),
      Center(center), Radius(radius), RingThickness(ringThickness) {}

void CParticleRingEmitter::addBatch(u32 now) {
  // Half the thickness goes to each side of Radius. The factor 1000 is undone by 0.001 after the
  // draw: a thickness of 4 passes 2000.
  f32 distance = randomOffset(RingThickness * 0.5f * 1000.0f) * 0.001f;
  if (os::Randomizer::rand() % 2) distance = -distance;
  distance += Radius;
  core::vector3df pos = Center + core::vector3df(distance, 0, distance);
  // The angle comes in tenths of a degree: a remainder of 1234 turns the point by 123.4. Y is not
  // touched, which keeps the ring level.
  pos.rotateXZBy((os::Randomizer::rand() % 3600) * 0.1f, Center);
  add(now, pos, S.Direction);
}

void CParticleRingEmitter::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions*) const {
  out->addVector3d("Center", Center);
  out->addFloat("Radius", Radius);
  out->addFloat("RingThickness", RingThickness);
  S.write(out);
}

void CParticleRingEmitter::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions*) {
  Center = in->getAttributeAsVector3d("Center");
  Radius = in->getAttributeAsFloat("Radius");
  RingThickness = in->getAttributeAsFloat("RingThickness");
  S.read(in);
}

}  // namespace scene
}  // namespace vela
