/*
 * Solves weighted least squares for a small camera motion from matched edges. cost() has to run
 * before computeUpdate(): it matches at the current pose and caches pointers to the estimator's
 * buffers, which the three computeUpdate() variants read row by row. They solve for a six-value
 * update, translation first, then rotation, and leave it zero when data is missing or the solution
 * is not finite. After applyUpdate() the cached rows still describe the old pose until cost() runs
 * again.
 */
#include "Tracking/EdgeBased/Snapping/EdgeCostFunctions.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "Common/Math/FloatArray.h"
#include "Tracking/EdgeBased/Snapping/PoseColumns.h"

namespace trelvo {
namespace tracking {

namespace {

// The normal equations sum_rows w a^T a and w a^T r, lower triangle in
// vectors: entry (i, j) is summed as (w * a_i) * a_j, row after row, the
// same arithmetic as one entry at a time.
struct NormalEquations6 {
    // m0 to m3 are matrix rows 0 to 3. Rows 4 and 5 are too wide for four lanes and split into
    // part a (columns 0 to 3) and part b (columns 4 and 5). Lanes above the diagonal are summed
    // too, but pack() does not read them.
    Float4 m0{}, m1{}, m2{}, m3{}, m4a{}, m4b{}, m5a{}, m5b{}, b0{}, b1{};

    // The two rows (u, then v) of one point, 6 entries each.
    void add(const float* u, float wu, float ru, const float* v, float wv, float rv) {
        const Float4 u0 = {u[0], u[1], u[2], u[3]}, u1 = {u[4], u[5], 0.f, 0.f};
        const Float4 v0 = {v[0], v[1], v[2], v[3]}, v1 = {v[4], v[5], 0.f, 0.f};
        const Float4 su0 = wu * u0, su1 = wu * u1, sv0 = wv * v0, sv1 = wv * v1;
        m0 = (m0 + su0[0] * u0) + sv0[0] * v0;
        m1 = (m1 + su0[1] * u0) + sv0[1] * v0;
        m2 = (m2 + su0[2] * u0) + sv0[2] * v0;
        m3 = (m3 + su0[3] * u0) + sv0[3] * v0;
        m4a = (m4a + su1[0] * u0) + sv1[0] * v0;
        m4b = (m4b + su1[0] * u1) + sv1[0] * v1;
        m5a = (m5a + su1[1] * u0) + sv1[1] * v0;
        m5b = (m5b + su1[1] * u1) + sv1[1] * v1;
        b0 = (b0 + su0 * ru) + sv0 * rv;
        b1 = (b1 + su1 * ru) + sv1 * rv;
    }

    // The packed lower triangle (row by row) and the right-hand side.
    void pack(float* A, float* b) const {
        // Entry (i, j) lands at i (i + 1) / 2 + j, so (4, 2) goes to 10 + 2 = 12, which is m4a[2].
        const float packed[21] = {m0[0],  m1[0],  m1[1],  m2[0],  m2[1],  m2[2],  m3[0],
                                  m3[1],  m3[2],  m3[3],  m4a[0], m4a[1], m4a[2], m4a[3],
                                  m4b[0], m5a[0], m5a[1], m5a[2], m5a[3], m5b[0], m5b[1]};
        std::memcpy(A, packed, sizeof(packed));
        const float rhs[6] = {b0[0], b0[1], b0[2], b0[3], b1[0], b1[1]};
        std::memcpy(b, rhs, sizeof(rhs));
    }
};

// The same for rows of 4 entries.
struct NormalEquations4 {
    Float4 m0{}, m1{}, m2{}, m3{}, b0{};

    void add(const float* u, float wu, float ru, const float* v, float wv, float rv) {
        const Float4 u0 = {u[0], u[1], u[2], u[3]}, v0 = {v[0], v[1], v[2], v[3]};
        const Float4 su = wu * u0, sv = wv * v0;
        m0 = (m0 + su[0] * u0) + sv[0] * v0;
        m1 = (m1 + su[1] * u0) + sv[1] * v0;
        m2 = (m2 + su[2] * u0) + sv[2] * v0;
        m3 = (m3 + su[3] * u0) + sv[3] * v0;
        b0 = (b0 + su * ru) + sv * rv;
    }

