/*
 * Declares the affector that turns particles; pivot and speed may change between calls, while
 * LastTime carries the clock from one affect call to the next.
 */
#ifndef VELA_SCENE_C_PARTICLE_ROTATION_AFFECTOR_H
#define VELA_SCENE_C_PARTICLE_ROTATION_AFFECTOR_H

#include "engine/scene/particles/IParticleAffector.h"

namespace vela {
namespace scene {

// Turns particle positions about PivotPoint by Speed degrees per second.
class CParticleRotationAffector : public IParticleRotationAffector {
 public:
  CParticleRotationAffector(const core::vector3df& speed, const core::vector3df& pivotPoint)
      : PivotPoint(pivotPoint), Speed(speed), LastTime(0) {}
  void affect(u32 now, SParticle* particlearray, u32 count) override;
  E_PARTICLE_AFFECTOR_TYPE getType() const override { return EPAT_ROTATE; }
  void setPivotPoint(const core::vector3df& point) override { PivotPoint = point; }
  void setSpeed(const core::vector3df& speed) override { Speed = speed; }
  const core::vector3df& getPivotPoint() const override { return PivotPoint; }
  const core::vector3df& getSpeed() const override { return Speed; }
  void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
  void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;

 private:
  core::vector3df PivotPoint;
  // Each component drives its own turn, and a component of 0 leaves that turn out.
  core::vector3df Speed;
  // Time of the last affect call in milliseconds. 0 means there was none yet, which keeps the
  // first call from seeing a huge time step.
  u32 LastTime;
};

}  // namespace scene
}  // namespace vela

#endif
