#ifndef TRELVO_VISIONLIB_VISIONSCALE_H
#define TRELVO_VISIONLIB_VISIONSCALE_H

// Reduction of grey images by fixed methods, and image pyramids.

#include "TrelvoVisionLib/VisionImage.h"

#include <cstddef>
#include <cstdint>

namespace trelvo {
namespace vision {

enum ScaleMethod : int32_t {
    SM_NEAREST = 0,          // nearest neighbour at any factor > 0
    SM_TWO_THIRDS = 1,       // 3 x 3 source blocks to 2 x 2 destination blocks (1.5)
    SM_DECIMATE = 2,         // every second pixel of every second row (2.0)
    SM_BLUR_TWO_THIRDS = 3,  // 3 x 3 box blur, then SM_TWO_THIRDS
    SM_BLUR_DECIMATE = 4,    // 3 x 3 box blur, then SM_DECIMATE
    SM_BOX2 = 5              // mean of 2 x 2 blocks (2.0)
};

// Levels are owned by the caller, level 0 first.
struct Pyramid {
    ImageU8* levels;
    int32_t levelCount;
    float scale;     // size ratio between consecutive levels
    int32_t method;  // ScaleMethod between levels
};

// The destination must be at least (int)(source size / scale + 0.5) in each
// direction. Methods 3 and 4 blur into the scratch buffer first (at least
// 2 x stride x height, resp. stride x height bytes of the source).
int scaleImage(ImageU8* destination, const ImageU8* source, float scale, int32_t method, void* scratch,
               std::size_t scratchSize);
// Only SM_BOX2 is available for 16-bit images.
int scaleImageU16(ImageU16* destination, const ImageU16* source, float scale, int32_t method);

int validatePyramid(const Pyramid* pyramid);
// Copies the source into level 0 (unless it is level 0) and scales each level from the one above.
int buildImagePyramid(Pyramid* pyramid, const ImageU8* source, void* scratch, std::size_t scratchSize);

}  // namespace vision
}  // namespace trelvo

#endif
