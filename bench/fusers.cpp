// One smoothing-fuser step per iteration: a tracked frame (the measurement is
// smoothed) or a lost frame inside the keep window (the pose is predicted).
#include "Tracking/Fusion/SmoothingFuser.h"
#include "Tracking/Framework/SensorSource.h"

#include <trelvo/Rotation.h>

#include "Common/Math/Matrix.h"
#include "Common/Xml/Xml.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

using trelvo::math::FMatrix;
using trelvo::tracking::SensorSource;
using trelvo::tracking::SmoothingFuser;

// Passes the settings through an in-memory XML document, so the fuser reads them with its own
// parser code and the benchmark needs no file.
void configure(SmoothingFuser& fuser)
{
    std::unique_ptr<trelvo::xml::IXml> xml(trelvo::xml::createXml(true));
    // The keep window of a billion frames is meant to outlast the run, so that lost frames go on
    // being predicted.
    const std::string text =
        "<TrackingData><Fuser Type=\"SmoothingFuser\"><Parameters>"
        "<KeepPoseForNumberOfFrames>1000000000</KeepPoseForNumberOfFrames>"
        "<AlphaRotation>0.5</AlphaRotation><AlphaTranslation>0.8</AlphaTranslation>"
        "</Parameters></Fuser></TrackingData>";
    xml->loadFromMemory(text.c_str(), static_cast<int>(text.size()), true);
    fuser.readParameters(*xml, "/TrackingData/Fuser");
}

void runStep(benchmark::State& state, bool tracked)
{
    SmoothingFuser fuser;
    configure(fuser);
    SensorSource* source = new SensorSource(1);
    fuser.addSensorSource(source);
    FMatrix measured(4, 4);
    trelvo::Rotation(0.2f, -0.1f, 0.3f).getRotationMatrix4x4(measured.data);
    // Set after the rotation call, which is given the whole 4x4 array. Column 3 holds the
    // translation.
    measured(2, 3) = 5.0f;
    // Two tracked frames give the filters a level and a trend.
    for (int i = 0; i < 2; ++i) {
        measured(0, 3) = static_cast<float>(i);
        source->setMeasurement(measured, 1.0f);
        fuser.fuse();
    }
    FMatrix out(4, 4);
    // Continues the warm-up, which used x = 0 and 1; from here x grows by 0.001 per step, so
    // successive measurements differ.
    float x = 2.0f;
    for (auto _ : state) {
        measured(0, 3) = x;
        x += 0.001f;
        // Both cases do the same work here and differ only in the quality value, where 0 marks the
        // frame as lost.
        source->setMeasurement(measured, tracked ? 1.0f : 0.0f);
        fuser.fuse();
        benchmark::DoNotOptimize(fuser.getPose(out));
        // Makes the compiler assume that memory is read here, so the writes to out can't be
        // dropped as unused.
        benchmark::ClobberMemory();
    }
}

void BM_SmoothingFuserTrackedStep(benchmark::State& state)
{
    runStep(state, true);
}
BENCHMARK(BM_SmoothingFuserTrackedStep);

void BM_SmoothingFuserPredictedStep(benchmark::State& state)
{
    runStep(state, false);
}
BENCHMARK(BM_SmoothingFuserPredictedStep);

}  // namespace
