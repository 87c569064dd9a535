#ifndef VELA_VIDEO_C_OPENGL_TEXTURE_H
#define VELA_VIDEO_C_OPENGL_TEXTURE_H

#include <GL/gl.h>

#include "engine/video/drivers/ITexture.h"

namespace vela {
namespace video {

class COpenGLDriver;

// A 2-D GL texture made from an image. It keeps a copy of that image for its
// whole life, which uploads it again after a lost context.
class COpenGLTexture : public ITexture {
 public:
  COpenGLTexture(IImage* image, const io::path& name, const void* mipmapData, COpenGLDriver* driver);
  ~COpenGLTexture() override;

  void* lock(bool readOnly = false, u32 mipmapLevel = 0) override;
  void unlock() override;
  const core::dimension2d<u32>& getImageSize() const override { return ImageSize; }
  const core::dimension2d<u32>& getSize() const override { return TextureSize; }
  E_DRIVER_TYPE getDriverType() const override { return EDT_OPENGL; }
  ECOLOR_FORMAT getColorFormat() const override { return ColorFormat; }
  u32 getPitch() const override;
  bool hasMipMaps() const override { return HasMipMaps; }
  void rebuildMipMaps(const void* mipmapData = nullptr) override;
  bool isRenderTarget() const override { return IsRenderTarget; }
  void uploadTexture(bool newTexture = false, const void* mipmapData = nullptr, u32 level = 0) override;
  void uploadImage(IImage* image) override;

  virtual bool isFrameBufferObject() const { return false; }
  virtual void bindRenderTarget() {}
  // Copies the current frame buffer into the texture.
  virtual void unbindRenderTarget();
  // Takes over a GL object made elsewhere.
  virtual void setGLTexture(GLuint name, GLenum target) {
    GLName = name;
    GLTarget = target;
  }

  GLuint getGLName() const { return GLName; }
  // Mip levels were built on upload (a power-of-two image with mip-mapping).
  bool hasMipLevels() const {
    return HasMipMaps && Image && !IsRenderTarget && ColorFormat != ECF_L8A8 && isPowerOfTwo(ImageSize);
  }
  GLenum getGLTarget() const { return GLTarget; }

  // The format in which an image of the given format is kept.
  ECOLOR_FORMAT getBestColorFormat(ECOLOR_FORMAT format);
  // GL internal format, filtering, pixel format and type of a colour format.
  GLint getOpenGLFormatFromColorFormat(ECOLOR_FORMAT format, GLint& filtering, GLenum& pixelFormat,
                                       GLenum& pixelType) const;

  // Set on renderers that need new storage before every chroma upload.
  static bool ChromaUploadWorkaround;
  // How uploadImage sends pixels into storage of the same size: through a
  // pixel-buffer object (where the GL has one and is not a software renderer,
  // which gains nothing from it), always through one, or never.
  enum EPixelBufferUploads { EPBU_AUTO, EPBU_ALWAYS, EPBU_NEVER };
  static EPixelBufferUploads PixelBufferUploads;
  // Whether a renderer name is a software rasterizer's (letters compared ignoring case).
  static bool isSoftwareRenderer(const c8* rendererName);
  // Whether a renderer name is one of those (letters compared ignoring case).
  static bool needsChromaUploadWorkaround(const c8* rendererName);

 protected:
  // An empty texture for render targets and depth buffers.
  COpenGLTexture(const io::path& name, COpenGLDriver* driver);

  void getImageValues(IImage* image);
  // glTexImage2D of level 0, remembering the storage it specifies.
  void specifyLevel0(GLsizei width, GLsizei height, const void* pixels);
  // New texels for the whole level-0 storage, through a pixel-buffer object where that helps.
  void replaceLevel0(GLsizei width, GLsizei height, const void* pixels);
  static bool isPowerOfTwo(const core::dimension2d<u32>& size);

  core::dimension2d<u32> ImageSize;
  core::dimension2d<u32> TextureSize;
  ECOLOR_FORMAT ColorFormat;
  COpenGLDriver* Driver;
  IImage* Image;
  IImage* MipImage;
  GLuint GLName;
  GLenum GLTarget;
  GLint InternalFormat;
  GLenum PixelFormat;
  GLenum PixelType;
  // Level-0 storage as last specified: same-size uploads replace its texels only.
  core::dimension2d<u32> StorageSize{0, 0};
  GLint StorageInternalFormat = 0;
  GLenum StoragePixelFormat = 0;
  GLenum StoragePixelType = 0;
  GLuint PixelBuffer = 0;  // unpack buffer of uploadImage, made on first use
  u8 LockedLevel;
  bool HasMipMaps;
  bool IsRenderTarget;
  bool ReadOnlyLock;
  bool KeepImage;
};

}  // namespace video
}  // namespace vela

#endif
