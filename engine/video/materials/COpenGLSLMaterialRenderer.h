#ifndef VELA_VIDEO_C_OPENGL_SL_MATERIAL_RENDERER_H
#define VELA_VIDEO_C_OPENGL_SL_MATERIAL_RENDERER_H

#include "engine/core/velaArray.h"
#include "engine/core/velaMap.h"
#include "engine/core/velaString.h"
#include "engine/video/drivers/COpenGLDriver.h"
#include "engine/video/materials/IMaterialRenderer.h"
#include "engine/video/materials/IShaderConstantSetCallBack.h"

#include <vector>

namespace vela {
namespace video {

// A material type made of a GLSL vertex and fragment program. Uniforms are set
// by name through two caches (by the name's address and by its text).
class COpenGLSLMaterialRenderer : public IMaterialRenderer, public IMaterialRendererServices {
 public:
  // outMaterialTypeNr becomes the new material type, or -1 when compiling or
  // linking fails.
  COpenGLSLMaterialRenderer(COpenGLDriver* driver, s32& outMaterialTypeNr, const c8* vertexShaderProgram,
                            const c8* pixelShaderProgram, IShaderConstantSetCallBack* callback,
                            IMaterialRenderer* baseMaterial, s32 userData);
  ~COpenGLSLMaterialRenderer() override;

  void OnSetMaterial(const SMaterial& material, const SMaterial& lastMaterial, bool resetAllRenderstates,
                     IMaterialRendererServices* services) override;
  bool OnRender(IMaterialRendererServices* service, E_VERTEX_TYPE vtxtype) override;
  void OnUnsetMaterial() override;
  bool isTransparent() const override;
  s32 getRenderCapability() const override { return 0; }

  void setBasicRenderStates(const SMaterial& material, const SMaterial& lastMaterial,
                            bool resetAllRenderstates) override;
  void setVertexShaderConstant(const f32* data, s32 startRegister, s32 constantAmount = 1) override;
  bool setVertexShaderConstant(const c8* name, const f32* floats, s32 count) override;
  void setPixelShaderConstant(const f32* data, s32 startRegister, s32 constantAmount = 1) override;
  bool setPixelShaderConstant(const c8* name, const f32* floats, s32 count) override;
  IVideoDriver* getVideoDriver() override;
  COpenGLSLMaterialRenderer* getGLSLProgram() override { return this; }

  // Name texts whose addresses stay valid (string literals).
  bool hasUniform(const c8* name);
  bool setShaderConstantCached(const c8* name, const f32* data, s32 count);

  // Index of a uniform in getUniformInfo(), -1 when the program has none (looked up once per name pointer).
  s32 getUniformIndex(const c8* name);
  // The indices of a fixed table of names (a static array), resolved once per program.
  const s32* resolveUniforms(const c8* const* names, u32 count);
  // Sets the uniform at an index of getUniformInfo(); the GL call is skipped when the program
  // already holds exactly these values.
  bool setShaderConstantByIndex(s32 index, const f32* data, s32 count);

  GLhandleARB getProgram() const { return Program; }

  struct SUniformInfo {
    core::stringc Name;
    GLenum Type;
    GLint Location;
  };
  const core::array<SUniformInfo>& getUniformInfo() const { return UniformInfo; }

  // The retry text: every "lowp ", "mediump " and "highp " removed.
  static core::stringc removePrecisionKeywords(const c8* text);

 private:
  bool compileShader(GLenum type, const c8* text);
  bool linkProgram();
  s32 findUniform(const c8* name, bool byPointer);
  bool setShaderConstant(const c8* name, bool byPointer, const f32* data, s32 count);

  COpenGLDriver* Driver;
  IShaderConstantSetCallBack* CallBack;
  IMaterialRenderer* BaseMaterial;
  GLhandleARB BoundProgram;
  GLhandleARB Program;
  core::array<SUniformInfo> UniformInfo;
  core::map<const c8*, s32> LocationByPointer;
  core::map<core::stringc, s32> LocationByName;
  // Last values sent per uniform (raw 32-bit words; empty: nothing sent yet).
  std::vector<std::vector<u32>> SentValues;
  const c8* const* ResolvedNames = nullptr;
  std::vector<s32> ResolvedIndices;
  s32 UserData;
};

}  // namespace video
}  // namespace vela

#endif
