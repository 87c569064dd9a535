// Bundle adjustment of seeded multi-view problems (tests/support/BundleProblem):
// F keyframes on a 60 degree arc, P points, each point seen by min(F, 10)
// consecutive keyframes, measurement noise 0.001, start poses and points
// perturbed, the first keyframe fixed. Our adjuster against Ceres Solver on
// the same start state, in the same run: DENSE_SCHUR and SPARSE_SCHUR, one
// thread, the same cap of 20 iterations, each with a Tukey loss at the scale
// our adjuster ends with ("Tukey") and with the plain squared loss ("L2"; the
// problems have no outliers, so its optimum is the one ours reaches). Timed: the solve alone (graph and problem building are not).
// Counters: ms_per_iteration, iterations (ours: outer iterations; Ceres:
// steps tried), tries (ours: damped solves), rms (normalised residuals of
// the final state, computed here for both), and the stop reason.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include <Eigen/Core>

#include "Tracking/Graph/ObservationGraph.h"
#include "Tracking/SLAM/Mapping/BundleAdjuster.h"
#include "Tracking/SLAM/Mapping/BundleAdjusterGraph.h"
#include "tests/support/BundleProblem.h"

#ifdef TRELVO_BENCH_WITH_CERES
#include <ceres/ceres.h>
#include <ceres/rotation.h>
#include "bench/support/CeresReprojection.h"
#include <glog/logging.h>
#endif

using trelvo::tracking::BundleAdjuster;
using trelvo::tracking::ObservationGraph;
namespace ts = trelvo::testsupport;

namespace {

// Both solvers take this same cap, through maxIterations here and max_num_iterations for Ceres.
const int kMaxIterations = 20;
const int kMaxViewsPerPoint = 10;

// Each size is built on its first request and kept until exit, so our adjuster and the Ceres runs
// share one start state. The returned reference stays valid as the map grows, because the problem
// sits behind a unique_ptr; OurRun relies on that, since it keeps only a reference.
const ts::BundleProblem& problemOf(int frames, int points)
{
    static std::map<std::pair<int, int>, std::unique_ptr<ts::BundleProblem>> cache;
    std::unique_ptr<ts::BundleProblem>& p = cache[{frames, points}];
    if (!p) {
        ts::BundleProblemOptions o;
        o.frames = frames;
        o.points = points;
        // A short arc lowers the cap: 5 frames give 5 views per point, 20 or more give 10.
        o.viewsPerPoint = std::min(frames, kMaxViewsPerPoint);
        // The seed differs for every registered size because the point counts stay below 100000:
        // 20 frames and 500 points give 1234 + 2000500 = 2001734.
        p.reset(new ts::BundleProblem(ts::makeBundleProblem(1234u + static_cast<unsigned>(frames * 100000 + points), o)));
    }
    return *p;
}

// Works on plain poses and points, without loss or weights, so that the figure compares across
// solvers and losses. The vectors must be in the problem's own order, because the observations
// index them by frame and point.
double rmsOf(const ts::BundleProblem& p, const std::vector<Eigen::Matrix4d>& poses,
             const std::vector<Eigen::Vector3d>& points)
{
    double sum = 0.0;
    for (const ts::BundleProblem::Observation& ob : p.observations) {
        const Eigen::Matrix4d& T = poses[static_cast<std::size_t>(ob.frame)];
        const Eigen::Vector3d Xc =
            T.topLeftCorner<3, 3>() * points[static_cast<std::size_t>(ob.point)] + T.topRightCorner<3, 1>();
        sum += (ob.measurement - Eigen::Vector2d(Xc.x() / Xc.z(), Xc.y() / Xc.z())).squaredNorm();
    }
    // Each observation has two components, hence the 2: if all residuals were (0.003, 0.004), the
    // result would be sqrt(0.000025 / 2), about 0.0035.
    return std::sqrt(sum / (2.0 * static_cast<double>(p.observations.size())));
}

// Seconds, iterations and tries are summed over the runs, while rms holds the last run's value.
// For 2 runs with 30 iterations in 0.6 s altogether, report() gives 20 ms per iteration and 15
// iterations. It divides by runs, so at least one run must have been counted.
struct Totals {
    double seconds = 0.0;
    double iterations = 0.0;
    double tries = 0.0;
    double rms = 0.0;
    int runs = 0;

    void report(benchmark::State& state) const
    {
        state.counters["ms_per_iteration"] = iterations > 0.0 ? 1000.0 * seconds / iterations : 0.0;
        state.counters["iterations"] = iterations / runs;
        state.counters["tries"] = tries / runs;
        state.counters["rms"] = rms;
    }
};

// Our adjuster on a graph filled once; every run starts from the start state.
class OurRun
{
public:
    explicit OurRun(const ts::BundleProblem& p) : m_problem(p), m_nodes(ts::fillObservationGraph(p, m_graph)) {}

