#ifndef TRELVO_VISIONLIB_VISIONFEATURERECORDS_H
#define TRELVO_VISIONLIB_VISIONFEATURERECORDS_H

// Feature and match records shared by the vision library and the vision
// accelerator. Plain layouts: 80 and 8 bytes.

#include <cstdint>
#include <cstdio>

#include "trelvo/Config.h"

namespace trelvo {
namespace vision {

struct TRELVO_API FtPoint {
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

    // "xy %3d %3d l %d c %4d s %d d " and the first 16 descriptor bytes, no line end.
    void print(std::FILE* out) const;
    // Reads " d " and 64 hexadecimal bytes into d; on bad input the text of
    // the failed step is logged and the record is unchanged.
    void scan(std::FILE* in);
};

struct TRELVO_API FtMatch {
    uint16_t r;     // reference index
    uint16_t c;     // current (query) index
    uint32_t Dmin;  // scaled distance of the best candidate

    // "r %2d c %2d Dmin 0x%x" and a line end.
    void print(std::FILE* out) const;
    // Not available: ends the process with "not yet".
    void scan(std::FILE* in);
};

static_assert(sizeof(FtPoint) == 80, "FtPoint layout");
static_assert(sizeof(FtMatch) == 8, "FtMatch layout");

}  // namespace vision
}  // namespace trelvo

#endif
