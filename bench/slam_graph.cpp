// The SLAM map graph: building a map of 100 keyframes, 20,000 points and
// 200,000 observations (with and without the bundle adjuster's 27 work maps
// attached), iterating its observations, removing a keyframe, and replaying
// one keyframe's changes into a mirrored copy.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "Common/Camera/MobileCamera.h"
#include "Tracking/Graph/ObservationGraph.h"
#include "Tracking/Graph/ObservationGraphStructureRecorder.h"
#include "Tracking/SLAM/Mapping/BundleAdjusterGraph.h"

using trelvo::MobileCamera;
using trelvo::tracking::BundleAdjuster;
using trelvo::tracking::ObservationGraph;
using trelvo::tracking::ObservationGraphStructureRecorder;

namespace {

// Times one synthetic map under building, traversal, removal and mirroring. buildMap adds the
// points first, then addKeyframe attaches each keyframe's observations through the returned point
// indices. Work maps or a recorder are attached while the graph is still empty, so they follow the
// map from its first element. The benchmarks that add or remove a keyframe per iteration undo it
// with the timer paused, which keeps the map size equal for each measurement.
constexpr int kKeyframes = 100;
constexpr int kPoints = 20000;
constexpr int kObservationsPerKeyframe = 2000;

Eigen::Matrix4d poseOf(int k)
{
    Eigen::Matrix4d pose = Eigen::Matrix4d::Identity();
    pose(0, 3) = 0.01 * k;
    return pose;
}

// Keyframe k sees a window of points that slides through the map.
int pointSeen(int k, int i)
{
    // Neighbouring windows start 197 points apart and share 1803 of their 2000. Window 99 starts
    // at 19503 and wraps past 19999 to points 0 to 1502. As a window is shorter than the map, a
    // keyframe does not observe a point twice.
    return (k * 197 + i) % kPoints;
}

void addKeyframe(ObservationGraph& g, const std::vector<int>& points, const MobileCamera& camera, int k)
{
    const int f = g.addFrameWithPose(poseOf(k), camera, k);
    // Measurements run up to (0.1999, -0.1999), and the observations spread evenly over levels 0
    // to 3.
    for (int i = 0; i < kObservationsPerKeyframe; ++i)
        g.addObservation(f, points[static_cast<std::size_t>(pointSeen(k, i))],
                         ObservationGraph::Measurement(i * 1e-4, -i * 1e-4), i % 4);
}

std::vector<int> buildMap(ObservationGraph& g)
{
    MobileCamera camera;
    camera.setDefault();
    std::vector<int> points;
    points.reserve(kPoints);
    // points[i] becomes the graph index of point i; the z values cycle from -1 to -7.
    for (int i = 0; i < kPoints; ++i)
        points.push_back(g.addReference(ObservationGraph::Position(i, -i, -1.0 - i % 7)));
    for (int k = 0; k < kKeyframes; ++k)
        addKeyframe(g, points, camera, k);
    return points;
}

void BM_BuildMap(benchmark::State& state)
{
    const bool withWorkMaps = state.range(0) != 0;
    for (auto _ : state) {
        ObservationGraph g;
        std::unique_ptr<BundleAdjuster::Graph> work;
        if (withWorkMaps)
            work = std::make_unique<BundleAdjuster::Graph>(g);
        buildMap(g);
        benchmark::DoNotOptimize(g.getNumberOfFrames());
        // Freeing the work maps stays untimed and happens while g, on which they were built, still
        // exists.
        state.PauseTiming();
        work.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * (kKeyframes * kObservationsPerKeyframe));
    state.SetLabel(withWorkMaps ? "with bundle-adjustment maps" : "observation graph");
}
BENCHMARK(BM_BuildMap)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_EdgeIteration(benchmark::State& state)
{
    ObservationGraph g;
    buildMap(g);
    const trelvo::BipartiteGraph& bg = g.graph();
    for (auto _ : state) {
        double sum = 0;
        int n = 0;
        // An index of -1 ends the walk. The measurement is looked up by 2 * e + 1, so edge 5 is
        // read as 11.
        for (int e = bg.firstEdge(); e != -1; e = bg.nextEdge(e)) {
            sum += g.getObservationMeasurement(2 * e + 1).x();
            ++n;
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(state.iterations() * (kKeyframes * kObservationsPerKeyframe));
}
BENCHMARK(BM_EdgeIteration)->Unit(benchmark::kMillisecond);

// Removes the newest keyframe (2,000 observations) and adds it back untimed.
void BM_FrameRemoval(benchmark::State& state)
{
    ObservationGraph g;
    // Declared after g, so it is destroyed before it. Its maps are part of the cost of each timed
    // removal.
    BundleAdjuster::Graph work(g);
    const std::vector<int> points = buildMap(g);
    MobileCamera camera;
    camera.setDefault();
    for (auto _ : state) {
        // The graph lists the latest keyframe first, so adding number 99 again below puts it back
        // in front for the next pass.
        g.removeFrame(g.firstFrame());
        state.PauseTiming();
        addKeyframe(g, points, camera, kKeyframes - 1);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kObservationsPerKeyframe);
}
BENCHMARK(BM_FrameRemoval)->Unit(benchmark::kMicrosecond);

// One new keyframe with its observations reaches the mirrored copy.
void BM_ReplayKeyframe(benchmark::State& state)
{
    ObservationGraph source, target;
    ObservationGraphStructureRecorder recorder;
    recorder.attach(source);
    const std::vector<int> points = buildMap(source);
    // Brings the target level with the source and then clears the recording, so the first timed
    // replay carries a single keyframe.
    recorder.replay(target);
    recorder.reset();
    MobileCamera camera;
    camera.setDefault();
    for (auto _ : state) {
        state.PauseTiming();
        // Number 100 is one past the built map; its window starts at point 19700.
        addKeyframe(source, points, camera, kKeyframes);
        state.ResumeTiming();
        recorder.replay(target);
        recorder.reset();
        state.PauseTiming();
        // Takes the keyframe out again and mirrors the removal, so both graphs are back at 100
        // keyframes before the next pass.
        source.removeFrame(source.firstFrame());
        recorder.replay(target);
        recorder.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kObservationsPerKeyframe);
}
BENCHMARK(BM_ReplayKeyframe)->Unit(benchmark::kMicrosecond);

}  // namespace
