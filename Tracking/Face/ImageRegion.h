#ifndef TRELVO_TRACKING_FACE_IMAGEREGION_H
#define TRELVO_TRACKING_FACE_IMAGEREGION_H

// A pixel rectangle of the 640 x 480 reconstruction maps around the head.

#include <cstdint>

namespace trelvo {
namespace tracking {
namespace face {

struct ImageRegion {
    int16_t x;
    int16_t y;
    uint16_t width;
    uint16_t height;
};

}  // namespace face
}  // namespace tracking
}  // namespace trelvo

#endif
