#ifndef TRELVO_TESTS_SUPPORT_BARCODESYMBOLS_H
#define TRELVO_TESTS_SUPPORT_BARCODESYMBOLS_H

// Barcode symbols made at test time: 1D symbols (EAN-13, EAN-8, UPC-A,
// ITF-14, Code 128 set B) from their published module patterns, QR codes
// through zxing's writer, and flat renderings of them for decoding.

#include "Common/Images/Image.h"

#include <cstdint>
#include <string>
#include <vector>

namespace trelvo {
namespace testsupport {

// Modules of a linear symbol, 1 dark, without quiet zones.
typedef std::vector<uint8_t> Modules;

// GS1 check digit of a digit string (weights 3, 1, ... from the right).
char gs1CheckDigit(const std::string& digits);
// 12 digits (the check digit is appended).
Modules encodeEan13(const std::string& twelveDigits);
// 7 digits.
Modules encodeEan8(const std::string& sevenDigits);
// 11 digits; a UPC-A symbol is the EAN-13 symbol of "0" + its digits.
Modules encodeUpcA(const std::string& elevenDigits);
// 14 digits as they stand (the caller chooses the check digit); wide = 3 narrow.
Modules encodeItf(const std::string& evenDigits);
// Printable ASCII in code set B.
Modules encodeCode128(const std::string& text);

// A square cell grid (row 0 at the top of the print, 1 dark).
struct CellGrid {
    int size = 0;
    std::vector<uint8_t> cells;
};
// Every row is the linear symbol.
CellGrid gridOfModules(const Modules& modules);
// The QR code of a text, without quiet zone; ecLevel 0 .. 8 as zxing's writer takes it.
CellGrid encodeQr(const std::string& text, int ecLevel = 2);

// A top-down ECF_GRAY8 image: the symbol's modules of `scale` pixels, a
// quiet zone of `quiet` modules, dark 20 on light 235; a linear symbol is
// `barHeight` pixels high.
graphics::Image renderModules(const Modules& modules, int scale, int quiet, int barHeight);
graphics::Image renderGrid(const CellGrid& grid, int scale, int quiet);

}  // namespace testsupport
}  // namespace trelvo

#endif
