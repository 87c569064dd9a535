/*
 * Lets triangle queries treat a billboard as a quad, reading its corners from the node at query
 * time and naming that node as the owner of both triangles.
 */
#ifndef VELA_SCENE_C_TRIANGLE_BILLBOARD_SELECTOR_H
#define VELA_SCENE_C_TRIANGLE_BILLBOARD_SELECTOR_H

#include "engine/scene/collision/ITriangleSelector.h"

namespace vela {
namespace scene {

class IBillboardSceneNode;

// The two triangles of a billboard's quad as last drawn.
class CTriangleBillboardSelector : public ITriangleSelector {
 public:
  explicit CTriangleBillboardSelector(IBillboardSceneNode* node);

  // An upper bound for sizing arrays: getTriangles reports 0 without a node and 1 for an array of
  // one.
  s32 getTriangleCount() const override { return 2; }
  void getTriangles(core::triangle3df* triangles, s32 arraySize, s32& outTriangleCount,
                    const core::CMatrix4* transform = nullptr) const override;
  void getTriangles(core::triangle3df* triangles, s32 arraySize, s32& outTriangleCount, const core::aabbox3df& box,
                    const core::CMatrix4* transform = nullptr) const override;
  void getTriangles(core::triangle3df* triangles, s32 arraySize, s32& outTriangleCount,
                    const core::line3d<f32>& line, const core::CMatrix4* transform = nullptr) const override;
  ISceneNode* getSceneNodeForTriangle(u32 triangleIndex) const override;

 private:
  // A plain pointer on which no reference is taken here; the node must outlive the queries.
  IBillboardSceneNode* Node;
};

}  // namespace scene
}  // namespace vela

#endif
