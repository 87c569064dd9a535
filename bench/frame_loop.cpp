// Frames per second of the frame loop with the null renderer: each iteration
// hands the SDK a new memory image and runs one render step, which queues,
// tracks (inline, no configuration), shows and gives back the frame.
#include <trelvo/ITrelvoSDKWin32.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

void BM_FrameLoopMemoryImage(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    trelvo::ITrelvoSDK::setLogLevel(static_cast<trelvo::ELOG_LEVEL>(2));
    std::unique_ptr<trelvo::ITrelvoSDKWin32> sdk(trelvo::CreateTrelvoSDKWin32());
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 4, 100);
    const trelvo::ImageStruct image(pixels.data(), width, height, trelvo::common::ECF_RGBA8, true, 0.0, nullptr, 0);
    for (auto _ : state) {
        sdk->setImage(image, false);
        sdk->render();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    trelvo::ITrelvoSDK::setLogLevel(trelvo::ELL_WARNING);
}

// The loop alone: no new frame, the last image is kept and the scene drawn.
void BM_FrameLoopWithoutNewFrames(benchmark::State& state)
{
    std::unique_ptr<trelvo::ITrelvoSDKWin32> sdk(trelvo::CreateTrelvoSDKWin32());
    for (auto _ : state)
        sdk->render();
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_FrameLoopMemoryImage)->Args({640, 480})->Args({1280, 720})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameLoopWithoutNewFrames)->Unit(benchmark::kMicrosecond);
