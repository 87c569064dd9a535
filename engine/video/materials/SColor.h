/*
 * Holds colours in three forms: a packed 32-bit integer, four floats, and hue, saturation and
 * luminance. The float form sits in the middle: the packed form converts to and from it, and the
 * HSL form reads from it and writes to it. Packed channels stay within 0..255, while floats are
 * left unclamped until toSColor packs them. The HSL conversions ignore alpha.
 */
#ifndef VELA_VIDEO_SCOLOR_H
#define VELA_VIDEO_SCOLOR_H

#include <cmath>

#include "engine/core/velaMath.h"
#include "engine/core/velaTypes.h"

namespace vela {
namespace video {

// 32-bit colour 0xAARRGGBB (bytes B, G, R, A in memory).
class SColor {
 public:
  SColor() : color(0) {}
  // Each argument keeps its low 8 bits only, so 256 becomes 0 and 257 becomes 1; clamp first where
  // saturation is wanted.
  SColor(u32 a, u32 r, u32 g, u32 b)
      : color(((a & 0xff) << 24) | ((r & 0xff) << 16) | ((g & 0xff) << 8) | (b & 0xff)) {}
  SColor(u32 clr) : color(clr) {}

  u32 getAlpha() const { return color >> 24; }
  u32 getRed() const { return (color >> 16) & 0xff; }
  u32 getGreen() const { return (color >> 8) & 0xff; }
  u32 getBlue() const { return color & 0xff; }

  f32 getLightness() const {
    return 0.5f * (core::max_(core::max_(getRed(), getGreen()), getBlue()) +
                   core::min_(core::min_(getRed(), getGreen()), getBlue()));
  }
  f32 getLuminance() const { return 0.3f * getRed() + 0.59f * getGreen() + 0.11f * getBlue(); }
  // Integer division rounds down: (255, 128, 0) gives 383 / 3 = 127.
  u32 getAverage() const { return (getRed() + getGreen() + getBlue()) / 3; }

  void setAlpha(u32 a) { color = ((a & 0xff) << 24) | (color & 0x00ffffff); }
  void setRed(u32 r) { color = ((r & 0xff) << 16) | (color & 0xff00ffff); }
  void setGreen(u32 g) { color = ((g & 0xff) << 8) | (color & 0xffff00ff); }
  void setBlue(u32 b) { color = (b & 0xff) | (color & 0xffffff00); }

  void set(u32 a, u32 r, u32 g, u32 b) {
    color = (((a & 0xff) << 24) | ((r & 0xff) << 16) | ((g & 0xff) << 8) | (b & 0xff));
  }
  void set(u32 col) { color = col; }

  bool operator==(const SColor& other) const { return other.color == color; }
  bool operator!=(const SColor& other) const { return other.color != color; }
  // Orders by the packed value, so alpha decides first, then red, green and blue; this is an order
  // for sorting, not a ranking by brightness.
  bool operator<(const SColor& other) const { return color < other.color; }

  SColor operator+(const SColor& other) const {
    // Channels saturate instead of carrying into their neighbour: 200 + 100 gives 255. Alpha is
    // added too.
    return SColor(core::min_(getAlpha() + other.getAlpha(), 255u), core::min_(getRed() + other.getRed(), 255u),
                  core::min_(getGreen() + other.getGreen(), 255u), core::min_(getBlue() + other.getBlue(), 255u));
  }

  // d weights this colour (clamped to 0..1), 1 - d the other.
  SColor getInterpolated(const SColor& other, f32 d) const {
    d = core::clamp(d, 0.f, 1.f);
    const f32 inv = 1.0f - d;
    // Adding 0.5 before floor rounds to nearest: 200 mixed with 100 at d = 0.25 gives 75 + 50 +
    // 0.5 = 125.5, stored as 125.
    return SColor(static_cast<u32>(std::floor(other.getAlpha() * inv + getAlpha() * d + 0.5f)),
                  static_cast<u32>(std::floor(other.getRed() * inv + getRed() * d + 0.5f)),
                  static_cast<u32>(std::floor(other.getGreen() * inv + getGreen() * d + 0.5f)),
                  static_cast<u32>(std::floor(other.getBlue() * inv + getBlue() * d + 0.5f)));
  }

  // Bytes R, G, B, A into dest.
  void toOpenGLColor(u8* dest) const {
    dest[0] = static_cast<u8>(getRed());
    dest[1] = static_cast<u8>(getGreen());
    dest[2] = static_cast<u8>(getBlue());
    dest[3] = static_cast<u8>(getAlpha());
  }

  u32 color;
};

// Four float channels r, g, b, a, nominally 0..1.
class SColorf {
 public:
  SColorf() : r(0.0f), g(0.0f), b(0.0f), a(1.0f) {}
  SColorf(f32 r_, f32 g_, f32 b_, f32 a_ = 1.0f) : r(r_), g(g_), b(b_), a(a_) {}
  SColorf(SColor c) {
    const f32 inv = 1.0f / 255.0f;
    r = c.getRed() * inv;
    g = c.getGreen() * inv;
    b = c.getBlue() * inv;
    a = c.getAlpha() * inv;
  }

