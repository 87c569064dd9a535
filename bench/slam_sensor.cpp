// The SLAM sensor's whole frame step on 640 x 480 frames the engine renders
// (a textured plane with boxes, tests/support/SlamSceneGenerator): 150 frames
// of a path moving 1 mm a frame, the map started from ground truth at the
// first frame (250 points of its corners). One benchmark iteration is one
// frame; each pass over the sequence starts a fresh sensor.
//
// Ours: SLAMSensor::processFrame with learning off (tracking only), with the
// mapper run inside the step (synchronous) and with the mapper on its own
// thread.
// Peer (OpenCV, when installed, one thread): the same start map followed
// frame to frame by the stand-in pipeline of the map-point tracking
// benchmark: the map points projected with the previous pose into the
// previous frame, calcOpticalFlowPyrLK (21 x 21, 4 levels), solvePnPRansac
// (3 pixels, 100 iterations, previous pose as guess) and an iterative
// solvePnP on its inliers. It tracks but does not map.
//
// Map files: save and load time and file size of maps with 2 to 8 keyframes.
//
// Counters: median_ms and p95_ms per frame, tracked (share of frames with a
// pose), rot_deg and trans_mm (mean pose error against the truth); for the
// map files keyframes, points and kbytes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

#include <Eigen/Geometry>

#include "Tracking/SLAM/Sensors/SLAMSensor.h"
#include "Tracking/SLAM/Map/SLAMSerializer.h"
#include "tests/support/SlamSensorRun.h"

#include "bench/PoseErrors.h"

#ifdef TRELVO_BENCH_WITH_OPENCV
#include "bench/OpenCvLkPnPStep.h"
#endif

using namespace trelvo;
using namespace trelvo::tracking;
using namespace trelvo::testsupport;

namespace {

constexpr int kFrames = 150;

using bench::centreError;
using bench::rotationError;

// The scene and its frames, rendered once.
struct Fixture {
    SlamSensorRun run{kFrames};
    std::vector<graphics::Image> frames;
    bool ok = false;

