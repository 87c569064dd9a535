/*
 * Keeps the triangles of one node in a single array and declares the ITriangleSelector queries
 * over it: the whole list, or a choice by box or by line. The array and the frame number are
 * mutable, so the const update methods can rewrite them while callers hold the selector as const.
 */
#ifndef VELA_SCENE_C_TRIANGLE_SELECTOR_H
#define VELA_SCENE_C_TRIANGLE_SELECTOR_H

#include "engine/core/velaArray.h"
#include "engine/scene/collision/ITriangleSelector.h"

namespace vela {
namespace scene {

class IMesh;
class IAnimatedMeshSceneNode;

// The triangles of a mesh, copied once; an animated node's triangles follow its frame.
class CTriangleSelector : public ITriangleSelector {
 public:
  CTriangleSelector(ISceneNode* node);
  CTriangleSelector(const IMesh* mesh, ISceneNode* node);
  CTriangleSelector(IAnimatedMeshSceneNode* node);

  // The size of the array as it stands; update() is not called here first.
  s32 getTriangleCount() const override { return static_cast<s32>(Triangles.size()); }
  void getTriangles(core::triangle3df* triangles, s32 arraySize, s32& outTriangleCount,
                    const core::CMatrix4* transform = nullptr) const override;
  void getTriangles(core::triangle3df* triangles, s32 arraySize, s32& outTriangleCount, const core::aabbox3df& box,
                    const core::CMatrix4* transform = nullptr) const override;
  void getTriangles(core::triangle3df* triangles, s32 arraySize, s32& outTriangleCount,
                    const core::line3d<f32>& line, const core::CMatrix4* transform = nullptr) const override;
  // One selector serves one node, so the triangle index makes no difference.
  ISceneNode* getSceneNodeForTriangle(u32) const override { return SceneNode; }

  virtual void createFromMesh(const IMesh* mesh);
  virtual void updateFromMesh(const IMesh* mesh) const;
  virtual void update() const;

 protected:
  ISceneNode* SceneNode;
  mutable core::array<core::triangle3df> Triangles;
  IAnimatedMeshSceneNode* AnimatedNode;
  mutable s32 LastMeshFrame;
};

}  // namespace scene
}  // namespace vela

#endif
