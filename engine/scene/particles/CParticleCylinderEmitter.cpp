/*
 * Places one particle per batch by picking a sideways distance, turning it about Center and
 * raising it along Normal. The inherited emit drives addBatch, and add fills in the rest of the
 * particle. Saving and loading handle the shared settings first, with the angle kept apart.
 */
#include "engine/scene/particles/CParticleCylinderEmitter.h"

#include "engine/io/IAttributes.h"
#include "engine/os.h"

namespace vela {
namespace scene {

CParticleCylinderEmitter::CParticleCylinderEmitter(const core::vector3df& center, f32 radius,
                                                   const core::vector3df& normal, f32 length, bool outlineOnly,
                                                   const core::vector3df& direction, u32 minPPS, u32 maxPPS,
                                                   const video::SColor& minColor, const video::SColor& maxColor,
                                                   u32 minLife, u32 maxLife, s32 maxAngle,
                                                   const core::dimension2df& minSize,
                                                   const core::dimension2df& maxSize)
    : CParticleBatchEmitter(direction, minPPS, maxPPS, minColor, maxColor, minLife, maxLife, maxAngle, minSize,
                            maxSize),
      Center(center), Normal(normal), Radius(radius), Length(length), OutlineOnly(outlineOnly) {}

void CParticleCylinderEmitter::addBatch(u32 now) {
  // Scaling by 1000 before the remainder gives steps of a thousandth from whole-number draws:
  // Radius 2 and a draw of 4500 leave 500, so 0.5.
  const f32 distance = OutlineOnly ? Radius : randomOffset(Radius * 1000.0f) * 0.001f;
  core::vector3df pos = Center + core::vector3df(distance, 0, distance);
  // Turns in whole degrees about Center in the XZ plane; the height is added afterwards.
  pos.rotateXZBy(os::Randomizer::rand() % 360, Center);
  // Uses the same scaling: Length 3 and a draw of 7250 give 1250, so 1.25 along Normal.
  const f32 height = randomOffset(Length * 1000.0f) * 0.001f;
  pos += Normal * height;
  add(now, pos, S.Direction);
}

void CParticleCylinderEmitter::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions*) const {
  out->addVector3d("Center", Center);
  out->addVector3d("Normal", Normal);
  // Passing false leaves the angle out here; it is written below, after Length.
  S.write(out, false);
  out->addFloat("Radius", Radius);
  out->addFloat("Length", Length);
  out->addInt("MaxAngleDegrees", S.MaxAngleDegrees);
  out->addBool("OutlineOnly", OutlineOnly);
}

void CParticleCylinderEmitter::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions*) {
  Center = in->getAttributeAsVector3d("Center");
  Normal = in->getAttributeAsVector3d("Normal");
  // A zero Normal would cancel every height and flatten the cylinder, so it falls back to the Y
  // axis.
  if (Normal.getLength() == 0) Normal.set(0, 1.f, 0);
  S.read(in, false);
  Radius = in->getAttributeAsFloat("Radius");
  Length = in->getAttributeAsFloat("Length");
  // The shared read was told to skip the angle, so it has to be loaded here.
  S.MaxAngleDegrees = in->getAttributeAsInt("MaxAngleDegrees");
  OutlineOnly = in->getAttributeAsBool("OutlineOnly");
}

}  // namespace scene
}  // namespace vela
