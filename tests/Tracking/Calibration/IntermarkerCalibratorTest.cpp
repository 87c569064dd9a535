// The marker-corner bundle adjuster: convergence from perturbed starts, fixed
// points, rejected steps and the damping bound, and the camera increment.
#include "Tracking/Calibration/IntermarkerCalibrator.h"
#include "tests/support/MarkerCornerProblem.h"

#include <Eigen/Cholesky>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

using namespace trelvo;
using namespace trelvo::tracking;
namespace ts = trelvo::testsupport;

namespace {

// Runs IntermarkerCalibrator on synthetic marker-corner problems and measures the adjusted graph
// against the true poses and points, or against a dense reference solver written here. solve()
// changes p.start in place, so whatever describes the start (errors, copies, the reference
// solution) has to be taken before that call, while costs, accepted steps and damping are read
// after it. Iteration limit and fixed point ids are set on the adjuster before solving. The error
// helpers return the worst case and not a mean, so a single stray corner or camera fails a test.
float worstPointError(const MarkerGraph& g, const ts::MarkerCornerProblem& p)
{
    float worst = 0.f;
    for (const auto& point : p.truePoints)
        worst = std::max(worst, (g.points.at(point.first) - point.second).norm());
    return worst;
}

float worstCameraError(const MarkerGraph& g, const ts::MarkerCornerProblem& p)
{
    // Only the translation column is compared, and by its largest single component: an offset of
    // (0.1, 0.15, 0.05) counts as 0.15. Frame ids have to be the indices into truePoses, since
    // at() throws on a missing one.
    float worst = 0.f;
    for (size_t f = 0; f < p.truePoses.size(); ++f)
        for (int r = 0; r < 3; ++r)
            worst = std::max(worst, std::fabs(g.frames.at(static_cast<int>(f)).pose(r, 3) - p.truePoses[f](r, 3)));
    return worst;
}

// The same damped steps on the whole normal equations, in double precision,
// without any elimination: the reference for the reduced solves.
struct FullSystemResult {
    // Sum of the squared u and v residuals without a factor of one half, the same scale as
    // getFinalCost(), with which it is compared.
    double cost = 0.0;
    // Holds the fixed points too, with their start positions.
    std::map<int, Eigen::Vector3d> points;
};

FullSystemResult solveFullSystem(const MarkerGraph& g, const std::vector<int>& fixedIds, int iterations,
                                 double lambda)
{
    // Position j means the same frame in frameIds, R and t, and position i the same point in
    // pointIds and X.
    std::vector<int> frameIds, pointIds;
    std::map<int, int> pointColumn;
    std::vector<Eigen::Matrix3d> R;
    std::vector<Eigen::Vector3d> t, X;
    for (const auto& f : g.frames) {
        frameIds.push_back(f.first);
        Eigen::Matrix3d r;
        Eigen::Vector3d v;
        for (int a = 0; a < 3; ++a) {
            for (int b = 0; b < 3; ++b)
                r(a, b) = f.second.pose(a, b);
            v(a) = f.second.pose(a, 3);
        }
        R.push_back(r);
        t.push_back(v);
    }
    const int C = static_cast<int>(frameIds.size());
    // Unknowns are ordered cameras first, six each, then three per free point: with 16 frames the
    // cameras take columns 0 to 95 and the first free point starts at 96.
    int n = 6 * C;
    for (const auto& q : g.points) {
        pointIds.push_back(q.first);
        X.push_back(q.second.cast<double>());
        // A fixed point gets a place in X but no column, so it still produces residuals while no
        // step can move it.
        if (std::find(fixedIds.begin(), fixedIds.end(), q.first) == fixedIds.end()) {
            pointColumn[q.first] = n;
            n += 3;
        }
    }
    // Separate from pointColumn because fixed points have an index in X and no column in H.
    std::map<int, int> pointIndex;
    for (size_t i = 0; i < pointIds.size(); ++i)
        pointIndex[pointIds[i]] = static_cast<int>(i);
    // Observations are compared with x/z and y/z directly, so u and v are normalised coordinates
    // without camera intrinsics. An observed id must be a key of g.points, as operator[] would map
    // an unknown one to index 0.
    auto cost = [&](const std::vector<Eigen::Matrix3d>& Rs, const std::vector<Eigen::Vector3d>& ts,
                    const std::vector<Eigen::Vector3d>& Xs) {
        double sum = 0.0;
        for (int j = 0; j < C; ++j)
            for (const PointObservation& o : g.frames.at(frameIds[static_cast<size_t>(j)]).observations) {
                const Eigen::Vector3d c = Rs[static_cast<size_t>(j)] * Xs[static_cast<size_t>(pointIndex[o.pointID])] +
                                          ts[static_cast<size_t>(j)];
                sum += std::pow(c.x() / c.z() - o.u, 2) + std::pow(c.y() / c.z() - o.v, 2);
            }
        return sum;
    };
    double current = cost(R, t, X);
    for (int it = 0; it < iterations; ++it) {
        // Built anew in each iteration. After a rejected step the state is unchanged, so the same
        // system is solved again with a larger lambda.
        Eigen::MatrixXd H = Eigen::MatrixXd::Zero(n, n);
        Eigen::VectorXd e = Eigen::VectorXd::Zero(n);
        for (int j = 0; j < C; ++j)
            for (const PointObservation& o : g.frames.at(frameIds[static_cast<size_t>(j)]).observations) {
                const int i = pointIndex[o.pointID];
                const Eigen::Vector3d c =
                    R[static_cast<size_t>(j)] * X[static_cast<size_t>(i)] + t[static_cast<size_t>(j)];
                Eigen::Matrix<double, 2, 3> J;
                // Derivative of (x/z, y/z) by the camera-space point. For c = (1, 2, 2) the first
                // row is (0.5, 0, -0.25).
                J << 1 / c.z(), 0, -c.x() / (c.z() * c.z()), 0, 1 / c.z(), -c.y() / (c.z() * c.z());
                Eigen::Matrix3d minusCross;  // d(c + dw x c)/d(dw)
                minusCross << 0, c.z(), -c.y(), -c.z(), 0, c.x(), c.y(), -c.x(), 0;
                Eigen::Matrix<double, 2, 6> A;
                // Translation takes columns 0 to 2 and rotation 3 to 5, the order in which
                // exponential() reads its six numbers.
                A << J, J * minusCross;
                // Measured minus projected, so the solution of H d = e is added to the state and
                // not subtracted.
                const Eigen::Vector2d r(o.u - c.x() / c.z(), o.v - c.y() / c.z());
                H.block<6, 6>(6 * j, 6 * j) += A.transpose() * A;
                e.segment<6>(6 * j) += A.transpose() * r;
                auto column = pointColumn.find(o.pointID);
                // The camera blocks are already filled at this point: a fixed corner still
                // constrains the camera that sees it.
                if (column == pointColumn.end())
                    continue;
                // The camera-space point is R X + t, so its derivative by X is R.
                const Eigen::Matrix<double, 2, 3> B = J * R[static_cast<size_t>(j)];
                const int q = column->second;
                H.block<3, 3>(q, q) += B.transpose() * B;
                H.block<6, 3>(6 * j, q) += A.transpose() * B;
                H.block<3, 6>(q, 6 * j) += B.transpose() * A;
                e.segment<3>(q) += B.transpose() * r;
            }
        // The same lambda is added to each diagonal entry, not scaled by it. As H is otherwise a
        // sum of squares, a positive lambda makes it positive definite even for a camera or point
        // without observations, whose step is then zero.
        H.diagonal().array() += lambda;
        const Eigen::VectorXd d = H.ldlt().solve(e);
        // The step is tried on copies, so that a rejected one leaves R, t and X untouched.
        std::vector<Eigen::Matrix3d> Rt = R;
        std::vector<Eigen::Vector3d> tt = t, Xt = X;
        for (int j = 0; j < C; ++j) {
            // exponential() takes floats, so the camera increment is rounded to single precision;
            // the sums and the solve stay in double.
            float delta[6];
            for (int k = 0; k < 6; ++k)
                delta[k] = static_cast<float>(d(6 * j + k));
            const math::FMatrix E = IntermarkerCalibrator::exponential(delta);
            Eigen::Matrix3d Ri;
            Eigen::Vector3d ti;
            for (int a = 0; a < 3; ++a) {
                for (int b = 0; b < 3; ++b)
                    Ri(a, b) = E(a, b);
                ti(a) = E(a, 3);
            }
            // The increment multiplies from the left, as the derivative of c + dw x c assumes. The
            // old translation therefore has to be rotated as well.
            Rt[static_cast<size_t>(j)] = Ri * R[static_cast<size_t>(j)];
            tt[static_cast<size_t>(j)] = Ri * t[static_cast<size_t>(j)] + ti;
        }
        for (const auto& column : pointColumn)
            Xt[static_cast<size_t>(pointIndex[column.first])] += d.segment<3>(column.second);
        const double trial = cost(Rt, tt, Xt);
        // Strictly smaller: an equal cost, or one that is not a number, counts as rejected. From
        // lambda 1e-4, two accepted steps lead to 1e-6 and one rejected step to 1e-3.
        if (trial < current) {
            current = trial;
            R = Rt;
            t = tt;
            X = Xt;
            lambda *= 0.1;
        } else {
            lambda = std::min(lambda * 10, 1e12);
        }
    }
    FullSystemResult result;
    result.cost = current;
    for (size_t i = 0; i < pointIds.size(); ++i)
        result.points[pointIds[i]] = X[i];
    return result;
}

}  // namespace

