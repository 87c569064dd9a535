/*
 * Places one particle per batch at a random point of the box and saves or loads the box along with
 * the shared emitter settings.
 */
#include "engine/scene/particles/CParticleBoxEmitter.h"

#include "engine/io/IAttributes.h"

namespace vela {
namespace scene {

CParticleBoxEmitter::CParticleBoxEmitter(const core::aabbox3df& box, const core::vector3df& direction, u32 minPPS,
                                         u32 maxPPS, const video::SColor& minColor, const video::SColor& maxColor,
                                         u32 minLife, u32 maxLife, s32 maxAngle, const core::dimension2df& minSize,
                                         const core::dimension2df& maxSize)
    : CParticleBatchEmitter(direction, minPPS, maxPPS, minColor, maxColor, minLife, maxLife, maxAngle, minSize,
                            maxSize),
      Box(box) {}

void CParticleBoxEmitter::addBatch(u32 now) {
  const core::vector3df extent = Box.MaxEdge - Box.MinEdge;
  core::vector3df pos;
  // Every axis gets its own draw, reduced to less than the extent and added to the lower edge; a
  // flat axis stays on that edge.
  pos.X = Box.MinEdge.X + randomOffset(extent.X);
  pos.Y = Box.MinEdge.Y + randomOffset(extent.Y);
  pos.Z = Box.MinEdge.Z + randomOffset(extent.Z);
  add(now, pos, S.Direction);
}

void CParticleBoxEmitter::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions*) const {
  // Stored as half the size per axis: edges -5 and 5 give 5.
  out->addVector3d("Box", (Box.MaxEdge - Box.MinEdge) * 0.5f);
  S.write(out);
}

void CParticleBoxEmitter::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions*) {
  core::vector3df b = in->getAttributeAsVector3d("Box");
  // A half-size of zero or less becomes 1, so a loaded box has volume on each axis.
  if (b.X <= 0) b.X = 1.0f;
  if (b.Y <= 0) b.Y = 1.0f;
  if (b.Z <= 0) b.Z = 1.0f;
  Box.MinEdge = -b;
  Box.MaxEdge = b;
  S.read(in);
}

}  // namespace scene
}  // namespace vela
