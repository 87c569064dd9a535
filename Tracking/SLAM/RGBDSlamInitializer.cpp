/*
 * Keeps the colour and depth cameras of an RGB-D map initializer and turns the name of a map
 * origin into its constant; the depth image centre is the origin until another one is chosen.
 */
#include "Tracking/SLAM/RGBDSlamInitializer.h"

#include "Common/Text/StringUtils.h"
#include "Common/Types/Frame.h"

namespace trelvo {
namespace tracking {

RGBDSlamInitializer::RGBDSlamInitializer() : m_camerasSet(false), m_minNumberOfPoints(50), m_origin(DEPTH_IMAGE_CENTER) {}

RGBDSlamInitializer::~RGBDSlamInitializer() = default;

void RGBDSlamInitializer::setCameras(const MobileCamera& colourCamera, const MobileCamera& depthCamera)
{
    m_colourCamera = colourCamera;
    m_depthCamera = depthCamera;
    m_camerasSet = true;
}

// Compares in lower case, so "FirstCamera" gives FIRST_CAMERA. An unknown or empty name gives -1,
// which callers must test for.
int32_t RGBDSlamInitializer::originFromName(const std::string& name)
{
    const std::string lower = common::toLower(name);
    if (lower == "dominantplane")
        return DOMINANT_PLANE;
    if (lower == "firstcamera")
        return FIRST_CAMERA;
    if (lower == "depthimagecenter")
        return DEPTH_IMAGE_CENTER;
    return -1;
}

bool RGBDSlamInitializer::initialize(int32_t, Frame*, std::vector<InitialKeyframe>&, std::vector<InitialMapPoint>&)
{
    return false;
}

}  // namespace tracking
}  // namespace trelvo
