/*
 * Checks CImage pixel by pixel: the sizes and masks a format reports, how colours are stored and
 * read back, filling, foreign memory, and the copy, blend and scaling routines. The tests build
 * small images, several from tables of cases, and compare either getPixel colours or the raw bytes
 * behind lock(). Colours are written as 0xAARRGGBB words, while RGB8 and RGBA8 memory holds red
 * first. Targets are often pre-filled with 0xCD or zero, so that an unwritten pixel can be told
 * from a written one. Many expected values include integer rounding, so a changed formula shows up
 * here.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/video/images/CImage.h"
#include "tests/engine/ImageTestUtil.h"

using namespace vela;
using namespace vela::video;
using imagetest::bytesOf;
using imagetest::Dropper;

namespace {

typedef core::dimension2d<u32> dim2;

// Bytes per pixel are bits / 8 cut to a whole number, and pitch and data size build on that: NV21
// with 12 bits counts 1 byte, hence a pitch of 5 and 15 bytes for 5 x 3 pixels. The value 17
// yields 0 bits and so a pitch and size of 0, while the pixel count stays 15.
TEST(Image, FormatSizes) {
  struct Case {
    ECOLOR_FORMAT format;
    u32 bits;
  };
  const Case cases[] = {
      {ECF_A1R5G5B5, 16}, {ECF_R5G6B5, 16}, {ECF_RGB8, 24},          {ECF_BGR8, 24},        {ECF_RGBA8, 32},
      {ECF_R16, 16},      {ECF_G16R16, 32}, {ECF_A16B16G16R16, 64}, {ECF_R32, 32},          {ECF_G32R32, 64},
      {ECF_A32B32G32R32, 128}, {ECF_BGRA8, 32}, {ECF_NV21, 12},     {ECF_L8, 8},            {ECF_L8A8, 8},
      {ECF_GRAY8, 8},     {ECF_D16, 16},    {static_cast<ECOLOR_FORMAT>(17), 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(getBitsPerPixelFromFormat(c.format), c.bits) << c.format;
    Dropper<CImage> img(new CImage(c.format, dim2(5, 3)));
    EXPECT_EQ(img->getBitsPerPixel(), c.bits);
    EXPECT_EQ(img->getBytesPerPixel(), c.bits / 8);
    EXPECT_EQ(img->getPitch(), 5 * (c.bits / 8));
    EXPECT_EQ(img->getDataSizeInBytes(), 15 * (c.bits / 8)) << c.format;
    EXPECT_EQ(img->getPixelCount(), 15u);
  }
}

// The RGBA8 masks describe the colour word and not the byte order in memory: red is 0xFF0000
// although its byte is stored first. R5G6B5 and RGB8 have no alpha mask, and BGRA8 reports 0 for
// all four.
TEST(Image, MasksByFormat) {
  struct Case {
    ECOLOR_FORMAT format;
    u32 r, g, b, a;
  };
  const Case cases[] = {
      {ECF_A1R5G5B5, 0x7C00, 0x03E0, 0x001F, 0x8000},
      {ECF_R5G6B5, 0xF800, 0x07E0, 0x001F, 0},
      {ECF_RGB8, 0xFF0000, 0xFF00, 0xFF, 0},
      {ECF_RGBA8, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},
      {ECF_BGRA8, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    Dropper<CImage> img(new CImage(c.format, dim2(1, 1)));
    EXPECT_EQ(img->getRedMask(), c.r);
    EXPECT_EQ(img->getGreenMask(), c.g);
    EXPECT_EQ(img->getBlueMask(), c.b);
    EXPECT_EQ(img->getAlphaMask(), c.a);
  }
}

// setPixel, getPixel and the stored bytes agree for every format that has
// pixel access.
TEST(Image, SetPixelGetPixelAndByteLayout) {
  struct Case {
    ECOLOR_FORMAT format;
    u32 color;
    u32 readBack;
    std::vector<u8> bytes;
  };
  // Narrow formats lose bits on the way. In 1-5-5-5 an alpha of 0x7F leaves the alpha bit clear,
  // but blue 31 reads back as 0xFF; in 5-6-5 the low bits stay empty, so white reads back as 0xF8,
  // 0xFC, 0xF8. RGB8 drops alpha and reads it as 0xFF. BGRA8 and GRAY8 ignore the write and read
  // as 0.
  const Case cases[] = {
      {ECF_RGBA8, 0xFF0000FF, 0xFF0000FF, {0x00, 0x00, 0xFF, 0xFF}},
      {ECF_RGBA8, 0x80112233, 0x80112233, {0x11, 0x22, 0x33, 0x80}},
      {ECF_RGB8, 0x40112233, 0xFF112233, {0x11, 0x22, 0x33}},
      {ECF_A1R5G5B5, 0xFFFF0000, 0xFFFF0000, {0x00, 0xFC}},
      {ECF_A1R5G5B5, 0x7F0000FF, 0x000000FF, {0x1F, 0x00}},
      {ECF_R5G6B5, 0xFFFFFFFF, 0xFFF8FCF8, {0xFF, 0xFF}},
      {ECF_BGRA8, 0xFF112233, 0, {0xCD, 0xCD, 0xCD, 0xCD}},
      {ECF_GRAY8, 0xFF112233, 0, {0xCD}},
  };
  for (const Case& c : cases) {
    Dropper<CImage> img(new CImage(c.format, dim2(2, 2)));
    u8* d = static_cast<u8*>(img->lock());
    std::memset(d, 0xCD, img->getDataSizeInBytes());
    img->setPixel(1, 1, SColor(c.color));
    EXPECT_EQ(img->getPixel(1, 1).color, c.readBack) << c.format;
    const u32 bpp = img->getBytesPerPixel();
    // Pixel (1, 1) starts one pitch plus one pixel into the buffer: for RGB8 at width 2 that is 6
    // + 3 = 9, so bytes 9 to 11 are compared.
    std::vector<u8> stored(d + img->getPitch() + bpp, d + img->getPitch() + 2 * bpp);
    EXPECT_EQ(stored, c.bytes) << c.format;
    // Other pixels untouched, out-of-range access harmless.
    img->setPixel(2, 0, SColor(0));
    // Both coordinates need their own check: without one, x = 2 would land on the first pixel of
    // the next row and y = 2 just past the end of the buffer.
    img->setPixel(0, 2, SColor(0));
    EXPECT_EQ(d[0], 0xCD);
    EXPECT_EQ(img->getPixel(2, 0).color, 0u);
    EXPECT_EQ(img->getPixel(0, 5).color, 0u);
  }
}

// The blend weights the colours by the source alpha: blue 255 * 128 / 255 = 128, red 255 * 127 /
// 255 = 127, each allowed to be off by one. The stored alpha is that of the source, 0x80, and not
// the opaque alpha that was there before.
TEST(Image, SetPixelBlendOnRGBA8) {
  Dropper<CImage> img(new CImage(ECF_RGBA8, dim2(1, 1)));
  img->setPixel(0, 0, SColor(0xFFFF0000));
  img->setPixel(0, 0, SColor(0x800000FF), true);  // half blue over red
  const SColor c = img->getPixel(0, 0);
  EXPECT_EQ(c.getAlpha(), 0x80u);
  EXPECT_NEAR(static_cast<int>(c.getRed()), 0x7F, 1);
  EXPECT_NEAR(static_cast<int>(c.getBlue()), 0x80, 1);
  EXPECT_EQ(c.getGreen(), 0u);
}

TEST(Image, FillCoversEveryPixel) {
  struct Case {
    ECOLOR_FORMAT format;
    u32 w, h;
    u32 color;
    std::vector<u8> pixelBytes;
  };
  const Case cases[] = {
      {ECF_RGB8, 3, 3, 0xFFFF0000, {0xFF, 0x00, 0x00}},
      {ECF_RGBA8, 3, 1, 0x80102030, {0x10, 0x20, 0x30, 0x80}},
      {ECF_A1R5G5B5, 3, 1, 0xFFFF0000, {0x00, 0xFC}},  // odd pixel count
      {ECF_R5G6B5, 5, 3, 0xFF0000FF, {0x1F, 0x00}},
  };
  for (const Case& c : cases) {
    Dropper<CImage> img(new CImage(c.format, dim2(c.w, c.h)));
    std::memset(img->lock(), 0xCD, img->getDataSizeInBytes());
    img->fill(SColor(c.color));
    const std::vector<u8> all = bytesOf(img.get());
    // Byte i must equal byte i modulo the pixel size, which also covers the tail of the buffer.
    // Three 16-bit pixels take 6 bytes, so a fill that wrote only whole 32-bit words would leave
    // the last two at 0xCD.
    for (size_t i = 0; i < all.size(); ++i) ASSERT_EQ(all[i], c.pixelBytes[i % c.pixelBytes.size()]) << c.format << " at " << i;
    const u32 expected = img->getPixel(0, 0).color;
    for (u32 y = 0; y < c.h; ++y)
      for (u32 x = 0; x < c.w; ++x) EXPECT_EQ(img->getPixel(x, y).color, expected);
  }
  // Formats without pixel access stay as they are.
  Dropper<CImage> gray(new CImage(ECF_GRAY8, dim2(2, 1)));
  std::memset(gray->lock(), 7, 2);
  gray->fill(SColor(0xFFFFFFFF));
  EXPECT_EQ(bytesOf(gray.get()), (std::vector<u8>{7, 7}));
}

// With true as the fourth argument the image works directly on the caller's array, so setPixel
// shows through in pixels; CImageWithData does the same. With false it takes a copy at another
// address.
TEST(Image, ForeignMemoryAdoptedOrCopied) {
  u8 pixels[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  {
    Dropper<CImage> adopted(new CImage(ECF_RGB8, dim2(2, 2), pixels, true, false));
    EXPECT_EQ(adopted->lock(), pixels);
    adopted->setPixel(0, 0, SColor(0xFFAABBCC));
    EXPECT_EQ(pixels[0], 0xAA);
  }  // must not free the stack buffer
  {
    Dropper<CImage> viaHelper(CImage::CImageWithData(ECF_RGB8, dim2(2, 2), pixels));
    EXPECT_EQ(viaHelper->lock(), pixels);
  }
  Dropper<CImage> copied(new CImage(ECF_RGB8, dim2(2, 2), pixels, false, false));
  EXPECT_NE(copied->lock(), pixels);
  // The first block has already changed pixels to start with 0xAA, 0xBB, 0xCC, so the copy is
  // compared with the array as it is now and not with its initial values.
  EXPECT_EQ(bytesOf(copied.get()), std::vector<u8>(pixels, pixels + 12));
  // An NV21 frame counts 12 bits but one byte per pixel.
  Dropper<CImage> nv21(new CImage(ECF_NV21, dim2(4, 2)));
  EXPECT_EQ(nv21->getDataSizeInBytes(), 8u);
}

// Blits between format pairs: the colour read back from the target.
TEST(Image, CopyToConvertsBetweenFormats) {
  struct Case {
    ECOLOR_FORMAT src, dst;
    u32 color;
    u32 expected;  // 0xCDCDCDCD sentinel: target untouched
  };
  const Case cases[] = {
      {ECF_RGBA8, ECF_RGBA8, 0x80112233, 0x80112233},
      {ECF_RGB8, ECF_RGB8, 0xFF112233, 0xFF112233},
      {ECF_A1R5G5B5, ECF_RGBA8, 0xFFFF0000, 0xFFFF0000},
      {ECF_RGB8, ECF_RGBA8, 0xFF102030, 0xFF102030},
      {ECF_A1R5G5B5, ECF_RGB8, 0xFF0000FF, 0xFF0000FF},
      {ECF_RGBA8, ECF_RGB8, 0xFF102030, 0xFF102030},
      {ECF_RGB8, ECF_A1R5G5B5, 0xFFFF0000, 0xFFFF0000},
      {ECF_RGBA8, ECF_A1R5G5B5, 0xFFFF0000, 0xFFFF0000},
      {ECF_RGBA8, ECF_A1R5G5B5, 0x00FFFFFF, 0x00000000},  // premultiplied by alpha 0
      {ECF_R5G6B5, ECF_RGBA8, 0xFFFFFFFF, 0xCDCDCDCD},
      {ECF_RGBA8, ECF_BGRA8, 0xFFFFFFFF, 0xCDCDCDCD},
  };
  for (const Case& c : cases) {
    Dropper<CImage> src(new CImage(c.src, dim2(2, 2)));
    src->fill(SColor(c.color));
    src->setPixel(0, 0, SColor(c.color));
    Dropper<CImage> dst(new CImage(c.dst, dim2(2, 2)));
    std::memset(dst->lock(), 0xCD, dst->getDataSizeInBytes());
    src->copyTo(dst.get());
    // An untouched target is checked by its bytes, since getPixel returns 0 for BGRA8 whatever the
    // memory holds. The last two pairs of the table have no conversion, and copyTo must then write
    // nothing.
    if (c.expected == 0xCDCDCDCD) {
      EXPECT_EQ(bytesOf(dst.get()), std::vector<u8>(dst->getDataSizeInBytes(), 0xCD)) << c.src << "->" << c.dst;
    } else {
      EXPECT_EQ(dst->getPixel(1, 1).color, c.expected) << c.src << "->" << c.dst;
      EXPECT_EQ(dst->getPixel(0, 0).color, c.expected);
    }
  }
}

// Each grey byte is repeated in red, green and blue with full alpha: 0x40 becomes 0xFF404040. The
// four different values also catch swapped rows or columns.
TEST(Image, GreyCopiesIntoColourFormats) {
  for (ECOLOR_FORMAT dstFormat : {ECF_RGBA8, ECF_RGB8}) {
    Dropper<CImage> src(new CImage(ECF_GRAY8, dim2(2, 2)));
    const u8 grey[4] = {0x10, 0x40, 0x80, 0xF0};
    std::memcpy(src->lock(), grey, 4);
    src->unlock();
    Dropper<CImage> dst(new CImage(dstFormat, dim2(2, 2)));
    std::memset(dst->lock(), 0xCD, dst->getDataSizeInBytes());
    src->copyTo(dst.get());
    for (u32 i = 0; i < 4; ++i) {
      const u32 g = grey[i];
      EXPECT_EQ(dst->getPixel(i % 2, i / 2).color, 0xFF000000u | (g << 16) | (g << 8) | g) << dstFormat << " " << i;
    }
  }
}

TEST(Image, CopyToClipsToBothImages) {
  struct Case {
    s32 px, py;
    core::rect<s32> source;
    const core::rect<s32>* clip;
    const char* expected;  // 4x4 target, '#' copied
  };
  const core::rect<s32> clip(0, 0, 3, 3);
  // Position (-3, -3) leaves only source pixel (3, 3), which lands on (0, 0). In the fourth case
  // the source rectangle is first cut to the image, without moving the position, and the clip then
  // ends the copy before column and row 3, leaving a 2 x 2 block at (1, 1).
  const Case cases[] = {
      {2, 2, core::rect<s32>(0, 0, 4, 4), nullptr, "..........##..##"},
      {-3, -3, core::rect<s32>(0, 0, 4, 4), nullptr, "#..............."},
      {0, 0, core::rect<s32>(1, 1, 3, 2), nullptr, "##.............."},
      {1, 1, core::rect<s32>(-5, -5, 9, 9), &clip, ".....##..##....."},
      {4, 0, core::rect<s32>(0, 0, 4, 4), nullptr, "................"},
  };
  for (const Case& c : cases) {
    Dropper<CImage> src(new CImage(ECF_RGBA8, dim2(4, 4)));
    src->fill(SColor(0xFFFFFFFF));
    Dropper<CImage> dst(new CImage(ECF_RGBA8, dim2(4, 4)));
    dst->fill(SColor(0));
    src->copyTo(dst.get(), core::vector2d<s32>(c.px, c.py), c.source, c.clip);
    std::string got;
    for (u32 y = 0; y < 4; ++y)
      for (u32 x = 0; x < 4; ++x) got += dst->getPixel(x, y).color ? '#' : '.';
    std::string expected = c.expected;
    expected.resize(16, '.');
    EXPECT_EQ(got, expected) << c.px << "," << c.py;
  }
}

TEST(Image, CopyToWithAlpha) {
  struct Case {
    ECOLOR_FORMAT format;
    u32 src, dst, color;
    u32 expected;
  };
  // For grey 0x80 a source channel becomes 255 * 128 / 256 = 127, and weighted by alpha 254 over
  // black it ends as 0x7E. In 1-5-5-5 the tint works on five bits: 31 * 31 / 32 = 30, which reads
  // back as 0xF7.
  const Case cases[] = {
      // 0xFFFFFFFF: plain alpha blend.
      {ECF_RGBA8, 0xFFFF0000, 0xFF0000FF, 0xFFFFFFFF, 0xFFFF0000},
      {ECF_RGBA8, 0x00FF0000, 0xFF0000FF, 0xFFFFFFFF, 0xFF0000FF},
      // Another colour modulates the source first (alpha too: 255 * 255 / 256).
      {ECF_RGBA8, 0xFFFFFFFF, 0xFF000000, 0xFF808080, 0xFE7E7E7E},
      {ECF_RGBA8, 0xFFFFFFFF, 0xFF000000, 0xFFFF0000, 0xFEFD0000},
      // 1-5-5-5: source pixels without the alpha bit keep the target.
      {ECF_A1R5G5B5, 0xFFFFFFFF, 0xFF0000FF, 0xFFFFFFFF, 0xFFFFFFFF},
      {ECF_A1R5G5B5, 0x00FFFFFF, 0xFF0000FF, 0xFFFFFFFF, 0x000000FF},
      {ECF_A1R5G5B5, 0xFFFFFFFF, 0xFF0000FF, 0xFFFF0000, 0xFFF70000},
      {ECF_A1R5G5B5, 0x00FFFFFF, 0xFF0000FF, 0xFFFF0000, 0xFF0000FF},
  };
  for (const Case& c : cases) {
    for (u32 width : {1u, 3u}) {  // odd widths reach the last column
      Dropper<CImage> src(new CImage(c.format, dim2(width, 2)));
      src->fill(SColor(c.src));
      Dropper<CImage> dst(new CImage(c.format, dim2(width, 2)));
      dst->fill(SColor(c.dst));
      src->copyToWithAlpha(dst.get(), core::vector2d<s32>(0, 0), core::rect<s32>(0, 0, width, 2), SColor(c.color));
      for (u32 x = 0; x < width; ++x) {
        // The second row is read, so a wrong step from row to row would show as well.
        const u32 got = dst->getPixel(x, 1).color;
        EXPECT_EQ(got, c.expected) << c.format << " w" << width << " x" << x << std::hex << " got " << got;
      }
    }
  }
}

TEST(Image, CopyScaledToMemory) {
  Dropper<CImage> src(new CImage(ECF_RGBA8, dim2(2, 2)));
  // The samples differ only in blue and are opaque, so they survive the conversion to RGB8, which
  // reads alpha as 0xFF.
  const u32 colors[4] = {0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004};
  for (u32 i = 0; i < 4; ++i) src->setPixel(i % 2, i / 2, SColor(colors[i]));

  // Same size, wider pitch: rows copied, the rest zeroed.
  std::vector<u8> padded(2 * 12, 0xCD);
  // Two RGBA8 pixels fill 8 of the 12 bytes in a row; the last 4 must change from 0xCD to 0.
  src->copyScaledTo(padded.data(), 2, 2, ECF_RGBA8, 12);
  const std::vector<u8> row0 = {0, 0, 1, 0xFF, 0, 0, 2, 0xFF, 0, 0, 0, 0};
  EXPECT_EQ(std::vector<u8>(padded.begin(), padded.begin() + 12), row0);

  // Upscale with format conversion: nearest sample.
  Dropper<CImage> big(new CImage(ECF_RGB8, dim2(4, 4)));
  // Target (x, y) takes source (x / 2, y / 2): (3, 1) reads (1, 0), the second colour.
  src->copyScaledTo(big.get());
  for (u32 y = 0; y < 4; ++y)
    for (u32 x = 0; x < 4; ++x) EXPECT_EQ(big->getPixel(x, y).color, colors[(y / 2) * 2 + x / 2]) << x << "," << y;

  // Downscale picks the upper-left samples.
  Dropper<CImage> one(new CImage(ECF_RGBA8, dim2(1, 1)));
  src->copyScaledTo(one.get());
  EXPECT_EQ(one->getPixel(0, 0).color, colors[0]);

  // Nothing for null targets or empty sizes.
  src->copyScaledTo(nullptr, 2, 2);
  // The cast selects the overload that takes an image.
  src->copyScaledTo(static_cast<IImage*>(nullptr));
  std::vector<u8> untouched(4, 0xCD);
  src->copyScaledTo(untouched.data(), 0, 1, ECF_RGBA8);
  EXPECT_EQ(untouched, std::vector<u8>(4, 0xCD));
}

TEST(Image, BoxFilterAveragesOverTheBoxArea) {
  struct Case {
    u32 sw, sh, tw, th;
    s32 bias;
    u32 expectedRed;
  };
  // Source red value at (x, y) = 10 * (x + y * width); a box averages them.
  const Case cases[] = {
      {3, 3, 1, 1, 0, 40},   // nine samples divided by nine
      {3, 3, 1, 1, 5, 45},   // bias added
      {2, 2, 1, 1, 0, 15},   // (0 + 10 + 20 + 30) / 4
      {2, 1, 1, 1, -20, 0},  // clamped at 0
      {2, 2, 2, 2, 0, 0},    // same size: the first pixel itself
  };
  for (const Case& c : cases) {
    Dropper<CImage> src(new CImage(ECF_RGBA8, dim2(c.sw, c.sh)));
    for (u32 y = 0; y < c.sh; ++y)
      for (u32 x = 0; x < c.sw; ++x) src->setPixel(x, y, SColor(0xFF000000 | ((10 * (x + y * c.sw)) << 16)));
    Dropper<CImage> dst(new CImage(ECF_RGBA8, dim2(c.tw, c.th)));
    dst->fill(SColor(0));
    src->copyScaledBoxFilterTo(dst.get(), c.bias);
    const SColor got = dst->getPixel(0, 0);
    EXPECT_EQ(got.getRed(), c.expectedRed) << c.sw << "x" << c.sh << " bias " << c.bias;
    // The bias is added to alpha as well: 255 - 20 = 235, while 255 + 5 is clamped to 255.
    EXPECT_EQ(got.getAlpha(), c.bias < 0 ? 235u : (c.bias > 0 ? 255u : 255u));
  }
}

}  // namespace
