// The RGB-D head reconstruction on the CPU back-end, at 640 x 480 depth.
//
// Frame step: one generation frame of the model generator (bilateral filter,
// back-projection, frame mesh rendered and read back, head selection, ICP,
// model maps rendered and read back, fusion, sphere cells and model mesh)
// on depth frames the engine renders of a head turning in front of the
// camera. OpenCV's KinectFusion, the obvious peer, is left out of Debian's
// build (non-free); the peer is what a user assembles from OpenCV instead:
// the same bilateral filter, then the rgbd module's frame preparation
// (vertices, normals, pyramids) and ICP odometry against the last frame. It
// fuses nothing, so it does less than ours.
//
// ICP update: the three-level point-to-plane ICP between the current frame's
// maps and the model maps of the same generation frame, from the identity;
// the peer is OpenCV's ICPOdometry between the two depth frames with the
// same levels and iteration counts.
//
// The counter "threads" is the CPU back-end's pool size (TRELVO_FACE_THREADS).
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/core/ocl.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/rgbd.hpp>

#include <memory>
#include <vector>

#include "Common/Types/Frame.h"
#include "Tracking/Face/FaceReconstructingModelGenerator.h"
#include "Tracking/Face/HeadReconstructor.h"
#include "Tracking/Face/frame/OffscreenMapRenderer.h"
#include "Tracking/Face/gpu/GpuRuntime.h"
#include "Tracking/Face/icp/ICPPoseTracker.h"
#include "platform/egl/EglContext.h"
#include "tests/support/HeadDepthRenderer.h"

using namespace trelvo;
using namespace trelvo::tracking::face;
namespace ts = trelvo::testsupport;

namespace {

const float RADIUS = 90.0f;
const int FRAMES = 12;

struct Scene {
    std::vector<graphics::Image> depth;
    platform::egl::PbufferContext context;
    bool ok = false;

