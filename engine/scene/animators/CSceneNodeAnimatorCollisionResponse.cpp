#include "engine/scene/animators/CSceneNodeAnimatorCollisionResponse.h"

#include "engine/io/IAttributes.h"
#include "engine/os.h"
#include "engine/scene/nodes/ICameraSceneNode.h"
#include "engine/scene/collision/ISceneCollisionManager.h"
#include "engine/scene/manager/ISceneManager.h"
#include "engine/scene/collision/ITriangleSelector.h"

namespace vela {
namespace scene {

namespace {

bool sameTriangle(const core::triangle3df& a, const core::triangle3df& b) {
  return a.pointA.equals(b.pointA, 1e-6f) && a.pointB.equals(b.pointB, 1e-6f) && a.pointC.equals(b.pointC, 1e-6f);
}

}  // namespace

CSceneNodeAnimatorCollisionResponse::CSceneNodeAnimatorCollisionResponse(
    ISceneManager* scenemanager, ITriangleSelector* world, ISceneNode* object, const core::vector3df& ellipsoidRadius,
    const core::vector3df& gravityPerSecond, const core::vector3df& ellipsoidTranslation, f32 slidingSpeed)
    : Radius(ellipsoidRadius),
      Gravity(gravityPerSecond),
      Translation(ellipsoidTranslation),
      RefTriangle(core::vector3df(0, 0, 0), core::vector3df(0, 0, 0), core::vector3df(0, 0, 0)),
      World(world),
      Object(object),
      SceneManager(scenemanager),
      LastTime(0),
      SlidingSpeed(slidingSpeed),
      CollisionTriangle(RefTriangle),
      CollisionNode(nullptr),
      CollisionCallback(nullptr),
      Falling(false),
      IsCamera(false),
      AnimateCameraTarget(true),
      CollisionOccurred(false),
      FirstUpdate(true) {
  if (World) World->grab();
  setTargetNode(Object);
}

CSceneNodeAnimatorCollisionResponse::~CSceneNodeAnimatorCollisionResponse() {
  if (World) World->drop();
  if (CollisionCallback) CollisionCallback->drop();
}

void CSceneNodeAnimatorCollisionResponse::setEllipsoidRadius(const core::vector3df& radius) {
  Radius = radius;
  FirstUpdate = true;
}

void CSceneNodeAnimatorCollisionResponse::setGravity(const core::vector3df& gravity) {
  Gravity = gravity;
  FirstUpdate = true;
}

void CSceneNodeAnimatorCollisionResponse::setAnimateTarget(bool enable) {
  AnimateCameraTarget = enable;
  FirstUpdate = true;
}

void CSceneNodeAnimatorCollisionResponse::jump(f32 jumpSpeed) {
  core::vector3df down = Gravity;
  down.normalize();
  FallingVelocity -= down * jumpSpeed;
  Falling = true;
}

void CSceneNodeAnimatorCollisionResponse::setWorld(ITriangleSelector* newWorld) {
  if (newWorld) newWorld->grab();
  if (World) World->drop();
  World = newWorld;
  FirstUpdate = true;
}

void CSceneNodeAnimatorCollisionResponse::setTargetNode(ISceneNode* node) {
  Object = node;
  if (Object) {
    LastPosition = Object->getPosition();
    IsCamera = Object->getType() == ESNT_CAMERA;
  }
  LastTime = os::Timer::getTime();
}

void CSceneNodeAnimatorCollisionResponse::setCollisionCallback(ICollisionCallback* callback) {
  if (callback == CollisionCallback) return;
  if (callback) callback->grab();
  if (CollisionCallback) CollisionCallback->drop();
  CollisionCallback = callback;
}

void CSceneNodeAnimatorCollisionResponse::animateNode(ISceneNode* node, u32 timeMs) {
  CollisionOccurred = false;
  if (!node) return;
  if (node != Object) setTargetNode(node);
  if (!Object || !World) return;

  if (timeMs == 0) {
    timeMs = LastTime;
    FirstUpdate = true;
  }
  if (FirstUpdate) {
    LastPosition = Object->getPosition();
    Falling = false;
    LastTime = timeMs;
    FallingVelocity.set(0, 0, 0);
    FirstUpdate = false;
  }

  const u32 diff = timeMs - LastTime;
  LastTime = timeMs;
  core::vector3df pos = Object->getPosition();
  const core::vector3df vel = pos - LastPosition;
  FallingVelocity += Gravity * static_cast<f32>(diff) * 0.001f;

  CollisionTriangle = RefTriangle;
  CollisionPoint.set(0, 0, 0);
  CollisionResultPosition.set(0, 0, 0);
  CollisionNode = nullptr;

  ISceneCollisionManager* collision = SceneManager ? SceneManager->getSceneCollisionManager() : nullptr;
  if (AnimateCameraTarget && collision) {
    bool falling = false;
    const core::vector3df result =
        collision->getSlidingPosition(World, LastPosition - Translation, Radius, vel, CollisionTriangle,
                                      CollisionPoint, falling, CollisionNode, SlidingSpeed, FallingVelocity);
    CollisionOccurred = !sameTriangle(CollisionTriangle, RefTriangle);
    CollisionResultPosition = result + Translation;
    if (falling) {
      Falling = true;
    } else {
      Falling = false;
      FallingVelocity.set(0, 0, 0);
    }

    bool handled = false;
    if (CollisionOccurred && CollisionCallback) handled = CollisionCallback->onCollision(*this);
    if (!handled) Object->setPosition(CollisionResultPosition);

    if (IsCamera) {
      // Keep the camera looking the same way: move its target by the correction.
      ICameraSceneNode* cam = static_cast<ICameraSceneNode*>(Object);
      const core::vector3df correction = (Object->getPosition() - LastPosition) - vel;
      cam->setTarget(cam->getTarget() + correction);
    }
  }
  LastPosition = Object->getPosition();
}

void CSceneNodeAnimatorCollisionResponse::serializeAttributes(io::IAttributes* out,
                                                              io::SAttributeReadWriteOptions*) const {
  out->addVector3d("Radius", Radius);
  out->addVector3d("Gravity", Gravity);
  out->addVector3d("Translation", Translation);
  out->addBool("AnimateCameraTarget", AnimateCameraTarget);
}

void CSceneNodeAnimatorCollisionResponse::deserializeAttributes(io::IAttributes* in,
                                                                io::SAttributeReadWriteOptions*) {
  Radius = in->getAttributeAsVector3d("Radius");
  Gravity = in->getAttributeAsVector3d("Gravity");
  Translation = in->getAttributeAsVector3d("Translation");
  AnimateCameraTarget = in->getAttributeAsBool("AnimateCameraTarget");
}

ISceneNodeAnimator* CSceneNodeAnimatorCollisionResponse::createClone(ISceneNode*, ISceneManager* newManager) {
  return new CSceneNodeAnimatorCollisionResponse(newManager ? newManager : SceneManager, World, Object, Radius,
                                                 Gravity, Translation, SlidingSpeed);
}

}  // namespace scene
}  // namespace vela
