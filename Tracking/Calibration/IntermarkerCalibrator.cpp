#include "Tracking/Calibration/IntermarkerCalibrator.h"

#include "Common/Math/FloatArray.h"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <set>

#include <xmmintrin.h>

namespace trelvo {
namespace tracking {

const float IntermarkerCalibrator::kMaxDamping = 999999995904.0f;

namespace {

typedef Eigen::Matrix<float, 6, 6> Mat6;
typedef Eigen::Matrix<float, 6, 3> Mat63;
typedef Eigen::Matrix<float, 6, 1> Vec6;

struct Pose {
    Eigen::Matrix3f R;
    Eigen::Vector3f t;
};

struct CameraState {
    Pose current, trial;
    struct Obs {
        float u, v;
        int point;
    };
    std::vector<Obs> observations;
    Mat6 U0 = Mat6::Zero(), U = Mat6::Zero();  // undamped and damped
    Vec6 ea = Vec6::Zero();
};

struct Link {
    int camera;
    int block;  // its W in the store, camera by camera
};

struct PointState {
    Eigen::Vector3f current, trial;
    bool fixed = false;
    std::vector<std::pair<int, int>> observations;  // (camera, index in its list)
    std::vector<int> linkOf;                        // per observation: its camera's link
    std::vector<Link> links;                        // one per observing camera
    Eigen::Matrix3f V0 = Eigen::Matrix3f::Zero(), V = Eigen::Matrix3f::Zero(), Vinv = Eigen::Matrix3f::Zero();
    Eigen::Vector3f eb = Eigen::Vector3f::Zero(), db = Eigen::Vector3f::Zero();
};

Pose fromMatrix(const math::FMatrix& m)
{
    Pose p;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            p.R(r, c) = m(r, c);
        p.t(r) = m(r, 3);
    }
    return p;
}

void toMatrix(const Pose& p, math::FMatrix& m)
{
    m = math::FMatrix(4, 4);
    m.setDiagonal(1.0f);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            m(r, c) = p.R(r, c);
        m(r, 3) = p.t(r);
    }
}

Eigen::Matrix3f skew(const Eigen::Vector3f& k)
{
    Eigen::Matrix3f K;
    K << 0, -k.z(), k.y(), k.z(), 0, -k.x(), -k.y(), k.x(), 0;
    return K;
}

float evaluate(const std::vector<CameraState>& cameras, const std::vector<PointState>& points)
{
    float cost = 0.f;
    for (const PointState& p : points)
        for (const auto& o : p.observations) {
            const CameraState& c = cameras[o.first];
            const CameraState::Obs& m = c.observations[o.second];
            const Eigen::Vector3f X = c.trial.R * p.trial + c.trial.t;
            if (X.z() == 0.f)
                continue;
            const float dx = X.x() / X.z() - m.u, dy = X.y() / X.z() - m.v;
            cost += dx * dx + dy * dy;
        }
    return cost;
}

// One observation's share of the undamped normal equations at the current
// state: U += A^T A, ea += A^T r and, for a free point, V += B^T B, eb += B^T r,
// W += A^T B, with the camera Jacobian A = J [I | M] and the point Jacobian
// B = J R written out (the upper triangles of U and V; see mirror()).
void linearise(CameraState& c, PointState& p, const CameraState::Obs& m, size_t k, std::vector<Mat63>& Wb)
{
    const Eigen::Vector3f X = c.current.R * p.current + c.current.t;
    const float z = X.z();
    if (z == 0.f)
        return;
    const float r0 = m.u - X.x() / z, r1 = m.v - X.y() / z;
    // J = [[a, 0, b], [0, a, d]].
    const float a = 1.f / z, b = -X.x() / (z * z), d = -X.y() / (z * z);
    const float A0[6] = {a, 0.f, b, b * X.y(), a * X.z() - b * X.x(), -a * X.y()};
    const float A1[6] = {0.f, a, d, -a * X.z() + d * X.y(), -d * X.x(), a * X.x()};
    float* U = c.U0.data();  // column-major: U(r, q) at U[r + 6 q]
    for (int q = 0; q < 6; ++q) {
        for (int r = 0; r <= q; ++r)
            U[r + 6 * q] += A0[r] * A0[q] + A1[r] * A1[q];
        c.ea[q] += A0[q] * r0 + A1[q] * r1;
    }
    if (p.fixed)
        return;
    const Eigen::Matrix3f& R = c.current.R;
    float B0[3], B1[3];
    for (int q = 0; q < 3; ++q) {
        B0[q] = a * R(0, q) + b * R(2, q);
        B1[q] = a * R(1, q) + d * R(2, q);
    }
    float* V = p.V0.data();
    for (int q = 0; q < 3; ++q) {
        for (int r = 0; r <= q; ++r)
            V[r + 3 * q] += B0[r] * B0[q] + B1[r] * B1[q];
        p.eb[q] += B0[q] * r0 + B1[q] * r1;
    }
    float* W = Wb[static_cast<size_t>(p.links[static_cast<size_t>(p.linkOf[k])].block)].data();
    for (int q = 0; q < 3; ++q)
        for (int r = 0; r < 6; ++r)
            W[r + 6 * q] += A0[r] * B0[q] + A1[r] * B1[q];
}

// out = M W for a 6 x n M and an n x 3 W (both column-major, W's columns
// 'wStride' apart), written column by column: the three columns of 6 start
// 'stride' floats apart. Each column is a sum of M's columns held in two
// registers (rows 0-3 and 4-5).
template <int N>
void columnsTimes(const float* M, const float* W, Eigen::Index wStride, float* out, Eigen::Index stride)
{
    // Named accumulators: arrays of them would live on the stack.
    __m128 lo0 = _mm_setzero_ps(), lo1 = lo0, lo2 = lo0, hi0 = lo0, hi1 = lo0, hi2 = lo0;
    for (int c = 0; c < N; ++c) {
        const __m128 mlo = _mm_loadu_ps(M + 6 * c);
        const __m128 mhi = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(M + 6 * c + 4));
        const __m128 w0 = _mm_set1_ps(W[c]), w1 = _mm_set1_ps(W[c + wStride]), w2 = _mm_set1_ps(W[c + 2 * wStride]);
        lo0 = _mm_add_ps(lo0, _mm_mul_ps(mlo, w0));
        hi0 = _mm_add_ps(hi0, _mm_mul_ps(mhi, w0));
        lo1 = _mm_add_ps(lo1, _mm_mul_ps(mlo, w1));
        hi1 = _mm_add_ps(hi1, _mm_mul_ps(mhi, w1));
        lo2 = _mm_add_ps(lo2, _mm_mul_ps(mlo, w2));
        hi2 = _mm_add_ps(hi2, _mm_mul_ps(mhi, w2));
    }
    _mm_storeu_ps(out, lo0);
    _mm_storel_pi(reinterpret_cast<__m64*>(out + 4), hi0);
    _mm_storeu_ps(out + stride, lo1);
    _mm_storel_pi(reinterpret_cast<__m64*>(out + stride + 4), hi1);
    _mm_storeu_ps(out + 2 * stride, lo2);
    _mm_storel_pi(reinterpret_cast<__m64*>(out + 2 * stride + 4), hi2);
}

