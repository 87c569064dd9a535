// Camera calibration from views of a planar target (8 x 6 points, 0.4 px
// noise): our solver against OpenCV's calibrateCamera (no distortion, no
// skew) on the same correspondences, 3 to 12 views. Counters: the error of
// the focal length and of the principal point against the truth (pixels).

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include <Eigen/Geometry>

#include "Tracking/Calibration/CameraCalibrationSolver.h"

#ifdef TRELVO_BENCH_WITH_OPENCV
#include <opencv2/calib3d.hpp>
#endif

namespace {

const double FX = 705, FY = 690, CX = 318, CY = 250;

struct Problem {
    std::vector<std::vector<Eigen::Vector3f>> objects;
    std::vector<std::vector<Eigen::Vector2f>> images;  // y down
};

// Views of the target from varied tilts and positions, projected with a
// pinhole camera looking along +z (y down), plus noise.
Problem makeProblem(int views)
{
    Problem p;
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> tilt(-0.7f, 0.7f), shift(-60.f, 60.f), depth(550.f, 700.f);
    std::normal_distribution<float> noise(0.f, 0.4f);
    for (int v = 0; v < views; ++v) {
        const Eigen::Matrix3f R = (Eigen::AngleAxisf(tilt(rng) * 3.f, Eigen::Vector3f::UnitZ()) *
                                   Eigen::AngleAxisf(tilt(rng), Eigen::Vector3f::UnitY()) *
                                   Eigen::AngleAxisf(tilt(rng), Eigen::Vector3f::UnitX()))
                                      .toRotationMatrix();
        const Eigen::Vector3f t(shift(rng), shift(rng), depth(rng));
        std::vector<Eigen::Vector3f> obj;
        std::vector<Eigen::Vector2f> img;
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 8; ++x) {
                const Eigen::Vector3f X(30.f * (x - 3.5f), 30.f * (y - 2.5f), 0.f);
                const Eigen::Vector3f P = R * X + t;
                obj.push_back(X);
                img.emplace_back(FX * P.x() / P.z() + CX + noise(rng), FY * P.y() / P.z() + CY + noise(rng));
            }
        p.objects.push_back(obj);
        p.images.push_back(img);
    }
    return p;
}

void report(benchmark::State& state, double fx, double fy, double cx, double cy)
{
    state.counters["focal_err_px"] = 0.5 * (std::fabs(fx - FX) + std::fabs(fy - FY));
    state.counters["principal_err_px"] = std::hypot(cx - CX, cy - CY);
}

void BM_TrelvoCameraCalibrationSolver(benchmark::State& state)
{
    const Problem p = makeProblem(static_cast<int>(state.range(0)));
    // The same observations: a planar target seen by a camera looking along
    // +z is also seen by one looking along -z (the target's axes negated).
    std::vector<trelvo::tracking::CalibrationView> views;
    for (size_t v = 0; v < p.objects.size(); ++v) {
        trelvo::tracking::CalibrationView view;
        for (size_t i = 0; i < p.objects[v].size(); ++i)
            view.push_back({p.images[v][i].x(), p.images[v][i].y(), p.objects[v][i].x(), p.objects[v][i].y(), 0.f});
        views.push_back(view);
    }
    trelvo::math::FMatrix K;
    for (auto _ : state) {
        trelvo::tracking::CameraCalibrationSolver solver;
        for (const auto& v : views)
            solver.addScene(v);
        benchmark::DoNotOptimize(solver.solve());
        K = solver.getIntrinsicMatrix();
    }
    if (K.rows == 3)
        report(state, std::fabs(K(0, 0)), std::fabs(K(1, 1)), K(0, 2), K(1, 2));
}
BENCHMARK(BM_TrelvoCameraCalibrationSolver)->Arg(3)->Arg(6)->Arg(12)->Unit(benchmark::kMicrosecond);

#ifdef TRELVO_BENCH_WITH_OPENCV
void BM_OpenCvCalibrateCamera(benchmark::State& state)
{
    const Problem p = makeProblem(static_cast<int>(state.range(0)));
    std::vector<std::vector<cv::Point3f>> objects;
    std::vector<std::vector<cv::Point2f>> images;
    for (size_t v = 0; v < p.objects.size(); ++v) {
        std::vector<cv::Point3f> o;
        std::vector<cv::Point2f> i;
        for (size_t k = 0; k < p.objects[v].size(); ++k) {
            o.emplace_back(p.objects[v][k].x(), p.objects[v][k].y(), 0.f);
            i.emplace_back(p.images[v][k].x(), p.images[v][k].y());
        }
        objects.push_back(o);
        images.push_back(i);
    }
    cv::Mat K;
    for (auto _ : state) {
        cv::Mat dist;
        std::vector<cv::Mat> rvecs, tvecs;
        K = cv::Mat();
        benchmark::DoNotOptimize(cv::calibrateCamera(objects, images, cv::Size(640, 480), K, dist, rvecs, tvecs,
                                                     cv::CALIB_ZERO_TANGENT_DIST | cv::CALIB_FIX_K1 |
                                                         cv::CALIB_FIX_K2 | cv::CALIB_FIX_K3));
    }
    report(state, K.at<double>(0, 0), K.at<double>(1, 1), K.at<double>(0, 2), K.at<double>(1, 2));
}
BENCHMARK(BM_OpenCvCalibrateCamera)->Arg(3)->Arg(6)->Arg(12)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace
