/*
 * Checks the null driver's texture utilities (colour keys, normal maps and images cut from
 * textures) and the round trip of a material through XML attributes. No graphics device is
 * involved: a texture held in memory takes the place of a real one, lets the tests set and read
 * single texels, and counts locks, unlocks and mip rebuilds. The utilities work on it through the
 * ordinary lock and unlock interface, so the tests can see both the resulting texels and whether
 * access was balanced or refused.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "tests/engine/EngineIoTestSupport.h"
#include "engine/io/CAttributes.h"
#include "engine/io/IFileSystem.h"
#include "engine/io/IReadFile.h"
#include "engine/io/IWriteFile.h"
#include "engine/io/IXMLWriter.h"
#include "engine/video/drivers/CNullDriver.h"
#include "engine/video/materials/IMaterialRenderer.h"

using namespace vela;
using namespace vela::video;
using vela_io_test::CaptureLogger;

namespace {

// Texels in memory, lockable unless told otherwise.
class MemoryTexture : public ITexture {
 public:
  // The pitch is in bytes and includes padTexels extra texels per row, so code that takes width
  // times texel size for the row length lands in the wrong place. Formats below 8 bits per pixel
  // count as one byte.
  MemoryTexture(ECOLOR_FORMAT f, u32 w, u32 h, u32 padTexels = 0)
      : ITexture(L"mem"), Format(f), Size(w, h),
        Pitch((w + padTexels) * (getBitsPerPixelFromFormat(f) / 8 ? getBitsPerPixelFromFormat(f) / 8 : 1)),
        Data(Pitch * h, 0) {}
  void* lock(bool readOnly, u32) override {
    // A refused lock is not counted, so Locks equals Unlocks only if the caller skips unlock after
    // a null.
    if (FailLock) return nullptr;
    ++Locks;
    LastReadOnly = readOnly;
    return Data.data();
  }
  void unlock() override { ++Unlocks; }
  const core::dimension2d<u32>& getImageSize() const override { return Size; }
  const core::dimension2d<u32>& getSize() const override { return Size; }
  E_DRIVER_TYPE getDriverType() const override { return EDT_NULL; }
  ECOLOR_FORMAT getColorFormat() const override { return Format; }
  u32 getPitch() const override { return Pitch; }
  void rebuildMipMaps(const void*) override { ++MipRebuilds; }

  // The texel as a 32-bit value in the machine's byte order. Copying avoids reading the byte
  // buffer through a pointer of another type. The position is not checked, and the format must
  // have four bytes per texel.
  u32 word(u32 x, u32 y) const {
    u32 v;
    std::memcpy(&v, Data.data() + y * Pitch + x * 4, 4);
    return v;
  }
  void setWord(u32 x, u32 y, u32 v) { std::memcpy(Data.data() + y * Pitch + x * 4, &v, 4); }
  u16 half(u32 x, u32 y) const {
    u16 v;
    std::memcpy(&v, Data.data() + y * Pitch + x * 2, 2);
    return v;
  }
  void setHalf(u32 x, u32 y, u16 v) { std::memcpy(Data.data() + y * Pitch + x * 2, &v, 2); }

  ECOLOR_FORMAT Format;
  core::dimension2d<u32> Size;
  // Must stay declared before Data, whose size is computed from it; members are initialised in
  // declaration order.
  u32 Pitch;
  std::vector<u8> Data;
  bool FailLock = false;
  bool LastReadOnly = false;
  int Locks = 0, Unlocks = 0, MipRebuilds = 0;
};

class TextureUtilitiesTest : public ::testing::Test {
 protected:
  TextureUtilitiesTest() : driver(nullptr, core::dimension2du(16, 16)) {}
  CNullDriver driver;
};

}  // namespace

// A texel matches the key by colour alone, whatever its alpha or the key's. With the last argument
// true a match becomes 0 altogether; with false only its alpha is cleared. The key is given either
// as a colour or as the position of a texel that has it.
TEST_F(TextureUtilitiesTest, ColorKeyOn32And16BitTexels) {
  MemoryTexture t(ECF_RGBA8, 3, 2);
  t.setWord(0, 0, 0xFF102030);
  t.setWord(1, 0, 0x00102030);  // same colour, other alpha
  t.setWord(2, 0, 0xFF102031);
  t.setWord(0, 1, 0x80102030);
  driver.makeColorKeyTexture(&t, SColor(0xAA102030), true);
  EXPECT_EQ(t.word(0, 0), 0u);
  EXPECT_EQ(t.word(1, 0), 0u);
  EXPECT_EQ(t.word(2, 0), 0xFF102031u);
  EXPECT_EQ(t.word(0, 1), 0u);
  EXPECT_EQ(t.Locks, t.Unlocks);

  // Without zeroing the keyed texels keep their colour with alpha 0.
  t.setWord(0, 0, 0xFF102031);
  // The key is now the colour of texel (0, 0), 0x102031. Texel (2, 0) has it too, so both lose
  // their alpha.
  driver.makeColorKeyTexture(&t, core::vector2d<s32>(0, 0), false);
  EXPECT_EQ(t.word(0, 0), 0x00102031u);
  EXPECT_EQ(t.word(2, 0), 0x00102031u);
  EXPECT_EQ(t.word(1, 0), 0u);

  MemoryTexture s(ECF_A1R5G5B5, 2, 1);
  // Key red 255, green 0, blue 8: 5-bit (31, 0, 1).
  const u16 k = (31 << 10) | 1;
  s.setHalf(0, 0, 0x8000 | k);
  s.setHalf(1, 0, 0x8000 | (k + 1));
  // The key is reduced to 5 bits per channel before comparing: blue 8 >> 3 = 1, so it matches k,
  // 0x7C01. The neighbour with blue 2 keeps its alpha bit.
  driver.makeColorKeyTexture(&s, SColor(255, 255, 0, 8), false);
  EXPECT_EQ(s.half(0, 0), k);
  EXPECT_EQ(s.half(1, 0), 0x8000 | (k + 1));
  driver.makeColorKeyTexture(&s, core::vector2d<s32>(1, 0), true);
  EXPECT_EQ(s.half(1, 0), 0u);
}

TEST_F(TextureUtilitiesTest, UnsupportedFormatsAndFailedLocks) {
  CaptureLogger log;
  MemoryTexture rgb(ECF_RGB8, 2, 2);
  // Any non-zero fill will do; it makes a stray write show up in the comparison below.
  rgb.Data.assign(rgb.Data.size(), 7);
  driver.makeNormalMapTexture(&rgb, 1.f);
  EXPECT_TRUE(log.contains("Error: Unsupported texture color format for making normal map."));
  driver.makeColorKeyTexture(&rgb, SColor(0), true);
  EXPECT_TRUE(log.contains("Error: Unsupported texture color format for making color key channel."));
  // The format must be rejected before the texture is locked at all.
  EXPECT_EQ(rgb.Locks, 0);
  EXPECT_EQ(rgb.Data, std::vector<u8>(rgb.Data.size(), 7));

  MemoryTexture locked(ECF_RGBA8, 2, 2);
  locked.FailLock = true;
  driver.makeNormalMapTexture(&locked, 1.f);
  EXPECT_TRUE(log.contains("Could not lock texture for making normal map."));
  driver.makeColorKeyTexture(&locked, SColor(0), true);
  EXPECT_TRUE(log.contains("Could not lock texture for making color key channel."));
  EXPECT_EQ(driver.createImage(&locked, core::vector2d<s32>(0, 0), core::dimension2du(2, 2)), nullptr);

  // A key pixel outside the texture names no texel.
  MemoryTexture small(ECF_RGBA8, 2, 2);
  // Cleared so that a line found afterwards must come from the call below.
  log.Lines.clear();
  driver.makeColorKeyTexture(&small, core::vector2d<s32>(5, 0), true);
  EXPECT_EQ(small.Locks, 0);
  EXPECT_FALSE(log.Lines.empty());
  // These two calls have nothing to check but that they return when given no texture.
  driver.makeColorKeyTexture(nullptr, SColor(0), true);
  driver.makeNormalMapTexture(nullptr, 1.f);
  EXPECT_EQ(driver.createImage(static_cast<ITexture*>(nullptr), core::vector2d<s32>(0, 0), core::dimension2du(1, 1)),
            nullptr);
}

TEST_F(TextureUtilitiesTest, NormalMapOfAHeightRamp) {
  // Heights rise by 10 per column in red (bits 16-23); 4 x 4 texels.
  MemoryTexture t(ECF_RGBA8, 4, 4);
  for (u32 y = 0; y < 4; ++y)
    for (u32 x = 0; x < 4; ++x) t.setWord(x, y, (10u * x) << 16);
  // Each result keeps the old height in the alpha byte and stores the normal as X, Z, Y from bit
  // 16 down. Column 1 has heights 0 and 20 beside it, so the cross product is (-40, 4, 0).
  // Normalised and mapped to bytes this is X 0, Y 140, Z 127, and the texel is 0x0A007F8C.
  driver.makeNormalMapTexture(&t, 255.f);  // a = 1
  EXPECT_EQ(t.MipRebuilds, 1);
  auto expected = [](f32 left, f32 right) {
    // below - above = (0, 0, -2); left - right = (-2, left - right, 0) with hh = vh = 1.
    core::vector3df n = core::vector3df(0, 0, -2).crossProduct(core::vector3df(-2, left - right, 0));
    n.normalize();
    // Maps -1..1 to 0..255 and cuts off the fraction, so a component of 0 gives 127 and not 128.
    auto b = [](f32 c) { return static_cast<u32>((c * 0.5f + 0.5f) * 255.f); };
    return (b(n.X) << 16) | (b(n.Z) << 8) | b(n.Y);
  };
  for (u32 y = 0; y < 4; ++y) {
    // Inner columns see heights x - 1 and x + 1; the edges wrap around.
    EXPECT_EQ(t.word(1, y), (10u << 24) | expected(0, 20)) << y;
    EXPECT_EQ(t.word(2, y), (20u << 24) | expected(10, 30)) << y;
    EXPECT_EQ(t.word(0, y), (0u << 24) | expected(30, 10)) << y;
    EXPECT_EQ(t.word(3, y), (30u << 24) | expected(20, 0)) << y;
  }

  // 16-bit: a flat map gives the up normal (0.5, 1, 0.5) in every texel, alpha set.
  MemoryTexture s(ECF_A1R5G5B5, 2, 2);
  for (u32 y = 0; y < 2; ++y)
    for (u32 x = 0; x < 2; ++x) s.setHalf(x, y, (3 << 10) | (3 << 5) | 3);
  driver.makeNormalMapTexture(&s, 1.f);
  // X and Z are 127 >> 3 = 15 and Y is 255 >> 3 = 31, which with the alpha bit makes 0xBDFF.
  const u16 up = static_cast<u16>(0x8000 | ((127u >> 3) << 10) | ((127u >> 3) << 5) | (255u >> 3));
  for (u32 y = 0; y < 2; ++y)
    for (u32 x = 0; x < 2; ++x) EXPECT_EQ(s.half(x, y), up) << x << " " << y;
}

TEST_F(TextureUtilitiesTest, ImagesOfClampedRegions) {
  // Texel (x, y) carries y * 4 + x + 1 in its top byte, 1 to 12, so a single byte tells which
  // texel was copied.
  MemoryTexture t(ECF_RGBA8, 4, 3, 2);  // rows padded by two texels
  for (u32 y = 0; y < 3; ++y)
    for (u32 x = 0; x < 4; ++x) t.setWord(x, y, 0x01000000u * (y * 4 + x + 1));
  IImage* whole = driver.createImage(&t, core::vector2d<s32>(0, 0), core::dimension2du(4, 3));
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(whole->getDimension(), core::dimension2du(4, 3));
  EXPECT_EQ(whole->getColorFormat(), ECF_RGBA8);
  EXPECT_TRUE(t.LastReadOnly);
  EXPECT_EQ(t.Locks, t.Unlocks);
  const u8* px = static_cast<const u8*>(whole->lock());
  // The index assumes rows of 4 texels without padding: the image must not inherit the texture's
  // 24-byte pitch.
  EXPECT_EQ(px[(2 * 4 + 3) * 4 + 3], 12);
  whole->unlock();
  whole->drop();

  // A requested region, the size expected after clamping and the number of its first texel. {2, 1,
  // 9, 9} is cut to 2 x 2 and starts at 1 * 4 + 2 + 1 = 7. A negative position is moved to 0
  // without shrinking the size. An outW of 0 means that no image is returned.
  const struct {
    s32 x, y;
    u32 w, h;
    u32 outW, outH;
    u8 first;
  } cases[] = {
      {1, 1, 2, 2, 2, 2, 6}, {2, 1, 9, 9, 2, 2, 7}, {-3, -1, 2, 1, 2, 1, 1}, {9, 9, 2, 2, 0, 0, 0},
  };
  for (const auto& c : cases) {
    IImage* img = driver.createImage(&t, core::vector2d<s32>(c.x, c.y), core::dimension2du(c.w, c.h));
    if (!c.outW) {
      EXPECT_EQ(img, nullptr);
      continue;
    }
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->getDimension(), core::dimension2du(c.outW, c.outH));
    EXPECT_EQ(static_cast<const u8*>(img->lock())[3], c.first);
    img->unlock();
    img->drop();
  }
}

TEST(MaterialAttributesXml, EveryFieldOfEveryLayerRoundTrips) {
  io::IFileSystem* fs = io::createFileSystem();
  CNullDriver driver(fs, core::dimension2du(16, 16));
  // Adds one renderer for each built-in type name, up to the null that ends the table. The local
  // reference is dropped at once, leaving the driver to hold them.
  for (u32 i = 0; sBuiltInMaterialTypeNames[i]; ++i) {
    IMaterialRenderer* r = new IMaterialRenderer();
    driver.addMaterialRenderer(r);
    r->drop();
  }
  SMaterial m;
  m.MaterialType = EMT_LIGHTMAP_ADD;
  // The colour channels run from 1 to 16 without repeating, so two swapped channels or colours
  // could not go unnoticed in the final comparison.
  m.AmbientColor = SColor(1, 2, 3, 4);
  m.DiffuseColor = SColor(5, 6, 7, 8);
  m.EmissiveColor = SColor(9, 10, 11, 12);
  m.SpecularColor = SColor(13, 14, 15, 16);
  m.Shininess = 3.5f;
  m.MaterialTypeParam = 0.25f;
  m.MaterialTypeParam2 = 0.75f;
  m.Wireframe = true;
  m.GouraudShading = false;
  m.Lighting = false;
  m.ZWriteEnable = false;
  m.ZBuffer = 5;
  m.BackfaceCulling = false;
  m.FrontfaceCulling = true;
  m.FogEnable = true;
  m.NormalizeNormals = true;
  m.AntiAliasing = 3;
  m.ColorMask = 0x5;
  for (u32 i = 0; i < MATERIAL_MAX_TEXTURES; ++i) {
    SMaterialLayer& l = m.TextureLayer[i];
    l.BilinearFilter = i % 2 == 0;
    l.TrilinearFilter = i % 3 == 0;
    l.AnisotropicFilter = static_cast<u8>(i * 3);
    l.TextureWrapU = static_cast<u8>(i % 8);
    l.TextureWrapV = static_cast<u8>((i + 3) % 8);
    // Starts at -4 so that negative values are covered too.
    l.LODBias = static_cast<s8>(static_cast<int>(i) - 4);
  }
  ITexture* tex = driver.addTexture(core::dimension2du(2, 2), L"layer5");
  m.setTexture(4, tex);

  io::IAttributes* a = driver.createAttributesFromMaterial(m);
  // Both memory files work directly on this buffer, so it has to outlive them.
  std::vector<char> buffer(1 << 16);
  io::IWriteFile* wf = fs->createMemoryWriteFile(buffer.data(), static_cast<s32>(buffer.size()), L"m.xml", false);
  io::IXMLWriter* w = fs->createXMLWriter(wf);
  w->writeXMLHeader();
  a->write(w);
  // The length must be taken before the file is dropped. The reader is given just these bytes and
  // not the zeros that follow.
  const s32 written = static_cast<s32>(wf->getPos());
  w->drop();
  wf->drop();
  a->drop();

  io::IReadFile* rf = fs->createMemoryReadFile(buffer.data(), written, L"m.xml", false);
  io::IXMLReaderW* r = fs->createXMLReader(rf);
  io::IAttributes* back = fs->createEmptyAttributes(&driver);
  // Moves the reader onto the opening attributes element, where the read below begins. The loop
  // also ends when the input runs out.
  while (r->read() && !(r->getNodeType() == io::XmlNodeType::Element && !std::wcscmp(r->getNodeName(), L"attributes"))) {
  }
  ASSERT_TRUE(back->read(r, true));
  SMaterial out;
  driver.fillMaterialStructureFromAttributes(out, back);
  EXPECT_EQ(out, m);
  // The same object is expected and not merely an equal one, although only text passed between the
  // two materials.
  EXPECT_EQ(out.getTexture(4), tex);
  back->drop();
  r->drop();
  rf->drop();
  fs->drop();
}