    Fixture()
    {
        if (!run.scene.ready())
            return;
        for (int i = 0; i < kFrames; ++i) {
            frames.emplace_back();
            if (!run.scene.renderFrame(i, frames.back()))
                return;
        }
        ok = true;
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

struct Tally {
    std::vector<double> times;
    double rot = 0, trans = 0;
    long tracked = 0, frames = 0;

    void report(benchmark::State& state)
    {
        std::sort(times.begin(), times.end());
        if (times.empty() || frames == 0)
            return;
        state.counters["median_ms"] = times[times.size() / 2];
        state.counters["p95_ms"] = times[std::min(times.size() - 1, times.size() * 95 / 100)];
        state.counters["tracked"] = static_cast<double>(tracked) / static_cast<double>(frames);
        state.counters["rot_deg"] = tracked ? rot / static_cast<double>(tracked) : 0.0;
        state.counters["trans_mm"] = tracked ? trans / static_cast<double>(tracked) : 0.0;
    }
};

// mode 0: tracking only, 1: synchronous mapper, 2: mapper thread.
void BM_SlamSensorFrameStep(benchmark::State& state)
{
    Fixture& f = fixture();
    if (!f.ok) {
        state.SkipWithError("scene not rendered");
        return;
    }
    const int mode = static_cast<int>(state.range(0));
    Tally tally;
    int i = 0;
    std::unique_ptr<SlamSensorRun> run;
    for (auto _ : state) {
        if (i % kFrames == 0) {
            state.PauseTiming();
            run.reset(new SlamSensorRun(kFrames));
            run->configure(mode == 1);
            if (mode == 0)
                run->sensor->sensorCommand("disableLearning", "1");
            state.ResumeTiming();
        }
        const int k = i % kFrames;
        const auto t0 = std::chrono::steady_clock::now();
        run->step(k, f.frames[static_cast<std::size_t>(k)]);
        const auto t1 = std::chrono::steady_clock::now();
        if (k > 0) {
            tally.times.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
            ++tally.frames;
            if (run->tracked[static_cast<std::size_t>(k)]) {
                ++tally.tracked;
                tally.rot += run->rotationErrorDeg[static_cast<std::size_t>(k)];
                tally.trans += run->positionError[static_cast<std::size_t>(k)];
            }
        }
        ++i;
    }
    tally.report(state);
}
BENCHMARK(BM_SlamSensorFrameStep)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->ArgName("mapper")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kFrames);

// Save and load of the map after a run of n frames (about one keyframe per
// 25 frames).
void BM_SlamMapFile(benchmark::State& state)
{
    Fixture& f = fixture();
    if (!f.ok) {
        state.SkipWithError("scene not rendered");
        return;
    }
    const int frames = static_cast<int>(state.range(0));
    setGlobalLogLevel(2);
    const std::string folder = std::filesystem::temp_directory_path().string() + "/trelvo-bench-slam-map";
    std::filesystem::create_directories(folder);
    SlamSensorRun run(kFrames);
    run.configure(true, folder);
    for (int k = 0; k < frames && k < kFrames; ++k)
        run.step(k, f.frames[static_cast<std::size_t>(k)]);
    SLAMTarget& target = *run.sensor->getTargets()[0];
    double saveMs = 0, loadMs = 0;
    long n = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        run.sensor->saveTargetMap(target, Path::fromUTF8("bench.slam"));
        const auto t1 = std::chrono::steady_clock::now();
        SLAMTarget fresh;
        fresh.createTrackers(0);
        run.sensor->loadTargetMap(fresh, Path::fromUTF8("bench.slam"));
        const auto t2 = std::chrono::steady_clock::now();
        saveMs += std::chrono::duration<double, std::milli>(t1 - t0).count();
        loadMs += std::chrono::duration<double, std::milli>(t2 - t1).count();
        ++n;
    }
    state.counters["keyframes"] = target.trackingMap.getNumKeyframes();
    state.counters["points"] = target.trackingMap.graph().getNumberOfReferences();
    state.counters["save_ms"] = saveMs / static_cast<double>(n);
    state.counters["load_ms"] = loadMs / static_cast<double>(n);
    state.counters["kbytes"] = static_cast<double>(std::filesystem::file_size(folder + "/bench.slam")) / 1024.0;
    std::filesystem::remove_all(folder);
    setGlobalLogLevel(1);
}
BENCHMARK(BM_SlamMapFile)->Arg(1)->Arg(90)->Arg(150)->ArgName("frames")->Unit(benchmark::kMillisecond)->Iterations(5);

#ifdef TRELVO_BENCH_WITH_OPENCV
void BM_OpenCvLkPnPSequence(benchmark::State& state)
{
    Fixture& f = fixture();
    if (!f.ok) {
        state.SkipWithError("scene not rendered");
        return;
    }
    cv::setNumThreads(1);
    const MobileCamera camera = f.run.scene.camera();

    // The start map: the ground-truth initializer's points of frame 0.
    GroundTruthSlamInitializer initializer(f.run.scene, 250);
    const Eigen::Matrix4f start = f.run.truePose(0);
    const Eigen::Matrix<float, 4, 4, Eigen::RowMajor> startRowMajor = start;
    initializer.setPose(startRowMajor.data());
    SceneFrame first(f.frames[0], 1.0);
    std::vector<InitialKeyframe> keyframes;
    std::vector<InitialMapPoint> initialPoints;
    initializer.initialize(0, &first.frame, keyframes, initialPoints);
    std::vector<Eigen::Vector3f> mapPoints;
    for (const InitialMapPoint& p : initialPoints)
        mapPoints.emplace_back(p.position[0], p.position[1], p.position[2]);

    Tally tally;
    Eigen::Matrix4f previous = start;
    int i = 0;
    for (auto _ : state) {
        const int k = i % kFrames;
        ++i;
        if (k == 0) {
            previous = start;
            continue;
        }
        Eigen::Matrix4f pose;
        int inliers = 0;
        const auto t0 = std::chrono::steady_clock::now();
        const bool ok = bench::openCvLkPnPStep(f.frames[static_cast<std::size_t>(k - 1)],
                                               f.frames[static_cast<std::size_t>(k)], camera, mapPoints, previous,
                                               pose, inliers);
        const auto t1 = std::chrono::steady_clock::now();
        tally.times.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        ++tally.frames;
        if (!ok)
            continue;
        previous = pose;
        ++tally.tracked;
        tally.rot += rotationError(pose, f.run.truePose(k));
        tally.trans += centreError(pose, f.run.truePose(k));
    }
    tally.report(state);
}
BENCHMARK(BM_OpenCvLkPnPSequence)->Unit(benchmark::kMillisecond)->Iterations(kFrames);
#endif

}  // namespace
