#ifndef VELA_SCENE_I_SCENE_NODE_ANIMATOR_COLLISION_RESPONSE_H
#define VELA_SCENE_I_SCENE_NODE_ANIMATOR_COLLISION_RESPONSE_H

#include "engine/core/triangle3d.h"
#include "engine/core/vector3d.h"
#include "engine/scene/animators/ISceneNodeAnimator.h"

namespace vela {
namespace scene {

class ISceneNode;
class ITriangleSelector;
class ISceneNodeAnimatorCollisionResponse;

// Told about every collision; true when it has handled the collision itself.
class ICollisionCallback : public virtual IReferenceCounted {
 public:
  virtual bool onCollision(const ISceneNodeAnimatorCollisionResponse& animator) = 0;
};

// Keeps a node (an ellipsoid around it) from passing through a world of triangles,
// and lets it fall under gravity.
class ISceneNodeAnimatorCollisionResponse : public ISceneNodeAnimator {
 public:
  virtual bool isFalling() const = 0;
  virtual void setEllipsoidRadius(const core::vector3df& radius) = 0;
  virtual core::vector3df getEllipsoidRadius() const = 0;
  virtual void setGravity(const core::vector3df& gravity) = 0;
  virtual core::vector3df getGravity() const = 0;
  virtual void jump(f32 jumpSpeed) = 0;
  virtual void setAnimateTarget(bool enable) = 0;
  virtual bool getAnimateTarget() const = 0;
  virtual void setEllipsoidTranslation(const core::vector3df& translation) = 0;
  virtual core::vector3df getEllipsoidTranslation() const = 0;
  virtual void setWorld(ITriangleSelector* newWorld) = 0;
  virtual ITriangleSelector* getWorld() const = 0;
  virtual void setTargetNode(ISceneNode* node) = 0;
  virtual ISceneNode* getTargetNode() const = 0;
  virtual bool collisionOccurred() const = 0;
  virtual const core::vector3df& getCollisionPoint() const = 0;
  virtual const core::triangle3df& getCollisionTriangle() const = 0;
  virtual const core::vector3df& getCollisionResultPosition() const = 0;
  virtual ISceneNode* getCollisionNode() const = 0;
  virtual void setCollisionCallback(ICollisionCallback* callback) = 0;
};

}  // namespace scene
}  // namespace vela

#endif
