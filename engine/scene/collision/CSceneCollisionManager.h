/*
 * Declares the collision manager and the record that carries one sliding query through its steps.
 * getSlidingPosition fills an SSlideData in world units, slide derives the ellipsoid-space fields
 * from its arguments at every step, and testTriangle narrows the nearest contact in it. The
 * private ray walkers pass their running best result by reference.
 */
#ifndef VELA_SCENE_C_SCENE_COLLISION_MANAGER_H
#define VELA_SCENE_C_SCENE_COLLISION_MANAGER_H

#include "engine/core/velaArray.h"
#include "engine/scene/collision/ISceneCollisionManager.h"

namespace vela {
namespace video {
class IVideoDriver;
}
namespace scene {

class ISceneManager;

class CSceneCollisionManager : public ISceneCollisionManager {
 public:
  CSceneCollisionManager(ISceneManager* smanager, video::IVideoDriver* driver);
  ~CSceneCollisionManager() override;

  bool getCollisionPoint(const core::line3d<f32>& ray, ITriangleSelector* selector, core::vector3df& outPoint,
                         core::triangle3df& outTriangle, ISceneNode*& outNode) override;
  core::vector3df getSlidingPosition(ITriangleSelector* selector, const core::vector3df& position,
                                     const core::vector3df& radius, const core::vector3df& velocity,
                                     core::triangle3df& outTriangle, core::vector3df& outHitPosition,
                                     bool& outFalling, ISceneNode*& outNode, f32 slidingSpeed,
                                     const core::vector3df& gravity) override;
  core::line3d<f32> getRayFromScreenPosition(const core::position2di& pos, ICameraSceneNode* camera) override;
  core::position2di getScreenPositionOfPoint(const core::vector3df& point, ICameraSceneNode* camera) override;
  ISceneNode* getNodeAtScreenPosition(const core::position2di& pos, s32 idBitMask, bool skipDebugObjects,
                                      ISceneNode* root) override;
  ISceneNode* getNodeOnRay(const core::line3d<f32>& ray, s32 idBitMask, bool skipDebugObjects,
                           ISceneNode* root) override;
  ISceneNode* getNodeInCameraView(ICameraSceneNode* camera, s32 idBitMask, bool skipDebugObjects) override;
  ISceneNode* getNodeAndCollisionPointOnRay(const core::line3d<f32>& ray, core::vector3df& outPoint,
                                            core::triangle3df& outTriangle, s32 idBitMask, ISceneNode* root,
                                            bool skipDebugObjects) override;

  // Per-call state of one sliding query.
  struct SSlideData {
    // Must be non-zero on every axis, because slide divides by each one; code that calls slide
    // directly has to ensure this itself.
    core::vector3df eRadius;
    // R3Velocity and R3Position are in world units and serve the selector's box query; the vectors
    // from velocity to intersectionPoint are in ellipsoid space.
    core::vector3df R3Velocity;
    core::vector3df R3Position;
    core::vector3df velocity;
    core::vector3df normalizedVelocity;
    core::vector3df basePoint;
    // Reset by slide at every step together with nearestDistance, so contacts of an earlier step
    // do not hide later ones.
    bool foundCollision = false;
    f32 nearestDistance = 0.f;
    core::vector3df intersectionPoint;
    core::triangle3df intersectionTriangle;
    // Index into the Triangles buffer as last filled, meaningful only after a hit.
    s32 triangleIndex = -1;
    // Counts how often a nearer contact was found, not the triangles touched. It adds up over the
    // recursion until getSlidingPosition clears it.
    s32 triangleHits = 0;
    f32 slidingSpeed = 0.f;
    ITriangleSelector* selector = nullptr;
  };

  // One slide step in ellipsoid space; public for tests of the depth limit.
  core::vector3df slide(SSlideData& data, s32 depth, const core::vector3df& pos, const core::vector3df& vel);

 private:
  void nodeOnRay(ISceneNode* node, const core::line3d<f32>& ray, core::line3d<f32>& shortRay, s32 idBitMask,
                 bool skipDebugObjects, f32& bestDistSQ, ISceneNode*& bestNode);
  void nodeAndPointOnRay(ISceneNode* node, const core::line3d<f32>& ray, core::line3d<f32>& shortRay,
                         s32 idBitMask, bool skipDebugObjects, f32& bestDistSQ, ISceneNode*& bestNode,
                         core::vector3df& bestPoint, core::triangle3df& bestTriangle);
  // Returns true only if tri becomes the nearest contact of the current step.
  bool testTriangle(SSlideData& data, const core::triangle3df& tri);

  ISceneManager* SceneManager;
  video::IVideoDriver* Driver;
  // Scratch space kept between calls to avoid reallocating. Because queries overwrite it, one
  // manager must not run them concurrently.
  core::array<core::triangle3df> Triangles;
};

}  // namespace scene
}  // namespace vela

#endif
