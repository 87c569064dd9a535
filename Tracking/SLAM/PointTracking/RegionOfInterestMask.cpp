/*
 * Resets a mask pyramid to 255 and zeroes what lies outside a rectangle; a reused mask needs the
 * reset first, because the second step restores nothing inside.
 */
#include "Tracking/SLAM/PointTracking/RegionOfInterestMask.h"

#include <algorithm>

namespace trelvo {
namespace tracking {

void clearDetectionMask(graphics::ImagePyramid& mask)
{
    for (int l = 0; l < mask.getNumberOfLevels(); ++l) {
        graphics::Image* level = mask.getLevel(l);
        for (int y = 0; y < level->getHeight(); ++y)
            std::fill_n(level->getData() + y * level->getStride(), level->getWidth(), static_cast<unsigned char>(255));
    }
}

void maskOutsideRegion(graphics::ImagePyramid& mask, int x, int y, int width, int height)
{
    const float H = static_cast<float>(mask.getLevel(0)->getHeight());
    const float x0 = static_cast<float>(x), x1 = static_cast<float>(x + width);
    // Turns y into rows counted from the top: H 480, y 100 and height 50 give 330 to 380.
    const float y0 = H - y - height, y1 = H - y;
    const float corners[8] = {x0, x1, x1, x0, y0, y0, y1, y1};
    mask.fillQuad(corners, -1, 0, 0.0f);
}

}  // namespace tracking
}  // namespace trelvo