    Scene()
    {
        {
            ts::HeadDepthRenderer renderer;
            if (!renderer.init())
                return;
            for (int i = 0; i < FRAMES; ++i) {
                const float centre[3] = {1.0f * i, 0.0f, 800.0f};
                const float yaw = 2.0f * (i < FRAMES / 2 ? i : FRAMES - i);
                depth.push_back(renderer.render(centre, RADIUS, yaw));
            }
        }
        platform::egl::PbufferRequest request;
        request.width = 640;
        request.height = 480;
        request.alphaBits = 8;
        request.depthBits = 24;
        ok = context.create(request);
    }
};

Scene& scene()
{
    static Scene s;
    return s;
}

// The forest's pose of the head at frame 0: 12 cm in front of its centre.
math::FMatrix startPose()
{
    math::FMatrix pose(4, 4);
    pose.setDiagonal(1.0f);
    pose(0, 3) = 0.0f;
    pose(1, 3) = -20.0f;
    pose(2, 3) = -(800.0f - 120.0f);
    return pose;
}

bool process(FaceReconstructingModelGenerator& g, const graphics::Image& image, math::FMatrix& pose)
{
    Frame frame;
    frame.addConvertedImage(common::ECF_D16, 1, new graphics::Image(image));
    const bool ok = g.processFrame(frame, pose);
    frame.release();
    return ok;
}

cv::Mat metres(const graphics::Image& image)
{
    cv::Mat d16(480, 640, CV_16UC1, const_cast<unsigned char*>(image.getData()), image.getStride());
    cv::Mat m;
    d16.convertTo(m, CV_32FC1, 0.001);
    return m;
}

// The depth camera, the depth range of our filter (0.4 to 2.5 m), the ICP's
// distance bound 0.2 m, all pixels, and our iteration counts (finest first).
cv::rgbd::ICPOdometry icpOdometry()
{
    const cv::Mat K = (cv::Mat_<float>(3, 3) << 525, 0, 319.5f, 0, 525, 239.5f, 0, 0, 1);
    const std::vector<int> iterations = {5, 6, 10};
    return cv::rgbd::ICPOdometry(K, 0.4f, 2.5f, 0.2f, 1.0f, iterations);
}

// The generator on the scene's context, started at the head; false (the
// benchmark skipped) without a context or device.
bool startGenerator(benchmark::State& state, Scene& s, FaceReconstructingModelGenerator& g, math::FMatrix& pose)
{
    if (!s.ok) {
        state.SkipWithError("no OpenGL pbuffer");
        return false;
    }
    s.context.makeCurrent();
    if (!g.initialize(pose)) {
        state.SkipWithError("generator did not start");
        return false;
    }
    return true;
}

void BM_FrameStep_Ours(benchmark::State& state)
{
    Scene& s = scene();
    FaceReconstructingModelGenerator g(1.0f);
    math::FMatrix pose = startPose();
    if (!startGenerator(state, s, g, pose))
        return;
    g.setMode(0);
    int i = 0;
    for (auto _ : state) {
        if (!process(g, s.depth[static_cast<size_t>(i++ % FRAMES)], pose))
            state.SkipWithError("frame failed");
    }
    state.counters["threads"] = gpu::backend().threadCount();
}

void BM_FrameStep_OpenCVFilterAndOdometry(benchmark::State& state)
{
    Scene& s = scene();
    if (!s.ok) {
        state.SkipWithError("no depth frames");
        return;
    }
    cv::ocl::setUseOpenCL(false);
    const cv::rgbd::ICPOdometry odometry = icpOdometry();
    std::vector<cv::Mat> frames;
    for (const graphics::Image& d : s.depth)
        frames.push_back(metres(d));
    cv::Ptr<cv::rgbd::OdometryFrame> previous;
    cv::Mat Rt;
    int i = 0;
    for (auto _ : state) {
        // The same filter (range 30 mm, space 2.5 pixels), then vertices,
        // normals and pyramids of the frame and the ICP against the last one.
        cv::Mat filtered;
        cv::bilateralFilter(frames[static_cast<size_t>(i++ % FRAMES)], filtered, 9, 0.03, 2.5);
        cv::Ptr<cv::rgbd::OdometryFrame> current = cv::makePtr<cv::rgbd::OdometryFrame>(cv::Mat(), filtered);
        odometry.prepareFrameCache(current, cv::rgbd::OdometryFrame::CACHE_ALL);
        if (previous)
            benchmark::DoNotOptimize(odometry.compute(previous, current, Rt));
        previous = current;
    }
    state.counters["threads"] = cv::getNumThreads();
}

void BM_IcpUpdate_Ours(benchmark::State& state)
{
    Scene& s = scene();
    FaceReconstructingModelGenerator g(1.0f);
    math::FMatrix pose = startPose();
    if (!startGenerator(state, s, g, pose))
        return;
    for (int i = 0; i < 4; ++i)
        process(g, s.depth[static_cast<size_t>(i)], pose);
    HeadReconstructor& engine = *g.getEngine();
    ICPPoseTracker& icp = engine.getIcp();
    const ICPParameters parameters;
    for (auto _ : state) {
        icp.resetPose();
        benchmark::DoNotOptimize(icp.track(engine.getRenderer().getCurrentMaps(), engine.getRenderer().getModelMaps(),
                                           engine.getBoxes().modelBox, parameters));
    }
    state.counters["threads"] = gpu::backend().threadCount();
}

void BM_IcpUpdate_OpenCVICPOdometry(benchmark::State& state)
{
    Scene& s = scene();
    if (!s.ok) {
        state.SkipWithError("no depth frames");
        return;
    }
    cv::ocl::setUseOpenCL(false);
    const cv::rgbd::ICPOdometry odometry = icpOdometry();
    cv::Ptr<cv::rgbd::OdometryFrame> a = cv::makePtr<cv::rgbd::OdometryFrame>(cv::Mat(), metres(s.depth[3]));
    cv::Ptr<cv::rgbd::OdometryFrame> b = cv::makePtr<cv::rgbd::OdometryFrame>(cv::Mat(), metres(s.depth[4]));
    odometry.prepareFrameCache(a, cv::rgbd::OdometryFrame::CACHE_ALL);
    odometry.prepareFrameCache(b, cv::rgbd::OdometryFrame::CACHE_ALL);
    cv::Mat Rt;
    for (auto _ : state)
        benchmark::DoNotOptimize(odometry.compute(a, b, Rt));
    state.counters["threads"] = cv::getNumThreads();
}

BENCHMARK(BM_FrameStep_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameStep_OpenCVFilterAndOdometry)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IcpUpdate_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IcpUpdate_OpenCVICPOdometry)->Unit(benchmark::kMillisecond);

}  // namespace
