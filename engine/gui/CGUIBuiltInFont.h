#ifndef VELA_GUI_C_GUI_BUILT_IN_FONT_H
#define VELA_GUI_C_GUI_BUILT_IN_FONT_H

#include "engine/gui/IGUIFontBitmap.h"
#include "engine/video/materials/SMaterial.h"

namespace vela {
namespace video {
class IVideoDriver;
class ITexture;
}  // namespace video
namespace gui {

class CGUISpriteBank;

// The engine's own bitmap font: fixed-size 5 x 7 dot glyphs of the printable
// ASCII characters, generated into one texture of the driver (shared by every
// instance through the texture cache). Other characters show a box.
class CGUIBuiltInFont : public IGUIFontBitmap {
 public:
  static constexpr u32 DotSize = 2;     // texture pixels per dot
  static constexpr u32 CellWidth = 12;  // 5 dots and one dot of spacing
  static constexpr u32 CellHeight = 16;
  // Texels of clear border before the dots: half a texel past the cell's
  // edges samples nothing of the next glyph.
  static constexpr u32 GlyphOffset = 1;
  static constexpr u32 GlyphColumns = 5;
  static constexpr u32 GlyphRows = 7;
  static const c8* const TextureName;

  explicit CGUIBuiltInFont(video::IVideoDriver* driver);
  ~CGUIBuiltInFont() override;

  // Glyph quads in screen pixels, drawn with getMaterial() and the font texture.
  void draw(const core::stringw& text, const core::rect<s32>& position, video::SColor color, bool hcenter = false,
            bool vcenter = false, const core::rect<s32>* clip = nullptr) override;
  core::dimension2d<u32> getDimension(const wchar_t* text) const override;
  void setKerningWidth(s32 kerning) override { KerningWidth = kerning; }
  void setKerningHeight(s32 kerning) override { KerningHeight = kerning; }
  s32 getKerningWidth(const wchar_t* thisLetter = nullptr, const wchar_t* previousLetter = nullptr) const override;
  s32 getKerningHeight() const override { return KerningHeight; }
  IGUISpriteBank* getSpriteBank() const override;
  u32 getSpriteNoFromChar(const wchar_t* c) const override;

  // The material glyphs are drawn with; its texture layer 0 becomes the font texture.
  video::SMaterial& getMaterial() { return Material; }
  video::ITexture* getTexture() const { return Texture; }
  // Whether dot (column, row) of c's glyph is set, row 0 at the top.
  static bool isDotSet(wchar_t c, u32 column, u32 row);

 private:
  static u32 glyphIndex(wchar_t c);

  video::IVideoDriver* Driver;
  CGUISpriteBank* SpriteBank;
  video::ITexture* Texture;
  video::SMaterial Material;
  s32 KerningWidth;
  s32 KerningHeight;
};

}  // namespace gui
}  // namespace vela

#endif
