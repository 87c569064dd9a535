#ifndef VELA_GUI_I_GUI_FONT_BITMAP_H
#define VELA_GUI_I_GUI_FONT_BITMAP_H

#include "engine/gui/IGUIFont.h"
#include "engine/gui/IGUISpriteBank.h"

namespace vela {
namespace gui {

// A font whose glyphs are sprites of a sprite bank.
class IGUIFontBitmap : public IGUIFont {
 public:
  EGUI_FONT_TYPE getType() const override { return EGFT_BITMAP; }
  virtual IGUISpriteBank* getSpriteBank() const = 0;
  // The sprite of the character c points at.
  virtual u32 getSpriteNoFromChar(const wchar_t* c) const = 0;
};

}  // namespace gui
}  // namespace vela

#endif
