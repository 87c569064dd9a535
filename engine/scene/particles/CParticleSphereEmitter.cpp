/*
 * Places new particles about Center by one random distance and three random turns. addBatch starts
 * from a point with equal offsets on all three axes, turns it about Center in the XY, YZ and XZ
 * planes and passes it to add. Center and Radius are restored under the names they were saved
 * with.
 */
#include "engine/scene/particles/CParticleSphereEmitter.h"

#include "engine/io/IAttributes.h"
#include "engine/os.h"

namespace vela {
namespace scene {

CParticleSphereEmitter::CParticleSphereEmitter(const core::vector3df& center, f32 radius,
                                               const core::vector3df& direction, u32 minPPS, u32 maxPPS,
                                               const video::SColor& minColor, const video::SColor& maxColor,
                                               u32 minLife, u32 maxLife, s32 maxAngle,
                                               const core::dimension2df& minSize, const core::dimension2df& maxSize)
    : CParticleBatchEmitter(direction, minPPS, maxPPS, minColor, maxColor, minLife, maxLife, maxAngle, minSize,
                            maxSize),
      Center(center), Radius(radius) {}

void CParticleSphereEmitter::addBatch(u32 now) {
  // Scaled up by 1000 for the draw and back down after it, so a Radius of 10 passes 10000.
  const f32 distance = randomOffset(Radius * 1000.0f) * 0.001f;
  core::vector3df pos = Center + core::vector3df(distance, distance, distance);
  // Turning about Center keeps the distance to it, so the three whole-degree turns change only on
  // which side the particle starts.
  pos.rotateXYBy(os::Randomizer::rand() % 360, Center);
  pos.rotateYZBy(os::Randomizer::rand() % 360, Center);
  pos.rotateXZBy(os::Randomizer::rand() % 360, Center);
  add(now, pos, S.Direction);
}

void CParticleSphereEmitter::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions*) const {
  out->addVector3d("Center", Center);
  out->addFloat("Radius", Radius);
  S.write(out);
}

void CParticleSphereEmitter::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions*) {
  Center = in->getAttributeAsVector3d("Center");
  Radius = in->getAttributeAsFloat("Radius");
  S.read(in);
}

}  // namespace scene
}  // namespace vela
