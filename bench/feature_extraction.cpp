// FAST-9 corners and full feature extraction (4-level pyramid at 1.5, adaptive
// threshold, orientation, type-3 descriptors) on natural-looking synthetic
// pictures, paired with OpenCV's FAST (same threshold, non-maximum
// suppression) and ORB detectAndCompute (4 levels, scale 1.5, same feature
// count) when OpenCV is installed. Single-threaded.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "Common/Images/Image.h"
#include "Tracking/Features/Fast.h"
#include "Tracking/Features/FeatureExtractor.h"
#include "tests/support/SyntheticTexture.h"

#ifdef TRELVO_BENCH_WITH_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>
#endif

using namespace trelvo;
using namespace trelvo::tracking;

namespace {

// Times corner detection and feature extraction on two cached pictures, so that a Trelvo benchmark
// and its OpenCV counterpart read the same pixels. The argument functions pass widths and feature
// counts to the benchmark bodies, which read them through state.range. Each body fetches its
// picture and builds what it reuses before the loop, which keeps set-up out of the timing, and
// reports the last iteration's result count as a counter.
constexpr int kThreshold = 20;

// Both pictures are built on the first call, whichever width is asked for, and live until the
// program ends, so the returned reference stays valid. A width other than 640 gets the 1280 x 720
// picture.
const graphics::Image& picture(int width)
{
    static const graphics::Image vga = testsupport::makeSyntheticTexture(640, 480, 101);
    static const graphics::Image hd = testsupport::makeSyntheticTexture(1280, 720, 102);
    return width == 640 ? vga : hd;
}

void fastArgs(benchmark::internal::Benchmark* b)
{
    b->Arg(640)->Arg(1280)->Unit(benchmark::kMicrosecond);
}

void extractArgs(benchmark::internal::Benchmark* b)
{
    // Gives four runs: (640, 500), (640, 1000), (1280, 500) and (1280, 1000), read back as
    // range(0) and range(1).
    for (int w : {640, 1280})
        for (int n : {500, 1000})
            b->Args({w, n});
    b->Unit(benchmark::kMillisecond);
}

void BM_TrelvoFast(benchmark::State& state)
{
    const graphics::Image& image = picture(static_cast<int>(state.range(0)));
    Fast fast;
    int32_t count = 0;
    for (auto _ : state) {
        const FastCorner* c = fast.detect(image, kThreshold, count, nullptr);
        benchmark::DoNotOptimize(c);
    }
    state.counters["corners"] = count;
}
BENCHMARK(BM_TrelvoFast)->Apply(fastArgs);

void BM_TrelvoExtractFeatures(benchmark::State& state)
{
    const graphics::Image& image = picture(static_cast<int>(state.range(0)));
    const int n = static_cast<int>(state.range(1));
    FeatureExtractor extractor(3, 0);
    // Made for twice the requested count and reused by every iteration, so its construction is not
    // timed.
    FeatureContainer<Feature2D> features(3, n * 2);
    for (auto _ : state)
        extractor.extractFeatures(image, features, n, 1, 0.1f, nullptr, false);
    state.counters["features"] = features.size();
}
BENCHMARK(BM_TrelvoExtractFeatures)->Apply(extractArgs);

#ifdef TRELVO_BENCH_WITH_OPENCV
cv::Mat matOf(const graphics::Image& image)
{
    // Wraps the pixels without copying, so the image must outlive the Mat. The stride is passed as
    // the row step in case rows carry padding; the const_cast is needed because this constructor
    // takes a non-const pointer.
    return cv::Mat(image.getHeight(), image.getWidth(), CV_8UC1, const_cast<unsigned char*>(image.getData()),
                   static_cast<size_t>(image.getStride()));
}

void BM_OpenCvFast(benchmark::State& state)
{
    cv::setNumThreads(1);
    const cv::Mat mat = matOf(picture(static_cast<int>(state.range(0))));
    std::vector<cv::KeyPoint> keypoints;
    for (auto _ : state) {
        keypoints.clear();
        cv::FAST(mat, keypoints, kThreshold, true, cv::FastFeatureDetector::TYPE_9_16);
        benchmark::DoNotOptimize(keypoints.data());
    }
    state.counters["corners"] = static_cast<double>(keypoints.size());
}
BENCHMARK(BM_OpenCvFast)->Apply(fastArgs);

void BM_OpenCvOrbDetectAndCompute(benchmark::State& state)
{
    cv::setNumThreads(1);
    const cv::Mat mat = matOf(picture(static_cast<int>(state.range(0))));
    const int n = static_cast<int>(state.range(1));
    cv::Ptr<cv::ORB> orb = cv::ORB::create(n, 1.5f, 4);
    std::vector<cv::KeyPoint> keypoints;
    cv::Mat descriptors;
    for (auto _ : state) {
        orb->detectAndCompute(mat, cv::noArray(), keypoints, descriptors);
        benchmark::DoNotOptimize(descriptors.data);
    }
    state.counters["features"] = static_cast<double>(keypoints.size());
}
BENCHMARK(BM_OpenCvOrbDetectAndCompute)->Apply(extractArgs);
#endif

}  // namespace
