// One IMU tracking step per iteration: a frame of gyroscope readings goes
// in, the pose at the frame's time comes out.
#include "Tracking/IMU/IMUTracking.h"

#include "Common/Math/Matrix.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using trelvo::SensorReading;
using trelvo::SensorValues;
using trelvo::Vector3d;
using trelvo::tracking::IMUTracking;

// Times a tracker that gets a start pose at time 0 and then, in each iteration, a batch of equally
// spaced readings followed by one pose query. Time runs on across iterations, and the two flags
// let the registered variants share this loop.
void runImuStep(benchmark::State& state, bool forceSimulation, bool forceExact)
{
    const int readingsPerFrame = static_cast<int>(state.range(0));
    std::unique_ptr<IMUTracking> tracker(
        new IMUTracking(1, 0, 0, 0, 0, 0, 0, 100, 0.5f, 0.0f, 1, 1.5, forceSimulation, forceExact, 0.5));
    trelvo::math::FMatrix pose(4, 4);
    pose.setDiagonal(1.0f);
    pose(2, 3) = 2.0f;
    tracker->setPose(pose, 0.0, SensorValues());

    const double readingStep = 0.005;
    double t = 0.0;
    SensorValues values;
    for (auto _ : state) {
        // Without the clear, each step would hand over the earlier readings again and grow longer.
        values.historicalGyroscopeVector.clear();
        for (int k = 0; k < readingsPerFrame; ++k) {
            t += readingStep;
            SensorReading r;
            r.timestamp = t;
            r.values = Vector3d(0.1f, -0.2f, 0.3f);
            values.historicalGyroscopeVector.push_back(r);
        }
        tracker->addSensorValues(values);
        // Half a step before the newest reading: with four readings the first query is at 0.0175,
        // between 0.015 and 0.020.
        tracker->getPose(t - 0.5 * readingStep, pose);
        benchmark::DoNotOptimize(pose.data[0]);
    }
    // Items are readings, so rates compare across batch sizes.
    state.SetItemsProcessed(state.iterations() * readingsPerFrame);
}

void BM_ImuTrackingStep(benchmark::State& state) { runImuStep(state, false, false); }
void BM_ImuTrackingStepExactTime(benchmark::State& state) { runImuStep(state, true, true); }

BENCHMARK(BM_ImuTrackingStep)->Arg(1)->Arg(4)->Arg(16);
BENCHMARK(BM_ImuTrackingStepExactTime)->Arg(1)->Arg(4)->Arg(16);

}  // namespace
