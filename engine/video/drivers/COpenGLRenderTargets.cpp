/*
 * Implements drawing into textures with the EXT framebuffer functions: a colour target with its
 * own framebuffer, a depth buffer that can be attached to such a target, and a shadow map that
 * owns a framebuffer with depth only. A depth buffer is joined to a target by attach, after which
 * the target holds a reference to it until it is replaced or the target is destroyed. Drawing goes
 * between bindRenderTarget and unbindRenderTarget. Creating names is kept apart from creating
 * storage, so uploadTexture can rebuild the contents of a new context under the old names. All of
 * this needs a current context.
 */
#include "engine/video/drivers/COpenGLRenderTargets.h"

#include <GL/glext.h>

#include "engine/os.h"
#include "engine/video/drivers/COpenGLDriver.h"

namespace vela {
namespace video {

namespace {

bool isPowerOfTwoSize(const core::dimension2d<u32>& size) {
  // v & (v - 1) removes the lowest set bit: 256 & 255 is 0, so 256 passes, while 300 & 299 is 296
  // and fails. Zero is ruled out first, because it would pass the bit test.
  auto pot = [](u32 v) { return v && !(v & (v - 1)); };
  return pot(size.Width) && pot(size.Height);
}

}  // namespace

// Tests whichever framebuffer is bound at the moment, so the caller binds the one it means first.
// Returns true only for a complete one.
bool checkFrameBufferStatus(COpenGLDriver* driver) {
  // Without the entry point the status is 0, which matches no case: only the general error is
  // logged and the result is false.
  const GLenum status =
      driver->pGlCheckFramebufferStatusEXT ? driver->pGlCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT) : 0;
  const c8* message = nullptr;
  switch (status) {
    case GL_FRAMEBUFFER_COMPLETE_EXT:
      return true;
    case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT_EXT:
      message = "FBO has one or several incomplete image attachments";
      break;
    case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT_EXT:
      message = "FBO missing an image attachment";
      break;
    case GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS_EXT:
      message = "FBO has one or several image attachments with different dimensions";
      break;
    case GL_FRAMEBUFFER_INCOMPLETE_FORMATS_EXT:
      message = "FBO has one or several image attachments with different internal formats";
      break;
    case GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER_EXT:
      message = "FBO has invalid draw buffer";
      break;
    case GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER_EXT:
      message = "FBO has invalid read buffer";
      break;
    case GL_FRAMEBUFFER_UNSUPPORTED_EXT:
      message = "FBO format unsupported";
      break;
    case GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE:
      message = "FBO wrong multisample setup";
      break;
    default:
      break;
  }
  if (message) os::Printer::log(message, ELL_ERROR);
  os::Printer::log("FBO error", ELL_ERROR);
  return false;
}

// Colour render target.

COpenGLFBOTexture::COpenGLFBOTexture(const core::dimension2d<u32>& size, const io::path& name,
                                     COpenGLDriver* driver, ECOLOR_FORMAT format)
    : COpenGLTexture(name, driver), DepthTexture(nullptr), ColorFrameBuffer(0) {
  VELA_SET_DEBUG_NAME("COpenGLFBOTexture");
  // Both sizes are the asked size; it is not rounded up to a power of two.
  ImageSize = size;
  TextureSize = size;
  GLint filtering = GL_LINEAR;
  // 17 (no known format) lets the target choose: RGBA.
  if (static_cast<u32>(format) == 17) {
    InternalFormat = GL_RGBA;
    PixelFormat = GL_RGBA;
    PixelType = GL_UNSIGNED_BYTE;
    ColorFormat = ECF_RGBA8;
  } else {
    InternalFormat = getOpenGLFormatFromColorFormat(format, filtering, PixelFormat, PixelType);
    ColorFormat = format;
  }
  HasMipMaps = false;
  IsRenderTarget = true;
  // Without the entry point ColorFrameBuffer stays 0, and the bind and unbind methods then do
  // nothing.
  if (Driver->pGlGenFramebuffersEXT) Driver->pGlGenFramebuffersEXT(1, &ColorFrameBuffer);
  glGenTextures(1, &GLName);
  // Has to come last: it uses the format fields and both names set above.
  createColorStorage();
}

// Fills existing names and generates none, so it serves the constructor as well as a later upload
// into a new context. It leaves this target's framebuffer bound; uploadTexture switches back to
// the default one when it is done.
void COpenGLFBOTexture::createColorStorage() {
  if (ColorFrameBuffer && Driver->pGlBindFramebufferEXT)
    Driver->pGlBindFramebufferEXT(GL_FRAMEBUFFER_EXT, ColorFrameBuffer);
  // The glTex calls below act on the texture bound to the active unit, so this one has to be put
  // there first.
  Driver->setActiveTexture(0, this);
  // Repeating is kept to power-of-two sizes: a 512x256 target repeats, an 800x600 one clamps to
  // its edge.
  const GLint wrap = isPowerOfTwoSize(TextureSize) ? GL_REPEAT : GL_CLAMP_TO_EDGE;
  // GL's default minification filter uses mipmaps. As only level 0 is created, the texture would
  // be incomplete with that default and could not be sampled.
  glTexParameteri(GLTarget, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GLTarget, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(GLTarget, GL_TEXTURE_WRAP_T, wrap);
  // The null data pointer reserves the image without filling it, so the contents are undefined
  // until something is drawn or cleared.
  glTexImage2D(GLTarget, 0, InternalFormat, static_cast<GLsizei>(TextureSize.Width),
               static_cast<GLsizei>(TextureSize.Height), 0, PixelFormat, PixelType, nullptr);
  // Attaches to the framebuffer that is bound, which is why the bind at the top comes before it.
  if (Driver->pGlFramebufferTexture2DEXT)
    Driver->pGlFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GLTarget, GLName, 0);
}

// Gives back the reference that COpenGLFBODepthTexture::attach took for this target. The
// framebuffer goes here, but GLName is not deleted in this destructor.
COpenGLFBOTexture::~COpenGLFBOTexture() {
  if (DepthTexture) DepthTexture->drop();
  if (ColorFrameBuffer && Driver->pGlDeleteFramebuffersEXT) Driver->pGlDeleteFramebuffersEXT(1, &ColorFrameBuffer);
}

// Returns null both when no depth buffer is attached and when the attached one does not report
// itself as a depth texture.
ITexture* COpenGLFBOTexture::getDepthTexture() const {
  return (DepthTexture && DepthTexture->isDepthTexture()) ? DepthTexture : nullptr;
}

void COpenGLFBOTexture::bindRenderTarget() {
  if (ColorFrameBuffer && Driver->pGlBindFramebufferEXT)
    Driver->pGlBindFramebufferEXT(GL_FRAMEBUFFER_EXT, ColorFrameBuffer);
}

void COpenGLFBOTexture::unbindRenderTarget() {
  // The driver is asked for the default framebuffer instead of assuming that its name is 0.
  if (ColorFrameBuffer && Driver->pGlBindFramebufferEXT)
    Driver->pGlBindFramebufferEXT(GL_FRAMEBUFFER_EXT, Driver->getDefaultFrameBuffer());
}

// The GL names are kept: in a new context binding them creates the objects,
// and none of them can be handed out to anything else first.
void COpenGLFBOTexture::uploadTexture(bool newTexture, const void* mipmapData, u32 level) {
  // Only a full re-creation of level 0 is special to render targets; all else goes to the base
  // class.
  if (!newTexture || level) {
    COpenGLTexture::uploadTexture(newTexture, mipmapData, level);
    return;
  }
  createColorStorage();
  if (DepthTexture) {
    // The depth storage must exist again before it is attached below, or the completeness check
    // would fail.
    DepthTexture->uploadTexture(true, nullptr, 0);
    // The attach calls act on the bound framebuffer, so the target's own is bound again after the
    // depth buffer has done its GL work.
    bindRenderTarget();
    if (DepthTexture->isDepthTexture()) {
      if (Driver->pGlFramebufferTexture2DEXT)
        Driver->pGlFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_TEXTURE_2D,
                                           DepthTexture->getDepthBufferName(), 0);
    } else if (Driver->pGlFramebufferRenderbufferEXT) {
      Driver->pGlFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT,
                                            DepthTexture->getDepthBufferName());
    }
    // Called for its log messages; the result is not used and the default framebuffer is restored
    // either way.
    checkFrameBufferStatus(Driver);
  }
  unbindRenderTarget();
}

