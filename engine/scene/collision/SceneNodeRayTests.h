#ifndef VELA_SCENE_SCENE_NODE_RAY_TESTS_H
#define VELA_SCENE_SCENE_NODE_RAY_TESTS_H

// One node's part of a nearest-node ray query: the node is tested against the
// shortened ray (start to the nearest hit so far) and, when nearer, becomes
// the best and shortens the ray. Shared by the scene walk of the collision
// manager and the cached walk of a pick.

#include "engine/core/CMatrix4.h"
#include "engine/core/aabbox3d.h"
#include "engine/core/line3d.h"
#include "engine/core/triangle3d.h"
#include "engine/core/velaTypes.h"

namespace vela {
namespace scene {

class ISceneCollisionManager;
class ISceneNode;
class ITriangleSelector;

// Whether the node passes the id mask and the debug filter.
bool nodePassesRayFilter(const ISceneNode* node, s32 idBitMask, bool skipDebugObjects);

// The node's bounding box; inverse is the inverse of its absolute transformation.
void nodeBoxOnRay(ISceneNode* node, const core::CMatrix4& inverse, const core::line3d<f32>& ray,
                  core::line3d<f32>& shortRay, f32& bestDistSQ, ISceneNode*& bestNode);
// The same with the node's box and its world box (the box under the absolute
// transformation, transformBoxEx) given.
void nodeBoxOnRay(ISceneNode* node, const core::aabbox3df& box, const core::aabbox3df& worldBox,
                  const core::CMatrix4& inverse, const core::line3d<f32>& ray, core::line3d<f32>& shortRay,
                  f32& bestDistSQ, ISceneNode*& bestNode);

// The triangles of the node's selector, behind a test of its box (a billboard's: its triangles' world box).
void nodeTrianglesOnRay(ISceneCollisionManager* collision, ISceneNode* node, ITriangleSelector* selector,
                        const core::CMatrix4& inverse, const core::line3d<f32>& ray, core::line3d<f32>& shortRay,
                        f32& bestDistSQ, ISceneNode*& bestNode, core::vector3df& bestPoint,
                        core::triangle3df& bestTriangle);
// The same with the node's box given, and whether it is a billboard.
void nodeTrianglesOnRay(ISceneCollisionManager* collision, ISceneNode* node, ITriangleSelector* selector,
                        const core::aabbox3df& box, bool billboard, const core::CMatrix4& inverse,
                        const core::line3d<f32>& ray, core::line3d<f32>& shortRay, f32& bestDistSQ,
                        ISceneNode*& bestNode, core::vector3df& bestPoint, core::triangle3df& bestTriangle);

}  // namespace scene
}  // namespace vela

#endif
