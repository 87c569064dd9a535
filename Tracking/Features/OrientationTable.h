#ifndef TRELVO_TRACKING_FEATURES_ORIENTATIONTABLE_H
#define TRELVO_TRACKING_FEATURES_ORIENTATIONTABLE_H

// The process-wide gradient-to-bin table of the feature orientation: for
// integer dx, dy in -255 to 256 the fractional bin position of atan2(dy, dx)
// in 36 bins, fixed point with 11 fraction bits, at (dy + 255) * 512 + dx + 255.
// Built by the first user, freed when the last releases it; it is only read
// in between. Acquiring and releasing are safe from any thread.

#include <cstdint>

namespace trelvo {
namespace tracking {

constexpr int kOrientationTableSide = 512;

// Takes a use of the table (building it on the first use) and returns it.
const int32_t* buildOrientationTable(int bins);
// Gives a use back; the last one frees the table.
void releaseOrientationTable();

// Table entry of one gradient as the table rule gives it.
int32_t orientationTableValue(int dy, int dx, int bins);

inline int32_t orientationLookup(const int32_t* table, int dy, int dx)
{
    return table[(dy + 255) * kOrientationTableSide + (dx + 255)];
}

}  // namespace tracking
}  // namespace trelvo

#endif
