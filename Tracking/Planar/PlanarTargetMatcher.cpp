#include "Tracking/Planar/PlanarTargetMatcher.h"

#include "Tracking/Planar/Markerless2DTracker.h"

namespace trelvo {
namespace tracking {

PlanarTargetMatcher::PlanarTargetMatcher()
    : m_estimator(400), m_hasCamera(false), m_width(0.f), m_height(0.f), m_lastScore(-1.f), m_imageHeight(0),
      m_flipped(3, 2000)
{
}

PlanarTargetMatcher::~PlanarTargetMatcher() = default;

void PlanarTargetMatcher::setCamera(const MobileCamera& camera)
{
    m_camera = camera;
    m_hasCamera = true;
}

bool PlanarTargetMatcher::setReference(const graphics::const_Image&, float, float, FeatureExtractor&, int32_t)
{
    return false;
}

bool PlanarTargetMatcher::detect(const graphics::const_Image&, const FeatureContainer<Feature2D>&, math::FMatrix&)
{
    return false;
}

bool PlanarTargetMatcher::track(const graphics::const_Image&, math::FMatrix&) { return false; }

void PlanarTargetMatcher::getProjectedCorners(float* corners) const
{
    for (int i = 0; i < 8; ++i)
        corners[i] = 0.f;
}

}  // namespace tracking
}  // namespace trelvo
