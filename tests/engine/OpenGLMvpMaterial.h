#ifndef TRELVO_TESTS_ENGINE_OPENGL_MVP_MATERIAL_H
#define TRELVO_TESTS_ENGINE_OPENGL_MVP_MATERIAL_H

// The GLSL material most OpenGL scene tests draw with: vertices through the
// driver's projection * view * world, the vertex colour and the first
// texture coordinate passed on, the sampler "tex" on unit 0.

#include "engine/video/materials/COpenGLSLMaterialRenderer.h"
#include "engine/video/drivers/IGPUProgrammingServices.h"
#include "engine/video/drivers/IVideoDriver.h"

namespace vela {
namespace gltest {

// Projection * view * world of the driver.
inline core::CMatrix4 modelViewProjection(video::IVideoDriver* d) {
  core::CMatrix4 mvp = d->getTransform(video::ETS_PROJECTION);
  mvp *= d->getTransform(video::ETS_VIEW);
  mvp *= d->getTransform(video::ETS_WORLD);
  return mvp;
}

// Sets uMVP and the sampler tex (unit 0).
class MvpCallback : public video::IShaderConstantSetCallBack {
 public:
  void OnSetConstants(video::IMaterialRendererServices* services, s32) override {
    video::COpenGLSLMaterialRenderer* r = static_cast<video::COpenGLSLMaterialRenderer*>(services);
    const core::CMatrix4 mvp = modelViewProjection(r->getVideoDriver());
    r->setShaderConstantCached("uMVP", mvp.pointer(), 16);
    const s32 unit = 0;
    r->setShaderConstantCached("tex", reinterpret_cast<const f32*>(&unit), 1);
  }
};

inline constexpr char kMvpVS[] =
    "attribute vec4 inVertex;\n"
    "attribute vec4 inColor;\n"
    "attribute vec2 inTexCoord;\n"
    "uniform mat4 uMVP;\n"
    "varying vec4 vColor;\n"
    "varying vec2 vTex;\n"
    "void main() { gl_Position = uMVP * inVertex; vColor = inColor / 255.0; vTex = inTexCoord; }\n";

// The opaque vertex colour.
inline constexpr char kVertexColorFS[] =
    "varying vec4 vColor;\nvoid main() { gl_FragColor = vec4(vColor.rgb, 1.0); }\n";

// A material of kMvpVS and the fragment shader fs on the base type; its type,
// or -1 when it does not build.
inline s32 addMvpMaterial(video::IVideoDriver* driver, const char* fs, video::E_MATERIAL_TYPE base = video::EMT_SOLID) {
  MvpCallback* cb = new MvpCallback();
  const s32 type = driver->getGPUProgrammingServices()->addHighLevelShaderMaterial(
      kMvpVS, "main", video::EVST_VS_1_1, fs, "main", video::EPST_PS_1_1, nullptr, "main", video::EGST_GS_4_0,
      video::EPT_TRIANGLES, video::EPT_TRIANGLE_STRIP, 0, cb, base, 0);
  cb->drop();
  return type;
}

}  // namespace gltest
}  // namespace vela

#endif