// out = Linv W (6 x 3), laid out as in columnsTimes.
void lowerTimes(const Mat6& Linv, const Mat63& W, float* out, Eigen::Index stride)
{
    columnsTimes<6>(Linv.data(), W.data(), 6, out, stride);
}

// out = W L (6 x 3) for a 3 x 3 L, laid out as in columnsTimes.
void timesLower(const Mat63& W, const Eigen::Matrix3f& L, float* out, Eigen::Index stride)
{
    columnsTimes<3>(W.data(), L.data(), 3, out, stride);
}

// Fills the lower triangle of a block whose upper one was accumulated.
template <int N>
void mirror(Eigen::Matrix<float, N, N>& M)
{
    M.template triangularView<Eigen::StrictlyLower>() = M.transpose();
}

// Storage of the camera elimination, kept across iterations.
struct CameraEliminationSpace {
    Eigen::MatrixXf P;      // the point system (lower triangle)
    Eigen::VectorXf ep, db;
    Eigen::MatrixXf Zall;   // L_j^-1 W_j of the cameras that see most points, 6 rows each
    Eigen::VectorXf gall;   // L_j^-1 ea_j of those cameras
    Eigen::MatrixXf Z, T;   // one camera that sees few points
    std::vector<Eigen::LLT<Mat6>> factors;
    Eigen::LLT<Eigen::MatrixXf, Eigen::Lower> llt;
    std::vector<int> bandOf;  // per camera: its rows in Zall, or -1
    int bands = 0;

