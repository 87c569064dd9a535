/*
 * Describes an emitter whose start points lie around a centre and along an axis. Setters change
 * fields that addBatch reads for each particle, so new values apply from the next batch on and
 * particles already emitted stay as they are. Rate, life, colour and size belong to the settings
 * in the base class.
 */
#ifndef VELA_SCENE_C_PARTICLE_CYLINDER_EMITTER_H
#define VELA_SCENE_C_PARTICLE_CYLINDER_EMITTER_H

#include "engine/scene/particles/CParticleBatchEmitter.h"

namespace vela {
namespace scene {

// Particles start in (or on the outline of) a cylinder.
class CParticleCylinderEmitter : public CParticleBatchEmitter<IParticleCylinderEmitter> {
 public:
  CParticleCylinderEmitter(const core::vector3df& center, f32 radius, const core::vector3df& normal, f32 length, bool outlineOnly, const core::vector3df& direction, u32 minPPS, u32 maxPPS,
                           const video::SColor& minColor, const video::SColor& maxColor, u32 minLife, u32 maxLife,
                           s32 maxAngle, const core::dimension2df& minSize, const core::dimension2df& maxSize);
  void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
  void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;
  E_PARTICLE_EMITTER_TYPE getType() const override { return EPET_CYLINDER; }
  void setCenter(const core::vector3df& center) override { Center = center; }
  void setNormal(const core::vector3df& normal) override { Normal = normal; }
  void setRadius(f32 radius) override { Radius = radius; }
  void setLength(f32 length) override { Length = length; }
  void setOutlineOnly(bool outlineOnly = true) override { OutlineOnly = outlineOnly; }
  const core::vector3df& getCenter() const override { return Center; }
  const core::vector3df& getNormal() const override { return Normal; }
  f32 getRadius() const override { return Radius; }
  f32 getLength() const override { return Length; }
  bool getOutlineOnly() const override { return OutlineOnly; }
 protected:
  void addBatch(u32 now) override;

 private:
  core::vector3df Center;
  // Its length multiplies the height, so a unit vector keeps Length in scene units. Loading
  // replaces a zero vector, whereas the constructor and setNormal store what they get.
  core::vector3df Normal;
  // Exact distance fed into the placement when OutlineOnly is set, otherwise the upper limit of a
  // random one.
  f32 Radius;
  // Upper limit of the random height, measured from Center.
  f32 Length;
  bool OutlineOnly;
};

}  // namespace scene
}  // namespace vela

#endif
