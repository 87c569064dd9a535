#ifndef TRELVO_TRACKING_MARKERS_IDMARKERCODE_H
#define TRELVO_TRACKING_MARKERS_IDMARKERCODE_H

// The 6 x 6 code of ID markers (IDs 1 .. 512): a shortened binary BCH code of
// length 36 correcting five cells, read in four quarter-turn orientations.

#include "Common/Images/Image.h"

#include <cstdint>

namespace trelvo {
namespace tracking {

const int ID_CODE_CELLS = 36;

// Model point of cell k = 6 i + j: x = (5 - 2 j) / 24, y = (2 i - 5) / 24.
void idCellCentre(int k, float& x, float& y);

// Corrects the word (bit k = coefficient of x^k) in place on success.
bool decodeBch36(uint64_t& word, int& corrections);

// Orientation search over 36 cell values (1 dark). The ID, or 0 when no
// orientation decodes or the fewest corrections are tied; rotation is set to
// the orientation read on success.
int readIdCells(uint64_t cells, int& rotation);
// The same, also giving the number of corrected cells of the reading and
// which cells they are (bit k = cell k of the grid as given).
int readIdCells(uint64_t cells, int& rotation, int& corrections, uint64_t& flipped);

// The ID of the cells whose centres project to (xs[k], ys[k]) in a binary
// image (1 bright); 0 when a centre rounds to outside the image.
int readIdCode(const graphics::const_Image& binary, const float* xs, const float* ys, int& rotation);

// The ID read from the grey values at the cell centres (bilinear; ys
// counted the other way when reversedRows) split into dark and bright at
// every level from lowestSplit to highestSplit that leaves 9 to 27 cells
// dark: the reading with the fewest corrections, at most maxCorrections and
// all among the 18 cells nearest the split, that no other split
// contradicts; 0 when there is none or a centre lies outside the image.
int readIdCodeGrey(const graphics::const_Image& grey, bool reversedRows, const float* xs, const float* ys,
                   int maxCorrections, float lowestSplit, float highestSplit, int& rotation);

}  // namespace tracking
}  // namespace trelvo

#endif
