/*
 * Refines a pose by iteratively reweighted least squares on normalised image points. Each round of
 * optimize computes residuals, turns them into robust weights, accumulates the normal equations,
 * solves for a six-value step and composes it with the pose. The steps hand their results on
 * through member arrays, so their order is fixed. Correspondences have to be set beforehand;
 * centerCorrespondences and restoreTranslation form a pair that optimize does not call itself.
 */
#include "Tracking/EdgeBased/Pose/PoseOptimizer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "Common/Math/FloatArray.h"
#include "Common/Camera/MobileCamera.h"

namespace trelvo {
namespace optimization {

namespace {

const float SQRT2 = 1.41421356f;
const float LEVEL_FACTOR = 2.25f;

inline void transformPoint(const float* pose, float X, float Y, float Z, float& x, float& y, float& z) {
    x = pose[0] * X + pose[1] * Y + pose[2] * Z + pose[3];
    y = pose[4] * X + pose[5] * Y + pose[6] * Z + pose[7];
    z = pose[8] * X + pose[9] * Y + pose[10] * Z + pose[11];
}

}  // namespace

PoseOptimizer::PoseOptimizer() : m_center(0.f, 0.f, 0.f) {
    float w = 1.f;
    for (int32_t l = 0; l < NUM_LEVELS; ++l) {
        m_levelWeights[l] = w;
        w /= LEVEL_FACTOR;
    }
    std::fill(m_normalMatrix, m_normalMatrix + 21, 0.f);
}

float PoseOptimizer::levelWeight(int32_t level) {
    static const float table[NUM_LEVELS] = {1.f, 1.f / LEVEL_FACTOR, 1.f / (LEVEL_FACTOR * LEVEL_FACTOR),
                                            1.f / (LEVEL_FACTOR * LEVEL_FACTOR * LEVEL_FACTOR)};
    // Levels outside the table are clamped: -1 weighs 1 like level 0, and level 2 weighs 1 /
    // 5.0625, about 0.198.
    return table[std::min(std::max(level, 0), NUM_LEVELS - 1)];
}

void PoseOptimizer::clearCorrespondences() { m_correspondences.clear(); }

void PoseOptimizer::setCorrespondences2D3D(const float* imagePoints, const float* modelPoints, uint32_t n) {
    setCorrespondencesWithLevels(imagePoints, modelPoints, nullptr, n);
}

void PoseOptimizer::setCorrespondencesWithLevels(const float* imagePoints, const float* modelPoints,
                                                 const int32_t* levels, uint32_t n) {
    // Replaces the earlier set, whereas addNormalizedCorrespondence appends to it. These image
    // points must already be normalised.
    m_correspondences.clear();
    m_correspondences.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
        m_correspondences.emplace_back(imagePoints[2 * i], imagePoints[2 * i + 1], modelPoints[3 * i],
                                       modelPoints[3 * i + 1], modelPoints[3 * i + 2], 1.f,
                                       levels ? levels[i] : 0);
    }
}

bool PoseOptimizer::addNormalizedCorrespondence(const tracking::ICorrespondence& c, const MobileCamera& camera) {
    const float u = c.getImageX();
    const float v = c.getImageY();
    float x, y;
    if (!camera.imageToNormalized(&u, &v, &x, &y)) return false;
    m_correspondences.emplace_back(x, y, c.getX(), c.getY(), c.getZ(), c.getWeight(), c.getLevel());
    return true;
}

void PoseOptimizer::centerCorrespondences(float* pose) {
    // R^-1 t = R^T t for a rotation.
    const float tx = pose[3], ty = pose[7], tz = pose[11];
    // Since R X + t = R (X + R^T t), moving the points by m_center lets the translation become
    // zero. With R the identity and t = (0, 0, -5), the point (1, 0, 0) becomes (1, 0, -5). The
    // points stay moved, so a second call would shift them further.
    m_center = Vector3d(pose[0] * tx + pose[4] * ty + pose[8] * tz, pose[1] * tx + pose[5] * ty + pose[9] * tz,
                        pose[2] * tx + pose[6] * ty + pose[10] * tz);
    for (tracking::DummyCorrespondence& c : m_correspondences) {
        c.X += m_center.x;
        c.Y += m_center.y;
        c.Z += m_center.z;
    }
    pose[3] = pose[7] = pose[11] = 0.f;
}

void PoseOptimizer::restoreTranslation(float* pose) const {
    // Adds R m_center with the current rotation, so that the pose fits the points as they were
    // before centring.
    pose[3] += pose[0] * m_center.x + pose[1] * m_center.y + pose[2] * m_center.z;
    pose[7] += pose[4] * m_center.x + pose[5] * m_center.y + pose[6] * m_center.z;
    pose[11] += pose[8] * m_center.x + pose[9] * m_center.y + pose[10] * m_center.z;
}

bool PoseOptimizer::incrementToMatrix(const float* d, float* m) {
    const float ux = d[3], uy = d[4], uz = d[5];
    const float l = ux * ux + uy * uy + uz * uz;
    // The rotation is a unit quaternion times sqrt(2), with vector part u and scalar part w, so l
    // cannot exceed 2, where w is 0 and the turn is 180 degrees. The negated test also refuses
    // NaN. For u = (0, 0, 1), w is 1 and the matrix is a quarter turn about z.
    if (!(l <= 2.f)) return false;
    const float w = std::sqrt(2.f - l);
    m[0] = 1.f - (uy * uy + uz * uz);
    m[1] = ux * uy - uz * w;
    m[2] = ux * uz + uy * w;
    m[3] = d[0];
    m[4] = ux * uy + uz * w;
    m[5] = 1.f - (uz * uz + ux * ux);
    m[6] = uy * uz - ux * w;
    m[7] = d[1];
    m[8] = ux * uz - uy * w;
    m[9] = uy * uz + ux * w;
    m[10] = 1.f - (ux * ux + uy * uy);
    m[11] = d[2];
    m[12] = m[13] = m[14] = 0.f;
    m[15] = 1.f;
    return true;
}

void PoseOptimizer::computeResiduals(const float* pose) {
    const size_t n = m_correspondences.size();
    m_residuals.resize(n);
    m_valid.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const tracking::DummyCorrespondence& c = m_correspondences[i];
        float x, y, z;
        transformPoint(pose, c.X, c.Y, c.Z, x, y, z);
        float px = x, py = y;
        // Within 1e-6 of the camera plane the division is left out, which keeps the projection
        // from blowing up.
        if (z * z >= 1e-12f) {
            px = x / z;
            py = y / z;
        }
        const float rx = c.imageX - px;
        const float ry = c.imageY - py;
        const bool finite = std::isfinite(rx) && std::isfinite(ry);
        // A non-finite residual is stored as zero and flagged, so that computeWeights can give the
        // point weight 0.
        m_valid[i] = finite ? 1 : 0;
        m_residuals[i] = finite ? Vector2d(rx, ry) : Vector2d(0.f, 0.f);
    }
}

