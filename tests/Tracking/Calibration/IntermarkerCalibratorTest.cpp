// The marker-corner bundle adjuster: convergence from perturbed starts, fixed
// points, rejected steps and the damping bound, and the camera increment.
#include "Tracking/Calibration/IntermarkerCalibrator.h"
#include "tests/support/MarkerCornerProblem.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace trelvo;
using namespace trelvo::tracking;
namespace ts = trelvo::testsupport;

namespace {

float worstPointError(const MarkerGraph& g, const ts::MarkerCornerProblem& p)
{
    float worst = 0.f;
    for (const auto& point : p.truePoints)
        worst = std::max(worst, (g.points.at(point.first) - point.second).norm());
    return worst;
}

float worstCameraError(const MarkerGraph& g, const ts::MarkerCornerProblem& p)
{
    float worst = 0.f;
    for (size_t f = 0; f < p.truePoses.size(); ++f)
        for (int r = 0; r < 3; ++r)
            worst = std::max(worst, std::fabs(g.frames.at(static_cast<int>(f)).pose(r, 3) - p.truePoses[f](r, 3)));
    return worst;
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
    EXPECT_EQ(0, adjuster.getAcceptedSteps());
    EXPECT_EQ(999999995904.0f, adjuster.getFinalDamping());
    for (const auto& point : before.points)
        EXPECT_EQ(point.second, p.start.points.at(point.first));
    for (const auto& f : before.frames)
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(f.second.pose.data[i], p.start.frames.at(f.first).pose.data[i]);
}

TEST(IntermarkerCalibrator, CameraIncrement)
{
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
    EXPECT_NEAR(2.f / 3.14159265f, E(0, 3), 1e-5f);
    EXPECT_NEAR(2.f / 3.14159265f, E(1, 3), 1e-5f);
    EXPECT_NEAR(0.f, E(2, 3), 1e-6f);
    EXPECT_EQ(1.f, E(3, 3));
}