    void prepare(const std::vector<std::vector<std::pair<int, int>>>& cameraLinks, int linkedPoints)
    {
        const int m = 3 * linkedPoints;
        P.resize(m, m);
        ep.resize(m);
        db.resize(m);
        factors.resize(cameraLinks.size());
        bandOf.assign(cameraLinks.size(), -1);
        bands = 0;
        // A camera linked to at least half the points goes into one product
        // over all such cameras (long inner dimension); the others update
        // their own points' blocks.
        for (size_t j = 0; j < cameraLinks.size(); ++j)
            if (!cameraLinks[j].empty() && 2 * cameraLinks[j].size() >= static_cast<size_t>(linkedPoints))
                bandOf[j] = bands++;
        Zall.resize(6 * bands, m);
        gall.resize(6 * bands);
    }
};

// The damped system with the cameras eliminated: per camera, with
// L L^T = U_j and Z = L^-1 [W_j1 .. W_jk], the point system loses Z^T Z and
// its right-hand side Z^T L^-1 ea_j. The point steps it gives turn into the
// camera steps da_j = U_j^-1 (ea_j - sum W_ji db_i).
void solveByCameraElimination(const std::vector<CameraState>& cameras, const std::vector<PointState>& points,
                              const std::vector<std::vector<std::pair<int, int>>>& cameraLinks,
                              const std::vector<int>& reducedIndex, const std::vector<Mat63>& Wb,
                              CameraEliminationSpace& s, Eigen::VectorXf& da)
{
    Eigen::MatrixXf& P = s.P;
    Eigen::VectorXf& ep = s.ep;
    Eigen::VectorXf& db = s.db;
    const int m = static_cast<int>(P.rows());
    P.setZero();
    for (size_t i = 0; i < points.size(); ++i)
        if (reducedIndex[i] >= 0) {
            P.block<3, 3>(3 * reducedIndex[i], 3 * reducedIndex[i]) = points[i].V;
            ep.segment<3>(3 * reducedIndex[i]) = points[i].eb;
        }
    s.Zall.setZero();
    for (size_t j = 0; j < cameras.size(); ++j) {
        s.factors[j].compute(cameras[j].U);
        const auto& links = cameraLinks[j];
        const int k = static_cast<int>(links.size());
        if (k == 0)
            continue;
        // L^-1 once per camera: the blocks are 6 x 6 products.
        const Mat6 Linv = s.factors[j].matrixL().solve(Mat6::Identity());
        const Vec6 g = Linv * cameras[j].ea;
        auto W = [&](int a) -> const Mat63& { return Wb[static_cast<size_t>(links[static_cast<size_t>(a)].second)]; };
        auto column = [&](int a) { return 3 * reducedIndex[static_cast<size_t>(links[static_cast<size_t>(a)].first)]; };
        if (s.bandOf[j] >= 0) {
            const int row = 6 * s.bandOf[j];
            for (int a = 0; a < k; ++a)
                lowerTimes(Linv, W(a), &s.Zall(row, column(a)), s.Zall.rows());
            s.gall.segment<6>(row) = g;
            continue;
        }
        s.Z.resize(6, 3 * k);
        for (int a = 0; a < k; ++a)
            lowerTimes(Linv, W(a), &s.Z(0, 3 * a), 6);
        const Eigen::VectorXf h = s.Z.transpose() * g;
        s.T.setZero(3 * k, 3 * k);
        s.T.selfadjointView<Eigen::Lower>().rankUpdate(s.Z.transpose());
        for (int a = 0; a < k; ++a) {
            const int ra = column(a);
            ep.segment<3>(ra) -= h.segment<3>(3 * a);
            for (int b = 0; b <= a; ++b)
                // Points are listed in ascending index, so ra >= rb: lower triangle.
                P.block<3, 3>(ra, column(b)) -= s.T.block<3, 3>(3 * a, 3 * b);
        }
    }
    if (s.bands > 0) {
        P.selfadjointView<Eigen::Lower>().rankUpdate(s.Zall.transpose(), -1.f);
        ep.noalias() -= s.Zall.transpose() * s.gall;
    }
    s.llt.compute(P);
    if (s.llt.info() == Eigen::Success) {
        db = s.llt.solve(ep);
    } else {
        P.triangularView<Eigen::StrictlyUpper>() = P.transpose();
        math::solveLinearSystem(m, P.data(), ep.data(), db.data());
    }
    for (size_t j = 0; j < cameras.size(); ++j) {
        Vec6 r = cameras[j].ea;
        for (const auto& l : cameraLinks[j])
            r.noalias() -=
                Wb[static_cast<size_t>(l.second)] * db.segment<3>(3 * reducedIndex[static_cast<size_t>(l.first)]);
        da.segment<6>(6 * static_cast<Eigen::Index>(j)) = s.factors[j].solve(r);
    }
}

