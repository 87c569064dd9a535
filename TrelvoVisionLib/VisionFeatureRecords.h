#ifndef TRELVO_VISIONLIB_VISIONFEATURERECORDS_H
#define TRELVO_VISIONLIB_VISIONFEATURERECORDS_H

// Feature and match records shared by the vision library and the vision
// accelerator. Plain layouts: 80 and 8 bytes.

#include <cstdint>

namespace trelvo {
namespace vision {

struct FtPoint {
    uint8_t d[64];    // descriptor bytes (the matching reads the first 36)
    int16_t gx;       // intensity-moment vector of the orientation step
    int16_t gy;
    uint8_t orient;   // orientation index 0 to 35
    uint8_t reserved;
    int16_t c;        // corner response
    int16_t s;
    int16_t l;        // pyramid level
    int16_t x;        // position on that level
    int16_t y;
};

struct FtMatch {
    uint16_t r;     // reference index
    uint16_t c;     // current (query) index
    uint32_t Dmin;  // scaled distance of the best candidate
};

static_assert(sizeof(FtPoint) == 80, "FtPoint layout");
static_assert(sizeof(FtMatch) == 8, "FtMatch layout");

}  // namespace vision
}  // namespace trelvo

#endif
