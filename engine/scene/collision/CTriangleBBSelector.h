/*
 * Offers a scene node's bounding box to triangle queries by refilling the list inherited from
 * CTriangleSelector. Box and line queries are not narrowed: they give the same triangles as the
 * plain one.
 */
#ifndef VELA_SCENE_C_TRIANGLE_BB_SELECTOR_H
#define VELA_SCENE_C_TRIANGLE_BB_SELECTOR_H

#include "engine/scene/collision/CTriangleSelector.h"

namespace vela {
namespace scene {

// The twelve triangles of a node's current bounding box.
class CTriangleBBSelector : public CTriangleSelector {
 public:
  // The box is read at each query, not here, so a node whose box changes can keep its selector.
  explicit CTriangleBBSelector(ISceneNode* node);
  void getTriangles(core::triangle3df* triangles, s32 arraySize, s32& outTriangleCount,
                    const core::CMatrix4* transform = nullptr) const override;
  void getTriangles(core::triangle3df* triangles, s32 arraySize, s32& outTriangleCount, const core::aabbox3df& box,
                    const core::CMatrix4* transform = nullptr) const override;
  void getTriangles(core::triangle3df* triangles, s32 arraySize, s32& outTriangleCount,
                    const core::line3d<f32>& line, const core::CMatrix4* transform = nullptr) const override;
};

}  // namespace scene
}  // namespace vela

#endif
