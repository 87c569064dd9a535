#ifndef TESTS_ENGINE_SIZED_TEXTURE_H
#define TESTS_ENGINE_SIZED_TEXTURE_H

// A texture with a name, a size and a colour format but no pixels, for the
// scene-node tests that only look at what is drawn with which texture.

#include "engine/video/drivers/ITexture.h"

namespace vela_scene_test {

class SizedTexture : public vela::video::ITexture {
 public:
  SizedTexture(const char* name, vela::u32 w, vela::u32 h, vela::video::ECOLOR_FORMAT format)
      : ITexture(name), Size(w, h), Format(format) {}
  void* lock(bool = false, vela::u32 = 0) override { return nullptr; }
  void unlock() override {}
  const vela::core::dimension2d<vela::u32>& getImageSize() const override { return Size; }
  const vela::core::dimension2d<vela::u32>& getSize() const override { return Size; }
  vela::video::E_DRIVER_TYPE getDriverType() const override { return vela::video::EDT_NULL; }
  vela::video::ECOLOR_FORMAT getColorFormat() const override { return Format; }
  vela::u32 getPitch() const override { return Size.Width * 4; }
  void rebuildMipMaps(const void* = nullptr) override {}
  vela::core::dimension2d<vela::u32> Size;
  vela::video::ECOLOR_FORMAT Format;
};

}  // namespace vela_scene_test

#endif
