#ifndef TRELVO_COMMON_VISIONPYRAMID_H
#define TRELVO_COMMON_VISIONPYRAMID_H

#include "Common/Images/ImagePyramid.h"

namespace trelvo {

// Describes the pyramid's levels to the vision layer: one plane view per
// level over the level's own pixels (nothing copied), the scale factor and
// the filter kind of the build mode. false, with an empty view, when the
// level array cannot be allocated.
bool toVisionPyramid(visionutil::PyramidView& view, const graphics::ImagePyramid& pyramid);

}  // namespace trelvo

#endif
