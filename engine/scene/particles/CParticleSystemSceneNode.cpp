/*
 * Runs a particle system as a scene node and draws each particle as a quad that faces the camera.
 * Registering the node calls updateParticles, which takes new particles from the emitter, lets the
 * affectors change them, drops the expired ones and rebuilds the bounding box; render then turns
 * the rest into vertices. Emitter, affectors and mesh buffer are reference counted, and the node
 * holds a reference to each. Attributes are written as a flat list whose order matters, because
 * affectors are rebuilt from their place in it.
 */
#include "engine/scene/particles/CParticleSystemSceneNode.h"

#include "engine/io/CAttributes.h"
#include "engine/os.h"
#include "engine/scene/particles/CParticleAnimatedMeshSceneNodeEmitter.h"
#include "engine/scene/particles/CParticleAttractionAffector.h"
#include "engine/scene/particles/CParticleBoxEmitter.h"
#include "engine/scene/particles/CParticleCylinderEmitter.h"
#include "engine/scene/particles/CParticleFadeOutAffector.h"
#include "engine/scene/particles/CParticleGravityAffector.h"
#include "engine/scene/particles/CParticleMeshEmitter.h"
#include "engine/scene/particles/CParticlePointEmitter.h"
#include "engine/scene/particles/CParticleRingEmitter.h"
#include "engine/scene/particles/CParticleRotationAffector.h"
#include "engine/scene/particles/CParticleScaleAffector.h"
#include "engine/scene/particles/CParticleSphereEmitter.h"
#include "engine/scene/nodes/ICameraSceneNode.h"
#include "engine/scene/manager/ISceneManager.h"
#include "engine/scene/nodes/SViewFrustum.h"
#include "engine/video/drivers/IVideoDriver.h"

