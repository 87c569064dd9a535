// Square-marker detection on 640 x 480 frames that OpenCV makes
// (warpPerspective of a flat marker print onto a background photo at known
// poses, tilts up to 40 degrees, then Gaussian blur and noise; seeded): our
// ID marker and OpenCV's ArUco marker (DICT_6X6_250) printed at the same
// physical size (100 mm) and placed at the same poses. Ours is the marker
// sensor with its default (robust) configuration; the peers are ArUco's
// detector with its default parameters and with sub-pixel corner refinement,
// its pose from estimatePoseSingleMarkers. One benchmark per blur level;
// the photos cases time the three on real photos without any marker (ours
// robust and fast) at 640 x 480 and 1280 x 720;
// counters: per marker side (px) the share of frames with the marker found
// (its ID, at a translation within 15 % of the distance from the truth),
// "wrong" the number of other reports (a pose further off, or another ID),
// "median_mm" the median translation error of the found ones, and the
// processor time per frame.
#include <benchmark/benchmark.h>

#ifdef TRELVO_BENCH_WITH_OPENCV
#include <opencv2/aruco.hpp>
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Common/Camera/MobileCamera.h"
#include "Common/Types/Frame.h"
#include "Common/Xml/Xml.h"
#include "Common/Math/RandomUtils.h"
#include "Tracking/Markers/MarkerSensor.h"
#include "tests/support/OpenCvMarkerFrames.h"
#include "tests/support/OpenCvPlanarFrames.h"
#include "tests/support/OpenCvWarp.h"

using namespace trelvo;
namespace ts = trelvo::testsupport;

