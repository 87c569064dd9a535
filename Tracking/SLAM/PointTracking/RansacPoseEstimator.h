#ifndef TRELVO_TRACKING_SLAM_RANSACPOSEESTIMATOR_H
#define TRELVO_TRACKING_SLAM_RANSACPOSEESTIMATOR_H

// Robust camera pose from 2D-3D correspondences with many wrong matches:
// three-point samples drawn from a pool of the best-weighted matches that
// grows over the iterations, each solved by P3P and scored by a sum of
// Gaussian terms read from a table.

#include <cstdint>
#include <vector>

#include "Common/Camera/MobileCamera.h"
#include "Tracking/EdgeBased/Snapping/Correspondence.h"
#include "Tracking/SLAM/PointTracking/P3PSolver.h"

namespace trelvo {
namespace tracking {

// A correspondence with the unit viewing ray of its image point (camera frame).
class BearingCorrespondence : public DummyCorrespondence {
public:
    float ray[3];

    BearingCorrespondence() : ray{0.f, 0.f, 0.f} {}
};

// exp(x) tabulated at x = 0, step, 2 step, ... (a running float sum).
struct ScoreTable {
    std::vector<float> values;
    float range = 0.f;
    float step = 0.f;
    float inverseStep = 0.f;

    void build(float tableRange, int count);
};

struct PoseHypothesis {
    float score;
    float pose[12];  // [R | t] row by row
};

class RansacPoseEstimator {
public:
    static const int32_t MIN_HYPOTHESES = 20;
    static const int32_t NUM_LEVELS = 4;

    RansacPoseEstimator();

    void init(int32_t iterations, float sigma);
    void setCamera(const MobileCamera& newCamera) { camera = newCamera; }
    void clear() {
        correspondences.clear();
        m_prepared = false;
    }
    void addCorrespondence(const ICorrespondence& c);

    // Best pose (written as a row-major 4x4) and its score; 0 and the pose
    // untouched with fewer than 3 correspondences, a failed index draw or
    // fewer than MIN_HYPOTHESES solved samples.
    float estimatePose(float* pose);
    // Score of a 3x4 pose over all current correspondences.
    float scorePose(const float* pose) const;

    const std::vector<BearingCorrespondence>& getCorrespondences() const { return correspondences; }
    const ScoreTable& getScoreTable() const { return scoreTable; }
    float getLevelFactor(int32_t level) const;

private:
    std::vector<BearingCorrespondence> correspondences;
    int32_t iterations;
    P3PSolver solver;
    float sigmaSquared;
    ScoreTable scoreTable;
    float levelFactor[NUM_LEVELS];
    MobileCamera camera;
    std::vector<PoseHypothesis> hypotheses;

    // Scoring arrays (structure of arrays), rebuilt when the list changes.
    void prepareScoring() const;
    mutable bool m_prepared = false;
    mutable std::vector<float> m_points;
    mutable std::vector<float> m_observed;
    mutable std::vector<float> m_factors;
    mutable std::vector<int32_t> m_indices;
    mutable std::vector<float> m_terms;
    mutable std::vector<float> m_paddedValues;
};

}  // namespace tracking
}  // namespace trelvo

#endif
