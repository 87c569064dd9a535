/*
 * Adds a time-scaled step to the node's current rotation, so changes made by others between calls
 * are kept. StartTime moves forward with each applied step, which makes the total turn follow
 * elapsed time rather than the number of calls.
 */
#include "engine/scene/animators/CSceneNodeAnimatorRotation.h"

#include <cmath>

#include "engine/io/IAttributes.h"
#include "engine/scene/nodes/ISceneNode.h"

namespace vela {
namespace scene {

void CSceneNodeAnimatorRotation::animateNode(ISceneNode* node, u32 timeMs) {
  if (!node || timeMs == StartTime) return;
  const u32 diff = timeMs - StartTime;
  // 16 ms gives 1.6, so a Rotation.Y of 0.5 adds 0.8 degrees.
  const f32 f = diff * 0.1f;
  core::vector3df rot = node->getRotation() + Rotation * f;
  // Wrapping keeps growing angles small: 365 becomes 5.
  if (rot.X > 360.f) rot.X = std::fmod(rot.X, 360.f);
  if (rot.Y > 360.f) rot.Y = std::fmod(rot.Y, 360.f);
  if (rot.Z > 360.f) rot.Z = std::fmod(rot.Z, 360.f);
  node->setRotation(rot);
  // Without this the next call would add the same time again.
  StartTime = timeMs;
}

void CSceneNodeAnimatorRotation::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions*) const {
  out->addVector3d("Rotation", Rotation);
}

void CSceneNodeAnimatorRotation::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions*) {
  Rotation = in->getAttributeAsVector3d("Rotation");
}

ISceneNodeAnimator* CSceneNodeAnimatorRotation::createClone(ISceneNode*, ISceneManager*) {
  return new CSceneNodeAnimatorRotation(StartTime, Rotation);
}

}  // namespace scene
}  // namespace vela
