// The compute-device layer of the head reconstruction: the device choice from
// device properties, launch geometry, the no-device setting and the error
// policy (a failing device call logs, resets and fails; the process runs on).
#include "Tracking/Face/gpu/CpuBackend.h"
#include "Tracking/Face/gpu/GpuRuntime.h"

#include "Common/System/Logging.h"
#include "Common/System/ThreadPool.h"
#include "Tracking/Face/frame/FrameLaunchers.h"
#include "Tracking/Face/icp/IcpLaunchers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

using namespace trelvo::tracking::face;
using trelvo::tracking::face::gpu::DeviceProperties;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

// Takes its arguments in a different order from the fields of DeviceProperties. Clocks are in kHz,
// so 1500000 is 1.5 GHz, and mode 2 marks a prohibited device.
DeviceProperties device(int major, int minor, int sm, int clock, int mode = 0)
{
    return DeviceProperties{mode, major, minor, clock, sm};
}

TEST(GpuDeviceChoice, PicksTheFastestOfTheNewestArchitecture)
{
    struct Case {
        const char* what;
        std::vector<DeviceProperties> devices;
        int chosen;
    };
    // In 32 bits the 80 SM device would lose: 80 * 192 * 1500000 is 23040000000, which wraps to
    // 1565163520, below the 4032000000 of the 14 SM device. Index 0 is also the answer for an
    // empty list and for a lone prohibited device, so the result alone does not prove that a
    // device is usable.
    const Case cases[] = {
        {"2.1 with 16 SM at 1.5 GHz beside 3.0 with 2 SM: the newer architecture wins",
         {device(2, 1, 16, 1500000), device(3, 0, 2, 1000000)}, 1},
        {"two equal 3.0 devices: the lower index", {device(3, 0, 8, 1000000), device(3, 0, 8, 1000000)}, 0},
        {"only a prohibited device: 0", {device(3, 0, 8, 1000000, 2)}, 0},
        {"a prohibited fast device is skipped", {device(5, 0, 80, 1500000, 2), device(3, 0, 2, 1000000)}, 1},
        {"performance above 2^32 compared in 64 bits (80 x 192 x 1.5 GHz beside 14 x 192 x 1.5 GHz)",
         {device(3, 5, 14, 1500000), device(3, 5, 80, 1500000)}, 1},
        {"old architectures only: the fastest of them", {device(1, 3, 30, 1300000), device(2, 0, 16, 1200000)}, 1},
        {"no devices", {}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gpu::chooseMaxGflopsDevice(c.devices), c.chosen) << c.what;

    EXPECT_EQ(gpu::coresPerMultiprocessor(1, 2), 8);
    EXPECT_EQ(gpu::coresPerMultiprocessor(2, 0), 32);
    EXPECT_EQ(gpu::coresPerMultiprocessor(2, 1), 48);
    EXPECT_EQ(gpu::coresPerMultiprocessor(5, 0), 128);
    EXPECT_EQ(gpu::coresPerMultiprocessor(3, 7), 192);
    EXPECT_EQ(gpu::coresPerMultiprocessor(8, 6), 192);
    EXPECT_EQ(gpu::coresPerMultiprocessor(9999, 9999), 1);
}

TEST(GpuLaunchGeometry, RegionAndQuadTiles)
{
    const ImageRegion w16 = {0, 0, 16, 8};
    EXPECT_EQ(cuda::regionTiles(w16, 8, 8).x, 2u);
    EXPECT_EQ(cuda::regionTiles(w16, 32, 16).x, 1u);
    const ImageRegion w17 = {0, 0, 17, 8};
    EXPECT_EQ(cuda::regionTiles(w17, 8, 8).x, 3u);
    EXPECT_EQ(cuda::regionTiles(w17, 32, 16).x, 1u);
    // Quads lie between neighbouring pixels, so 17 pixels make 16 quads and fill one tile, while
    // 18 make 17 and need a second. A 1 x 1 image has no quad but still gets one tile.
    EXPECT_EQ(cuda::quadTiles(1, 1).x, 1u);
    EXPECT_EQ(cuda::quadTiles(17, 1).x, 1u);
    EXPECT_EQ(cuda::quadTiles(18, 1).x, 2u);
    const ImageRegion icp = {0, 0, 100, 60};
    const gpu::Dim3 g = trelvo::tracking::cuda::icpGrid(icp, 4);
    EXPECT_EQ(g.x, 4u);
    EXPECT_EQ(g.y, 2u);
}

TEST(GpuBackend, CpuBackendIsOneEmulationDeviceAndTheSettingCanRemoveIt)
{
    ASSERT_FALSE(gpu::backend().isCuda()) << "these tests run on the CPU back-end";
    // Clears a value inherited from the environment. Later changes take effect at once within the
    // process, so the variable is also unset at the end, or tests that run afterwards would find
    // no device.
    unsetenv("TRELVO_FACE_BACKEND");
    EXPECT_TRUE(gpu::hasCudaDevice());
    DeviceProperties p{};
    ASSERT_EQ(gpu::backend().getDeviceProperties(p, 0), 0);
    EXPECT_EQ(p.major, 9999);
    EXPECT_EQ(gpu::gpuGetMaxGflopsDeviceId(), 0);

    setenv("TRELVO_FACE_BACKEND", "none", 1);
    EXPECT_FALSE(gpu::hasCudaDevice());
    CaptureStderr();
    EXPECT_EQ(gpu::gpuGetMaxGflopsDeviceId(), -1);
    EXPECT_NE(GetCapturedStderr().find("gpuGetMaxGflopsDeviceId() CUDA error: no devices supporting CUDA."),
              std::string::npos);
    unsetenv("TRELVO_FACE_BACKEND");
}

TEST(GpuBackend, AFailingCallLogsAndThrowsInsteadOfEndingTheProcess)
{
    trelvo::setGlobalLogLevel(1);
    std::vector<uint16_t> src(640 * 480, 1000), dst(640 * 480, 7);
    const ImageRegion all = {0, 0, 640, 480};
    // Fails the first, second and third device call of the launch in turn; each has to surface as
    // the same exception with a single log line carrying the code.
    for (int call : {1, 2, 3}) {
        gpu::injectCpuFailure(call, 700);
        CaptureStderr();
        EXPECT_THROW(cuda::launchBilateralFilter(src.data(), dst.data(), 640, 480, all), gpu::GpuFailure) << call;
        EXPECT_EQ(GetCapturedStderr(), "ERROR: CUDA error code=700\n") << call;
    }
    // Above log level 1 nothing is printed; the failure still comes back.
    trelvo::setGlobalLogLevel(2);
    gpu::injectCpuFailure(1, 999);
    CaptureStderr();
    EXPECT_THROW(cuda::launchBilateralFilter(src.data(), dst.data(), 640, 480, all), gpu::GpuFailure);
    EXPECT_EQ(GetCapturedStderr(), "");
    trelvo::setGlobalLogLevel(1);
    // The injected failure outlives a launch, so it is cleared before the good run. dst started at
    // 7 and the input is flat, so 1000 at the centre shows that the filter wrote its result.
    gpu::injectCpuFailure(0, 0);
    EXPECT_NO_THROW(cuda::launchBilateralFilter(src.data(), dst.data(), 640, 480, all));
    EXPECT_EQ(dst[240 * 640 + 320], 1000);
}

TEST(ThreadPoolLoop, RunsEveryIndexOnceOnAllThreads)
{
    trelvo::common::ThreadPool pool(4);
    EXPECT_EQ(pool.threadCount(), 4u);
    // Covers an empty range, fewer items than threads, a count that 4 does not divide, and a large
    // one.
    for (size_t n : {0u, 1u, 7u, 1000u}) {
        std::vector<std::atomic<int>> hits(n);
        for (auto& h : hits)
            h = 0;
        // The counters are atomic because an index handed out twice could be hit by two threads at
        // once. They are read right after the call, so parallelFor must not return before every
        // index is done.
        pool.parallelFor(n, [&](size_t i) { hits[i].fetch_add(1); });
        for (size_t i = 0; i < n; ++i)
            ASSERT_EQ(hits[i].load(), 1) << n << " " << i;
    }
}

}  // namespace
