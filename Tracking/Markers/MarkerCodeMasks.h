#ifndef TRELVO_TRACKING_MARKERS_MARKERCODEMASKS_H
#define TRELVO_TRACKING_MARKERS_MARKERCODEMASKS_H

// Whitening masks of the printed marker codes. Every printed ID marker holds
// its codeword XOR ID_MARKER_MASK (bit k = cell k, 1 dark); every geo-coded
// marker holds its cells XOR GEO_MARKER_MASK (bit k = cell k of the 9 x 9
// grid; the four corner cells are orientation marks and carry no mask bit).
// Markers printed with other masks do not read.

#include <cstdint>

namespace trelvo {
namespace tracking {

// Neither a codeword nor a codeword's complement; every quarter turn of every
// valid print lies at least 6 cells from every valid print.
const uint64_t ID_MARKER_MASK = 0xbf01af9f1ULL;

// Cells 0 .. 63 and 64 .. 80.
const uint64_t GEO_MARKER_MASK_LOW = 0xe16d097e5e0668e8ULL;
const uint64_t GEO_MARKER_MASK_HIGH = 0x56e7ULL;

inline int geoMarkerMaskBit(int cell)
{
    return cell < 64 ? static_cast<int>((GEO_MARKER_MASK_LOW >> cell) & 1)
                     : static_cast<int>((GEO_MARKER_MASK_HIGH >> (cell - 64)) & 1);
}

}  // namespace tracking
}  // namespace trelvo

#endif
