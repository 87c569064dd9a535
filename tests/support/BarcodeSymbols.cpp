/*
 * Turns digit strings and text into linear barcode modules or QR cells, then paints them as grey
 * images. The linear encoders look up fixed patterns and append them to one module vector, guard
 * bars included, and bad input ends in std::invalid_argument. gridOfModules stretches a linear
 * symbol into a square grid, the same type that encodeQr fills from ZXing's writer. The two
 * renderers add the quiet zone, which no encoder includes.
 */
#include "tests/support/BarcodeSymbols.h"

// Has to come before the ZXing headers, since a macro only affects what is included after it.
#define ZX_USE_UTF8 1
#include <ZXing/BarcodeFormat.h>
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <cstring>
#include <stdexcept>

namespace trelvo {
namespace testsupport {

namespace {

// Left-half patterns of seven modules per digit, 1 dark. The other two digit sets are derived from
// these by append, so this is the only digit table for the EAN and UPC symbols.
const char* const EAN_L[10] = {"0001101", "0011001", "0010011", "0111101", "0100011",
                               "0110001", "0101111", "0111011", "0110111", "0001011"};
// Indexed by the first EAN-13 digit, which gets no bars of its own: it is carried by the choice of
// L or G patterns for the next six digits.
const char* const EAN_PARITY[10] = {"LLLLLL", "LLGLGG", "LLGGLG", "LLGGGL", "LGLLGG",
                                    "LGGLLG", "LGGGLL", "LGLGLG", "LGLGGL", "LGGLGL"};
// Narrow / wide elements of the interleaved 2 of 5 digits.
const char* const ITF_DIGITS[10] = {"nnwwn", "wnnnw", "nwnnw", "wwnnn", "nnwnw",
                                    "wnwnn", "nwwnn", "nnnww", "wnnwn", "nwnwn"};
// Bar and space widths of the Code 128 values 0 .. 106 (106: stop).
const char* const CODE128[107] = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212", "221213", "221312",
    "231212", "112232", "122132", "122231", "113222", "123122", "123221", "223211", "221132", "221231", "213212",
    "223112", "312131", "311222", "321122", "321221", "312212", "322112", "322211", "212123", "212321", "232121",
    "111323", "131123", "131321", "112313", "132113", "132311", "211313", "231113", "231311", "112133", "112331",
    "132131", "113123", "113321", "133121", "313121", "211331", "231131", "213113", "213311", "213131", "311123",
    "311321", "331121", "312113", "312311", "332111", "314111", "221411", "431111", "111224", "111422", "121124",
    "121421", "141122", "141221", "112214", "112412", "122114", "122411", "142112", "142211", "241211", "221114",
    "413111", "241112", "134111", "111242", "121142", "121241", "114212", "124112", "124211", "411212", "421112",
    "421211", "212141", "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311",
    "113141", "114131", "311141", "411131", "211412", "211214", "211232", "2331112"};

// Appends a pattern of '0' and '1', optionally mirrored and with dark and light swapped. For digit
// 0, "0001101" becomes "1110010" when inverted and "0100111" when both flags are set.
void append(Modules& m, const char* bits, bool invert = false, bool reverse = false)
{
    const size_t n = std::strlen(bits);
    for (size_t i = 0; i < n; ++i) {
        const char c = bits[reverse ? n - 1 - i : i];
        m.push_back(static_cast<uint8_t>((c == '1') != invert));
    }
}

// Every table lookup by digit goes through this check, so a stray character throws instead of
// indexing outside a table.
int digit(char c)
{
    if (c < '0' || c > '9')
        throw std::invalid_argument("not a digit");
    return c - '0';
}

// Expands run lengths into modules, starting dark and changing colour after each run: "212222"
// gives 11 0 11 00 11 00. A following symbol character must start on a bar, which holds as long as
// the pattern before it has an even number of runs.
void appendWidths(Modules& m, const char* widths)
{
    bool dark = true;
    for (const char* w = widths; *w; ++w) {
        for (int i = 0; i < *w - '0'; ++i)
            m.push_back(dark ? 1 : 0);
        dark = !dark;
    }
}

}  // namespace

// The weight depends on the distance from the right end, so the same code serves 7, 11 and 12
// digits. For "12" the sum is 1 * 1 + 3 * 2 = 7 and the result '3'.
char gs1CheckDigit(const std::string& digits)
{
    int sum = 0;
    for (size_t i = 0; i < digits.size(); ++i) {
        const int weight = (digits.size() - i) % 2 == 1 ? 3 : 1;
        sum += weight * digit(digits[i]);
    }
    // The outer remainder matters when the sum is a multiple of ten: 10 - 0 would give 10, which
    // has to become '0'.
    return static_cast<char>('0' + (10 - sum % 10) % 10);
}

// The check digit is computed first, so a non-digit throws before any module is made. The result
// has 3 + 42 + 5 + 42 + 3 = 95 modules.
Modules encodeEan13(const std::string& twelve)
{
    const std::string d = twelve + gs1CheckDigit(twelve);
    Modules m;
    append(m, "101");
    // A first digit of 0 selects "LLLLLL", which is why encodeUpcA can simply put a 0 in front.
    const char* parity = EAN_PARITY[digit(d[0])];
    for (int i = 1; i <= 6; ++i) {
        const bool g = parity[i - 1] == 'G';
        // G codes are the R codes reversed; R codes are the L codes inverted.
        append(m, EAN_L[digit(d[static_cast<size_t>(i)])], g, g);
    }
    append(m, "01010");
    for (int i = 7; i <= 12; ++i)
        append(m, EAN_L[digit(d[static_cast<size_t>(i)])], true);
    append(m, "101");
    return m;
}

// Same build-up with four digits a side and no parity choice, as all eight digits are drawn: 3 +
// 28 + 5 + 28 + 3 = 67 modules.
Modules encodeEan8(const std::string& seven)
{
    const std::string d = seven + gs1CheckDigit(seven);
    Modules m;
    append(m, "101");
    for (int i = 0; i < 4; ++i)
        append(m, EAN_L[digit(d[static_cast<size_t>(i)])]);
    append(m, "01010");
    for (int i = 4; i < 8; ++i)
        append(m, EAN_L[digit(d[static_cast<size_t>(i)])], true);
    append(m, "101");
    return m;
}

Modules encodeUpcA(const std::string& eleven) { return encodeEan13("0" + eleven); }

// Digits go in pairs, the first in the widths of five bars and the second in the five spaces
// between them, so an odd count cannot be encoded. Each digit has two wide and three narrow
// elements, 9 modules, so 14 digits take 4 + 7 * 18 + 5 = 135.
Modules encodeItf(const std::string& d)
{
    if (d.size() % 2 != 0)
        throw std::invalid_argument("odd digit count");
    Modules m;
    append(m, "1010");
    for (size_t i = 0; i < d.size(); i += 2) {
        const char* bars = ITF_DIGITS[digit(d[i])];
        const char* spaces = ITF_DIGITS[digit(d[i + 1])];
        for (int k = 0; k < 5; ++k) {
            for (int b = 0; b < (bars[k] == 'w' ? 3 : 1); ++b)
                m.push_back(1);
            for (int s = 0; s < (spaces[k] == 'w' ? 3 : 1); ++s)
                m.push_back(0);
        }
    }
    append(m, "11101");
    return m;
}

// Writes start, data, check and stop characters. Each takes 11 modules except the stop, which has
// a seventh run and takes 13, so n characters need 11 n + 35.
Modules encodeCode128(const std::string& text)
{
    const int START_B = 104;
    Modules m;
    appendWidths(m, CODE128[START_B]);
    // The start value counts once and each character is weighted by its position from 1. For "A",
    // value 33, the sum is 104 + 33 = 137 and the check value 137 % 103 = 34.
    int sum = START_B;
    int position = 1;
    for (char c : text) {
        // The cast keeps bytes from 0x80 up positive; they give 96 or more and are refused along
        // with control characters.
        const int value = static_cast<unsigned char>(c) - 32;
        if (value < 0 || value > 95)
            throw std::invalid_argument("not in code set B");
        appendWidths(m, CODE128[value]);
        sum += position++ * value;
    }
    appendWidths(m, CODE128[sum % 103]);
    appendWidths(m, CODE128[106]);
    return m;
}

// The grid is as high as the symbol is long, so n modules take n * n cells.
CellGrid gridOfModules(const Modules& modules)
{
    CellGrid g;
    g.size = static_cast<int>(modules.size());
    for (int r = 0; r < g.size; ++r)
        g.cells.insert(g.cells.end(), modules.begin(), modules.end());
    return g;
}

CellGrid encodeQr(const std::string& text, int ecLevel)
{
    ZXing::MultiFormatWriter writer(ZXing::BarcodeFormat::QRCode);
    writer.setMargin(0).setEccLevel(ecLevel);
    // With no margin and a requested size of 0 x 0 the writer returns its smallest matrix, one
    // cell per module.
    const ZXing::BitMatrix bits = writer.encode(text, 0, 0);
    CellGrid g;
    g.size = bits.width();
    for (int y = 0; y < bits.height(); ++y)
        for (int x = 0; x < bits.width(); ++x)
            g.cells.push_back(bits.get(x, y) ? 1 : 0);
    return g;
}

graphics::Image renderModules(const Modules& modules, int scale, int quiet, int barHeight)
{
    // The quiet zone scales with the modules while barHeight is already in pixels. 95 modules at
    // scale 2, quiet 10 and height 50 give an image of 230 x 90.
    const int w = (static_cast<int>(modules.size()) + 2 * quiet) * scale;
    const int h = barHeight + 2 * quiet * scale;
    graphics::Image image(w, h, common::ECF_GRAY8);
    image.fill(235);
    for (int y = quiet * scale; y < quiet * scale + barHeight; ++y)
        for (size_t i = 0; i < modules.size(); ++i)
            if (modules[i])
                for (int s = 0; s < scale; ++s)
                    image.getData()[y * image.getStride() + (quiet + static_cast<int>(i)) * scale + s] = 20;
    image.setOriginIsUpperLeft(true);
    return image;
}

// Cells are stored row by row, so grid.cells must hold size * size entries. Light cells are left
// at the fill value and dark ones become scale x scale blocks.
graphics::Image renderGrid(const CellGrid& grid, int scale, int quiet)
{
    const int n = (grid.size + 2 * quiet) * scale;
    graphics::Image image(n, n, common::ECF_GRAY8);
    image.fill(235);
    for (int r = 0; r < grid.size; ++r)
        for (int c = 0; c < grid.size; ++c)
            if (grid.cells[static_cast<size_t>(r * grid.size + c)])
                for (int y = 0; y < scale; ++y)
                    for (int x = 0; x < scale; ++x)
                        image.getData()[((quiet + r) * scale + y) * image.getStride() + (quiet + c) * scale + x] = 20;
    image.setOriginIsUpperLeft(true);
    return image;
}

}  // namespace testsupport
}  // namespace trelvo