void PoseOptimizer::computeWeights() {
    const size_t n = m_correspondences.size();
    m_scaledResiduals.resize(2 * n);
    m_componentWeights.resize(2 * n);
    m_weights.resize(2 * n);
    for (size_t i = 0; i < n; ++i) {
        // The square root is used because residuals enter the cost squared, where the factor
        // becomes the level weight itself.
        const float s = std::sqrt(levelWeight(m_correspondences[i].level));
        if (m_valid[i]) {
            m_scaledResiduals[2 * i] = m_residuals[i].x * s;
            m_scaledResiduals[2 * i + 1] = m_residuals[i].y * s;
        } else {
            // Far beyond any cut-off, without poisoning the order statistics.
            m_scaledResiduals[2 * i] = m_scaledResiduals[2 * i + 1] = std::numeric_limits<float>::max();
        }
    }
    m_weightFunction.computeWeights(6, int32_t(2 * n), m_scaledResiduals.data(), m_componentWeights.data());
    for (size_t i = 0; i < n; ++i) {
        // Both components share one weight, so a point rejected in x is dropped in y as well.
        // Component weights 0.5 and 0.8 at level 1 give 0.444 * 0.4, about 0.178.
        float w = 0.f;
        if (m_valid[i])
            w = levelWeight(m_correspondences[i].level) * m_componentWeights[2 * i] * m_componentWeights[2 * i + 1];
        m_weights[2 * i] = m_weights[2 * i + 1] = w;
    }
}

