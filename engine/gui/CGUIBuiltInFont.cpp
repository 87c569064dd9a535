// Built-in bitmap font: glyph texture generated from the dot table.
#include "engine/gui/CGUIBuiltInFont.h"

#include "engine/gui/BuiltInFontGlyphs.h"
#include "engine/gui/CGUISpriteBank.h"
#include "engine/video/images/CImage.h"
#include "engine/video/drivers/ITexture.h"
#include "engine/video/drivers/IVideoDriver.h"

namespace vela {
namespace gui {

namespace {

constexpr u32 FirstChar = 32;
// 95 printable characters (32 to 126) plus the box glyph at index 95.
constexpr u32 GlyphCount = 96;
// 96 glyphs in 16 columns make six rows, so a cell may be at most 16 by 21 texels for the grid to
// fit the 256 by 128 texture.
constexpr u32 AtlasColumns = 16;
constexpr u32 TextureWidth = 256;
constexpr u32 TextureHeight = 128;
// Quads per draw call, within 16-bit indices.
constexpr u32 MaxQuadsPerCall = 16000;

// Texture rectangle of a glyph, filled row by row. 'A' is glyph 33, so it lies in column 1 of row
// 2. The constructor paints with this layout and draw samples with it, so both must keep using
// this function.
core::rect<s32> cellOf(u32 glyph) {
  const s32 x = static_cast<s32>((glyph % AtlasColumns) * CGUIBuiltInFont::CellWidth);
  const s32 y = static_cast<s32>((glyph / AtlasColumns) * CGUIBuiltInFont::CellHeight);
  return core::rect<s32>(x, y, x + static_cast<s32>(CGUIBuiltInFont::CellWidth),
                         y + static_cast<s32>(CGUIBuiltInFont::CellHeight));
}

}  // namespace

// Key under which the driver is searched for the texture and under which it is added; a later font
// on the same driver can thus find the atlas instead of painting it again.
const c8* const CGUIBuiltInFont::TextureName = "#vela_builtin_font";

CGUIBuiltInFont::CGUIBuiltInFont(video::IVideoDriver* driver)
    : Driver(driver), SpriteBank(new CGUISpriteBank()), Texture(nullptr), KerningWidth(0), KerningHeight(0) {
  VELA_SET_DEBUG_NAME("CGUIBuiltInFont");
  if (Driver) Driver->grab();
  Material.MaterialType = video::EMT_TRANSPARENT_ALPHA_CHANNEL;
  Material.Lighting = false;
  // Text ignores the depth buffer and leaves it unchanged, so it covers what was drawn before it.
  Material.ZBuffer = video::ECFN_NEVER;
  Material.ZWriteEnable = false;
  Material.BackfaceCulling = false;
  // Without filtering, and with cells drawn at one texel per pixel, dots stay sharp and
  // neighbouring cells do not bleed in.
  Material.TextureLayer[0].BilinearFilter = false;
  Material.TextureLayer[0].TextureWrapU = video::ETC_CLAMP_TO_EDGE;
  Material.TextureLayer[0].TextureWrapV = video::ETC_CLAMP_TO_EDGE;

  // Rectangle i and sprite i are pushed together, so a glyph index also serves as the sprite
  // number that getSpriteNoFromChar returns. This happens before the driver check, so the bank is
  // filled even without a driver.
  for (u32 i = 0; i < GlyphCount; ++i) {
    SpriteBank->getPositions().push_back(cellOf(i));
    SGUISprite sprite;
    SGUISpriteFrame frame = {0, i};
    sprite.Frames.push_back(frame);
    SpriteBank->getSprites().push_back(sprite);
  }

  // A font without a driver can still measure text and answer isDotSet; draw returns early because
  // Texture stays null.
  if (!Driver) return;
  Texture = Driver->findTexture(TextureName);
  if (!Texture) {
    video::CImage* image = new video::CImage(video::ECF_RGBA8, core::dimension2du(TextureWidth, TextureHeight));
    // Background and dots are both white and differ only in alpha, so the glyph shape lives in the
    // alpha channel and the text colour can come from the vertices.
    image->fill(video::SColor(0, 255, 255, 255));
    for (u32 g = 0; g < GlyphCount; ++g) {
      const core::rect<s32> cell = cellOf(g);
      for (u32 row = 0; row < GlyphRows; ++row)
        for (u32 col = 0; col < GlyphColumns; ++col) {
          // Each '#' becomes a block of DotSize by DotSize texels, shifted by GlyphOffset from the
          // cell's top left corner.
          if (BuiltInFontGlyphs[g][row * GlyphColumns + col] != '#') continue;
          for (u32 dy = 0; dy < DotSize; ++dy)
            for (u32 dx = 0; dx < DotSize; ++dx)
              image->setPixel(static_cast<u32>(cell.UpperLeftCorner.X) + GlyphOffset + col * DotSize + dx,
                              static_cast<u32>(cell.UpperLeftCorner.Y) + GlyphOffset + row * DotSize + dy,
                              video::SColor(255, 255, 255, 255));
        }
    }
    Texture = Driver->addTexture(TextureName, image);
    // Gives up the reference from the new above, whether or not a texture was obtained.
    image->drop();
  }
  if (Texture) SpriteBank->addTexture(Texture);
}

// Releases the bank created and the driver grabbed in the constructor. Texture was never grabbed
// here, so it is not dropped.
CGUIBuiltInFont::~CGUIBuiltInFont() {
  SpriteBank->drop();
  if (Driver) Driver->drop();
}

u32 CGUIBuiltInFont::glyphIndex(wchar_t c) {
  const u32 code = static_cast<u32>(c);
  // Codes 32 to 126 map to 0 to 94 and all others to the box at 95. The unsigned cast turns a
  // negative wchar_t into a large code, which also ends at the box.
  return code >= FirstChar && code < FirstChar + GlyphCount - 1 ? code - FirstChar : GlyphCount - 1;
}

bool CGUIBuiltInFont::isDotSet(wchar_t c, u32 column, u32 row) {
  // A column past the end would otherwise read the first dot of the next row, and a row past the
  // end would leave the glyph's string.
  if (column >= GlyphColumns || row >= GlyphRows) return false;
  return BuiltInFontGlyphs[glyphIndex(c)][row * GlyphColumns + column] == '#';
}

// The spacing is the same for every pair of characters, so both arguments are ignored.
s32 CGUIBuiltInFont::getKerningWidth(const wchar_t*, const wchar_t*) const { return KerningWidth; }

IGUISpriteBank* CGUIBuiltInFont::getSpriteBank() const { return SpriteBank; }

u32 CGUIBuiltInFont::getSpriteNoFromChar(const wchar_t* c) const { return c ? glyphIndex(*c) : GlyphCount - 1; }

// Measures the block that draw lays out, so the advance and line step must match there. Null gives
// 0 by 0, while an empty text is 0 wide and one line high. A trailing line break counts as another
// line.
core::dimension2d<u32> CGUIBuiltInFont::getDimension(const wchar_t* text) const {
  core::dimension2d<u32> size(0, 0);
  if (!text) return size;
  s32 lineWidth = 0, widest = 0;
  u32 lines = 1;
  for (const wchar_t* c = text; *c; ++c) {
    if (*c == L'\n') {
      widest = core::max_(widest, lineWidth);
      lineWidth = 0;
      ++lines;
      continue;
    }
    // Kerning goes only between characters: three cells on a line take 3 * CellWidth + 2 *
    // KerningWidth.
    if (lineWidth > 0) lineWidth += KerningWidth;
    lineWidth += static_cast<s32>(CellWidth);
  }
  widest = core::max_(widest, lineWidth);
  // Negative kerning could push the sum below zero, which would become a huge unsigned size.
  size.Width = static_cast<u32>(core::max_(widest, 0));
  const s32 height = static_cast<s32>(lines * CellHeight) + static_cast<s32>(lines - 1) * KerningHeight;
  size.Height = static_cast<u32>(core::max_(height, 0));
  return size;
}

void CGUIBuiltInFont::draw(const core::stringw& text, const core::rect<s32>& position, video::SColor color,
                           bool hcenter, bool vcenter, const core::rect<s32>* clip) {
  if (!Driver || !Texture || text.size() == 0) return;
  const core::dimension2d<u32> dim = getDimension(text.c_str());
  s32 x0 = position.UpperLeftCorner.X;
  s32 y = position.UpperLeftCorner.Y;
  // The block is centred as a whole, so shorter lines start at the left edge of the widest one. A
  // text of 60 in a box of 100 moves by 20; one wider than the box sticks out on both sides.
  if (hcenter) x0 += (position.getWidth() - static_cast<s32>(dim.Width)) / 2;
  if (vcenter) y += (position.getHeight() - static_cast<s32>(dim.Height)) / 2;

  const core::dimension2d<u32>& ts = Texture->getSize();
  const f32 invW = 1.0f / static_cast<f32>(ts.Width ? ts.Width : 1);
  const f32 invH = 1.0f / static_cast<f32>(ts.Height ? ts.Height : 1);
  core::array<video::S3DVertex> vertices;
  core::array<u16> indices;
  s32 x = x0;
  for (u32 i = 0; i < text.size(); ++i) {
    const wchar_t c = text[i];
    if (c == L'\n') {
      x = x0;
      y += static_cast<s32>(CellHeight) + KerningHeight;
      continue;
    }
    core::rect<s32> dest(x, y, x + static_cast<s32>(CellWidth), y + static_cast<s32>(CellHeight));
    core::rect<s32> source = cellOf(glyphIndex(c));
    // Advances before the clip test, so a glyph that is clipped away still takes up its space.
    x += static_cast<s32>(CellWidth) + KerningWidth;
    if (clip) {
      const core::rect<s32> before(dest);
      dest.clipAgainst(*clip);
      if (dest.getWidth() <= 0 || dest.getHeight() <= 0) continue;
      // Cell and target have the same size, so the corners move by equal amounts: 3 pixels cut off
      // the left also skip 3 texels.
      source.UpperLeftCorner += dest.UpperLeftCorner - before.UpperLeftCorner;
      source.LowerRightCorner += dest.LowerRightCorner - before.LowerRightCorner;
    }
    const f32 l = static_cast<f32>(dest.UpperLeftCorner.X), r = static_cast<f32>(dest.LowerRightCorner.X);
    const f32 t = static_cast<f32>(dest.UpperLeftCorner.Y), b = static_cast<f32>(dest.LowerRightCorner.Y);
    const f32 u0 = source.UpperLeftCorner.X * invW, u1 = source.LowerRightCorner.X * invW;
    const f32 v0 = source.UpperLeftCorner.Y * invH, v1 = source.LowerRightCorner.Y * invH;
    const u16 base = static_cast<u16>(vertices.size());
    vertices.push_back(video::S3DVertex(l, t, 0, 0, 0, -1, color, u0, v0));
    vertices.push_back(video::S3DVertex(r, t, 0, 0, 0, -1, color, u1, v0));
    vertices.push_back(video::S3DVertex(r, b, 0, 0, 0, -1, color, u1, v1));
    vertices.push_back(video::S3DVertex(l, b, 0, 0, 0, -1, color, u0, v1));
    const u16 quad[6] = {0, 1, 2, 0, 2, 3};
    for (u16 k : quad) indices.push_back(static_cast<u16>(base + k));
    // 16000 quads use 64000 vertices, which keeps base + 3 within u16. Text beyond that is not
    // drawn.
    if (vertices.size() / 4 >= MaxQuadsPerCall) break;
  }
  // With everything clipped away, no driver state is touched.
  if (vertices.size() == 0) return;

  // Screen pixels straight to clip space.
  const core::dimension2d<u32>& target = Driver->getCurrentRenderTargetSize();
  if (!target.Width || !target.Height) return;
  core::CMatrix4 projection;
  // Maps x to 2x / width - 1 and y to 1 - 2y / height: at a width of 800, x = 0, 400 and 800
  // become -1, 0 and 1. The negative y scale puts pixel row 0 at the top.
  projection[0] = 2.0f / static_cast<f32>(target.Width);
  projection[5] = -2.0f / static_cast<f32>(target.Height);
  projection[12] = -1.0f;
  projection[13] = 1.0f;
  // Copies, not references, so the setTransform calls below cannot change the values that are put
  // back after drawing.
  const core::CMatrix4 oldWorld = Driver->getTransform(video::ETS_WORLD);
  const core::CMatrix4 oldView = Driver->getTransform(video::ETS_VIEW);
  const core::CMatrix4 oldProjection = Driver->getTransform(video::ETS_PROJECTION);
  Driver->setTransform(video::ETS_WORLD, core::IdentityMatrix());
  Driver->setTransform(video::ETS_VIEW, core::IdentityMatrix());
  Driver->setTransform(video::ETS_PROJECTION, projection);
  // The texture is set on a copy, so the member keeps only the settings made in the constructor.
  video::SMaterial m = Material;
  m.setTexture(0, Texture);
  Driver->setMaterial(m);
  Driver->drawVertexPrimitiveList(vertices.const_pointer(), vertices.size(), indices.const_pointer(),
                                  indices.size() / 3, video::EVT_STANDARD, video::EPT_TRIANGLES, video::EIT_16BIT);
  Driver->setTransform(video::ETS_WORLD, oldWorld);
  Driver->setTransform(video::ETS_VIEW, oldView);
  Driver->setTransform(video::ETS_PROJECTION, oldProjection);
}

}  // namespace gui
}  // namespace vela
