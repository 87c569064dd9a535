// The 3D feature-map sensor's frame step on 640 x 480 frames the engine
// renders (a textured plane with boxes, tests/support/SlamSceneGenerator).
// The map: features of the first path frame placed on the surfaces by ray
// casting (world coordinates); the frames: 30 further path frames.
//
// Ours: NaturalFeature3DSensor::processFrame, separately for detection (the
// first frame of a freshly configured sensor: features detected, matched
// against the whole map, robust pose) and for tracking (every following
// frame: features tracked, correspondences carried, pose refined).
// Peer (OpenCV, when installed, one thread): ORB (500 features, 4 levels at
// 1.5) on the frame, brute-force Hamming k-NN with the ratio test against
// the ORB descriptors of the same keyframe's features on the same surfaces,
// solvePnPRansac (3 pixels, 100 iterations) and an iterative solvePnP on the
// inliers.
//
// Counters: median_ms, p95_ms, rot_deg and trans_mm (mean pose error against
// the truth), tracked (share of frames with a pose).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <Eigen/Dense>

#include "Common/Files/FileReader.h"
#include "Common/Files/FileSystem.h"
#include "Common/Xml/Xml.h"
#include "Tracking/Features/FeatureExtractor.h"
#include "Tracking/Features/FeatureMapFile.h"
#include "Tracking/SLAM/Sensors/NaturalFeature3DSensor.h"
#include "tests/support/SlamSceneGenerator.h"

#ifdef TRELVO_BENCH_WITH_OPENCV
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>
#endif

using namespace trelvo;
using namespace trelvo::tracking;
using namespace trelvo::testsupport;

namespace {

// Measures a 3D feature sensor, and an ORB pipeline where OpenCV is present, on one shared set of
// rendered frames with known poses. fixture() builds the keyframe, the saved map and the frames
// once for all benchmarks. Each benchmark checks ok, steps through the frames, hands the time and
// the pose (null when there is none) to Stats, and has Stats write the counters after the loop.
// frames[i] and truth[i] must stay aligned, since the errors are computed by that index.
constexpr int kFrames = 30;

// The floats are stored row by row, while Eigen stores columns first by default, so a plain memory
// copy would give the transpose.
Eigen::Matrix4d toEigen(const float* m)
{
    Eigen::Matrix4d e;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            e(r, c) = m[4 * r + c];
    return e;
}

// Adds to rot and trans rather than setting them, so the caller starts them at zero and divides by
// the number of poses. Both matrices map world to camera: the position error is the distance
// between the camera centres, -R^T t, not between the translation columns.
void poseError(const Eigen::Matrix4d& a, const Eigen::Matrix4d& b, double& rot, double& trans)
{
    const Eigen::Matrix3d d = a.topLeftCorner<3, 3>() * b.topLeftCorner<3, 3>().transpose();
    // The angle of the relative rotation follows from its trace, cos = (trace - 1) / 2: trace 3
    // gives 0 degrees, trace 1 gives 90. Rounding can push the cosine just past 1, where acos
    // returns NaN, hence the clamp.
    rot += std::acos(std::max(-1.0, std::min(1.0, (d.trace() - 1.0) / 2.0))) * 57.29577951308232;
    const Eigen::Vector3d ca = -a.topLeftCorner<3, 3>().transpose() * a.topRightCorner<3, 1>();
    const Eigen::Vector3d cb = -b.topLeftCorner<3, 3>().transpose() * b.topRightCorner<3, 1>();
    trans += (ca - cb).norm();
}

// Owns everything the benchmarks share. The constructor returns early when a step fails and leaves
// ok false, so ok must be checked before frames, truth or sensor() are used.
struct Fixture {
    std::unique_ptr<SlamSceneGenerator> scene;
    std::vector<graphics::Image> frames;
    std::vector<Eigen::Matrix4d> truth;
    std::string folder;
    std::unique_ptr<xml::IXml> configuration;
    MobileCamera camera;
    graphics::Image keyframe;
    float keyPose[16];
    bool ok = false;

