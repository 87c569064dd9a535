// The SLAM target's two maps against map size (10 to 500 keyframes, 100
// observations each), time per frame:
// - one frame's changes (a keyframe in, the oldest out, a pose and a point
//   refined) carried to the mapper map by synchronize, against copying the
//   whole tracking map into a fresh graph;
// - the keyframe selector's median scene depths after one keyframe pose
//   changed: recomputed for all keyframes, against the cached recomputer.
#include <benchmark/benchmark.h>

#include <deque>
#include <memory>
#include <vector>

#include "Common/Camera/MobileCamera.h"
#include "Tracking/SLAM/Map/MedianSceneDepth.h"
#include "Tracking/SLAM/Map/SLAMRawMap.h"

using namespace trelvo;
using namespace trelvo::tracking;

namespace {

// Builds a tracking map and a mapper map that take changes from each other, then times work on
// them at four map sizes. Scene::frame puts a new keyframe into the tracking map, removes the
// oldest keyframe and points, and nudges the mapper's data, so the size holds steady. One pair of
// benchmarks runs that frame and transfers the result by synchronize or by copyGraph. The other
// pair keeps the map as built, changes one pose per iteration and asks a recomputer for the
// depths.
constexpr int kObservationsPerKeyframe = 100;

Eigen::Matrix4f poseOf(int k)
{
    Eigen::Matrix4f pose = Eigen::Matrix4f::Identity();
    pose(0, 3) = 0.01f * k;
    return pose;
}

// Holds both maps and what a frame needs. next numbers the keyframes and serves as their
// timestamp; references lists the ids of the live points, 20 for each keyframe.
struct Scene {
    SLAMRawMap tracking{SLAMRawMap::TRACKING_MAP};
    SLAMRawMap mapper{SLAMRawMap::MAPPER_MAP};
    MobileCamera camera{300.f, 300.f, 160.f, 120.f, 320, 240};
    std::shared_ptr<graphics::ImagePyramid> pyramid;
    int next = 0;
    std::deque<ReferenceID> references;  // oldest first

    explicit Scene(int keyframes)
    {
        graphics::Image picture(64, 48, common::ECF_GRAY8);
        picture.fill(100);
        // Built once and shared by the keyframes, so no pyramid is built inside a timed loop.
        pyramid = std::make_shared<graphics::ImagePyramid>(64, 48, 4, 1.5f, 0);
        pyramid->build(picture);
        // Each map names the other as its source, so changes can flow both ways.
        tracking.setSynchronizationSource(&mapper);
        mapper.setSynchronizationSource(&tracking);
        for (int k = 0; k < keyframes; ++k)
            addKeyframe();
        // Carries the initial map over before timing starts, leaving the first timed synchronize
        // one frame's changes to handle.
        mapper.synchronize();
        tracking.synchronize();
    }

    // A keyframe seeing 20 new points and 80 of the newest existing ones.
    void addKeyframe()
    {
        std::vector<SLAMRawMap::LocatedPoint> points;
        {
            // The inner block gives the write lock back before the map's own method is called
            // below.
            auto lock = tracking.lockForWriting();
            ObservationGraph& g = lock.graph();
            // Ids are kept instead of indices; frame looks up the current index when it removes
            // the point.
            for (int i = 0; i < 20; ++i)
                references.push_back(
                    g.getReferenceID(g.addReference(ObservationGraph::Position(0.01 * i, 0.02 * next, -2.0 - 0.01 * i))));
            int n = 0;
            // The walk starts at the newest point, so the 20 just added come first. A small map
            // ends it early: the first four keyframes see 20, 40, 60 and 80 points, later ones
            // 100. Point n = 99 lands at (307, 119), inside the 320 x 240 camera.
            for (int r = g.firstReference(); r != -1 && n < kObservationsPerKeyframe; r = g.nextReference(r), ++n)
                points.push_back({10.f + n * 3.f, 20.f + n, n % 4, g.getReference(r)});
        }
        tracking.addCameraPoseAndLocated3dPointsToGraph(pyramid, poseOf(next), next, points, camera, nullptr);
        ++next;
    }