namespace {

// Runs marker detectors over cached grey frames and turns the outcome into benchmark counters. The
// initialiser at the end registers the cases before main starts; a case then takes its frames from
// data() or markerFreePhotos(), which build them on first use, outside the timed sections. In the
// blur cases a detector's translation goes to Tally::add, which sorts it into right or wrong, and
// Tally::report writes the counters once the loop is over. Detection time is read from the
// thread's processor clock and handed over with SetIterationTime, so image preparation and scoring
// stay out of it.
const int kFramesPerCell = 16;
// kOurId is both the ID drawn on our print and the matrix ID of the first configured COS;
// BM_PhotosOurs repeats the 17 as text in its own configuration, so a change has to be made there
// too.
const int kOurId = 17, kArucoId = 17;
// Both numbers go to the print makers and again to render(), which has to be told the layout of
// the print it is given.
const int kPrintSide = 240, kPrintMargin = 36;
// Shot::sideIndex and Tally::right are indexed by position in this list, and the values name the
// counters, as in side20.
const std::vector<float> kSides = {20, 25, 30, 35, 40, 60};
// The benchmarks pass an index into this list, not the sigma: index 3 means a sigma of 2. The
// index also picks the seed range of the frames.
const std::vector<float> kBlurs = {0, 1, 1.5f, 2, 2.5f, 3};

// Counts the processor time of the calling thread alone. Waiting is not counted, and neither is
// work done on other threads, which is why the OpenCV cases set the library to one thread. A
// reading of 2 s and 500000000 ns gives 2.5.
double threadSeconds()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

struct Shot {
    ts::MarkerFrame frame;
    float side;
    size_t sideIndex;
};

enum class Print { Ours, Aruco };

// Holds the background scene, the two prints and the rendered shots for the whole run. Without the
// sample directory the scene stays null, and frames() uses the scene without testing it, so
// valid() has to be asked first.
struct Data {
    std::unique_ptr<ts::MarkerPrintScene> scene;
    graphics::Image ours, aruco;
    // Keyed by print and blur index. Map nodes do not move, so a list returned by frames() stays
    // valid when another key is added later.
    std::map<std::pair<int, size_t>, std::vector<Shot>> shots;
    Data()
    {
        const std::string dir = ts::openCvSampleDirectory();
        if (dir.empty())
            return;
        scene.reset(new ts::MarkerPrintScene(dir + "/home.jpg"));
        ours = ts::idMarkerPrint(kOurId, kPrintSide, kPrintMargin);
        aruco = ts::arucoMarkerPrint(kArucoId, kPrintSide, kPrintMargin);
    }
    // Two cases are covered: no scene because no directory was found, and a scene that was made
    // but reports itself unusable.
    bool valid() const { return scene && scene->valid(); }
    // Same seeds, so the same poses and noise, for both prints.
    const std::vector<Shot>& frames(Print print, size_t blur)
    {
        // operator[] adds an empty list for a new key, so an empty list means that this
        // combination has not been rendered yet.
        std::vector<Shot>& list = shots[std::make_pair(static_cast<int>(print), blur)];
        if (!list.empty())
            return list;
        // The print is left out of the seed on purpose of the pairing. Blur index 2 starts at 7000
        // and uses 6 x 16 = 96 seeds, 7000 to 7095, so the ranges of two blur levels do not
        // overlap.
        uint32_t seed = 5000u + 1000u * static_cast<uint32_t>(blur);
        for (size_t s = 0; s < kSides.size(); ++s)
            for (int k = 0; k < kFramesPerCell; ++k) {
                // Side and blur are the only fields set here; the seed passed to render() tells
                // the 16 shots of one side apart. At blur index 0 the fourth shot of the second
                // side gets seed 5000 + 16 + 3 = 5019.
                ts::MarkerShot shot;
                shot.sidePx = kSides[s];
                shot.blurSigma = kBlurs[blur];
                list.push_back({scene->render(print == Print::Ours ? ours : aruco, kPrintSide, kPrintMargin, shot,
                                              seed++),
                                kSides[s], s});
            }
        return list;
    }
};

// The static is built at the first call, so registering the cases loads no pictures, and later
// cases share the shots that are already rendered.
Data& data()
{
    static Data d;
    return d;
}

double translationError(const double* t, const ts::MarkerFrame& f)
{
    return std::sqrt((t[0] - f.t[0]) * (t[0] - f.t[0]) + (t[1] - f.t[1]) * (t[1] - f.t[1]) +
                     (t[2] - f.t[2]) * (t[2] - f.t[2]));
}

// Collects the results of one benchmark. add() is called once per shot, while seconds is increased
// by the benchmarks themselves because only they know what was timed.
struct Tally {
    // The parentheses make one zero per side. In braces the two values would be read as list
    // elements.
    std::vector<int> right = std::vector<int>(kSides.size(), 0);
    int wrong = 0;
    std::vector<double> errors;
    double seconds = 0.0;
    int frames = 0;
    // t: the reported translation in the OpenCV camera, or null.
    void add(const Shot& s, const double* t, bool otherReports)
    {
        ++frames;
        // A frame can raise wrong twice: once here for other reports, however many there were, and
        // once below for a pose that is too far off.
        if (otherReports)
            ++wrong;
        // A missed marker is not a wrong report. It shows only as a lower share, because report()
        // divides by the number of shots rendered.
        if (!t)
            return;
        const double e = translationError(t, s.frame);
        // The limit grows with depth: at t[2] = 2000 mm an error of up to 300 mm still counts as
        // found. Errors beyond it are kept out of the median.
        if (e <= 0.15 * s.frame.t[2]) {
            ++right[s.sideIndex];
            errors.push_back(e);
        } else {
            ++wrong;
        }
    }
    void report(benchmark::State& state)
    {
        for (size_t i = 0; i < kSides.size(); ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "side%g", static_cast<double>(kSides[i]));
            // Needs exactly one pass over the shots, since the divisor is the 16 shots of one
            // side: 12 found give 0.75. A second counted pass would push the share above 1.
            state.counters[name] = static_cast<double>(right[i]) / kFramesPerCell;
        }
        state.counters["wrong"] = wrong;
        std::sort(errors.begin(), errors.end());
        // With an even count this takes the upper of the two middle values, so four errors give
        // the one at index 2. The value -1 marks a run in which nothing was found, which 0 could
        // not be told from a perfect result.
        state.counters["median_mm"] = errors.empty() ? -1.0 : errors[errors.size() / 2];
        state.counters["ms_per_frame"] = frames ? 1000.0 * seconds / frames : 0.0;
    }
};

