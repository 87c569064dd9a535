#ifndef TRELVO_VISIONLIB_VISIONDESCRIPTOR36_H
#define TRELVO_VISIONLIB_VISIONDESCRIPTOR36_H

// The 36-byte sector-histogram descriptor of oriented keypoints (descriptor
// type 3 of the tracking side).

#include <cstdint>

#include "TrelvoVisionLib/VisionImage.h"

namespace trelvo {
namespace vision {

struct FeatureDescriptor36 {
    uint8_t bytes[36];
};

struct Point2i {
    int32_t x;
    int32_t y;
};

// Describes count keypoints (points[i] at orientation bin orientations[i])
// into records[i]. Keypoints closer than 14 pixels to a border are skipped and
// their records left as they are. Returns the image's validation code when it
// is invalid, 4 for a null array, 6 when an orientation exceeds 35 (that
// keypoint and the following ones are left untouched), else 0. Rows are
// stepped by the image stride.
int computeDescriptors36(FeatureDescriptor36* records, int32_t count, const int32_t* orientations,
                         const Point2i* points, const ImageU8* image);

}  // namespace vision
}  // namespace trelvo

#endif
