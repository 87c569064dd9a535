// One tracking step against a SLAM map on 640 x 480 frames the engine renders
// (a textured plane with boxes, tests/support/SlamSceneGenerator): a map of
// 500 references from two keyframes, 60 frames of a path moving about 2
// pixels and panning up to 0.5 degree per frame. Each step starts from the
// previous frame's true pose.
//
// Ours: Multi3dPointTracker::trackFromMotion (patch warp, search, two pose
// refinements, validation) with the previous step's located points.
// Peer (OpenCV, when installed, one thread): the map points projected with
// the previous pose into the previous frame, followed by calcOpticalFlowPyrLK
// (21 x 21, 4 levels), then solvePnPRansac (3 pixels, 100 iterations, the
// previous pose as guess) and an iterative solvePnP on its inliers.
//
// Counters: median_ms and p95_ms per frame, located (points used for the
// pose), rot_deg and trans_mm (mean pose error against the truth).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include <Eigen/Geometry>

#include "Tracking/Features/FeatureExtractor.h"
#include "Tracking/SLAM/PointTracking/Multi3dPointTracker.h"
#include "Tracking/SLAM/Sensors/SLAMTargetTracker.h"
#include "tests/support/MapPointScene.h"

#include "bench/PoseErrors.h"

#ifdef TRELVO_BENCH_WITH_OPENCV
#include "bench/OpenCvLkPnPStep.h"
#endif

using namespace trelvo;
using namespace trelvo::tracking;
using namespace trelvo::testsupport;

namespace {

constexpr int kSteps = 60;

using bench::centreError;
using bench::rotationError;

// The scene, the map and the frames, made once.
struct Fixture {
    std::unique_ptr<SlamSceneGenerator> scene;
    ObservationGraph graph;
    SharedObservationGraph shared{graph};
    FeatureExtractor extractor{3, 0};
    SLAMTargetTracker settings;
    std::unique_ptr<Multi3dPointTracker> tracker;
    std::vector<graphics::Image> frames;
    std::vector<std::shared_ptr<graphics::ImagePyramid>> pyramids;
    std::vector<Eigen::Matrix4f> truth;
    std::vector<Eigen::Vector3f> mapPoints;
    MobileCamera camera;
    bool ok = false;

    Fixture()
    {
        scene.reset(new SlamSceneGenerator());
        if (!scene->ready())
            return;
        camera = scene->camera();
        extractor.setCamera(camera);
        settings.setCamera(camera);
        settings.setGraph(&shared);
        settings.applyTargetSettings();
        tracker = settings.createPointTracker();
        addFeatureKeyframe(*scene, graph, extractor, *tracker, mapPointPathPose(0), 250);
        addFeatureKeyframe(*scene, graph, extractor, *tracker, mapPointPathPose(kMapPointPathFrames - 1), 250);
        for (int r = graph.firstReference(); r != -1; r = graph.nextReference(r))
            mapPoints.push_back(graph.getReferencePosition(r).cast<float>());
        for (int i = 0; i <= kSteps; ++i) {
            truth.push_back(mapPointPathPose(20 + i));
            frames.emplace_back();
            if (!renderColumnMajor(*scene, truth.back(), frames.back()))
                return;
            pyramids.push_back(slamPyramid(frames.back()));
        }
        ok = true;
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void report(benchmark::State& state, std::vector<double>& times, double located, double rot, double trans, long n)
{
    std::sort(times.begin(), times.end());
    if (times.empty() || n == 0)
        return;
    state.counters["median_ms"] = times[times.size() / 2];
    state.counters["p95_ms"] = times[std::min(times.size() - 1, times.size() * 95 / 100)];
    state.counters["located"] = located / n;
    state.counters["rot_deg"] = rot / n;
    state.counters["trans_mm"] = trans / n;
}

void BM_TrelvoMapPointTracker(benchmark::State& state)
{
    Fixture& f = fixture();
    if (!f.ok) {
        state.SkipWithError("scene not rendered");
        return;
    }
    std::vector<double> times;
    std::vector<Multi3dPointTracker::LocatedPoint> points;
    double located = 0, rot = 0, trans = 0;
    long n = 0;
    int step = 0;
    for (auto _ : state) {
        const int i = 1 + step % kSteps;
        if (i == 1)
            points.clear();
        f.tracker->setPose(f.truth[static_cast<std::size_t>(i - 1)].data());
        f.tracker->setLocatedPoints(points);
        Eigen::Matrix4f pose;
        const auto t0 = std::chrono::steady_clock::now();
        const bool tracked = f.tracker->trackFromMotion(*f.pyramids[static_cast<std::size_t>(i)], pose.data(), points);
        const auto t1 = std::chrono::steady_clock::now();
        times.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        if (!tracked)
            points.clear();
        located += static_cast<double>(points.size());
        rot += rotationError(pose, f.truth[static_cast<std::size_t>(i)]);
        trans += centreError(pose, f.truth[static_cast<std::size_t>(i)]);
        ++n;
        ++step;
    }
    report(state, times, located, rot, trans, n);
}
BENCHMARK(BM_TrelvoMapPointTracker)->Unit(benchmark::kMillisecond)->Iterations(3 * kSteps);

#ifdef TRELVO_BENCH_WITH_OPENCV
void BM_OpenCvLkPnP(benchmark::State& state)
{
    Fixture& f = fixture();
    if (!f.ok) {
        state.SkipWithError("scene not rendered");
        return;
    }
    cv::setNumThreads(1);
    std::vector<double> times;
    double located = 0, rot = 0, trans = 0;
    long n = 0;
    int step = 0;
    for (auto _ : state) {
        const int i = 1 + step % kSteps;
        Eigen::Matrix4f pose;
        int inliers = 0;
        const auto t0 = std::chrono::steady_clock::now();
        bench::openCvLkPnPStep(f.frames[static_cast<std::size_t>(i - 1)], f.frames[static_cast<std::size_t>(i)],
                               f.camera, f.mapPoints, f.truth[static_cast<std::size_t>(i - 1)], pose, inliers);
        const auto t1 = std::chrono::steady_clock::now();
        times.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        located += static_cast<double>(inliers);
        rot += rotationError(pose, f.truth[static_cast<std::size_t>(i)]);
        trans += centreError(pose, f.truth[static_cast<std::size_t>(i)]);
        ++n;
        ++step;
    }
    report(state, times, located, rot, trans, n);
}
BENCHMARK(BM_OpenCvLkPnP)->Unit(benchmark::kMillisecond)->Iterations(3 * kSteps);
#endif

}  // namespace
