#ifndef VELA_VIDEO_I_TEXTURE_H
#define VELA_VIDEO_I_TEXTURE_H

#include "engine/core/IReferenceCounted.h"
#include "engine/core/dimension2d.h"
#include "engine/io/SNamedPath.h"
#include "engine/video/drivers/EDriverTypes.h"
#include "engine/video/images/IImage.h"

namespace vela {
namespace video {

// Texture creation flags of the driver: 1, 2, 4 and 8 form one group.
enum E_TEXTURE_CREATION_FLAG {
  ETCF_ALWAYS_16_BIT = 0x00000001,
  ETCF_ALWAYS_32_BIT = 0x00000002,
  ETCF_OPTIMIZED_FOR_QUALITY = 0x00000004,
  ETCF_OPTIMIZED_FOR_SPEED = 0x00000008,
  ETCF_CREATE_MIP_MAPS = 0x00000010,
  ETCF_NO_ALPHA_CHANNEL = 0x00000020,
  ETCF_FORCE_32_BIT_DO_NOT_USE = 0x7fffffff
};

// A texture of a driver, found by its name key (see io::SNamedPath).
class ITexture : public virtual IReferenceCounted {
 public:
  explicit ITexture(const io::path& name) : NamedPath(name) {}

  virtual void* lock(bool readOnly = false, u32 mipmapLevel = 0) = 0;
  virtual void unlock() = 0;
  virtual const core::dimension2d<u32>& getImageSize() const = 0;
  virtual const core::dimension2d<u32>& getSize() const = 0;
  virtual E_DRIVER_TYPE getDriverType() const = 0;
  virtual ECOLOR_FORMAT getColorFormat() const = 0;
  virtual u32 getPitch() const = 0;
  virtual bool hasMipMaps() const { return false; }
  virtual bool hasAlpha() const {
    const ECOLOR_FORMAT f = getColorFormat();
    return f == ECF_RGBA8 || f == ECF_A1R5G5B5;
  }
  virtual void rebuildMipMaps(const void* mipmapData = nullptr) = 0;
  virtual bool isRenderTarget() const { return false; }
  virtual ITexture* getDepthTexture() const { return nullptr; }
  // Uploads the kept image again (after a lost context); nothing by default.
  virtual void uploadTexture(bool newTexture = false, const void* mipmapData = nullptr, u32 level = 0) {
    (void)newTexture;
    (void)mipmapData;
    (void)level;
  }
  // New pixels of the same size and format; nothing by default.
  virtual void uploadImage(IImage* image) { (void)image; }

  const io::SNamedPath& getName() const { return NamedPath; }
  // Used by the driver's renameTexture.
  void setName(const io::path& name) { NamedPath.setPath(name); }

 protected:
  io::SNamedPath NamedPath;
};

}  // namespace video
}  // namespace vela

#endif
