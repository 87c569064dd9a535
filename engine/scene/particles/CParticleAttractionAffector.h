/*
 * Holds the settings of a point that draws particles in or drives them off, plus the clock that
 * turns calls into time steps. Setters take effect at the next affect, which reads the fields
 * afresh. The attributes cover the settings but not the clock, so loading them does not restart
 * the timing.
 */
#ifndef VELA_SCENE_C_PARTICLE_ATTRACTION_AFFECTOR_H
#define VELA_SCENE_C_PARTICLE_ATTRACTION_AFFECTOR_H

#include "engine/scene/particles/IParticleAffector.h"

namespace vela {
namespace scene {

// Pulls particles towards Point (or pushes them away) at Speed units per second.
class CParticleAttractionAffector : public IParticleAttractionAffector {
 public:
  CParticleAttractionAffector(const core::vector3df& point, f32 speed, bool attract, bool affectX, bool affectY,
                              bool affectZ)
      : Point(point), Speed(speed), AffectX(affectX), AffectY(affectY), AffectZ(affectZ), Attract(attract),
        LastTime(0) {}
  // Expects now in milliseconds, not decreasing between calls, because the step is the unsigned
  // difference from LastTime.
  void affect(u32 now, SParticle* particlearray, u32 count) override;
  E_PARTICLE_AFFECTOR_TYPE getType() const override { return EPAT_ATTRACT; }
  void setPoint(const core::vector3df& point) override { Point = point; }
  void setAttract(bool attract) override { Attract = attract; }
  void setAffectX(bool affect) override { AffectX = affect; }
  void setAffectY(bool affect) override { AffectY = affect; }
  void setAffectZ(bool affect) override { AffectZ = affect; }
  const core::vector3df& getPoint() const override { return Point; }
  bool getAttract() const override { return Attract; }
  bool getAffectX() const override { return AffectX; }
  bool getAffectY() const override { return AffectY; }
  bool getAffectZ() const override { return AffectZ; }
  void setSpeed(f32 speed) override { Speed = speed; }
  f32 getSpeed() const override { return Speed; }
  void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
  void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;

 private:
  core::vector3df Point;
  f32 Speed;
  // Each switch drops one component after the direction has been normalized; the other axes do not
  // speed up to make up for it.
  bool AffectX, AffectY, AffectZ;
  bool Attract;
  // Time of the previous affect, 0 before the first. A second call with the same now gets a step
  // of 0 and moves nothing.
  u32 LastTime;
};

}  // namespace scene
}  // namespace vela

#endif
