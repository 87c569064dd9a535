#ifndef TRELVO_TRACKING_SLAM_TWOVIEWRELATIVEPOSE_H
#define TRELVO_TRACKING_SLAM_TWOVIEWRELATIVEPOSE_H

// Relative pose of the reference view and the current view from their 2D-2D
// correspondences: the five-point RANSAC on normalised coordinates, the
// translation scaled to a requested baseline length, the fundamental matrix
// of the estimate, and the epipolar inlier marking of the correspondences.
// X_cur = R X_ref + t.

#include <cstdint>

#include <Eigen/Core>

#include "Common/Camera/MobileCamera.h"
#include "Common/Math/Matrix.h"
#include "Tracking/Features/FeatureMatcher.h"

namespace trelvo {
namespace tracking {

// F = K^-T E K^-1 with the camera's stored (negative) focal values.
void essentialToFundamental(const MobileCamera& camera, const math::FMatrix& E, math::FMatrix& F);

class TwoViewRelativePose {
public:
    // threshold: squared pixels.
    TwoViewRelativePose(const MobileCamera& camera, FeatureMatcher* correspondences, float threshold,
                        int32_t iterations);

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

    float threshold;
    int32_t iterations;
    MobileCamera camera;
    math::FMatrix F;
    math::FMatrix R;
    Eigen::Vector3f t;
    FeatureMatcher* correspondences;
};

}  // namespace tracking
}  // namespace trelvo

#endif
