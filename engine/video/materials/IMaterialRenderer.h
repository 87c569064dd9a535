#ifndef VELA_VIDEO_I_MATERIAL_RENDERER_H
#define VELA_VIDEO_I_MATERIAL_RENDERER_H

#include "engine/core/IReferenceCounted.h"
#include "engine/video/materials/IMaterialRendererServices.h"
#include "engine/video/drivers/S3DVertex.h"

namespace vela {
namespace video {

// Sets up the driver for one material type; the base does nothing and works.
class IMaterialRenderer : public virtual IReferenceCounted {
 public:
  virtual void OnSetMaterial(const SMaterial& material, const SMaterial& lastMaterial, bool resetAllRenderstates,
                             IMaterialRendererServices* services) {
    (void)material;
    (void)lastMaterial;
    (void)resetAllRenderstates;
    (void)services;
  }
  // False: nothing is to be drawn.
  virtual bool OnRender(IMaterialRendererServices* service, E_VERTEX_TYPE vtxtype) {
    (void)service;
    (void)vtxtype;
    return true;
  }
  virtual void OnUnsetMaterial() {}
  virtual bool isTransparent() const { return false; }
  // 0: the renderer works on this driver.
  virtual s32 getRenderCapability() const { return 0; }
};

}  // namespace video
}  // namespace vela

#endif
