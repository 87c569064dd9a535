/*
 * Sets the OpenGL state of the built-in material types in three patterns: solid types free the
 * unused texture units and pass on the basic states, units-only types just free units, and
 * blending types also enable GL_BLEND and choose its factors. OnSetMaterial gets the new and the
 * last material plus a reset flag, so that a renderer can skip state already in place.
 * OnUnsetMaterial turns blending off again, so a blending type has to be unset before a type that
 * does not blend is set.
 */
#ifndef VELA_VIDEO_C_OPENGL_MATERIAL_RENDERER_H
#define VELA_VIDEO_C_OPENGL_MATERIAL_RENDERER_H

#include <cstring>

#include "engine/video/drivers/COpenGLDriver.h"
#include "engine/video/materials/IMaterialRenderer.h"

namespace vela {
namespace video {

// The built-in material types: no program of their own; they release unused
// texture units, apply the basic states and set the blending of the
// transparent types.
class COpenGLMaterialRenderer : public IMaterialRenderer {
 public:
  explicit COpenGLMaterialRenderer(COpenGLDriver* driver) : Driver(driver) {}

 protected:
  // The material type changed or everything is to be set again.
  static bool changed(const SMaterial& material, const SMaterial& lastMaterial, bool reset) {
    return reset || material.MaterialType != lastMaterial.MaterialType;
  }
  // Stored without a grab, so the driver must outlive the renderer.
  COpenGLDriver* Driver;
};

class COpenGLMaterialRenderer_SOLID : public COpenGLMaterialRenderer {
 public:
  using COpenGLMaterialRenderer::COpenGLMaterialRenderer;
  void OnSetMaterial(const SMaterial& material, const SMaterial& lastMaterial, bool reset,
                     IMaterialRendererServices* services) override {
    // Unit 0 stays in use for the one texture of this type.
    Driver->disableTextures(1);
    // services can be a COpenGLSLMaterialRenderer that has this type as its base material; it
    // forwards the call to the driver.
    services->setBasicRenderStates(material, lastMaterial, reset);
  }
};

class COpenGLMaterialRenderer_SOLID_2_LAYER : public COpenGLMaterialRenderer {
 public:
  using COpenGLMaterialRenderer::COpenGLMaterialRenderer;
  void OnSetMaterial(const SMaterial& material, const SMaterial& lastMaterial, bool reset,
                     IMaterialRendererServices* services) override {
    Driver->disableTextures(2);
    services->setBasicRenderStates(material, lastMaterial, reset);
  }
};

// Types that only release texture units from a given one on; they leave the
// basic states as the previous material set them.
template <u32 FirstFreeUnit, bool Transparent>
class COpenGLMaterialRenderer_UnitsOnly : public COpenGLMaterialRenderer {
 public:
  using COpenGLMaterialRenderer::COpenGLMaterialRenderer;
  void OnSetMaterial(const SMaterial&, const SMaterial&, bool, IMaterialRendererServices*) override {
    Driver->disableTextures(FirstFreeUnit);
  }
  // The template flag feeds this answer alone; no blend state depends on it here.
  bool isTransparent() const override { return Transparent; }
};

class COpenGLMaterialRenderer_LIGHTMAP : public COpenGLMaterialRenderer_UnitsOnly<2, false> {
  using COpenGLMaterialRenderer_UnitsOnly::COpenGLMaterialRenderer_UnitsOnly;
};
class COpenGLMaterialRenderer_DETAIL_MAP : public COpenGLMaterialRenderer_UnitsOnly<2, false> {
  using COpenGLMaterialRenderer_UnitsOnly::COpenGLMaterialRenderer_UnitsOnly;
};
class COpenGLMaterialRenderer_SPHERE_MAP : public COpenGLMaterialRenderer_UnitsOnly<1, false> {
  using COpenGLMaterialRenderer_UnitsOnly::COpenGLMaterialRenderer_UnitsOnly;
};
class COpenGLMaterialRenderer_REFLECTION_2_LAYER : public COpenGLMaterialRenderer_UnitsOnly<2, false> {
  using COpenGLMaterialRenderer_UnitsOnly::COpenGLMaterialRenderer_UnitsOnly;
};
class COpenGLMaterialRenderer_TRANSPARENT_ALPHA_CHANNEL_REF : public COpenGLMaterialRenderer_UnitsOnly<1, false> {
  using COpenGLMaterialRenderer_UnitsOnly::COpenGLMaterialRenderer_UnitsOnly;
};
class COpenGLMaterialRenderer_TRANSPARENT_REFLECTION_2_LAYER : public COpenGLMaterialRenderer_UnitsOnly<2, true> {
  using COpenGLMaterialRenderer_UnitsOnly::COpenGLMaterialRenderer_UnitsOnly;
};

// A blending type: unit 1 on released, basic states, and the blend function
// when the type changed.
template <GLenum Source, GLenum Destination>
class COpenGLMaterialRenderer_Blend : public COpenGLMaterialRenderer {
 public:
  using COpenGLMaterialRenderer::COpenGLMaterialRenderer;
  void OnSetMaterial(const SMaterial& material, const SMaterial& lastMaterial, bool reset,
                     IMaterialRendererServices* services) override {
    Driver->disableTextures(1);
    services->setBasicRenderStates(material, lastMaterial, reset);
    // With the type unchanged, the blending set earlier is taken to be still on. After
    // OnUnsetMaterial the next call must therefore bring a new type or a reset, or GL_BLEND stays
    // off.
    if (blendChanged(material, lastMaterial, reset)) {
      glBlendFunc(Source, Destination);
      glEnable(GL_BLEND);
    }
  }
  void OnUnsetMaterial() override { glDisable(GL_BLEND); }
  bool isTransparent() const override { return true; }