TEST(IntermarkerCalibrator, RefinesPerturbedPosesAndPointsWithTheReferenceFixed)
{
    struct Case {
        int frames;
        double noise;
        float pointTolerance;
    };
    const Case cases[] = {{8, 0.0, 0.05f}, {20, 0.0005, 1.0f}, {40, 0.001, 1.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        ts::MarkerCornerProblemOptions o;
        o.frames = c.frames;
        o.measurementNoise = c.noise;
        ts::MarkerCornerProblem p = ts::makeMarkerCornerProblem(o);
        const float before = worstPointError(p.start, p);
        IntermarkerCalibrator adjuster;
        adjuster.setMaxIterations(15);
        adjuster.fixedPoints() = p.fixedPoints;
        adjuster.fixedPoints().push_back(12345);  // not in the problem: ignored
        adjuster.solve(p.start);
        // Guards the test itself: without a clearly wrong start, an adjuster that does nothing
        // could meet the tolerance.
        EXPECT_GT(before, 2.f);
        EXPECT_LT(worstPointError(p.start, p), c.pointTolerance);
        EXPECT_LT(adjuster.getFinalCost(), adjuster.getInitialCost());
        EXPECT_GT(adjuster.getAcceptedSteps(), 0);
        // The fixed corners did not move.
        for (int id : p.fixedPoints)
            EXPECT_EQ(p.truePoints.at(id), p.start.points.at(id)) << id;
    }
}

TEST(IntermarkerCalibrator, EveryPointFixedRefinesTheCamerasAlone)
{
    ts::MarkerCornerProblemOptions o;
    o.frames = 6;
    o.measurementNoise = 0.0;
    // The points cannot move here, so they must start at their true positions for the cameras to
    // reach theirs.
    o.pointPerturbation = 0.0;
    ts::MarkerCornerProblem p = ts::makeMarkerCornerProblem(o);
    IntermarkerCalibrator adjuster;
    adjuster.setMaxIterations(20);
    for (const auto& point : p.truePoints)
        adjuster.fixedPoints().push_back(point.first);
    EXPECT_GT(worstCameraError(p.start, p), 1.f);
    adjuster.solve(p.start);
    EXPECT_LT(worstCameraError(p.start, p), 0.2f);  // single precision at 900 mm
    EXPECT_LT(worstPointError(p.start, p), 1e-6f);
}

TEST(IntermarkerCalibrator, ExactStartAcceptsNoStepAndTheDampingStaysBounded)
{
    ts::MarkerCornerProblemOptions o;
    o.frames = 5;
    o.measurementNoise = 0.0;
    o.rotationPerturbation = o.translationPerturbation = o.pointPerturbation = 0.0;
    ts::MarkerCornerProblem p = ts::makeMarkerCornerProblem(o);
    // Measurements equal to the start's own projections: cost exactly 0.
    for (auto& f : p.start.frames)
        for (PointObservation& ob : f.second.observations) {
            const Eigen::Vector3f& X = p.start.points.at(ob.pointID);
            float Xc[3];
            // Computed in float on purpose: another precision or order of terms could round
            // differently and leave a tiny cost above 0.
            for (int r = 0; r < 3; ++r)
                Xc[r] = f.second.pose(r, 0) * X.x() + f.second.pose(r, 1) * X.y() + f.second.pose(r, 2) * X.z() +
                        f.second.pose(r, 3);
            ob.u = Xc[0] / Xc[2];
            ob.v = Xc[1] / Xc[2];
        }
    const MarkerGraph before = p.start;
    IntermarkerCalibrator adjuster;
    adjuster.setMaxIterations(30);
    adjuster.fixedPoints() = p.fixedPoints;
    adjuster.solve(p.start);
    // A cost of 0 cannot be lowered, so no step may count as an improvement.
    EXPECT_EQ(0, adjuster.getAcceptedSteps());
    // The float nearest to 1e12, where neighbouring floats are 65536 apart. With a start of 1e-4
    // and the factor 10, as in solveFullSystem(), 16 rejections reach the bound, so 30 iterations
    // also test that it holds.
    EXPECT_EQ(999999995904.0f, adjuster.getFinalDamping());
    for (const auto& point : before.points)
        EXPECT_EQ(point.second, p.start.points.at(point.first));
    // Compared entry by entry without tolerance: a rejected step has to leave the old pose itself,
    // not one recomputed by undoing the increment.
    for (const auto& f : before.frames)
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(f.second.pose.data[i], p.start.frames.at(f.first).pose.data[i]);
}

TEST(IntermarkerCalibrator, CameraIncrement)
{
    // The rotation vector is zero, where formulas that divide by the angle would give 0/0; the
    // exact comparisons would fail on the resulting NaN.
    const float translation[6] = {1.f, -2.f, 3.f, 0.f, 0.f, 0.f};
    math::FMatrix E = IntermarkerCalibrator::exponential(translation);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(r == c ? 1.f : 0.f, E(r, c));
        EXPECT_EQ(translation[r], E(r, 3));
    }
    // A quarter turn about z with a translation along x: R = Rz(90), t = V t.
    const float turn[6] = {1.f, 0.f, 0.f, 0.f, 0.f, 1.5707964f};
    E = IntermarkerCalibrator::exponential(turn);
    EXPECT_NEAR(0.f, E(0, 0), 1e-6f);
    EXPECT_NEAR(-1.f, E(0, 1), 1e-6f);
    EXPECT_NEAR(1.f, E(1, 0), 1e-6f);
    // For an angle a about z, V t is (sin a / a, (1 - cos a) / a, 0). With a = pi/2 both fractions
    // are 2/pi, about 0.6366.
    EXPECT_NEAR(2.f / 3.14159265f, E(0, 3), 1e-5f);
    EXPECT_NEAR(2.f / 3.14159265f, E(1, 3), 1e-5f);
    EXPECT_NEAR(0.f, E(2, 3), 1e-6f);
    EXPECT_EQ(1.f, E(3, 3));
}