// The marker sensor with ID markers of 100 mm (kOurId first, or all 512),
// default parameters.
struct Ours {
    std::unique_ptr<xml::IXml> xml;
    tracking::MarkerSensor sensor;
    explicit Ours(const ts::MarkerPrintScene& scene, bool allIds = false)
    {
        std::string cos;
        // The names run from M0 while the sensor's pose map is read with keys from 1, so M0, which
        // carries kOurId, is looked up as pose 1 in BM_Ours.
        for (int k = 0; k < (allIds ? 512 : 1); ++k)
            cos += "<SensorCOS><SensorCosID>M" + std::to_string(k) + "</SensorCosID><Parameters><MarkerParameters>"
                   "<Size>" + std::to_string(scene.sideMM()) + "</Size><MatrixID>" +
                   std::to_string(k == 0 ? kOurId : k == kOurId ? 1 : k + 1) +
                   "</MatrixID></MarkerParameters></Parameters></SensorCOS>";
        const std::string text =
            "<TrackingData><Sensors><Sensor Type=\"MarkerBasedSensorSource\"><SensorID>M</SensorID>" + cos +
            "</Sensor></Sensors></TrackingData>";
        xml.reset(xml::createXml(true));
        xml->loadFromMemory(text.data(), static_cast<int>(text.size()), true);
        sensor.readConfiguration(*xml, "/TrackingData/Sensors/Sensor[1]", Path());
        // With pixel centres at whole numbers the middle of 640 columns is (640 - 1) / 2 = 319.5,
        // and of 480 rows 239.5. BM_Aruco builds its camera matrix from the same values, so both
        // translations can be compared with one truth.
        sensor.setCamera(MobileCamera(scene.focal(), scene.focal(), 319.5f, 239.5f, 640, 480));
    }
};

// Only processFrame lies between the two clock readings; making the frame and fetching the poses
// are left to the caller. The attribute keeps the measured call in a function of its own.
__attribute__((noinline)) double timedMarkerStep(tracking::MarkerSensor& sensor, Frame& frame)
{
    const double t0 = threadSeconds();
    sensor.processFrame(&frame);
    return threadSeconds() - t0;
}

void BM_Ours(benchmark::State& state, size_t blur)
{
    Data& d = data();
    if (!d.valid()) {
        state.SkipWithError("OpenCV sample pictures (opencv-doc) not installed");
        return;
    }
    // Fetched before the loop, as the first call for a blur level renders all its shots.
    const std::vector<Shot>& shots = d.frames(Print::Ours, blur);
    Tally tally;
    // Results and time are taken from the first pass only, which keeps the shares in Tally::report
    // within 0 to 1. The blur cases are registered with a single iteration.
    bool first = true;
    for (auto _ : state) {
        // A new sensor and a reset random generator make a pass independent of what ran before it.
        // Within the pass the sensor is kept, so it sees the shots one after another.
        Ours ours(*d.scene);
        seedSharedRandom(1);
        const double before = tally.seconds;
        for (const Shot& s : shots) {
            Frame frame;
            // The frame gets a clone because the cached shots outlive this pass.
            graphics::Image* image = new graphics::Image(s.frame.image.clone());
            image->setOriginIsUpperLeft(true);
            frame.setTrackingImage(image);
            const double dt = timedMarkerStep(ours.sensor, frame);
            if (first) {
                tally.seconds += dt;
                std::map<int, math::FMatrix> poses;
                ours.sensor.getPoses(poses);
                // Our camera frame has y up and looks along -z.
                if (poses.count(1)) {
                    const math::FMatrix& P = poses[1];
                    // Turning y and z round gives the OpenCV camera: (10, 20, -500) becomes (10,
                    // -20, 500). Tally::add needs the positive depth for its limit.
                    const double t[3] = {P(0, 3), -P(1, 3), -P(2, 3)};
                    // This sensor knows one ID, so there can be no report of another marker.
                    tally.add(s, t, false);
                } else {
                    tally.add(s, nullptr, false);
                }
            }
            frame.release();
        }
        first = false;
        // The time is in seconds and covers this pass alone; the floor keeps it above zero when
        // nothing was added.
        state.SetIterationTime(std::max(tally.seconds - before, 1e-9));
    }
    tally.report(state);
}

