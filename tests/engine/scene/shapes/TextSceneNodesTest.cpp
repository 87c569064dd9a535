// Text and billboard-text nodes and the built-in bitmap font on a recording
// null driver: glyph table, symbol layout, colours, odd fonts, attributes.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/engine/SceneTestSupport.h"
#include "tests/engine/SizedTexture.h"
#include "engine/gui/CGUIBuiltInFont.h"
#include "engine/scene/manager/ISceneNodeFactory.h"
#include "engine/gui/CGUISpriteBank.h"
#include "engine/io/CAttributes.h"
#include "engine/scene/shapes/CBillboardTextSceneNode.h"
#include "engine/scene/meshes/CMeshBuffer.h"
#include "engine/scene/manager/CSceneManager.h"
#include "engine/scene/shapes/CTextSceneNode.h"
#include "engine/scene/nodes/ICameraSceneNode.h"
#include "engine/scene/meshes/SMesh.h"
#include "engine/video/drivers/ITexture.h"

namespace {

using namespace vela;
using namespace vela::scene;
using vela_scene_test::Log;
using vela_scene_test::SizedTexture;

// A bitmap font of two textures: even characters on texture 0, odd ones on 1;
// glyph widths and kerning chosen by the test.
class TestFont : public gui::IGUIFontBitmap {
 public:
  // Both glyph rectangles start at (8, 4) and are 16 high, so a width of 0 makes them empty. At
  // least one texture is needed, because the count is the divisor when frames are assigned.
  TestFont(s32 width, s32 kerning, u32 textures = 2) : Kerning(kerning) {
    for (u32 t = 0; t < textures; ++t) {
      SizedTexture* tex = new SizedTexture("sized", 64, 32, video::ECF_RGBA8);
      Bank.addTexture(tex);
      // The bank holds its own reference, so the creation reference is given back here.
      tex->drop();
    }
    // Sprite i shows rectangle i on texture i % textures. With two textures neighbouring
    // characters land in different mesh buffers, and with one they share a buffer.
    for (u32 i = 0; i < 2; ++i) {
      Bank.getPositions().push_back(core::rect<s32>(8, 4, 8 + width, 20));
      gui::SGUISprite s;
      s.Frames.push_back(gui::SGUISpriteFrame{i % textures, i});
      Bank.getSprites().push_back(s);
    }
  }
  // One string per call, such as "hello 320,240,1x1 4279246896 h v": text, corner, size, colour as
  // a decimal number, then a word for each flag that is set and for a clip rectangle if there is
  // one.
  void draw(const core::stringw& text, const core::rect<s32>& r, video::SColor c, bool h, bool v,
            const core::rect<s32>* clip) override {
    Draws.push_back(core::stringc(text).c_str() + std::string(" ") + std::to_string(r.UpperLeftCorner.X) + "," +
                    std::to_string(r.UpperLeftCorner.Y) + "," + std::to_string(r.getWidth()) + "x" +
                    std::to_string(r.getHeight()) + " " + std::to_string(c.color) + (h ? " h" : "") +
                    (v ? " v" : "") + (clip ? " clip" : ""));
  }
  // Always empty, so a node that measured its text with this call would get no width. The widths
  // the tests expect come from the sprite rectangles.
  core::dimension2d<u32> getDimension(const wchar_t*) const override { return core::dimension2d<u32>(0, 0); }
  void setKerningWidth(s32 k) override { Kerning = k; }
  void setKerningHeight(s32) override {}
  // Kerning counts only where a previous character is given, so the first glyph of a text gets 0.
  s32 getKerningWidth(const wchar_t*, const wchar_t* previous) const override { return previous ? Kerning : 0; }
  s32 getKerningHeight() const override { return 0; }
  // The interface hands out a changeable bank from a const method, hence the cast.
  gui::IGUISpriteBank* getSpriteBank() const override { return const_cast<gui::CGUISpriteBank*>(&Bank); }
  // Uses the character code alone: 'A' is 65 and gives sprite 1, 'B' is 66 and gives sprite 0.
  u32 getSpriteNoFromChar(const wchar_t* c) const override { return static_cast<u32>(*c) % 2; }
  gui::CGUISpriteBank& bank() { return Bank; }

  s32 Kerning;
  std::vector<std::string> Draws;

