/*
 * Turns an image into a 2-D GL texture and keeps a converted copy in main memory, so that its
 * pixels can be locked, changed and sent again. The constructor settles size and colour format,
 * copies the image and hands over to uploadTexture, which binds the texture, specifies level 0 and
 * starts the building of smaller levels for power-of-two images. A lock and unlock pair uploads
 * the locked pixels unless the lock was read-only, while uploadImage sends a caller's pixels
 * straight to GL. specifyLevel0 records the storage it makes, and uploadImage compares against
 * that record to see whether replacing texels is enough. The upload helpers act on whichever
 * texture is bound, so binding comes first.
 */
#include "engine/video/drivers/COpenGLTexture.h"

#include <GL/glext.h>

#include <cstring>
#include <vector>

#include "engine/os.h"
#include "engine/video/images/CImage.h"
#include "engine/video/drivers/COpenGLDriver.h"

namespace vela {
namespace video {

// Shared by all textures: the constructor only ever raises it, so one matching renderer name
// switches the workaround on for textures made earlier too.
bool COpenGLTexture::ChromaUploadWorkaround = false;
COpenGLTexture::EPixelBufferUploads COpenGLTexture::PixelBufferUploads = COpenGLTexture::EPBU_AUTO;

namespace {

// Reverses the order of the rows in place.
void flipRows(u8* pixels, u32 pitch, u32 height) {
  std::vector<u8> row(pitch);
  // Stops at half the height, so an odd middle row stays put: with 5 rows, 0 and 4 swap, 1 and 3
  // swap, and 2 is left alone. Flipping twice restores the image, which unlock() relies on.
  for (u32 i = 0; i < height / 2; ++i) {
    u8* a = pixels + static_cast<size_t>(i) * pitch;
    u8* b = pixels + static_cast<size_t>(height - 1 - i) * pitch;
    std::memcpy(row.data(), a, pitch);
    std::memcpy(a, b, pitch);
    std::memcpy(b, row.data(), pitch);
  }
}

}  // namespace

// The whole name must match apart from case; a longer string that merely contains one of these
// names does not count. A null name gives false.
bool COpenGLTexture::needsChromaUploadWorkaround(const c8* rendererName) {
  if (!rendererName) return false;
  const core::stringc name(rendererName);
  return name.equals_ignore_case("Adreno 200") || name.equals_ignore_case("Adreno 205");
}

// Looks for a part of the name, since renderer strings often carry more text after the
// rasterizer's name. A match at index 0 counts, hence the comparison with >= 0.
bool COpenGLTexture::isSoftwareRenderer(const c8* rendererName) {
  if (!rendererName) return false;
  core::stringc name(rendererName);
  name.make_lower();
  return name.find("llvmpipe") >= 0 || name.find("softpipe") >= 0 || name.find("swrast") >= 0;
}

// The caller's image is only read; the texture keeps its own copy. With a null image or a zero
// dimension the constructor returns before any GL name is made, so GLName stays 0 and Image stays
// null.
COpenGLTexture::COpenGLTexture(IImage* image, const io::path& name, const void* mipmapData, COpenGLDriver* driver)
    : ITexture(name), ImageSize(0, 0), TextureSize(0, 0), ColorFormat(ECF_RGBA8), Driver(driver), Image(nullptr),
      MipImage(nullptr), GLName(0), GLTarget(GL_TEXTURE_2D), InternalFormat(GL_RGBA), PixelFormat(GL_RGB),
      PixelType(GL_UNSIGNED_BYTE), LockedLevel(0), HasMipMaps(true), IsRenderTarget(false), ReadOnlyLock(false),
      KeepImage(true) {
  VELA_SET_DEBUG_NAME("COpenGLTexture");
  if (needsChromaUploadWorkaround(Driver->getRendererInfo().c_str())) ChromaUploadWorkaround = true;
  os::Printer::log("COpenGLTexture ### ", NamedPath.getPath(), ELL_INFORMATION);
  HasMipMaps = Driver->getTextureCreationFlag(ETCF_CREATE_MIP_MAPS);
  // Must come before the copies below, which are made with the ImageSize, TextureSize and
  // ColorFormat it sets.
  getImageValues(image);
  if (!image || ImageSize.Width == 0 || ImageSize.Height == 0) return;

  glGenTextures(1, &GLName);

  const ECOLOR_FORMAT sourceFormat = image->getColorFormat();
  const bool luminance = sourceFormat == ECF_L8 || sourceFormat == ECF_L8A8;
  // Luminance planes are copied byte for byte at ImageSize, never scaled or converted. ColorFormat
  // has to be set back to the source format, because getBestColorFormat has no case for luminance
  // and would have it treated as a colour image.
  auto copyLuminance = [&]() {
    Image = new CImage(sourceFormat, ImageSize);
    u32 bytes = ImageSize.Width * ImageSize.Height;
    // The two-channel plane has half the nominal width and height at 2 bytes a texel. A nominal
    // 640 x 480 plane is thus 320 x 240 x 2 = 153600 bytes, half of 307200.
    if (sourceFormat == ECF_L8A8) bytes /= 2;
    const u32 available = image->getDataSizeInBytes();
    // The smaller of the two counts is taken, so a source with less data than its size suggests is
    // not read past its end.
    std::memcpy(Image->lock(), image->lock(), bytes < available ? bytes : available);
    ColorFormat = sourceFormat;
    image->unlock();
    Image->unlock();
  };
  if (TextureSize != ImageSize) {
    if (luminance) {
      copyLuminance();
    } else {
      Image = new CImage(ColorFormat, TextureSize);
      image->copyScaledTo(Image);
    }
  } else if (luminance) {
    os::Printer::log("COpenGLTexture copying texture: ", NamedPath.getPath(), ELL_INFORMATION);
    copyLuminance();
  } else {
    Image = new CImage(ColorFormat, ImageSize);
    image->copyTo(Image);
  }
  uploadTexture(true, mipmapData, 0);
}

// Leaves GLName and both sizes at 0 for the derived class to fill in. Until ImageSize is set,
// lock() has nothing to allocate and returns null.
COpenGLTexture::COpenGLTexture(const io::path& name, COpenGLDriver* driver)
    : ITexture(name), ImageSize(0, 0), TextureSize(0, 0), ColorFormat(ECF_RGBA8), Driver(driver), Image(nullptr),
      MipImage(nullptr), GLName(0), GLTarget(GL_TEXTURE_2D), InternalFormat(GL_RGBA), PixelFormat(GL_RGB),
      PixelType(GL_UNSIGNED_BYTE), LockedLevel(0), HasMipMaps(true), IsRenderTarget(false), ReadOnlyLock(false),
      KeepImage(true) {
  VELA_SET_DEBUG_NAME("COpenGLTexture");
}

// The driver must outlive the texture, as its function pointer is used here to delete the unpack
// buffer. The images are reference counted, so they are dropped rather than deleted.
COpenGLTexture::~COpenGLTexture() {
  if (PixelBuffer && Driver->pGlDeleteBuffersARB) Driver->pGlDeleteBuffersARB(1, &PixelBuffer);
  if (GLName) glDeleteTextures(1, &GLName);
  if (Image) Image->drop();
  if (MipImage) MipImage->drop();
}

bool COpenGLTexture::isPowerOfTwo(const core::dimension2d<u32>& size) {
  // A power of two has a single bit set, so clearing the lowest one leaves nothing: 64 & 63 is 0,
  // while 96 & 95 is 64. Zero is rejected explicitly, as it would pass the bit test.
  auto pot = [](u32 v) { return v && !(v & (v - 1)); };
  return pot(size.Width) && pot(size.Height);
}

ECOLOR_FORMAT COpenGLTexture::getBestColorFormat(ECOLOR_FORMAT format) {
  ECOLOR_FORMAT result = ECF_RGBA8;
  switch (format) {
    case ECF_A1R5G5B5:
    case ECF_R5G6B5:
      result = Driver->getTextureCreationFlag(ETCF_ALWAYS_32_BIT) ? ECF_RGBA8 : ECF_A1R5G5B5;
      break;
    case ECF_RGB8:
    case ECF_BGR8:
    case ECF_BGRA8:
      result = format;
      break;
    case ECF_RGBA8:
      result = (Driver->getTextureCreationFlag(ETCF_ALWAYS_16_BIT) ||
                Driver->getTextureCreationFlag(ETCF_OPTIMIZED_FOR_SPEED))
                   ? ECF_A1R5G5B5
                   : ECF_RGBA8;
      break;
    default:
      result = ECF_RGBA8;
      break;
  }
  // Runs last, so it also acts on the outcome of the 16-bit flags: ECF_RGBA8 with
  // ETCF_ALWAYS_16_BIT first becomes ECF_A1R5G5B5 and then ECF_R5G6B5 here.
  if (Driver->getTextureCreationFlag(ETCF_NO_ALPHA_CHANNEL)) {
    if (result == ECF_A1R5G5B5)
      result = ECF_R5G6B5;
    else if (result == ECF_RGBA8)
      result = ECF_RGB8;
  }
  return result;
}

GLint COpenGLTexture::getOpenGLFormatFromColorFormat(ECOLOR_FORMAT format, GLint& filtering, GLenum& pixelFormat,
                                                     GLenum& pixelType) const {
  filtering = GL_LINEAR;
  pixelType = GL_UNSIGNED_BYTE;
  switch (format) {
    case ECF_RGB8:
    case ECF_BGR8:
      pixelFormat = GL_RGB;
      return GL_RGB;
    case ECF_RGBA8:
      pixelFormat = GL_RGBA;
      return GL_RGBA;
    case ECF_L8:
      pixelFormat = GL_LUMINANCE;
      return GL_LUMINANCE;
    case ECF_L8A8:
      pixelFormat = GL_LUMINANCE_ALPHA;
      return GL_LUMINANCE_ALPHA;
    // 16-bit pixels are uploaded as what they are, never read as four bytes.
    case ECF_A1R5G5B5:
      // With this type, GL_BGRA puts blue in the low five bits and alpha in the top bit of each
      // 16-bit value, which is the A1R5G5B5 layout.
      pixelFormat = GL_BGRA;
      pixelType = GL_UNSIGNED_SHORT_1_5_5_5_REV;
      return GL_RGBA;
    case ECF_R5G6B5:
      pixelFormat = GL_RGB;
      pixelType = GL_UNSIGNED_SHORT_5_6_5;
      return GL_RGB;
    default:
      os::Printer::log("Unsupported texture format. Defaulting to GL_RGBA.", ELL_ERROR);
      pixelFormat = GL_RGBA;
      return GL_RGBA;
  }
}

void COpenGLTexture::getImageValues(IImage* image) {
  if (!image) {
    os::Printer::log("No image for OpenGL texture.", ELL_ERROR);
    return;
  }
  ImageSize = image->getDimension();
  if (!ImageSize.Width || !ImageSize.Height) {
    os::Printer::log("Invalid size of image for OpenGL Texture.", ELL_ERROR);
    return;
  }
  if (Driver->queryFeature(EVDF_TEXTURE_NPOT)) {
    TextureSize = ImageSize;
  } else {
    // Rounds up: 300 becomes 512, and 256 stays 256. The bound at 0x80000000 ends the loop before
    // the shift would overflow to 0 and never reach v.
    auto pot = [](u32 v) {
      u32 p = 1;
      while (p < v && p < 0x80000000u) p <<= 1;
      return p;
    };
    TextureSize = core::dimension2d<u32>(pot(ImageSize.Width), pot(ImageSize.Height));
  }
  // The longer side is cut to the limit and the other follows the aspect ratio. With a limit of
  // 4096, 8192 x 2048 has ratio 4 and becomes 4096 x 1024; 2000 x 8000 has ratio 0.25 and becomes
  // 1024 x 4096.
  const u32 maxSize = Driver->getMaxTextureSize().Width;
  const f32 ratio = static_cast<f32>(ImageSize.Width) / static_cast<f32>(ImageSize.Height);
  if (ImageSize.Width > maxSize && ratio >= 1.0f)
    TextureSize = core::dimension2d<u32>(maxSize, static_cast<u32>(maxSize / ratio));
  else if (ImageSize.Height > maxSize)
    TextureSize = core::dimension2d<u32>(static_cast<u32>(maxSize * ratio), maxSize);
  ColorFormat = getBestColorFormat(image->getColorFormat());
}

// Sends the kept Image for level 0, or MipImage for a higher level. Passing newTexture as true
// also sets the internal format and sampling parameters and builds the mip levels; unlock() passes
// false and so sends just the one level.
void COpenGLTexture::uploadTexture(bool newTexture, const void* mipmapData, u32 level) {
  IImage* source = level ? MipImage : Image;
  if (!source) {
    os::Printer::log("No image for OpenGL texture to upload", ELL_ERROR);
    return;
  }
  GLint filtering = GL_LINEAR;
  GLenum pixelFormat = GL_RGBA;
  GLenum pixelType = GL_UNSIGNED_BYTE;
  const GLint internal = getOpenGLFormatFromColorFormat(ColorFormat, filtering, pixelFormat, pixelType);
  // Kept as it was on later uploads, so a mip level locked as ECF_RGBA8 goes in with the same
  // internal format as level 0.
  if (newTexture) InternalFormat = internal;
  PixelFormat = pixelFormat;
  PixelType = pixelType;

  Driver->setActiveTexture(0, this);
  if (Driver->testGLError()) os::Printer::log("Could not bind Texture", ELL_ERROR);

  // Tests the image's own size, not TextureSize: a 300 x 200 image scaled to 512 x 256 still gets
  // clamped edges and plain linear filtering.
  const bool pot = isPowerOfTwo(ImageSize);
  if (newTexture && level == 0) {
    // Mip-map filtering only where mip levels are built.
    glTexParameteri(GLTarget, GL_TEXTURE_MIN_FILTER, (pot && HasMipMaps) ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    glTexParameteri(GLTarget, GL_TEXTURE_WRAP_S, pot ? GL_REPEAT : GL_CLAMP_TO_EDGE);
    glTexParameteri(GLTarget, GL_TEXTURE_WRAP_T, pot ? GL_REPEAT : GL_CLAMP_TO_EDGE);
    glTexParameteri(GLTarget, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  }

  // Rows are tightly packed. GL's default alignment of 4 would expect padding after, say, a
  // 3-pixel RGB row of 9 bytes and skew the picture.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  const void* pixels = source->lock();
  const core::dimension2d<u32>& d = source->getDimension();
  if (newTexture && PixelBuffer) {
    // New storage (also in a new context): the unpack buffer is made again when needed.
    if (Driver->pGlDeleteBuffersARB) Driver->pGlDeleteBuffersARB(1, &PixelBuffer);
    PixelBuffer = 0;
  }
  if (ColorFormat == ECF_L8 || ColorFormat == ECF_L8A8) {
    // Halves the nominal size to the real number of two-byte texels, matching the byte count
    // copied in the constructor. The full size would make GL read four times as many texels as
    // intended.
    const GLsizei w = static_cast<GLsizei>(ColorFormat == ECF_L8A8 ? d.Width >> 1 : d.Width);
    const GLsizei h = static_cast<GLsizei>(ColorFormat == ECF_L8A8 ? d.Height >> 1 : d.Height);
    specifyLevel0(w, h, pixels);
  } else if (level == 0) {
    specifyLevel0(static_cast<GLsizei>(d.Width), static_cast<GLsizei>(d.Height), pixels);
  } else {
    glTexImage2D(GLTarget, static_cast<GLint>(level), InternalFormat, static_cast<GLsizei>(d.Width),
                 static_cast<GLsizei>(d.Height), 0, PixelFormat, PixelType, pixels);
  }
  if (Driver->testGLError()) os::Printer::log("Could not glTexImage2D", ELL_ERROR);
  if (newTexture && level == 0 && pot) rebuildMipMaps(mipmapData);
  source->unlock();
}

// Does not bind the texture or set the unpack alignment, so both must be in place, as they are
// when uploadTexture calls it. Each level is scaled from the full Image rather than from the level
// before.
void COpenGLTexture::rebuildMipMaps(const void* mipmapData) {
  // A two-channel plane holds half its nominal size: levels made from its
  // nominal size would read past its pixels.
  if (!HasMipMaps || !Image || ColorFormat == ECF_L8A8) return;
  const core::dimension2d<u32> size = Image->getDimension();
  if (size.Width == 1 && size.Height == 1) return;
  const u32 bpp = Image->getBytesPerPixel();
  const bool pot = isPowerOfTwo(ImageSize);
  u32 width = size.Width;
  u32 height = size.Height;
  const u8* given = static_cast<const u8*>(mipmapData);
  GLint level = 0;
  std::vector<u8> buffer;
  do {
    // Each side stops at 1 while the other goes on shrinking: 8 x 2 gives 4 x 1, 2 x 1 and 1 x 1
    // as levels 1 to 3.
    if (width > 1) width >>= 1;
    if (height > 1) height >>= 1;
    ++level;
    const size_t bytes = static_cast<size_t>(width) * height * bpp;
    const void* pixels = nullptr;
    // Supplied levels start at level 1 and lie one after another without gaps, in Image's pixel
    // size. For an 8 x 2 image with 4 bytes a pixel they take 16, 8 and 4 bytes.
    if (given) {
      pixels = given;
      given += bytes;
    } else {
      buffer.resize(bytes);
      Image->copyScaledTo(buffer.data(), width, height, Image->getColorFormat());
      pixels = buffer.data();
    }
    glTexParameteri(GLTarget, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GLTarget, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GLTarget, GL_TEXTURE_WRAP_S, pot ? GL_REPEAT : GL_CLAMP_TO_EDGE);
    glTexParameteri(GLTarget, GL_TEXTURE_WRAP_T, pot ? GL_REPEAT : GL_CLAMP_TO_EDGE);
    glTexImage2D(GLTarget, level, InternalFormat, static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0,
                 PixelFormat, PixelType, pixels);
    if (Driver->testGLError()) os::Printer::log("Could not glTexImage2D for mipmap regeneration", ELL_ERROR);
  } while (width != 1 || height != 1);
}

// The record written here is what uploadImage trusts when it chooses between new storage and new
// texels, so a level 0 specified by another route must be followed by a call to this.
void COpenGLTexture::specifyLevel0(GLsizei width, GLsizei height, const void* pixels) {
  glTexImage2D(GLTarget, 0, InternalFormat, width, height, 0, PixelFormat, PixelType, pixels);
  StorageSize = core::dimension2d<u32>(static_cast<u32>(width), static_cast<u32>(height));
  StorageInternalFormat = InternalFormat;
  StoragePixelFormat = PixelFormat;
  StoragePixelType = PixelType;
}

namespace {

// Bytes of one pixel as GL reads it (unpack alignment 1).
u32 bytesPerPixel(GLenum format, GLenum type) {
  if (type == GL_UNSIGNED_SHORT_1_5_5_5_REV || type == GL_UNSIGNED_SHORT_5_6_5) return 2;
  switch (format) {
    case GL_LUMINANCE:
      return 1;
    case GL_LUMINANCE_ALPHA:
      return 2;
    case GL_RGB:
      return 3;
    default:
      return 4;
  }
}

}  // namespace

// Needs the texture bound and storage of exactly this size already specified. If the buffer
// functions are absent, or mapping or unmapping fails, the pixels are sent directly from main
// memory.
void COpenGLTexture::replaceLevel0(GLsizei width, GLsizei height, const void* pixels) {
  bool buffered = false;
  const bool useBuffer =
      PixelBufferUploads == EPBU_ALWAYS ||
      (PixelBufferUploads == EPBU_AUTO && !isSoftwareRenderer(Driver->getRendererInfo().c_str()));
  if (useBuffer && Driver->pGlGenBuffersARB && Driver->pGlBindBufferARB && Driver->pGlBufferDataARB &&
      Driver->pGlMapBufferARB && Driver->pGlUnmapBufferARB) {
    if (!PixelBuffer) Driver->pGlGenBuffersARB(1, &PixelBuffer);
    // Assumes packed rows: 640 x 480 in GL_RGB bytes is 640 * 480 * 3 = 921600. It is both the
    // buffer's size and the number of bytes read from the source.
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * bytesPerPixel(PixelFormat, PixelType);
    Driver->pGlBindBufferARB(GL_PIXEL_UNPACK_BUFFER, PixelBuffer);
    // New storage each time: the GL may still read the last frame's.
    Driver->pGlBufferDataARB(GL_PIXEL_UNPACK_BUFFER, static_cast<GLsizeiptr>(bytes), nullptr, GL_STREAM_DRAW);
    void* target = Driver->pGlMapBufferARB(GL_PIXEL_UNPACK_BUFFER, GL_WRITE_ONLY);
    if (target) {
      std::memcpy(target, pixels, bytes);
      // Unmapping returns false when the buffer's contents were lost meanwhile; the direct upload
      // then takes over. While the buffer is bound, the null pointer below means offset 0 inside
      // it, not missing data.
      if (Driver->pGlUnmapBufferARB(GL_PIXEL_UNPACK_BUFFER)) {
        glTexSubImage2D(GLTarget, 0, 0, 0, width, height, PixelFormat, PixelType, nullptr);
        buffered = true;
      }
    }
    // Must come before the direct upload and any later glTexImage2D, as GL would take their
    // main-memory pointers for offsets into a buffer still bound here.
    Driver->pGlBindBufferARB(GL_PIXEL_UNPACK_BUFFER, 0);
  }
  if (!buffered) glTexSubImage2D(GLTarget, 0, 0, 0, width, height, PixelFormat, PixelType, pixels);
}

// Sends the pixels without storing them in Image or rebuilding mip levels, so a later
// uploadTexture sends the kept copy and not this image.
void COpenGLTexture::uploadImage(IImage* image) {
  if (!image) {
    os::Printer::log("No image for OpenGL texture to upload", ELL_ERROR);
    return;
  }
  GLint filtering = GL_LINEAR;
  getOpenGLFormatFromColorFormat(ColorFormat, filtering, PixelFormat, PixelType);
  Driver->setActiveTexture(0, this);
  if (Driver->testGLError()) os::Printer::log("Could not bind Texture", ELL_ERROR);
  // Bytes of another format would be read with this texture's pixel size (past
  // the end of a smaller pixel): callers make a texture of the new format.
  if (image->getColorFormat() != ColorFormat) {
    os::Printer::log("Texture upload refused, the image's colour format is not the texture's", NamedPath.getPath(),
                     ELL_ERROR);
    return;
  }
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  const void* pixels = image->lock();
  const core::dimension2d<u32>& d = image->getDimension();
  const GLsizei w = static_cast<GLsizei>(d.Width);
  const GLsizei h = static_cast<GLsizei>(d.Height);
  const bool workaround = ColorFormat == ECF_L8A8 && ChromaUploadWorkaround;
  // Shrinking level 0 to 1 x 1 first makes the full-size call below a change of size, which calls
  // for new storage. It bypasses the record, but the workaround branch always ends in
  // specifyLevel0, which sets it right.
  if (workaround) glTexImage2D(GLTarget, 0, InternalFormat, 1, 1, 0, PixelFormat, PixelType, pixels);
  // Storage of this size and format is kept: only its texels are replaced.
  if (!workaround && w > 0 && h > 0 && StorageSize == d && StorageInternalFormat == InternalFormat &&
      StoragePixelFormat == PixelFormat && StoragePixelType == PixelType)
    replaceLevel0(w, h, pixels);
  else
    specifyLevel0(w, h, pixels);
  image->unlock();
  if (Driver->testGLError()) os::Printer::log("Could not glTexSubImage2D", ELL_ERROR);
}

u32 COpenGLTexture::getPitch() const { return Image ? Image->getPitch() : 0; }

void* COpenGLTexture::lock(bool readOnly, u32 mipmapLevel) {
  IImage* image = mipmapLevel ? MipImage : Image;
  // Sticky: one read-only lock suppresses the upload until unlock() clears the flag, even if a
  // writable lock follows it.
  ReadOnlyLock = ReadOnlyLock || readOnly;
  LockedLevel = static_cast<u8>(mipmapLevel);
  // An ordinary texture with its image in memory needs no GL access. A render target goes on,
  // because drawing has changed its texels since any earlier copy.
  if (image && !IsRenderTarget) return image->lock();

  bool fresh = false;
  if (!image) {
    core::dimension2d<u32> size = ImageSize;
    // Derives the level's size by halving TextureSize, each side stopping at 1: level 7 of 256 x
    // 64 is 2 x 1.
    if (mipmapLevel) {
      size = TextureSize;
      for (u32 i = 0; i < mipmapLevel; ++i) {
        if (size.Width > 1) size.Width >>= 1;
        if (size.Height > 1) size.Height >>= 1;
      }
    }
    if (!size.Width || !size.Height) return nullptr;
    image = new CImage(ECF_RGBA8, size);
    if (mipmapLevel)
      MipImage = image;
    else
      Image = image;
    ColorFormat = ECF_RGBA8;
    fresh = true;
  }
  u8* pixels = static_cast<u8*>(image->lock());
  if (!pixels) return nullptr;
  // Read the texels back, so an unlock never uploads anything but them.
  if ((fresh || IsRenderTarget) && GLName && image->getColorFormat() == ECF_RGBA8) {
    // The binding is changed behind the driver's back, so the previous one is put back afterwards.
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, GLName);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, static_cast<GLint>(mipmapLevel), GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    // A render target's rows start at the bottom of what was drawn.
    if (IsRenderTarget) flipRows(pixels, image->getPitch(), image->getDimension().Height);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
  }
  // Releases the lock used for the read-back and takes a new one, leaving a single lock for
  // unlock() to release.
  image->unlock();
  return image->lock();
}

void COpenGLTexture::unlock() {
  // A mip image exists only between its lock and unlock, so if there is one, it is the one being
  // released.
  IImage* image = MipImage ? MipImage : Image;
  if (!image) return;
  image->unlock();
  if (!ReadOnlyLock) {
    if (IsRenderTarget) {
      // Back to GL's row order for the upload, then to the image's again.
      u8* pixels = static_cast<u8*>(image->lock());
      flipRows(pixels, image->getPitch(), image->getDimension().Height);
      image->unlock();
      uploadTexture(false, nullptr, LockedLevel);
      flipRows(pixels, image->getPitch(), image->getDimension().Height);
    } else {
      uploadTexture(false, nullptr, LockedLevel);
    }
  }
  ReadOnlyLock = false;
  if (MipImage) {
    MipImage->drop();
    MipImage = nullptr;
  } else if (!KeepImage) {
    Image->drop();
    Image = nullptr;
  }
  // Undoes the ECF_RGBA8 that locking a mip level sets. This has to wait until after the upload,
  // which takes its pixel format from ColorFormat; left undone, uploadImage would refuse images in
  // the texture's real format.
  ColorFormat = Image ? Image->getColorFormat() : ECF_RGBA8;
}

// Copies TextureSize pixels from the lower left corner of the current read buffer into level 0.
// The storage must already exist, since only its texels are replaced, and the frame must not have
// been drawn over yet.
void COpenGLTexture::unbindRenderTarget() {
  Driver->setActiveTexture(0, this);
  glCopyTexSubImage2D(GLTarget, 0, 0, 0, 0, 0, static_cast<GLsizei>(TextureSize.Width),
                      static_cast<GLsizei>(TextureSize.Height));
}

}  // namespace video
}  // namespace vela
