#ifndef TRELVO_TRACKING_EDGEBASED_POSEREFINER_H
#define TRELVO_TRACKING_EDGEBASED_POSEREFINER_H

// Levenberg-Marquardt pose refinement on the exponential map for a few
// normalised 2D-3D points (the corners of a planar target). Unweighted.

#include <cstdint>
#include <vector>

namespace trelvo {
namespace optimization {

// Row-major 4x4 of the update (tx, ty, tz, wx, wy, wz): rotation
// exp([w]x), translation V t; below |w| = 1e-4 a pure translation.
void exponentialMapIncrement(const float* delta, float* increment);

class PoseRefiner {
public:
    PoseRefiner() = default;

    // Keeps the pointers (not owned); the residual vector gets 2n entries.
    void init(const float* imagePoints, const float* modelPoints, uint32_t n);
    // Refines the pose (16 floats, row-major) in place. A system that cannot
    // be factorised ends the refinement with the best pose so far.
    void refine(float* pose, uint32_t maxIterations, float threshold);

    // Damping after the last refine, and how many steps were taken or undone.
    float getLambda() const { return m_lambda; }
    uint32_t getAcceptedSteps() const { return m_accepted; }
    uint32_t getRejectedSteps() const { return m_rejected; }

private:
    float computeResiduals(const float* pose, std::vector<float>& residuals) const;

    int32_t m_count = 0;
    std::vector<float> m_residuals;
    const float* m_imagePoints = nullptr;
    const float* m_modelPoints = nullptr;
    std::vector<float> m_candidateResiduals;
    float m_lambda = 0.001f;
    uint32_t m_accepted = 0;
    uint32_t m_rejected = 0;
};

}  // namespace optimization
}  // namespace trelvo

#endif
