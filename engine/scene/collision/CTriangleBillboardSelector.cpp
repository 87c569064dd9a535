/*
 * Builds up to two triangles from the four corners a billboard node reports, afresh at each query
 * and with nothing cached. Box and line queries get the same triangles, unfiltered.
 */
#include "engine/scene/collision/CTriangleBillboardSelector.h"

#include "engine/scene/shapes/IBillboardSceneNode.h"

namespace vela {
namespace scene {

CTriangleBillboardSelector::CTriangleBillboardSelector(IBillboardSceneNode* node) : Node(node) {
  VELA_SET_DEBUG_NAME("CTriangleBillboardSelector");
}

// Writes no more triangles than the array holds.
void CTriangleBillboardSelector::getTriangles(core::triangle3df* triangles, s32 arraySize, s32& outTriangleCount,
                                              const core::CMatrix4* transform) const {
  outTriangleCount = 0;
  if (!Node || arraySize <= 0) return;
  video::S3DVertex v[4];
  // The corners are taken as the node gives them: unlike in CTriangleSelector, the node's absolute
  // transformation is not applied here, just the caller's transform.
  Node->getVertices(v);
  core::vector3df p[4];
  for (u32 i = 0; i < 4; ++i) {
    p[i] = v[i].Pos;
    if (transform) transform->transformVect(p[i]);
  }
  triangles[0].set(p[0], p[1], p[2]);
  outTriangleCount = 1;
  if (arraySize < 2) return;
  // Shares the edge from p[2] to p[0] with the first triangle. An array of one gets half the quad
  // and a count of 1.
  triangles[1].set(p[2], p[3], p[0]);
  outTriangleCount = 2;
}

void CTriangleBillboardSelector::getTriangles(core::triangle3df* triangles, s32 arraySize, s32& outTriangleCount,
                                              const core::aabbox3df&, const core::CMatrix4* transform) const {
  getTriangles(triangles, arraySize, outTriangleCount, transform);
}

void CTriangleBillboardSelector::getTriangles(core::triangle3df* triangles, s32 arraySize, s32& outTriangleCount,
                                              const core::line3d<f32>&, const core::CMatrix4* transform) const {
  getTriangles(triangles, arraySize, outTriangleCount, transform);
}

ISceneNode* CTriangleBillboardSelector::getSceneNodeForTriangle(u32 triangleIndex) const {
  return triangleIndex < 2 ? Node : nullptr;
}

}  // namespace scene
}  // namespace vela
