#ifndef TRELVO_TRACKING_PLANAR_MARKERLESS2DTRACKER_H
#define TRELVO_TRACKING_PLANAR_MARKERLESS2DTRACKER_H

// Finds and follows one planar target: detection by matching camera features
// against the reference features and a robust homography, refinement by two
// template trackers (coarse on a half-size image with a translation search,
// fine on the full image), whose ZNCC decides; the pose follows from the
// homography. The images it sees are upright: pixel coordinates have the
// origin at the centre of the top-left pixel, y downwards. Poses are in the
// tracking frame all the same (camera x right, y up, looking along -z; the
// target's origin at the reference's centre, x right, y towards its top row,
// z out of its face), that is with rows counted from the bottom of both
// pictures. One thread at a time.

#include <cstdint>
#include <memory>
#include <vector>

#include "Common/Images/Image.h"
#include "Common/Math/Matrix.h"
#include "Common/Camera/MobileCamera.h"
#include "Tracking/Features/FeatureContainer.h"
#include "Tracking/Features/FeatureMatcher.h"
#include "Tracking/Features/RansacHomographyEstimator.h"
#include "Tracking/Planar/HomographyTemplateTracker.h"
#include "Tracking/Planar/PlanarTargetPose.h"

namespace trelvo {
namespace tracking {

class Markerless2DTracker {
public:
    // The estimator and the matcher are shared by the owner's targets (not owned).
    Markerless2DTracker(RansacHomographyEstimator* homographyEstimator, FeatureMatcher* featureMatcher,
                        float similarityThreshold, int32_t maxIterations, int32_t searchRadius,
                        int32_t coarseDiameter, int32_t fineDiameter, int32_t targetId);
    ~Markerless2DTracker();
    Markerless2DTracker(const Markerless2DTracker&) = delete;
    Markerless2DTracker& operator=(const Markerless2DTracker&) = delete;

    void setCamera(const MobileCamera& camera);
    // 8-bit grey reference of the given physical size; the features are copied.
    void setReference(const graphics::const_Image& referenceImage, float widthUnits, float heightUnits,
                      const FeatureContainer<Feature2D>& features);
    void setReferenceFeatures(const FeatureContainer<Feature2D>& features);
    void prepareTrackers(const graphics::const_Image& referenceImage, float widthUnits, float heightUnits);

    // From the last accepted homography.
    bool track(const graphics::const_Image& image, math::FMatrix& pose);
    // Detection in the camera features first.
    bool detectAndTrack(const graphics::const_Image& image, const FeatureContainer<Feature2D>& cameraFeatures,
                        math::FMatrix& pose);

    bool detect(const FeatureContainer<Feature2D>& cameraFeatures);
    bool refine(const graphics::const_Image& image);
    // After a successful refine: a similarity below the threshold plus the
    // confirm margin is refined once more; false when that pass moves off
    // the target. The better of the two passes stays.
    bool confirm(const graphics::const_Image& image);
    // After confirm: a target partly outside the image is refined again from
    // the result until a pass leaves its corners in place (within a pixel,
    // those outside the image included); false when three passes do not
    // settle it, when a pass loses the target, or when a long step brings no
    // better similarity. The better correlated of the last two passes stays.
    bool settle(const graphics::const_Image& image);

    float getSimilarity() const { return similarity; }
    // A result whose similarity is below the threshold plus this margin must
    // pass a second refinement from where the first stopped (default 0.25:
    // in dim, noisy pictures of fine texture a first pass can stop some
    // pixels short of the target at a similarity of 0.85 to 0.9);
    // the better of the two is kept.
    void setConfirmMargin(float margin) { confirmMargin = margin; }
    // The reference's corners in the upright camera image after the last pose:
    // bottom-right, bottom-left, top-left, top-right of the upright reference.
    void getCorners(float* out) const;
    int32_t getTargetId() const { return targetId; }
    const math::FMatrix& getHomography() const { return homography; }
    void setHomography(const float* H) { homography.setFromArray(H); }
    const FeatureContainer<Feature2D>* getReferenceFeatures() const { return referenceFeatures.get(); }

    // After the last pose: the largest distance (pixels) between the
    // homography's corners and the target's corners projected with the pose.
    float getCornerResidual() const { return cornerResidual; }

private:
    void computePose(int32_t imageHeight, math::FMatrix& pose);
    // The largest distance (pixels) between the reference's corners mapped by two homographies.
    float largestCornerMove(const float* from, const float* to) const;
    // Whether the corner residual is small enough for a view of the flat target.
    bool isRigidView() const;

    std::unique_ptr<HomographyTemplateTracker> coarseTracker;
    std::unique_ptr<HomographyTemplateTracker> fineTracker;
    int32_t maxIterations;
    int32_t searchRadius;
    int32_t coarseDiameter;
    int32_t fineDiameter;
    math::FMatrix homography;
    std::unique_ptr<FeatureContainer<Feature2D>> referenceFeatures;
    FeatureMatcher* featureMatcher;
    RansacHomographyEstimator* homographyEstimator;
    MobileCamera camera;
    float similarityThreshold;
    float confirmMargin = 0.25f;
    float similarity;
    float cornerResidual = 0.f;
    std::unique_ptr<PlanarTargetPose> pose;
    int32_t targetId;
    std::unique_ptr<graphics::Image> halfImage;
    std::vector<ICorrespondence*> correspondences;
    float corners[8];
};

}  // namespace tracking
}  // namespace trelvo

#endif
