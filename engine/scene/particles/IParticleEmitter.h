/*
 * Defines the interface through which a particle system obtains new particles, plus the type
 * numbers and names used to store emitters as attributes. On an update the system calls emit with
 * the clock and the elapsed time, and reads the returned number of particles from an array the
 * emitter keeps. The settings common to all emitters sit in IParticleEmitter, and the derived
 * interfaces add the geometry from which particles start.
 */
#ifndef VELA_SCENE_I_PARTICLE_EMITTER_H
#define VELA_SCENE_I_PARTICLE_EMITTER_H

#include "engine/core/aabbox3d.h"
#include "engine/io/IAttributeExchangingObject.h"
#include "engine/scene/particles/SParticle.h"

namespace vela {
namespace scene {

// Forward declarations are enough, as the interfaces below handle these types just through
// pointers.
class IMesh;
class IAnimatedMeshSceneNode;

// The values are also indices into ParticleEmitterTypeNames. Reordering them changes which name
// belongs to which number, so both lists must be edited together.
enum E_PARTICLE_EMITTER_TYPE {
  EPET_POINT = 0,
  EPET_ANIMATED_MESH,
  EPET_BOX,
  EPET_CYLINDER,
  EPET_MESH,
  EPET_RING,
  EPET_SPHERE,
  EPET_COUNT
};

// Emitter kinds as the attribute set names them.
enum EPARTICLE_EMITTER_KIND {
  EPEK_POINT = EPET_POINT,
  EPEK_ANIMATED_MESH = EPET_ANIMATED_MESH,
  EPEK_BOX = EPET_BOX,
  EPEK_CYLINDER = EPET_CYLINDER,
  EPEK_MESH = EPET_MESH,
  EPEK_RING = EPET_RING,
  EPEK_SPHERE = EPET_SPHERE,
  EPEK_COUNT = EPET_COUNT
};

// The nullptr at index 7 equals EPET_COUNT and closes the list; for example EPET_RING = 5 selects
// "Ring".
const c8* const ParticleEmitterTypeNames[] = {"Point", "AnimatedMesh", "Box", "Cylinder",
                                               "Mesh",  "Ring",         "Sphere", nullptr};

// Decides how many particles a system gets per update and how they start.
class IParticleEmitter : public virtual io::IAttributeExchangingObject {
 public:
  // Particles to add, written to outArray (owned by the emitter, valid until the next call).
  virtual s32 emit(u32 now, u32 timeSinceLastCall, SParticle*& outArray) = 0;
  // An emitted particle carries its direction as displacement per millisecond, so a vector of
  // length 0.03 amounts to 30 units per second.
  virtual void setDirection(const core::vector3df& newDirection) = 0;
  // Rates, start colours and start sizes are given as a lower and an upper bound through separate
  // setters. Nothing in the interface compares the two, so the caller keeps the minimum at or
  // below the maximum.
  virtual void setMinParticlesPerSecond(u32 minPPS) = 0;
  virtual void setMaxParticlesPerSecond(u32 maxPPS) = 0;
  virtual void setMinStartColor(const video::SColor& color) = 0;
  virtual void setMaxStartColor(const video::SColor& color) = 0;
  virtual void setMaxStartSize(const core::dimension2df& size) = 0;
  virtual void setMinStartSize(const core::dimension2df& size) = 0;
  virtual const core::vector3df& getDirection() const = 0;
  virtual u32 getMinParticlesPerSecond() const = 0;
  virtual u32 getMaxParticlesPerSecond() const = 0;
  virtual const video::SColor& getMinStartColor() const = 0;
  virtual const video::SColor& getMaxStartColor() const = 0;
  virtual const core::dimension2df& getMaxStartSize() const = 0;
  virtual const core::dimension2df& getMinStartSize() const = 0;
  // Not pure, unlike the affector counterpart: an emitter that forgets to override it reports
  // itself as a point emitter and would be stored under that type.
  virtual E_PARTICLE_EMITTER_TYPE getType() const { return EPET_POINT; }
};

class IParticleBoxEmitter : public IParticleEmitter {
 public:
  virtual void setBox(const core::aabbox3df& box) = 0;
  virtual const core::aabbox3df& getBox() const = 0;
};

class IParticleCylinderEmitter : public IParticleEmitter {
 public:
  virtual void setCenter(const core::vector3df& center) = 0;
  virtual void setNormal(const core::vector3df& normal) = 0;
  virtual void setRadius(f32 radius) = 0;
  virtual void setLength(f32 length) = 0;
  // The default argument means that a call without arguments turns the option on; pass false to
  // fill the volume again.
  virtual void setOutlineOnly(bool outlineOnly = true) = 0;
  virtual const core::vector3df& getCenter() const = 0;
  virtual const core::vector3df& getNormal() const = 0;
  virtual f32 getRadius() const = 0;
  virtual f32 getLength() const = 0;
  virtual bool getOutlineOnly() const = 0;
};

class IParticleRingEmitter : public IParticleEmitter {
 public:
  virtual void setCenter(const core::vector3df& center) = 0;
  virtual void setRadius(f32 radius) = 0;
  virtual void setRingThickness(f32 ringThickness) = 0;
  virtual const core::vector3df& getCenter() const = 0;
  virtual f32 getRadius() const = 0;
  virtual f32 getRingThickness() const = 0;
};

class IParticleSphereEmitter : public IParticleEmitter {
 public:
  virtual void setCenter(const core::vector3df& center) = 0;
  virtual void setRadius(f32 radius) = 0;
  virtual const core::vector3df& getCenter() const = 0;
  virtual f32 getRadius() const = 0;
};

class IParticleMeshEmitter : public IParticleEmitter {
 public:
  virtual void setMesh(IMesh* mesh) = 0;
  virtual void setUseNormals(bool useNormals = true) = 0;
  virtual void setNormalDivisor(f32 normalDivisor) = 0;
  virtual void setEveryVertex(bool everyVertex = true) = 0;
  // The mesh goes in as a mutable pointer but comes back const, so callers can inspect it here but
  // not alter it.
  virtual const IMesh* getMesh() const = 0;
  virtual bool getUseNormals() const = 0;
  virtual f32 getNormalDivisor() const = 0;
  virtual bool getEveryVertex() const = 0;
};

// Mirrors the mesh emitter interface but takes a scene node instead of a mesh; the two share no
// base beyond IParticleEmitter, so code that handles both needs a case for each.
class IParticleAnimatedMeshSceneNodeEmitter : public IParticleEmitter {
 public:
  virtual void setAnimatedMeshSceneNode(IAnimatedMeshSceneNode* node) = 0;
  virtual void setUseNormals(bool useNormals = true) = 0;
  virtual void setNormalDivisor(f32 normalDivisor) = 0;
  virtual void setEveryVertex(bool everyVertex = true) = 0;
  virtual const IAnimatedMeshSceneNode* getAnimatedMeshSceneNode() const = 0;
  virtual bool getUseNormals() const = 0;
  virtual f32 getNormalDivisor() const = 0;
  virtual bool getEveryVertex() const = 0;
};

}  // namespace scene
}  // namespace vela

#endif