// Depth buffer.

COpenGLFBODepthTexture::COpenGLFBODepthTexture(const core::dimension2d<u32>& size, const io::path& name,
                                               COpenGLDriver* driver, bool useStencil)
    : COpenGLTexture(name, driver), DepthBufferName(0), StencilBufferName(0), UseStencil(useStencil),
      DepthIsTexture(false) {
  VELA_SET_DEBUG_NAME("COpenGLFBODepthTexture");
  ImageSize = size;
  TextureSize = size;
  InternalFormat = GL_RGBA;
  PixelFormat = GL_RGBA;
  PixelType = GL_UNSIGNED_BYTE;
  HasMipMaps = false;
  // A stencil request takes precedence, then a depth texture if the extension is there, then a
  // renderbuffer. If none applies, DepthBufferName stays 0.
  if (UseStencil) {
    glGenTextures(1, &DepthBufferName);
  } else if (Driver->queryOpenGLFeature(COpenGLExtensionHandler::VELA_ARB_depth_texture)) {
    glGenTextures(1, &DepthBufferName);
    // One GL texture is now known under two names, GLName and DepthBufferName; the destructor
    // relies on this and does not delete it through DepthBufferName.
    GLName = DepthBufferName;
    DepthIsTexture = true;
  } else if (Driver->pGlGenRenderbuffersEXT) {
    Driver->pGlGenRenderbuffersEXT(1, &DepthBufferName);
  }
  createStorage();
}

