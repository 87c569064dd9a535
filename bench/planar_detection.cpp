// Planar poster detection from scratch on 640 x 480 frames that OpenCV makes
// (warpPerspective of a real photo onto a background photo at known poses,
// then blur, dim light and noise; seeded), one degradation at a time: tilt,
// poster width, blur, noise, brightness gain. Ours is the markerless planar
// sensor with its default configuration; the peer is OpenCV's ORB +
// brute-force Hamming matching with a ratio test + RANSAC homography, on the
// same frames in the same run. Counters: per level the share of frames with
// a correct pose (all four corners within max(4 px, 5 % of the poster
// width)), "wrong" the number of reported poses that are not, and the time
// per frame of the detection alone (ms of processor time).
#include <benchmark/benchmark.h>

#ifdef TRELVO_BENCH_WITH_OPENCV
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>

#include <algorithm>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Common/Camera/MobileCamera.h"
#include "Common/System/Logging.h"
#include "Common/Math/RandomUtils.h"
#include "Common/Xml/Xml.h"
#include "Tracking/Planar/Markerless2DSensor.h"
#include "tests/Tracking/Planar/PlanarTestSupport.h"
#include "tests/support/OpenCvPlanarFrames.h"

using namespace trelvo;
using namespace trelvo::tracking;
namespace ts = trelvo::testsupport;

namespace {

const int kFramesPerLevel = 16;

// The calling thread's processor time: steadier than the wall clock on a
// shared machine; both systems run on this one thread.
double threadSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

struct Axis {
    std::string name;
    std::vector<float> levels;
    std::function<void(ts::PosterShot&, float)> apply;
};

std::vector<Axis> axes()
{
    return {
        {"tilt", {0, 20, 40, 50, 60}, [](ts::PosterShot& s, float v) { s.tiltDeg = v; }},
        {"width", {200, 120, 90, 75, 60}, [](ts::PosterShot& s, float v) { s.widthPx = v; }},
        {"blur", {0, 1, 2, 3}, [](ts::PosterShot& s, float v) { s.blurSigma = v; }},
        {"noise", {0, 5, 10, 15}, [](ts::PosterShot& s, float v) { s.noiseSigma = v; }},
        {"gain", {1, 0.5f, 0.3f, 0.2f, 0.15f}, [](ts::PosterShot& s, float v) { s.gain = v; }},
    };
}

struct Shot {
    ts::PosterFrame frame;
    float widthPx;
    int level;
};

struct Data {
    std::unique_ptr<ts::PosterScene> scene;
    std::map<std::string, std::vector<Shot>> shots;
    Data()
    {
        const std::string dir = ts::openCvSampleDirectory();
        if (!dir.empty())
            scene.reset(new ts::PosterScene(dir + "/graf1.png", dir + "/home.jpg", 320));
    }
    bool valid() const { return scene && scene->valid(); }
    // The frames of one axis, made on first use; seeds differ per axis.
    const std::vector<Shot>& frames(const Axis& a)
    {
        std::vector<Shot>& list = shots[a.name];
        if (!list.empty())
            return list;
        uint32_t seed = 1;
        for (char ch : a.name)
            seed = seed * 131u + static_cast<uint8_t>(ch);
        seed *= 1000u;
        for (size_t l = 0; l < a.levels.size(); ++l)
            for (int k = 0; k < kFramesPerLevel; ++k) {
                ts::PosterShot shot;
                a.apply(shot, a.levels[l]);
                list.push_back({scene->render(shot, seed++), shot.widthPx, static_cast<int>(l)});
            }
        return list;
    }
};

Data& data()
{
    static Data d;
    return d;
}

bool correct(const float* corners, const Shot& s)
{
    return ts::cornerError(corners, s.frame.corners) <= std::max(4.f, 0.05f * s.widthPx);
}

std::string label(const Axis& a, size_t l)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s%g", a.name.c_str(), static_cast<double>(a.levels[l]));
    return buf;
}

