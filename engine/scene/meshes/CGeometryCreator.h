#ifndef VELA_SCENE_C_GEOMETRY_CREATOR_H
#define VELA_SCENE_C_GEOMETRY_CREATOR_H

#include "engine/scene/meshes/CMeshBuffer.h"
#include "engine/scene/meshes/IGeometryCreator.h"

namespace vela {
namespace scene {

// Procedural meshes of S3DVertex buffers with 16-bit indices. Inputs that
// describe no geometry (zero tiles, blocks or tessellation where nothing can
// be divided) give a mesh without buffers.
class CGeometryCreator : public IGeometryCreator {
 public:
  IMesh* createCubeMesh(const core::vector3df& size) const override;
  IMesh* createHillPlaneMesh(const core::dimension2d<f32>& tileSize, const core::dimension2d<u32>& tileCount,
                             video::SMaterial* material, f32 hillHeight, const core::dimension2d<f32>& countHills,
                             const core::dimension2d<f32>& textureRepeatCount) const override;
  IMesh* createTerrainMesh(video::IImage* texture, video::IImage* heightmap, const core::dimension2d<f32>& stretchSize,
                           f32 maxHeight, video::IVideoDriver* driver, const core::dimension2d<u32>& maxVtxBlockSize,
                           bool debugBorders = false) const override;
  IMesh* createArrowMesh(u32 tesselationCylinder, u32 tesselationCone, f32 height, f32 cylinderHeight,
                         f32 widthCylinder, f32 widthCone, video::SColor colorCylinder,
                         video::SColor colorCone) const override;
  IMesh* createSphereMesh(f32 radius, u32 polyCountX, u32 polyCountY) const override;
  IMesh* createCylinderMesh(f32 radius, f32 length, u32 tesselation, const video::SColor& color, bool closeTop,
                            f32 oblique) const override;
  IMesh* createConeMesh(f32 radius, f32 length, u32 tesselation, const video::SColor& colorTop,
                        const video::SColor& colorBottom, f32 oblique) const override;
  IMesh* createVolumeLightMesh(u32 subdivideU, u32 subdivideV, video::SColor footColor, video::SColor tailColor,
                               f32 lpDistance, const core::vector3df& lightDim) const override;

  // Appends the index of an equal vertex already in the buffer (searched
  // from the last), or appends the vertex itself.
  static void addToBuffer(const video::S3DVertex& v, SMeshBuffer* buffer);
};

}  // namespace scene
}  // namespace vela

#endif