// Storage of the point elimination, kept across iterations.
struct PointEliminationSpace {
    Eigen::MatrixXf S;  // the camera system (lower triangle)
    Eigen::VectorXf e;
    Eigen::MatrixXf Zp;  // W L of the points seen by most cameras, 3 columns each
    Eigen::MatrixXf Z;   // one point seen by a run of cameras
    Eigen::LLT<Eigen::MatrixXf, Eigen::Lower> llt;
    std::vector<int> bandOf;  // per point: its columns in Zp, or -1

    void prepare(const std::vector<PointState>& points, int cameraCount)
    {
        const int n = 6 * cameraCount;
        S.resize(n, n);
        e.resize(n);
        bandOf.assign(points.size(), -1);
        int bands = 0;
        for (size_t i = 0; i < points.size(); ++i)
            if (!points[i].fixed && !points[i].links.empty() &&
                2 * static_cast<int>(points[i].links.size()) >= cameraCount)
                bandOf[i] = bands++;
        Zp.resize(n, 3 * bands);
    }
};

// The damped system with the points eliminated: the reduced camera system
// S = U - sum W V^-1 W^T, e = ea - sum W V^-1 eb, solved for the camera steps.
void solveByPointElimination(const std::vector<CameraState>& cameras, const std::vector<PointState>& points,
                             const std::vector<Mat63>& Wb, PointEliminationSpace& s, Eigen::VectorXf& da)
{
    Eigen::MatrixXf& S = s.S;
    Eigen::VectorXf& e = s.e;
    Eigen::MatrixXf& Zp = s.Zp;
    Eigen::MatrixXf& Z = s.Z;
    const int n = static_cast<int>(S.rows());
    S.setZero();
    for (size_t j = 0; j < cameras.size(); ++j) {
        S.block<6, 6>(6 * j, 6 * j) = cameras[j].U;
        e.segment<6>(6 * j) = cameras[j].ea;
    }
    // Only the lower triangle of S is built: Y_ij W_ik^T = W_ij V_i^-1 W_ik^T
    // is symmetric, so a point is one rank-3 update of S with W L,
    // L L^T = V^-1. The points seen by at least half the cameras share
    // one product (their W L side by side, long inner dimension); a
    // point seen by a run of consecutive cameras updates that block.
    Zp.setZero();
    for (size_t i = 0; i < points.size(); ++i) {
        const PointState& p = points[i];
        if (p.fixed || p.links.empty())
            continue;
        // Y_ij eb_i = W_ij (V_i^-1 eb_i).
        const Eigen::Vector3f Veb = p.Vinv * p.eb;
        for (const Link& a : p.links)
            e.segment<6>(6 * a.camera).noalias() -= Wb[static_cast<size_t>(a.block)] * Veb;
        const int first = p.links.front().camera, L = static_cast<int>(p.links.size());
        bool run = true;
        for (int k = 0; k < L && run; ++k)
            run = p.links[static_cast<size_t>(k)].camera == first + k;
        Eigen::LLT<Eigen::Matrix3f> factor(p.Vinv);
        if (factor.info() == Eigen::Success && s.bandOf[i] >= 0) {
            const Eigen::Matrix3f lower = factor.matrixL();
            for (const Link& a : p.links)
                timesLower(Wb[static_cast<size_t>(a.block)], lower, &Zp(6 * a.camera, 3 * s.bandOf[i]), Zp.rows());
            continue;
        }
        if (run && factor.info() == Eigen::Success) {
            Z.resize(6 * L, 3);
            const Eigen::Matrix3f lower = factor.matrixL();
            for (int k = 0; k < L; ++k)
                timesLower(Wb[static_cast<size_t>(p.links[static_cast<size_t>(k)].block)], lower, &Z(6 * k, 0),
                           Z.rows());
            S.block(6 * first, 6 * first, 6 * L, 6 * L).selfadjointView<Eigen::Lower>().rankUpdate(Z, -1.f);
            continue;
        }
        for (const Link& a : p.links) {
            const Mat63 Y = Wb[static_cast<size_t>(a.block)] * p.Vinv;
            for (const Link& b : p.links)
                if (b.camera <= a.camera)
                    S.block<6, 6>(6 * a.camera, 6 * b.camera).noalias() -=
                        Y * Wb[static_cast<size_t>(b.block)].transpose();
        }
    }
    if (Zp.cols() > 0)
        S.selfadjointView<Eigen::Lower>().rankUpdate(Zp, -1.f);
    // S is positive definite while the damping is; the blocked Cholesky
    // solves it fast, the element-wise solver (zero pivots give 0) takes
    // over, on the completed symmetric matrix, when it is not.
    s.llt.compute(S);
    if (s.llt.info() == Eigen::Success) {
        da = s.llt.solve(e);
    } else {
        S.triangularView<Eigen::StrictlyUpper>() = S.transpose();
        math::solveLinearSystem(n, S.data(), e.data(), da.data());
    }
}

}  // namespace

