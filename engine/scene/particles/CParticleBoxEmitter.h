/*
 * Describes an emitter whose start points fill a box, while rate, life, colour and size come from
 * the shared settings in its base. The base's emit decides how many batches are due and calls
 * addBatch for each.
 */
#ifndef VELA_SCENE_C_PARTICLE_BOX_EMITTER_H
#define VELA_SCENE_C_PARTICLE_BOX_EMITTER_H

#include "engine/scene/particles/CParticleBatchEmitter.h"

namespace vela {
namespace scene {

// Particles start anywhere in an axis-aligned box.
class CParticleBoxEmitter : public CParticleBatchEmitter<IParticleBoxEmitter> {
 public:
  CParticleBoxEmitter(const core::aabbox3df& box, const core::vector3df& direction, u32 minPPS, u32 maxPPS,
                      const video::SColor& minColor, const video::SColor& maxColor, u32 minLife, u32 maxLife,
                      s32 maxAngle, const core::dimension2df& minSize, const core::dimension2df& maxSize);
  void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
  void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;
  E_PARTICLE_EMITTER_TYPE getType() const override { return EPET_BOX; }
  void setBox(const core::aabbox3df& box) override { Box = box; }
  const core::aabbox3df& getBox() const override { return Box; }
 protected:
  void addBatch(u32 now) override;

 private:
  // MinEdge should not exceed MaxEdge on any axis, since addBatch measures its offsets upwards
  // from MinEdge.
  core::aabbox3df Box;
};

}  // namespace scene
}  // namespace vela

#endif
