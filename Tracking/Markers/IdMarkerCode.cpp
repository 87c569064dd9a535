/*
 * Reads an ID from 36 cells held as the bits of one integer. readIdCode and readIdCodeGrey build
 * those bits from an image, the first from a binary image and the second by trying several grey
 * levels. Both pass them to readIdCells, which unmasks the grid in up to four orientations and
 * lets decodeBch36 correct each. The reading with the fewest corrections wins, and a tie between
 * different readings gives 0. The output arguments of the reading functions are set only when an
 * ID is returned.
 */
#include "Tracking/Markers/IdMarkerCode.h"

#include <algorithm>

#include "Tracking/Markers/BchCode.h"
#include "Tracking/Markers/MarkerCodeMasks.h"

#include <cmath>

namespace trelvo {
namespace tracking {

namespace {

const BinaryBchDecoder& idDecoder()
{
    static const BinaryBchDecoder decoder(6, 0x43, 5, ID_CODE_CELLS);
    return decoder;
}

uint64_t quarterTurn(uint64_t cells)
{
    // The bit at row 5 - c, column r moves to row r, column c, so cell 30 lands on cell 0. Four
    // turns restore the grid.
    uint64_t out = 0;
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 6; ++c)
            if (cells & (uint64_t(1) << ((5 - c) * 6 + r)))
                out |= uint64_t(1) << (r * 6 + c);
    return out;
}

// Rounds halves away from zero; false outside 0 .. size - 1 (non-finite included).
bool pixelIndex(float v, int size, int& index)
{
    const float r = std::round(v);
    // The range is tested on the float, because casting NaN or a value too large for int is
    // undefined.
    if (!(r >= 0.0f && r <= static_cast<float>(size - 1)))
        return false;
    index = static_cast<int>(r);
    return true;
}

}  // namespace

void idCellCentre(int k, float& x, float& y)
{
    // x falls as the column rises: cell 0 lies at (5/24, -5/24) and cell 5 at (-5/24, -5/24).
    const int i = k / 6;
    const int j = k % 6;
    x = static_cast<float>(5 - 2 * j) / 24.0f;
    y = static_cast<float>(2 * i - 5) / 24.0f;
}

bool decodeBch36(uint64_t& word, int& corrections)
{
    uint8_t bits[ID_CODE_CELLS];
    for (int k = 0; k < ID_CODE_CELLS; ++k)
        bits[k] = static_cast<uint8_t>((word >> k) & 1);
    // The word is rebuilt only after this succeeds, so a failed decode leaves it as it was.
    if (!idDecoder().decode(bits, corrections))
        return false;
    word = 0;
    for (int k = 0; k < ID_CODE_CELLS; ++k)
        if (bits[k])
            word |= uint64_t(1) << k;
    return true;
}

int readIdCells(uint64_t cells, int& rotation)
{
    int corrections = 0;
    uint64_t flipped = 0;
    return readIdCells(cells, rotation, corrections, flipped);
}

int readIdCells(uint64_t cells, int& rotation, int& corrections, uint64_t& flipped)
{
    const uint64_t original = cells;
    bool found = false;
    bool ambiguous = false;
    int bestCorrections = 0;
    int bestOrientation = 0;
    uint64_t bestWord = 0;
    for (int o = 0; o < 4; ++o) {
        uint64_t word = cells ^ ID_MARKER_MASK;
        int c = 0;
        if (decodeBch36(word, c)) {
            // A better reading cancels an earlier tie: corrections of 3, 3 and 1 select the third
            // orientation, while 2 and 2 with nothing lower give 0.
            if (!found || c < bestCorrections) {
                found = true;
                ambiguous = false;
                bestCorrections = c;
                bestOrientation = o;
                bestWord = word;
            } else if (c == bestCorrections) {
                ambiguous = true;
            }
            // No reading can beat an exact codeword, so the remaining orientations are skipped.
            if (c == 0)
                break;
        }
        cells = quarterTurn(cells);
    }
    if (!found || ambiguous)
        return 0;
    rotation = bestOrientation;
    corrections = bestCorrections;
    // The corrected cells in the grid as it was read: the turned grid's
    // differences turned back.
    uint64_t turned = original;
    for (int o = 0; o < bestOrientation; ++o)
        turned = quarterTurn(turned);
    // Both operands are unmasked and in the winning orientation, so the XOR leaves just the
    // corrected cells.
    flipped = (turned ^ ID_MARKER_MASK) ^ bestWord;
    // The turns are completed to a full circle: orientation 1 needs three more, orientation 0
    // none.
    for (int o = bestOrientation; o % 4 != 0; ++o)
        flipped = quarterTurn(flipped);
    // Bits 27 to 35 hold the ID minus 1, so 0 to 511 becomes 1 to 512 and 0 stays free to mean
    // failure.
    return 1 + static_cast<int>((bestWord >> 27) & 0x1FF);
}

int readIdCode(const graphics::const_Image& binary, const float* xs, const float* ys, int& rotation)
{
    const int w = binary.getWidth();
    const int h = binary.getHeight();
    if (!binary.getData())
        return 0;
    uint64_t cells = 0;
    for (int k = 0; k < ID_CODE_CELLS; ++k) {
        int x = 0, y = 0;
        if (!pixelIndex(xs[k], w, x) || !pixelIndex(ys[k], h, y))
            return 0;
        const unsigned char value = binary.getData()[static_cast<std::ptrdiff_t>(y) * binary.getStride() + x];
        if (value == 0)
            cells |= uint64_t(1) << k;
    }
    return readIdCells(cells, rotation);
}

// Cells nearest the split that a grey reading may correct.
const int kWeakCells = 18;

int readIdCodeGrey(const graphics::const_Image& grey, bool reversedRows, const float* xs, const float* ys,
                   int maxCorrections, float lowestSplit, float highestSplit, int& rotation)
{
    const int w = grey.getWidth(), h = grey.getHeight();
    if (!grey.getData() || grey.getColorFormat() != common::ECF_GRAY8 || w < 2 || h < 2)
        return 0;
    float values[ID_CODE_CELLS];
    for (int k = 0; k < ID_CODE_CELLS; ++k) {
        const float x = xs[k], y = reversedRows ? static_cast<float>(h - 1) - ys[k] : ys[k];
        if (!(x >= 0.f && x <= w - 1.f && y >= 0.f && y <= h - 1.f))
            return 0;
        // The last column and row are reached through the weight instead of a neighbour outside
        // the image: with w = 640, x = 639 gives x0 = 638 and fx = 1.
        const int x0 = std::min(static_cast<int>(x), w - 2), y0 = std::min(static_cast<int>(y), h - 2);
        const float fx = x - x0, fy = y - y0;
        const unsigned char* p = grey.getData() + static_cast<std::ptrdiff_t>(y0) * grey.getStride() + x0;
        const unsigned char* q = p + grey.getStride();
        values[k] = (1 - fy) * ((1 - fx) * p[0] + fx * p[1]) + fy * ((1 - fx) * q[0] + fx * q[1]);
    }
    float sorted[ID_CODE_CELLS];
    std::copy(values, values + ID_CODE_CELLS, sorted);
    std::sort(sorted, sorted + ID_CODE_CELLS);
    // Starting one above the limit lets the first accepted reading win.
    int bestId = 0, bestCorrections = maxCorrections + 1, bestRotation = 0;
    bool tied = false;
    // Every split of the cells into dark and bright between 9 and 27 dark ones.
    for (int dark = 9; dark <= 27; ++dark) {
        // No level can separate equal values. With sorted[11] = 60 and sorted[12] = 140, dark = 12
        // gives t = 100.
        if (!(sorted[dark] > sorted[dark - 1]))
            continue;
        const float t = 0.5f * (sorted[dark - 1] + sorted[dark]);
        if (t < lowestSplit || t > highestSplit)
            continue;
        uint64_t cells = 0;
        for (int k = 0; k < ID_CODE_CELLS; ++k)
            if (values[k] < t)
                cells |= uint64_t(1) << k;
        int r = 0, c = 0;
        uint64_t flipped = 0;
        const int id = readIdCells(cells, r, c, flipped);
        if (id == 0 || c > maxCorrections)
            continue;
        // Blur and noise flip the cells whose values lie near the split: a
        // reading that corrects a clear cell is not trusted.
        float margin[ID_CODE_CELLS];
        for (int k = 0; k < ID_CODE_CELLS; ++k)
            margin[k] = std::fabs(values[k] - t);
        // nth_element reorders its input, so it gets a copy while margin stays indexed by cell. A
        // cell that equals the eighteenth smallest margin still counts as weak.
        float order[ID_CODE_CELLS];
        std::copy(margin, margin + ID_CODE_CELLS, order);
        std::nth_element(order, order + kWeakCells - 1, order + ID_CODE_CELLS);
        const float weak = order[kWeakCells - 1];
        bool trusted = true;
        for (int k = 0; k < ID_CODE_CELLS && trusted; ++k)
            if (((flipped >> k) & 1) && margin[k] > weak)
                trusted = false;
        if (!trusted)
            continue;
        // Splits that agree on ID and rotation do not disturb each other. A different reading with
        // equally many corrections makes a tie, which only a split with fewer corrections
        // resolves.
        if (c < bestCorrections) {
            bestId = id;
            bestCorrections = c;
            bestRotation = r;
            tied = false;
        } else if (c == bestCorrections && (id != bestId || r != bestRotation)) {
            tied = true;
        }
    }
    if (bestId == 0 || tied)
        return 0;
    rotation = bestRotation;
    return bestId;
}

}  // namespace tracking
}  // namespace trelvo