math::FMatrix IntermarkerCalibrator::exponential(const float* delta)
{
    const Eigen::Vector3f t(delta[0], delta[1], delta[2]);
    const Eigen::Vector3f w(delta[3], delta[4], delta[5]);
    math::FMatrix m(4, 4);
    m.setDiagonal(1.0f);
    const float theta2 = w.squaredNorm();
    Eigen::Matrix3f R = Eigen::Matrix3f::Identity();
    Eigen::Vector3f tr = t;
    if (theta2 >= 1e-8f) {
        const float theta = std::sqrt(theta2);
        const Eigen::Vector3f k = w / theta;
        const Eigen::Matrix3f K = skew(k);
        const float s = std::sin(theta), c = std::cos(theta);
        R = Eigen::Matrix3f::Identity() + s * K + (1.f - c) * K * K;
        const Eigen::Matrix3f V = Eigen::Matrix3f::Identity() + ((1.f - c) / theta) * K +
                                  (1.f - s / theta) * (k * k.transpose() - Eigen::Matrix3f::Identity());
        tr = V * t;
    }
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            m(r, c) = R(r, c);
        m(r, 3) = tr(r);
    }
    return m;
}

void IntermarkerCalibrator::solve(MarkerGraph& graph)
{
    // Indexing: points and cameras in ascending ID.
    std::vector<PointState> points;
    std::vector<int> pointIds;
    std::map<int, int> pointIndex;
    for (const auto& p : graph.points) {
        pointIndex[p.first] = static_cast<int>(points.size());
        pointIds.push_back(p.first);
        PointState s;
        s.current = s.trial = p.second;
        points.push_back(s);
    }
    const std::set<int> fixedSet(fixed.begin(), fixed.end());
    for (size_t i = 0; i < points.size(); ++i)
        points[i].fixed = fixedSet.count(pointIds[i]) > 0;

    std::vector<CameraState> cameras;
    std::vector<int> frameIds;
    for (const auto& f : graph.frames) {
        const int j = static_cast<int>(cameras.size());
        CameraState c;
        c.current = c.trial = fromMatrix(f.second.pose);
        for (const PointObservation& o : f.second.observations) {
            auto it = pointIndex.find(o.pointID);
            if (it == pointIndex.end())
                continue;
            points[it->second].observations.emplace_back(j, static_cast<int>(c.observations.size()));
            c.observations.push_back({o.u, o.v, it->second});
        }
        cameras.push_back(c);
        frameIds.push_back(f.first);
    }
    const int C = static_cast<int>(cameras.size());
    // Each free point's links, and per camera the free points it is linked
    // to: (point, block) pairs, points in ascending index.
    std::vector<std::vector<std::pair<int, int>>> cameraLinks(static_cast<size_t>(C));
    std::vector<int> reducedIndex(points.size(), -1);
    int linkedPoints = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        PointState& p = points[i];
        if (p.fixed)
            continue;
        for (const auto& o : p.observations) {
            auto it = std::find_if(p.links.begin(), p.links.end(), [&](const Link& l) { return l.camera == o.first; });
            if (it == p.links.end()) {
                cameraLinks[static_cast<size_t>(o.first)].emplace_back(static_cast<int>(i),
                                                                       static_cast<int>(p.links.size()));
                p.links.push_back({o.first, -1});
                it = p.links.end() - 1;
            }
            p.linkOf.push_back(static_cast<int>(it - p.links.begin()));
        }
        if (!p.links.empty())
            reducedIndex[i] = linkedPoints++;
    }
    // The blocks are stored camera by camera, the order the eliminations read them in.
    int blocks = 0;
    for (auto& links : cameraLinks)
        for (auto& l : links) {
            points[static_cast<size_t>(l.first)].links[static_cast<size_t>(l.second)].block = blocks;
            l.second = blocks++;
        }
    std::vector<Mat63> Wb(static_cast<size_t>(blocks));

    // The same damped normal equations are solved by eliminating either
    // side; the smaller reduced system wins (many frames of few markers:
    // the cameras are eliminated and the system over the points is solved).
    const int n = 6 * C;
    const bool eliminateCameras = n > 3 * linkedPoints;
    CameraEliminationSpace cameraSpace;
    PointEliminationSpace pointSpace;
    if (eliminateCameras)
        cameraSpace.prepare(cameraLinks, linkedPoints);
    else
        pointSpace.prepare(points, C);
    Eigen::VectorXf da(n);

    float cost = evaluate(cameras, points);
    float lambda = initialDamping;
    initialCost = cost;
    acceptedSteps = 0;

    // A rejected step leaves the state, and so its linearisation, as it was.
    bool linearised = false;
    for (int iteration = 1; iteration <= maxIterations && C > 0; ++iteration) {
        if (!linearised) {
            for (CameraState& c : cameras) {
                c.U0.setZero();
                c.ea.setZero();
            }
            for (PointState& p : points) {
                p.V0.setZero();
                p.eb.setZero();
            }
            for (Mat63& W : Wb)
                W.setZero();
            for (PointState& p : points) {
                for (size_t k = 0; k < p.observations.size(); ++k) {
                    const auto& o = p.observations[k];
                    CameraState& c = cameras[o.first];
                    linearise(c, p, c.observations[o.second], k, Wb);
                }
            }
            for (CameraState& c : cameras)
                mirror(c.U0);
            for (PointState& p : points)
                mirror(p.V0);
            linearised = true;
        }
        for (CameraState& c : cameras) {
            c.U = c.U0;
            c.U.diagonal().array() += lambda;
        }
        for (PointState& p : points) {
            if (p.fixed)
                continue;
            p.V = p.V0;
            p.V.diagonal().array() += lambda;
            p.Vinv = p.V.inverse();
        }
        if (eliminateCameras)
            solveByCameraElimination(cameras, points, cameraLinks, reducedIndex, Wb, cameraSpace, da);
        else
            solveByPointElimination(cameras, points, Wb, pointSpace, da);
        for (PointState& p : points) {
            if (p.fixed) {
                p.trial = p.current;
                continue;
            }
            Eigen::Vector3f rhs = p.eb;
            for (const Link& l : p.links)
                rhs.noalias() -= Wb[static_cast<size_t>(l.block)].transpose() * da.segment<6>(6 * l.camera);
            p.db = p.Vinv * rhs;
            p.trial = p.current + p.db;
        }
        for (int j = 0; j < C; ++j) {
            const math::FMatrix E = exponential(da.data() + 6 * j);
            const Pose inc = fromMatrix(E);
            cameras[j].trial.R = inc.R * cameras[j].current.R;
            cameras[j].trial.t = inc.R * cameras[j].current.t + inc.t;
        }
        const float newCost = evaluate(cameras, points);
        if (newCost < cost) {
            cost = newCost;
            for (CameraState& c : cameras)
                c.current = c.trial;
            for (PointState& p : points)
                p.current = p.trial;
            lambda *= 0.1f;
            ++acceptedSteps;
            linearised = false;
        } else {
            lambda = std::min(lambda * 10.f, kMaxDamping);
        }
    }
    // Trial values of a rejected last step must not leak into the cost report.
    for (CameraState& c : cameras)
        c.trial = c.current;
    for (PointState& p : points)
        p.trial = p.current;
    finalCost = evaluate(cameras, points);
    finalDamping = lambda;

    for (size_t i = 0; i < points.size(); ++i)
        graph.points[pointIds[i]] = points[i].current;
    for (int j = 0; j < C; ++j)
        toMatrix(cameras[j].current, graph.frames[frameIds[j]].pose);
}

}  // namespace tracking
}  // namespace trelvo
