/*
 * Declares a reference-counted factory for simple shapes such as cubes, planes, terrain, spheres
 * and cones. Each method is const and takes its whole description as arguments, so calls need no
 * set order. Results come back as plain IMesh pointers, whatever the shape.
 */
#ifndef VELA_SCENE_I_GEOMETRY_CREATOR_H
#define VELA_SCENE_I_GEOMETRY_CREATOR_H

#include "engine/core/IReferenceCounted.h"
#include "engine/core/dimension2d.h"
#include "engine/core/vector3d.h"
#include "engine/video/materials/SColor.h"

namespace vela {
namespace video {
class IImage;
class IVideoDriver;
class SMaterial;
}  // namespace video

namespace scene {

// A forward declaration is enough for the pointers returned here, but a caller needs the full
// IMesh header to use a mesh or release its reference.
class IMesh;

// Builds simple meshes; every result holds one reference for the caller.
class IGeometryCreator : public IReferenceCounted {
 public:
  virtual IMesh* createCubeMesh(const core::vector3df& size = core::vector3df(5.f, 5.f, 5.f)) const = 0;
  virtual IMesh* createHillPlaneMesh(const core::dimension2d<f32>& tileSize, const core::dimension2d<u32>& tileCount,
                                     video::SMaterial* material, f32 hillHeight,
                                     const core::dimension2d<f32>& countHills,
                                     const core::dimension2d<f32>& textureRepeatCount) const = 0;
  // Null when either image is null.
  virtual IMesh* createTerrainMesh(video::IImage* texture, video::IImage* heightmap,
                                   const core::dimension2d<f32>& stretchSize, f32 maxHeight,
                                   video::IVideoDriver* driver, const core::dimension2d<u32>& maxVtxBlockSize,
                                   bool debugBorders = false) const = 0;
  // The colour defaults are plain integers, so they compile just while SColor converts implicitly
  // from one; an explicit constructor would break them.
  virtual IMesh* createArrowMesh(u32 tesselationCylinder = 4, u32 tesselationCone = 8, f32 height = 1.f,
                                 f32 cylinderHeight = 0.6f, f32 widthCylinder = 0.05f, f32 widthCone = 0.3f,
                                 video::SColor colorCylinder = 0xFFFFFFFF,
                                 video::SColor colorCone = 0xFFFFFFFF) const = 0;
  virtual IMesh* createSphereMesh(f32 radius = 5.f, u32 polyCountX = 16, u32 polyCountY = 16) const = 0;
  // To set oblique, pass closeTop as well. With 0.5f as the fifth argument, the value converts to
  // closeTop = true and oblique stays 0.
  virtual IMesh* createCylinderMesh(f32 radius, f32 length, u32 tesselation,
                                    const video::SColor& color = video::SColor(0xffffffff), bool closeTop = true,
                                    f32 oblique = 0.f) const = 0;
  // Takes two colours, top first, where the cylinder takes one, so the fifth argument is a colour
  // here and closeTop there.
  virtual IMesh* createConeMesh(f32 radius, f32 length, u32 tesselation,
                                const video::SColor& colorTop = video::SColor(0xffffffff),
                                const video::SColor& colorBottom = video::SColor(0xffffffff),
                                f32 oblique = 0.f) const = 0;
  virtual IMesh* createVolumeLightMesh(u32 subdivideU = 32, u32 subdivideV = 32,
                                       video::SColor footColor = video::SColor(51, 0, 230, 180),
                                       video::SColor tailColor = video::SColor(0, 0, 0, 0), f32 lpDistance = 8.f,
                                       const core::vector3df& lightDim = core::vector3df(1.f, 1.2f, 1.f)) const = 0;
};

}  // namespace scene
}  // namespace vela

#endif