// Either side eliminated, with blocks that reach most of the other side and
// blocks that reach few (frames that lost most markers), gives the steps of
// the whole system.
TEST(IntermarkerCalibrator, ReducedSolvesAgreeWithTheWholeSystem)
{
    struct Case {
        int frames;
        int fullEvery;  // the other frames keep the reference and one more marker only
    };
    // The frame counts give 96, 72 and 360 camera unknowns, which shifts the balance between the
    // camera side and the point side.
    const Case cases[] = {{16, 4}, {12, 1}, {60, 3}, {60, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.frames << " frames, all markers in every " << c.fullEvery);
        ts::MarkerCornerProblemOptions o;
        o.frames = c.frames;
        // Both cases with 60 frames get seed 65, so they differ only in the observations removed
        // below.
        o.seed = 5u + static_cast<unsigned>(c.frames);
        ts::MarkerCornerProblem p = ts::makeMarkerCornerProblem(o);
        int k = 0;
        for (auto& f : p.start.frames) {
            if (k++ % c.fullEvery == 0)
                continue;
            // k was already incremented by the test above: the second frame has k = 2 here and
            // keeps marker 3.
            const int marker = k % 5 + 1;
            auto& obs = f.second.observations;
            obs.erase(std::remove_if(obs.begin(), obs.end(),
                                     [&](const PointObservation& ob) {
                                         // Integer division turns a corner id into its marker,
                                         // eight ids each: 0 to 7 are the reference, 8 to 15
                                         // marker 1.
                                         return ob.pointID / 8 != 0 && ob.pointID / 8 != marker;
                                     }),
                      obs.end());
        }
        // Must run before solve() overwrites p.start. Iteration count and start damping have to
        // match the adjuster's, or the two would take different steps.
        const FullSystemResult reference = solveFullSystem(p.start, p.fixedPoints, 15, 1e-4);
        IntermarkerCalibrator adjuster;
        adjuster.setMaxIterations(15);
        adjuster.fixedPoints() = p.fixedPoints;
        adjuster.solve(p.start);
        // Measured: costs within 2e-6 relative, points within 0.0034 mm.
        EXPECT_NEAR(reference.cost, adjuster.getFinalCost(), 2e-5 * reference.cost);
        double worst = 0.0;
        for (const auto& q : reference.points)
            worst = std::max(worst, (p.start.points.at(q.first).cast<double>() - q.second).norm());
        EXPECT_LT(worst, 0.01) << "mm";
    }
}