  // Each channel to floor(c * 255 + 0.5), clamped to 0..255.
  SColor toSColor() const {
    return SColor(toChannel(a), toChannel(r), toChannel(g), toChannel(b));
  }

  // Leaves alpha as it was, so SColorHSL::toRGB, which ends here, keeps the target's alpha.
  void set(f32 rr, f32 gg, f32 bb) {
    r = rr;
    g = gg;
    b = bb;
  }
  // Alpha comes first here, unlike in the constructor, where it is last.
  void set(f32 aa, f32 rr, f32 gg, f32 bb) {
    a = aa;
    r = rr;
    g = gg;
    b = bb;
  }

  SColorf getInterpolated(const SColorf& other, f32 d) const {
    d = core::clamp(d, 0.f, 1.f);
    const f32 inv = 1.0f - d;
    return SColorf(other.r * inv + r * d, other.g * inv + g * d, other.b * inv + b * d, other.a * inv + a * d);
  }

  bool operator==(const SColorf& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
  bool operator!=(const SColorf& o) const { return !(*this == o); }

  f32 getAlpha() const { return a; }
  f32 getRed() const { return r; }
  f32 getGreen() const { return g; }
  f32 getBlue() const { return b; }

  f32 r;
  f32 g;
  f32 b;
  f32 a;

 private:
  static u32 toChannel(f32 c) {
    const f32 v = std::floor(c * 255.0f + 0.5f);
    // The range is checked on the float because converting a negative, NaN or oversized float to
    // u32 is undefined in C++.
    if (!(v > 0.0f)) return 0;  // also NaN
    if (v >= 255.0f) return 255;
    return static_cast<u32>(v);
  }
};

// Hue (degrees), saturation and luminance (percent).
class SColorHSL {
 public:
  SColorHSL(f32 h = 0.f, f32 s = 0.f, f32 l = 0.f) : Hue(h), Saturation(s), Luminance(l) {}

  void fromRGB(const SColorf& color) {
    const f32 maxVal = core::max_(color.getRed(), color.getGreen(), color.getBlue());
    const f32 minVal = core::min_(color.getRed(), color.getGreen(), color.getBlue());
    Luminance = (maxVal + minVal) * 50.f;
    // A grey has no hue and its delta is zero or nearly so, so this returns before the divisions
    // below.
    if (core::equals(maxVal, minVal)) {
      Hue = 0.f;
      Saturation = 0.f;
      return;
    }
    const f32 delta = maxVal - minVal;
    if (Luminance <= 50.f)
      Saturation = delta / (maxVal + minVal);
    else
      Saturation = delta / (2.f - maxVal - minVal);
    Saturation *= 100.f;
    // The strongest channel picks the base angle (0, 120 or 240 degrees) and the other two the
    // offset from it: (1, 0.5, 0) gives 0.5 * 60 = 30 degrees, while (1, 0, 0.5) gives -30,
    // wrapped to 330.
    if (core::equals(maxVal, color.getRed()))
      Hue = (color.getGreen() - color.getBlue()) / delta;
    else if (core::equals(maxVal, color.getGreen()))
      Hue = 2.f + ((color.getBlue() - color.getRed()) / delta);
    else
      Hue = 4.f + ((color.getRed() - color.getGreen()) / delta);
    Hue *= 60.0f;
    while (Hue < 0.f) Hue += 360.f;
  }

  void toRGB(SColorf& color) const {
    const f32 l = Luminance / 100.f;
    if (core::iszero(Saturation)) {
      color.set(l, l, l);
      return;
    }
    const f32 s = Saturation / 100.f;
    f32 rm2;
    if (Luminance <= 50.f)
      rm2 = l + l * s;
    else
      rm2 = l + s - l * s;
    // rm2 is the highest and rm1 the lowest channel value. Hue 30 with saturation 100 and
    // luminance 50 gives 1 and 0, and then red 1, green 0.5 and blue 0.
    const f32 rm1 = 2.0f * l - rm2;
    const f32 h = Hue / 360.0f;
    color.set(toRGB1(rm1, rm2, h + 1.f / 3.f), toRGB1(rm1, rm2, h), toRGB1(rm1, rm2, h - 1.f / 3.f));
  }

  f32 Hue;
  f32 Saturation;
  f32 Luminance;

 private:
  // Rises from rm1 over the first sixth of a turn, holds rm2 up to one half, falls until two
  // thirds and then rests at rm1. The caller shifts the hue by a third of a turn, so the single
  // wrap each way suffices while Hue is within 0..360.
  static f32 toRGB1(f32 rm1, f32 rm2, f32 rh) {
    if (rh < 0) rh += 1;
    if (rh > 1) rh -= 1;
    if (rh < 1.f / 6.f)
      rm1 = rm1 + (rm2 - rm1) * rh * 6.f;
    else if (rh < 0.5f)
      rm1 = rm2;
    else if (rh < 2.f / 3.f)
      rm1 = rm1 + (rm2 - rm1) * ((2.f / 3.f) - rh) * 6.f;
    return rm1;
  }
};

}  // namespace video
}  // namespace vela

#endif
