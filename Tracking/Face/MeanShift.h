#ifndef TRELVO_TRACKING_FACE_MEANSHIFT_H
#define TRELVO_TRACKING_FACE_MEANSHIFT_H

// Mean-shift clustering of the forest's head-centre votes: a Gaussian kernel,
// K random start points (the previous head centre as the first one while
// tracking), merging of close modes, a random perturbation with
// re-convergence, and a count of the votes nearest to each valid cluster.

#include "Common/Math/MTRand.h"
#include "Tracking/Face/FaceTrackingMatrix.h"

#include <vector>

namespace trelvo {
namespace tracking {
namespace face {

struct MeanShiftParameters {
    int maxIterations;
    int clusterCount;
    float bandwidth;
    float mergeDistance;
    float convergenceDistance;
};

class MeanShift {
public:
    explicit MeanShift(const MeanShiftParameters& parameters);
    virtual ~MeanShift();

    // Copies the N x 3 votes and their weights.
    void setData(const FaceTrackingMatrix<float>& votes, const std::vector<float>& weights);
    // Nothing below 10 K votes. previousCentre: three floats, used when first is false.
    void run(const float* previousCentre, bool first);

    // Null while the last data had fewer than 10 K votes.
    const FaceTrackingMatrix<float>* getCentres() const;
    const float* getScores() const;
    const unsigned char* getValid() const;

    int getClusterCount() const { return K; }
    size_t getVoteCount() const { return N; }

private:
    bool hasResult() const { return N >= static_cast<size_t>(10 * K) && K > 0; }
    // Mean of the votes under the kernel around cluster k, minus its centre.
    void shiftOf(int k, float* shift) const;

    FaceTrackingMatrix<float> votes;
    std::vector<float> weights;
    size_t N;
    float inverseBandwidthSquared;
    FaceTrackingMatrix<float> centres;
    std::vector<unsigned char> valid;
    int K;
    std::vector<float> scores;
    float mergeSquared;
    float convergenceSquared;
    int maxIterations;
    MTRand_closed random;
    float refineSquared;
    float perturbation;
};

}  // namespace face
}  // namespace tracking
}  // namespace trelvo

#endif
