#ifndef VELA_VIDEO_C_OPENGL_RENDER_TARGETS_H
#define VELA_VIDEO_C_OPENGL_RENDER_TARGETS_H

#include "engine/video/drivers/COpenGLTexture.h"

namespace vela {
namespace video {

class COpenGLFBODepthTexture;

// A colour render target with its own frame buffer.
class COpenGLFBOTexture : public COpenGLTexture {
 public:
  COpenGLFBOTexture(const core::dimension2d<u32>& size, const io::path& name, COpenGLDriver* driver,
                    ECOLOR_FORMAT format = static_cast<ECOLOR_FORMAT>(17));
  ~COpenGLFBOTexture() override;

  ITexture* getDepthTexture() const override;
  bool isFrameBufferObject() const override { return true; }
  void bindRenderTarget() override;
  void unbindRenderTarget() override;
  // After a lost context: frame buffer, colour storage and depth buffer anew.
  void uploadTexture(bool newTexture = false, const void* mipmapData = nullptr, u32 level = 0) override;

  GLuint getFrameBuffer() const { return ColorFrameBuffer; }

 private:
  friend class COpenGLFBODepthTexture;
  void createColorStorage();

  COpenGLFBODepthTexture* DepthTexture;
  GLuint ColorFrameBuffer;
};

// The depth buffer of a colour render target: a depth texture where depth
// textures exist, else a render buffer.
class COpenGLFBODepthTexture : public COpenGLTexture {
 public:
  COpenGLFBODepthTexture(const core::dimension2d<u32>& size, const io::path& name, COpenGLDriver* driver,
                         bool useStencil);
  ~COpenGLFBODepthTexture() override;

  // Attaches this buffer to the render target's frame buffer.
  bool attach(ITexture* renderTarget);
  void uploadTexture(bool newTexture = false, const void* mipmapData = nullptr, u32 level = 0) override;
  void bindRenderTarget() override {}
  void unbindRenderTarget() override {}

  GLuint getDepthBufferName() const { return DepthBufferName; }
  bool isDepthTexture() const { return DepthIsTexture; }

 protected:
  // The shadow map's base: no GL objects.
  COpenGLFBODepthTexture(const core::dimension2d<u32>& size, const io::path& name, COpenGLDriver* driver);
  void createStorage();

  GLuint DepthBufferName;
  GLuint StencilBufferName;
  bool UseStencil;
  bool DepthIsTexture;
};

// A depth-only frame buffer whose depth texture is sampled for shadows.
class COpenGLShadowMap : public COpenGLFBODepthTexture {
 public:
  COpenGLShadowMap(const core::dimension2d<u32>& size, const io::path& name, COpenGLDriver* driver);
  ~COpenGLShadowMap() override;

  void bindRenderTarget() override;
  void unbindRenderTarget() override;
  void uploadTexture(bool newTexture = false, const void* mipmapData = nullptr, u32 level = 0) override;

  GLuint getFrameBuffer() const { return ShadowFrameBuffer; }

 private:
  void createObjects(bool generate);

  GLuint ShadowFrameBuffer;
};

// Checks the bound frame buffer; logs what is wrong.
bool checkFrameBufferStatus(COpenGLDriver* driver);

}  // namespace video
}  // namespace vela

#endif
