/*
 * Declares the concrete particle node: it holds one emitter, a list of affectors, the array of
 * live particles and the mesh buffer whose box and material it reports. Registration drives the
 * simulation, because OnRegisterSceneNode runs updateParticles with the virtual clock, while
 * render is a separate call. The emitter supplies new particles through emit, and affectors then
 * work on the live array in place. The create methods build emitters and affectors for the caller,
 * and the private ones build them from a type number. Emitter, Particles, LastEmitTime and Buffer
 * carry state from one update to the next, so changes to them must keep them in step.
 */
#ifndef VELA_SCENE_C_PARTICLE_SYSTEM_SCENE_NODE_H
#define VELA_SCENE_C_PARTICLE_SYSTEM_SCENE_NODE_H

#include "engine/core/velaArray.h"
#include "engine/core/velaList.h"
#include "engine/scene/meshes/CMeshBuffer.h"
#include "engine/scene/particles/IParticleSystemSceneNode.h"

namespace vela {
namespace scene {

class CParticleSystemSceneNode : public IParticleSystemSceneNode {
 public:
  // Most particles alive at once: 4 vertices each stay within 16-bit indices.
  static const u32 MaxParticles = 16250;

  CParticleSystemSceneNode(bool createDefaultEmitter, ISceneNode* parent, ISceneManager* mgr, s32 id,
                           const core::vector3df& position = core::vector3df(0, 0, 0),
                           const core::vector3df& rotation = core::vector3df(0, 0, 0),
                           const core::vector3df& scale = core::vector3df(1.0f, 1.0f, 1.0f));
  ~CParticleSystemSceneNode() override;

  // The default repeats the one in IParticleSystemSceneNode. C++ takes default arguments from the
  // static type of the call, so different values would make the same call behave differently
  // through the two classes.
  void setParticleSize(const core::dimension2df& size = core::dimension2df(5.0f, 5.0f)) override;
  // Just switches the flag. Positions already stored in Particles are not converted between node
  // space and world space here, so choose the mode before particles are emitted.
  void setGlobalParticles(bool global = true) override { GlobalParticles = global; }
  // Hands out the held pointer without adding a reference; a caller that wants to keep the emitter
  // beyond the next setEmitter must take its own.
  IParticleEmitter* getEmitter() override { return Emitter; }
  void setEmitter(IParticleEmitter* emitter) override;
  void addAffector(IParticleAffector* affector) override;
  void removeAllAffectors() override;

