#ifndef TRELVO_TRACKING_PLANAR_PLANARTARGETMATCHER_H
#define TRELVO_TRACKING_PLANAR_PLANARTARGETMATCHER_H

// One planar reference picture found and followed in grey camera pictures
// stored bottom-up (row 0 at the bottom, as the frame's grey image and the
// SLAM pyramids): features of such a picture match the reference features,
// which are extracted from the reference stored the same way. Poses are
// world-to-camera in the tracking frame (row-major 4 x 4), the world being
// the reference plane z = 0 with its origin at the reference's centre, in
// the units of its size (its pixels when a size is 0).

#include <cstdint>
#include <memory>

#include "Common/Camera/MobileCamera.h"
#include "Common/Images/Image.h"
#include "Common/Math/Matrix.h"
#include "Tracking/Features/FeatureContainer.h"
#include "Tracking/Features/FeatureExtractor.h"
#include "Tracking/Features/FeatureMatcher.h"
#include "Tracking/Features/RansacHomographyEstimator.h"

namespace trelvo {
namespace tracking {

class Markerless2DTracker;

class PlanarTargetMatcher
{
public:
    PlanarTargetMatcher();
    virtual ~PlanarTargetMatcher();
    PlanarTargetMatcher(const PlanarTargetMatcher&) = delete;
    PlanarTargetMatcher& operator=(const PlanarTargetMatcher&) = delete;

    void setCamera(const MobileCamera& camera);
    // An 8-bit grey reference (either row order); features up to
    // featureCount are extracted with the extractor. A size of 0 in either
    // direction means the picture's pixel size. False without pixels.
    bool setReference(const graphics::const_Image& reference, float widthUnits, float heightUnits,
                      FeatureExtractor& extractor, int32_t featureCount = 300);
    bool hasReference() const { return m_tracker != nullptr; }
    float referenceWidth() const { return m_width; }
    float referenceHeight() const { return m_height; }

    // Matches the picture's features (level-0 pixels, rows from the bottom)
    // against the reference and refines the pose; needs more than 4 matches.
    virtual bool detect(const graphics::const_Image& grey, const FeatureContainer<Feature2D>& features,
                        math::FMatrix& pose);
    // From the last pose.
    virtual bool track(const graphics::const_Image& grey, math::FMatrix& pose);
    // Similarity of the last detection or track; -1 before any.
    virtual float getLastScore() const { return m_lastScore; }
    // The reference's corners under the last pose, pixels with rows from
    // the bottom, x and y each: bottom-right, bottom-left, top-left, top-right.
    virtual void getProjectedCorners(float* corners) const;

private:
    const graphics::Image& upright(const graphics::const_Image& grey);

    RansacHomographyEstimator m_estimator;
    FeatureMatcher m_matcher;
    std::unique_ptr<Markerless2DTracker> m_tracker;
    MobileCamera m_camera;
    bool m_hasCamera;
    float m_width;
    float m_height;
    float m_lastScore;
    int32_t m_imageHeight;
    graphics::Image m_upright;
    FeatureContainer<Feature2D> m_flipped;
};

}  // namespace tracking
}  // namespace trelvo

#endif
