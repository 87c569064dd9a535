/*
 * Turns 81 cell values into a geographic position. decodeGeoCells rotates the grid until the
 * corner marks fit, unmasks the other 77 cells into a word, lets acceptGeoWord check it and
 * converts the fields with geoWordValues. Bits 0 to 26 hold the latitude, 27 to 54 the longitude
 * and 55 to 66 the altitude, while bits 67 to 69 are their parities. geoCellCentre and
 * geoFramePoint give the model points of the cells and of the frame around them.
 */
#include "Tracking/Markers/GeoMarkerCode.h"

#include "Tracking/Markers/BchCode.h"
#include "Tracking/Markers/MarkerCodeMasks.h"

#include <vector>

namespace trelvo {
namespace tracking {

namespace {

const BinaryBchDecoder& geoDecoder()
{
    // Built on the first call and shared by later ones, as the tables do not change.
    static const BinaryBchDecoder decoder(7, 0x83, 1, GEO_WORD_BITS);
    return decoder;
}

bool isCorner(int k)
{
    return k == 0 || k == 8 || k == 72 || k == 80;
}

int fieldParity(const uint8_t* w, int first, int last, int parityBit)
{
    int p = w[parityBit];
    for (int i = first; i <= last; ++i)
        p ^= w[i];
    return p;  // 0 when the parity holds
}

uint64_t field(const uint8_t* w, int first, int count)
{
    uint64_t v = 0;
    // The first bit is the most significant: 1, 0, 1 gives 5.
    for (int i = 0; i < count; ++i)
        v = (v << 1) | w[first + i];
    return v;
}

}  // namespace

void geoCellCentre(int k, float& x, float& y)
{
    x = static_cast<float>(k / 9 - 4) / 15.0f;
    y = static_cast<float>(k % 9 - 4) / 15.0f;
}

void geoFramePoint(int k, float& x, float& y)
{
    static const float unit[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}};
    // The outermost cell centres lie at 4/15, so these two squares, at 5/15 and 6/15, are one and
    // two cell widths further out.
    const float r = k < 8 ? 1.0f / 3.0f : 2.0f / 5.0f;
    x = unit[k % 8][0] * r;
    y = unit[k % 8][1] * r;
}

bool acceptGeoWord(uint8_t* w)
{
    const bool latitudeOk = fieldParity(w, 0, 26, 67) == 0;
    const bool longitudeOk = fieldParity(w, 27, 54, 68) == 0;
    const bool altitudeOk = fieldParity(w, 55, 66, 69) == 0;
    const int failed = !latitudeOk + !longitudeOk + !altitudeOk;
    // One wrong bit upsets at most one parity, so two failures rule out a single error.
    if (failed > 1)
        return false;
    // Coefficient of x^p is w[76 - p].
    uint8_t poly[GEO_WORD_BITS];
    for (int p = 0; p < GEO_WORD_BITS; ++p)
        poly[p] = w[76 - p];
    int s[2];
    if (geoDecoder().syndromes(poly, s))
        return true;
    std::vector<int> positions;
    if (!geoDecoder().locateErrors(s, positions) || positions.size() != 1)
        return false;
    const int e = 76 - positions[0];
    // An error in a data field must have upset the parity of that field. For positions[0] = 46, e
    // is 30, a longitude bit, and it is flipped only if the longitude parity failed.
    bool consistent = false;
    if (e <= 26)
        consistent = !latitudeOk;
    else if (e <= 54)
        consistent = !longitudeOk;
    else if (e <= 66)
        consistent = !altitudeOk;
    else
        consistent = failed == 0;
    if (!consistent)
        return false;
    w[e] ^= 1;
    return true;
}

void geoWordValues(const uint8_t* w, double& latitude, double& longitude, double& altitude)
{
    // Dividing by the largest field value maps all zeros to -90 and all ones to +90.
    latitude = static_cast<double>(field(w, 0, 27)) / static_cast<double>((1u << 27) - 1) * 180.0 - 90.0;
    longitude = static_cast<double>(field(w, 27, 28)) / static_cast<double>((1u << 28) - 1) * 360.0 - 180.0;
    altitude = static_cast<double>(field(w, 55, 12)) / static_cast<double>((1u << 12) - 1) * 8192.0 - 1696.0;
}

bool decodeGeoCells(const uint8_t* input, int& rotations, double& latitude, double& longitude, double& altitude)
{
    uint8_t cells[GEO_CODE_CELLS];
    for (int k = 0; k < GEO_CODE_CELLS; ++k)
        cells[k] = input[k];
    rotations = 0;
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (cells[0] == 1 && cells[8] == 0 && cells[72] == 0 && cells[80] == 0) {
            uint8_t word[GEO_WORD_BITS];
            int next = 0;
            for (int k = 0; k < GEO_CODE_CELLS; ++k)
                if (!isCorner(k))
                    word[next++] = static_cast<uint8_t>(cells[k] ^ geoMarkerMaskBit(k));
            // The marks have a single dark corner, so no other turn can match and a rejected word
            // ends the search.
            if (!acceptGeoWord(word))
                return false;
            geoWordValues(word, latitude, longitude, altitude);
            return true;
        }
        // Cell 72 moves to cell 0, so a dark corner found there needs one turn.
        uint8_t turned[GEO_CODE_CELLS];
        for (int i = 0; i < 9; ++i)
            for (int j = 0; j < 9; ++j)
                turned[9 * i + j] = cells[9 * (8 - j) + i];
        for (int k = 0; k < GEO_CODE_CELLS; ++k)
            cells[k] = turned[k];
        ++rotations;
    }
    return false;
}

}  // namespace tracking
}  // namespace trelvo
