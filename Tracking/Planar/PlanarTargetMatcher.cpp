/*
 * Lets a tracker that works on upright pictures serve callers whose pictures and features count
 * rows from the bottom. Pictures are copied into upright order and feature rows mirrored on the
 * way in, and corner rows are mirrored back on the way out; poses pass through unchanged, since
 * the tracker already gives them for rows counted from the bottom. A reference has to be set
 * before detection or tracking can succeed, while the camera may come before or after it.
 * Detection leaves a homography in the tracker, and tracking continues from there.
 */
#include "Tracking/Planar/PlanarTargetMatcher.h"

#include "Common/Images/ImageGeometry.h"
#include "Tracking/Planar/Markerless2DTracker.h"

namespace trelvo {
namespace tracking {

namespace {

// The template trackers accept a refinement from this correlation on; the
// caller applies its own, stricter score.
constexpr float kTrackingSimilarity = 0.6f;
constexpr int32_t kIterations = 5;
constexpr int32_t kSearchRadius = 5;
constexpr int32_t kCoarseDiameter = 32;
constexpr int32_t kFineDiameter = 64;

// An owned grey copy with the rows in the wanted order.
graphics::Image greyWithRowOrder(const graphics::const_Image& image, bool upperLeft)
{
    graphics::Image copy(image.getData(), image.getWidth(), image.getHeight(), image.getStride(),
                         image.getColorFormat(), 0);
    // The constructor call above is not given the row order, so it is carried over before the
    // comparison that decides on a flip.
    copy.setOriginIsUpperLeft(image.isOriginUpperLeft());
    if (copy.isOriginUpperLeft() != upperLeft) {
        graphics::flipVertically(copy);
        copy.setOriginIsUpperLeft(upperLeft);
    }
    return copy;
}

}  // namespace

PlanarTargetMatcher::PlanarTargetMatcher()
    : m_estimator(400), m_hasCamera(false), m_width(0.f), m_height(0.f), m_lastScore(-1.f), m_imageHeight(0),
      m_flipped(3, 2000)
{
}

// Defined here because the header only forward-declares the tracker, and unique_ptr needs the
// complete type to delete it.
PlanarTargetMatcher::~PlanarTargetMatcher() = default;

void PlanarTargetMatcher::setCamera(const MobileCamera& camera)
{
    // Kept as well as forwarded: each new reference builds a new tracker, which takes its camera
    // from this copy.
    m_camera = camera;
    m_hasCamera = true;
    if (m_tracker)
        m_tracker->setCamera(camera);
}

bool PlanarTargetMatcher::setReference(const graphics::const_Image& reference, float widthUnits, float heightUnits,
                                       FeatureExtractor& extractor, int32_t featureCount)
{
    // Refused before any member changes, so an earlier reference stays in use.
    if (!reference.getData() || reference.getColorFormat() != common::ECF_GRAY8 || reference.getWidth() <= 0 ||
        reference.getHeight() <= 0)
        return false;
    // One missing size replaces both: 0 by 20 units for a 640 x 480 picture becomes 640 by 480,
    // and the 20 is dropped.
    if (widthUnits <= 0.f || heightUnits <= 0.f) {
        widthUnits = static_cast<float>(reference.getWidth());
        heightUnits = static_cast<float>(reference.getHeight());
    }
    // Features of the picture stored bottom-up, as the camera features are;
    // their positions go to the upright picture the template trackers use.
    const graphics::Image bottomUp = greyWithRowOrder(reference, false);
    const graphics::Image upright = greyWithRowOrder(reference, true);
    FeatureContainer<Feature2D> features(extractor.getDescriptorType(), 2000);
    extractor.extractMultiViewFeatures(bottomUp, features, featureCount, 0, 0.f, nullptr, false);
    const float lastRow = static_cast<float>(reference.getHeight() - 1);
    // With 480 rows, y = 0 becomes 479 and y = 479 becomes 0. Descriptors stay those of the
    // bottom-up picture, so they remain comparable with the camera's.
    for (Feature2D& f : features)
        f.y = lastRow - f.y;

    // The estimator and matcher are lent, not handed over; both are declared before the tracker
    // and so outlive it.
    m_tracker.reset(new Markerless2DTracker(&m_estimator, &m_matcher, kTrackingSimilarity, kIterations,
                                            kSearchRadius, kCoarseDiameter, kFineDiameter, 1));
    if (m_hasCamera)
        m_tracker->setCamera(m_camera);
    m_tracker->setReference(upright, widthUnits, heightUnits, features);
    m_width = widthUnits;
    m_height = heightUnits;
    // Set here because detect copies only the features and the capacity into this container.
    m_flipped.descriptorType = extractor.getDescriptorType();
    m_lastScore = -1.f;
    return true;
}

const graphics::Image& PlanarTargetMatcher::upright(const graphics::const_Image& grey)
{
    // The returned reference is to a member that the next call overwrites. The height is kept for
    // mirroring the corners later.
    m_upright = greyWithRowOrder(grey, true);
    m_imageHeight = grey.getHeight();
    return m_upright;
}

bool PlanarTargetMatcher::detect(const graphics::const_Image& grey, const FeatureContainer<Feature2D>& features,
                                 math::FMatrix& pose)
{
    if (!m_tracker || !grey.getData())
        return false;
    const graphics::Image& image = upright(grey);
    m_flipped.features = features.features;
    m_flipped.capacity = features.capacity;
    const float lastRow = static_cast<float>(grey.getHeight() - 1);
    for (Feature2D& f : m_flipped)
        f.y = lastRow - f.y;
    const bool found = m_tracker->detectAndTrack(image, m_flipped, pose);
    // Read after a failure too, so a high score alone does not mean the target was found: a well
    // correlated result can still be refused for low coverage or a large corner residual.
    m_lastScore = m_tracker->getSimilarity();
    return found;
}

bool PlanarTargetMatcher::track(const graphics::const_Image& grey, math::FMatrix& pose)
{
    if (!m_tracker || !grey.getData())
        return false;
    const bool found = m_tracker->track(upright(grey), pose);
    m_lastScore = m_tracker->getSimilarity();
    return found;
}

void PlanarTargetMatcher::getProjectedCorners(float* corners) const
{
    if (!m_tracker) {
        for (int i = 0; i < 8; ++i)
            corners[i] = 0.f;
        return;
    }
    m_tracker->getCorners(corners);
    // Uses the height of the last picture handled: with 480 rows, an upright y of 100 comes out as
    // 379.
    const float lastRow = static_cast<float>(m_imageHeight - 1);
    for (int i = 0; i < 4; ++i)
        corners[2 * i + 1] = lastRow - corners[2 * i + 1];
}

}  // namespace tracking
}  // namespace trelvo