    Fixture()
    {
        SlamSceneOptions options;
        // Pose 0 is the keyframe and poses 1 to kFrames are the test frames, so frames[0] holds
        // pose 1.
        options.frames = kFrames + 1;
        scene.reset(new SlamSceneGenerator(options));
        if (!scene->ready())
            return;
        camera = scene->camera();
        scene->pathPose(0, keyPose);
        if (!scene->render(keyPose, keyframe))
            return;
        // The map: the keyframe's features on the rendered surfaces.
        FeatureExtractor extractor(3, 0);
        FeatureContainer<Feature2D> found(3, 2000);
        extractor.extractFeatures(keyframe, found, 1500, 1, 0.0f, nullptr, false);
        UniqueFeatureContainer<Feature3D> map(3, 2000);
        for (const Feature2D& f : found) {
            float world[3], depth;
            if (!scene->castRay(keyPose, f.x, f.y, world, &depth))
                continue;
            auto added = map.add();
            if (added == map.end())
                break;
            added->second.resetFrom(f);
            added->second.x = world[0];
            added->second.y = world[1];
            added->second.z = world[2];
        }
        char name[] = "/tmp/trelvo-bench-ml3d-XXXXXX";
        if (!mkdtemp(name))
            return;
        // Set once the directory exists, because the destructor deletes the folder named here. An
        // early return further down still ends in a constructed object, so the folder is removed
        // in that case too.
        folder = name;
        if (!saveFeatureMap3D(map, createSimpleFileWriter(Path::fromUTF8((folder + "/map0.f3b").c_str()))))
            return;
        // The Map element must name the file saved above; its folder is supplied by sensor() when
        // it reads this configuration.
        const std::string text =
            "<TrackingData><Sensors><Sensor Type=\"FeatureBasedSensorSource\" Subtype=\"ML3D\"><SensorID>S</SensorID>"
            "<Parameters/><SensorCOS><SensorCosID>Map</SensorCosID><Parameters><Map>map0.f3b</Map>"
            "</Parameters></SensorCOS></Sensor></Sensors></TrackingData>";
        configuration.reset(xml::createXml(true));
        if (!configuration->loadFromMemory(text.c_str(), static_cast<int>(text.size()), true))
            return;
        for (int k = 1; k <= kFrames; ++k) {
            float pose[16];
            scene->pathPose(k, pose);
            truth.push_back(toEigen(pose));
            frames.emplace_back();
            if (!scene->render(pose, frames.back()))
                return;
        }
        ok = true;
    }
    ~Fixture()
    {
        if (!folder.empty())
            common::removeDirectory(Path::fromUTF8(folder.c_str()));
    }

