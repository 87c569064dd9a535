#ifndef TRELVO_TESTS_SUPPORT_MARKERCODES_H
#define TRELVO_TESTS_SUPPORT_MARKERCODES_H

// Encoders for the printed cells of ID and geo-coded markers, written from
// the code rules (generator polynomials built from the field), so tests and
// benchmarks do not lean on the library's decoder.

#include <array>
#include <cstdint>

namespace trelvo {
namespace testsupport {

// BCH(63, designed distance 11) over GF(2^6) (x^6 + x + 1) shortened to 36
// positions: ID - 1 in positions 27..35 (35 most significant), parity below.
uint64_t idCodeword(int id);
// The cells as printed: codeword XOR mask (bit k = cell k, 1 dark).
uint64_t idMarkerCells(int id, uint64_t mask);
// Cell grid turned a quarter turn: new (r, c) = old (5 - c, r).
uint64_t turnIdCells(uint64_t cells);

// The 77-bit word of a geo-coded marker (w[0] first) from its three fields,
// with the field parities and the check bits of x^7 + x + 1.
std::array<uint8_t, 77> geoWord(uint32_t latitudeField, uint32_t longitudeField, uint32_t altitudeField);
// Fields from degrees and metres (rounded to the nearest step).
std::array<uint8_t, 77> geoWordFromValues(double latitude, double longitude, double altitude);
// The 81 cells as printed (1 dark): corner cell 0 dark, 8, 72, 80 bright, the
// others the word in cell order XOR the mask bit of that cell.
std::array<uint8_t, 81> geoMarkerCells(const std::array<uint8_t, 77>& word, const uint8_t* mask81);
// Grid turned a quarter turn: new (i, j) = old (8 - j, i).
std::array<uint8_t, 81> turnGeoCells(const std::array<uint8_t, 81>& cells);

}  // namespace testsupport
}  // namespace trelvo

#endif
