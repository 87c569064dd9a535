// processFrame overhead of the tracking manager with the dummy sensor and
// 1, 10 and 100 output coordinate systems.

#include "Common/Types/Frame.h"
#include "Common/System/Logging.h"
#include "Tracking/Framework/TrackingManager.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

std::string dummyConfiguration(int cosCount, bool withConnections)
{
    std::string sensorCos;
    std::string connections;
    for (int i = 1; i <= cosCount; ++i) {
        const std::string name = "C" + std::to_string(i);
        sensorCos += "<SensorCOS><SensorCosID>" + name + "</SensorCosID><Parameters><Pose><Translation><X>" +
                     std::to_string(i) + "</X><Y>0</Y><Z>100</Z></Translation><Rotation><X>0</X><Y>0</Y><Z>0</Z>"
                     "<W>1</W></Rotation></Pose></Parameters></SensorCOS>";
        connections += "<COS><Name>Out" + std::to_string(i) + "</Name><Fuser Type=\"Fuser\"/><SensorSource>"
                       "<SensorCosID>" + name + "</SensorCosID></SensorSource></COS>";
    }
    return "<TrackingData><Sensors><Sensor Type=\"DummySensorSource\"><SensorID>Bench</SensorID>" + sensorCos +
           "</Sensor></Sensors>" + (withConnections ? "<Connections>" + connections + "</Connections>" : "") +
           "</TrackingData>";
}

void processFrame(benchmark::State& state, bool withConnections)
{
    trelvo::setGlobalLogLevel(2);
    const int cosCount = static_cast<int>(state.range(0));
    trelvo::tracking::TrackingManager manager;
    if (!manager.setTrackingConfiguration(dummyConfiguration(cosCount, withConnections).c_str())) {
        state.SkipWithError("configuration not loaded");
        return;
    }
    trelvo::ImageStruct captured;
    captured.timestamp = 1.0;
    trelvo::Frame frame;
    frame.capturedImage = &captured;
    for (auto _ : state) {
        manager.processFrame(&frame);
        benchmark::DoNotOptimize(frame.getTrackingValues().size());
        captured.timestamp += 0.033;
    }
    frame.capturedImage = nullptr;
    state.SetItemsProcessed(state.iterations() * cosCount);
}

void BM_ProcessFrameConnections(benchmark::State& state)
{
    processFrame(state, true);
}

void BM_ProcessFrameAutomatic(benchmark::State& state)
{
    processFrame(state, false);
}

}  // namespace

BENCHMARK(BM_ProcessFrameConnections)->Arg(1)->Arg(10)->Arg(100);
BENCHMARK(BM_ProcessFrameAutomatic)->Arg(1)->Arg(10)->Arg(100);