    // One frame of work on both sides, the map size unchanged.
    void frame()
    {
        addKeyframe();
        {
            auto lock = tracking.lockForWriting();
            ObservationGraph& g = lock.graph();
            int oldest = g.firstFrame();
            // Frames are listed newest first, so the last valid index is the oldest keyframe.
            // There is at least one, since addKeyframe has just run.
            for (int f = oldest; f != -1; f = g.nextFrame(f))
                oldest = f;
            g.removeFrame(oldest);
            for (int i = 0; i < 20; ++i) {
                // The front of the deque holds the oldest points; 20 out for the 20 that
                // addKeyframe put in keeps the count level.
                g.removeReference(g.findReferenceIndex(references.front()));
                references.pop_front();
            }
        }
        // The tracking lock ended with the block above, so this function does not hold both write
        // locks at once. This one lasts until frame returns, before the caller synchronizes.
        auto lock = mapper.lockForWriting();
        ObservationGraph& g = lock.graph();
        // An empty mapper map is left alone; otherwise one pose and one point move by 1e-4,
        // standing in for a refinement.
        if (g.firstFrame() != -1)
            g.framePose(g.firstFrame())(1, 3) += 1e-4;
        if (g.firstReference() != -1)
            g.referencePosition(g.firstReference()).z() += 1e-4;
    }
};

// Rebuilds target from nothing: frames first, then each reference with its observations. Ids are
// carried over explicitly, because target hands out its own indices.
void copyGraph(const ObservationGraph& source, ObservationGraph& target)
{
    target.clear();
    for (int f = source.firstFrame(); f != -1; f = source.nextFrame(f)) {
        const int t = target.addFrameWithPose(source.getFramePose(f), source.getFrameCamera(f),
                                               source.getFrameTimestamp(f));
        target.setFrameID(t, source.getFrameID(f));
    }
    for (int r = source.firstReference(); r != -1; r = source.nextReference(r)) {
        const int t = target.addReference(source.getReferencePosition(r));
        target.setReferenceID(t, source.getReferenceID(r));
        // All frames are in target by now, so an observation finds its frame there by id; the
        // source index need not name the same frame.
        for (int h = source.firstObservationOf(r); h != -1; h = source.nextObservationOf(h))
            target.addObservation(target.findFrameIndex(source.getObservationFrame(h).id), t,
                                  source.getObservationMeasurement(h), source.getObservationLevel(h));
    }
}

void BM_SynchronizeReplay(benchmark::State& state)
{
    Scene scene(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        scene.frame();
        // The mapper map first takes the tracking side's changes, then the tracking map takes the
        // mapper's refinements.
        scene.mapper.synchronize();
        scene.tracking.synchronize();
    }
    state.counters["observations"] = kObservationsPerKeyframe * state.range(0);
}

void BM_FullMapCopy(benchmark::State& state)
{
    Scene scene(static_cast<int>(state.range(0)));
    ObservationGraph copy;
    // Cuts the link between the maps, so copyGraph is the only transfer in the loop.
    scene.mapper.setSynchronizationSource(nullptr);
    scene.tracking.setSynchronizationSource(nullptr);
    for (auto _ : state) {
        scene.frame();
        // Taken after frame, which needs the write lock itself, and released at the end of each
        // pass.
        auto lock = scene.tracking.lockForReading();
        copyGraph(lock.graph(), copy);
    }
    state.counters["observations"] = kObservationsPerKeyframe * state.range(0);
}

// Accepts a recomputer type with invalidate and currentDepths, so both variants run the same loop.
// The graph must hold at least one keyframe.
template <class Recomputer>
void medianDepths(benchmark::State& state, Recomputer& recomputer, ObservationGraph& graph)
{
    int k = 0;
    for (auto _ : state) {
        const int f = graph.firstFrame();
        // Cycles through 0 to 0.006 in steps of 0.001, so the value differs from the one set in
        // the previous pass.
        graph.framePose(f)(2, 3) = 1e-3 * (k++ % 7);
        recomputer.invalidate();
        benchmark::DoNotOptimize(recomputer.currentDepths().size());
    }
    state.counters["observations"] = kObservationsPerKeyframe * state.range(0);
}

void BM_MedianDepthAllKeyframes(benchmark::State& state)
{
    Scene scene(static_cast<int>(state.range(0)));
    MedianSceneDepthRecomputer recomputer(&scene.tracking.graph());
    medianDepths(state, recomputer, scene.tracking.graph());
}

void BM_MedianDepthCached(benchmark::State& state)
{
    Scene scene(static_cast<int>(state.range(0)));
    // Works on the scene's graph, so it is declared after scene and destroyed before it.
    CachedMedianSceneDepthRecomputer recomputer(scene.tracking.graph());
    medianDepths(state, recomputer, scene.tracking.graph());
}

}  // namespace

BENCHMARK(BM_SynchronizeReplay)->Arg(10)->Arg(50)->Arg(100)->Arg(500)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullMapCopy)->Arg(10)->Arg(50)->Arg(100)->Arg(500)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MedianDepthAllKeyframes)->Arg(10)->Arg(50)->Arg(100)->Arg(500)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MedianDepthCached)->Arg(10)->Arg(50)->Arg(100)->Arg(500)->Unit(benchmark::kMicrosecond);