 private:
  gui::CGUISpriteBank Bank;
};

// Has the same glyphs and bank as its base and differs only in the reported type, so a node that
// refuses this font does so because of getType().
class VectorFont : public TestFont {
 public:
  VectorFont() : TestFont(4, 0) {}
  gui::EGUI_FONT_TYPE getType() const override { return gui::EGFT_VECTOR; }
};

class TextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    driver = new vela_scene_test::RecordingDriver(&log);
    smgr = new CSceneManager(driver, nullptr, nullptr);
    // The camera stands at z = -10 and looks along +Z. Its absolute position is updated by hand
    // because several tests register their nodes directly, without a drawAll that would do it.
    smgr->addCameraSceneNode(nullptr, core::vector3df(0, 0, -10), core::vector3df(0, 0, 0))->updateAbsolutePosition();
  }
  void TearDown() override {
    smgr->drop();
    driver->drop();
  }
  // The colours are passed top first, red, then bottom, blue. The scene graph holds the node, so
  // callers end it with remove() and never with drop().
  CBillboardTextSceneNode* text(gui::IGUIFont* font, const wchar_t* t, core::dimension2df size) {
    CBillboardTextSceneNode* n =
        new CBillboardTextSceneNode(smgr->getRootSceneNode(), smgr, -1, font, t, core::vector3df(0, 0, 0), size,
                                    video::SColor(0xFFFF0000), video::SColor(0xFF0000FF));
    n->drop();
    return n;
  }
  // Goes from the symbol to its buffer and first vertex; the four corners follow each other from
  // there. Get the pointer again after a change of text, because the vertex array is filled anew.
  static const video::S3DVertex* quad(CBillboardTextSceneNode* n, u32 symbol) {
    const CBillboardTextSceneNode::SSymbolInfo& s = n->getSymbols()[symbol];
    return &static_cast<SMeshBuffer*>(n->getMesh()->getMeshBuffer(s.bufNo))->Vertices[s.firstVert];
  }
  Log log;
  vela_scene_test::RecordingDriver* driver = nullptr;
  CSceneManager* smgr = nullptr;
};

TEST(BuiltInFont, GlyphTableSpritesAndSizes) {
  gui::CGUIBuiltInFont font(nullptr);
  EXPECT_EQ(font.getType(), gui::EGFT_BITMAP);
  gui::IGUISpriteBank* bank = font.getSpriteBank();
  // 95 printable characters, codes 32 to 126, and one box for everything else.
  ASSERT_EQ(bank->getSprites().size(), 96u);
  ASSERT_EQ(bank->getPositions().size(), 96u);
  EXPECT_EQ(bank->getTextureCount(), 0u);  // no driver, no texture
  const struct {
    // The sprite number is the code minus 32, so 'A' is 65 - 32 = 33 and '~' is 94. Codes below 32
    // or above 126 map to the box at 95.
    wchar_t c;
    u32 sprite;
  } chars[] = {{L' ', 0}, {L'A', 33}, {L'a', 65}, {L'~', 94}, {L'\x7f', 95}, {L'\x1f', 95}, {0x00E9, 95}, {0x4E2D, 95}};
  // The address of a single character is passed, with no terminator behind it, so the font may
  // read just that one.
  for (const auto& c : chars) EXPECT_EQ(font.getSpriteNoFromChar(&c.c), c.sprite) << static_cast<int>(c.c);
  // Sprite 33 ('A') is cell (1, 2) of the 16-column atlas.
  const gui::SGUISpriteFrame& a = bank->getSprites()[33].Frames[0];
  EXPECT_EQ(a.textureNumber, 0u);
  // 33 = 2 * 16 + 1, so column 1 and row 2. With cells 12 wide and 16 high that is x from 12 to 24
  // and y from 32 to 48.
  EXPECT_EQ(bank->getPositions()[a.rectNumber], core::rect<s32>(12, 32, 24, 48));

  // Every printable glyph but the space has a dot; the box is a full frame.
  for (wchar_t c = 33; c < 127; ++c) {
    bool any = false;
    for (u32 r = 0; r < 7; ++r)
      for (u32 col = 0; col < 5; ++col) any = any || gui::CGUIBuiltInFont::isDotSet(c, col, r);
    EXPECT_TRUE(any) << static_cast<char>(c);
  }
  // Code 1 has no glyph and shows the box, whose top row is filled from side to side.
  for (u32 col = 0; col < 5; ++col) {
    EXPECT_TRUE(gui::CGUIBuiltInFont::isDotSet(L'\x01', col, 0));
    EXPECT_FALSE(gui::CGUIBuiltInFont::isDotSet(L' ', col, 3));
  }
  // The stem of the T is the middle column and reaches the last row, where the corners stay empty.
  // Column 5 lies beyond the five columns and must give false, even in the row of the crossbar.
  EXPECT_TRUE(gui::CGUIBuiltInFont::isDotSet(L'T', 2, 6));
  EXPECT_FALSE(gui::CGUIBuiltInFont::isDotSet(L'T', 0, 6));
  EXPECT_FALSE(gui::CGUIBuiltInFont::isDotSet(L'T', 5, 0));  // outside the glyph

  // A cell is 12 x 16, each line adds 16, and an empty text still counts as one line.
  EXPECT_EQ(font.getDimension(L"AB"), core::dimension2d<u32>(24, 16));
  EXPECT_EQ(font.getDimension(L"AB\nC"), core::dimension2d<u32>(24, 32));
  EXPECT_EQ(font.getDimension(L""), core::dimension2d<u32>(0, 16));
  font.setKerningWidth(3);
  font.setKerningHeight(2);
  // Kerning goes between glyphs and between lines, not after the last: 3 * 12 + 2 * 3 = 42 for the
  // wider line, and 2 * 16 + 2 = 34 for the height.
  EXPECT_EQ(font.getDimension(L"ABC\nD"), core::dimension2d<u32>(42, 34));
  EXPECT_EQ(font.getKerningWidth(), 3);
}

