/*
 * Defines what callers see of a particle system: a scene node that owns the link between one
 * emitter and any number of affectors, and that also acts as the factory for both. Typical use is
 * to create an emitter, attach it with setEmitter, drop the creation reference, and do the same
 * for affectors with addAffector. The node then runs them without further calls from the owner.
 * Getters and factories return interfaces, so callers never depend on the implementing classes.
 */
#ifndef VELA_SCENE_I_PARTICLE_SYSTEM_SCENE_NODE_H
#define VELA_SCENE_I_PARTICLE_SYSTEM_SCENE_NODE_H

#include "engine/scene/particles/IParticleAffector.h"
#include "engine/scene/particles/IParticleEmitter.h"
#include "engine/scene/nodes/ISceneNode.h"

namespace vela {
namespace scene {

// Declared here and not included, because the factories below take these types by pointer alone.
class IAnimatedMeshSceneNode;
class IMesh;

// A scene node that emits, moves and draws particles as camera-facing quads.
// The create operations only construct: the caller hands the result to
// setEmitter or addAffector and drops its own reference.
class IParticleSystemSceneNode : public ISceneNode {
 public:
  // Passes everything on to ISceneNode; the interface itself has no state to set up.
  IParticleSystemSceneNode(ISceneNode* parent, ISceneManager* mgr, s32 id, const core::vector3df& position,
                           const core::vector3df& rotation, const core::vector3df& scale)
      : ISceneNode(parent, mgr, id, position, rotation, scale) {}

  // An overriding class has to repeat the same default, because the default used depends on the
  // static type of the call and not on the object.
  virtual void setParticleSize(const core::dimension2df& size = core::dimension2df(5.0f, 5.0f)) = 0;
  // Global particles keep world positions and so stay behind when the node moves, while local ones
  // are stored relative to the node and move with it.
  virtual void setGlobalParticles(bool global = true) = 0;
  virtual IParticleEmitter* getEmitter() = 0;
  // There is a single emitter slot, so setting an emitter replaces the earlier one. Counting
  // references, a new emitter starts at 1, the node's own reference makes it 2, and the caller's
  // drop brings it back to 1, held by the node.
  virtual void setEmitter(IParticleEmitter* emitter) = 0;
  // Unlike setEmitter this adds to what is already there, so calling it twice leaves two affectors
  // at work. There is no call to remove a single one; use removeAllAffectors or switch one off
  // with setEnabled.
  virtual void addAffector(IParticleAffector* affector) = 0;
  virtual void removeAllAffectors() = 0;