    void pack(float* A, float* b) const {
        const float packed[10] = {m0[0], m1[0], m1[1], m2[0], m2[1], m2[2], m3[0], m3[1], m3[2], m3[3]};
        std::memcpy(A, packed, sizeof(packed));
        const float rhs[4] = {b0[0], b0[1], b0[2], b0[3]};
        std::memcpy(b, rhs, sizeof(rhs));
    }
};

// The two Jacobian rows of a camera point under a left-multiplied update.
inline void pointJacobian(const float* c, float* ju, float* jv) {
    const float x = c[0], y = c[1], z = c[2];
    // A point with z = 0 has no projection; the factor 1 keeps the rows finite there.
    const float a = z != 0.f ? 1.f / z : 1.f;
    const float a2 = a * a;
    // Derivatives of x / z and y / z, columns 0 to 2 for translation, 3 to 5 for rotation. The
    // point (1, 2, 2) has a = 0.5 and a2 = 0.25, so u = (0.5, 0, -0.25, -0.5, 1.25, -1).
    const float u[6] = {a, 0.f, -x * a2, -x * y * a2, 1.f + x * x * a2, -y * a};
    const float v[6] = {0.f, a, -y * a2, -(1.f + y * y * a2), x * y * a2, x * a};
    std::memcpy(ju, u, sizeof(u));
    std::memcpy(jv, v, sizeof(v));
}

}  // namespace

EdgePoseCostFunction::EdgePoseCostFunction() {
    for (int i = 0; i < 16; ++i) pose[i] = (i % 5 == 0) ? 1.f : 0.f;
}

float EdgePoseCostFunction::cost() {
    if (!estimator) {
        // Zero rows make a later computeUpdate() return a zero update instead of reading pointers
        // from an earlier evaluation.
        rows = 0;
        return 0.f;
    }
    float* r = nullptr;
    const float c = estimator->computeCost(pose, &r);
    const float* unusedResiduals = nullptr;
    // The pointers kept from here on are the estimator's, so it must outlive their use in
    // computeUpdate().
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
    // The product needs its own array because pose is still an input while it is computed.
    multiplyPoses(m, pose, out);
    std::memcpy(pose, out, sizeof(pose));
}

void EdgePoseCostFunction::setPose(const float* p) { std::memcpy(pose, p, sizeof(pose)); }

void EdgePoseCostFunction::getPose(float* p) const { std::memcpy(p, pose, sizeof(pose)); }

void PoseEstimation2d3dCompositionalCostFunction::computeUpdate(PoseUpdate& update) {
    update.setZero();
    // Each point gives two equations, so four points make eight for six unknowns.
    if (rows < 4 || !matchedModel || !residuals || !weights) return;
    NormalEquations6 system;
    const PoseColumns toCamera(pose);
    for (int32_t i = 0; i < rows; ++i) {
        float c[3], ju[6], jv[6];
        toCamera.apply(matchedModel + 3 * i, c);
        pointJacobian(c, ju, jv);
        system.add(ju, weights[2 * i], residuals[2 * i], jv, weights[2 * i + 1], residuals[2 * i + 1]);
    }
    float A[21], b[6];
    system.pack(A, b);
    float delta[6];
    // update is written only after the solver succeeds and all six values are finite, so the
    // caller sees a whole step or zero.
    if (math::solveNormalEquations6(delta, A, b) != 0) return;
    for (int i = 0; i < 6; ++i)
        if (!std::isfinite(delta[i])) return;
    for (int i = 0; i < 6; ++i) update.values[i] = delta[i];
}

void PoseEstimation2d3dCompositionalCostFunction4DoF::computeUpdate(PoseUpdate& update) {
    update.setZero();
    // Three points give six equations for four unknowns. axis is a borrowed pointer, so the array
    // behind it has to stay alive.
    if (rows < 3 || !axis || !matchedModel || !residuals || !weights) return;
    NormalEquations4 system;
    const PoseColumns toCamera(pose);
    for (int32_t i = 0; i < rows; ++i) {
        float c[3], ju[6], jv[6];
        toCamera.apply(matchedModel + 3 * i, c);
        pointJacobian(c, ju, jv);
        // Projecting the rotation columns onto the axis leaves one column for the angle; for the
        // axis (0, 1, 0) it is ju[4].
        const float u4[4] = {ju[0], ju[1], ju[2], axis[0] * ju[3] + axis[1] * ju[4] + axis[2] * ju[5]};
        const float v4[4] = {jv[0], jv[1], jv[2], axis[0] * jv[3] + axis[1] * jv[4] + axis[2] * jv[5]};
        system.add(u4, weights[2 * i], residuals[2 * i], v4, weights[2 * i + 1], residuals[2 * i + 1]);
    }
    float A[10], b[4];
    system.pack(A, b);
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
        // g is the image point's coordinate along the line nx x + ny y = c. With normal (0, 1), c
        // = 0.5 and point (2, 0.6), g is 2.
        const float g = ny * sx - nx * sy;
        // k equals N . p / d for p = (c nx + g ny, c ny - g nx, 1), the point on the line beside
        // the image point, (2, 0.5, 1) in that example. Only the translation columns depend on k.
        const float k = (nx * Nx * c + ny * c * Ny + Nz) / d + ((Nx * ny - nx * Ny) / d) * g;
        const float full[6] = {w * nx * k, w * ny * k, -w * c * k, w * ((1.f + c * c) * ny - g * c * nx),
                               w * (-(1.f + c * c) * nx - g * c * ny), -w * g};
        float row[6];
        for (int j = 0; j < n; ++j) row[j] = fourDoF ? full[columns4[j]] : full[j];
        for (int p = 0; p < n; ++p) {
            for (int q = 0; q < n; ++q) A[p * n + q] += double(row[p]) * row[q];
            // row already holds w, so the weight enters both A and b squared.
            b[p] += double(row[p]) * w * r;
        }
    }
    float Af[36], bf[6], x[6];
    // The sums run in double and are narrowed only for the solver; n = 4 uses just the first 16
    // entries.
    for (int i = 0; i < n * n; ++i) Af[i] = float(A[i]);
    for (int i = 0; i < n; ++i) bf[i] = float(b[i]);
    math::solveLinearSystem(n, Af, bf, x);
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(x[i])) return;
    if (fourDoF) {
        update.values[0] = x[0];
        update.values[1] = x[1];
        update.values[2] = x[2];
        // The fourth unknown is the y rotation, slot 4 of the update.
        update.values[4] = x[3];
    } else {
        for (int i = 0; i < 6; ++i) update.values[i] = x[i];
    }
}

}  // namespace tracking
}  // namespace trelvo
