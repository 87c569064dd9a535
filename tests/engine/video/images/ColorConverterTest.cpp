/*
 * Checks the pixel format conversions in three groups: single packed pixels and blending, runs of
 * pixels between two formats, and whole images whose rows may carry padding or be turned upside
 * down. Most tests are tables of input and expected values. Formats with 16 bits are written as
 * byte pairs with the low byte first, so those tables assume a little-endian machine.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/video/images/CColorConverter.h"

using namespace vela;
using namespace vela::video;

namespace {

TEST(ColorConverter, SinglePixelConversions) {
  struct Case {
    const char* what;
    u32 got;
    u32 expected;
  };
  // Going from 1555 to 32 bits repeats the high bits of a channel in its low ones: 16 becomes (16
  // << 3) | (16 >> 2) = 0x84. Going from 565 only shifts, so white ends at F8, FC, F8. From 1555
  // to 565 green gains a low bit of 0, 31 becoming 62, which gives 0xFFDF.
  const Case cases[] = {
      {"1555 white", A1R5G5B5toA8R8G8B8(0xFFFF), 0xFFFFFFFF},
      {"1555 no alpha, replicated bits", A1R5G5B5toA8R8G8B8(0x4210), 0x00848484},
      {"1555 pure blue", A1R5G5B5toA8R8G8B8(0x801F), 0xFF0000FF},
      {"565 white, no replication", R5G6B5toA8R8G8B8(0xFFFF), 0xFFF8FCF8},
      {"565 red", R5G6B5toA8R8G8B8(0xF800), 0xFFF80000},
      {"to 1555: alpha at 128", A8R8G8B8toA1R5G5B5(0x80FF0000), 0xFC00},
      {"to 1555: alpha below 128", A8R8G8B8toA1R5G5B5(0x7F00FF00), 0x03E0},
      {"to 565", A8R8G8B8toR5G6B5(0x00FF8040), 0xFC08},
      {"565 to 1555", R5G6B5toA1R5G5B5(0xFFFF), 0xFFFF},
      {"1555 to 565 drops alpha", A1R5G5B5toR5G6B5(0xFFFF), 0xFFDF},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
}

TEST(ColorConverter, PixelBlend32) {
  struct Case {
    u32 dst, src;
    u32 expected;
    int tolerance;
  };
  // Where the source is neither fully transparent nor fully opaque, the result takes the source's
  // alpha: 0x80 over 0xFF stays 0x80. The tolerance of 1 leaves room for rounding in the colour
  // channels.
  const Case cases[] = {
      {0xFF102030, 0x00FFFFFF, 0xFF102030, 0},  // transparent source keeps the destination
      {0xFF102030, 0xFFA0B0C0, 0xFFA0B0C0, 0},  // opaque source replaces it
      {0xFF000000, 0x80FFFFFF, 0x80818181, 1},  // half white over black
      {0xFFFFFFFF, 0x80000000, 0x807E7E7E, 1},  // half black over white
  };
  for (const Case& c : cases) {
    const u32 r = PixelBlend32(c.dst, c.src);
    // Alpha is compared exactly; the loop below gives tolerance to the three colour channels only.
    EXPECT_EQ(r >> 24, c.expected >> 24);
    for (int shift = 0; shift < 24; shift += 8)
      EXPECT_NEAR(static_cast<int>((r >> shift) & 0xFF), static_cast<int>((c.expected >> shift) & 0xFF), c.tolerance)
          << std::hex << c.dst << " " << c.src << " shift " << shift;
  }
}

// One pixel through convert_viaFormat: every pair, including the ones
// that must leave the destination alone.
TEST(ColorConverter, ViaFormatTable) {
  // The bytes form 0xFC1F. The table shows that the route matters: red 31 becomes 0xF8 on the way
  // to RGB8 but 0xFF on the way to RGBA8.
  const std::vector<u8> in1555 = {0x1F, 0xFC};           // alpha, red 31, green 0, blue 31
  const std::vector<u8> in565 = {0x1F, 0xF8};            // red 31, blue 31
  const std::vector<u8> inRGB = {0xFF, 0x80, 0x00};      // R, G, B
  // Alpha 0x40 is below 128, so the 1555 result loses its top bit: 0x7E00, where the RGB8 input
  // without alpha gives 0xFE00.
  const std::vector<u8> inRGBA = {0xFF, 0x80, 0x00, 0x40};
  const std::vector<u8> inBGRA = {0x00, 0x80, 0xFF, 0xC0};
  struct Case {
    ECOLOR_FORMAT src;
    const std::vector<u8>* in;
    ECOLOR_FORMAT dst;
    std::vector<u8> expected;  // empty: untouched
  };
  const Case cases[] = {
      {ECF_A1R5G5B5, &in1555, ECF_A1R5G5B5, {0x1F, 0xFC}},
      {ECF_A1R5G5B5, &in1555, ECF_R5G6B5, {0x1F, 0xF8}},
      {ECF_A1R5G5B5, &in1555, ECF_RGB8, {0xF8, 0x00, 0xF8}},
      {ECF_A1R5G5B5, &in1555, ECF_RGBA8, {0xFF, 0x00, 0xFF, 0xFF}},
      {ECF_A1R5G5B5, &in1555, ECF_BGRA8, {}},
      {ECF_R5G6B5, &in565, ECF_A1R5G5B5, {0x1F, 0xFC}},
      {ECF_R5G6B5, &in565, ECF_R5G6B5, {0x1F, 0xF8}},
      {ECF_R5G6B5, &in565, ECF_RGB8, {0xF8, 0x00, 0xF8}},
      {ECF_R5G6B5, &in565, ECF_RGBA8, {0xF8, 0x00, 0xF8, 0xFF}},
      {ECF_R5G6B5, &in565, ECF_BGRA8, {}},
      {ECF_RGB8, &inRGB, ECF_A1R5G5B5, {0x00, 0xFE}},
      {ECF_RGB8, &inRGB, ECF_R5G6B5, {0x00, 0xFC}},
      {ECF_RGB8, &inRGB, ECF_RGB8, {0xFF, 0x80, 0x00}},
      {ECF_RGB8, &inRGB, ECF_RGBA8, {0xFF, 0x80, 0x00, 0xFF}},
      {ECF_RGB8, &inRGB, ECF_BGRA8, {}},
      {ECF_RGBA8, &inRGBA, ECF_A1R5G5B5, {0x00, 0x7E}},
      {ECF_RGBA8, &inRGBA, ECF_R5G6B5, {0x00, 0xFC}},
      {ECF_RGBA8, &inRGBA, ECF_RGB8, {0xFF, 0x80, 0x00}},
      {ECF_RGBA8, &inRGBA, ECF_RGBA8, {0xFF, 0x80, 0x00, 0x40}},
      {ECF_RGBA8, &inRGBA, ECF_BGRA8, {0x00, 0x80, 0xFF, 0x40}},
      {ECF_BGRA8, &inBGRA, ECF_A1R5G5B5, {0x00, 0xFE}},
      {ECF_BGRA8, &inBGRA, ECF_R5G6B5, {0x00, 0xFC}},
      {ECF_BGRA8, &inBGRA, ECF_RGB8, {0xFF, 0x80, 0x00}},
      {ECF_BGRA8, &inBGRA, ECF_RGBA8, {0xFF, 0x80, 0x00, 0xC0}},
      {ECF_BGRA8, &inBGRA, ECF_BGRA8, {0x00, 0x80, 0xFF, 0xC0}},
      {ECF_BGR8, &inRGB, ECF_RGB8, {}},
      {ECF_RGB8, &inRGB, ECF_BGR8, {}},
      {ECF_GRAY8, &inRGB, ECF_RGBA8, {}},
      {ECF_RGBA8, &inRGBA, ECF_D16, {}},
  };
  for (const Case& c : cases) {
    // The output is larger than any pixel and filled with a marker. The expected bytes are
    // extended with the same marker, so the comparison also catches writes beyond the pixel, and
    // an empty expectation means that nothing may be written.
    std::vector<u8> out(8, 0xCD);
    CColorConverter::convert_viaFormat(c.in->data(), c.src, 1, out.data(), c.dst);
    std::vector<u8> expected = c.expected;
    expected.resize(8, 0xCD);
    EXPECT_EQ(out, expected) << "from " << c.src << " to " << c.dst;
  }
}

// Two pixels per run with eight distinct bytes show that source and destination each advance by
// their own pixel size. Going from 4 bytes to 3, the fourth byte is dropped: 4 must not appear,
// and the second pixel starts at 5.
TEST(ColorConverter, RunConvertersStepOnePixelEach) {
  const u8 bgra[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  u8 out[8] = {};
  CColorConverter::convert_4ByteTo3Byte(bgra, 2, out);
  EXPECT_EQ(std::vector<u8>(out, out + 6), (std::vector<u8>{1, 2, 3, 5, 6, 7}));
  CColorConverter::convert_4ByteTo3ByteSwapped(bgra, 2, out);
  EXPECT_EQ(std::vector<u8>(out, out + 6), (std::vector<u8>{3, 2, 1, 7, 6, 5}));
  CColorConverter::convert_4ByteSwapRB(bgra, 2, out);
  EXPECT_EQ(std::vector<u8>(out, out + 8), (std::vector<u8>{3, 2, 1, 4, 7, 6, 5, 8}));
  u8 rgb[6] = {1, 2, 3, 4, 5, 6};
  CColorConverter::convert_3ByteSwapped(rgb, 2, rgb);  // in place
  EXPECT_EQ(std::vector<u8>(rgb, rgb + 6), (std::vector<u8>{3, 2, 1, 6, 5, 4}));
  // The value is 0x801F. Blue 31 becomes 31 << 3 = 0xF8, in the first byte for BGR and in the last
  // for RGB.
  const u8 p1555[2] = {0x1F, 0x80};  // blue 31
  CColorConverter::convert_A1R5G5B5toBGR8(p1555, 1, out);
  EXPECT_EQ(std::vector<u8>(out, out + 3), (std::vector<u8>{0xF8, 0, 0}));
  CColorConverter::convert_A1R5G5B5toRGB8(p1555, 1, out);
  EXPECT_EQ(std::vector<u8>(out, out + 3), (std::vector<u8>{0, 0, 0xF8}));
  // Green 63 becomes 63 << 2 = 0xFC. It is the middle byte in both orders, so the two results are
  // the same.
  const u8 p565[2] = {0xE0, 0x07};  // green 63
  CColorConverter::convert_R5G6B5toRGB8(p565, 1, out);
  EXPECT_EQ(std::vector<u8>(out, out + 3), (std::vector<u8>{0, 0xFC, 0}));
  CColorConverter::convert_R5G6B5toBGR8(p565, 1, out);
  EXPECT_EQ(std::vector<u8>(out, out + 3), (std::vector<u8>{0, 0xFC, 0}));
}

TEST(ColorConverter, OneBitRowsSkipRestOfByteAndPadding) {
  // Width 3, two rows, one padding byte each; flipped output.
  const u8 in[] = {0xA0, 0xEE, 0x40, 0xEE};  // row0: 1 0 1, row1: 0 1 0
  // Only the top three bits of each data byte are pixels, 101 in 0xA0 and 010 in 0x40. The other
  // five bits and the 0xEE byte must be skipped, or the second row would start in the wrong place.
  s16 out[6] = {};
  CColorConverter::convert1BitTo16Bit(in, out, 3, 2, 1, true);
  // A 0 bit gives opaque black, with the alpha bit set, and not a value of 0.
  const u16 W = 0xFFFF, B = 0x8000;
  const u16 expected[6] = {B, W, B, W, B, W};  // row1 first
  for (int i = 0; i < 6; ++i) EXPECT_EQ(static_cast<u16>(out[i]), expected[i]) << i;
}

TEST(ColorConverter, PaletteRows) {
  // The entries have an alpha of 0, yet each converted pixel must have its alpha bit set: entry 1,
  // pure red, becomes 0xFC00.
  s32 palette[256] = {};
  palette[1] = 0x00FF0000;
  palette[2] = 0x000000FF;
  palette[15] = 0x0000FF00;
  {
    // 4-bit, width 3: high nibble first; the row ends on a high nibble.
    const u8 in[] = {0x12, 0xF0, 0x21, 0xF0};
    // The indices are 1, 2, 15 and then 2, 1, 15. The low nibble of each 0xF0 is unused, and the
    // second row must start at the next whole byte.
    s16 out[6] = {};
    CColorConverter::convert4BitTo16Bit(in, out, 3, 2, palette, 0, false);
    const u16 expected[6] = {0xFC00, 0x801F, 0x83E0, 0x801F, 0xFC00, 0x83E0};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(static_cast<u16>(out[i]), expected[i]) << i;
  }
  {
    // The last byte is row padding. Index 0 picks a black entry, which comes out as opaque black,
    // 0x8000.
    const u8 in[] = {1, 2, 0, 0xEE};
    s16 out[3] = {};
    CColorConverter::convert8BitTo16Bit(in, out, 3, 1, palette, 1, false);
    EXPECT_EQ(static_cast<u16>(out[0]), 0xFC00);
    EXPECT_EQ(static_cast<u16>(out[1]), 0x801F);
    EXPECT_EQ(static_cast<u16>(out[2]), 0x8000);
  }
}

TEST(ColorConverter, WideRowsWithPaddingAndFlip) {
  const u8 in24[] = {1, 2, 3, 0, 4, 5, 6, 0};  // two rows of one pixel, one pad byte
  u8 out24[6] = {};
  // The two flags act separately: the first reverses the row order, the second the bytes within a
  // pixel. With both set, 4 5 6 comes first and reads 6 5 4.
  CColorConverter::convert24BitTo24Bit(in24, out24, 1, 2, 1, true, true);
  EXPECT_EQ(std::vector<u8>(out24, out24 + 6), (std::vector<u8>{6, 5, 4, 3, 2, 1}));
  CColorConverter::convert24BitTo24Bit(in24, out24, 1, 2, 1, false, false);
  EXPECT_EQ(std::vector<u8>(out24, out24 + 6), (std::vector<u8>{1, 2, 3, 4, 5, 6}));

  const s32 in32[] = {0x11111111, 0x22222222};
  s32 out32[2] = {};
  CColorConverter::convert32BitTo32Bit(in32, out32, 1, 2, 0, true);
  EXPECT_EQ(out32[0], 0x22222222);
  EXPECT_EQ(out32[1], 0x11111111);

  const u16 in16[] = {0x1234, 0xAAAA, 0x5678};  // one pad unit (2 bytes) after each row
  s16 out16[2] = {};
  // The padding is given as 2 although the data are 16-bit units, since it counts bytes here. Were
  // it taken as units, the second row would be sought beyond 0x5678.
  CColorConverter::convert16BitTo16Bit(reinterpret_cast<const s16*>(in16), out16, 1, 2, 2, false);
  EXPECT_EQ(static_cast<u16>(out16[0]), 0x1234);
  EXPECT_EQ(static_cast<u16>(out16[1]), 0x5678);
}

}  // namespace
