/*
 * Declares a triangle selector that keeps its triangles in a tree of eight-way nodes, each with a
 * bounding box and its own triangle array. Both query overloads write into a caller-supplied array
 * of arraySize entries and report the number through outTriangleCount.
 */
#ifndef VELA_SCENE_C_OCTREE_TRIANGLE_SELECTOR_H
#define VELA_SCENE_C_OCTREE_TRIANGLE_SELECTOR_H

#include "engine/scene/collision/CTriangleSelector.h"

namespace vela {
namespace scene {

// A mesh's triangles sorted into an octree; box and line queries skip the nodes they miss.
class COctreeTriangleSelector : public CTriangleSelector {
 public:
  COctreeTriangleSelector(const IMesh* mesh, ISceneNode* node, s32 minimalPolysPerNode);
  ~COctreeTriangleSelector() override;

  // Overriding these two overloads hides the base class's other getTriangles by name; the using
  // declaration below makes them callable again.
  void getTriangles(core::triangle3df* triangles, s32 arraySize, s32& outTriangleCount, const core::aabbox3df& box,
                    const core::CMatrix4* transform = nullptr) const override;
  void getTriangles(core::triangle3df* triangles, s32 arraySize, s32& outTriangleCount,
                    const core::line3d<f32>& line, const core::CMatrix4* transform = nullptr) const override;
  using CTriangleSelector::getTriangles;

  s32 getNodeCount() const { return NodeCount; }

  struct SOctreeNode {
    SOctreeNode() : Box(-1.f, -1.f, -1.f, 1.f, 1.f, 1.f) {
      for (u32 i = 0; i < 8; ++i) Child[i] = nullptr;
    }
    // Each node owns its children, so deleting one frees its whole subtree; null children are
    // harmless. Copying a node would lead to a double delete.
    ~SOctreeNode() {
      for (u32 i = 0; i < 8; ++i) delete Child[i];
    }
    core::array<core::triangle3df> Triangles;
    SOctreeNode* Child[8];
    core::aabbox3df Box;
  };

 private:
  void constructOctree(SOctreeNode* node);
  template <class Hit>
  void collect(const SOctreeNode* node, const Hit& hit, s32& cnt, s32 maxCount, const core::CMatrix4& mat,
               core::triangle3df* triangles) const;

  SOctreeNode* Root;
  s32 NodeCount;
  s32 MinimalPolysPerNode;
};

}  // namespace scene
}  // namespace vela

#endif