void PoseOptimizer::accumulateNormalEquations(const float* pose, float* b) {
    std::fill(m_normalMatrix, m_normalMatrix + 21, 0.f);
    std::fill(b, b + 6, 0.f);
    const size_t n = m_correspondences.size();
    for (size_t i = 0; i < n; ++i) {
        const float w = m_weights[2 * i];
        if (!(w > 0.f)) continue;
        const tracking::DummyCorrespondence& c = m_correspondences[i];
        float x, y, z;
        transformPoint(pose, c.X, c.Y, c.Z, x, y, z);
        const float a = z != 0.f ? 1.f / z : 1.f;
        const float a2 = a * a;
        // Derivatives of x/z and y/z by the step: three translations, then three rotations. The
        // factor SQRT2 matches the scaling of u in incrementToMatrix, so the two must change
        // together. The point (0, 0, -2) gives a = -0.5, and ju has only -0.5 for x translation
        // and 1.414 for rotation about y.
        const float ju[6] = {a, 0.f, -x * a2, -SQRT2 * x * y * a2, SQRT2 * (1.f + x * x * a2), -SQRT2 * y * a};
        const float jv[6] = {0.f, a, -y * a2, -SQRT2 * (1.f + y * y * a2), SQRT2 * x * y * a2, SQRT2 * x * a};
        const float ru = m_residuals[i].x;
        const float rv = m_residuals[i].y;
        // The symmetric matrix is packed as its lower triangle, row by row, in 21 values; row 2
        // fills entries 3 to 5.
        int p = 0;
        for (int r = 0; r < 6; ++r) {
            const float wu = w * ju[r];
            const float wv = w * jv[r];
            for (int col = 0; col <= r; ++col) m_normalMatrix[p++] += wu * ju[col] + wv * jv[col];
            // Residuals are observed minus projected, so the solution is applied without a change
            // of sign.
            b[r] += wu * ru + wv * rv;
        }
    }
}

bool PoseOptimizer::optimize(float* pose, uint32_t maxIterations, float threshold) {
    if (m_correspondences.size() < 4) return false;
    // Starting with ones gives a squared norm of 6, which lets the first round pass a small
    // threshold.
    float delta[6] = {1.f, 1.f, 1.f, 1.f, 1.f, 1.f};
    float work[16];
    std::memcpy(work, pose, sizeof(work));
    uint32_t count = 0;
    float b[6];
    float increment[16];
    while (count < maxIterations) {
        float norm2 = 0.f;
        for (float d : delta) norm2 += d * d;
        // The threshold applies to the squared step: 1e-6 stops at a step length of 0.001.
        if (!(norm2 > threshold)) break;
        computeResiduals(work);
        computeWeights();
        accumulateNormalEquations(work, b);
        // Each failure returns before the copy at the end, so the caller's pose stays as it was.
        if (math::solveNormalEquations6(delta, m_normalMatrix, b) != 0) return false;
        for (float d : delta)
            if (!std::isfinite(d)) return false;
        if (!incrementToMatrix(delta, increment)) return false;
        // The derivatives are taken at the point in camera coordinates, so the increment goes in
        // front of the current pose.
        math::composeRigid(increment, work, work);
        ++count;
    }
    // Running out of iterations counts as success too; with maxIterations 0 the pose comes back as
    // given.
    std::memcpy(pose, work, sizeof(work));
    return true;
}

}  // namespace optimization
}  // namespace trelvo
