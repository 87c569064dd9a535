/*
 * Moves a node along a straight line by computing its position from the time since StartTime.
 * recalculateIntermediateValues turns the two end points and the duration into a unit direction
 * and a speed, which animateNode multiplies by the time spent on the current way. The constructor
 * and deserializeAttributes both call it, because stale values would move the node along the old
 * line.
 */
#include "engine/scene/animators/CSceneNodeAnimatorFlyStraight.h"

#include <cmath>

#include "engine/io/IAttributes.h"
#include "engine/scene/nodes/ISceneNode.h"

namespace vela {
namespace scene {

CSceneNodeAnimatorFlyStraight::CSceneNodeAnimatorFlyStraight(const core::vector3df& startPoint,
                                                             const core::vector3df& endPoint, u32 timeForWay,
                                                             bool loop, u32 now, bool pingpong)
    : ISceneNodeAnimatorFinishing(now + timeForWay), Start(startPoint), End(endPoint), TimeFactor(0.0f),
      StartTime(now), TimeForWay(timeForWay), Loop(loop), PingPong(pingpong) {
  recalculateIntermediateValues();
}

void CSceneNodeAnimatorFlyStraight::recalculateIntermediateValues() {
  Vector = End - Start;
  // A way of no time has no speed; animateNode puts the node at its end.
  TimeFactor = TimeForWay ? static_cast<f32>(Vector.getLength()) / TimeForWay : 0.0f;
  // Normalize only after the length has been read above. From (0,0,0) to (10,0,0) in 2000 ms gives
  // TimeFactor 0.005 and Vector (1,0,0).
  Vector.normalize();
}

void CSceneNodeAnimatorFlyStraight::animateNode(ISceneNode* node, u32 timeMs) {
  if (!node) return;
  const u32 t = timeMs - StartTime;
  // This early return also keeps the divisions by TimeForWay below away from zero.
  if (TimeForWay == 0) {
    node->setPosition(PingPong ? Start : End);
    HasFinished = true;
    return;
  }
  if (!Loop) {
    if (!PingPong && t >= TimeForWay) {
      node->setPosition(End);
      HasFinished = true;
      return;
    }
    // Back and forth takes two ways, so the run ends where it began.
    if (PingPong && t >= 2 * TimeForWay) {
      node->setPosition(Start);
      HasFinished = true;
      return;
    }
  }
  // m is the time within the current way. For 10 units along X in 2000 ms and t 2500, m is 500 and
  // the offset 2.5 units: plain looping gives X 2.5, ping-pong is on its way back and gives 7.5.
  const f32 m = std::fmod(static_cast<f32>(t), static_cast<f32>(TimeForWay));
  const core::vector3df offset = Vector * (m * TimeFactor);
  if (PingPong && TimeForWay <= t % (2 * TimeForWay))
    node->setPosition(End - offset);
  else
    node->setPosition(Start + offset);
}

void CSceneNodeAnimatorFlyStraight::serializeAttributes(io::IAttributes* out,
                                                        io::SAttributeReadWriteOptions*) const {
  out->addVector3d("Start", Start);
  out->addVector3d("End", End);
  out->addInt("TimeForWay", static_cast<s32>(TimeForWay));
  out->addBool("Loop", Loop);
  out->addBool("PingPong", PingPong);
}

void CSceneNodeAnimatorFlyStraight::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions*) {
  Start = in->getAttributeAsVector3d("Start");
  End = in->getAttributeAsVector3d("End");
  TimeForWay = static_cast<u32>(in->getAttributeAsInt("TimeForWay"));
  Loop = in->getAttributeAsBool("Loop");
  PingPong = in->getAttributeAsBool("PingPong");
  recalculateIntermediateValues();
}

ISceneNodeAnimator* CSceneNodeAnimatorFlyStraight::createClone(ISceneNode*, ISceneManager*) {
  return new CSceneNodeAnimatorFlyStraight(Start, End, TimeForWay, Loop, StartTime, PingPong);
}

}  // namespace scene
}  // namespace vela
