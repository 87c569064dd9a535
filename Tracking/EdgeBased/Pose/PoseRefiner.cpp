/*
 * Minimises the squared reprojection error of a few points by damped least squares. init stores
 * the point arrays, and refine then repeatedly builds a 6x6 system from the current residuals,
 * solves it for an update, turns that into a rigid transform and tries it on the pose. A step that
 * does not raise the cost is kept and lowers the damping; a worse one is discarded and raises it.
 * The stored residuals always belong to the pose held in work, which the next system relies on.
 */
#include "Tracking/EdgeBased/Pose/PoseRefiner.h"

#include <cmath>
#include <cstring>

#include "Common/Math/FloatArray.h"

namespace trelvo {
namespace optimization {

void exponentialMapIncrement(const float* d, float* m) {
    const float wx = d[3], wy = d[4], wz = d[5];
    const float theta = std::sqrt(wx * wx + wy * wy + wz * wz);
    std::fill(m, m + 16, 0.f);
    m[15] = 1.f;
    // At such small angles the divisions by theta lose precision or hit zero, so the rotation is
    // dropped.
    if (theta < 0.0001f) {
        m[0] = m[5] = m[10] = 1.f;
        m[3] = d[0];
        m[7] = d[1];
        m[11] = d[2];
        return;
    }
    const float kx = wx / theta, ky = wy / theta, kz = wz / theta;
    const float K[9] = {0.f, -kz, ky, kz, 0.f, -kx, -ky, kx, 0.f};
    float K2[9];
    math::multiply3x3(K, K, K2);
    const float s = std::sin(theta), c = std::cos(theta);
    // K is built from the unit axis, hence the single division by theta. A quarter turn about z
    // has a = 0.637 and b = 0.363, so t = (1, 0, 0) becomes (0.637, 0.637, 0).
    const float a = (1.f - c) / theta, b = 1.f - s / theta;
    float R[9], V[9];
    for (int i = 0; i < 9; ++i) {
        const float id = (i % 4 == 0) ? 1.f : 0.f;
        R[i] = id + s * K[i] + (1.f - c) * K2[i];
        V[i] = id + a * K[i] + b * K2[i];
    }
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) m[4 * i + j] = R[3 * i + j];
        m[4 * i + 3] = V[3 * i] * d[0] + V[3 * i + 1] * d[1] + V[3 * i + 2] * d[2];
    }
}

void PoseRefiner::init(const float* imagePoints, const float* modelPoints, uint32_t n) {
    // Both arrays have to stay alive and unchanged until the last refine has returned.
    m_imagePoints = imagePoints;
    m_modelPoints = modelPoints;
    m_count = int32_t(n);
    m_residuals.assign(2 * size_t(n), 0.f);
}

float PoseRefiner::computeResiduals(const float* p, std::vector<float>& r) const {
    r.resize(2 * size_t(m_count));
    float cost = 0.f;
    for (int32_t i = 0; i < m_count; ++i) {
        const float* X = m_modelPoints + 3 * i;
        const float x = p[0] * X[0] + p[1] * X[1] + p[2] * X[2] + p[3];
        const float y = p[4] * X[0] + p[5] * X[1] + p[6] * X[2] + p[7];
        const float z = p[8] * X[0] + p[9] * X[1] + p[10] * X[2] + p[11];
        float px = x, py = y;
        // With z = 0 the point stays undivided; refine uses a = 1 in the same case, so residuals
        // and derivatives both treat the depth as 1.
        if (z != 0.f) {
            px = x / z;
            py = y / z;
        }
        r[2 * size_t(i)] = px - m_imagePoints[2 * i];
        r[2 * size_t(i) + 1] = py - m_imagePoints[2 * i + 1];
        cost += r[2 * size_t(i)] * r[2 * size_t(i)] + r[2 * size_t(i) + 1] * r[2 * size_t(i) + 1];
    }
    return cost;
}

void PoseRefiner::refine(float* pose, uint32_t maxIterations, float threshold) {
    m_lambda = 0.001f;
    m_accepted = m_rejected = 0;
    if (m_count <= 0 || !m_imagePoints || !m_modelPoints) return;
    float work[16];
    std::memcpy(work, pose, sizeof(work));
    // Ones give a squared norm of 6, so the first iteration runs for any threshold below 6.
    float delta[6] = {1.f, 1.f, 1.f, 1.f, 1.f, 1.f};
    float cost = computeResiduals(work, m_residuals);
    uint32_t count = 0;
    while (count < maxIterations) {
        float norm2 = 0.f;
        for (float d : delta) norm2 += d * d;
        if (!(norm2 > threshold)) break;
        float A[21] = {0.f};
        float g[6] = {0.f};
        for (int32_t i = 0; i < m_count; ++i) {
            const float* X = m_modelPoints + 3 * i;
            const float x = work[0] * X[0] + work[1] * X[1] + work[2] * X[2] + work[3];
            const float y = work[4] * X[0] + work[5] * X[1] + work[6] * X[2] + work[7];
            const float z = work[8] * X[0] + work[9] * X[1] + work[10] * X[2] + work[11];
            const float a = z != 0.f ? 1.f / z : 1.f;
            const float a2 = a * a;
            // Derivatives of x/z and y/z for an increment applied on the left, translation first.
            // For (x, y, z) = (1, 2, 2), ju is (0.5, 0, -0.25, -0.5, 1.25, -1).
            const float ju[6] = {a, 0.f, -x * a2, -x * y * a2, 1.f + x * x * a2, -y * a};
            const float jv[6] = {0.f, a, -y * a2, -(1.f + y * y * a2), x * y * a2, x * a};
            const float ru = m_residuals[2 * size_t(i)], rv = m_residuals[2 * size_t(i) + 1];
            int p = 0;
            for (int r = 0; r < 6; ++r) {
                for (int c = 0; c <= r; ++c) A[p++] += ju[r] * ju[c] + jv[r] * jv[c];
                g[r] += ju[r] * ru + jv[r] * rv;
            }
        }
        for (int k = 0; k < 6; ++k) {
            // A packs the lower triangle row by row, which puts the diagonal at 0, 2, 5, 9, 14 and
            // 20.
            A[k * (k + 1) / 2 + k] += m_lambda;
            g[k] = -g[k];
        }
        if (math::solveNormalEquations6(delta, A, g) != 0) break;
        bool finite = true;
        for (float d : delta) finite = finite && std::isfinite(d);
        if (!finite) break;
        float increment[16], candidate[16];
        exponentialMapIncrement(delta, increment);
        // The increment goes on the left to match the derivatives above; swapping the factors
        // would turn the steps in the wrong frame.
        math::composeRigid(increment, work, candidate);
        const float candidateCost = computeResiduals(candidate, m_candidateResiduals);
        // A NaN cost fails the comparison and counts as a rejection. From 0.001, the damping goes
        // to 0.01 after a rejection and to 0.0001 after an accepted step.
        if (!(candidateCost <= cost)) {
            m_lambda *= 10.f;
            ++m_rejected;
        } else {
            std::memcpy(work, candidate, sizeof(work));
            m_residuals.swap(m_candidateResiduals);
            cost = candidateCost;
            m_lambda *= 0.1f;
            ++m_accepted;
        }
        ++count;
    }
    // The caller's pose is written only here, so leaving the loop early still delivers the last
    // accepted pose.
    std::memcpy(pose, work, sizeof(work));
}

}  // namespace optimization
}  // namespace trelvo
