#ifndef VELA_SCENE_C_TERRAIN_TRIANGLE_SELECTOR_H
#define VELA_SCENE_C_TERRAIN_TRIANGLE_SELECTOR_H

#include "engine/core/velaArray.h"
#include "engine/scene/collision/ITriangleSelector.h"

namespace vela {
namespace scene {

class ITerrainSceneNode;

// The triangles of a terrain, patch by patch, in world space. Queries hand
// out whole patches only, those whose box meets the line or box.
class CTerrainTriangleSelector : public ITriangleSelector {
 public:
  // The node is not held: it usually holds this selector.
  CTerrainTriangleSelector(ITerrainSceneNode* node, s32 LOD);

  // Rebuilds every patch from the node's index lists at LOD (-1: each
  // patch's current LOD); a patch the node refuses stays empty.
  void setTriangleData(ITerrainSceneNode* node, s32 LOD);

  s32 getTriangleCount() const override { return TotalTriangles; }
  void getTriangles(core::triangle3df* triangles, s32 arraySize, s32& outTriangleCount,
                    const core::CMatrix4* transform = nullptr) const override;
  void getTriangles(core::triangle3df* triangles, s32 arraySize, s32& outTriangleCount, const core::aabbox3df& box,
                    const core::CMatrix4* transform = nullptr) const override;
  void getTriangles(core::triangle3df* triangles, s32 arraySize, s32& outTriangleCount,
                    const core::line3d<f32>& line, const core::CMatrix4* transform = nullptr) const override;
  ISceneNode* getSceneNodeForTriangle(u32 triangleIndex) const override;

  s32 getPatchCount() const { return NumPatches; }

 private:
  struct SGeoMipMapTrianglePatch {
    core::array<core::triangle3df> Triangles;
    s32 NumTriangles = 0;
    core::aabbox3df Box;
  };

  // Copies whole patches that pass the test while they fit.
  template <class Test>
  void copyPatches(core::triangle3df* triangles, s32 arraySize, s32& outTriangleCount,
                   const core::CMatrix4* transform, Test&& passes) const;

  ITerrainSceneNode* TerrainNode;
  core::array<SGeoMipMapTrianglePatch> TrianglePatches;
  s32 NumPatches;
  s32 TotalTriangles;
};

}  // namespace scene
}  // namespace vela

#endif
