/*
 * Keeps a copy of a terrain's triangles grouped by patch, so that a query can reject a whole patch
 * by its bounding box before touching its triangles. setTriangleData() fills the patches and the
 * running total; the getTriangles() overloads differ only in the box test they pass to
 * copyPatches(), which does the copying. The triangles are a snapshot: after the node's vertices
 * or LODs change, setTriangleData() must run again before queries reflect it.
 */
#include "engine/scene/terrain/CTerrainTriangleSelector.h"

#include <cmath>

#include "engine/scene/meshes/IMeshBuffer.h"
#include "engine/scene/terrain/ITerrainSceneNode.h"

namespace vela {
namespace scene {

CTerrainTriangleSelector::CTerrainTriangleSelector(ITerrainSceneNode* node, s32 LOD)
    : TerrainNode(nullptr), NumPatches(0), TotalTriangles(0) {
  VELA_SET_DEBUG_NAME("CTerrainTriangleSelector");
  setTriangleData(node, LOD);
}

void CTerrainTriangleSelector::setTriangleData(ITerrainSceneNode* node, s32 LOD) {
  TerrainNode = node;
  TrianglePatches.clear();
  NumPatches = 0;
  TotalTriangles = 0;
  // A null node empties the selector: the old patches and totals are already gone, so later
  // queries answer zero triangles.
  if (!node) return;
  // The node lists one LOD per patch: the square of its patches per side.
  core::array<s32> lods;
  const s32 cells = node->getPatchLODs(lods);
  // The patch grid is square, so its side is the integer root of the LOD count: 16 entries give 4.
  // The loops below correct a rounded root, and a count that is no square is cut down, so 17 also
  // gives 4.
  s32 perSide = static_cast<s32>(std::sqrt(static_cast<double>(cells > 0 ? cells : 0)));
  while (perSide > 0 && perSide * perSide > cells) --perSide;
  while ((perSide + 1) * (perSide + 1) <= cells) ++perSide;
  const IMeshBuffer* vertices = node->getRenderBuffer();

  NumPatches = perSide * perSide;
  TrianglePatches.set_used(static_cast<u32>(NumPatches));
  core::array<u32> indices;
  for (s32 x = 0; x < perSide; ++x) {
    for (s32 z = 0; z < perSide; ++z) {
      // Patches lie row by row: with 4 per side, x = 1 and z = 2 land at 6.
      SGeoMipMapTrianglePatch& patch = TrianglePatches[static_cast<u32>(x * perSide + z)];
      patch.Box = node->getPatchBoundingBox(x, z);
      const s32 count = vertices ? node->getIndicesForPatch(indices, x, z, LOD) : -1;
      // -1 (a LOD the node refuses) and -2 (a patch not drawn) leave it empty.
      if (count > 0) {
        const u32 vertexCount = vertices->getVertexCount();
        patch.Triangles.reallocate(static_cast<u32>(count / 3));
        for (s32 i = 0; i + 2 < count; i += 3) {
          const u32 a = indices[static_cast<u32>(i)], b = indices[static_cast<u32>(i + 1)],
                    c = indices[static_cast<u32>(i + 2)];
          // An index past the vertex buffer drops its triangle, which is why NumTriangles is taken
          // from the array size and not from count / 3.
          if (a >= vertexCount || b >= vertexCount || c >= vertexCount) continue;
          patch.Triangles.push_back(
              core::triangle3df(vertices->getPosition(a), vertices->getPosition(b), vertices->getPosition(c)));
        }
      }
      patch.NumTriangles = static_cast<s32>(patch.Triangles.size());
      TotalTriangles += patch.NumTriangles;
    }
  }
}

template <class Test>
void CTerrainTriangleSelector::copyPatches(core::triangle3df* triangles, s32 arraySize, s32& outTriangleCount,
                                           const core::CMatrix4* transform, Test&& passes) const {
  // With a limit of 100 and patches of 60, 50 and 30 triangles, the first and third are copied and
  // the count ends at 90. A zero or negative arraySize copies nothing.
  const s32 limit = core::min_(arraySize, TotalTriangles);
  s32 count = 0;
  for (u32 p = 0; p < TrianglePatches.size(); ++p) {
    const SGeoMipMapTrianglePatch& patch = TrianglePatches[p];
    // Only whole patches; a later, smaller one may still fit.
    if (!patch.NumTriangles || count + patch.NumTriangles > limit || !passes(patch.Box)) continue;
    for (s32 t = 0; t < patch.NumTriangles; ++t) {
      core::triangle3df tri = patch.Triangles[static_cast<u32>(t)];
      if (transform) {
        transform->transformVect(tri.pointA);
        transform->transformVect(tri.pointB);
        transform->transformVect(tri.pointC);
      }
      triangles[count++] = tri;
    }
  }
  outTriangleCount = count;
}

void CTerrainTriangleSelector::getTriangles(core::triangle3df* triangles, s32 arraySize, s32& outTriangleCount,
                                            const core::CMatrix4* transform) const {
  copyPatches(triangles, arraySize, outTriangleCount, transform, [](const core::aabbox3df&) { return true; });
}

void CTerrainTriangleSelector::getTriangles(core::triangle3df* triangles, s32 arraySize, s32& outTriangleCount,
                                            const core::aabbox3df& box, const core::CMatrix4* transform) const {
  // The box is compared with the stored patch boxes, which the transform does not touch, so it
  // must be in their space even when a transform is given.
  copyPatches(triangles, arraySize, outTriangleCount, transform,
              [&box](const core::aabbox3df& patchBox) { return patchBox.intersectsWithBox(box); });
}

void CTerrainTriangleSelector::getTriangles(core::triangle3df* triangles, s32 arraySize, s32& outTriangleCount,
                                            const core::line3d<f32>& line, const core::CMatrix4* transform) const {
  copyPatches(triangles, arraySize, outTriangleCount, transform,
              [&line](const core::aabbox3df& patchBox) { return patchBox.intersectsWithLine(line); });
}

// All triangles come from the one node, so the index is ignored. The answer is null after
// setTriangleData() was given a null node.
ISceneNode* CTerrainTriangleSelector::getSceneNodeForTriangle(u32) const { return TerrainNode; }

}  // namespace scene
}  // namespace vela
