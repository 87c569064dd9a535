/*
 * Defines the interface for objects that modify live particles, together with the type numbers and
 * names used to store them as attributes. A particle system passes its whole particle array to
 * affect, and the implementation edits the entries in place. The derived interfaces add the
 * settings of one effect each, while scaling has a type number but no interface of its own.
 */
#ifndef VELA_SCENE_I_PARTICLE_AFFECTOR_H
#define VELA_SCENE_I_PARTICLE_AFFECTOR_H

#include "engine/io/IAttributeExchangingObject.h"
#include "engine/scene/particles/SParticle.h"

namespace vela {
namespace scene {

// The values double as indices into ParticleAffectorTypeNames, so a new type goes in before
// EPAT_COUNT and its name at the same position there.
enum E_PARTICLE_AFFECTOR_TYPE {
  EPAT_NONE = 0,
  EPAT_ATTRACT,
  EPAT_FADE_OUT,
  EPAT_GRAVITY,
  EPAT_ROTATE,
  EPAT_SCALE,
  EPAT_COUNT
};

// Affector kinds as the attribute set names them.
enum EPARTICLE_AFFECTOR_KIND {
  EPAK_NONE = EPAT_NONE,
  EPAK_ATTRACT = EPAT_ATTRACT,
  EPAK_FADE_OUT = EPAT_FADE_OUT,
  EPAK_GRAVITY = EPAT_GRAVITY,
  EPAK_ROTATE = EPAT_ROTATE,
  EPAK_SCALE = EPAT_SCALE,
  EPAK_COUNT = EPAT_COUNT
};

// Entry n names type n, so EPAT_GRAVITY = 3 gives "Gravity". The closing nullptr sits at index 6,
// equal to EPAT_COUNT, and ends the list for code that walks it without a count.
const c8* const ParticleAffectorTypeNames[] = {"None", "Attract", "FadeOut", "Gravity", "Rotate", "Scale", nullptr};

// Changes live particles once per update.
class IParticleAffector : public virtual io::IAttributeExchangingObject {
 public:
  IParticleAffector() : Enabled(true) {}
  virtual void affect(u32 now, SParticle* particlearray, u32 count) = 0;
  // Merely stores the flag; nothing in this class stops affect from running, so the test belongs
  // in the implementation or its caller.
  virtual void setEnabled(bool enabled) { Enabled = enabled; }
  virtual bool getEnabled() const { return Enabled; }
  virtual E_PARTICLE_AFFECTOR_TYPE getType() const = 0;

 protected:
  bool Enabled;
};

class IParticleAttractionAffector : public IParticleAffector {
 public:
  virtual void setPoint(const core::vector3df& point) = 0;
  virtual void setAttract(bool attract) = 0;
  virtual void setAffectX(bool affect) = 0;
  virtual void setAffectY(bool affect) = 0;
  virtual void setAffectZ(bool affect) = 0;
  virtual const core::vector3df& getPoint() const = 0;
  virtual bool getAttract() const = 0;
  virtual bool getAffectX() const = 0;
  virtual bool getAffectY() const = 0;
  virtual bool getAffectZ() const = 0;
  virtual void setSpeed(f32 speed) = 0;
  virtual f32 getSpeed() const = 0;
};

class IParticleFadeOutAffector : public IParticleAffector {
 public:
  virtual void setTargetColor(const video::SColor& targetColor) = 0;
  virtual void setFadeOutTime(u32 fadeOutTime) = 0;
  virtual const video::SColor& getTargetColor() const = 0;
  // Returned as f32 although the setter takes u32, so very large times lose precision above 2^24.
  virtual f32 getFadeOutTime() const = 0;
};

class IParticleGravityAffector : public IParticleAffector {
 public:
  virtual void setTimeForceLost(f32 timeForceLost) = 0;
  virtual void setGravity(const core::vector3df& gravity) = 0;
  virtual f32 getTimeForceLost() const = 0;
  virtual const core::vector3df& getGravity() const = 0;
};

class IParticleRotationAffector : public IParticleAffector {
 public:
  virtual void setPivotPoint(const core::vector3df& point) = 0;
  virtual void setSpeed(const core::vector3df& speed) = 0;
  virtual const core::vector3df& getPivotPoint() const = 0;
  virtual const core::vector3df& getSpeed() const = 0;
};

}  // namespace scene
}  // namespace vela

#endif
