#ifndef TRELVO_TRACKING_SLAM_REGIONOFINTEREST_MASK_H
#define TRELVO_TRACKING_SLAM_REGIONOFINTEREST_MASK_H

// The detection mask of a region of interest given with y from the bottom
// edge: every level of the mask pyramid 255 inside the rectangle, 0 outside.

#include "Common/Images/ImagePyramid.h"

namespace trelvo {
namespace tracking {

// Fills every level with 255.
void clearDetectionMask(graphics::ImagePyramid& mask);
// Sets the pixels outside the rectangle to 0 (the inside is left alone).
void maskOutsideRegion(graphics::ImagePyramid& mask, int x, int y, int width, int height);

}  // namespace tracking
}  // namespace trelvo

#endif