void report(benchmark::State& state, const Axis& a, const std::vector<int>& right, int wrong, double seconds,
            int frames)
{
    for (size_t l = 0; l < a.levels.size(); ++l)
        state.counters[label(a, l)] = static_cast<double>(right[l]) / kFramesPerLevel;
    state.counters["wrong"] = wrong;
    state.counters["ms_per_frame"] = frames ? 1000.0 * seconds / frames : 0.0;
}

// One frame step of the sensor; its own function so that instruction
// counters (callgrind's --toggle-collect) can single it out.
__attribute__((noinline)) double timedDetection(Markerless2DSensor& sensor, Frame& frame)
{
    const double t0 = threadSeconds();
    sensor.processFrame(&frame);
    return threadSeconds() - t0;
}

// The markerless planar sensor, default parameters, one poster.
struct Ours {
    std::unique_ptr<xml::IXml> xml;
    Markerless2DSensor sensor;
    graphics::Image blank;
    double clock = 0.0;
    explicit Ours(const ts::PosterScene& scene) : blank(scene.width(), scene.height(), common::ECF_GRAY8)
    {
        const std::string cos = ts::planarCos(
            "Poster", ts::embeddedReference(scene.reference(), "WidthMM=\"" + std::to_string(scene.widthMM()) +
                                                                   "\" HeightMM=\"" +
                                                                   std::to_string(scene.heightMM()) + "\""));
        const std::string text = ts::planarDocument(ts::planarSensor("", cos));
        xml.reset(xml::createXml(true));
        xml->loadFromMemory(text.data(), static_cast<int>(text.size()), false);
        sensor.readConfiguration(*xml, "/TrackingData/Sensors/Sensor[1]", Path());
        const float cx = (scene.width() - 1) / 2.f, cy = (scene.height() - 1) / 2.f;
        sensor.setCamera(MobileCamera(scene.focal(), scene.focal(), cx, cy, scene.width(), scene.height()));
        sensor.waitForInitJobs();
        blank.fill(128);
        reset();  // installs the background features
        seedSharedRandom(1);
    }
    // A featureless frame: whatever was tracked is lost.
    void reset()
    {
        ts::PictureFrame f(blank, clock += 1.0 / 30);
        sensor.processFrame(&f.frame);
    }
    bool detect(const graphics::Image& image, float* corners, double& seconds)
    {
        reset();
        ts::PictureFrame f(image, clock += 1.0 / 30);
        seconds += timedDetection(sensor, f.frame);
        std::map<int, math::FMatrix> poses;
        sensor.getPoses(poses);
        if (poses.empty())
            return false;
        sensor.getTracker(1)->getCorners(corners);
        return true;
    }
};

void BM_Ours(benchmark::State& state, const Axis& a)
{
    Data& d = data();
    if (!d.valid()) {
        state.SkipWithError("OpenCV sample pictures (opencv-doc) not installed");
        return;
    }
    const int level = getLogLevel();
    setGlobalLogLevel(3);
    Ours ours(*d.scene);
    setGlobalLogLevel(level);
    std::vector<int> right(a.levels.size(), 0);
    int wrong = 0, frames = 0;
    double seconds = 0.0;
    bool first = true;
    for (auto _ : state) {
        const double before = seconds;
        state.PauseTiming();
        for (const Shot& s : d.frames(a)) {
            float c[8];
            if (ours.detect(s.frame.image, c, seconds) && first) {
                if (correct(c, s))
                    ++right[static_cast<size_t>(s.level)];
                else
                    ++wrong;
            }
            ++frames;
        }
        first = false;
        state.SetIterationTime(seconds - before);
        state.ResumeTiming();
    }
    report(state, a, right, wrong, seconds, frames);
}

