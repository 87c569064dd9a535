#ifndef TRELVO_VQA_VQASTAGES_H
#define TRELVO_VQA_VQASTAGES_H

// The model's feature stages: structure-tensor corners with a streaming 3 x 3
// non-maximum suppression, 36 orientations from a circle of radius 3, and a
// 36-byte descriptor from pixel-pair comparisons in 12 sectors of a disc.

#include <cstdint>

#include "vqa/VisionAcc.h"

namespace vqa {

struct CornerCandidate {
    uint16_t score;  // corner response
    uint16_t cx;     // column in the searched picture
    uint16_t level;
    uint16_t cy;  // row
};

const int32_t MaxCandidates = 20000;

// Candidates of picture V (at most capacity; further ones are dropped).
int32_t detectCorners(const tPic* V, int32_t T, int32_t level, CornerCandidate* cands, int32_t capacity);
// One pass over six rows; flags carry one bit per column between passes.
int32_t detectCornersRow(const uint8_t* const rows[6], int32_t width, int32_t T, uint16_t row, uint16_t level,
                         uint8_t* flags, CornerCandidate* cands, int32_t capacity);

void orientInit();
// patch: 32 x 32 bytes, rows of 32, centre at (14, 14). Returns 0 to 35.
int32_t orientPatch(const uint8_t* patch, int16_t* gx, int16_t* gy);
// The 10-degree sector 0 to 36 of the vector (b, a).
int32_t angleSector(int32_t a, int32_t b);

// 64 counters, counter 4 * slice + pattern.
void describePatch(uint8_t* hist, const uint8_t* patch, int32_t sliceSelect, int32_t offset);
void packDescriptor(uint8_t* out, const uint8_t* hist);
// The 32 x 32 patch around the feature at pixel (which sits at (14, 14)).
void copyPatch(uint8_t* patch, const uint8_t* pixel, int32_t stride);
// Orientation and descriptor of the feature at pixel; stride is the row step.
void describeFeature(uint8_t* d, int16_t* gx, int16_t* gy, uint8_t* orient, const uint8_t* pixel, int32_t stride);

// The disc pixels of the descriptor with their sector numbers for the three
// sub-rotations (for inspection).
struct SectorPixel {
    uint8_t x, y;
    uint8_t q[3];
};
const SectorPixel* sectorTable(int32_t* count);
// The radial (A) and tangential (B) comparison offsets of each sector as
// x, y of A then x, y of B.
const int32_t (*sectorPairs())[4];

}  // namespace vqa

#endif
