/*
 * Declares an animator that holds the line's end points, its timing and two mode flags, with a
 * direction and speed derived from them. Completion is judged in animateNode from StartTime and
 * TimeForWay rather than from the inherited FinishTime.
 */
#ifndef VELA_SCENE_C_SCENE_NODE_ANIMATOR_FLY_STRAIGHT_H
#define VELA_SCENE_C_SCENE_NODE_ANIMATOR_FLY_STRAIGHT_H

#include "engine/core/vector3d.h"
#include "engine/scene/animators/ISceneNodeAnimatorFinishing.h"

namespace vela {
namespace scene {

// Moves a node from Start to End in TimeForWay ms, once, looping or back and forth.
class CSceneNodeAnimatorFlyStraight : public ISceneNodeAnimatorFinishing {
 public:
  CSceneNodeAnimatorFlyStraight(const core::vector3df& startPoint, const core::vector3df& endPoint, u32 timeForWay,
                                bool loop, u32 now, bool pingpong);
  void animateNode(ISceneNode* node, u32 timeMs) override;
  void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
  void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;
  ESCENE_NODE_ANIMATOR_TYPE getType() const override { return ESNAT_FLY_STRAIGHT; }
  ISceneNodeAnimator* createClone(ISceneNode* node, ISceneManager* newManager = nullptr) override;

 private:
  // Needed after a change to Start, End or TimeForWay.
  void recalculateIntermediateValues();

  core::vector3df Start;
  core::vector3df End;
  core::vector3df Vector;
  // Units per millisecond; 0 when TimeForWay is 0.
  f32 TimeFactor;
  // Not serialized; deserializeAttributes leaves it unchanged.
  u32 StartTime;
  u32 TimeForWay;
  bool Loop;
  bool PingPong;
};

}  // namespace scene
}  // namespace vela

#endif