 protected:
  virtual bool blendChanged(const SMaterial& material, const SMaterial& lastMaterial, bool reset) const {
    return changed(material, lastMaterial, reset);
  }
};

// The result is source + destination * (1 - source): 0.5 over 0.5 gives 0.75, black leaves the
// destination as it is, and the sum cannot pass 1.
class COpenGLMaterialRenderer_TRANSPARENT_ADD_COLOR : public COpenGLMaterialRenderer_Blend<GL_ONE, GL_ONE_MINUS_SRC_COLOR> {
  using COpenGLMaterialRenderer_Blend::COpenGLMaterialRenderer_Blend;
};

// The source colour is added without being scaled by its alpha: 0.4 with alpha 0.5 over 0.6 gives
// 0.4 + 0.6 * 0.5 = 0.7.
class COpenGLMaterialRenderer_TRANSPARENT_VERTEX_ALPHA
    : public COpenGLMaterialRenderer_Blend<GL_ONE, GL_ONE_MINUS_SRC_ALPHA> {
  using COpenGLMaterialRenderer_Blend::COpenGLMaterialRenderer_Blend;
};

// Here alpha scales the source too: 0.4 with alpha 0.5 over 0.6 gives 0.2 + 0.3 = 0.5.
class COpenGLMaterialRenderer_TRANSPARENT_ALPHA_CHANNEL
    : public COpenGLMaterialRenderer_Blend<GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA> {
 public:
  using COpenGLMaterialRenderer_Blend::COpenGLMaterialRenderer_Blend;

 protected:
  // The first type parameter counts as a change too.
  bool blendChanged(const SMaterial& material, const SMaterial& lastMaterial, bool reset) const override {
    // The parameter does not alter the factors; a new value sets the same blend state again.
    return changed(material, lastMaterial, reset) || material.MaterialTypeParam != lastMaterial.MaterialTypeParam;
  }
};

// Blending from the first type parameter's bit pattern: bits 4-7 the source
// factor, bits 0-3 the destination factor.
class COpenGLMaterialRenderer_ONETEXTURE_BLEND : public COpenGLMaterialRenderer {
 public:
  using COpenGLMaterialRenderer::COpenGLMaterialRenderer;
  void OnSetMaterial(const SMaterial& material, const SMaterial& lastMaterial, bool reset,
                     IMaterialRendererServices* services) override {
    Driver->disableTextures(1);
    services->setBasicRenderStates(material, lastMaterial, reset);
    u32 bits = 0;
    // The float carries packed codes, so its bits are copied; a numeric cast would convert the
    // value and lose them.
    std::memcpy(&bits, &material.MaterialTypeParam, sizeof(bits));
    // Bits 0x67 give source code 6, GL_SRC_ALPHA, and destination code 7, GL_ONE_MINUS_SRC_ALPHA.
    // This runs on each call, without a comparison with the last material.
    glBlendFunc(factor((bits >> 4) & 0xF), factor(bits & 0xF));
    glEnable(GL_BLEND);
  }
  void OnUnsetMaterial() override { glDisable(GL_BLEND); }
  bool isTransparent() const override { return true; }

  static GLenum factor(u32 code) {
    static const GLenum factors[11] = {GL_ZERO,      GL_ONE,       GL_DST_COLOR,           GL_ONE_MINUS_DST_COLOR,
                                       GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA,
                                       GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_SRC_ALPHA_SATURATE};
    // Four bits reach 15 but the table ends at 10, so codes 11 to 15 become GL_ZERO.
    return code < 11 ? factors[code] : GL_ZERO;
  }
};

}  // namespace video
}  // namespace vela

#endif