    // Builds a sensor with no tracking history from the parsed configuration and the saved map;
    // the result is null when the configuration cannot be read. Making a new one is how the
    // benchmarks force detection.
    std::unique_ptr<NaturalFeature3DSensor> sensor() const
    {
        std::unique_ptr<NaturalFeature3DSensor> s(new NaturalFeature3DSensor());
        if (!s->readConfiguration(*configuration, "/TrackingData/Sensors/Sensor", Path::fromUTF8(folder.c_str())))
            return nullptr;
        s->setCamera(camera);
        // The map stays as loaded, so that every pass sees the same work.
        s->sensorCommand("disableTriangulation", "");
        return s;
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

// Collects one time per counted frame, with or without a pose, while rot and trans sum over
// tracked frames alone. A lost frame thus lowers the tracked share without altering the mean
// errors.
struct Stats {
    std::vector<double> times;
    double rot = 0, trans = 0;
    long frames = 0, tracked = 0;

    void add(double ms, const math::FMatrix* pose, const Eigen::Matrix4d& truth)
    {
        times.push_back(ms);
        ++frames;
        if (!pose)
            return;
        ++tracked;
        poseError(toEigen(pose->data), truth, rot, trans);
    }
    void report(benchmark::State& state)
    {
        if (times.empty())
            return;
        // Sorting in place makes the percentiles plain index reads. With 60 times the median is
        // times[30], the upper of the two middle values, and p95 is times[57]. The empty case has
        // returned above, so size() - 1 cannot wrap round.
        std::sort(times.begin(), times.end());
        state.counters["median_ms"] = times[times.size() / 2];
        state.counters["p95_ms"] = times[std::min(times.size() - 1, times.size() * 95 / 100)];
        state.counters["tracked"] = static_cast<double>(tracked) / frames;
        state.counters["rot_deg"] = tracked ? rot / tracked : -1;
        state.counters["trans_mm"] = tracked ? trans / tracked : -1;
    }
};

// Times processFrame alone with its own steady clock: wrapping the image as a frame comes before
// t0 and reading the pose comes after t1. The pose is meaningful when tracked comes back true.
double stepSensor(NaturalFeature3DSensor& sensor, const graphics::Image& image, double timestamp, math::FMatrix& pose,
                  bool& tracked)
{
    SceneFrame frame(image, timestamp);
    const auto t0 = std::chrono::steady_clock::now();
    sensor.processFrame(&frame.frame);
    const auto t1 = std::chrono::steady_clock::now();
    tracked = sensor.getPose(1, pose);
    return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

void BM_Trelvo3DSensorDetection(benchmark::State& state)
{
    Fixture& f = fixture();
    if (!f.ok) {
        state.SkipWithError("scene not rendered");
        return;
    }
    Stats stats;
    int k = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A new sensor per iteration has nothing to carry over from the previous frame, so
        // processFrame has to detect. Loading it is kept out of the benchmark's time.
        std::unique_ptr<NaturalFeature3DSensor> sensor = f.sensor();
        const size_t i = static_cast<size_t>(k++ % kFrames);
        state.ResumeTiming();
        math::FMatrix pose;
        bool tracked = false;
        const double ms = stepSensor(*sensor, f.frames[i], 1.0 + static_cast<double>(k), pose, tracked);
        state.PauseTiming();
        stats.add(ms, tracked ? &pose : nullptr, f.truth[i]);
        sensor.reset();
        state.ResumeTiming();
    }
    stats.report(state);
}
BENCHMARK(BM_Trelvo3DSensorDetection)->Unit(benchmark::kMillisecond)->Iterations(60);

void BM_Trelvo3DSensorTracking(benchmark::State& state)
{
    Fixture& f = fixture();
    if (!f.ok) {
        state.SkipWithError("scene not rendered");
        return;
    }
    Stats stats;
    std::unique_ptr<NaturalFeature3DSensor> sensor;
    int k = 0;
    double timestamp = 1.0;
    for (auto _ : state) {
        const size_t i = static_cast<size_t>(k++ % kFrames);
        math::FMatrix pose;
        bool tracked = false;
        if (i == 0) {
            // A new pass: detection on the first frame, not counted.
            state.PauseTiming();
            sensor = f.sensor();
            stepSensor(*sensor, f.frames[0], timestamp += 1.0, pose, tracked);
            state.ResumeTiming();
            continue;
        }
        const double ms = stepSensor(*sensor, f.frames[i], timestamp += 1.0, pose, tracked);
        stats.add(ms, tracked ? &pose : nullptr, f.truth[i]);
    }
    stats.report(state);
}
// Five passes of 30 frames; the first frame of each is not given to Stats, which leaves 145 times.
BENCHMARK(BM_Trelvo3DSensorTracking)->Unit(benchmark::kMillisecond)->Iterations(5 * kFrames);

#ifdef TRELVO_BENCH_WITH_OPENCV

cv::Mat viewOf(const graphics::Image& image)
{
    return cv::Mat(image.getHeight(), image.getWidth(), CV_8UC1, const_cast<unsigned char*>(image.getData()),
                   static_cast<size_t>(image.getStride()));
}

void BM_OpenCV_OrbBFMatcherSolvePnPRansac(benchmark::State& state)
{
    Fixture& f = fixture();
    if (!f.ok) {
        state.SkipWithError("scene not rendered");
        return;
    }
    cv::setNumThreads(1);
    cv::Ptr<cv::ORB> orb = cv::ORB::create(500, 1.5f, 4);
    // Frames are stored bottom row first: OpenCV sees them upside down, so
    // its row v is the SDK's; a point (u, v) is (u, 2 cy - v) in OpenCV's
    // y-down camera, whose axes are the SDK camera's times diag(1, -1, -1).
    const double fx = f.camera.getFx() < 0 ? -f.camera.getFx() : f.camera.getFx();
    // Mirroring with 2 cy - v turns about the principal point: with cy = 240, row 100 becomes 380
    // and row 240 stays, so K keeps cy unchanged.
    const double cx = f.camera.getCx(), cy = f.camera.getCy();
    const cv::Mat K = (cv::Mat_<double>(3, 3) << fx, 0, cx, 0, fx, cy, 0, 0, 1);
    std::vector<cv::KeyPoint> keyPoints;
    cv::Mat keyDescriptors;
    orb->detectAndCompute(viewOf(f.keyframe), cv::noArray(), keyPoints, keyDescriptors);
    std::vector<cv::Point3f> mapPoints;
    cv::Mat mapDescriptors;
    for (size_t i = 0; i < keyPoints.size(); ++i) {
        float world[3], depth;
        // The keypoint's row goes in unmirrored because castRay works in the SDK's rows. A
        // keypoint without a surface is dropped from both lists, so that row j of mapDescriptors
        // still belongs to mapPoints[j].
        if (!f.scene->castRay(f.keyPose, keyPoints[i].pt.x, keyPoints[i].pt.y, world, &depth))
            continue;
        mapPoints.emplace_back(world[0], world[1], world[2]);
        mapDescriptors.push_back(keyDescriptors.row(static_cast<int>(i)));
    }
    cv::BFMatcher matcher(cv::NORM_HAMMING);
    Stats stats;
    int k = 0;
    for (auto _ : state) {
        const size_t i = static_cast<size_t>(k++ % kFrames);
        const auto t0 = std::chrono::steady_clock::now();
        std::vector<cv::KeyPoint> points;
        cv::Mat descriptors;
        orb->detectAndCompute(viewOf(f.frames[i]), cv::noArray(), points, descriptors);
        std::vector<std::vector<cv::DMatch>> knn;
        if (!descriptors.empty())
            matcher.knnMatch(descriptors, mapDescriptors, knn, 2);
        std::vector<cv::Point3f> object;
        std::vector<cv::Point2f> image;
        for (const auto& m : knn) {
            // Accepts a match whose nearest distance is clearly below the second: 30 against 40
            // passes (30 < 32), 33 against 40 does not. With fewer than two neighbours there is
            // nothing to compare.
            if (m.size() == 2 && m[0].distance < 0.8f * m[1].distance) {
                object.push_back(mapPoints[static_cast<size_t>(m[0].trainIdx)]);
                const cv::Point2f p = points[static_cast<size_t>(m[0].queryIdx)].pt;
                image.emplace_back(p.x, static_cast<float>(2 * cy) - p.y);
            }
        }
        cv::Mat rvec, tvec;
        std::vector<int> inliers;
        bool solved = object.size() >= 6 &&
                      cv::solvePnPRansac(object, image, K, cv::noArray(), rvec, tvec, false, 100, 3.0f, 0.99, inliers);
        if (solved && inliers.size() >= 6) {
            std::vector<cv::Point3f> o;
            std::vector<cv::Point2f> p;
            for (int j : inliers) {
                o.push_back(object[static_cast<size_t>(j)]);
                p.push_back(image[static_cast<size_t>(j)]);
            }
            // The argument true makes the solver start from the RANSAC pose in rvec and tvec and
            // refine it on the inliers alone. With fewer than six inliers this step is skipped and
            // the RANSAC pose stands.
            solved = cv::solvePnP(o, p, K, cv::noArray(), rvec, tvec, true, cv::SOLVEPNP_ITERATIVE);
        }
        const auto t1 = std::chrono::steady_clock::now();
        const double ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
        state.PauseTiming();
        if (solved) {
            cv::Mat R;
            cv::Rodrigues(rvec, R);
            math::FMatrix pose(4, 4);
            pose.setDiagonal(1.0f);
            // Negating rows 1 and 2 of R and t turns OpenCV's camera axes into the SDK's. The
            // world axes are the same on both sides, so the columns stay as they are and the pose
            // can be compared with truth directly.
            const double flip[3] = {1, -1, -1};
            for (int r = 0; r < 3; ++r) {
                for (int c = 0; c < 3; ++c)
                    pose(r, c) = static_cast<float>(flip[r] * R.at<double>(r, c));
                pose(r, 3) = static_cast<float>(flip[r] * tvec.at<double>(r));
            }
            stats.add(ms, &pose, f.truth[i]);
        } else {
            stats.add(ms, nullptr, f.truth[i]);
        }
        state.ResumeTiming();
    }
    stats.report(state);
}
BENCHMARK(BM_OpenCV_OrbBFMatcherSolvePnPRansac)->Unit(benchmark::kMillisecond)->Iterations(60);

#endif

}  // namespace