// Used by COpenGLShadowMap, which creates its own objects. No GL name is generated here, and the
// zero buffer names make the destructor below skip its deletes.
COpenGLFBODepthTexture::COpenGLFBODepthTexture(const core::dimension2d<u32>& size, const io::path& name,
                                               COpenGLDriver* driver)
    : COpenGLTexture(name, driver), DepthBufferName(0), StencilBufferName(0), UseStencil(false),
      DepthIsTexture(false) {
  ImageSize = size;
  TextureSize = size;
  InternalFormat = GL_RGBA;
  PixelFormat = GL_RGBA;
  PixelType = GL_UNSIGNED_BYTE;
  HasMipMaps = false;
}

// Defines the images for names that already exist, so it can run again with the same names in a
// new context.
void COpenGLFBODepthTexture::createStorage() {
  const GLsizei w = static_cast<GLsizei>(TextureSize.Width);
  const GLsizei h = static_cast<GLsizei>(TextureSize.Height);
  if (UseStencil) {
    glBindTexture(GLTarget, DepthBufferName);
    if (Driver->queryOpenGLFeature(COpenGLExtensionHandler::VELA_EXT_packed_depth_stencil)) {
      glTexImage2D(GLTarget, 0, GL_DEPTH_STENCIL_EXT, w, h, 0, GL_DEPTH_STENCIL_EXT, GL_UNSIGNED_INT_24_8_EXT,
                   nullptr);
      // The packed format keeps 24 bits of depth and 8 of stencil in one image, so both members
      // hold the same name and the destructor must compare them.
      StencilBufferName = DepthBufferName;
    }
  } else if (DepthIsTexture) {
    glBindTexture(GL_TEXTURE_2D, DepthBufferName);
    // Linear filters and clamping need no further levels, so level 0 alone makes the texture
    // complete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, w, h, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
  } else if (DepthBufferName && Driver->pGlBindRenderbufferEXT && Driver->pGlRenderbufferStorageEXT) {
    // The storage call applies to the bound renderbuffer, so the bind has to come first.
    Driver->pGlBindRenderbufferEXT(GL_RENDERBUFFER_EXT, DepthBufferName);
    Driver->pGlRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_DEPTH_COMPONENT, w, h);
  }
}

COpenGLFBODepthTexture::~COpenGLFBODepthTexture() {
  // Runs for shadow maps as well, as this is their base destructor.
  Driver->removeDepthTexture(this);
  if (DepthBufferName) {
    if (UseStencil)
      glDeleteTextures(1, &DepthBufferName);
    else if (!DepthIsTexture && Driver->pGlDeleteRenderbuffersEXT)
      Driver->pGlDeleteRenderbuffersEXT(1, &DepthBufferName);
  }
  // In the packed case the shared name has already been deleted above; the comparison keeps it
  // from being deleted twice.
  if (StencilBufferName && StencilBufferName != DepthBufferName) glDeleteTextures(1, &StencilBufferName);
}

