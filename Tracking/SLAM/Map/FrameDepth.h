#ifndef TRELVO_TRACKING_SLAM_FRAMEDEPTH_H
#define TRELVO_TRACKING_SLAM_FRAMEDEPTH_H

// The depth image a frame carries and the filtered depth the SLAM map stores
// per observation.

#include <cmath>
#include <cstdint>

#include "Common/Images/Image.h"
#include "Common/Types/Frame.h"
#include "Tracking/Framework/TrackingHelpers.h"

namespace trelvo {
namespace tracking {

// The frame's 16-bit depth image, or null.
inline const graphics::Image* frameDepthImage(const Frame* frame)
{
    if (!frame || !frame->hasConvertedImage(common::ECF_D16, 1))
        return nullptr;
    const graphics::Image* depth = frame->getConvertedImage(common::ECF_D16, 1);
    if (!depth || !depth->getData() || depth->getColorFormat() != common::ECF_D16)
        return nullptr;
    return depth;
}

// The mean of the 7 x 7 window around the pixel (rounded half away from
// zero); 0 when a value is missing, lies outside the depth image, or the
// window spans more than 10 percent of depth.
inline uint16_t filteredDepthAt(const graphics::const_Image& depth, float x, float y)
{
    if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > 1e9f || std::fabs(y) > 1e9f)
        return 0;
    return getMeanDepthInWindow(depth, static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)), nullptr, 3);
}

}  // namespace tracking
}  // namespace trelvo

#endif
