/*
 * Draws a line of text into a grey label and composes labels into larger pictures. renderTextLine
 * walks the text twice, first to add up the advances and size the image, then to blend the glyphs
 * in. pasteImage and drawFrame clip to the destination, so positions may lie partly or wholly
 * outside it.
 */
#include "tests/support/TextLabelRenderer.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <fstream>
#include <vector>

namespace trelvo {
namespace testsupport {

std::string labelFontPath()
{
    const char* const candidates[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf",
                                      "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
                                      "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"};
    // The first file that opens wins, so another DejaVu face can stand in and change the letter
    // widths.
    for (const char* c : candidates) {
        if (std::ifstream(c))
            return c;
    }
    return std::string();
}

bool renderTextLine(const std::string& text, int pixelHeight, int margin, graphics::Image& out)
{
    const std::string font = labelFontPath();
    if (font.empty())
        return false;
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return false;
    FT_Face face = nullptr;
    if (FT_New_Face(library, font.c_str(), 0, &face) != 0) {
        FT_Done_FreeType(library);
        return false;
    }
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelHeight));
    // FreeType reports these in 1/64 pixel, hence the shift by 6. The descender is negative below
    // the baseline, and the shift rounds it down before the sign flips: -330 becomes -6, then 6.
    const int ascender = static_cast<int>(face->size->metrics.ascender >> 6);
    const int descender = static_cast<int>(-(face->size->metrics.descender >> 6));
    int width = 0;
    for (char c : text) {
        if (FT_Load_Char(face, static_cast<unsigned char>(c), FT_LOAD_DEFAULT) == 0)
            width += static_cast<int>(face->glyph->advance.x >> 6);
    }
    const int w = width + 2 * margin;
    const int h = ascender + descender + 2 * margin;
    // Assigned only once the font is open, so out keeps its old content when the function fails.
    out = graphics::Image(w, h, common::ECF_GRAY8);
    out.fill(240);
    out.setOriginIsUpperLeft(true);
    int penX = margin;
    const int baseline = margin + ascender;
    for (char c : text) {
        if (FT_Load_Char(face, static_cast<unsigned char>(c), FT_LOAD_RENDER) != 0)
            continue;
        const FT_GlyphSlot g = face->glyph;
        for (unsigned row = 0; row < g->bitmap.rows; ++row)
            for (unsigned col = 0; col < g->bitmap.width; ++col) {
                const int x = penX + g->bitmap_left + static_cast<int>(col);
                const int y = baseline - g->bitmap_top + static_cast<int>(row);
                if (x < 0 || y < 0 || x >= w || y >= h)
                    continue;
                const int coverage = g->bitmap.buffer[row * static_cast<unsigned>(g->bitmap.pitch) + col];
                unsigned char& p = out.getData()[y * out.getStride() + x];
                // Coverage 0 leaves 240, 128 gives 128 and 255 gives 15. Taking the minimum keeps
                // the darker pixel where neighbouring glyphs overlap.
                p = static_cast<unsigned char>(std::min<int>(p, 240 - (225 * coverage) / 255));
            }
        penX += static_cast<int>(g->advance.x >> 6);
    }
    // The face belongs to the library, so it is released first.
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return true;
}

void pasteImage(const graphics::const_Image& src, graphics::Image& dst, int x0, int y0)
{
    for (int y = 0; y < src.getHeight(); ++y)
        for (int x = 0; x < src.getWidth(); ++x) {
            const int dx = x0 + x, dy = y0 + y;
            if (dx >= 0 && dy >= 0 && dx < dst.getWidth() && dy < dst.getHeight())
                dst.getData()[dy * dst.getStride() + dx] = src.getData()[y * src.getStride() + x];
        }
}

void drawFrame(graphics::Image& dst, int x0, int y0, int width, int height, int t, unsigned char value)
{
    for (int y = y0; y < y0 + height; ++y)
        for (int x = x0; x < x0 + width; ++x) {
            // The border grows inwards: x0 = 10, width = 20 and t = 2 mark columns 10, 11, 28 and
            // 29.
            const bool edge = x < x0 + t || x >= x0 + width - t || y < y0 + t || y >= y0 + height - t;
            if (edge && x >= 0 && y >= 0 && x < dst.getWidth() && y < dst.getHeight())
                dst.getData()[y * dst.getStride() + x] = value;
        }
}

}  // namespace testsupport
}  // namespace trelvo
