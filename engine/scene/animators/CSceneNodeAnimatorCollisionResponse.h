#ifndef VELA_SCENE_C_SCENE_NODE_ANIMATOR_COLLISION_RESPONSE_H
#define VELA_SCENE_C_SCENE_NODE_ANIMATOR_COLLISION_RESPONSE_H

#include "engine/scene/animators/ISceneNodeAnimatorCollisionResponse.h"

namespace vela {
namespace scene {

class ISceneManager;

// Moves its target as an ellipsoid sliding through the world's triangles, falling under gravity.
class CSceneNodeAnimatorCollisionResponse : public ISceneNodeAnimatorCollisionResponse {
 public:
  CSceneNodeAnimatorCollisionResponse(ISceneManager* scenemanager, ITriangleSelector* world, ISceneNode* object,
                                      const core::vector3df& ellipsoidRadius = core::vector3df(30, 60, 30),
                                      const core::vector3df& gravityPerSecond = core::vector3df(0, -10.0f, 0),
                                      const core::vector3df& ellipsoidTranslation = core::vector3df(0, 0, 0),
                                      f32 slidingSpeed = 0.0005f);
  ~CSceneNodeAnimatorCollisionResponse() override;

  void animateNode(ISceneNode* node, u32 timeMs) override;
  void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
  void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;
  ESCENE_NODE_ANIMATOR_TYPE getType() const override { return ESNAT_COLLISION_RESPONSE; }
  ISceneNodeAnimator* createClone(ISceneNode* node, ISceneManager* newManager = nullptr) override;

  bool isFalling() const override { return Falling; }
  void setEllipsoidRadius(const core::vector3df& radius) override;
  core::vector3df getEllipsoidRadius() const override { return Radius; }
  void setGravity(const core::vector3df& gravity) override;
  core::vector3df getGravity() const override { return Gravity; }
  void jump(f32 jumpSpeed) override;
  void setAnimateTarget(bool enable) override;
  bool getAnimateTarget() const override { return AnimateCameraTarget; }
  void setEllipsoidTranslation(const core::vector3df& translation) override { Translation = translation; }
  core::vector3df getEllipsoidTranslation() const override { return Translation; }
  void setWorld(ITriangleSelector* newWorld) override;
  ITriangleSelector* getWorld() const override { return World; }
  void setTargetNode(ISceneNode* node) override;
  ISceneNode* getTargetNode() const override { return Object; }
  bool collisionOccurred() const override { return CollisionOccurred; }
  const core::vector3df& getCollisionPoint() const override { return CollisionPoint; }
  const core::triangle3df& getCollisionTriangle() const override { return CollisionTriangle; }
  const core::vector3df& getCollisionResultPosition() const override { return CollisionResultPosition; }
  ISceneNode* getCollisionNode() const override { return CollisionNode; }
  void setCollisionCallback(ICollisionCallback* callback) override;

  // Movement that gravity and jumps have built up (for tests).
  const core::vector3df& getFallingVelocity() const { return FallingVelocity; }

 private:
  core::vector3df Radius;
  core::vector3df Gravity;
  core::vector3df Translation;
  core::vector3df FallingVelocity;
  core::vector3df LastPosition;
  core::triangle3df RefTriangle;
  ITriangleSelector* World;
  ISceneNode* Object;
  ISceneManager* SceneManager;
  u32 LastTime;
  f32 SlidingSpeed;
  core::vector3df CollisionPoint;
  core::triangle3df CollisionTriangle;
  core::vector3df CollisionResultPosition;
  ISceneNode* CollisionNode;
  ICollisionCallback* CollisionCallback;
  bool Falling;
  bool IsCamera;
  bool AnimateCameraTarget;
  bool CollisionOccurred;
  bool FirstUpdate;
};

}  // namespace scene
}  // namespace vela

#endif
