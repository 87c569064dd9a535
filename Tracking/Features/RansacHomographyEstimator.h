#ifndef TRELVO_TRACKING_FEATURES_RANSACHOMOGRAPHYESTIMATOR_H
#define TRELVO_TRACKING_FEATURES_RANSACHOMOGRAPHYESTIMATOR_H

// Robust homography from reference points to image points over a list of
// correspondences: four-point samples drawn preferentially from the
// best-weighted (lowest) correspondences, each sample with at least half
// the best support so far refitted to its inliers while that gains support,
// the hypothesis with the most inliers kept, outliers erased from the list
// and a least-squares refit on the inliers. Draws from the shared generator, which the constructor seeds
// from the clock. One thread at a time.

#include <cstdint>
#include <vector>

#include "Tracking/EdgeBased/Snapping/Correspondence.h"
#include "Tracking/EdgeBased/Pose/HomographyPoseEstimator.h"

namespace trelvo {
namespace tracking {

class RansacHomographyEstimator {
public:
    explicit RansacHomographyEstimator(int32_t iterations);

    // The reference point (x, y) of c maps through H to strictly within
    // sqrt(squaredThreshold) of its image point.
    static bool isInlier(const ICorrespondence& c, const float* H, float squaredThreshold);

    // true when a homography supported by at least 5 correspondences was
    // found: H receives it and the list keeps only its inliers (in order).
    // Otherwise the list and H are unchanged.
    bool estimate(std::vector<ICorrespondence*>& correspondences, float* H, float squaredThreshold);

    int32_t getIterations() const { return iterations; }

private:
    int32_t iterations;
    float imagePoints[8];
    float referencePoints[8];
    // Ranking of one call.
    std::vector<float> scores;
    std::vector<int32_t> order;
    // Reference x, y and image x, y of each correspondence of one call.
    std::vector<float> points;
    HomographyPoseEstimator refit;
};

}  // namespace tracking
}  // namespace trelvo

#endif