TEST_F(TextTest, BuiltInFontMakesOneSharedTexture) {
  gui::CGUIBuiltInFont* a = new gui::CGUIBuiltInFont(driver);
  gui::CGUIBuiltInFont* b = new gui::CGUIBuiltInFont(driver);
  ASSERT_NE(a->getTexture(), nullptr);
  // The second font must find the texture the first one left with the driver under the shared
  // name, instead of making another.
  EXPECT_EQ(a->getTexture(), b->getTexture());
  EXPECT_EQ(driver->findTexture(gui::CGUIBuiltInFont::TextureName), a->getTexture());
  EXPECT_EQ(a->getSpriteBank()->getTexture(0), a->getTexture());
  a->drop();
  b->drop();
}

TEST_F(TextTest, SymbolsQuadsAndTextureCoordinates) {
  TestFont* font = new TestFont(6, 2);
  CBillboardTextSceneNode* n = text(font, L"ABA", core::dimension2df(0, 3));
  EXPECT_FLOAT_EQ(n->getSize().Width, 1.0f);  // 0 becomes 1
  EXPECT_FLOAT_EQ(n->getSize().Height, 3.0f);
  EXPECT_EQ(n->getType(), static_cast<ESCENE_NODE_TYPE>(MAKE_VELA_ID('t', 'e', 'x', 't')));
  ASSERT_EQ(n->getMaterialCount(), 2u);  // one buffer per texture
  EXPECT_EQ(n->getMaterial(0).getTexture(0), font->bank().getTexture(0));
  EXPECT_EQ(n->getMaterial(1).getTexture(0), font->bank().getTexture(1));
  EXPECT_EQ(n->getMaterial(0).MaterialType, video::EMT_TRANSPARENT_ALPHA_CHANNEL);
  EXPECT_FLOAT_EQ(n->getMaterial(0).MaterialTypeParam, 1.0f / 255.0f);
  EXPECT_FALSE(n->getMaterial(1).Lighting);
  EXPECT_FALSE(n->getMaterial(1).ZWriteEnable);
  // An index past the last buffer must not read outside the mesh. Both calls give the same
  // material object, whatever the index.
  EXPECT_EQ(&n->getMaterial(5), &n->getMaterial(9));  // past the buffers: the node's own

  // 'A' (65) is odd: buffer 1; 'B' even: buffer 0.
  const struct {
    // Indices and vertices are counted within the symbol's own buffer. The second 'A' starts at
    // index 6 and vertex 4 of buffer 1, because the 'B' between them went to buffer 0.
    u32 buf, firstInd, firstVert;
    f32 kerning;
  } symbols[] = {{1, 0, 0, 0}, {0, 0, 0, 2}, {1, 6, 4, 2}};
  ASSERT_EQ(n->getSymbols().size(), 3u);
  for (u32 i = 0; i < 3; ++i) {
    const auto& s = n->getSymbols()[i];
    EXPECT_EQ(s.bufNo, symbols[i].buf) << i;
    EXPECT_EQ(s.firstInd, symbols[i].firstInd) << i;
    EXPECT_EQ(s.firstVert, symbols[i].firstVert) << i;
    EXPECT_FLOAT_EQ(s.Width, 6.0f) << i;
    EXPECT_FLOAT_EQ(s.Kerning, symbols[i].kerning) << i;
  }
  SMeshBuffer* b1 = static_cast<SMeshBuffer*>(n->getMesh()->getMeshBuffer(1));
  ASSERT_EQ(b1->Indices.size(), 12u);
  // Each quad is the triangles 0 2 1 and 0 3 2, and the second quad repeats them with 4 added.
  const u16 want[12] = {0, 2, 1, 0, 3, 2, 4, 6, 5, 4, 7, 6};
  for (u32 i = 0; i < 12; ++i) EXPECT_EQ(b1->Indices[i], want[i]) << i;
  // Half a texel wider than the rectangle (8, 4)-(14, 20) of a 64 x 32 texture.
  const video::S3DVertex* v = &b1->Vertices[0];
  EXPECT_FLOAT_EQ(v[0].TCoords.X, 14.5f / 64);
  EXPECT_FLOAT_EQ(v[0].TCoords.Y, 20.5f / 32);
  EXPECT_FLOAT_EQ(v[2].TCoords.X, 7.5f / 64);
  EXPECT_FLOAT_EQ(v[2].TCoords.Y, 3.5f / 32);
  // Corners 0 and 3 are the lower ones and take the bottom colour; 1 and 2 are the upper ones and
  // take the top colour.
  EXPECT_EQ(v[0].Color.color, 0xFF0000FFu);
  EXPECT_EQ(v[1].Color.color, 0xFFFF0000u);
  EXPECT_EQ(v[2].Color.color, 0xFFFF0000u);
  EXPECT_EQ(v[3].Color.color, 0xFF0000FFu);

  // A new text replaces the old one.
  n->setText(L"B");
  EXPECT_EQ(n->getSymbols().size(), 1u);
  // "B" needs only buffer 0. Buffer 1 is emptied but stays in the mesh, which is why b1 can still
  // be used here.
  EXPECT_EQ(b1->Vertices.size(), 0u);
  n->setText(L"");
  EXPECT_EQ(n->getSymbols().size(), 0u);
  font->drop();
}

