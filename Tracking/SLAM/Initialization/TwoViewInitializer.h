#ifndef TRELVO_TRACKING_SLAM_TWOVIEWINITIALIZER_H
#define TRELVO_TRACKING_SLAM_TWOVIEWINITIALIZER_H

// The first map from two views. From the 2D-2D correspondences between the
// reference view (the first camera, the world frame) and the current view
// it estimates their relative pose (five-point RANSAC on normalised
// coordinates, the translation scaled to a requested baseline length,
// X_cur = R X_ref + t), marks the epipolar inliers, and turns every used
// correspondence into a point where its two viewing rays meet.
//
// A correspondence is a FeatureMatcher entry: the reference feature (not
// owned), the current image position and a weight (above 0: used; 1 / -1
// once inliers are marked; -1: rejected).

#include <cstdint>
#include <utility>
#include <vector>

#include <Eigen/Core>

#include "Common/Camera/MobileCamera.h"
#include "Common/Math/Matrix.h"
#include "Tracking/Features/Feature.h"
#include "Tracking/Features/FeatureContainer.h"
#include "Tracking/Features/FeatureMatcher.h"

namespace trelvo {
namespace tracking {

// F = K^-T E K^-1 with the camera's stored (negative) focal values.
void essentialToFundamental(const MobileCamera& camera, const math::FMatrix& E, math::FMatrix& F);

class TwoViewInitializer
{
public:
    // Viewing directions from the first and the second view, both in the
    // first camera's coordinates.
    using RayPair = std::pair<Eigen::Vector3f, Eigen::Vector3f>;

    // ransacThreshold: squared pixels.
    TwoViewInitializer(const MobileCamera& camera, FeatureMatcher* correspondences, float baselineAngleThreshold,
                       int32_t ransacIterations, float ransacThreshold);
    ~TwoViewInitializer();

    TwoViewInitializer(const TwoViewInitializer&) = delete;
    TwoViewInitializer& operator=(const TwoViewInitializer&) = delete;

    void setCorrespondences(FeatureMatcher* list) { correspondences = list; }

    // R, t (|t| = baselineLength) and F from the correspondences. False with
    // R, t and F unchanged for fewer than 5 correspondences, for a
    // correspondence the camera cannot normalise and when no sample found an
    // inlier.
    bool estimateRelativePose(float baselineLength);
    // Rows (R row i, t i) and (0, 0, 0, 1) into a 4 x 4 matrix.
    void getPose(math::FMatrix& out) const;
    // Weight 1 for pairs within the threshold of F's epipolar lines, -1 for
    // the others (raw pixel positions); returns the number of inliers.
    int32_t markEpipolarInliers();

    // One pair per correspondence, appended in order; pose: row-major 4 x 4
    // of the second view.
    void buildRayPairs(const FeatureMatcher& matches, const math::FMatrix& pose, std::vector<RayPair>& rays) const;
    // Correspondences whose rays meet at less than the angle get weight -1.
    // Returns the number of pairs wide enough.
    int rejectNarrowAngleRays(FeatureMatcher& matches, const std::vector<RayPair>& rays,
                              float minAngleDegrees) const;
    // Adds a feature per used correspondence whose rays meet in front of both
    // views (the others get weight -1), in order; a full container takes no
    // more. Returns the container's feature count.
    int triangulateInitialMap(UniqueFeatureContainer<Feature3D>& map, bool checkAngle);

    float baselineAngleThreshold;
    float ransacThreshold;
    int32_t ransacIterations;
    std::vector<RayPair> rays;
    MobileCamera camera;
    // The last estimate: fundamental matrix, and R, t of the second view.
    math::FMatrix F;
    math::FMatrix R;
    Eigen::Vector3f t;
    FeatureMatcher* correspondences;
};

}  // namespace tracking
}  // namespace trelvo

#endif
