#ifndef TRELVO_VISIONLIB_VISIONSECTORPATCH_H
#define TRELVO_VISIONLIB_VISIONSECTORPATCH_H

// The 25 x 25 polar-sector patch shared by the descriptor routines: ring
// offsets, run-length encoding of the per-position maps and the walk over a
// patch. Patch positions are numbered 0 to 624 in row-major order.
//
// A run-length map keeps inside positions as their value (0 to 100) and
// replaces each run of outside positions within a row by 100 + run length.
// The direction sequence is shortened in the same places; a run entry keeps
// the direction of the run's first position.

#include <cstddef>
#include <cstdint>

namespace trelvo {
namespace vision {

constexpr int kSectorPatchSize = 25;
constexpr int kSectorPatchRadius = 12;
constexpr int kSectorPatchPositions = kSectorPatchSize * kSectorPatchSize;
// Keypoints must lie this far inside the image on every side.
constexpr int kSectorPatchBorder = 14;
// Value of an outside position in an unencoded map.
constexpr uint8_t kSectorOutside = 255;

// The 12 radius-2 directions (d = 0 up, 3 right, 6 down, 9 left), with
// 12 to 14 repeating 0 to 2 so that d + 3 is defined for every d.
extern const int8_t kSectorRingDx[15];
extern const int8_t kSectorRingDy[15];

// Encodes one 625-entry map (kSectorOutside marks outside positions) and the
// matching direction map. Both outputs take at most 625 entries plus one
// trailing 0 in directionsOut; returns the encoded length.
int encodeSectorRuns(const uint8_t* map, const uint8_t* directions, uint8_t* mapOut, uint8_t* directionsOut);

// Walks the patch whose top-left pixel is topLeft, rows pitch bytes apart.
// For every inside position calls visit(P, value, direction, nextDirection),
// nextDirection being the direction entry of the position that follows P.
template <class Visit>
inline void walkSectorPatch(const uint8_t* runs, const uint8_t* directions, const uint8_t* topLeft,
                            std::ptrdiff_t pitch, Visit&& visit)
{
    int k = 0;
    const uint8_t* row = topLeft;
    for (int r = 0; r < kSectorPatchSize; ++r, row += pitch) {
        const uint8_t* p = row;
        int covered = 0;
        while (covered < kSectorPatchSize) {
            const uint8_t v = runs[k];
            const uint8_t d = directions[k];
            ++k;
            if (v > 100) {
                p += v - 100;
                covered += v - 100;
            } else {
                visit(p, v, d, directions[k]);
                ++p;
                ++covered;
            }
        }
    }
}

// Sector templates of the 36-byte descriptors for 0, 10 and 20 degrees:
// 25 rows of 25 characters, '0'-'9', 'a', 'b' for sectors 0 to 11, '.' outside.
extern const char* const kSectorTemplates[3][kSectorPatchSize];

// Sector value of template m (0 to 2) at position i: 0 to 11, or kSectorOutside.
int sectorTemplateValue(int m, int position);

// The run-length tables of the 36-byte descriptors for all 36 orientation
// bins: position i of bin n holds 3 x ((T_(n mod 3)(i) - n / 3 + 12) mod 12);
// the direction of i is (T_0(i) + 9) mod 12 (0 outside).
struct SectorTables36 {
    uint8_t maps[36][kSectorPatchPositions];
    uint8_t directions[kSectorPatchPositions + 1];
    int length;
};

// Fills the tables from the templates.
void buildSectorTables36(SectorTables36& tables);
// Built on first use, then only read (safe from any thread).
const SectorTables36& sectorTables36();

// The inside positions of the 36-byte tables in walk order, decoded from the
// run-length form once: patch row and column, direction, and per bin the
// sector value.
constexpr int kSectorPositions36 = 480;
struct SectorPositions36 {
    uint8_t row[kSectorPositions36];
    uint8_t col[kSectorPositions36];
    uint8_t direction[kSectorPositions36];
    uint8_t value[36][kSectorPositions36];
    // Per bin the positions ordered by sector: sector s holds entries
    // bySector[n][40 s] to bySector[n][40 s + 39] (indices into the arrays above).
    uint16_t bySector[36][kSectorPositions36];
    int count;
};
const SectorPositions36& sectorPositions36();

}  // namespace vision
}  // namespace trelvo

#endif