// renderTarget must really be a COpenGLFBOTexture, because the cast is not checked. Null gives
// false. The target's DepthTexture member changes only after the completeness check has passed.
bool COpenGLFBODepthTexture::attach(ITexture* renderTarget) {
  if (!renderTarget) return false;
  COpenGLFBOTexture* rtt = static_cast<COpenGLFBOTexture*>(renderTarget);
  rtt->bindRenderTarget();
  if (DepthIsTexture) {
    if (Driver->pGlFramebufferTexture2DEXT)
      Driver->pGlFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_TEXTURE_2D, DepthBufferName,
                                         0);
  } else if (Driver->pGlFramebufferRenderbufferEXT) {
    Driver->pGlFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT,
                                          DepthBufferName);
  }
  if (!checkFrameBufferStatus(Driver)) {
    os::Printer::log("FBO incomplete", ELL_INFORMATION);
    return false;
  }
  // Releases the target's reference to the depth buffer it held until now.
  if (rtt->DepthTexture) rtt->DepthTexture->drop();
  rtt->DepthTexture = this;
  // The target now shares ownership of this object; its destructor, or the next successful attach,
  // drops the reference.
  grab();
  rtt->unbindRenderTarget();
  return true;
}

// The data argument is ignored: a depth buffer has contents only once something is drawn, so its
// storage is all there is to rebuild.
void COpenGLFBODepthTexture::uploadTexture(bool newTexture, const void*, u32 level) {
  if (newTexture && level == 0) createStorage();
}

// Shadow map.

COpenGLShadowMap::COpenGLShadowMap(const core::dimension2d<u32>& size, const io::path& name, COpenGLDriver* driver)
    : COpenGLFBODepthTexture(size, name, driver), ShadowFrameBuffer(0) {
  VELA_SET_DEBUG_NAME("COpenGLShadowMap");
  // Without depth textures the constructor stops with ShadowFrameBuffer still 0, and uploadTexture
  // later takes that as a sign that there is nothing to rebuild.
  if (!Driver->queryOpenGLFeature(COpenGLExtensionHandler::VELA_ARB_depth_texture)) {
    os::Printer::log("OES_depth_texture is not supported, failed to create shadow map", ELL_WARNING);
    return;
  }
  createObjects(true);
}

// With generate true, as in the constructor, new names are made first; with false the existing
// names receive fresh storage. The remaining steps are the same in both cases.
void COpenGLShadowMap::createObjects(bool generate) {
  if (generate && Driver->pGlGenFramebuffersEXT) Driver->pGlGenFramebuffersEXT(1, &ShadowFrameBuffer);
  if (Driver->pGlBindFramebufferEXT) Driver->pGlBindFramebufferEXT(GL_FRAMEBUFFER_EXT, ShadowFrameBuffer);
  if (generate) glGenTextures(1, &GLName);
  glBindTexture(GL_TEXTURE_2D, GLName);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, static_cast<GLsizei>(TextureSize.Width),
               static_cast<GLsizei>(TextureSize.Height), 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
  // Depth is the only attachment; no colour image is created for a shadow map.
  if (Driver->pGlFramebufferTexture2DEXT)
    Driver->pGlFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_TEXTURE_2D, GLName, 0);
  // Drawing by others must not land in the shadow map, so the default framebuffer is restored
  // before returning.
  if (Driver->pGlBindFramebufferEXT) Driver->pGlBindFramebufferEXT(GL_FRAMEBUFFER_EXT, Driver->getDefaultFrameBuffer());
  // The texture was bound above by a direct GL call, so unit 0 is emptied through the driver
  // afterwards.
  Driver->setActiveTexture(0, nullptr);
}

// Deletes only the framebuffer. The base destructor runs next, but DepthBufferName is 0 for a
// shadow map, so it has no buffer to delete.
COpenGLShadowMap::~COpenGLShadowMap() {
  if (ShadowFrameBuffer && Driver->pGlDeleteFramebuffersEXT) Driver->pGlDeleteFramebuffersEXT(1, &ShadowFrameBuffer);
}

void COpenGLShadowMap::bindRenderTarget() {
  if (Driver->pGlBindFramebufferEXT) Driver->pGlBindFramebufferEXT(GL_FRAMEBUFFER_EXT, ShadowFrameBuffer);
}

void COpenGLShadowMap::unbindRenderTarget() {
  if (Driver->pGlBindFramebufferEXT) Driver->pGlBindFramebufferEXT(GL_FRAMEBUFFER_EXT, Driver->getDefaultFrameBuffer());
}

// Rebuilds only if the constructor got as far as making both names; other levels and plain updates
// are ignored.
void COpenGLShadowMap::uploadTexture(bool newTexture, const void*, u32 level) {
  if (newTexture && level == 0 && ShadowFrameBuffer && GLName) createObjects(false);
}

}  // namespace video
}  // namespace vela
