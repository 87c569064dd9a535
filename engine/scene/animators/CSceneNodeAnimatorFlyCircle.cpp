/*
 * Computes a node's position on a circle or ellipse directly from the time, so skipped or repeated
 * frames cause no drift. The axes VecU and VecV span the plane of the path, and animateNode
 * weights them with the cosine and sine of the angle around Center. init derives both from
 * Direction, so it must run after Direction changes, as the constructor and deserializeAttributes
 * do.
 */
#include "engine/scene/animators/CSceneNodeAnimatorFlyCircle.h"

#include <cmath>

#include "engine/io/IAttributes.h"
#include "engine/scene/nodes/ISceneNode.h"

namespace vela {
namespace scene {

CSceneNodeAnimatorFlyCircle::CSceneNodeAnimatorFlyCircle(u32 startTime, const core::vector3df& center, f32 radius,
                                                         f32 speed, const core::vector3df& direction,
                                                         f32 radiusEllipsoid)
    : Center(center), Direction(direction), Radius(radius), RadiusEllipsoid(radiusEllipsoid), Speed(speed),
      StartTime(startTime) {
  init();
}

void CSceneNodeAnimatorFlyCircle::init() {
  Direction.normalize();
  // The helper axis must not be parallel to Direction, or the cross product is zero. Direction
  // (1,0,0) has Y 0 and takes the Y helper, giving VecV (0,0,-1).
  if (Direction.Y != 0)
    VecV = core::vector3df(50, 0, 0).crossProduct(Direction).normalize();
  else
    VecV = core::vector3df(0, 50, 0).crossProduct(Direction).normalize();
  VecU = VecV.crossProduct(Direction).normalize();
}

void CSceneNodeAnimatorFlyCircle::animateNode(ISceneNode* node, u32 timeMs) {
  if (!node) return;
  f32 elapsed;
  // Unsigned subtraction would wrap before StartTime; here StartTime 1000 and timeMs 400 give
  // -600.
  if (StartTime > timeMs)
    elapsed = -static_cast<f32>(StartTime - timeMs);
  else
    elapsed = static_cast<f32>(timeMs - StartTime);
  const f32 angle = elapsed * Speed;
  const f32 r2 = RadiusEllipsoid == 0.f ? Radius : RadiusEllipsoid;
  node->setPosition(Center + VecU * (std::cos(angle) * Radius) + VecV * (std::sin(angle) * r2));
}

void CSceneNodeAnimatorFlyCircle::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions*) const {
  out->addVector3d("Center", Center);
  out->addFloat("Radius", Radius);
  out->addFloat("Speed", Speed);
  out->addVector3d("Direction", Direction);
  out->addFloat("RadiusEllipsoid", RadiusEllipsoid);
}

void CSceneNodeAnimatorFlyCircle::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions*) {
  Center = in->getAttributeAsVector3d("Center");
  Radius = in->getAttributeAsFloat("Radius");
  Speed = in->getAttributeAsFloat("Speed");
  Direction = in->getAttributeAsVector3d("Direction");
  RadiusEllipsoid = in->getAttributeAsFloat("RadiusEllipsoid");
  // StartTime is not serialized, so a loaded path counts from time 0.
  StartTime = 0;
  if (core::iszero(Direction.X, 1e-6f) && core::iszero(Direction.Y, 1e-6f) && core::iszero(Direction.Z, 1e-6f))
    Direction = core::vector3df(0, 1, 0);
  init();
}

ISceneNodeAnimator* CSceneNodeAnimatorFlyCircle::createClone(ISceneNode*, ISceneManager*) {
  return new CSceneNodeAnimatorFlyCircle(StartTime, Center, Radius, Speed, Direction, RadiusEllipsoid);
}

}  // namespace scene
}  // namespace vela
