/*
 * Declares the abstract interface for finding the node or triangle that a ray or screen position
 * meets, and for moving an ellipsoid through a selector's triangles. Queries return their main
 * answer and hand further details back through reference parameters.
 */
#ifndef VELA_SCENE_I_SCENE_COLLISION_MANAGER_H
#define VELA_SCENE_I_SCENE_COLLISION_MANAGER_H

#include "engine/core/IReferenceCounted.h"
#include "engine/core/line3d.h"
#include "engine/core/vector2d.h"
#include "engine/core/triangle3d.h"
#include "engine/core/vector3d.h"

namespace vela {
namespace scene {

class ISceneNode;
class ICameraSceneNode;
class ITriangleSelector;

// Picking by rays and screen positions, and ellipsoid sliding against triangles.
class ISceneCollisionManager : public virtual IReferenceCounted {
 public:
  // nodeTrianglesOnRay reads the point and the triangle only after a true return, so an
  // implementation has to fill them before it reports a hit.
  virtual bool getCollisionPoint(const core::line3d<f32>& ray, ITriangleSelector* selector,
                                 core::vector3df& outPoint, core::triangle3df& outTriangle,
                                 ISceneNode*& outNode) = 0;
  // Gravity defaults to the zero vector; a caller that wants a pull has to pass its own.
  virtual core::vector3df getSlidingPosition(ITriangleSelector* selector, const core::vector3df& position,
                                             const core::vector3df& radius, const core::vector3df& velocity,
                                             core::triangle3df& outTriangle, core::vector3df& outHitPosition,
                                             bool& outFalling, ISceneNode*& outNode, f32 slidingSpeed = 0.0005f,
                                             const core::vector3df& gravity = core::vector3df(0, 0, 0)) = 0;
  virtual core::line3d<f32> getRayFromScreenPosition(const core::position2di& pos,
                                                     ICameraSceneNode* camera = nullptr) = 0;
  virtual core::position2di getScreenPositionOfPoint(const core::vector3df& point,
                                                         ICameraSceneNode* camera = nullptr) = 0;
  virtual ISceneNode* getNodeAtScreenPosition(const core::position2di& pos, s32 idBitMask = 0,
                                              bool skipDebugObjects = false, ISceneNode* root = nullptr) = 0;
  // The debug flag comes before the root here, while getNodeAndCollisionPointOnRay takes the root
  // first. A node pointer passed in the flag's place converts silently to bool, so check the order
  // when changing a call from one to the other.
  virtual ISceneNode* getNodeOnRay(const core::line3d<f32>& ray, s32 idBitMask = 0, bool skipDebugObjects = false,
                                   ISceneNode* root = nullptr) = 0;
  virtual ISceneNode* getNodeInCameraView(ICameraSceneNode* camera, s32 idBitMask = 0,
                                          bool skipDebugObjects = false) = 0;
  virtual ISceneNode* getNodeAndCollisionPointOnRay(const core::line3d<f32>& ray, core::vector3df& outPoint,
                                                    core::triangle3df& outTriangle, s32 idBitMask = 0,
                                                    ISceneNode* root = nullptr, bool skipDebugObjects = false) = 0;
};

}  // namespace scene
}  // namespace vela

#endif