TEST_F(TextTest, TextSpansItsWidthFacingTheCamera) {
  // A symbol's kerning follows its quad: L = sum of widths and kernings spans Size.Width.
  const struct {
    const char* name;
    // For width 6 and kerning 4, "AB" is 6 + 6 + 4 = 16 long and is scaled by 24 / 16 = 1.5. The
    // first glyph runs from -12 to -3 and the second from -3 to 6; the last 6 units up to 12 are
    // the kerning that follows the second glyph.
    s32 width, kerning;
    const wchar_t* text;
    f32 firstLeft, firstRight, lastRight;
  } cases[] = {
      {"one glyph without kerning spans all", 6, 0, L"A", -12, 12, 12},
      {"two glyphs, kerning 4 after the second", 6, 4, L"AB", -12, -3, 6},  // L = 16, 24 * 6 / 16 = 9
      {"two glyphs without kerning", 6, 0, L"AB", -12, 0, 12},
  };
  for (const auto& c : cases) {
    TestFont* font = new TestFont(c.width, c.kerning);
    CBillboardTextSceneNode* n = text(font, c.text, core::dimension2df(24, 4));
    n->setPosition(core::vector3df(0, 1, 0));
    // Must come before the registration, which places the quads around the node's absolute
    // position. With an old position the heights below would be centred on 0 instead of 1.
    n->updateAbsolutePosition();
    // Registering is the step that lays out the quads towards the active camera; until then their
    // positions are not those checked here.
    n->OnRegisterSceneNode();
    const video::S3DVertex* v = quad(n, 0);
    EXPECT_NEAR(v[2].Pos.X, c.firstLeft, 1e-4) << c.name;
    EXPECT_NEAR(v[0].Pos.X, c.firstRight, 1e-4) << c.name;
    // Vertices 1 and 2 are the top: above the node, towards the camera's up.
    EXPECT_NEAR(v[1].Pos.Y, 3.0f, 1e-4) << c.name;
    EXPECT_NEAR(v[0].Pos.Y, -1.0f, 1e-4) << c.name;
    // The camera is on the -Z side, so a quad that faces it has a normal along -Z.
    EXPECT_NEAR(v[0].Normal.Z, -1.0f, 1e-5) << c.name;
    const video::S3DVertex* last = quad(n, n->getSymbols().size() - 1);
    EXPECT_NEAR(last[0].Pos.X, c.lastRight, 1e-4) << c.name;
    // The node's box is the quads' box in its own space.
    EXPECT_NEAR(n->getBoundingBox().MinEdge.X, -12.0f, 1e-4) << c.name;
    // The vertices are in world space and reach up to y = 3. Less the node's own height of 1, the
    // box ends at 2.
    EXPECT_NEAR(n->getBoundingBox().MaxEdge.Y, 2.0f, 1e-4) << c.name;
    n->remove();
    font->drop();
  }
}

