#ifndef VELA_VIDEO_I_SHADER_CONSTANT_SET_CALLBACK_H
#define VELA_VIDEO_I_SHADER_CONSTANT_SET_CALLBACK_H

#include "engine/core/IReferenceCounted.h"
#include "engine/video/materials/IMaterialRendererServices.h"

namespace vela {
namespace video {

// Sets shader constants before a shader material draws.
class IShaderConstantSetCallBack : public virtual IReferenceCounted {
 public:
  virtual void OnSetMaterial(const SMaterial& material) { (void)material; }
  virtual void OnSetConstants(IMaterialRendererServices* services, s32 userData) = 0;
};

}  // namespace video
}  // namespace vela

#endif
