#include "Tracking/IMU/ImagePointTracker.h"

namespace trelvo {
namespace tracking {

ImagePointTracker::ImagePointTracker(int maxPoints, float threshold)
    : maxPoints(maxPoints < 0 ? 0 : maxPoints), threshold(threshold)
{
}

ImagePointTracker::~ImagePointTracker() {}

void ImagePointTracker::trackImage(const graphics::Image* grayImage)
{
    // The pyramid corner tracker is not part of this build yet: without it
    // no points are detected, so the track map stays as it is.
    (void)grayImage;
}

}  // namespace tracking
}  // namespace trelvo