TEST_F(TextTest, ZeroWidthGlyphsCountAsLengthOne) {
  // Widths and kernings summing to 0 (or less) must not divide 0 by 0.
  const s32 kernings[] = {0, -3};
  for (s32 k : kernings) {
    TestFont* font = new TestFont(0, k);
    CBillboardTextSceneNode* n = text(font, L"AB", core::dimension2df(10, 2));
    // With kerning -3 the sum is 0 + 0 - 3 = -3, as only the second glyph has a previous one. That
    // and a sum of 0 are both replaced by 1 before the size is divided by it.
    EXPECT_FLOAT_EQ(n->getTextLength(), 1.0f) << k;
    n->OnRegisterSceneNode();
    for (u32 s = 0; s < 2; ++s)
      for (u32 i = 0; i < 4; ++i) {
        EXPECT_TRUE(std::isfinite(quad(n, s)[i].Pos.X)) << k;
        EXPECT_TRUE(std::isfinite(quad(n, s)[i].Pos.Y)) << k;
      }
    EXPECT_TRUE(std::isfinite(n->getBoundingBox().MinEdge.X)) << k;
    n->remove();
    font->drop();
  }
}

TEST_F(TextTest, ColoursSizesAndOtherFonts) {
  TestFont* font = new TestFont(6, 0);
  CBillboardTextSceneNode* n = text(font, L"AB", core::dimension2df(4, 4));
  n->setColor(video::SColor(0xFF00FF00));
  video::SColor top, bottom;
  n->getColor(top, bottom);
  EXPECT_EQ(top.color, 0xFFFF0000u);  // the stored pair stays
  EXPECT_EQ(bottom.color, 0xFF0000FFu);
  // The single-colour call paints all four corners alike but leaves the stored pair alone, so
  // getColor() does not report what is on the screen.
  for (u32 i = 0; i < 4; ++i) EXPECT_EQ(quad(n, 1)[i].Color.color, 0xFF00FF00u);
  n->setColor(video::SColor(0xFF111111), video::SColor(0xFF222222));
  n->getColor(top, bottom);
  EXPECT_EQ(top.color, 0xFF111111u);
  // The call with two colours changes both the stored pair and the vertices.
  EXPECT_EQ(quad(n, 0)[0].Color.color, 0xFF222222u);
  EXPECT_EQ(quad(n, 0)[2].Color.color, 0xFF111111u);
  n->setSize(core::dimension2df(0, 0));
  EXPECT_FLOAT_EQ(n->getSize().Width, 1.0f);
  EXPECT_FLOAT_EQ(n->getSize().Height, 1.0f);
  n->setTextColor(video::SColor(0xFFABCDEF));
  // setTextColor() does not touch the quads of this node: the lower corner keeps the colour from
  // the setColor() call above.
  EXPECT_EQ(quad(n, 0)[0].Color.color, 0xFF222222u);

  // Attributes: the base set only, both ways.
  io::CAttributes a, b;
  n->setName("label");
  n->serializeAttributes(&a);
  CBillboardTextSceneNode* fresh = text(font, L"", core::dimension2df(1, 1));
  fresh->deserializeAttributes(&a);
  fresh->serializeAttributes(&b);
  ASSERT_EQ(a.getAttributeCount(), 9u);
  ASSERT_EQ(b.getAttributeCount(), 9u);
  for (u32 i = 0; i < 9; ++i) EXPECT_EQ(a.getAttributeAsString(s32(i)), b.getAttributeAsString(s32(i)));
  // This node cannot be cloned, so code that copies a scene has to expect null here.
  EXPECT_EQ(n->clone(), nullptr);

  // A font of another kind: a log line, no mesh, nothing registered.
  VectorFont* vector = new VectorFont();
  CBillboardTextSceneNode* none = text(vector, L"AB", core::dimension2df(4, 4));
  EXPECT_EQ(none->getMesh(), nullptr);
  EXPECT_EQ(none->getMaterialCount(), 0u);
  // The only reference left is the test's own, so a node that refuses a font keeps no hold on it.
  EXPECT_EQ(vector->getReferenceCount(), 1);
  CBillboardTextSceneNode* noFont = text(nullptr, L"AB", core::dimension2df(4, 4));
  EXPECT_EQ(noFont->getMesh(), nullptr);
  // Read before and after the two registrations, so the check does not depend on what the counter
  // already holds.
  const u32 before = smgr->getParameters()->getAttributeAsInt("calls");
  none->OnRegisterSceneNode();
  noFont->OnRegisterSceneNode();
  EXPECT_EQ(static_cast<u32>(smgr->getParameters()->getAttributeAsInt("calls")), before);
  vector->drop();
  font->drop();
}

