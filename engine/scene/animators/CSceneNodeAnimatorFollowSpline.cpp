/*
 * Maps elapsed time to a position on a curve that passes through the points in order. In
 * animateNode the whole part of the scaled time picks a segment, the fraction says how far along
 * it the node is, and four neighbouring points shape the curve there. Loop and PingPong decide how
 * the segment number wraps.
 */
#include "engine/scene/animators/CSceneNodeAnimatorFollowSpline.h"

#include <cmath>
#include <cstdio>

#include "engine/io/IAttributes.h"
#include "engine/scene/nodes/ISceneNode.h"

namespace vela {
namespace scene {

CSceneNodeAnimatorFollowSpline::CSceneNodeAnimatorFollowSpline(u32 startTime,
                                                               const core::array<core::vector3df>& points,
                                                               f32 speed, f32 tightness, bool loop, bool pingpong)
    : ISceneNodeAnimatorFinishing(0), Points(points), Speed(speed), Tightness(tightness), StartTime(startTime),
      Loop(loop), PingPong(pingpong) {}

// Wraps by one length at most, so idx must lie from -size to 2 * size - 1. With size 4, -1 gives 3
// and 5 gives 1.
s32 CSceneNodeAnimatorFollowSpline::clamp(s32 idx, s32 size) const {
  return idx < 0 ? size + idx : (idx >= size ? idx - size : idx);
}

void CSceneNodeAnimatorFollowSpline::animateNode(ISceneNode* node, u32 timeMs) {
  if (!node) return;
  const u32 pSize = Points.size();
  if (pSize == 0) {
    if (!Loop) HasFinished = true;
    return;
  }
  // A lone point has no segment, and pSize - 1 would be a zero divisor below.
  if (pSize == 1) {
    if (timeMs > StartTime) {
      node->setPosition(Points[0]);
      if (!Loop) HasFinished = true;
    }
    return;
  }

  const f32 dt = (timeMs - StartTime) * Speed * 0.001f;
  const s32 unwrappedIdx = core::floor32(dt);
  // Without Loop the run ends here on reaching the last point, so PingPong has an effect only
  // together with Loop.
  if (!Loop && unwrappedIdx >= static_cast<s32>(pSize) - 1) {
    node->setPosition(Points[pSize - 1]);
    HasFinished = true;
    return;
  }
  // One pass covers pSize - 1 segments, and odd passes run backwards. With 4 points and dt 4.25
  // the pass is 1, u is 0.75 and idx is 1: a quarter of the way back from Points[2] to Points[1].
  const bool pong = PingPong && (static_cast<u32>(unwrappedIdx) / (pSize - 1)) % 2;
  f32 u;
  s32 idx;
  if (pong) {
    u = 1.f - (dt - std::floor(dt));
    idx = static_cast<s32>(pSize) - static_cast<s32>(static_cast<u32>(unwrappedIdx) % (pSize - 1)) - 2;
  } else {
    u = dt - std::floor(dt);
    // A plain loop has one more segment, from the last point to the first, closed by clamp.
    idx = static_cast<s32>(static_cast<u32>(unwrappedIdx) % (PingPong ? pSize - 1 : pSize));
  }

  const s32 n = static_cast<s32>(pSize);
  const core::vector3df& p0 = Points[clamp(idx - 1, n)];
  const core::vector3df& p1 = Points[clamp(idx + 0, n)];
  const core::vector3df& p2 = Points[clamp(idx + 1, n)];
  const core::vector3df& p3 = Points[clamp(idx + 2, n)];

  // Hermite weights: at u 0 only h1 is nonzero, at u 1 only h2 is, so the curve meets p1 and p2
  // exactly.
  const f32 h1 = 2.0f * u * u * u - 3.0f * u * u + 1.0f;
  const f32 h2 = -2.0f * u * u * u + 3.0f * u * u;
  const f32 h3 = u * u * u - 2.0f * u * u + u;
  const f32 h4 = u * u * u - u * u;

  // Neighbouring segments share the tangent at their common point, which avoids a kink there.
  const core::vector3df t1 = (p2 - p0) * Tightness;
  const core::vector3df t2 = (p3 - p1) * Tightness;
  node->setPosition(p1 * h1 + p2 * h2 + t1 * h3 + t2 * h4);
}

void CSceneNodeAnimatorFollowSpline::serializeAttributes(io::IAttributes* out,
                                                         io::SAttributeReadWriteOptions* options) const {
  out->addFloat("Speed", Speed);
  out->addFloat("Tightness", Tightness);
  out->addBool("Loop", Loop);
  out->addBool("PingPong", PingPong);
  u32 count = Points.size();
  if (options && (options->Flags & io::EARWF_FOR_EDITOR)) ++count;
  char name[32];
  for (u32 i = 0; i < count; ++i) {
    std::snprintf(name, sizeof(name), "Point%u", i + 1);
    out->addVector3d(name, i < Points.size() ? Points[i] : core::vector3df(0, 0, 0));
  }
}

void CSceneNodeAnimatorFollowSpline::deserializeAttributes(io::IAttributes* in,
                                                           io::SAttributeReadWriteOptions* options) {
  Speed = in->getAttributeAsFloat("Speed");
  Tightness = in->getAttributeAsFloat("Tightness");
  Loop = in->getAttributeAsBool("Loop");
  PingPong = in->getAttributeAsBool("PingPong");
  Points.clear();
  char name[32];
  for (u32 i = 1;; ++i) {
    std::snprintf(name, sizeof(name), "Point%u", i);
    // The first missing number ends the list, so names must run without gaps from Point1.
    if (!in->existsAttribute(name)) break;
    Points.push_back(in->getAttributeAsVector3d(name));
  }
  // An editor's trailing empty entry is not a point.
  if (options && (options->Flags & io::EARWF_FOR_EDITOR)) {
    // Only lists of at least three entries are shortened, so trimming leaves two or more.
    for (int pass = 0; pass < 2; ++pass) {
      if (Points.size() >= 3 && Points.getLast().equals(core::vector3df(0, 0, 0), 1e-6f)) Points.erase(Points.size() - 1);
    }
  }
}

ISceneNodeAnimator* CSceneNodeAnimatorFollowSpline::createClone(ISceneNode*, ISceneManager*) {
  return new CSceneNodeAnimatorFollowSpline(StartTime, Points, Speed, Tightness, Loop, PingPong);
}

}  // namespace scene
}  // namespace vela
