// Planar target tracking on 640x480 frames of the synthetic planar sequence,
// one core: the per-frame tracking step (template refinement from the last
// homography), detection from scratch (features, matching, robust homography,
// refinement), and OpenCV's ORB + brute-force Hamming matching with a ratio
// test + RANSAC homography on the same frames when OpenCV is installed.
// Counters: frames per second and the median / worst corner error in pixels.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "Common/Images/ImagePyramid.h"
#include "Tracking/Features/FeatureExtractor.h"
#include "Tracking/Planar/Markerless2DTracker.h"
#include "tests/support/PlanarSequence.h"

#ifdef TRELVO_BENCH_WITH_OPENCV
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>
#endif

using namespace trelvo;
using namespace trelvo::tracking;
namespace ts = trelvo::testsupport;

namespace {

constexpr int kFrames = 60;

// Every frame of the sequence is rendered up front, and corners[k] holds the eight true corner
// coordinates for frames[k]. The benchmarks index both with the same k, so the two vectors must
// stay the same length and order.
struct Data {
    ts::PlanarSequence seq;
    std::vector<graphics::Image> frames;
    std::vector<std::vector<float>> corners;
    Data() : seq(options())
    {
        for (int k = 0; k < kFrames; ++k) {
            frames.push_back(seq.render(k));
            std::vector<float> c(8);
            seq.corners(k, c.data());
            corners.push_back(c);
        }
    }
    // Static because it supplies the argument that constructs seq, before the rest of the object
    // exists.
    static ts::PlanarSequenceOptions options()
    {
        ts::PlanarSequenceOptions o;
        o.frameCount = kFrames;
        o.blurBegin = 20;
        o.blurEnd = 25;
        o.lightingFrame = 30;
        // Frame indices run from 0 to 59, so an away range at 1000 is never reached by the
        // rendered frames.
        o.awayBegin = o.awayEnd = 1000;
        return o;
    }
};

// Built on the first call and shared by the benchmarks. Each of them calls it before its timing
// loop, which keeps rendering out of the measured time.
const Data& data()
{
    static const Data d;
    return d;
}

// Sorts the caller's errors in place, then reads the median and worst from their positions. Here
// frames is the number of frames that could have added an error, not the total iterations.
void report(benchmark::State& state, std::vector<double>& errors, int64_t frames)
{
    std::sort(errors.begin(), errors.end());
    state.counters["fps"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
    // With an even count this takes the upper middle value: 60 errors give index 30. A value of -1
    // marks a run that found nothing, since a real error cannot be negative.
    state.counters["median_px"] = errors.empty() ? -1.0 : errors[errors.size() / 2];
    state.counters["worst_px"] = errors.empty() ? -1.0 : errors.back();
    state.counters["found"] = errors.empty() ? 0.0 : static_cast<double>(errors.size()) / static_cast<double>(frames);
}

struct Ours {
    FeatureMatcher matcher;
    RansacHomographyEstimator estimator{400};
    FeatureExtractor extractor{3, 0};
    FeatureContainer<Feature2D> reference{3, 2000};
    FeatureContainer<Feature2D> camera{3, 2000};
    graphics::ImagePyramid pyramid{640, 480, 4, 1.5f, 1};
    // Declared after the matcher and estimator whose addresses it receives, so it is destroyed
    // before them.
    std::unique_ptr<Markerless2DTracker> tracker;
    Ours()
    {
        const Data& d = data();
        // The reference features have to be selected before setReference below receives them.
        extractor.selectRepresentativeFeatures(d.seq.reference(), reference, 300, nullptr);
        tracker.reset(new Markerless2DTracker(&estimator, &matcher, 0.7f, 5, 5, 32, 64, 1));
        tracker->setCamera(d.seq.camera());
        tracker->setReference(d.seq.reference(), d.seq.options().targetWidth, d.seq.options().targetHeight,
                              reference);
    }
    // Refills the shared pyramid and camera features from this frame, then lets the tracker find
    // the target. A success also gives track() its starting point for the next frame.
    bool detect(const graphics::Image& frame, math::FMatrix& pose)
    {
        pyramid.build(frame);
        extractor.extractFeaturesPerLevel(pyramid, camera, 316, nullptr, 1.f, 1);
        return tracker->detectAndTrack(frame, camera, pose);
    }
};

void BM_PlanarTrackingStep(benchmark::State& state)
{
    const Data& d = data();
    Ours ours;
    math::FMatrix pose(4, 4);
    std::vector<double> errors;
    int64_t frames = 0;
    bool tracked = false;
    for (auto _ : state) {
        const int k = static_cast<int>(frames % kFrames);
        // The sequence wraps from frame 59 to frame 0, where the last pose no longer belongs to a
        // neighbouring frame, so tracking restarts from detection.
        if (k == 0)
            tracked = false;
        // After a loss or a wrap the short circuit skips track(), and ok stays false so that
        // detection runs below.
        bool ok = tracked && ours.tracker->track(d.frames[k], pose);
        if (!ok) {
            state.PauseTiming();  // re-detection is measured on its own
            ok = ours.detect(d.frames[k], pose);
            state.ResumeTiming();
        }
        tracked = ok;
        // Errors are gathered on the first lap only, so repeated laps neither grow the list nor
        // outnumber its 60 possible entries.
        if (ok && frames < kFrames) {
            float c[8];
            ours.tracker->getCorners(c);
            errors.push_back(ts::maxCornerError(c, d.corners[k].data()));
        }
        ++frames;
    }
    // The cap matches the first-lap errors: 150 iterations give a divisor of 60 for "found", while
    // 45 iterations give 45.
    report(state, errors, std::min<int64_t>(frames, kFrames));
    // Replaces the rate set by report(), which used the capped count. With 600 iterations in 3 s
    // this gives 200 fps instead of 20.
    state.counters["fps"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlanarTrackingStep)->Unit(benchmark::kMillisecond);

// Runs the whole detection inside the timing for every frame, including the pyramid and feature
// extraction, whether or not the previous frame succeeded.
void BM_PlanarDetection(benchmark::State& state)
{
    const Data& d = data();
    Ours ours;
    math::FMatrix pose(4, 4);
    std::vector<double> errors;
    int64_t frames = 0;
    for (auto _ : state) {
        const int k = static_cast<int>(frames % kFrames);
        const bool ok = ours.detect(d.frames[k], pose);
        if (ok && frames < kFrames) {
            float c[8];
            ours.tracker->getCorners(c);
            errors.push_back(ts::maxCornerError(c, d.corners[k].data()));
        }
        ++frames;
    }
    report(state, errors, std::min<int64_t>(frames, kFrames));
    state.counters["fps"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlanarDetection)->Unit(benchmark::kMillisecond);

#ifdef TRELVO_BENCH_WITH_OPENCV
void BM_OpenCV_OrbMatchHomography(benchmark::State& state)
{
    cv::setNumThreads(1);
    const Data& d = data();
    const graphics::Image& ref = d.seq.reference();
    cv::Ptr<cv::ORB> orb = cv::ORB::create(500, 1.5f, 4);
    // Wraps the image's pixels without copying, so the image must outlive the Mat. The const_cast
    // is needed only because this constructor takes a mutable pointer.
    cv::Mat refMat(ref.getHeight(), ref.getWidth(), CV_8UC1, const_cast<unsigned char*>(ref.getData()),
                   static_cast<size_t>(ref.getStride()));
    std::vector<cv::KeyPoint> refPoints;
    cv::Mat refDescriptors;
    // The reference is described once, outside the loop, so only the work on camera frames is
    // timed.
    orb->detectAndCompute(refMat, cv::noArray(), refPoints, refDescriptors);
    cv::BFMatcher matcher(cv::NORM_HAMMING);
    std::vector<double> errors;
    int64_t frames = 0;
    for (auto _ : state) {
        const int k = static_cast<int>(frames % kFrames);
        const graphics::Image& f = d.frames[k];
        cv::Mat frame(f.getHeight(), f.getWidth(), CV_8UC1, const_cast<unsigned char*>(f.getData()),
                      static_cast<size_t>(f.getStride()));
        std::vector<cv::KeyPoint> points;
        cv::Mat descriptors;
        orb->detectAndCompute(frame, cv::noArray(), points, descriptors);
        std::vector<std::vector<cv::DMatch>> knn;
        if (!descriptors.empty())
            matcher.knnMatch(refDescriptors, descriptors, knn, 2);
        std::vector<cv::Point2f> src, dst;
        // A match is kept only if it clearly beats the runner-up: distances 30 and 40 pass because
        // 30 < 32, while 33 and 40 fail. The size check covers frames with a single descriptor,
        // which have no second neighbour.
        for (const auto& m : knn)
            if (m.size() == 2 && m[0].distance < 0.8f * m[1].distance) {
                // The reference was passed as the query set, so queryIdx indexes refPoints and
                // trainIdx indexes the frame's points.
                src.push_back(refPoints[static_cast<size_t>(m[0].queryIdx)].pt);
                dst.push_back(points[static_cast<size_t>(m[0].trainIdx)].pt);
            }
        // Stays empty with fewer than four matches, the minimum for a homography, or when the
        // estimation fails. Such a frame adds no error and lowers "found".
        cv::Mat H;
        if (src.size() >= 4)
            H = cv::findHomography(src, dst, cv::RANSAC, 4.0);
        if (!H.empty() && frames < kFrames) {
            const float w = static_cast<float>(ref.getWidth()), h = static_cast<float>(ref.getHeight());
            // Pixel centres lie at whole coordinates, so the outer edges are half a pixel further
            // out: a width of 100 spans -0.5 to 99.5.
            std::vector<cv::Point2f> in = {{w - 0.5f, h - 0.5f}, {-0.5f, h - 0.5f}, {-0.5f, -0.5f}, {w - 0.5f, -0.5f}};
            std::vector<cv::Point2f> out;
            cv::perspectiveTransform(in, out, H);
            float c[8];
            for (int i = 0; i < 4; ++i) {
                c[2 * i] = out[static_cast<size_t>(i)].x;
                c[2 * i + 1] = out[static_cast<size_t>(i)].y;
            }
            errors.push_back(ts::maxCornerError(c, d.corners[k].data()));
        }
        ++frames;
    }
    report(state, errors, std::min<int64_t>(frames, kFrames));
    state.counters["fps"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OpenCV_OrbMatchHomography)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