  // All emitter factories end in the same run of parameters: rate bounds, start colour bounds,
  // life time bounds, maximum angle and start size bounds. Neighbouring values often share a type,
  // so swapped arguments compile without complaint; check the order with care.
  virtual IParticleAnimatedMeshSceneNodeEmitter* createAnimatedMeshSceneNodeEmitter(
      IAnimatedMeshSceneNode* node, bool useNormals, const core::vector3df& direction, f32 normalDirectionModifier,
      s32 mbNumber, bool everyMeshVertex, u32 minParticlesPerSecond, u32 maxParticlesPerSecond,
      const video::SColor& minStartColor, const video::SColor& maxStartColor, u32 lifeTimeMin, u32 lifeTimeMax,
      s32 maxAngleDegrees, const core::dimension2df& minStartSize, const core::dimension2df& maxStartSize) = 0;
  virtual IParticleBoxEmitter* createBoxEmitter(const core::aabbox3df& box, const core::vector3df& direction,
                                                u32 minParticlesPerSecond, u32 maxParticlesPerSecond,
                                                const video::SColor& minStartColor,
                                                const video::SColor& maxStartColor, u32 lifeTimeMin, u32 lifeTimeMax,
                                                s32 maxAngleDegrees, const core::dimension2df& minStartSize,
                                                const core::dimension2df& maxStartSize) = 0;
  virtual IParticleCylinderEmitter* createCylinderEmitter(
      const core::vector3df& center, f32 radius, const core::vector3df& normal, f32 length, bool outlineOnly,
      const core::vector3df& direction, u32 minParticlesPerSecond, u32 maxParticlesPerSecond,
      const video::SColor& minStartColor, const video::SColor& maxStartColor, u32 lifeTimeMin, u32 lifeTimeMax,
      s32 maxAngleDegrees, const core::dimension2df& minStartSize, const core::dimension2df& maxStartSize) = 0;
  virtual IParticleMeshEmitter* createMeshEmitter(IMesh* mesh, bool useNormals, const core::vector3df& direction,
                                                  f32 normalDirectionModifier, s32 mbNumber, bool everyMeshVertex,
                                                  u32 minParticlesPerSecond, u32 maxParticlesPerSecond,
                                                  const video::SColor& minStartColor,
                                                  const video::SColor& maxStartColor, u32 lifeTimeMin,
                                                  u32 lifeTimeMax, s32 maxAngleDegrees,
                                                  const core::dimension2df& minStartSize,
                                                  const core::dimension2df& maxStartSize) = 0;
  // Returns the plain emitter interface, as a point has no geometry of its own to adjust later.
  virtual IParticleEmitter* createPointEmitter(const core::vector3df& direction, u32 minParticlesPerSecond,
                                               u32 maxParticlesPerSecond, const video::SColor& minStartColor,
                                               const video::SColor& maxStartColor, u32 lifeTimeMin, u32 lifeTimeMax,
                                               s32 maxAngleDegrees, const core::dimension2df& minStartSize,
                                               const core::dimension2df& maxStartSize) = 0;
  virtual IParticleRingEmitter* createRingEmitter(const core::vector3df& center, f32 radius, f32 ringThickness,
                                                  const core::vector3df& direction, u32 minParticlesPerSecond,
                                                  u32 maxParticlesPerSecond, const video::SColor& minStartColor,
                                                  const video::SColor& maxStartColor, u32 lifeTimeMin,
                                                  u32 lifeTimeMax, s32 maxAngleDegrees,
                                                  const core::dimension2df& minStartSize,
                                                  const core::dimension2df& maxStartSize) = 0;
  virtual IParticleSphereEmitter* createSphereEmitter(const core::vector3df& center, f32 radius,
                                                      const core::vector3df& direction, u32 minParticlesPerSecond,
                                                      u32 maxParticlesPerSecond, const video::SColor& minStartColor,
                                                      const video::SColor& maxStartColor, u32 lifeTimeMin,
                                                      u32 lifeTimeMax, s32 maxAngleDegrees,
                                                      const core::dimension2df& minStartSize,
                                                      const core::dimension2df& maxStartSize) = 0;
  // The three flags select the axes separately; passing true, false, true, for instance, leaves
  // movement along Y untouched by the affector.
  virtual IParticleAttractionAffector* createAttractionAffector(const core::vector3df& point, f32 speed,
                                                                bool attract, bool affectX, bool affectY,
                                                                bool affectZ) = 0;
  // Scaling has no interface with setters, so the target size is fixed through this pointer once
  // the affector is created; to change it, create a new affector.
  virtual IParticleAffector* createScaleAffector(const core::dimension2df& scaleTo) = 0;
  virtual IParticleFadeOutAffector* createFadeOutAffector(const video::SColor& targetColor,
                                                                  u32 timeNeededToFadeOut) = 0;
  // The time is a whole number here but an f32 in IParticleGravityAffector, so fractions can be
  // set just through setTimeForceLost.
  virtual IParticleGravityAffector* createGravityAffector(const core::vector3df& gravity, u32 timeForceLost) = 0;
  virtual IParticleRotationAffector* createRotationAffector(const core::vector3df& speed,
                                                            const core::vector3df& pivotPoint) = 0;
};

}  // namespace scene
}  // namespace vela

#endif
