#ifndef TRELVO_TRACKING_MARKERS_GEOMARKERCODE_H
#define TRELVO_TRACKING_MARKERS_GEOMARKERCODE_H

// The 9 x 9 code of geo-coded markers: latitude, longitude and altitude
// fields with even parities, protected by a shortened cyclic Hamming code
// (x^7 + x + 1) that corrects one bit.

#include <cstdint>

namespace trelvo {
namespace tracking {

const int GEO_CODE_CELLS = 81;
const int GEO_WORD_BITS = 77;
const int GEO_FRAME_POINTS = 16;

// Cell k = 9 i + j at x = (i - 4) / 15, y = (j - 4) / 15.
void geoCellCentre(int k, float& x, float& y);
// Points 0 .. 7 on the bright ring (must read bright), 8 .. 15 on the black frame.
void geoFramePoint(int k, float& x, float& y);

// Acceptance of a 77-bit word (w[0] first): field parities, then the code;
// a single error is corrected in place when the parities agree with it.
bool acceptGeoWord(uint8_t* word);
// Latitude and longitude in degrees, altitude in metres.
void geoWordValues(const uint8_t* word, double& latitude, double& longitude, double& altitude);

// Cell values (1 dark) in model order: orientation marks, mask, acceptance.
// rotations: quarter turns applied until the marks read canonically.
bool decodeGeoCells(const uint8_t* cells, int& rotations, double& latitude, double& longitude, double& altitude);

}  // namespace tracking
}  // namespace trelvo

#endif
