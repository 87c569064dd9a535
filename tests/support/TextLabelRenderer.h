#ifndef TRELVO_TESTS_SUPPORT_TEXTLABELRENDERER_H
#define TRELVO_TESTS_SUPPORT_TEXTLABELRENDERER_H

// Printed text made at test time with FreeType and a DejaVu font: a line of
// dark text on a light label, optionally framed by a dark border, placed
// into a grey picture.

#include "Common/Images/Image.h"

#include <string>

namespace trelvo {
namespace testsupport {

// Path of the DejaVu Sans Mono Bold font ("" when it is not installed).
std::string labelFontPath();

// A top-down ECF_GRAY8 picture of the text (glyphs pixelHeight high, dark 15
// on light 240) with a margin of `margin` pixels; false when the font is missing.
bool renderTextLine(const std::string& text, int pixelHeight, int margin, graphics::Image& out);

// Pastes src (top-down grey) into dst (top-down grey) at (x, y).
void pasteImage(const graphics::const_Image& src, graphics::Image& dst, int x, int y);
// Fills a rectangle outline `thickness` pixels wide with a grey value.
void drawFrame(graphics::Image& dst, int x, int y, int width, int height, int thickness, unsigned char value);

}  // namespace testsupport
}  // namespace trelvo

#endif
