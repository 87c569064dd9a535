#include "Tracking/Markers/IdMarkerCode.h"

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
    if (!(r >= 0.0f && r <= static_cast<float>(size - 1)))
        return false;
    index = static_cast<int>(r);
    return true;
}

}  // namespace

void idCellCentre(int k, float& x, float& y)
{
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
    bool found = false;
    bool ambiguous = false;
    int bestCorrections = 0;
    int bestOrientation = 0;
    uint64_t bestWord = 0;
    for (int o = 0; o < 4; ++o) {
        uint64_t word = cells ^ ID_MARKER_MASK;
        int c = 0;
        if (decodeBch36(word, c)) {
            if (!found || c < bestCorrections) {
                found = true;
                ambiguous = false;
                bestCorrections = c;
                bestOrientation = o;
                bestWord = word;
            } else if (c == bestCorrections) {
                ambiguous = true;
            }
            if (c == 0)
                break;
        }
        cells = quarterTurn(cells);
    }
    if (!found || ambiguous)
        return 0;
    rotation = bestOrientation;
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

}  // namespace tracking
}  // namespace trelvo