namespace vela {
namespace scene {

namespace {

// Shared by the constructor's default emitter and createEmitterOfType, where they are only
// starting values until the emitter reads its attributes.
const core::dimension2df DefaultSize(5.0f, 5.0f);
const video::SColor DefaultMinColor(0xFF000000);
const video::SColor DefaultMaxColor(0xFFFFFFFF);

// Copies attribute i of in to the end of out, keeping its kind where affectors read it.
void copyAttribute(io::IAttributes* in, s32 i, io::IAttributes* out) {
  const c8* name = in->getAttributeName(i);
  // A kind that is not listed goes over as text, so whoever reads it from out must be able to
  // convert it from a string.
  switch (in->getAttributeType(i)) {
    case io::EAT_INT: out->addInt(name, in->getAttributeAsInt(i)); break;
    case io::EAT_FLOAT: out->addFloat(name, in->getAttributeAsFloat(i)); break;
    case io::EAT_BOOL: out->addBool(name, in->getAttributeAsBool(i)); break;
    case io::EAT_COLOR: out->addColor(name, in->getAttributeAsColor(i)); break;
    case io::EAT_COLORF: out->addColorf(name, in->getAttributeAsColorf(i)); break;
    case io::EAT_VECTOR3D: out->addVector3d(name, in->getAttributeAsVector3d(i)); break;
    default: out->addString(name, in->getAttributeAsStringW(i).c_str()); break;
  }
}

}  // namespace

// LastEmitTime 0 marks a node that was never updated. GlobalParticles starts as true, so particles
// already emitted do not follow the node when it moves.
CParticleSystemSceneNode::CParticleSystemSceneNode(bool createDefaultEmitter, ISceneNode* parent, ISceneManager* mgr,
                                                   s32 id, const core::vector3df& position,
                                                   const core::vector3df& rotation, const core::vector3df& scale)
    : IParticleSystemSceneNode(parent, mgr, id, position, rotation, scale), Emitter(nullptr),
      ParticleSize(5.0f, 5.0f), LastEmitTime(0), Buffer(new SMeshBuffer()), GlobalParticles(true) {
  if (createDefaultEmitter) {
    IParticleEmitter* e = createBoxEmitter(core::aabbox3df(-10, 0, -10, 5, 30, 10), core::vector3df(0.0f, 0.03f, 0.0f),
                                           5, 10, DefaultMinColor, DefaultMaxColor, 2000, 4000, 0, DefaultSize,
                                           DefaultSize);
    setEmitter(e);
    // The create call returned one reference and setEmitter added a second. Dropping the first
    // leaves the node as the only owner.
    e->drop();
  }
}

CParticleSystemSceneNode::~CParticleSystemSceneNode() {
  if (Emitter) Emitter->drop();
  if (Buffer) Buffer->drop();
  removeAllAffectors();
}

// Gives every new particle the same start size by setting minimum and maximum alike. ParticleSize
// itself only widens the bounding box; the drawn size comes from each particle. Without an emitter
// only that margin changes.
void CParticleSystemSceneNode::setParticleSize(const core::dimension2df& size) {
  os::Printer::log("setParticleSize is deprecated, use setMinStartSize/setMaxStartSize in emitter.", ELL_WARNING);
  if (Emitter) {
    Emitter->setMinStartSize(size);
    Emitter->setMaxStartSize(size);
  }
  ParticleSize = size;
}

void CParticleSystemSceneNode::setEmitter(IParticleEmitter* emitter) {
  // Needed for the reference count as well: with the same emitter, the drop below could destroy it
  // before the grab.
  if (emitter == Emitter) return;
  if (Emitter) Emitter->drop();
  Emitter = emitter;
  if (Emitter) Emitter->grab();
}

// The list holds its own reference, so the caller still has to drop the one it got from a create
// method. Adding the same affector twice makes it run twice per update.
void CParticleSystemSceneNode::addAffector(IParticleAffector* affector) {
  if (!affector) return;
  affector->grab();
  Affectors.push_back(affector);
}

void CParticleSystemSceneNode::removeAllAffectors() {
  core::list<IParticleAffector*>::Iterator it = Affectors.begin();
  while (it != Affectors.end()) {
    (*it)->drop();
    // Erasing makes the old iterator invalid, so the loop goes on from the one erase returns. The
    // drop comes first, while the pointer can still be read.
    it = Affectors.erase(it);
  }
}

// Like all the create methods below, this only builds the object and does not attach it. The
// caller owns the returned reference: it passes the object to setEmitter or addAffector, which
// grab it, and then drops its own.
IParticleAnimatedMeshSceneNodeEmitter* CParticleSystemSceneNode::createAnimatedMeshSceneNodeEmitter(
    IAnimatedMeshSceneNode* node, bool useNormals, const core::vector3df& direction, f32 normalDirectionModifier,
    s32 mbNumber, bool everyMeshVertex, u32 minPPS, u32 maxPPS, const video::SColor& minStartColor,
    const video::SColor& maxStartColor, u32 lifeTimeMin, u32 lifeTimeMax, s32 maxAngleDegrees,
    const core::dimension2df& minStartSize, const core::dimension2df& maxStartSize) {
  return new CParticleAnimatedMeshSceneNodeEmitter(node, useNormals, direction, normalDirectionModifier, mbNumber,
                                                   everyMeshVertex, minPPS, maxPPS, minStartColor, maxStartColor,
                                                   lifeTimeMin, lifeTimeMax, maxAngleDegrees, minStartSize,
                                                   maxStartSize);
}

IParticleBoxEmitter* CParticleSystemSceneNode::createBoxEmitter(
    const core::aabbox3df& box, const core::vector3df& direction, u32 minPPS, u32 maxPPS,
    const video::SColor& minStartColor, const video::SColor& maxStartColor, u32 lifeTimeMin, u32 lifeTimeMax,
    s32 maxAngleDegrees, const core::dimension2df& minStartSize, const core::dimension2df& maxStartSize) {
  return new CParticleBoxEmitter(box, direction, minPPS, maxPPS, minStartColor, maxStartColor, lifeTimeMin,
                                 lifeTimeMax, maxAngleDegrees, minStartSize, maxStartSize);
}

IParticleCylinderEmitter* CParticleSystemSceneNode::createCylinderEmitter(
    const core::vector3df& center, f32 radius, const core::vector3df& normal, f32 length, bool outlineOnly,
    const core::vector3df& direction, u32 minPPS, u32 maxPPS, const video::SColor& minStartColor,
    const video::SColor& maxStartColor, u32 lifeTimeMin, u32 lifeTimeMax, s32 maxAngleDegrees,
    const core::dimension2df& minStartSize, const core::dimension2df& maxStartSize) {
  return new CParticleCylinderEmitter(center, radius, normal, length, outlineOnly, direction, minPPS, maxPPS,
                                      minStartColor, maxStartColor, lifeTimeMin, lifeTimeMax, maxAngleDegrees,
                                      minStartSize, maxStartSize);
}

IParticleMeshEmitter* CParticleSystemSceneNode::createMeshEmitter(
    IMesh* mesh, bool useNormals, const core::vector3df& direction, f32 normalDirectionModifier, s32 mbNumber,
    bool everyMeshVertex, u32 minPPS, u32 maxPPS, const video::SColor& minStartColor,
    const video::SColor& maxStartColor, u32 lifeTimeMin, u32 lifeTimeMax, s32 maxAngleDegrees,
    const core::dimension2df& minStartSize, const core::dimension2df& maxStartSize) {
  return new CParticleMeshEmitter(mesh, useNormals, direction, normalDirectionModifier, mbNumber, everyMeshVertex,
                                  minPPS, maxPPS, minStartColor, maxStartColor, lifeTimeMin, lifeTimeMax,
                                  maxAngleDegrees, minStartSize, maxStartSize);
}

IParticleEmitter* CParticleSystemSceneNode::createPointEmitter(
    const core::vector3df& direction, u32 minPPS, u32 maxPPS, const video::SColor& minStartColor,
    const video::SColor& maxStartColor, u32 lifeTimeMin, u32 lifeTimeMax, s32 maxAngleDegrees,
    const core::dimension2df& minStartSize, const core::dimension2df& maxStartSize) {
  return new CParticlePointEmitter(direction, minPPS, maxPPS, minStartColor, maxStartColor, lifeTimeMin,
                                   lifeTimeMax, maxAngleDegrees, minStartSize, maxStartSize);
}

IParticleRingEmitter* CParticleSystemSceneNode::createRingEmitter(
    const core::vector3df& center, f32 radius, f32 ringThickness, const core::vector3df& direction, u32 minPPS,
    u32 maxPPS, const video::SColor& minStartColor, const video::SColor& maxStartColor, u32 lifeTimeMin,
    u32 lifeTimeMax, s32 maxAngleDegrees, const core::dimension2df& minStartSize,
    const core::dimension2df& maxStartSize) {
  return new CParticleRingEmitter(center, radius, ringThickness, direction, minPPS, maxPPS, minStartColor,
                                  maxStartColor, lifeTimeMin, lifeTimeMax, maxAngleDegrees, minStartSize,
                                  maxStartSize);
}

IParticleSphereEmitter* CParticleSystemSceneNode::createSphereEmitter(
    const core::vector3df& center, f32 radius, const core::vector3df& direction, u32 minPPS, u32 maxPPS,
    const video::SColor& minStartColor, const video::SColor& maxStartColor, u32 lifeTimeMin, u32 lifeTimeMax,
    s32 maxAngleDegrees, const core::dimension2df& minStartSize, const core::dimension2df& maxStartSize) {
  return new CParticleSphereEmitter(center, radius, direction, minPPS, maxPPS, minStartColor, maxStartColor,
                                    lifeTimeMin, lifeTimeMax, maxAngleDegrees, minStartSize, maxStartSize);
}

IParticleAttractionAffector* CParticleSystemSceneNode::createAttractionAffector(const core::vector3df& point,
                                                                                f32 speed, bool attract,
                                                                                bool affectX, bool affectY,
                                                                                bool affectZ) {
  return new CParticleAttractionAffector(point, speed, attract, affectX, affectY, affectZ);
}

IParticleAffector* CParticleSystemSceneNode::createScaleAffector(const core::dimension2df& scaleTo) {
  return new CParticleScaleAffector(scaleTo);
}

IParticleFadeOutAffector* CParticleSystemSceneNode::createFadeOutAffector(const video::SColor& targetColor,
                                                                          u32 timeNeededToFadeOut) {
  return new CParticleFadeOutAffector(targetColor, timeNeededToFadeOut);
}

IParticleGravityAffector* CParticleSystemSceneNode::createGravityAffector(const core::vector3df& gravity,
                                                                          u32 timeForceLost) {
  return new CParticleGravityAffector(gravity, timeForceLost);
}

IParticleRotationAffector* CParticleSystemSceneNode::createRotationAffector(const core::vector3df& speed,
                                                                            const core::vector3df& pivotPoint) {
  return new CParticleRotationAffector(speed, pivotPoint);
}

// The index is ignored, since all particles are drawn with the one material of Buffer.
video::SMaterial& CParticleSystemSceneNode::getMaterial(u32) { return Buffer->Material; }

void CParticleSystemSceneNode::OnRegisterSceneNode() {
  // Runs before the visibility test, so particles of a hidden node go on ageing and moving. It
  // also has to come before the size test, which must see the particles left after this update.
  updateParticles(os::Timer::getTime());
  if (IsVisible && Particles.size() != 0) {
    SceneManager->registerNodeForRendering(this, ESNRP_AUTOMATIC);
    ISceneNode::OnRegisterSceneNode();
  }
}

// Advances the system to time now. The order is emit, affect, remove and move, then bounds, so new
// particles are already affected and moved in the update that creates them.
void CParticleSystemSceneNode::updateParticles(u32 now) {
  // The first call only notes the time. Otherwise timediff would cover all the time since the
  // clock started, and the emitter would be asked to fill that span.
  if (LastEmitTime == 0) {
    LastEmitTime = now;
    return;
  }
  const u32 timediff = now - LastEmitTime;
  LastEmitTime = now;

  // A hidden node emits nothing, but LastEmitTime has already moved on, so no backlog bursts out
  // when it is shown again.
  if (Emitter && IsVisible) {
    SParticle* array = nullptr;
    s32 newParticles = Emitter->emit(now, timediff, array);
    if (newParticles > 0 && array) {
      // The subtraction is unsigned and relies on Particles never holding more than MaxParticles.
      // The clamp below keeps that true: with room for 3 and 10 new particles, the first 3 are
      // taken and the rest are dropped.
      const u32 room = MaxParticles - Particles.size();
      const u32 count = static_cast<u32>(newParticles) > room ? room : static_cast<u32>(newParticles);
      const u32 first = Particles.size();
      Particles.reallocate(first + count);
      Particles.set_used(first + count);
      for (u32 i = 0; i < count; ++i) {
        SParticle& p = Particles[first + i];
        // Copied at once, because the array belongs to the emitter and may be overwritten by its
        // next emit, as in CParticlePointEmitter.
        p = array[i];
        AbsoluteTransformation.rotateVect(p.startDirection);
        // Global particles are moved into world space once, at birth. Others keep positions
        // relative to the node, and render adds the node's translation.
        if (GlobalParticles) AbsoluteTransformation.transformVect(p.position);
      }
    }
  }

  // Affectors run in the order they were added, each on the result of the one before. Expired
  // particles are still in the array here, so an affector can see a time past endTime. Affectors
  // are called for an empty array too, which lets those with a clock keep it up to date.
  for (core::list<IParticleAffector*>::Iterator ait = Affectors.begin(); ait != Affectors.end(); ++ait)
    (*ait)->affect(now, Particles.pointer(), Particles.size());

  // The box starts from the node's position, in the same space as the particle positions, so with
  // no particles it still lies at the node.
  if (GlobalParticles)
    Buffer->BoundingBox.reset(AbsoluteTransformation.getTranslation());
  else
    Buffer->BoundingBox.reset(core::vector3df(0, 0, 0));

  const f32 scale = static_cast<f32>(timediff);
  for (u32 i = 0; i < Particles.size();) {
    // A particle lives through its endTime: with endTime 4000 it stays at 4000 and goes at 4001.
    // After erase the next particle sits at index i, so i must not advance or that one would be
    // skipped.
    if (now > Particles[i].endTime) {
      Particles.erase(i);
      continue;
    }
    // Direction is in units per millisecond: 0.03 over a 16 ms update moves the particle by 0.48
    // units.
    Particles[i].position += Particles[i].direction * scale;
    Buffer->BoundingBox.addInternalPoint(Particles[i].position);
    ++i;
  }

  // The box so far holds only particle centres. Half the larger side of ParticleSize is added all
  // round: a size of 5 by 8 gives a margin of 4.
  const f32 m = (ParticleSize.Width > ParticleSize.Height ? ParticleSize.Width : ParticleSize.Height) * 0.5f;
  Buffer->BoundingBox.MaxEdge.X += m;
  Buffer->BoundingBox.MaxEdge.Y += m;
  Buffer->BoundingBox.MaxEdge.Z += m;
  Buffer->BoundingBox.MinEdge.X -= m;
  Buffer->BoundingBox.MinEdge.Y -= m;
  Buffer->BoundingBox.MinEdge.Z -= m;

  // World positions gave a world-space box, but the node's box is kept in node space, so it is
  // taken back through the inverse transformation. Local particles need no such step.
  if (GlobalParticles) {
    core::CMatrix4 absinv(core::CMatrix4::EM4CONST_NOTHING);
    // A transformation without an inverse, such as one with a scale of 0, gets an all-zero matrix
    // so that the box is never transformed by undefined values.
    if (!AbsoluteTransformation.getInverse(absinv))
      for (u32 i = 0; i < 16; ++i) absinv[i] = 0.f;
    absinv.transformBoxEx(Buffer->BoundingBox);
  }
}

// Makes room for 4 vertices and 6 indices per particle and fills in the parts that stay the same
// from frame to frame. The buffers only grow, so texture coordinates and indices are written once
// per quad, while render rewrites positions, colours and normals.
void CParticleSystemSceneNode::growBuffers() {
  const u32 count = Particles.size();
  const u32 oldVertices = Buffer->Vertices.size();
  if (count * 4 <= oldVertices && count * 6 <= Buffer->Indices.size()) return;

  Buffer->Vertices.set_used(count * 4);
  // Starts at the first new vertex. Going from 2 to 3 particles, it fills vertices 8 to 11 and
  // leaves the first two quads alone.
  for (u32 i = oldVertices; i < Buffer->Vertices.size(); i += 4) {
    Buffer->Vertices[0 + i].TCoords.set(0.0f, 0.0f);
    Buffer->Vertices[1 + i].TCoords.set(0.0f, 1.0f);
    Buffer->Vertices[2 + i].TCoords.set(1.0f, 1.0f);
    Buffer->Vertices[3 + i].TCoords.set(1.0f, 0.0f);
  }
  const u32 oldIdxSize = Buffer->Indices.size();
  Buffer->Indices.set_used(count * 6);
  // Number of the first vertex of the quad being indexed. It matches the index loop because both
  // arrays always grow for the same count of particles.
  u32 oldvertices = oldVertices;
  for (u32 i = oldIdxSize; i < Buffer->Indices.size(); i += 6) {
    // Two triangles share the diagonal from corner 0 to corner 2. For the third quad the indices
    // are 8, 10, 9 and 8, 11, 10. The cast to u16 holds only while vertex numbers stay at or below
    // 65535, that is for at most 16384 particles, so MaxParticles must not exceed that.
    Buffer->Indices[0 + i] = static_cast<u16>(0 + oldvertices);
    Buffer->Indices[1 + i] = static_cast<u16>(2 + oldvertices);
    Buffer->Indices[2 + i] = static_cast<u16>(1 + oldvertices);
    Buffer->Indices[3 + i] = static_cast<u16>(0 + oldvertices);
    Buffer->Indices[4 + i] = static_cast<u16>(3 + oldvertices);
    Buffer->Indices[5 + i] = static_cast<u16>(2 + oldvertices);
    oldvertices += 4;
  }
}

// Draws the particles as updateParticles left them. Without a scene manager, camera or driver
// there is nothing to face or draw with, so it returns before touching the buffer.
void CParticleSystemSceneNode::render() {
  video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : nullptr;
  ICameraSceneNode* camera = SceneManager ? SceneManager->getActiveCamera() : nullptr;
  if (!camera || !driver) return;

  const core::CMatrix4& m = camera->getViewFrustum()->getTransform(SViewFrustum::ETS_VIEW);
  // The view matrix's depth axis, negated so that it points back towards the camera; it serves as
  // the normal for all quads.
  const core::vector3df view(-m[2], -m[6], -m[10]);

  // Must run before the loop, which writes to 4 vertices per particle by index.
  growBuffers();

  for (u32 i = 0; i < Particles.size(); ++i) {
    const SParticle& particle = Particles[i];
    // Half the width, since the corners lie on both sides of the centre: a width of 5 gives 2.5
    // each way.
    const f32 f = 0.5f * particle.size.Width;
    const core::vector3df horizontal(m[0] * f, m[4] * f, m[8] * f);
    // Negative, so vertical points down the screen. Corner 0 is thus right and down, 1 right and
    // up, 2 left and up, 3 left and down; the indices and texture coordinates from growBuffers
    // rely on this order.
    const f32 g = -0.5f * particle.size.Height;
    const core::vector3df vertical(m[1] * g, m[5] * g, m[9] * g);
    const s32 idx = 4 * i;
    Buffer->Vertices[0 + idx].Pos = particle.position + horizontal + vertical;
    Buffer->Vertices[1 + idx].Pos = particle.position + horizontal - vertical;
    Buffer->Vertices[2 + idx].Pos = particle.position - horizontal - vertical;
    Buffer->Vertices[3 + idx].Pos = particle.position - horizontal + vertical;
    for (s32 k = 0; k < 4; ++k) {
      Buffer->Vertices[k + idx].Color = particle.color;
      Buffer->Vertices[k + idx].Normal = view;
    }
  }

  core::CMatrix4 mat;
  // Global particles are already in world space. For local ones only the node's translation is
  // applied, so its rotation and scale do not turn or stretch their positions.
  if (!GlobalParticles) mat.setTranslation(AbsoluteTransformation.getTranslation());
  driver->setTransform(video::ETS_WORLD, mat);
  driver->setMaterial(Buffer->Material);
  // The counts come from Particles and not from the buffer, which may still hold quads from a time
  // with more particles. Each particle takes 4 vertices and 2 triangles.
  driver->drawVertexPrimitiveList(Buffer->getVertices(), Particles.size() * 4, Buffer->getIndices(),
                                  Particles.size() * 2, video::EVT_STANDARD, video::EPT_TRIANGLES,
                                  Buffer->getIndexType());

  if (DebugDataVisible & 1) {
    // The bounding box is stored in node space, so unlike the particles it needs the node's full
    // transformation.
    driver->setTransform(video::ETS_WORLD, AbsoluteTransformation);
    video::SMaterial deb;
    deb.Lighting = false;
    driver->setMaterial(deb);
    driver->draw3DBox(Buffer->BoundingBox, video::SColor(0, 255, 255, 255));
  }
}

// Writes the node's values, then the emitter, then the affectors. Each affector's type entry has
// to come directly before its own attributes, because deserializeAttributes uses these entries to
// tell where one affector ends and the next begins.
void CParticleSystemSceneNode::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const {
  IParticleSystemSceneNode::serializeAttributes(out, options);
  out->addBool("GlobalParticles", GlobalParticles);
  out->addFloat("ParticleWidth", ParticleSize.Width);
  out->addFloat("ParticleHeight", ParticleSize.Height);

  // EPET_COUNT stands for no emitter; createEmitterOfType has no case for it and returns null when
  // it is read back.
  const s32 type = Emitter ? static_cast<s32>(Emitter->getType()) : static_cast<s32>(EPET_COUNT);
  out->addEnum("Emitter", type, ParticleEmitterTypeNames);
  if (Emitter) Emitter->serializeAttributes(out, options);

  for (core::list<IParticleAffector*>::ConstIterator it = Affectors.begin(); it != Affectors.end(); ++it) {
    out->addEnum("Affector", static_cast<s32>((*it)->getType()), ParticleAffectorTypeNames);
    (*it)->serializeAttributes(out);
  }
  // In editor mode the list ends with one empty affector entry. Reading it back adds nothing, as
  // createAffectorOfType returns null for EPAT_NONE.
  if (options && (options->Flags & io::EARWF_FOR_EDITOR))
    out->addEnum("Affector", static_cast<s32>(EPAT_NONE), ParticleAffectorTypeNames);
}

// Builds an emitter with default values for deserializeAttributes, which then lets it read its
// own. The caller owns the result. The two mesh kinds start without a mesh or node, and a type
// without a case gives null.
IParticleEmitter* CParticleSystemSceneNode::createEmitterOfType(s32 type) {
  // Speed per millisecond, so 0.03 rises by 30 units in a second.
  const core::vector3df up(0.0f, 0.03f, 0.0f);
  switch (type) {
    case EPET_POINT:
      return createPointEmitter(up, 5, 10, DefaultMinColor, DefaultMaxColor, 2000, 4000, 0, DefaultSize, DefaultSize);
    case EPET_ANIMATED_MESH:
      return createAnimatedMeshSceneNodeEmitter(nullptr, true, up, 100.0f, -1, false, 5, 10, DefaultMinColor,
                                                DefaultMaxColor, 2000, 4000, 0, DefaultSize, DefaultSize);
    case EPET_BOX:
      return createBoxEmitter(core::aabbox3df(-10, 0, -10, 5, 30, 10), up, 5, 10, DefaultMinColor, DefaultMaxColor,
                              2000, 4000, 0, DefaultSize, DefaultSize);
    case EPET_CYLINDER:
      return createCylinderEmitter(core::vector3df(0, 0, 0), 10.f, core::vector3df(0, 1, 0), 10.f, false,
                                   core::vector3df(0.0f, 0.5f, 0.0f), 5, 10, DefaultMinColor, DefaultMaxColor, 2000,
                                   4000, 0, DefaultSize, DefaultSize);
    case EPET_MESH:
      return createMeshEmitter(nullptr, true, up, 100.0f, -1, false, 5, 10, DefaultMinColor, DefaultMaxColor, 2000,
                               4000, 0, DefaultSize, DefaultSize);
    case EPET_RING:
      return createRingEmitter(core::vector3df(0, 0, 0), 10.f, 10.f, up, 5, 10, DefaultMinColor, DefaultMaxColor,
                               2000, 4000, 0, DefaultSize, DefaultSize);
    case EPET_SPHERE:
      return createSphereEmitter(core::vector3df(0, 0, 0), 10.f, up, 5, 10, DefaultMinColor, DefaultMaxColor, 2000,
                                 4000, 0, DefaultSize, DefaultSize);
    default:
      return nullptr;
  }
}

// The counterpart for affectors: default values, a reference owned by the caller, and null for an
// unknown type. A new affector kind needs a case here, or its saved entries are skipped on
// reading.
IParticleAffector* CParticleSystemSceneNode::createAffectorOfType(s32 type) {
  switch (type) {
    case EPAT_ATTRACT: return createAttractionAffector(core::vector3df(0, 0, 0), 1.0f, true, true, true, true);
    case EPAT_FADE_OUT: return createFadeOutAffector(video::SColor(0, 0, 0, 0), 1000);
    case EPAT_GRAVITY: return createGravityAffector(core::vector3df(0.0f, -0.03f, 0.0f), 1000);
    case EPAT_ROTATE: return createRotationAffector(core::vector3df(5.0f, 5.0f, 5.0f), core::vector3df(0, 0, 0));
    case EPAT_SCALE: return createScaleAffector(core::dimension2df(1.0f, 1.0f));
    default: return nullptr;
  }
}

// Restores what serializeAttributes wrote and replaces the current emitter and affectors.
// Particles already alive are kept.
void CParticleSystemSceneNode::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options) {
  IParticleSystemSceneNode::deserializeAttributes(in, options);
  GlobalParticles = in->getAttributeAsBool("GlobalParticles");
  ParticleSize.Width = in->getAttributeAsFloat("ParticleWidth");
  ParticleSize.Height = in->getAttributeAsFloat("ParticleHeight");

  // Attributes without an emitter entry leave the present emitter and affectors as they are, and
  // update only the values above.
  if (!in->existsAttribute("Emitter")) return;
  // Drops the old emitter first, since the next line assigns the pointer directly and would lose
  // that reference.
  setEmitter(nullptr);
  // The new object's first reference becomes the node's own, so there is no grab here and no drop
  // after, unlike in the constructor.
  Emitter = createEmitterOfType(in->getAttributeAsEnumeration("Emitter", ParticleEmitterTypeNames));
  if (Emitter) Emitter->deserializeAttributes(in);

  // Without this, loading twice would add every affector a second time.
  removeAllAffectors();
  // Every "Affector" entry makes its affector, which reads the attributes that
  // follow it up to the next entry (so two affectors of one kind both restore).
  const s32 count = static_cast<s32>(in->getAttributeCount());
  for (s32 i = 0; i < count; ++i) {
    // The stringc makes this a comparison of text and not of pointers.
    if (core::stringc("Affector") != in->getAttributeName(i)) continue;
    // Read by index, because the name occurs once per affector and a lookup by name could not tell
    // the entries apart.
    IParticleAffector* aff = createAffectorOfType(in->getAttributeAsEnumeration(i, ParticleAffectorTypeNames));
    // Attributes behind a skipped entry are passed over too, since their names do not match in the
    // outer loop.
    if (!aff) continue;
    io::CAttributes own;
    // With the entries Affector, PivotPoint, Speed, Affector, ScaleToWidth, ScaleToHeight, the
    // pass for i = 0 copies 1 and 2, and the pass for i = 3 copies 4 and 5. The last affector gets
    // everything up to the end of the list.
    for (s32 j = i + 1; j < count && core::stringc("Affector") != in->getAttributeName(j); ++j)
      copyAttribute(in, j, &own);
    aff->deserializeAttributes(&own, options);
    addAffector(aff);
    // addAffector took its own reference, so the one from creation is given back here; keeping it
    // would leak the affector.
    aff->drop();
  }
}

}  // namespace scene
}  // namespace vela
