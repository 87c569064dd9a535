/*
 * Estimates the intrinsics and the pose of each view in two stages: initialize derives a
 * closed-form start from homographies, and refine improves K and the poses together. Within
 * refine, cost tries a step on copies and leaves its residuals in the candidate vector; commit
 * applies the same step and adopts them, and assembleNormalEquations builds the next system from
 * them. project and assembleNormalEquations share one residual order: scene by scene, x before y.
 */
#include "Tracking/Calibration/CameraCalibrationSolver.h"

#include "Common/Camera/MobileCamera.h"
#include "Common/Math/FloatArray.h"
#include "Common/Math/SVD.h"
#include "Tracking/EdgeBased/Pose/HomographyPoseEstimator.h"
#include "Tracking/EdgeBased/Pose/PlanarPose.h"
#include "Tracking/EdgeBased/Pose/PoseOptimizer.h"

#include <Eigen/Core>

#include <cmath>

namespace trelvo {
namespace tracking {

namespace {

typedef Eigen::Matrix3f Mat3;
typedef Eigen::Vector3f Vec3;

Mat3 toMat3(const math::FMatrix& m)
{
    Mat3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r(i, j) = m(static_cast<uint32_t>(i), static_cast<uint32_t>(j));
    return r;
}

void fromMat3(const Mat3& r, math::FMatrix& m)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m(static_cast<uint32_t>(i), static_cast<uint32_t>(j)) = r(i, j);
}

Mat3 crossMatrix(const Vec3& k)
{
    Mat3 m;
    m << 0.f, -k.z(), k.y(), k.z(), 0.f, -k.x(), -k.y(), k.x(), 0.f;
    return m;
}

// Left-multiplied exponential of the twist (u, w) applied to (R, t).
void applyTwist(const float* twist, math::FMatrix& R, math::FVector& t)
{
    const Vec3 u(twist[0], twist[1], twist[2]);
    const Vec3 w(twist[3], twist[4], twist[5]);
    const float theta2 = w.squaredNorm();
    Mat3 Rw = Mat3::Identity();
    Vec3 dt = u;
    // Below an angle of 1e-4 rad the rotation is taken as the identity and the translation as u,
    // which avoids dividing by a theta near zero. Above it, Rodrigues' formula gives Rw, and V
    // carries the effect of the rotation on the translation.
    if (theta2 >= 1e-8f) {
        const float theta = std::sqrt(theta2);
        const Mat3 k = crossMatrix(w / theta);
        const Mat3 k2 = k * k;
        const float s = std::sin(theta), c = std::cos(theta);
        Rw = Mat3::Identity() + s * k + (1.f - c) * k2;
        const Mat3 V = Mat3::Identity() + ((1.f - c) / theta) * k + (1.f - s / theta) * k2;
        dt = V * u;
    }
    const Mat3 Rn = Rw * toMat3(R);
    // The twist acts on points already in the camera frame, so the old translation is rotated as
    // well. The pose derivative in assembleNormalEquations relies on this.
    const Vec3 tn = Rw * Vec3(t[0], t[1], t[2]) + dt;
    fromMat3(Rn, R);
    for (int i = 0; i < 3; ++i)
        t[i] = tn[i];
}

}  // namespace

CameraParameterCostFunction::CameraParameterCostFunction()
    : K(0, 0), N(4), M(0), A(0, 0), b(0), iterations(0), lastStepDivisor(0)
{
}

void CameraParameterCostFunction::setup(const math::FMatrix& K0, const std::vector<Scene>& start)
{
    K = K0;
    scenes = start;
    // Four intrinsics plus six pose values per scene, and two residuals per point: three scenes of
    // 8 points give N = 22 and M = 48.
    N = 4 + 6 * static_cast<int>(scenes.size());
    M = 0;
    for (const Scene& s : scenes)
        M += 2 * s.n;
    A = math::FMatrix(static_cast<uint32_t>(N), static_cast<uint32_t>(N));
    b = math::FVector(N);
    step.zero = false;
    step.values.assign(static_cast<size_t>(N), 0.f);
    candidateResiduals.assign(static_cast<size_t>(M), 0.f);
    currentResiduals.assign(static_cast<size_t>(M), 0.f);
    iterations = 0;
    lastStepDivisor = 0;
}

void CameraParameterCostFunction::applyStep(const Step& s, math::FMatrix& Kout, std::vector<Scene>& out) const
{
    if (s.zero || static_cast<int>(s.values.size()) < N)
        return;
    Kout(0, 0) += s.values[0];
    Kout(1, 1) += s.values[1];
    Kout(0, 2) += s.values[2];
    Kout(1, 2) += s.values[3];
    for (size_t i = 0; i < out.size(); ++i)
        applyTwist(&s.values[4 + 6 * i], out[i].R, out[i].t);
}

float CameraParameterCostFunction::project(const math::FMatrix& Kp, const std::vector<Scene>& sc,
                                           std::vector<float>& residuals) const
{
    const Mat3 k = toMat3(Kp);
    float sum = 0.f;
    size_t r = 0;
    for (const Scene& s : sc) {
        const Mat3 R = toMat3(s.R);
        const Vec3 t(s.t[0], s.t[1], s.t[2]);
        for (int j = 0; j < s.n; ++j) {
            const uint32_t c = static_cast<uint32_t>(j);
            const Vec3 P = R * Vec3(s.modelPoints(0, c), s.modelPoints(1, c), s.modelPoints(2, c)) + t;
            // Dividing by the depth first makes the third coordinate 1, so a k with last row 0 0 1
            // yields pixels directly.
            const Vec3 q = k * (P / P.z());
            // Observed minus projected: with this sign the solution of the normal equations is
            // added to the parameters, not subtracted.
            const float ex = s.imagePoints(0, c) - q.x();
            const float ey = s.imagePoints(1, c) - q.y();
            residuals[r++] = ex;
            residuals[r++] = ey;
            sum += ex * ex + ey * ey;
        }
    }
    return sum;
}

float CameraParameterCostFunction::cost(const Step& s)
{
    math::FMatrix Kc = K;
    std::vector<Scene> sc = scenes;
    applyStep(s, Kc, sc);
    return project(Kc, sc, candidateResiduals);
}

// Expects the last cost call to have been for this same step, since its candidate residuals are
// taken over instead of being computed again.
void CameraParameterCostFunction::commit(const Step& s)
{
    applyStep(s, K, scenes);
    currentResiduals = candidateResiduals;
}

// Sums J^T J and J^T r scene by scene, with J the derivative of the projected pixels. A scene's
// residuals depend on the intrinsics and on its own pose only, so the blocks between two different
// poses stay zero from setZero.
void CameraParameterCostFunction::assembleNormalEquations()
{
    A.setZero();
    b.setZero();
    const Mat3 k = toMat3(K);
    size_t r0 = 0;
    for (size_t i = 0; i < scenes.size(); ++i) {
        const Scene& s = scenes[i];
        const Mat3 R = toMat3(s.R);
        const Vec3 t(s.t[0], s.t[1], s.t[2]);
        Eigen::MatrixXf Jk(2 * s.n, 4), Jp(2 * s.n, 6);
        Eigen::VectorXf r(2 * s.n);
        for (int j = 0; j < s.n; ++j) {
            const uint32_t c = static_cast<uint32_t>(j);
            const Vec3 P = R * Vec3(s.modelPoints(0, c), s.modelPoints(1, c), s.modelPoints(2, c)) + t;
            const Vec3 Q = k * P;
            Eigen::Matrix<float, 2, 3> D;
            const float iz = 1.f / P.z();
            // Derivative of the pixel (Q.x / Q.z, Q.y / Q.z) with respect to Q; Q.z equals P.z
            // when the last row of k is 0 0 1.
            D << iz, 0.f, -Q.x() * iz * iz, 0.f, iz, -Q.y() * iz * iz;
            Eigen::Matrix<float, 3, 4> C;
            C << P.x(), 0.f, P.z(), 0.f, 0.f, P.y(), 0.f, P.z(), 0.f, 0.f, 0.f, 0.f;
            Eigen::Matrix<float, 3, 6> E;
            E.leftCols<3>().setIdentity();
            // A small rotation w moves P by the cross product of w and P, which equals
            // -crossMatrix(P) * w; a small translation moves it by u itself, hence the identity on
            // the left.
            E.rightCols<3>() = -crossMatrix(P);
            Jk.middleRows<2>(2 * j) = D * C;
            Jp.middleRows<2>(2 * j) = D * (k * E);
            r[2 * j] = currentResiduals[r0 + 2 * static_cast<size_t>(j)];
            r[2 * j + 1] = currentResiduals[r0 + 2 * static_cast<size_t>(j) + 1];
        }
        r0 += 2 * static_cast<size_t>(s.n);
        const uint32_t p = static_cast<uint32_t>(4 + 6 * i);
        const Eigen::MatrixXf kk = Jk.transpose() * Jk;
        const Eigen::MatrixXf kp = Jk.transpose() * Jp;
        const Eigen::MatrixXf pp = Jp.transpose() * Jp;
        const Eigen::VectorXf bk = Jk.transpose() * r;
        const Eigen::VectorXf bp = Jp.transpose() * r;
        // Each scene contributes to the intrinsics block and its right-hand side, so these
        // accumulate, while the pose blocks belong to one scene and are assigned.
        for (uint32_t a = 0; a < 4; ++a) {
            for (uint32_t c = 0; c < 4; ++c)
                A(a, c) += kk(a, c);
            b[static_cast<int>(a)] += bk[a];
        }
        A.setBlock(p, p, pp);
        A.setBlock(0, p, kp);
        A.setBlock(p, 0, kp.transpose());
        for (int a = 0; a < 6; ++a)
            b[static_cast<int>(p) + a] = bp[a];
    }
}

float CameraParameterCostFunction::refine(int maxIterations)
{
    Step zero;
    zero.zero = true;
    // Evaluating and committing a zero step leaves the parameters alone but fills
    // currentResiduals, which the first assembleNormalEquations call reads.
    float best = cost(zero);
    commit(zero);
    iterations = 0;
    lastStepDivisor = 0;
    Step delta;
    delta.zero = false;
    delta.values.assign(static_cast<size_t>(N), 0.f);
    bool stop = false;
    while (iterations < maxIterations && !stop) {
        ++iterations;
        assembleNormalEquations();
        math::solveLinearSystem(N, A.data, b.data, delta.values.data());
        float c = cost(delta);
        // The comparison is also false for a NaN cost, so a step that breaks the projection is not
        // committed.
        if (c < best) {
            commit(delta);
            best = c;
            lastStepDivisor = 1;
            continue;
        }
        // Stays set unless a halved step lowers the cost. The trials use 1/2, 1/4 and 1/8 of the
        // full step: with a best of 10 and costs of 12 for the full step, 11 for the half and 9
        // for the quarter, the quarter is committed, the divisor is 4 and the iteration goes on.
        stop = true;
        for (int divisor = 2; divisor <= 8; divisor *= 2) {
            for (float& v : delta.values)
                v *= 0.5f;
            c = cost(delta);
            if (c < best) {
                commit(delta);
                best = c;
                lastStepDivisor = divisor;
                stop = false;
                break;
            }
        }
    }
    step = delta;
    return best;
}

CameraCalibrationSolver::CameraCalibrationSolver() : lastResidual(-1.f), K0(3, 3), solvedK(0, 0) {}

// Lays the view out as matrix columns. p.Z is not used, and R and t keep their initial state,
// because initialize sets the poses on a copy.
void CameraCalibrationSolver::addScene(const CalibrationView& observations)
{
    CameraParameterCostFunction::Scene s;
    s.n = static_cast<int>(observations.size());
    s.modelPoints = math::FMatrix(3, static_cast<uint32_t>(s.n));
    s.imagePoints = math::FMatrix(2, static_cast<uint32_t>(s.n));
    for (uint32_t j = 0; j < static_cast<uint32_t>(s.n); ++j) {
        const CalibrationPoint& p = observations[j];
        s.modelPoints(0, j) = p.X;
        s.modelPoints(1, j) = p.Y;
        s.modelPoints(2, j) = 1.f;
        s.imagePoints(0, j) = p.x;
        s.imagePoints(1, j) = p.y;
    }
    scenes.push_back(s);
}

int CameraCalibrationSolver::getPointCount() const
{
    int n = 0;
    for (const CameraParameterCostFunction::Scene& s : scenes)
        n += s.n;
    return n;
}

math::FMatrix CameraCalibrationSolver::getIntrinsicMatrix() const
{
    return solvedK;
}

// Follows Zhang's method for planar targets: with B = K^-T K^-1, each homography gives two linear
// equations in the six distinct entries of B. Returns false when B does not yield real, finite
// intrinsics; the poses in start are filled in only on success.
bool CameraCalibrationSolver::initialize(std::vector<CameraParameterCostFunction::Scene>& start)
{
    const size_t S = start.size();
    // v(c, d) of the homography columns; two rows per scene.
    math::FMatrix V(static_cast<uint32_t>(2 * S), 6);
    for (size_t i = 0; i < S; ++i) {
        const CameraParameterCostFunction::Scene& s = start[i];
        HomographyPoseEstimator estimator;
        for (uint32_t j = 0; j < static_cast<uint32_t>(s.n); ++j)
            estimator.addCorrespondence(s.modelPoints(0, j), s.modelPoints(1, j), s.imagePoints(0, j),
                                        s.imagePoints(1, j));
        const float* H = estimator.estimateHomography();
        auto h = [H](int row, int col) { return H[3 * row + col]; };
        auto v = [&](int c, int d, float* out) {
            out[0] = h(0, c) * h(0, d);
            out[1] = h(0, c) * h(1, d) + h(1, c) * h(0, d);
            out[2] = h(1, c) * h(1, d);
            out[3] = h(2, c) * h(0, d) + h(0, c) * h(2, d);
            out[4] = h(2, c) * h(1, d) + h(1, c) * h(2, d);
            out[5] = h(2, c) * h(2, d);
        };
        float v01[6], v00[6], v11[6];
        v(0, 1, v01);
        v(0, 0, v00);
        v(1, 1, v11);
        // The first two rotation columns are orthogonal and of equal length, which gives the rows
        // v01 and v00 - v11.
        for (uint32_t c = 0; c < 6; ++c) {
            V(static_cast<uint32_t>(2 * i), c) = v01[c];
            V(static_cast<uint32_t>(2 * i + 1), c) = v00[c] - v11[c];
        }
    }
    const math::FMatrixSVD svd(V);
    // The last right singular vector is taken as the solution of V b = 0 and gives B up to scale
    // and sign.
    const float B11 = svd.V(0, 5), B12 = svd.V(1, 5), B22 = svd.V(2, 5);
    const float B13 = svd.V(3, 5), B23 = svd.V(4, 5), B33 = svd.V(5, 5);
    const float eps = 1e-20f;
    const float c = B11 * B22 - B12 * B12;
    // c and lambda * B11 keep their value when B changes sign, so these tests hold for either
    // sign. Both must be positive for the square roots below to be real.
    if (std::fabs(c) < eps || std::fabs(B11) < eps || c < 0.f)
        return false;
    const float v0 = (B12 * B13 - B11 * B23) / c;
    const float lambda = B33 - (B13 * B13 + v0 * (B12 * B13 - B11 * B23)) / B11;
    if (std::fabs(lambda) < eps || lambda * B11 < 0.f)
        return false;
    const float alpha = std::sqrt(lambda / B11);
    const float beta = std::sqrt(lambda * B11 / c);
    if (std::fabs(beta) < eps)
        return false;
    const float gamma = -B12 * alpha * alpha * beta / lambda;
    const float u0 = gamma * v0 / beta - B13 * alpha * alpha / lambda;
    if (!std::isfinite(alpha) || !std::isfinite(beta) || !std::isfinite(u0) || !std::isfinite(v0))
        return false;
    // Without skew, B holds the focal lengths only as squares, so their sign is free and the
    // negative one can be chosen. gamma has served its purpose in u0 and is left out of K0.
    K0.setZero();
    K0(0, 0) = -alpha;
    K0(1, 1) = -beta;
    K0(0, 2) = u0;
    K0(1, 2) = v0;
    K0(2, 2) = 1.f;

    MobileCamera camera;
    camera.setIntrinsics(-alpha, -beta, u0, v0);
    for (CameraParameterCostFunction::Scene& s : start) {
        std::vector<float> image(2 * static_cast<size_t>(s.n)), model(3 * static_cast<size_t>(s.n));
        for (uint32_t j = 0; j < static_cast<uint32_t>(s.n); ++j) {
            float x = s.imagePoints(0, j), y = s.imagePoints(1, j);
            camera.imageToNormalized(&x, &y, &x, &y);
            image[2 * j] = x;
            image[2 * j + 1] = y;
            for (uint32_t k = 0; k < 3; ++k)
                model[3 * j + k] = s.modelPoints(k, j);
        }
        // The points are in normalised coordinates here, so the pose steps need no K. pose is a
        // row-major 4 x 4 matrix that starts as the identity, with the rotation in columns 0 to 2
        // and the translation in column 3.
        float pose[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        optimization::PlanarPoseInitializer initializer;
        initializer.setPoints(image.data(), model.data(), s.n);
        initializer.estimate(pose);
        optimization::PoseOptimizer optimizer;
        optimizer.setCorrespondences2D3D(image.data(), model.data(), static_cast<uint32_t>(s.n));
        optimizer.optimize(pose, 20, 1e-6f);
        for (uint32_t r = 0; r < 3; ++r) {
            for (uint32_t k = 0; k < 3; ++k)
                s.R(r, k) = pose[4 * r + k];
            s.t[static_cast<int>(r)] = pose[4 * r + 3];
        }
    }
    return true;
}

float CameraCalibrationSolver::solve()
{
    // Cleared first so that each failing return leaves -1 behind. solvedK is not touched on
    // failure and keeps the K of an earlier success.
    lastResidual = -1.f;
    // The closed form needs at least six constraint rows.
    if (scenes.size() < 3)
        return -1.f;
    std::vector<CameraParameterCostFunction::Scene> start = scenes;
    if (!initialize(start))
        return -1.f;
    refinement.setup(K0, start);
    const float residual = refinement.refine(50);
    // A NaN starting cost stays NaN through refine, because no comparison with it succeeds, and is
    // caught here.
    if (!std::isfinite(residual))
        return -1.f;
    solvedK = refinement.getIntrinsicMatrix();
    lastResidual = residual;
    return residual;
}

}  // namespace tracking
}  // namespace trelvo
