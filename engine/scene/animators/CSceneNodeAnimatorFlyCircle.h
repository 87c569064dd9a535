/*
 * Declares an animator whose settings are the serialized values plus StartTime; the plane axes are
 * working values rebuilt from Direction, and the node's position is not kept here.
 */
#ifndef VELA_SCENE_C_SCENE_NODE_ANIMATOR_FLY_CIRCLE_H
#define VELA_SCENE_C_SCENE_NODE_ANIMATOR_FLY_CIRCLE_H

#include "engine/core/vector3d.h"
#include "engine/scene/animators/ISceneNodeAnimator.h"

namespace vela {
namespace scene {

// Moves a node on a circle (or ellipse) about Center, normal Direction.
class CSceneNodeAnimatorFlyCircle : public ISceneNodeAnimator {
 public:
  CSceneNodeAnimatorFlyCircle(u32 startTime, const core::vector3df& center, f32 radius, f32 speed,
                              const core::vector3df& direction, f32 radiusEllipsoid);
  void animateNode(ISceneNode* node, u32 timeMs) override;
  void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
  void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;
  ESCENE_NODE_ANIMATOR_TYPE getType() const override { return ESNAT_FLY_CIRCLE; }
  ISceneNodeAnimator* createClone(ISceneNode* node, ISceneManager* newManager = nullptr) override;

 private:
  void init();

  core::vector3df Center;
  core::vector3df Direction;
  // VecU and VecV are unit vectors perpendicular to Direction and to each other; changing
  // Direction without init leaves them stale.
  core::vector3df VecU;
  core::vector3df VecV;
  f32 Radius;
  // Radius along VecV; 0 means Radius is used there too, giving a circle.
  f32 RadiusEllipsoid;
  // Radians per millisecond: 0.001 takes about 6283 ms for one turn.
  f32 Speed;
  u32 StartTime;
};

}  // namespace scene
}  // namespace vela

#endif