    // Must come before every solve(). The start state goes into m_graph before the working graph
    // is built from it, and the adjuster is made anew so that the scale reached in the previous
    // run does not carry over.
    void reset()
    {
        for (std::size_t k = 0; k < m_nodes.frames.size(); ++k)
            m_graph.framePoseMap()[m_nodes.frames[k]] = m_problem.startPoses[k];
        for (std::size_t i = 0; i < m_nodes.references.size(); ++i)
            m_graph.referencePositionMap()[m_nodes.references[i]] = m_problem.startPoints[i];
        m_working.reset(new BundleAdjuster::Graph(m_graph));
        m_working->resetFixedFlags();
        // Set after the flags are reset, or it would be lost. Without a fixed keyframe the whole
        // scene could move rigidly without changing a single residual.
        m_working->fixed()[m_nodes.frames.front()] = true;
        m_adjuster.reset(new BundleAdjuster());
        m_adjuster->maxIterations = kMaxIterations;
    }

    void solve() { m_adjuster->optimize(*m_working); }

    // Reads the state back from m_graph, not from m_working. Following the order of m_nodes keeps
    // the vectors aligned with the problem's frame and point indices.
    double rms() const
    {
        std::vector<Eigen::Matrix4d> poses;
        std::vector<Eigen::Vector3d> points;
        for (int f : m_nodes.frames)
            poses.push_back(m_graph.getFramePose(f));
        for (int r : m_nodes.references)
            points.push_back(m_graph.getReferencePosition(r));
        return rmsOf(m_problem, poses, points);
    }