TEST_F(TextTest, TextNodeDrawsCentredOnItsScreenPosition) {
  TestFont* font = new TestFont(6, 0);
  // Called through the interface type, whose declaration supplies the defaults for the arguments
  // left out. Without a font no node is made.
  EXPECT_EQ(static_cast<ISceneManager*>(smgr)->addTextSceneNode(nullptr, L"x"), nullptr);
  ITextSceneNode* t = static_cast<ISceneManager*>(smgr)->addTextSceneNode(font, L"hello", video::SColor(0xFF102030),
                                                                           nullptr, core::vector3df(0, 0, 0), 4);
  ASSERT_NE(t, nullptr);
  // One reference belongs to the test and one to the node; the node's goes away with remove()
  // further down.
  EXPECT_EQ(font->getReferenceCount(), 2);
  EXPECT_EQ(t->getType(), ESNT_TEXT);
  EXPECT_EQ(t->getAutomaticCulling(), EAC_OFF);
  EXPECT_EQ(t->getMaterialCount(), 0u);
  smgr->drawAll();
  // The node at the camera's target: the middle of the 640 x 480 screen.
  ASSERT_EQ(font->Draws.size(), 1u);
  // The rectangle is a single pixel at the projected position. The two centring flags make the
  // font spread the text evenly around it, so the node needs no text size.
  EXPECT_EQ(font->Draws[0], "hello 320,240,1x1 " + std::to_string(0xFF102030u) + " h v");
  t->setText(L"bye");
  t->setTextColor(video::SColor(0xFF000000));
  smgr->drawAll();
  EXPECT_EQ(font->Draws.back(), "bye 320,240,1x1 " + std::to_string(0xFF000000u) + " h v");
  // Attributes are the base set.
  io::CAttributes a;
  t->serializeAttributes(&a);
  EXPECT_EQ(a.getAttributeCount(), 9u);
  t->remove();
  EXPECT_EQ(font->getReferenceCount(), 1);

  // The factory's "text" row has no font and makes nothing; the billboard-text
  // add without a font falls back to the built-in font.
  const size_t children = smgr->getChildren().size();
  EXPECT_EQ(smgr->addSceneNode("text"), nullptr);
  EXPECT_EQ(smgr->getDefaultSceneNodeFactory()->addSceneNode(ESNT_TEXT, smgr), nullptr);
  // A refused request must not leave a half-made node among the children.
  EXPECT_EQ(smgr->getChildren().size(), children);
  IBillboardTextSceneNode* label = static_cast<ISceneManager*>(smgr)->addBillboardTextSceneNode(nullptr, L"Hi");
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(static_cast<CBillboardTextSceneNode*>(label)->getSymbols().size(), 2u);
  // 'H' and 'i' lie on the built-in font's one texture, so they share one buffer and one material.
  EXPECT_EQ(label->getMaterialCount(), 1u);
  // Only the scene graph holds the label, so the caller must not drop it.
  EXPECT_EQ(label->getReferenceCount(), 1);
  font->drop();
}

}  // namespace
