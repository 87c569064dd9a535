#include "Tracking/EdgeBased/Snapping/EdgeCostFunctions.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "Common/Math/FloatArray.h"

namespace trelvo {
namespace tracking {

namespace {

// Adds w * a^T a (packed lower triangle of n x n) and w * a^T r.
template <int N>
void accumulate(float* A, float* b, const float* a, float w, float r) {
    int k = 0;
    for (int i = 0; i < N; ++i) {
        for (int j = 0; j <= i; ++j) A[k++] += w * a[i] * a[j];
        b[i] += w * a[i] * r;
    }
}

// The two Jacobian rows of a camera point under a left-multiplied update.
void pointJacobian(const float* c, float* ju, float* jv) {
    const float x = c[0], y = c[1], z = c[2];
    const float a = z != 0.f ? 1.f / z : 1.f;
    const float a2 = a * a;
    const float u[6] = {a, 0.f, -x * a2, -x * y * a2, 1.f + x * x * a2, -y * a};
    const float v[6] = {0.f, a, -y * a2, -(1.f + y * y * a2), x * y * a2, x * a};
    std::memcpy(ju, u, sizeof(u));
    std::memcpy(jv, v, sizeof(v));
}

void cameraPoint(const float* pose, const float* P, float* c) {
    for (int r = 0; r < 3; ++r) c[r] = pose[4 * r] * P[0] + pose[4 * r + 1] * P[1] + pose[4 * r + 2] * P[2] + pose[4 * r + 3];
}

}  // namespace

EdgePoseCostFunction::EdgePoseCostFunction() {
    for (int i = 0; i < 16; ++i) pose[i] = (i % 5 == 0) ? 1.f : 0.f;
}

float EdgePoseCostFunction::cost() {
    if (!estimator) {
        rows = 0;
        return 0.f;
    }
    float* r = nullptr;
    const float c = estimator->computeCost(pose, &r);
    const float* unusedResiduals = nullptr;
    estimator->getMatches(matchedModel, matchedImage, unusedResiduals);
    residuals = estimator->getResidualBuffer();
    rows = estimator->getResidualCount();
    float* w = nullptr;
    estimator->computeWeights(*weightFunction, &w);
    weights = estimator->getWeightBuffer();
    return c;
}

void EdgePoseCostFunction::applyUpdate(PoseUpdate& update) {
    float m[16], out[16];
    update.toMatrix(m);
    multiplyPoses(m, pose, out);
    std::memcpy(pose, out, sizeof(pose));
}

void EdgePoseCostFunction::setPose(const float* p) { std::memcpy(pose, p, sizeof(pose)); }

void EdgePoseCostFunction::getPose(float* p) const { std::memcpy(p, pose, sizeof(pose)); }

void PoseEstimation2d3dCompositionalCostFunction::computeUpdate(PoseUpdate& update) {
    update.setZero();
    if (rows < 4 || !matchedModel || !residuals || !weights) return;
    float A[21] = {0.f}, b[6] = {0.f};
    for (int32_t i = 0; i < rows; ++i) {
        float c[3], ju[6], jv[6];
        cameraPoint(pose, matchedModel + 3 * i, c);
        pointJacobian(c, ju, jv);
        accumulate<6>(A, b, ju, weights[2 * i], residuals[2 * i]);
        accumulate<6>(A, b, jv, weights[2 * i + 1], residuals[2 * i + 1]);
    }
    float delta[6];
    if (math::solveNormalEquations6(delta, A, b) != 0) return;
    for (int i = 0; i < 6; ++i)
        if (!std::isfinite(delta[i])) return;
    for (int i = 0; i < 6; ++i) update.values[i] = delta[i];
}

void PoseEstimation2d3dCompositionalCostFunction4DoF::computeUpdate(PoseUpdate& update) {
    update.setZero();
    if (rows < 3 || !axis || !matchedModel || !residuals || !weights) return;
    float A[10] = {0.f}, b[4] = {0.f};
    for (int32_t i = 0; i < rows; ++i) {
        float c[3], ju[6], jv[6];
        cameraPoint(pose, matchedModel + 3 * i, c);
        pointJacobian(c, ju, jv);
        const float u4[4] = {ju[0], ju[1], ju[2], axis[0] * ju[3] + axis[1] * ju[4] + axis[2] * ju[5]};
        const float v4[4] = {jv[0], jv[1], jv[2], axis[0] * jv[3] + axis[1] * jv[4] + axis[2] * jv[5]};
        accumulate<4>(A, b, u4, weights[2 * i], residuals[2 * i]);
        accumulate<4>(A, b, v4, weights[2 * i + 1], residuals[2 * i + 1]);
    }
    float delta[4];
    if (math::solveNormalEquations4(delta, A, b) != 0) return;
    for (int i = 0; i < 4; ++i)
        if (!std::isfinite(delta[i])) return;
    update.values[0] = delta[0];
    update.values[1] = delta[1];
    update.values[2] = delta[2];
    update.values[3] = axis[0] * delta[3];
    update.values[4] = axis[1] * delta[3];
    update.values[5] = axis[2] * delta[3];
}

void PoseEstimation2dPointTo3dLineCostFunction::computeUpdate(PoseUpdate& update) {
    update.setZero();
    if (rows < 7 || !matchedModel || !matchedImage || !residuals || !weights) return;
    // J^T J accumulated directly (the same system as the dense n x 6 form).
    double A[36] = {0.0}, b[6] = {0.0};
    static const int columns4[4] = {0, 1, 2, 4};
    const int n = fourDoF ? 4 : 6;
    for (int32_t i = 0; i < rows; ++i) {
        const float* m = matchedModel + 7 * i;
        const float nx = m[0], ny = m[1], c = m[2], Nx = m[3], Ny = m[4], Nz = m[5], d = m[6];
        const float sx = matchedImage[2 * i], sy = matchedImage[2 * i + 1];
        const float w = weights[i], r = residuals[i];
        if (d == 0.f) continue;
        const float g = ny * sx - nx * sy;
        const float k = (nx * Nx * c + ny * c * Ny + Nz) / d + ((Nx * ny - nx * Ny) / d) * g;
        const float full[6] = {w * nx * k, w * ny * k, -w * c * k, w * ((1.f + c * c) * ny - g * c * nx),
                               w * (-(1.f + c * c) * nx - g * c * ny), -w * g};
        float row[6];
        for (int j = 0; j < n; ++j) row[j] = fourDoF ? full[columns4[j]] : full[j];
        for (int p = 0; p < n; ++p) {
            for (int q = 0; q < n; ++q) A[p * n + q] += double(row[p]) * row[q];
            b[p] += double(row[p]) * w * r;
        }
    }
    float Af[36], bf[6], x[6];
    for (int i = 0; i < n * n; ++i) Af[i] = float(A[i]);
    for (int i = 0; i < n; ++i) bf[i] = float(b[i]);
    math::solveLinearSystem(n, Af, bf, x);
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(x[i])) return;
    if (fourDoF) {
        update.values[0] = x[0];
        update.values[1] = x[1];
        update.values[2] = x[2];
        update.values[4] = x[3];
    } else {
        for (int i = 0; i < 6; ++i) update.values[i] = x[i];
    }
}

}  // namespace tracking
}  // namespace trelvo
