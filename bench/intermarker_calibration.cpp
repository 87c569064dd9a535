// The marker-corner bundle adjuster of the intermarker calibration on seeded
// problems (tests/support/MarkerCornerProblem): 6 markers of 100 mm (48
// corner points) seen by F = 20 .. 200 accepted frames, normalised noise
// 0.0005, perturbed start poses and points, the first marker's corners fixed,
// 15 iterations. Ours against Ceres Solver DENSE_SCHUR (one thread, the same
// 15 iterations, plain squared loss) on the same start state in the same run,
// and Ceres stopping by its own tolerances (counter iterations).
// Timed: the solve alone. Counters: cost (sum of squared normalised
// residuals of the final state, computed here for both) and point_error_mm
// (worst corner distance from the truth).
#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <memory>

#include <Eigen/Core>

#include "Tracking/Calibration/IntermarkerCalibrator.h"
#include "tests/support/MarkerCornerProblem.h"

#ifdef TRELVO_BENCH_WITH_CERES
#include <ceres/ceres.h>
#include <ceres/rotation.h>
#include "bench/support/CeresReprojection.h"
#endif

using trelvo::tracking::IntermarkerCalibrator;
using trelvo::tracking::MarkerGraph;
namespace ts = trelvo::testsupport;

namespace {

const int kIterations = 15;

const ts::MarkerCornerProblem& problemOf(int frames)
{
    static std::map<int, std::unique_ptr<ts::MarkerCornerProblem>> cache;
    std::unique_ptr<ts::MarkerCornerProblem>& p = cache[frames];
    if (!p) {
        ts::MarkerCornerProblemOptions o;
        o.frames = frames;
        o.seed = 77u + static_cast<unsigned>(frames);
        p.reset(new ts::MarkerCornerProblem(ts::makeMarkerCornerProblem(o)));
    }
    return *p;
}

// Sum of squared residuals and worst point error of a state.
void report(benchmark::State& state, const ts::MarkerCornerProblem& p, const MarkerGraph& g)
{
    double cost = 0.0, worst = 0.0;
    for (const auto& f : g.frames)
        for (const auto& o : f.second.observations) {
            const Eigen::Vector3f& X = g.points.at(o.pointID);
            double Xc[3];
            for (int r = 0; r < 3; ++r)
                Xc[r] = f.second.pose(r, 0) * X.x() + f.second.pose(r, 1) * X.y() + f.second.pose(r, 2) * X.z() +
                        f.second.pose(r, 3);
            cost += std::pow(Xc[0] / Xc[2] - o.u, 2) + std::pow(Xc[1] / Xc[2] - o.v, 2);
        }
    for (const auto& point : p.truePoints)
        worst = std::max(worst, static_cast<double>((g.points.at(point.first) - point.second).norm()));
    state.counters["cost"] = cost;
    state.counters["point_error_mm"] = worst;
    state.counters["frames"] = static_cast<double>(g.frames.size());
}

void ours(benchmark::State& state)
{
    const ts::MarkerCornerProblem& p = problemOf(static_cast<int>(state.range(0)));
    IntermarkerCalibrator adjuster;
    adjuster.setMaxIterations(kIterations);
    adjuster.fixedPoints() = p.fixedPoints;
    MarkerGraph g;
    for (auto _ : state) {
        state.PauseTiming();
        g = p.start;
        state.ResumeTiming();
        adjuster.solve(g);
    }
    report(state, p, g);
    state.counters["accepted"] = adjuster.getAcceptedSteps();
}

#ifdef TRELVO_BENCH_WITH_CERES
using Reprojection = benchsupport::CeresReprojection;

// allIterations: the tolerances are off, so Ceres runs the same 15
// iterations as ours (ours has no other stopping rule); otherwise its own
// convergence tests stop it (after 3 iterations on these problems).
void ceresDenseSchur(benchmark::State& state, bool allIterations)
{
    const ts::MarkerCornerProblem& p = problemOf(static_cast<int>(state.range(0)));
    MarkerGraph result = p.start;
    int iterations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::map<int, std::array<double, 6>> poses;
        std::map<int, std::array<double, 3>> points;
        for (const auto& f : p.start.frames) {
            Eigen::Matrix3d R;
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c)
                    R(r, c) = f.second.pose(r, c);
            std::array<double, 6>& q = poses[f.first];
            ceres::RotationMatrixToAngleAxis(R.data(), q.data());
            for (int r = 0; r < 3; ++r)
                q[3 + r] = f.second.pose(r, 3);
        }
        for (const auto& x : p.start.points)
            points[x.first] = {x.second.x(), x.second.y(), x.second.z()};
        ceres::Problem problem;
        for (const auto& f : p.start.frames)
            for (const auto& o : f.second.observations)
                problem.AddResidualBlock(
                    new ceres::AutoDiffCostFunction<Reprojection, 2, 6, 3>(new Reprojection(o.u, o.v)), nullptr,
                    poses[f.first].data(), points[o.pointID].data());
        for (int id : p.fixedPoints)
            problem.SetParameterBlockConstant(points[id].data());
        ceres::Solver::Options options;
        options.linear_solver_type = ceres::DENSE_SCHUR;
        options.num_threads = 1;
        options.max_num_iterations = kIterations;
        options.logging_type = ceres::SILENT;
        if (allIterations)
            options.function_tolerance = options.gradient_tolerance = options.parameter_tolerance = 0.0;
        ceres::Solver::Summary summary;
        state.ResumeTiming();
        ceres::Solve(options, &problem, &summary);
        state.PauseTiming();
        iterations = summary.num_successful_steps + summary.num_unsuccessful_steps;
        for (auto& f : result.frames) {
            const std::array<double, 6>& q = poses[f.first];
            Eigen::Matrix3d R;
            ceres::AngleAxisToRotationMatrix(q.data(), R.data());
            for (int r = 0; r < 3; ++r) {
                for (int c = 0; c < 3; ++c)
                    f.second.pose(r, c) = static_cast<float>(R(r, c));
                f.second.pose(r, 3) = static_cast<float>(q[3 + r]);
            }
        }
        for (auto& x : result.points)
            x.second = Eigen::Vector3d(points[x.first][0], points[x.first][1], points[x.first][2]).cast<float>();
        state.ResumeTiming();
    }
    report(state, p, result);
    state.counters["iterations"] = iterations;
}
#endif

void sizes(benchmark::internal::Benchmark* b)
{
    for (int frames : {20, 50, 100, 200})
        b->Arg(frames);
    b->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(ours)->Name("IntermarkerBundleAdjust/Ours")->Apply(sizes);
#ifdef TRELVO_BENCH_WITH_CERES
BENCHMARK_CAPTURE(ceresDenseSchur, same, true)->Name("IntermarkerBundleAdjust/CeresDenseSchur")->Apply(sizes);
BENCHMARK_CAPTURE(ceresDenseSchur, own, false)->Name("IntermarkerBundleAdjust/CeresDenseSchurOwnStop")->Apply(sizes);
#endif
