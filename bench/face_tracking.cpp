// Face tracking per frame.
//
// Face detection on a 640 x 480 grey frame holding OpenCV's sample photo of
// a football player (Debian's opencv-doc): ours is the kit face detector (the
// layer's profile engine, then its front engine, each an OpenCV cascade, and
// the conversion into face records); the peers call OpenCV's cascade detector
// directly with the same parameters: the frontal cascade alone (what a user
// would write) and profile then frontal (the same output as ours).
//
// The forest estimator on a 640 x 480 depth frame of a sphere head (2 trees
// of 7 x 7 leaves, face rectangle around the head), and the depth frame's
// update (cut-off, invalid mask, two integral images) against OpenCV's
// cv::compare / cv::integral computing the same float integrals.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <sys/stat.h>

#include <cmath>
#include <memory>
#include <string>

#include "Common/Types/Frame.h"
#include "Tracking/Face/DepthFrame.h"
#include "Tracking/Face/FaceDetectorWin32.h"
#include "Tracking/Face/ForestHeadPoseEstimator.h"
#include "tests/support/FaceForestFiles.h"

using namespace trelvo;
using namespace trelvo::tracking::face;
namespace ts = trelvo::testsupport;

namespace {

const char PHOTO[] = "/usr/share/doc/opencv-doc/examples/data/messi5.jpg";
const char CASCADES[] = "/usr/share/opencv4/haarcascades/";

// The photo in a grey 640 x 480 frame; empty when it is not installed.
const cv::Mat& cameraFrame()
{
    static cv::Mat frame = [] {
        cv::Mat out;
        const cv::Mat photo = cv::imread(PHOTO, cv::IMREAD_GRAYSCALE);
        if (photo.empty())
            return out;
        out = cv::Mat(480, 640, CV_8UC1, cv::Scalar(128));
        photo.copyTo(out(cv::Rect(46, 69, photo.cols, photo.rows)));
        return out;
    }();
    return frame;
}

void BM_FaceDetection_Ours(benchmark::State& state)
{
    const cv::Mat& frame = cameraFrame();
    if (frame.empty()) {
        state.SkipWithError("opencv-doc's sample photos are not installed");
        return;
    }
    FaceDetectorWin32 detector;
    size_t found = 0;
    for (auto _ : state) {
        std::vector<Face> faces;
        detector.detectInImage(frame.data, frame.cols, frame.rows, faces);
        found = faces.size();
        benchmark::DoNotOptimize(faces.data());
    }
    state.counters["faces"] = static_cast<double>(found);
}
BENCHMARK(BM_FaceDetection_Ours)->Unit(benchmark::kMillisecond);

void detectDirect(benchmark::State& state, bool profileFirst)
{
    const cv::Mat& frame = cameraFrame();
    cv::CascadeClassifier front(std::string(CASCADES) + "haarcascade_frontalface_alt.xml");
    cv::CascadeClassifier profile(std::string(CASCADES) + "haarcascade_profileface.xml");
    if (frame.empty() || front.empty() || profile.empty()) {
        state.SkipWithError("opencv-doc or opencv-data is not installed");
        return;
    }
    const int smallest = std::max(20, std::min(frame.cols, frame.rows) / 20);
    size_t found = 0;
    for (auto _ : state) {
        cv::Mat equalised;
        cv::equalizeHist(frame, equalised);
        std::vector<cv::Rect> faces;
        if (profileFirst)
            profile.detectMultiScale(equalised, faces, 1.1, 5, 0, cv::Size(smallest, smallest));
        if (faces.empty())
            front.detectMultiScale(equalised, faces, 1.1, 5, 0, cv::Size(smallest, smallest));
        found = faces.size();
        benchmark::DoNotOptimize(faces.data());
    }
    state.counters["faces"] = static_cast<double>(found);
}

void BM_FaceDetection_OpenCVFront(benchmark::State& state)
{
    detectDirect(state, false);
}
BENCHMARK(BM_FaceDetection_OpenCVFront)->Unit(benchmark::kMillisecond);

void BM_FaceDetection_OpenCVProfileThenFront(benchmark::State& state)
{
    detectDirect(state, true);
}
BENCHMARK(BM_FaceDetection_OpenCVProfileThenFront)->Unit(benchmark::kMillisecond);

const float HEAD[3] = {20.0f, -10.0f, 800.0f};
const float RADIUS = 90.0f;

// A sphere head in front of nothing, depths along the optical axis.
graphics::Image sphereDepth()
{
    graphics::Image image = ts::depthImage(640, 480, 0);
    for (int r = 0; r < 480; ++r) {
        uint16_t* row = reinterpret_cast<uint16_t*>(image.getData() + r * image.getStride());
        for (int c = 0; c < 640; ++c) {
            // Ray through the pixel, intersected with the sphere.
            const double dx = (c - 1 - 319.5) / 525.0, dy = (r - 1 - 239.5) / 525.0;
            const double a = dx * dx + dy * dy + 1.0;
            const double b = -2.0 * (dx * HEAD[0] + dy * HEAD[1] + HEAD[2]);
            const double cc = HEAD[0] * HEAD[0] + HEAD[1] * HEAD[1] + HEAD[2] * HEAD[2] - RADIUS * RADIUS;
            const double disc = b * b - 4.0 * a * cc;
            if (disc >= 0.0)
                row[c] = static_cast<uint16_t>(std::lround((-b - std::sqrt(disc)) / (2.0 * a)));
        }
    }
    return image;
}

void BM_ForestEstimator_DepthFrame(benchmark::State& state)
{
    ts::ForestFolder folder;
    const float angles[3] = {5.0f, -10.0f, 20.0f};
    folder.writeForest({ts::treeText(ts::sphereTree(24, RADIUS, angles)),
                        ts::treeText(ts::sphereTree(24, RADIUS, angles))},
                       24, 24);
    std::shared_ptr<trelvo::tracking::IHeadPoseEstimator> estimator =
        createForestHeadPoseEstimator(Path::fromUTF8(folder.path.c_str()));
    if (!estimator) {
        state.SkipWithError("forest did not load");
        return;
    }
    Frame frame;
    frame.addConvertedImage(common::ECF_D16, 1, new graphics::Image(sphereDepth()));
    const float u = 320.5f + 525.0f * HEAD[0] / HEAD[2], v = 240.5f + 525.0f * HEAD[1] / HEAD[2];
    const float half = 1.25f * 525.0f * RADIUS / (HEAD[2] - RADIUS);
    const Face::Bounds rect{(u - half) / 640.0f, (v - half) / 480.0f, 2.0f * half / 640.0f, 2.0f * half / 480.0f};
    double error = 0.0;
    for (auto _ : state) {
        trelvo::tracking::HeadPoses poses;
        estimator->estimate(rect, &frame, poses);
        if (poses.count(1))
            error = std::hypot(poses[1](0, 3) - HEAD[0], -poses[1](1, 3) - HEAD[1], -poses[1](2, 3) - HEAD[2]);
        else
            error = -1.0;
    }
    frame.release();
    state.counters["centre_error_mm"] = error;
}
BENCHMARK(BM_ForestEstimator_DepthFrame)->Unit(benchmark::kMillisecond);

void BM_DepthFrameUpdate_Ours(benchmark::State& state)
{
    const graphics::Image image = sphereDepth();
    DepthFrame frame;
    for (auto _ : state) {
        frame.update(image, 1500.0f);
        benchmark::DoNotOptimize(frame.getInvalidIntegral().data());
    }
}
BENCHMARK(BM_DepthFrameUpdate_Ours)->Unit(benchmark::kMicrosecond);

void BM_DepthFrameUpdate_OpenCV(benchmark::State& state)
{
    const graphics::Image image = sphereDepth();
    const cv::Mat depth16(480, 640, CV_16UC1, const_cast<unsigned char*>(image.getData()),
                          static_cast<size_t>(image.getStride()));
    cv::Mat depth, far, invalid, depthIntegral, invalidIntegral;
    for (auto _ : state) {
        depth16.convertTo(depth, CV_32F);
        cv::compare(depth, 1500.0, far, cv::CMP_GE);
        depth.setTo(0.0f, far);
        cv::compare(depth, 50.0, invalid, cv::CMP_LT);
        invalid.convertTo(invalid, CV_32F, 1.0 / 255.0);
        cv::integral(depth, depthIntegral, CV_32F);
        cv::integral(invalid, invalidIntegral, CV_32F);
        benchmark::DoNotOptimize(invalidIntegral.data);
    }
}
BENCHMARK(BM_DepthFrameUpdate_OpenCV)->Unit(benchmark::kMicrosecond);

}  // namespace
