#ifndef TRELVO_VISIONLIB_VISIONCONVERT_H
#define TRELVO_VISIONLIB_VISIONCONVERT_H

#include "TrelvoVisionLib/VisionImage.h"

namespace trelvo {
namespace vision {

// Converts the source into the destination's pixel format (same size).
// 1: pair not supported (including a format into itself), 2: sizes differ or
// the image cannot hold its chroma, else the validation code of either image.
int convertImage(Image* destination, const Image* source);

}  // namespace vision
}  // namespace trelvo

#endif
