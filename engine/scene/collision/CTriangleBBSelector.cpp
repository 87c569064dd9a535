/*
 * Turns a scene node's bounding box into twelve triangles at each query, then lets
 * CTriangleSelector cut them to the caller's array and transform them.
 */
#include "engine/scene/collision/CTriangleBBSelector.h"

#include "engine/scene/nodes/ISceneNode.h"

namespace vela {
namespace scene {

CTriangleBBSelector::CTriangleBBSelector(ISceneNode* node) : CTriangleSelector(node) {
  VELA_SET_DEBUG_NAME("CTriangleBBSelector");
  // Sized once, since getTriangles writes by index and the base class hands out no more triangles
  // than the list holds.
  Triangles.set_used(12);
}

void CTriangleBBSelector::getTriangles(core::triangle3df* triangles, s32 arraySize, s32& outTriangleCount,
                                       const core::CMatrix4* transform) const {
  if (!SceneNode) return;
  const core::aabbox3df& b = SceneNode->getBoundingBox();
  const core::vector3df& lo = b.MinEdge;
  const core::vector3df& hi = b.MaxEdge;
  // Bit 0 of a corner's index picks high Y, bit 1 high Z, bit 2 high X: corner 5 (binary 101) is
  // (hi.X, hi.Y, lo.Z).
  const core::vector3df c[8] = {
      core::vector3df(lo.X, lo.Y, lo.Z), core::vector3df(lo.X, hi.Y, lo.Z), core::vector3df(lo.X, lo.Y, hi.Z),
      core::vector3df(lo.X, hi.Y, hi.Z), core::vector3df(hi.X, lo.Y, lo.Z), core::vector3df(hi.X, hi.Y, lo.Z),
      core::vector3df(hi.X, lo.Y, hi.Z), core::vector3df(hi.X, hi.Y, hi.Z)};
  // Two triangles a face, with corners ordered so that (B - A) x (C - A) points out of the box.
  static const u8 order[12][3] = {{3, 0, 2}, {3, 1, 0}, {3, 2, 7}, {7, 2, 6}, {7, 6, 4}, {5, 7, 4},
                                  {5, 4, 0}, {5, 0, 1}, {1, 3, 7}, {1, 7, 5}, {0, 6, 2}, {0, 4, 6}};
  for (u32 i = 0; i < 12; ++i) Triangles[i].set(c[order[i][0]], c[order[i][1]], c[order[i][2]]);
  // The class name is needed: a plain call would pick this override again and never end.
  CTriangleSelector::getTriangles(triangles, arraySize, outTriangleCount, transform);
}

void CTriangleBBSelector::getTriangles(core::triangle3df* triangles, s32 arraySize, s32& outTriangleCount,
                                       const core::aabbox3df&, const core::CMatrix4* transform) const {
  getTriangles(triangles, arraySize, outTriangleCount, transform);
}

void CTriangleBBSelector::getTriangles(core::triangle3df* triangles, s32 arraySize, s32& outTriangleCount,
                                       const core::line3d<f32>&, const core::CMatrix4* transform) const {
  getTriangles(triangles, arraySize, outTriangleCount, transform);
}

}  // namespace scene
}  // namespace vela
