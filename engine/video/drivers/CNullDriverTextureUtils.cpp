// Texture utilities every driver inherits: they work on a texture's texels
// through its lock and need no graphics API.
#include <cstring>
#include <vector>

#include "engine/os.h"
#include "engine/video/images/CColorConverter.h"
#include "engine/video/images/CImage.h"
#include "engine/video/drivers/CNullDriver.h"

namespace vela {
namespace video {

namespace {

// The callers use two code paths, 16-bit texels for A1R5G5B5 and 32-bit texels for whatever else
// passes here. Admitting a format with another texel size would make them step through memory
// wrongly.
bool isKeyableFormat(ECOLOR_FORMAT f) { return f == ECF_A1R5G5B5 || f == ECF_RGBA8; }

}  // namespace

// Changes texels in place under a write lock. The format is tested before locking, so the early
// returns leave no lock behind.
void CNullDriver::makeColorKeyTexture(ITexture* texture, SColor color, bool zeroTexels) const {
  if (!texture) return;
  if (!isKeyableFormat(texture->getColorFormat())) {
    os::Printer::log("Error: Unsupported texture color format for making color key channel.", ELL_ERROR);
    return;
  }
  void* data = texture->lock();
  if (!data) {
    os::Printer::log("Could not lock texture for making color key channel.", ELL_ERROR);
    return;
  }
  const core::dimension2d<u32>& dim = texture->getSize();
  const u32 pitch = texture->getPitch();
  if (texture->getColorFormat() == ECF_A1R5G5B5) {
    u16* p = static_cast<u16*>(data);
    const u32 c = color.color;
    // Packs the 8-bit channels into 5 bits each by dropping their low 3 bits. Red 0xFF, green
    // 0x80, blue 0x40 gives 0x7C00 | 0x0200 | 0x0008 = 0x7E08; blue 0x47 would give the same key.
    const u16 key = static_cast<u16>(((c >> 9) & 0x7C00) | ((c >> 6) & 0x03E0) | ((c >> 3) & 0x001F));
    // Counts whole rows by pitch, so padding texels are tested too. A pitch of 128 bytes and a
    // height of 32 give 64 * 32 = 2048 texels.
    const u32 count = (pitch / 2) * dim.Height;
    // Bit 15 is alpha. It is masked out of the comparison, and since key has it clear, writing key
    // back makes the texel transparent.
    for (u32 i = 0; i < count; ++i)
      if ((p[i] & 0x7FFF) == key) p[i] = zeroTexels ? 0 : key;
  } else {
    u8* p = static_cast<u8*>(data);
    const u32 key = color.color & 0x00FFFFFF;
    const u32 count = (pitch / 4) * dim.Height;
    for (u32 i = 0; i < count; ++i) {
      u32 texel;
      // Goes through memcpy because the data is addressed as bytes; this avoids alignment and
      // aliasing trouble.
      std::memcpy(&texel, p + i * 4, 4);
      if ((texel & 0x00FFFFFF) == key) {
        const u32 out = zeroTexels ? 0 : key;
        std::memcpy(p + i * 4, &out, 4);
      }
    }
  }
  texture->unlock();
}

void CNullDriver::makeColorKeyTexture(ITexture* texture, core::vector2d<s32> colorKeyPixelPos, bool zeroTexels) const {
  if (!texture) return;
  if (!isKeyableFormat(texture->getColorFormat())) {
    os::Printer::log("Error: Unsupported texture color format for making color key channel.", ELL_ERROR);
    return;
  }
  const core::dimension2d<u32>& dim = texture->getSize();
  // A position outside the texture names no texel.
  if (colorKeyPixelPos.X < 0 || colorKeyPixelPos.Y < 0 || static_cast<u32>(colorKeyPixelPos.X) >= dim.Width ||
      static_cast<u32>(colorKeyPixelPos.Y) >= dim.Height) {
    os::Printer::log("Color key pixel lies outside the texture.", ELL_ERROR);
    return;
  }
  // Locked for reading only, as this overload just samples one texel.
  void* data = texture->lock(true);
  if (!data) {
    os::Printer::log("Could not lock texture for making color key channel.", ELL_ERROR);
    return;
  }
  const u32 pitch = texture->getPitch();
  SColor key;
  if (texture->getColorFormat() == ECF_A1R5G5B5) {
    u16 texel;
    std::memcpy(&texel, static_cast<u8*>(data) + colorKeyPixelPos.Y * pitch + colorKeyPixelPos.X * 2, 2);
    // Widens the texel to 8-bit channels because the other overload takes an SColor; that one
    // packs it down to 5 bits again.
    key = SColor(A1R5G5B5toA8R8G8B8(static_cast<u16>(texel & 0x7FFF)));
  } else {
    u32 texel;
    std::memcpy(&texel, static_cast<u8*>(data) + colorKeyPixelPos.Y * pitch + colorKeyPixelPos.X * 4, 4);
    key = SColor(texel & 0x00FFFFFF);
  }
  // Must come before the call below, which takes its own lock on the same texture.
  texture->unlock();
  makeColorKeyTexture(texture, key, zeroTexels);
}

void CNullDriver::makeNormalMapTexture(ITexture* texture, f32 amplitude) const {
  if (!texture) return;
  const ECOLOR_FORMAT format = texture->getColorFormat();
  if (!isKeyableFormat(format)) {
    os::Printer::log("Error: Unsupported texture color format for making normal map.", ELL_ERROR);
    return;
  }
  void* data = texture->lock();
  if (!data) {
    os::Printer::log("Could not lock texture for making normal map.", ELL_ERROR);
    return;
  }
  const core::dimension2d<u32> dim = texture->getSize();
  const u32 pitch = texture->getPitch();
  const bool wide = format == ECF_RGBA8;
  const u32 bytesPerTexel = wide ? 4 : 2;
  // The row length comes from the pitch, so padding texels are processed as well.
  const s32 rowTexels = static_cast<s32>(pitch / bytesPerTexel);
  const s32 height = static_cast<s32>(dim.Height);
  if (rowTexels <= 0 || height <= 0 || !dim.Width) {
    texture->unlock();
    return;
  }
  const f32 a = amplitude / 255.0f;
  const f32 vh = static_cast<f32>(dim.Width) / dim.Height;
  const f32 hh = static_cast<f32>(dim.Height) / dim.Width;

  // Heights are read from this copy because the loop overwrites the texture as it goes; otherwise
  // later texels would take finished normals for heights.
  std::vector<u8> copy(static_cast<u8*>(data), static_cast<u8*>(data) + pitch * dim.Height);
  // Coordinates one step outside wrap to the opposite edge, so the normals of a tiling texture
  // continue across its borders.
  auto texel = [&](s32 x, s32 y) -> u32 {
    if (x < 0) x = rowTexels - 1;
    if (x >= rowTexels) x = 0;
    if (y < 0) y = height - 1;
    if (y >= height) y = 0;
    const u8* p = copy.data() + y * pitch + x * bytesPerTexel;
    if (wide) {
      u32 v;
      std::memcpy(&v, p, 4);
      return v;
    }
    u16 v;
    std::memcpy(&v, p, 2);
    return v;
  };
  // For 32-bit texels the height is the channel in bits 16 to 23 alone. For 16-bit ones it is the
  // channel average scaled by 8: white gives 93 * 8 / 3 = 248.
  auto heightAt = [&](s32 x, s32 y) -> f32 {
    const u32 t = texel(x, y);
    if (wide) return static_cast<f32>((t >> 16) & 0xFF);
    return static_cast<f32>((((t >> 10) & 0x1F) + ((t >> 5) & 0x1F) + (t & 0x1F)) * 8 / 3);
  };
  // Maps -1..1 to 0..255 and truncates, so 0 becomes 127 and 1 becomes 255.
  auto toByte = [](f32 c) -> u32 { return static_cast<u32>((c * 0.5f + 0.5f) * 255.f); };

  u8* out = static_cast<u8*>(data);
  for (s32 y = 0; y < height; ++y) {
    for (s32 x = 0; x < rowTexels; ++x) {
      const core::vector3df h1((x - 1) * hh, heightAt(x - 1, y) * a, y * vh);
      const core::vector3df h2((x + 1) * hh, heightAt(x + 1, y) * a, y * vh);
      const core::vector3df v1(x * hh, heightAt(x, y + 1) * a, (y - 1) * vh);
      const core::vector3df v2(x * hh, heightAt(x, y - 1) * a, (y + 1) * vh);
      // The Y part works out as 4 * hh * vh, about 4, so the vector cannot have zero length. On a
      // square texture with amplitude 1, a left neighbour of 255 and a right one of 0 give (2, 4,
      // 0), stored as X 184, Y 241, Z 127.
      core::vector3df n = (v1 - v2).crossProduct(h1 - h2);
      n.normalize();
      const u32 nx = toByte(n.X), ny = toByte(n.Y), nz = toByte(n.Z);
      u8* p = out + y * pitch + x * bytesPerTexel;
      if (wide) {
        const u32 h = (texel(x, y) >> 16) & 0xFF;
        // The original height moves into alpha, and Y goes to the lowest byte. A flat area of
        // height 0 becomes 0x007F7FFF.
        const u32 word = (h << 24) | (nx << 16) | (nz << 8) | ny;
        std::memcpy(p, &word, 4);
      } else {
        // There is no room for the height here, so alpha is simply set; a flat area becomes
        // 0xBDFF.
        const u16 word = static_cast<u16>(0x8000 | ((nx >> 3) << 10) | ((nz >> 3) << 5) | (ny >> 3));
        std::memcpy(p, &word, 2);
      }
    }
  }
  texture->unlock();
  // Follows the unlock so that the smaller levels are made from the finished normals.
  texture->rebuildMipMaps();
}

IImage* CNullDriver::createImage(ITexture* texture, const core::vector2d<s32>& pos,
                                 const core::dimension2d<u32>& size) {
  if (!texture) return nullptr;
  const core::dimension2d<u32>& texSize = texture->getSize();
  const ECOLOR_FORMAT format = texture->getColorFormat();
  // Holds bytes, not bits, per texel. Formats below 8 bits give 0 and are refused by the next
  // test.
  const u32 bpp = getBitsPerPixelFromFormat(format) / 8;
  if (!bpp || !texSize.Width || !texSize.Height) return nullptr;

  // The corner and the extent are clamped to the texture.
  const u32 x0 = pos.X < 0 ? 0 : core::min_(static_cast<u32>(pos.X), texSize.Width);
  const u32 y0 = pos.Y < 0 ? 0 : core::min_(static_cast<u32>(pos.Y), texSize.Height);
  // x0 is at most the width, so the subtraction cannot wrap around. At X 60 in a 64-wide texture,
  // a request for 10 columns yields 4.
  const u32 w = core::min_(size.Width, texSize.Width - x0);
  const u32 h = core::min_(size.Height, texSize.Height - y0);
  if (!w || !h) return nullptr;

  const u8* src = static_cast<const u8*>(texture->lock(true));
  if (!src) return nullptr;
  CImage* image = new CImage(format, core::dimension2d<u32>(w, h));
  u8* dst = static_cast<u8*>(image->lock());
  const u32 pitch = texture->getPitch();
  // Formats the colour converter knows go through it; others are copied as they are.
  const bool viaConverter = format == ECF_A1R5G5B5 || format == ECF_R5G6B5 || format == ECF_RGB8 ||
                            format == ECF_RGBA8 || format == ECF_BGRA8;
  // Goes row by row because the texture and the image may have different pitches.
  for (u32 y = 0; y < h; ++y) {
    const u8* from = src + (y0 + y) * pitch + x0 * bpp;
    u8* to = dst + y * image->getPitch();
    if (viaConverter)
      CColorConverter::convert_viaFormat(from, format, static_cast<s32>(w), to, image->getColorFormat());
    else
      std::memcpy(to, from, w * bpp);
  }
  image->unlock();
  texture->unlock();
  return image;
}

}  // namespace video
}  // namespace vela
