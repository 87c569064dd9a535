#ifndef TRELVO_TRACKING_EDGEBASED_POSEOPTIMIZER_H
#define TRELVO_TRACKING_EDGEBASED_POSEOPTIMIZER_H

// Robust 6-DoF pose refinement from 2D-3D correspondences. Image points are
// normalised camera coordinates (x/z, y/z); a pose is 16 floats, row-major,
// mapping model into camera coordinates. Each iteration reweights the
// residuals with Tukey's biweight and the pyramid level of each observation.

#include <cstddef>
#include <cstdint>
#include <vector>

#include <trelvo/Vectors.h>

#include "Tracking/EdgeBased/Snapping/Correspondence.h"
#include "Tracking/EdgeBased/Snapping/WeightFunctions.h"

namespace trelvo {

class MobileCamera;

namespace optimization {

class PoseOptimizer {
public:
    static const int32_t NUM_LEVELS = 4;

    PoseOptimizer();

    void clearCorrespondences();
    // n pairs (x, y) and triples (X, Y, Z); weight 1, level 0.
    void setCorrespondences2D3D(const float* imagePoints, const float* modelPoints, uint32_t n);
    void setCorrespondencesWithLevels(const float* imagePoints, const float* modelPoints, const int32_t* levels,
                                      uint32_t n);
    // The image point in pixels is normalised through the camera; false,
    // nothing added, when the camera cannot normalise it.
    bool addNormalizedCorrespondence(const tracking::ICorrespondence& c, const MobileCamera& camera);

    // Moves the model points by R^-1 t and zeroes the pose's translation, so
    // that the optimisation runs around the origin.
    void centerCorrespondences(float* pose);
    // Adds R c to the (optimised) pose's translation.
    void restoreTranslation(float* pose) const;

    // Gauss-Newton with robust weights until the squared update norm is at
    // most threshold or maxIterations ran. false, pose unchanged, with fewer
    // than four correspondences or when a step cannot be solved.
    bool optimize(float* pose, uint32_t maxIterations, float threshold);

    size_t getNumCorrespondences() const { return m_correspondences.size(); }
    const std::vector<tracking::DummyCorrespondence>& getCorrespondences() const { return m_correspondences; }
    const Vector3d& getCenter() const { return m_center; }
    // Levels outside 0..3 use the nearest level's weight.
    static float levelWeight(int32_t level);
    // The combined weight of correspondence i from the last iteration.
    float getWeight(size_t i) const { return m_weights[2 * i]; }

    // Rotation of the increment (tx, ty, tz, ux, uy, uz) into a row-major
    // 4x4; false when |u|^2 > 2.
    static bool incrementToMatrix(const float* delta, float* increment);

private:
    void computeResiduals(const float* pose);
    void computeWeights();
    void accumulateNormalEquations(const float* pose, float* b);

    Vector3d m_center;
    std::vector<float> m_weights;
    std::vector<float> m_scaledResiduals;
    std::vector<Vector2d> m_residuals;
    std::vector<tracking::DummyCorrespondence> m_correspondences;
    tracking::RobustWeightFunction m_weightFunction;
    float m_levelWeights[NUM_LEVELS];
    float m_normalMatrix[21];
    std::vector<float> m_componentWeights;
    std::vector<uint8_t> m_valid;
};

}  // namespace optimization
}  // namespace trelvo

#endif
