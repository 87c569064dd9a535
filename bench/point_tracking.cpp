// Frame-to-frame tracking of 500 points on a natural-looking synthetic
// picture moved sideways by 0 to 8 pixels: the point tracker (8 x 8 templates,
// search radius 5, no prediction) paired with OpenCV's pyramidal Lucas-Kanade
// (calcOpticalFlowPyrLK, 9 x 9 window, 1 and 4 levels) on the same points and
// frames when OpenCV is installed. Each iteration takes the points in the
// first frame and tracks them into the second. Counters: tracked (kept by
// the tracker) and correct (kept and within 0.5 pixels of the true position),
// both as ratios of 500. Single-threaded.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "Common/Images/Image.h"
#include "Tracking/SLAM/PointTracking/PointTracker.h"
#include "tests/support/SyntheticTexture.h"

#ifdef TRELVO_BENCH_WITH_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>
#endif

using namespace trelvo;
using namespace trelvo::tracking;

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kPoints = 500;

const graphics::Image& firstFrame()
{
    static const graphics::Image image = testsupport::makeSyntheticTexture(kWidth, kHeight, 2024);
    return image;
}

// The first frame with its content moved right by d pixels (edge columns repeated).
graphics::Image movedFrame(int d)
{
    const graphics::Image& source = firstFrame();
    graphics::Image out(kWidth, kHeight, common::ECF_GRAY8);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const int sx = x - d < 0 ? 0 : x - d;
            out.getData()[y * out.getStride() + x] = source.getData()[y * source.getStride() + sx];
        }
    return out;
}

std::vector<Vector2di> gridPoints()
{
    std::vector<Vector2di> points;
    for (int y = 24; y < kHeight - 24 && static_cast<int>(points.size()) < kPoints; y += 19)
        for (int x = 24; x < kWidth - 24 && static_cast<int>(points.size()) < kPoints; x += 23)
            points.push_back(Vector2di(x, y));
    return points;
}

void displacementArgs(benchmark::internal::Benchmark* b)
{
    for (int d : {0, 2, 4, 6, 8})
        b->Arg(d);
    b->Unit(benchmark::kMicrosecond);
}

void BM_TrelvoPointTracker(benchmark::State& state)
{
    const int d = static_cast<int>(state.range(0));
    const graphics::Image& first = firstFrame();
    const graphics::Image second = movedFrame(d);
    const std::vector<Vector2di> points = gridPoints();
    std::vector<TrackedPointKey> keys(points.size());
    PointTracker tracker;
    int tracked = 0;
    int correct = 0;
    for (auto _ : state) {
        tracker.clear();
        for (size_t i = 0; i < points.size(); ++i)
            tracker.addPoint(first, points[i].x, points[i].y, keys[i]);
        int32_t dx = 0;
        int32_t dy = 0;
        benchmark::DoNotOptimize(tracker.track(second, dx, dy));
    }
    const auto tracks = tracker.getTracks();
    tracked = static_cast<int>(tracks.size());
    for (size_t i = 0; i < points.size(); ++i) {
        auto found = tracks.find(keys[i]);
        if (found != tracks.end() && found->second.x == points[i].x + d && found->second.y == points[i].y)
            ++correct;
    }
    state.counters["tracked"] = static_cast<double>(tracked) / kPoints;
    state.counters["correct"] = static_cast<double>(correct) / kPoints;
}
BENCHMARK(BM_TrelvoPointTracker)->Apply(displacementArgs);

#ifdef TRELVO_BENCH_WITH_OPENCV
cv::Mat matOf(const graphics::Image& image)
{
    return cv::Mat(image.getHeight(), image.getWidth(), CV_8UC1, const_cast<unsigned char*>(image.getData()),
                   static_cast<size_t>(image.getStride()));
}

void runOpenCvLK(benchmark::State& state, int maxLevel)
{
    cv::setNumThreads(1);
    const int d = static_cast<int>(state.range(0));
    const cv::Mat first = matOf(firstFrame());
    const graphics::Image secondImage = movedFrame(d);
    const cv::Mat second = matOf(secondImage);
    std::vector<cv::Point2f> points;
    for (const Vector2di& p : gridPoints())
        points.push_back(cv::Point2f(static_cast<float>(p.x), static_cast<float>(p.y)));
    std::vector<cv::Point2f> found;
    std::vector<uchar> status;
    std::vector<float> error;
    for (auto _ : state) {
        cv::calcOpticalFlowPyrLK(first, second, points, found, status, error, cv::Size(9, 9), maxLevel);
        benchmark::DoNotOptimize(found.data());
    }
    int tracked = 0;
    int correct = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        if (!status[i])
            continue;
        ++tracked;
        if (std::fabs(found[i].x - (points[i].x + d)) <= 0.5f && std::fabs(found[i].y - points[i].y) <= 0.5f)
            ++correct;
    }
    state.counters["tracked"] = static_cast<double>(tracked) / kPoints;
    state.counters["correct"] = static_cast<double>(correct) / kPoints;
}

void BM_OpenCvPyrLK_1Level(benchmark::State& state)
{
    runOpenCvLK(state, 0);
}
BENCHMARK(BM_OpenCvPyrLK_1Level)->Apply(displacementArgs);

void BM_OpenCvPyrLK_4Levels(benchmark::State& state)
{
    runOpenCvLK(state, 3);
}
BENCHMARK(BM_OpenCvPyrLK_4Levels)->Apply(displacementArgs);
#endif

}  // namespace
