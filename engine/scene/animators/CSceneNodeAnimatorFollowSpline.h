/*
 * Declares a spline animator that keeps its own list of points and works out the position from it
 * afresh on each call, with no cached curve data to refresh after loading.
 */
#ifndef VELA_SCENE_C_SCENE_NODE_ANIMATOR_FOLLOW_SPLINE_H
#define VELA_SCENE_C_SCENE_NODE_ANIMATOR_FOLLOW_SPLINE_H

#include "engine/core/velaArray.h"
#include "engine/core/vector3d.h"
#include "engine/scene/animators/ISceneNodeAnimatorFinishing.h"

namespace vela {
namespace scene {

// Moves a node along a Hermite spline through Points at Speed points per second.
class CSceneNodeAnimatorFollowSpline : public ISceneNodeAnimatorFinishing {
 public:
  CSceneNodeAnimatorFollowSpline(u32 startTime, const core::array<core::vector3df>& points, f32 speed = 1.0f,
                                 f32 tightness = 0.5f, bool loop = true, bool pingpong = false);
  void animateNode(ISceneNode* node, u32 timeMs) override;
  void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
  void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;
  ESCENE_NODE_ANIMATOR_TYPE getType() const override { return ESNAT_FOLLOW_SPLINE; }
  ISceneNodeAnimator* createClone(ISceneNode* node, ISceneManager* newManager = nullptr) override;
  // Refers to the live member, so deserializeAttributes changes what the caller sees.
  const core::array<core::vector3df>& getPoints() const { return Points; }

 private:
  s32 clamp(s32 idx, s32 size) const;

  core::array<core::vector3df> Points;
  f32 Speed;
  // Scales the tangents; 0.5 gives a Catmull-Rom curve, 0 straight lines between the points.
  f32 Tightness;
  // Not serialized; loading keeps the current value.
  u32 StartTime;
  bool Loop;
  bool PingPong;
};

}  // namespace scene
}  // namespace vela

#endif