void BM_Aruco(benchmark::State& state, size_t blur, bool refine)
{
    Data& d = data();
    if (!d.valid()) {
        state.SkipWithError("OpenCV sample pictures (opencv-doc) not installed");
        return;
    }
    // threadSeconds() would miss whatever OpenCV gave to worker threads, so the detector has to
    // stay on this one.
    cv::setNumThreads(1);
    const std::vector<Shot>& shots = d.frames(Print::Aruco, blur);
    cv::Ptr<cv::aruco::Dictionary> dictionary = cv::aruco::getPredefinedDictionary(cv::aruco::DICT_6X6_250);
    cv::Ptr<cv::aruco::DetectorParameters> params = cv::aruco::DetectorParameters::create();
    params->cornerRefinementMethod = refine ? cv::aruco::CORNER_REFINE_SUBPIX : cv::aruco::CORNER_REFINE_NONE;
    const cv::Matx33d K(d.scene->focal(), 0, 319.5, 0, d.scene->focal(), 239.5, 0, 0, 1);
    Tally tally;
    bool first = true;
    for (auto _ : state) {
        const double before = tally.seconds;
        for (const Shot& s : shots) {
            const cv::Mat image = ts::imageView(s.frame.image);
            std::vector<int> ids;
            std::vector<std::vector<cv::Point2f>> corners;
            const double t0 = threadSeconds();
            cv::aruco::detectMarkers(image, dictionary, corners, ids, params);
            std::vector<cv::Vec3d> rvecs, tvecs;
            // Pose estimation is part of the timed section, as our sensor's step yields poses as
            // well. The marker side in millimetres makes the translations millimetres, and
            // noArray() stands for a lens without distortion. With no corners the call is skipped;
            // ids is then empty too, so tvecs is not indexed below.
            if (!corners.empty())
                cv::aruco::estimatePoseSingleMarkers(corners, d.scene->sideMM(), K, cv::noArray(), rvecs, tvecs);
            const double dt = threadSeconds() - t0;
            if (!first)
                continue;
            tally.seconds += dt;
            const double* found = nullptr;
            double t[3];
            bool others = false;
            for (size_t k = 0; k < ids.size(); ++k) {
                // The first detection with the right ID is the one that is scored. A second one
                // with the same ID, like any other ID, sets others.
                if (ids[k] == kArucoId && !found) {
                    t[0] = tvecs[k][0];
                    t[1] = tvecs[k][1];
                    t[2] = tvecs[k][2];
                    found = t;
                } else {
                    others = true;
                }
            }
            tally.add(s, found, others);
        }
        first = false;
        state.SetIterationTime(std::max(tally.seconds - before, 1e-9));
    }
    tally.report(state);
}

// False reports: all 512 IDs configured, frames without any marker (the
// background photo and the planar poster frames at random poses).
void BM_OursNoMarker(benchmark::State& state)
{
    Data& d = data();
    const std::string dir = ts::openCvSampleDirectory();
    if (!d.valid() || dir.empty()) {
        state.SkipWithError("OpenCV sample pictures (opencv-doc) not installed");
        return;
    }
    ts::PosterScene posters(dir + "/graf1.png", dir + "/home.jpg", 320);
    int reports = 0, frames = 0;
    for (auto _ : state) {
        Ours ours(*d.scene, true);
        seedSharedRandom(1);
        for (int k = 0; k < 100; ++k) {
            ts::PosterShot shot;
            // The widths run from 100 to 496 pixels in steps of 4, while the blur below cycles
            // through 0, 0.5, 1, 1.5 and 2.
            shot.widthPx = 100.f + 4.f * k;
            shot.blurSigma = 0.5f * (k % 5);
            const ts::PosterFrame poster = posters.render(shot, 9000u + k);
            Frame frame;
            graphics::Image* image = new graphics::Image(poster.image.clone());
            image->setOriginIsUpperLeft(true);
            frame.setTrackingImage(image);
            ours.sensor.processFrame(&frame);
            std::map<int, math::FMatrix> poses;
            ours.sensor.getPoses(poses);
            // There is no marker in these frames, so any pose is a false one. The map has one
            // entry per COS, so an ID counts at most once per frame.
            reports += static_cast<int>(poses.size());
            ++frames;
            frame.release();
        }
        // A fixed value, as this case is about the counters; its displayed time measures nothing.
        state.SetIterationTime(1.0);
    }
    state.counters["false_reports"] = reports;
    state.counters["frames"] = frames;
}


