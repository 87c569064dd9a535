// One step of the keypoint tracker: 480 keypoints spread over the four
// levels of a 1.5-factor pyramid (120 per level), tracked coarse to fine
// into the pyramid of the picture moved sideways by 0 to 15 pixels. Paired
// with OpenCV's pyramidal Lucas-Kanade (calcOpticalFlowPyrLK, 9 x 9 window,
// 4 levels from buildOpticalFlowPyramid, built outside the timed loop as
// ours are) on the same level-0 pictures and the same points. Only the
// tracking is timed; the keypoints are added afresh outside the clock.
// Counters: tracked (kept) and correct (kept and within one pixel of the
// true position: one pixel of the point's level for ours, whose positions
// are whole level pixels; one full-resolution pixel for OpenCV's), as
// ratios of all points. Single-threaded.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "Common/Images/Image.h"
#include "Common/Images/ImagePyramid.h"
#include "Tracking/SLAM/PointTracking/KeypointTracker.h"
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
constexpr int kLevels = 4;
constexpr int kPerLevel = 120;
constexpr int kMargin = 40;

const std::vector<uint8_t>& texture()
{
    static const std::vector<uint8_t> pixels = testsupport::syntheticTexturePixels(kWidth + 2 * kMargin, kHeight, 2031);
    return pixels;
}

// The texture window moved right by d pixels.
graphics::Image frame(int d)
{
    graphics::Image out(kWidth, kHeight, common::ECF_GRAY8);
    const int tw = kWidth + 2 * kMargin;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            out.getData()[y * out.getStride() + x] = texture()[static_cast<size_t>(y) * tw + (x + kMargin - d)];
    return out;
}

std::unique_ptr<graphics::ImagePyramid> pyramidOf(const graphics::Image& image)
{
    std::unique_ptr<graphics::ImagePyramid> p(new graphics::ImagePyramid(kWidth, kHeight, kLevels, 1.5f, 0));
    p->build(image);
    return p;
}

// Full-resolution positions with their levels, away from the borders.
std::vector<TrackedKeypoint> keypoints()
{
    std::vector<TrackedKeypoint> out;
    for (int level = 0; level < kLevels; ++level)
        for (int i = 0; i < kPerLevel; ++i) {
            TrackedKeypoint k;
            k.level = level;
            k.x = 40.0f + static_cast<float>((i * 53 + level * 17) % 560);
            k.y = 40.0f + static_cast<float>((i * 37 + level * 29) % 400);
            out.push_back(k);
        }
    return out;
}

void motionArgs(benchmark::internal::Benchmark* b)
{
    for (int d : {0, 3, 9, 15})
        b->Arg(d);
    b->Unit(benchmark::kMicrosecond);
}

void BM_TrelvoKeypointTracker(benchmark::State& state)
{
    const int d = static_cast<int>(state.range(0));
    const std::unique_ptr<graphics::ImagePyramid> first = pyramidOf(frame(0));
    const std::unique_ptr<graphics::ImagePyramid> second = pyramidOf(frame(d));
    const std::vector<TrackedKeypoint> points = keypoints();
    std::vector<TrackedPointKey> keys(points.size());
    std::vector<TrackedKeypoint> stored(points.size());
    std::vector<bool> added(points.size());
    KeypointTracker tracker(kLevels);
    for (auto _ : state) {
        state.PauseTiming();
        tracker.clear();
        for (size_t i = 0; i < points.size(); ++i) {
            added[i] = tracker.addKeypoint(*first, points[i], keys[i]);
            if (added[i])
                tracker.findTrack(keys[i], stored[i]);
        }
        state.ResumeTiming();
        benchmark::DoNotOptimize(tracker.trackAll(*second));
    }
    int tracked = 0;
    int correct = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        TrackedKeypoint now;
        if (!added[i] || !tracker.findTrack(keys[i], now))
            continue;
        ++tracked;
        // Within one pixel of the point's own level.
        const float tolerance = std::pow(1.5f, static_cast<float>(now.level));
        if (std::fabs(now.x - (stored[i].x + d)) <= tolerance && std::fabs(now.y - stored[i].y) <= tolerance)
            ++correct;
    }
    state.counters["tracked"] = static_cast<double>(tracked) / static_cast<double>(points.size());
    state.counters["correct"] = static_cast<double>(correct) / static_cast<double>(points.size());
}
BENCHMARK(BM_TrelvoKeypointTracker)->Apply(motionArgs);

#ifdef TRELVO_BENCH_WITH_OPENCV
cv::Mat matOf(const graphics::Image& image)
{
    return cv::Mat(image.getHeight(), image.getWidth(), CV_8UC1, const_cast<unsigned char*>(image.getData()),
                   static_cast<size_t>(image.getStride()));
}

void BM_OpenCvPyrLK(benchmark::State& state)
{
    cv::setNumThreads(1);
    const int d = static_cast<int>(state.range(0));
    const graphics::Image firstImage = frame(0);
    const graphics::Image secondImage = frame(d);
    const cv::Size window(9, 9);
    std::vector<cv::Mat> firstPyramid, secondPyramid;
    cv::buildOpticalFlowPyramid(matOf(firstImage), firstPyramid, window, kLevels - 1);
    cv::buildOpticalFlowPyramid(matOf(secondImage), secondPyramid, window, kLevels - 1);
    std::vector<cv::Point2f> points;
    for (const TrackedKeypoint& k : keypoints())
        points.push_back(cv::Point2f(k.x, k.y));
    std::vector<cv::Point2f> found;
    std::vector<uchar> status;
    std::vector<float> error;
    for (auto _ : state) {
        cv::calcOpticalFlowPyrLK(firstPyramid, secondPyramid, points, found, status, error, window, kLevels - 1);
        benchmark::DoNotOptimize(found.data());
    }
    int tracked = 0;
    int correct = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        if (!status[i])
            continue;
        ++tracked;
        if (std::fabs(found[i].x - (points[i].x + d)) <= 1.0f && std::fabs(found[i].y - points[i].y) <= 1.0f)
            ++correct;
    }
    state.counters["tracked"] = static_cast<double>(tracked) / static_cast<double>(points.size());
    state.counters["correct"] = static_cast<double>(correct) / static_cast<double>(points.size());
}
BENCHMARK(BM_OpenCvPyrLK)->Apply(motionArgs);
#endif

}  // namespace
