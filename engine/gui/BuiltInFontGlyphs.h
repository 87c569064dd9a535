#ifndef VELA_GUI_BUILT_IN_FONT_GLYPHS_H
#define VELA_GUI_BUILT_IN_FONT_GLYPHS_H

namespace vela {
namespace gui {

// 5 x 7 dot glyphs of the characters 32 to 126, then a box for every other
// character: 35 characters per glyph, row by row from the top, '#' a dot.
extern const char* const BuiltInFontGlyphs[96];

}  // namespace gui
}  // namespace vela

#endif
