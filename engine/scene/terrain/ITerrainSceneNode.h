#ifndef VELA_SCENE_I_TERRAIN_SCENE_NODE_H
#define VELA_SCENE_I_TERRAIN_SCENE_NODE_H

#include "engine/core/velaArray.h"
#include "engine/scene/nodes/ISceneNode.h"
#include "engine/video/materials/SColor.h"

namespace vela {
namespace io {
class IReadFile;
}
namespace scene {

class IMesh;
class IMeshBuffer;
class IDynamicMeshBuffer;

// A height field cut into square patches, each drawn at a level of detail
// (LOD) that follows the camera. patchX is the patch row, patchZ its column.
class ITerrainSceneNode : public ISceneNode {
 public:
  ITerrainSceneNode(ISceneNode* parent, ISceneManager* mgr, s32 id,
                    const core::vector3df& position = core::vector3df(0.0f, 0.0f, 0.0f),
                    const core::vector3df& rotation = core::vector3df(0.0f, 0.0f, 0.0f),
                    const core::vector3df& scale = core::vector3df(1.0f, 1.0f, 1.0f))
      : ISceneNode(parent, mgr, id, position, rotation, scale) {}

  // No range check: the caller keeps patchX and patchZ inside the patch grid.
  virtual const core::aabbox3df& getPatchBoundingBox(s32 patchX, s32 patchZ) const = 0;
  // Indices drawn in the last frame.
  virtual u32 getIndexCount() const = 0;
  // The source height field, untransformed.
  virtual IMesh* getMesh() = 0;
  // The world-space vertices and this frame's indices.
  virtual IMeshBuffer* getRenderBuffer() = 0;
  // Every vertex of the source and every patch at one LOD, appended to mb.
  virtual void getMeshBufferForLOD(IDynamicMeshBuffer& mb, s32 LOD = 0) const = 0;
  // Indices of one patch at LOD (-1: its current LOD). Answers the count,
  // -1 for a patch or LOD out of range, -2 for a patch that is not drawn.
  virtual s32 getIndicesForPatch(core::array<u32>& indices, s32 patchX, s32 patchZ, s32 LOD = 0) = 0;
  virtual s32 getPatchLODs(core::array<s32>& LODs) const = 0;
  virtual void setPatchLOD(s32 patchX, s32 patchZ, s32 LOD) = 0;
  virtual const core::vector3df& getTerrainCenter() const = 0;
  // World height at (x, z); -999999.9 outside the grid.
  virtual f32 getHeight(f32 x, f32 z) const = 0;
  virtual void setCameraMovementDelta(f32 delta) = 0;
  virtual void setCameraRotationDelta(f32 delta) = 0;
  virtual void setDynamicSelectorUpdate(bool bVal) = 0;
  // The camera distance at which LOD starts; false for a LOD out of range.
  virtual bool setLODDistance(s32 LOD, f64 newDistance) = 0;
  virtual void scaleTexture(f32 scale = 1.0f, f32 scale2 = 0.0f) = 0;
  virtual bool loadHeightMap(io::IReadFile* file, video::SColor vertexColor = video::SColor(255, 255, 255, 255),
                             s32 smoothFactor = 0) = 0;
  // Samples of bitsPerPixel bits (8 or more), little-endian, row by row;
  // width 0 takes the square that fits the file.
  virtual bool loadHeightMapRaw(io::IReadFile* file, s32 bitsPerPixel = 16, bool signedData = false,
                                bool floatValues = false, s32 width = 0,
                                video::SColor vertexColor = video::SColor(255, 255, 255, 255),
                                s32 smoothFactor = 0) = 0;
};

}  // namespace scene
}  // namespace vela

#endif