// OpenCV's ORB (default parameters), 2-nearest brute-force Hamming matching
// with Lowe's ratio 0.8 and a RANSAC homography (4 px). A pose is reported
// when the homography has at least 10 inliers; a correct homography counts
// as found whatever its support.
struct Orb {
    cv::Ptr<cv::ORB> orb = cv::ORB::create();
    cv::BFMatcher matcher{cv::NORM_HAMMING};
    std::vector<cv::KeyPoint> refPoints;
    cv::Mat refDescriptors;
    float rw, rh;
    explicit Orb(const ts::PosterScene& scene)
    {
        const graphics::Image& r = scene.reference();
        cv::Mat m(r.getHeight(), r.getWidth(), CV_8UC1, const_cast<unsigned char*>(r.getData()),
                  static_cast<size_t>(r.getStride()));
        orb->detectAndCompute(m, cv::noArray(), refPoints, refDescriptors);
        rw = static_cast<float>(r.getWidth());
        rh = static_cast<float>(r.getHeight());
    }
    // 0 nothing, 1 a homography with little support, 2 a reported pose.
    int detect(const graphics::Image& f, float* corners)
    {
        cv::Mat frame(f.getHeight(), f.getWidth(), CV_8UC1, const_cast<unsigned char*>(f.getData()),
                      static_cast<size_t>(f.getStride()));
        std::vector<cv::KeyPoint> points;
        cv::Mat descriptors;
        orb->detectAndCompute(frame, cv::noArray(), points, descriptors);
        std::vector<std::vector<cv::DMatch>> knn;
        if (!descriptors.empty() && !refDescriptors.empty())
            matcher.knnMatch(refDescriptors, descriptors, knn, 2);
        std::vector<cv::Point2f> src, dst;
        for (const auto& m : knn)
            if (m.size() == 2 && m[0].distance < 0.8f * m[1].distance) {
                src.push_back(refPoints[static_cast<size_t>(m[0].queryIdx)].pt);
                dst.push_back(points[static_cast<size_t>(m[0].trainIdx)].pt);
            }
        if (src.size() < 4)
            return 0;
        std::vector<unsigned char> inliers;
        cv::Mat H = cv::findHomography(src, dst, cv::RANSAC, 4.0, inliers);
        if (H.empty())
            return 0;
        std::vector<cv::Point2f> in = {{rw - 0.5f, rh - 0.5f}, {-0.5f, rh - 0.5f}, {-0.5f, -0.5f}, {rw - 0.5f, -0.5f}};
        std::vector<cv::Point2f> out;
        cv::perspectiveTransform(in, out, H);
        for (int i = 0; i < 4; ++i) {
            corners[2 * i] = out[static_cast<size_t>(i)].x;
            corners[2 * i + 1] = out[static_cast<size_t>(i)].y;
        }
        return std::count(inliers.begin(), inliers.end(), 1) >= 10 ? 2 : 1;
    }
};

void BM_OpenCvOrb(benchmark::State& state, const Axis& a)
{
    Data& d = data();
    if (!d.valid()) {
        state.SkipWithError("OpenCV sample pictures (opencv-doc) not installed");
        return;
    }
    cv::setNumThreads(1);
    Orb orb(*d.scene);
    std::vector<int> right(a.levels.size(), 0);
    int wrong = 0, frames = 0;
    double seconds = 0.0;
    bool first = true;
    for (auto _ : state) {
        const double before = seconds;
        for (const Shot& s : d.frames(a)) {
            float c[8];
            const double t0 = threadSeconds();
            const int r = orb.detect(s.frame.image, c);
            seconds += threadSeconds() - t0;
            if (first && r > 0) {
                if (correct(c, s))
                    ++right[static_cast<size_t>(s.level)];
                else if (r == 2)
                    ++wrong;
            }
            ++frames;
        }
        first = false;
        state.SetIterationTime(seconds - before);
    }
    report(state, a, right, wrong, seconds, frames);
}

const int registered = [] {
    for (const Axis& a : axes()) {
        benchmark::RegisterBenchmark(("PlanarDetection/" + a.name + "/Ours").c_str(),
                                     [a](benchmark::State& s) { BM_Ours(s, a); })
            ->Iterations(2)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("PlanarDetection/" + a.name + "/OpenCvOrb").c_str(),
                                     [a](benchmark::State& s) { BM_OpenCvOrb(s, a); })
            ->Iterations(2)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    return 0;
}();

}  // namespace
#endif
