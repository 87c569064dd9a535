/*
 * Declares a selector that stores no triangles of its own: its answers come from the member
 * selectors at the time of the call, in list order.
 */
#ifndef VELA_SCENE_C_META_TRIANGLE_SELECTOR_H
#define VELA_SCENE_C_META_TRIANGLE_SELECTOR_H

#include "engine/core/velaArray.h"
#include "engine/scene/collision/IMetaTriangleSelector.h"

namespace vela {
namespace scene {

class CMetaTriangleSelector : public IMetaTriangleSelector {
 public:
  CMetaTriangleSelector();
  ~CMetaTriangleSelector() override;

  s32 getTriangleCount() const override;
  // outTriangleCount receives the sum of what the members report, which stays within arraySize as
  // long as they respect the room given.
  void getTriangles(core::triangle3df* triangles, s32 arraySize, s32& outTriangleCount,
                    const core::CMatrix4* transform = nullptr) const override;
  void getTriangles(core::triangle3df* triangles, s32 arraySize, s32& outTriangleCount, const core::aabbox3df& box,
                    const core::CMatrix4* transform = nullptr) const override;
  void getTriangles(core::triangle3df* triangles, s32 arraySize, s32& outTriangleCount,
                    const core::line3d<f32>& line, const core::CMatrix4* transform = nullptr) const override;
  ISceneNode* getSceneNodeForTriangle(u32 triangleIndex) const override;

  void addTriangleSelector(ITriangleSelector* toAdd) override;
  // Returns false when toRemove is not in the list.
  bool removeTriangleSelector(ITriangleSelector* toRemove) override;
  void removeAllTriangleSelectors() override;

 private:
  // Holds one reference per entry; entries are never null, because addTriangleSelector ignores
  // null.
  core::array<ITriangleSelector*> TriangleSelectors;
};

}  // namespace scene
}  // namespace vela

#endif
