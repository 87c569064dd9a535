// Projecting 10k camera-space points through the pinhole and the Scaramuzza
// model, with and without the derivative.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Common/Camera/CameraModel.h"

namespace {

// Item counts below multiply by this, so it has to stay the exact length of the list makePoints
// returns.
const int kPoints = 10000;

// Fixed seed, so every case projects the same points in the same order. The largest x and y
// offsets are 1 and 0.75 at z = -1, which is 1.25 off the axis or about 51 degrees.
std::vector<Eigen::Vector3f> makePoints()
{
    // Directions within about 60 degrees of the optical axis, 1 to 5 away.
    std::vector<Eigen::Vector3f> points;
    points.reserve(kPoints);
    unsigned int state = 12345u;
    auto next = [&state]() {
        // The product wraps modulo 2^32, as unsigned arithmetic does. Dropping the low 8 bits
        // leaves 24, which a float holds exactly, so the quotient stays in [0, 1) and never rounds
        // up to 1.
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / 16777216.0f;
    };
    for (int i = 0; i < kPoints; ++i) {
        const float x = (next() - 0.5f) * 2.0f;
        const float y = (next() - 0.5f) * 1.5f;
        const float d = 1.0f + 4.0f * next();
        points.push_back(Eigen::Vector3f(x, y, -1.0f).normalized() * d);
    }
    return points;
}

trelvo::PinholeCameraModel makePinhole()
{
    trelvo::PinholeCameraModel model;
    model.init(-500.0f, -500.0f, 320.0f, 240.0f);
    model.setImageSize(640, 480);
    return model;
}

// The caller owns the returned model; both cases hold it in a unique_ptr.
trelvo::ScaramuzzaCameraModel* makeScaramuzza()
{
    const float f = 250.0f;
    trelvo::ScaramuzzaCameraModel* model = new trelvo::ScaramuzzaCameraModel();
    model->setImageSize(640, 480);
    // Equidistant fisheye, r = f * theta, in both directions. cam2world is the series of -r /
    // tan(r / f) up to r^4; world2cam is f * (pi/2 + a), with a the elevation angle, negative in
    // front of the camera. At 45 degrees off the axis a = -pi/4 and r = 250 * 0.785 = 196 px.
    const std::vector<float> cam2world = {-f, 0.0f, 1.0f / (3.0f * f), 0.0f, 1.0f / (45.0f * f * f * f)};
    const std::vector<float> world2cam = {f * 1.5707963f, f, 0.0f, 0.0f, 0.0f};
    model->setParameters(1.001f, 0.002f, -0.001f, 320.0f, 240.0f, cam2world, world2cam, 1e10f);
    return model;
}

template <class Model>
void projectAll(benchmark::State& state, const Model& model)
{
    const std::vector<Eigen::Vector3f> points = makePoints();
    Eigen::Vector2f pixel;
    for (auto _ : state) {
        int inside = 0;
        for (const Eigen::Vector3f& p : points)
            inside += model.project(p, pixel) ? 1 : 0;
        // Without these two the compiler could drop projections whose results nobody reads.
        benchmark::DoNotOptimize(inside);
        benchmark::DoNotOptimize(pixel);
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}

template <class Model>
void projectAllWithJacobian(benchmark::State& state, const Model& model)
{
    const std::vector<Eigen::Vector3f> points = makePoints();
    Eigen::Vector2f pixel;
    Eigen::Matrix<float, 2, 3> jacobian;
    for (auto _ : state) {
        int inside = 0;
        for (const Eigen::Vector3f& p : points)
            inside += model.projectWithJacobian(p, pixel, jacobian) ? 1 : 0;
        benchmark::DoNotOptimize(inside);
        benchmark::DoNotOptimize(jacobian);
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}

void BM_PinholeProject10k(benchmark::State& state)
{
    projectAll(state, makePinhole());
}

void BM_ScaramuzzaProject10k(benchmark::State& state)
{
    std::unique_ptr<trelvo::ScaramuzzaCameraModel> model(makeScaramuzza());
    projectAll(state, *model);
}

void BM_PinholeProjectWithJacobian10k(benchmark::State& state)
{
    projectAllWithJacobian(state, makePinhole());
}

void BM_ScaramuzzaProjectWithJacobian10k(benchmark::State& state)
{
    std::unique_ptr<trelvo::ScaramuzzaCameraModel> model(makeScaramuzza());
    projectAllWithJacobian(state, *model);
}

}  // namespace

BENCHMARK(BM_PinholeProject10k);
BENCHMARK(BM_ScaramuzzaProject10k);
BENCHMARK(BM_PinholeProjectWithJacobian10k);
BENCHMARK(BM_ScaramuzzaProjectWithJacobian10k);