// Real photos without markers (opencv-doc), grey, resized to the frame size
// and lightly noised; the same frames for every detector.
const std::vector<cv::Mat>& markerFreePhotos(int w, int h)
{
    static std::map<std::pair<int, int>, std::vector<cv::Mat>> cache;
    std::vector<cv::Mat>& out = cache[std::make_pair(w, h)];
    // An empty list is not remembered as a failure: if no photo could be read, the next call tries
    // again.
    if (!out.empty())
        return out;
    const std::string dir = ts::openCvSampleDirectory();
    if (dir.empty())
        return out;
    // One generator runs through all the photos, so the noise of a photo depends on those read
    // before it. The fixed seed repeats it from run to run.
    cv::RNG rng(77);
    for (const char* name : {"home.jpg", "building.jpg", "fruits.jpg", "baboon.jpg", "leuvenA.jpg", "messi5.jpg",
                             "graf1.png", "box_in_scene.png", "starry_night.jpg", "aero3.jpg"}) {
        const cv::Mat photo = cv::imread(dir + "/" + name, cv::IMREAD_GRAYSCALE);
        // A missing picture is left out, so the list can be shorter than the names above. Callers
        // divide by its size and skip the case when it is empty.
        if (photo.empty())
            continue;
        cv::Mat frame;
        // Width and height are scaled separately, so the picture's aspect ratio is not kept.
        cv::resize(photo, frame, cv::Size(w, h), 0, 0, cv::INTER_AREA);
        // Signed, because noise around zero is negative about half of the time and an 8-bit
        // unsigned image would cut that half off.
        cv::Mat noise(frame.size(), CV_16SC1);
        rng.fill(noise, cv::RNG::NORMAL, 0, 3);
        cv::Mat noisy;
        // The inputs differ in type, so cv::add must be told the output type. The sum saturates:
        // 254 + 5 becomes 255 and does not wrap round.
        cv::add(frame, noise, noisy, cv::noArray(), CV_8UC1);
        // A cv::Mat copy shares its pixels. This is sound only because noisy is declared anew for
        // each photo.
        out.push_back(noisy);
    }
    return out;
}

// Processor time per marker-free photo (the time shown is per frame);
// "reports" counts any marker found.
void BM_PhotosOurs(benchmark::State& state, int w, int h, bool robust)
{
    Data& d = data();
    const std::vector<cv::Mat>& photos = markerFreePhotos(w, h);
    if (!d.valid() || photos.empty()) {
        state.SkipWithError("OpenCV sample pictures (opencv-doc) not installed");
        return;
    }
    Ours ours(*d.scene);
    // The sensor starts with the default configuration and reads a second one over it, for the
    // same ID and size but with the fast quality.
    if (!robust) {
        const std::string text = "<TrackingData><Sensors><Sensor Type=\"MarkerBasedSensorSource\"><SensorID>M</SensorID>"
                                 "<Parameters><MarkerTrackingParameters><TrackingQuality>fast</TrackingQuality>"
                                 "</MarkerTrackingParameters></Parameters><SensorCOS><SensorCosID>M0</SensorCosID>"
                                 "<Parameters><MarkerParameters><Size>100</Size><MatrixID>17</MatrixID>"
                                 "</MarkerParameters></Parameters></SensorCOS></Sensor></Sensors></TrackingData>";
        std::unique_ptr<xml::IXml> xml(xml::createXml(true));
        xml->loadFromMemory(text.data(), static_cast<int>(text.size()), true);
        ours.sensor.readConfiguration(*xml, "/TrackingData/Sensors/Sensor[1]", Path());
    }
    // Replaces the 640 x 480 camera set by the constructor. The principal point follows the size,
    // 639.5 for a width of 1280, while the focal length stays the same.
    ours.sensor.setCamera(MobileCamera(d.scene->focal(), d.scene->focal(), 0.5f * (w - 1), 0.5f * (h - 1), w, h));
    seedSharedRandom(1);
    double seconds = 0.0;
    int frames = 0, reports = 0;
    for (auto _ : state) {
        const double before = seconds;
        for (const cv::Mat& photo : photos) {
            Frame frame;
            graphics::Image* image = new graphics::Image(photo.data, w, h, static_cast<int>(photo.step), common::ECF_GRAY8, 0);
            image->setOriginIsUpperLeft(true);
            frame.setTrackingImage(image);
            seconds += timedMarkerStep(ours.sensor, frame);
            std::map<int, math::FMatrix> poses;
            ours.sensor.getPoses(poses);
            reports += static_cast<int>(poses.size());
            ++frames;
            frame.release();
        }
        // Divided by the number of photos so that the displayed time is per frame: 50 ms for ten
        // photos show as 5 ms.
        state.SetIterationTime(std::max((seconds - before) / static_cast<double>(photos.size()), 1e-9));
    }
    state.counters["ms_per_frame"] = 1000.0 * seconds / frames;
    // Summed over all iterations, so one photo with a steady false marker adds one per pass, 20 in
    // a registered run.
    state.counters["reports"] = reports;
}

// Times detectMarkers alone, without pose estimation, and counts each returned ID as a report.
// Only the photos are needed, so data() is not touched.
void BM_PhotosAruco(benchmark::State& state, int w, int h)
{
    const std::vector<cv::Mat>& photos = markerFreePhotos(w, h);
    if (photos.empty()) {
        state.SkipWithError("OpenCV sample pictures (opencv-doc) not installed");
        return;
    }
    cv::setNumThreads(1);
    cv::Ptr<cv::aruco::Dictionary> dictionary = cv::aruco::getPredefinedDictionary(cv::aruco::DICT_6X6_250);
    cv::Ptr<cv::aruco::DetectorParameters> params = cv::aruco::DetectorParameters::create();
    double seconds = 0.0;
    int frames = 0, reports = 0;
    for (auto _ : state) {
        const double before = seconds;
        for (const cv::Mat& photo : photos) {
            std::vector<int> ids;
            std::vector<std::vector<cv::Point2f>> corners;
            const double t0 = threadSeconds();
            cv::aruco::detectMarkers(photo, dictionary, corners, ids, params);
            seconds += threadSeconds() - t0;
            reports += static_cast<int>(ids.size());
            ++frames;
        }
        state.SetIterationTime(std::max((seconds - before) / static_cast<double>(photos.size()), 1e-9));
    }
    state.counters["ms_per_frame"] = 1000.0 * seconds / frames;
    state.counters["reports"] = reports;
}

// The variable exists for its initialiser, which registers the cases during static initialisation.
const int registered = [] {
    benchmark::RegisterBenchmark("MarkerDetection/noMarker/OursAll512", BM_OursNoMarker)
        ->Iterations(1)
        ->UseManualTime();
    for (const std::pair<int, int>& size : {std::make_pair(640, 480), std::make_pair(1280, 720)}) {
        // Copied into locals so that the lambdas can capture them by value; they run long after
        // this loop has ended.
        const int w = size.first, h = size.second;
        const std::string base = "MarkerDetection/photos" + std::to_string(w) + "x" + std::to_string(h) + "/";
        benchmark::RegisterBenchmark((base + "OursRobust").c_str(),
                                     [w, h](benchmark::State& s) { BM_PhotosOurs(s, w, h, true); })
            ->Iterations(20)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((base + "OursFast").c_str(),
                                     [w, h](benchmark::State& s) { BM_PhotosOurs(s, w, h, false); })
            ->Iterations(20)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((base + "Aruco").c_str(), [w, h](benchmark::State& s) { BM_PhotosAruco(s, w, h); })
            ->Iterations(20)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    for (size_t b = 0; b < kBlurs.size(); ++b) {
        char name[64];
        // %g drops trailing zeros, which gives names such as blur0 and blur1.5.
        std::snprintf(name, sizeof name, "MarkerDetection/blur%g/", static_cast<double>(kBlurs[b]));
        const std::string base = name;
        benchmark::RegisterBenchmark((base + "Ours").c_str(), [b](benchmark::State& s) { BM_Ours(s, b); })
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((base + "Aruco").c_str(), [b](benchmark::State& s) { BM_Aruco(s, b, false); })
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((base + "ArucoSubpix").c_str(),
                                     [b](benchmark::State& s) { BM_Aruco(s, b, true); })
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    return 0;
}();

}  // namespace
#endif
