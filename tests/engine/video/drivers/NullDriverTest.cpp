/*
 * Exercises the null video driver, which draws nothing but still keeps books on textures, material
 * renderers, lights, primitive counts and creation flags. Most tests run on a fixture with a 640 x
 * 480 driver and a real file system; a small derived class opens protected state for the rest. The
 * texture tests form the core: they add, rename and remove textures, then compare lookup by name
 * and by index with what the test itself expects. Reference counts are checked along the way, so a
 * test grabs a texture before removing it and drops it afterwards. The last tests turn materials
 * into attributes and back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>
#include <string>
#include <vector>

#include "tests/engine/EngineIoTestSupport.h"
#include "engine/io/IAttributes.h"
#include "engine/io/IFileSystem.h"
#include "engine/scene/meshes/CMeshBuffer.h"
#include "engine/video/images/CImage.h"
#include "engine/video/drivers/CNullDriver.h"

using namespace vela;
using namespace vela::video;
using vela_io_test::CaptureLogger;
using vela_io_test::TempDir;

namespace {

// The driver is created with the file system, so TearDown lets go of the driver first. Both
// pointers are owned references, and a new driver for each test keeps textures and renderers from
// carrying over.
class NullDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs = io::createFileSystem();
    driver = createNullDriver(fs, core::dimension2du(640, 480));
  }
  void TearDown() override {
    driver->drop();
    fs->drop();
  }
  io::IFileSystem* fs = nullptr;
  CNullDriver* driver = nullptr;
};

// Exposes the bookkeeping a derived driver sees.
class OpenNullDriver : public CNullDriver {
 public:
  // Built without a file system and without the 24 material renderers that createNullDriver's
  // result has, so the renderer test can fill the list from index 0.
  OpenNullDriver() : CNullDriver(nullptr, core::dimension2du(10, 10)) {}
  u32 flags() const { return TextureCreationFlags; }
  // Lists a finished texture object directly, which lets a test put the same texture in the list
  // twice.
  void list(ITexture* texture) { CNullDriver::addTexture(texture); }
};

TEST_F(NullDriverTest, IdentityAndFixedAnswers) {
  EXPECT_STREQ(driver->getName(), L"Pelquard NullDevice");
  EXPECT_STREQ(driver->getVendorInfo().c_str(), "Not available on this driver.");
  EXPECT_STREQ(driver->getRendererInfo().c_str(), "No render info available: NullDriver");
  EXPECT_EQ(driver->getDriverType(), EDT_NULL);
  EXPECT_EQ(driver->getColorFormat(), ECF_R5G6B5);
  EXPECT_EQ(driver->getMaximalPrimitiveCount(), 0xFFFFFFFFu);
  EXPECT_EQ(driver->getMaximalDynamicLightAmount(), 0u);
  EXPECT_EQ(driver->getMaxTextureSize(), core::dimension2du(65536, 65536));
  EXPECT_EQ(driver->getViewPort(), core::recti(0, 0, 640, 480));
  EXPECT_EQ(driver->getImageLoaderCount(), 4u);
  EXPECT_EQ(driver->getImageWriterCount(), 4u);
  // Indices run from 0 to 3, so 4 is the first one past the end and gives null.
  EXPECT_EQ(driver->getImageLoader(4), nullptr);
  EXPECT_NE(driver->getMeshManipulator(), nullptr);
  EXPECT_EQ(driver->getGPUProgrammingServices(), static_cast<IGPUProgrammingServices*>(driver));
  for (u32 f = 0; f < EVDF_COUNT; ++f) EXPECT_FALSE(driver->queryFeature(static_cast<E_VIDEO_DRIVER_FEATURE>(f)));
  // The logger has to exist before the call whose message it is to catch.
  CaptureLogger log;
  EXPECT_EQ(driver->getGPUProgrammingServices()->addShaderMaterial("", "", nullptr, EMT_SOLID, 0), -1);
  EXPECT_TRUE(log.contains("Shader materials not implemented yet in this driver, sorry."));
}

TEST_F(NullDriverTest, MaterialRendererNames) {
  ASSERT_EQ(driver->getMaterialRendererCount(), 24u);
  for (u32 i = 0; i < 24; ++i) EXPECT_STREQ(driver->getMaterialRendererName(i), sBuiltInMaterialTypeNames[i]);
  EXPECT_EQ(driver->getMaterialRendererName(24), nullptr);
  // The renderer stands for a transparent type by its place in the list, but in this driver it
  // reports itself as not transparent.
  EXPECT_FALSE(driver->getMaterialRenderer(EMT_TRANSPARENT_ADD_COLOR)->isTransparent());

  // A fresh driver with 17 renderers names the next "normalmap_solid"; past 23 names stay empty.
  OpenNullDriver d;
  IMaterialRenderer* r = new IMaterialRenderer();
  // These take indices 0 to 16 under a given name, so the next one lands on 17 and gets the
  // built-in name of that index.
  for (int i = 0; i < 17; ++i) d.addMaterialRenderer(r, "x");
  EXPECT_EQ(d.addMaterialRenderer(r), 17);
  EXPECT_STREQ(d.getMaterialRendererName(17), "normalmap_solid");
  // Fills indices 18 to 23, the last that have a built-in name.
  for (int i = 18; i < 24; ++i) d.addMaterialRenderer(r);
  EXPECT_EQ(d.addMaterialRenderer(r), 24);
  EXPECT_STREQ(d.getMaterialRendererName(24), "");
  EXPECT_EQ(d.addMaterialRenderer(nullptr), -1);
  d.setMaterialRendererName(23, "mine");
  // Renaming has no effect on the first 24 indices; from 24 on the new name is taken.
  EXPECT_STREQ(d.getMaterialRendererName(23), "onetexture_blend");
  d.setMaterialRendererName(24, "mine");
  EXPECT_STREQ(d.getMaterialRendererName(24), "mine");
  // The driver holds one reference for each time the renderer was added, 17 + 1 + 6 + 1 = 25, and
  // the test holds one. The null renderer added nothing.
  EXPECT_EQ(r->getReferenceCount(), 26);
  r->drop();
}

TEST(NullDriverFlags, TextureCreationFlagGroup) {
  OpenNullDriver d;
  // The default is 32 bit (0x02) with mip maps (0x10).
  EXPECT_EQ(d.flags(), 0x12u);
  d.setTextureCreationFlag(ETCF_ALWAYS_16_BIT, true);
  // The bit-depth flags exclude one another: turning on 16 bit sets 0x01 and clears 0x02, while
  // the mip map bit stays. Turning on 32 bit below reverses this.
  EXPECT_EQ(d.flags(), 0x11u);
  d.setTextureCreationFlag(ETCF_ALWAYS_32_BIT, true);
  EXPECT_EQ(d.flags(), 0x12u);
  EXPECT_FALSE(d.getTextureCreationFlag(ETCF_ALWAYS_16_BIT));
  d.setTextureCreationFlag(ETCF_CREATE_MIP_MAPS, false);
  EXPECT_EQ(d.flags(), 0x02u);
  d.setTextureCreationFlag(ETCF_NO_ALPHA_CHANNEL, true);
  // The alpha flag lies outside that group, so it adds 0x20 and leaves the 32 bit flag set.
  EXPECT_EQ(d.flags(), 0x22u);
}

TEST_F(NullDriverTest, TextureNameKeysOrderAndLookup) {
  CImage* img = new CImage(ECF_A1R5G5B5, core::dimension2du(2, 2));
  // The three are added in the reverse of their sorted order, so the index checks below cannot
  // pass by order of adding.
  ITexture* b = driver->addTexture(L"Tex\\B.png", img);
  ITexture* ab = driver->addTexture(L"tex/ab", img);
  ITexture* a = driver->addTexture(L"tex/a", img);
  // An empty name or a null image is refused without an entry; the count below is still 3.
  EXPECT_EQ(driver->addTexture(L"", img), nullptr);
  EXPECT_EQ(driver->addTexture(L"n", static_cast<IImage*>(nullptr)), nullptr);
  img->drop();
  ASSERT_EQ(driver->getTextureCount(), 3u);
  EXPECT_EQ(driver->getTextureByIndex(0), a);  // a prefix sorts first
  EXPECT_EQ(driver->getTextureByIndex(1), ab);
  EXPECT_EQ(driver->getTextureByIndex(2), b);
  EXPECT_EQ(driver->getTextureByIndex(3), nullptr);
  // Lookup folds case and turns backslashes into slashes on both sides, then needs the whole key
  // to match: "tex/b" is just a prefix of "tex/b.png" and finds nothing.
  EXPECT_EQ(driver->findTexture(L"TEX/b.PNG"), b);
  EXPECT_EQ(driver->findTexture(L"tex\\AB"), ab);
  EXPECT_EQ(driver->findTexture(L"tex/b"), nullptr);
  EXPECT_EQ(driver->findTexture(L"tex/b.pngx"), nullptr);
  EXPECT_EQ(driver->findTexture(L"tex/c.png"), nullptr);
  // The texture keeps the spelling it was given next to the folded key used for sorting and
  // lookup.
  EXPECT_EQ(b->getName().getPath(), io::path(L"Tex\\B.png"));
  EXPECT_EQ(b->getName().getInternalName(), io::path(L"tex/b.png"));

  driver->renameTexture(b, L"0first");
  // A rename has to move the entry as well: "0first" sorts before "tex/a", so b goes from index 2
  // to 0.
  EXPECT_EQ(driver->getTextureByIndex(0), b);

  // removeTexture drops the driver's reference and the entry together.
  ab->grab();
  driver->removeTexture(ab);
  EXPECT_EQ(driver->getTextureCount(), 2u);
  EXPECT_EQ(driver->findTexture(L"tex/ab"), nullptr);
  EXPECT_EQ(ab->getReferenceCount(), 1);
  ab->drop();

  ITexture* sized = driver->addTexture(core::dimension2du(4, 4), L"sized", ECF_RGBA8);
  ASSERT_NE(sized, nullptr);
  EXPECT_EQ(sized->getDriverType(), EDT_NULL);
  driver->removeAllTextures();
  EXPECT_EQ(driver->getTextureCount(), 0u);
}

// Removing textures in any order (names that share a prefix, a renamed one)
// takes out exactly the texture removed, with the driver's reference; a
// texture no longer in the list changes nothing.
TEST_F(NullDriverTest, RemovingTexturesInAnyOrderTakesOutExactlyThem) {
  CImage* img = new CImage(ECF_A1R5G5B5, core::dimension2du(2, 2));
  std::vector<ITexture*> textures;
  for (int i = 0; i < 40; ++i) {
    // The first ten are "t0" to "t9"; later ones put the last digit before the number, so 13
    // becomes "t313" and 31 becomes "t131". Thus "t1" is a prefix of "t111", "t121" and "t131".
    const std::wstring name = L"t" + std::to_wstring(i % 10) + (i >= 10 ? std::to_wstring(i) : L"");
    textures.push_back(driver->addTexture(io::path(name.c_str()), img));
    ASSERT_NE(textures.back(), nullptr) << i;
  }
  img->drop();
  // The new name sorts between "t3" and "t313", away from the old place of "t7"; number 7 is
  // removed later, when a search by the old key would miss it.
  driver->renameTexture(textures[7], L"t30b");
  const u32 order[] = {13, 0, 39, 7, 25, 1, 38, 20, 9, 30, 2, 14};
  std::vector<ITexture*> left = textures;
  for (u32 index : order) {
    ITexture* t = textures[index];
    SCOPED_TRACE(index);
    // The test's own reference keeps the texture alive, so its count can be read after the driver
    // lets go.
    t->grab();
    const s32 references = t->getReferenceCount();
    driver->removeTexture(t);
    EXPECT_EQ(t->getReferenceCount(), references - 1);
    left.erase(std::find(left.begin(), left.end(), t));
    // A second removal finds no entry and must not take another reference, which here would be the
    // test's own.
    driver->removeTexture(t);
    EXPECT_EQ(t->getReferenceCount(), references - 1);
    t->drop();
    ASSERT_EQ(driver->getTextureCount(), left.size());
    std::vector<ITexture*> listed;
    for (u32 i = 0; i < driver->getTextureCount(); ++i) listed.push_back(driver->getTextureByIndex(i));
    // Both lists are sorted by pointer, so this compares which textures are held and leaves their
    // order in the index to other tests.
    std::sort(listed.begin(), listed.end());
    std::vector<ITexture*> expected = left;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed, expected);
  }
  EXPECT_EQ(driver->findTexture(L"t30b"), nullptr);
  // Number 31 was not removed, and its name still finds it after the twelve removals around it.
  EXPECT_EQ(driver->findTexture(L"t131"), textures[31]);
}

// Thousands of adds, removes and renames in a fixed pseudo-random mix, with
// names that repeat, differ in case or are prefixes of others: after each step
// every name finds the texture added first under it (or nothing), and the
// index lists exactly the textures held, in name-key order (equal names in the
// order of adding; a rename counts as adding).
TEST_F(NullDriverTest, ManyAddsRemovesAndRenamesKeepNameAndIndexLookups) {
  // The test's own model of a listed texture. The order value decides between equal keys: the
  // lowest one is the texture a lookup must return.
  struct Held {
    ITexture* texture;
    std::wstring key;
    int order;
  };
  std::vector<Held> held;
  int order = 0;
  u32 seed = 12345;
  // Unsigned arithmetic wraps, so the sequence is the same on each run. The upper 16 bits are used
  // because the low bits of such a generator repeat after short periods. The range must not be
  // zero.
  auto next = [&seed](u32 range) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % range;
  };
  // Both spellings of a number fold to one key: "Tex/N5" and "tex\n5", with a backslash, give
  // "tex/n5". With 400 numbers, repeated names come up often.
  auto nameOf = [](u32 n, bool upper) { return (upper ? L"Tex/N" : L"tex\\n") + std::to_wstring(n); };
  // Repeats the driver's folding rule independently; if the driver's keys change, this has to
  // change with them.
  auto keyOf = [](std::wstring name) {
    for (wchar_t& c : name) c = c == L'\\' ? L'/' : static_cast<wchar_t>(std::towlower(c));
    return name;
  };
  // A plain scan over the model, slow but simple enough to serve as the expected answer for
  // findTexture.
  auto firstWithKey = [&](const std::wstring& key) -> ITexture* {
    const Held* best = nullptr;
    for (const Held& h : held)
      if (h.key == key && (!best || h.order < best->order)) best = &h;
    return best ? best->texture : nullptr;
  };
  CImage* img = new CImage(ECF_A1R5G5B5, core::dimension2du(1, 1));
  for (int step = 0; step < 3000; ++step) {
    SCOPED_TRACE(step);
    const u32 what = next(10);
    std::wstring touched;
    // Of ten values, five add, four remove and one renames. An empty list forces an add, which
    // also keeps the calls to next below from getting a range of zero.
    if (what < 5 || held.empty()) {
      const std::wstring name = nameOf(next(400), next(2) == 0);
      ITexture* t = driver->addTexture(io::path(name.c_str()), img);
      ASSERT_NE(t, nullptr);
      held.push_back({t, keyOf(name), order++});
      touched = held.back().key;
    } else if (what < 9) {
      const size_t i = next(static_cast<u32>(held.size()));
      ITexture* t = held[i].texture;
      // Copied before the entry is erased, since the lookup after the step still needs the key.
      touched = held[i].key;
      t->grab();
      driver->removeTexture(t);
      // Each texture is listed once here, so just the test's reference is left and the drop frees
      // the texture.
      EXPECT_EQ(t->getReferenceCount(), 1);
      t->drop();
      held.erase(held.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      const size_t i = next(static_cast<u32>(held.size()));
      const std::wstring name = nameOf(next(400), true);
      // The old key, so the check after the step shows that the old name now finds the next holder
      // or nothing. The new name is checked right here.
      touched = held[i].key;
      driver->renameTexture(held[i].texture, io::path(name.c_str()));
      held[i].key = keyOf(name);
      // A fresh order value puts the renamed texture behind others with the same key, even if it
      // was added before them.
      held[i].order = order++;
      EXPECT_EQ(driver->findTexture(io::path(name.c_str())), firstWithKey(held[i].key));
    }
    ASSERT_EQ(driver->getTextureCount(), held.size());
    EXPECT_EQ(driver->findTexture(io::path(touched.c_str())), firstWithKey(touched));
    // The full comparison is costly, so it runs on step 0 and then on each 250th step, twelve
    // times in all.
    if (step % 250 != 0) continue;
    std::vector<Held> sorted = held;
    std::sort(sorted.begin(), sorted.end(), [](const Held& a, const Held& b) {
      return a.key != b.key ? a.key < b.key : a.order < b.order;
    });
    for (u32 i = 0; i < sorted.size(); ++i) ASSERT_EQ(driver->getTextureByIndex(i), sorted[i].texture) << i;
    EXPECT_EQ(driver->getTextureByIndex(static_cast<u32>(sorted.size())), nullptr);
    // Covers names that are not held as well, for which the model gives null.
    for (u32 n = 0; n < 400; ++n) {
      const std::wstring key = keyOf(nameOf(n, false));
      ASSERT_EQ(driver->findTexture(io::path(key.c_str())), firstWithKey(key)) << n;
    }
  }
  img->drop();
  driver->removeAllTextures();
  EXPECT_EQ(driver->getTextureCount(), 0u);
  EXPECT_EQ(driver->findTexture(L"tex/n1"), nullptr);
}

// A texture listed twice is found once by name, shows at both indices and
// leaves with both entries and both references.
TEST(NullDriverTextureList, TextureListedTwiceLeavesWithBothEntries) {
  OpenNullDriver driver;
  CImage* img = new CImage(ECF_A1R5G5B5, core::dimension2du(1, 1));
  ITexture* t = driver.addTexture(L"twice", img);
  ITexture* other = driver.addTexture(L"other", img);
  img->drop();
  ASSERT_TRUE(t && other);
  driver.list(t);
  t->grab();
  // Two references come from the two list entries and one from the grab above.
  EXPECT_EQ(t->getReferenceCount(), 3);
  ASSERT_EQ(driver.getTextureCount(), 3u);
  EXPECT_EQ(driver.getTextureByIndex(0), other);
  EXPECT_EQ(driver.getTextureByIndex(1), t);
  EXPECT_EQ(driver.getTextureByIndex(2), t);
  EXPECT_EQ(driver.findTexture(L"TWICE"), t);
  driver.renameTexture(t, L"a");
  // Both entries move with the rename: "a" sorts before "other", which is pushed from index 0 to
  // 2.
  EXPECT_EQ(driver.getTextureByIndex(1), t);
  EXPECT_EQ(driver.getTextureByIndex(2), other);
  driver.removeTexture(t);
  // One call takes the count from 3 to 1.
  EXPECT_EQ(t->getReferenceCount(), 1);
  EXPECT_EQ(driver.getTextureCount(), 1u);
  EXPECT_EQ(driver.findTexture(L"a"), nullptr);
  EXPECT_EQ(driver.getTextureByIndex(0), other);
  t->drop();
}

TEST_F(NullDriverTest, TexturesFromFilesKeyByLowerCaseAndOpenByGivenName) {
  TempDir dir;
  CImage* img = new CImage(ECF_RGB8, core::dimension2du(3, 2));
  img->fill(SColor(255, 10, 20, 30));
  const io::path mixed = dir.wide("Mixed.BMP");
  ASSERT_TRUE(driver->writeImageToFile(img, mixed));
  // Content detection: a BMP behind a name no loader claims by extension.
  ASSERT_TRUE(driver->writeImageToFile(img, dir.wide("pic.bmp")));
  // With the extension gone, the loader has to be chosen by the file's contents.
  std::rename(dir.file("pic.bmp").c_str(), dir.file("pic.data").c_str());
  img->drop();

  CaptureLogger log;
  ITexture* t = driver->getTexture(mixed);
  ASSERT_NE(t, nullptr) << "a file with upper-case letters opens by its own name";
  EXPECT_TRUE(log.contains("Loaded texture"));
  // Other spellings fold to the same key, so they return the texture already loaded and the count
  // stays at 1, whether or not the disk's file names are case-sensitive.
  EXPECT_EQ(driver->getTexture(dir.wide("mixed.bmp")), t);
  EXPECT_EQ(driver->getTexture(dir.wide("MIXED.bmp")), t);
  EXPECT_EQ(driver->getTextureCount(), 1u);

  IImage* byContent = driver->createImageFromFile(dir.wide("pic.data"));
  ASSERT_NE(byContent, nullptr);
  EXPECT_EQ(byContent->getDimension(), core::dimension2du(3, 2));
  // The image belongs to the caller and is not entered in the texture list.
  byContent->drop();

  EXPECT_EQ(driver->getTexture(dir.wide("missing.png")), nullptr);
  EXPECT_TRUE(log.contains("Could not open file of texture"));
  // The cast picks the overload that takes an open file, as a bare null would not say which one is
  // meant.
  EXPECT_EQ(driver->getTexture(static_cast<io::IReadFile*>(nullptr)), nullptr);
}

TEST_F(NullDriverTest, OverrideMaterialApply) {
  // A reference to the driver's own object, so the edits below change it in place.
  SOverrideMaterial& o = driver->getOverrideMaterial();
  o.Material.Wireframe = true;
  o.Material.Lighting = false;
  o.Material.ZBuffer = ECFN_ALWAYS;
  o.Material.TextureLayer[0].BilinearFilter = false;
  o.Material.TextureLayer[1].BilinearFilter = false;
  o.EnableFlags = 0xFFFFFFFFu;
  SMaterial m;
  o.apply(m);  // disabled: nothing changes
  EXPECT_EQ(m, SMaterial());
  o.Enabled = true;
  // Three bits are set while Lighting keeps its differing value in the override material, which
  // shows that a field without its bit is not copied.
  o.EnableFlags = EMF_WIREFRAME | EMF_ZBUFFER | EMF_BILINEAR_FILTER;
  o.apply(m);
  EXPECT_TRUE(m.Wireframe);
  EXPECT_TRUE(m.Lighting);  // bit not set
  EXPECT_EQ(m.ZBuffer, ECFN_ALWAYS);
  EXPECT_FALSE(m.TextureLayer[0].BilinearFilter);
  EXPECT_TRUE(m.TextureLayer[1].BilinearFilter);  // layer 0 only
}

TEST_F(NullDriverTest, LightsResizeAndPrimitiveCounting) {
  SLight l;
  l.Radius = 5.f;
  EXPECT_EQ(driver->addDynamicLight(l), 0);
  EXPECT_EQ(driver->getDynamicLight(0).Radius, 5.f);
  EXPECT_EQ(driver->getDynamicLight(7).Radius, 100.f);  // default light past the count
  driver->deleteAllDynamicLights();
  EXPECT_EQ(driver->getDynamicLightCount(), 0u);

  driver->OnResize(core::dimension2du(800, 600));
  EXPECT_EQ(driver->getViewPort(), core::recti(0, 0, 800, 600));
  EXPECT_EQ(driver->getScreenSize(), core::dimension2du(800, 600));

  driver->beginScene();
  driver->draw3DBox(core::aabbox3df(0, 0, 0, 1, 1, 1));
  driver->draw3DTriangle(core::triangle3df(core::vector3df(0, 0, 0), core::vector3df(1, 0, 0), core::vector3df(0, 1, 0)));
  scene::SMeshBuffer* mb = new scene::SMeshBuffer();
  mb->Vertices.set_used(3);
  // The indices 0, 1, 2, 0, 1, 2 make two triangles from three vertices, so the count follows the
  // indices and not the vertices.
  for (u16 i = 0; i < 6; ++i) mb->Indices.push_back(i % 3);
  driver->drawMeshBuffer(mb);
  driver->endScene();
  // Twelve triangles for the box, one for the single triangle and 6 / 3 = 2 for the mesh buffer.
  EXPECT_EQ(driver->getPrimitiveCountDrawn(0), 12u + 1u + 2u);

  // Hardware links need hints and enough vertices; the null driver makes none.
  EXPECT_FALSE(driver->isHardwareBufferRecommended(mb));
  mb->setHardwareMappingHint(scene::EHM_STATIC);
  mb->Vertices.set_used(499);
  // With the hint set, the vertex count decides: 499 is too few and 500 is enough.
  EXPECT_FALSE(driver->isHardwareBufferRecommended(mb));
  mb->Vertices.set_used(500);
  EXPECT_TRUE(driver->isHardwareBufferRecommended(mb));
  EXPECT_EQ(driver->getBufferLink(mb), nullptr);
  mb->drop();
}

}  // namespace

namespace {

TEST_F(NullDriverTest, MaterialAttributesRoundTrip) {
  ITexture* t = driver->addTexture(core::dimension2du(2, 2), L"layer2");
  SMaterial m;
  m.MaterialType = EMT_TRANSPARENT_ALPHA_CHANNEL;
  m.DiffuseColor = SColor(10, 20, 30, 40);
  m.Shininess = 12.5f;
  // Layers count from 0 here but from 1 in the attribute names, so this is layer 2 there, and
  // TextureLayer[3] is written as "TextureWrapU4".
  m.setTexture(1, t);
  m.Wireframe = true;
  m.ZBuffer = ECFN_ALWAYS;
  m.ColorMask = ECP_RED;
  m.TextureLayer[3].TextureWrapU = ETC_MIRROR;
  m.TextureLayer[3].LODBias = -2;
  m.TextureLayer[5].TrilinearFilter = true;
  io::IAttributes* a = driver->createAttributesFromMaterial(m);
  ASSERT_NE(a, nullptr);
  EXPECT_STREQ(a->getAttributeName(0), "Type");
  EXPECT_STREQ(a->getAttributeAsEnumeration("Type"), "trans_alphach");
  EXPECT_STREQ(a->getAttributeName(8), "Texture1");
  EXPECT_STREQ(a->getAttributeAsEnumeration("TextureWrapU4"), "texture_clamp_mirror");

  SMaterial back;
  driver->fillMaterialStructureFromAttributes(back, a);
  // The values set above differ in kind (enumerations, a colour, floats, a texture, flags), so a
  // field lost on the way shows up here.
  EXPECT_EQ(back, m);

  // An unknown type name gives type 0; an unnumbered filter goes to every layer.
  a->setAttribute("Type", "no_such_renderer");
  a->addBool("BilinearFilter", false);
  SMaterial other;
  // Starts from a type other than 0, so the result shows that the unknown name was acted on and
  // not ignored.
  other.MaterialType = EMT_LIGHTMAP;
  driver->fillMaterialStructureFromAttributes(other, a);
  EXPECT_EQ(other.MaterialType, EMT_SOLID);
  for (u32 i = 0; i < MATERIAL_MAX_TEXTURES; ++i) EXPECT_FALSE(other.TextureLayer[i].BilinearFilter) << i;
  a->drop();

  // Without "ColorMask" the mask stays as it was.
  io::IAttributes* empty = fs->createEmptyAttributes(driver);
  SMaterial keep;
  // A mask set by hand, so that a reset to some default would be noticed.
  keep.ColorMask = ECP_GREEN;
  driver->fillMaterialStructureFromAttributes(keep, empty);
  EXPECT_EQ(keep.ColorMask, ECP_GREEN);
  empty->drop();
}

}  // namespace
