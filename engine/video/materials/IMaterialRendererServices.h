#ifndef VELA_VIDEO_I_MATERIAL_RENDERER_SERVICES_H
#define VELA_VIDEO_I_MATERIAL_RENDERER_SERVICES_H

#include "engine/video/materials/SMaterial.h"

namespace vela {
namespace video {

class COpenGLSLMaterialRenderer;
class IVideoDriver;

// What a material renderer and a shader callback may ask of the driver.
class IMaterialRendererServices {
 public:
  virtual ~IMaterialRendererServices() {}
  virtual void setBasicRenderStates(const SMaterial& material, const SMaterial& lastMaterial,
                                    bool resetAllRenderstates) = 0;
  virtual void setVertexShaderConstant(const f32* data, s32 startRegister, s32 constantAmount = 1) = 0;
  virtual bool setVertexShaderConstant(const c8* name, const f32* floats, s32 count) = 0;
  virtual void setPixelShaderConstant(const f32* data, s32 startRegister, s32 constantAmount = 1) = 0;
  virtual bool setPixelShaderConstant(const c8* name, const f32* floats, s32 count) = 0;
  virtual IVideoDriver* getVideoDriver() = 0;
  // These services as a GLSL program, null for any other kind.
  virtual COpenGLSLMaterialRenderer* getGLSLProgram() { return nullptr; }
};

}  // namespace video
}  // namespace vela

#endif