  // The emitter factories return the specific interface rather than IParticleEmitter, so the
  // caller can still adjust the shape through its setters before passing the object to setEmitter.
  IParticleAnimatedMeshSceneNodeEmitter* createAnimatedMeshSceneNodeEmitter(
      IAnimatedMeshSceneNode* node, bool useNormals, const core::vector3df& direction, f32 normalDirectionModifier,
      s32 mbNumber, bool everyMeshVertex, u32 minParticlesPerSecond, u32 maxParticlesPerSecond,
      const video::SColor& minStartColor, const video::SColor& maxStartColor, u32 lifeTimeMin, u32 lifeTimeMax,
      s32 maxAngleDegrees, const core::dimension2df& minStartSize, const core::dimension2df& maxStartSize) override;
  IParticleBoxEmitter* createBoxEmitter(const core::aabbox3df& box, const core::vector3df& direction,
                                        u32 minParticlesPerSecond, u32 maxParticlesPerSecond,
                                        const video::SColor& minStartColor, const video::SColor& maxStartColor,
                                        u32 lifeTimeMin, u32 lifeTimeMax, s32 maxAngleDegrees,
                                        const core::dimension2df& minStartSize,
                                        const core::dimension2df& maxStartSize) override;
  IParticleCylinderEmitter* createCylinderEmitter(const core::vector3df& center, f32 radius,
                                                  const core::vector3df& normal, f32 length, bool outlineOnly,
                                                  const core::vector3df& direction, u32 minParticlesPerSecond,
                                                  u32 maxParticlesPerSecond, const video::SColor& minStartColor,
                                                  const video::SColor& maxStartColor, u32 lifeTimeMin,
                                                  u32 lifeTimeMax, s32 maxAngleDegrees,
                                                  const core::dimension2df& minStartSize,
                                                  const core::dimension2df& maxStartSize) override;
  IParticleMeshEmitter* createMeshEmitter(IMesh* mesh, bool useNormals, const core::vector3df& direction,
                                          f32 normalDirectionModifier, s32 mbNumber, bool everyMeshVertex,
                                          u32 minParticlesPerSecond, u32 maxParticlesPerSecond,
                                          const video::SColor& minStartColor, const video::SColor& maxStartColor,
                                          u32 lifeTimeMin, u32 lifeTimeMax, s32 maxAngleDegrees,
                                          const core::dimension2df& minStartSize,
                                          const core::dimension2df& maxStartSize) override;
  // Rate and life time together decide how many particles want to be alive. For example, 1000 per
  // second living 20 seconds each would need 20000, which is above MaxParticles, so the cap and
  // not the emitter settings would then limit the system.
  IParticleEmitter* createPointEmitter(const core::vector3df& direction, u32 minParticlesPerSecond,
                                       u32 maxParticlesPerSecond, const video::SColor& minStartColor,
                                       const video::SColor& maxStartColor, u32 lifeTimeMin, u32 lifeTimeMax,
                                       s32 maxAngleDegrees, const core::dimension2df& minStartSize,
                                       const core::dimension2df& maxStartSize) override;
  IParticleRingEmitter* createRingEmitter(const core::vector3df& center, f32 radius, f32 ringThickness,
                                          const core::vector3df& direction, u32 minParticlesPerSecond,
                                          u32 maxParticlesPerSecond, const video::SColor& minStartColor,
                                          const video::SColor& maxStartColor, u32 lifeTimeMin, u32 lifeTimeMax,
                                          s32 maxAngleDegrees, const core::dimension2df& minStartSize,
                                          const core::dimension2df& maxStartSize) override;
  IParticleSphereEmitter* createSphereEmitter(const core::vector3df& center, f32 radius,
                                              const core::vector3df& direction, u32 minParticlesPerSecond,
                                              u32 maxParticlesPerSecond, const video::SColor& minStartColor,
                                              const video::SColor& maxStartColor, u32 lifeTimeMin, u32 lifeTimeMax,
                                              s32 maxAngleDegrees, const core::dimension2df& minStartSize,
                                              const core::dimension2df& maxStartSize) override;
  IParticleAttractionAffector* createAttractionAffector(const core::vector3df& point, f32 speed, bool attract,
                                                        bool affectX, bool affectY, bool affectZ) override;
  IParticleAffector* createScaleAffector(const core::dimension2df& scaleTo) override;
  IParticleFadeOutAffector* createFadeOutAffector(const video::SColor& targetColor,
                                                  u32 timeNeededToFadeOut) override;
  IParticleGravityAffector* createGravityAffector(const core::vector3df& gravity, u32 timeForceLost) override;
  IParticleRotationAffector* createRotationAffector(const core::vector3df& speed,
                                                    const core::vector3df& pivotPoint) override;

  void OnRegisterSceneNode() override;
  void render() override;
  // Reads the box straight from the mesh buffer, so Buffer has to exist for the whole life of the
  // node and its box has to be current before the node is culled or inspected.
  const core::aabbox3df& getBoundingBox() const override { return Buffer->getBoundingBox(); }
  video::SMaterial& getMaterial(u32 i) override;
  // There is one material because all particles share the one mesh buffer.
  u32 getMaterialCount() const override { return 1; }
  ESCENE_NODE_TYPE getType() const override { return ESNT_PARTICLE_SYSTEM; }
  void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
  void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;

  // Live particles, for inspection.
  const core::array<SParticle>& getParticles() const { return Particles; }
  // The list itself is const but the pointers in it are not, so a caller can still change or
  // disable an affector through it. The pointers are borrowed and should not be kept past
  // removeAllAffectors.
  const core::list<IParticleAffector*>& getAffectors() const { return Affectors; }
  // One update step at the given clock (OnRegisterSceneNode uses the virtual clock).
  void updateParticles(u32 now);

 private:
  // At the cap the buffer holds 16250 * 4 = 65000 vertices, so the highest index is 64999 and
  // still fits the 16-bit limit of 65535. Raising MaxParticles above 16384 would break this.
  void growBuffers();
  // The type arrives as a plain s32 and not as the enum, so a number outside the enum range can
  // reach this method.
  IParticleEmitter* createEmitterOfType(s32 type);
  IParticleAffector* createAffectorOfType(s32 type);

  core::list<IParticleAffector*> Affectors;
  IParticleEmitter* Emitter;
  // Contiguous storage is required here, since IParticleAffector::affect receives a bare pointer
  // and a count.
  core::array<SParticle> Particles;
  core::dimension2df ParticleSize;
  // Clock value kept between updates, because emit needs the time since the last call as well as
  // the current time.
  u32 LastEmitTime;
  SMeshBuffer* Buffer;
  // Decides how SParticle::position is to be read: world space when true, node space when false.
  bool GlobalParticles;
};

}  // namespace scene
}  // namespace vela

#endif