    const BundleAdjuster& adjuster() const { return *m_adjuster; }
    const BundleAdjuster::Graph& working() const { return *m_working; }

private:
    const ts::BundleProblem& m_problem;
    // Declared before m_nodes, whose initialiser fills this graph, and before m_working, which is
    // built from it and so is destroyed first.
    ObservationGraph m_graph;
    ts::BundleGraphNodes m_nodes;
    std::unique_ptr<BundleAdjuster::Graph> m_working;
    std::unique_ptr<BundleAdjuster> m_adjuster;
};

// The Tukey scale our adjuster ends with on the problem.
float ourFinalScale(int frames, int points)
{
    // Google Benchmark may call a benchmark function several times while it settles the iteration
    // count; the cache keeps this extra full solve to one per size.
    static std::map<std::pair<int, int>, float> cache;
    auto found = cache.find({frames, points});
    if (found != cache.end())
        return found->second;
    OurRun run(problemOf(frames, points));
    run.reset();
    run.solve();
    return cache[{frames, points}] = run.adjuster().reprojectionScale;
}

void ourAdjuster(benchmark::State& state, int frames, int points)
{
    OurRun run(problemOf(frames, points));
    Totals totals;
    for (auto _ : state) {
        state.PauseTiming();
        run.reset();
        state.ResumeTiming();
        // A clock of its own around the solve alone feeds ms_per_iteration, so the cost of pausing
        // and resuming the benchmark timer stays out of that counter.
        const auto start = std::chrono::steady_clock::now();
        run.solve();
        totals.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        totals.iterations += run.working().iterationCount;
        totals.tries += run.working().tryCount;
        totals.rms = run.rms();
        ++totals.runs;
        state.ResumeTiming();
    }
    totals.report(state);
    state.counters["final_scale"] = run.adjuster().reprojectionScale;
}

#ifdef TRELVO_BENCH_WITH_CERES
using Reprojection = benchsupport::CeresReprojection;

// Writes six doubles, the angle-axis rotation and then the translation. The rotation is copied
// into a 3x3 matrix first because Ceres reads nine contiguous column-major values, while a block
// of the 4x4 pose has gaps between its columns.
void toParameters(const Eigen::Matrix4d& pose, double* out)
{
    const Eigen::Matrix3d R = pose.topLeftCorner<3, 3>();
    ceres::RotationMatrixToAngleAxis(R.data(), out);
    out[3] = pose(0, 3);
    out[4] = pose(1, 3);
    out[5] = pose(2, 3);
}

Eigen::Matrix4d fromParameters(const double* p)
{
    Eigen::Matrix3d R;
    ceres::AngleAxisToRotationMatrix(p, R.data());
    Eigen::Matrix4d pose = Eigen::Matrix4d::Identity();
    pose.topLeftCorner<3, 3>() = R;
    pose.topRightCorner<3, 1>() = Eigen::Vector3d(p[3], p[4], p[5]);
    return pose;
}

void ceresSolver(benchmark::State& state, int frames, int points, ceres::LinearSolverType solverType, bool tukey)
{
    // Ceres reports failed factorisations of its robustified systems as warnings.
    FLAGS_minloglevel = 2;
    const ts::BundleProblem& p = problemOf(frames, points);
    const double scale = tukey ? static_cast<double>(ourFinalScale(frames, points)) : 1.0;
    // Ceres keeps raw pointers into these two arrays and writes its result there, so they must not
    // be resized once the residual blocks are added. Frame 2 occupies poses[12] to poses[17],
    // point 4 positions[12] to positions[14].
    std::vector<double> poses(6 * p.startPoses.size());
    std::vector<double> positions(3 * p.startPoints.size());
    // Refills the arrays in place; without it, every run after the first would start from the
    // solved state.
    const auto resetState = [&] {
        for (std::size_t k = 0; k < p.startPoses.size(); ++k)
            toParameters(p.startPoses[k], &poses[6 * k]);
        for (std::size_t i = 0; i < p.startPoints.size(); ++i) {
            Eigen::Map<Eigen::Vector3d> target(&positions[3 * i]);
            target = p.startPoints[i];
        }
    };
    resetState();

    ceres::Problem::Options problemOptions;
    // One loss object on the stack serves all residual blocks, so the problem must not delete it.
    // The cost functions stay under the default and are freed by the problem.
    problemOptions.loss_function_ownership = ceres::DO_NOT_TAKE_OWNERSHIP;
    ceres::Problem problem(problemOptions);
    ceres::TukeyLoss loss(scale);
    for (const ts::BundleProblem::Observation& ob : p.observations)
        problem.AddResidualBlock(new ceres::AutoDiffCostFunction<Reprojection, 2, 6, 3>(
                                     new Reprojection(ob.measurement.x(), ob.measurement.y())),
                                 tukey ? &loss : nullptr, &poses[6 * static_cast<std::size_t>(ob.frame)],
                                 &positions[3 * static_cast<std::size_t>(ob.point)]);
    // Possible only after the residual blocks have made this pose known to the problem. It holds
    // for all runs, as our adjuster's fixed first keyframe does.
    problem.SetParameterBlockConstant(&poses[0]);

    ceres::Solver::Options options;
    options.linear_solver_type = solverType;
    options.num_threads = 1;
    options.max_num_iterations = kMaxIterations;
    options.logging_type = ceres::SILENT;
    options.minimizer_progress_to_stdout = false;

    Totals totals;
    ceres::Solver::Summary summary;
    for (auto _ : state) {
        state.PauseTiming();
        resetState();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        ceres::Solve(options, &problem, &summary);
        totals.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        // Rejected steps count too, since each costs a linear solve; iterations and tries are
        // therefore equal for Ceres.
        const double steps = static_cast<double>(summary.num_successful_steps + summary.num_unsuccessful_steps);
        totals.iterations += steps;
        totals.tries += steps;
        std::vector<Eigen::Matrix4d> finalPoses;
        std::vector<Eigen::Vector3d> finalPoints;
        for (std::size_t k = 0; k < p.startPoses.size(); ++k)
            finalPoses.push_back(fromParameters(&poses[6 * k]));
        for (std::size_t i = 0; i < p.startPoints.size(); ++i)
            finalPoints.push_back(Eigen::Map<const Eigen::Vector3d>(&positions[3 * i]));
        totals.rms = rmsOf(p, finalPoses, finalPoints);
        ++totals.runs;
        state.ResumeTiming();
    }
    totals.report(state);
    // Describes the last run only, and is 0 also when the solver stopped at the iteration cap.
    state.counters["converged"] = summary.termination_type == ceres::CONVERGENCE ? 1.0 : 0.0;
}
#endif

// Per size: ours, then the peers, so that each pair runs back to back.
const bool kRegistered = [] {
    // Runs during static initialisation, so the benchmarks exist before main starts. Nothing is
    // built here; problemOf() makes a problem when a benchmark first needs it. The 16 sizes give
    // 16 benchmarks, or 80 with Ceres, which adds two solvers times two losses per size.
    for (int frames : {5, 20, 50, 100}) {
        for (int points : {500, 2000, 5000, 20000}) {
            const std::string size = "/F:" + std::to_string(frames) + "/P:" + std::to_string(points);
            benchmark::RegisterBenchmark(("BundleAdjust/Trelvo" + size).c_str(), ourAdjuster, frames, points)
                ->Unit(benchmark::kMillisecond);
#ifdef TRELVO_BENCH_WITH_CERES
            for (bool tukey : {true, false}) {
                const std::string loss = tukey ? "Tukey" : "L2";
                benchmark::RegisterBenchmark(("BundleAdjust/CeresDenseSchur" + loss + size).c_str(), ceresSolver,
                                             frames, points, ceres::DENSE_SCHUR, tukey)
                    ->Unit(benchmark::kMillisecond);
                benchmark::RegisterBenchmark(("BundleAdjust/CeresSparseSchur" + loss + size).c_str(), ceresSolver,
                                             frames, points, ceres::SPARSE_SCHUR, tukey)
                    ->Unit(benchmark::kMillisecond);
            }
#endif
        }
    }
    return true;
}();

}  // namespace
