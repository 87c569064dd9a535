/*
 * Settles on one compute back-end per process and builds the shared services on it: block-wise
 * kernel runs on the CPU pool, statuses turned into exceptions, and the choice of the fastest
 * device. The first backend() call makes the choice and later calls reuse it. A nonzero status
 * passed to checkCudaError resets that same back-end before GpuFailure is thrown.
 */
#include "Tracking/Face/gpu/GpuRuntime.h"

#include "Common/System/Logging.h"
#include "Common/System/ThreadPool.h"
#include "Tracking/Face/gpu/CpuBackend.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace trelvo {
namespace tracking {
namespace face {
namespace gpu {

#if defined(TRELVO_HAVE_CUDA)
// The CUDA runtime back-end (CudaBackend.cu); null when it cannot start.
Backend* createCudaBackend();
#endif

namespace {

Backend* chooseBackend()
{
    const char* v = std::getenv("TRELVO_FACE_BACKEND");
    const std::string wanted = v ? v : "";
#if defined(TRELVO_HAVE_CUDA)
    if (wanted == "cuda" || wanted.empty()) {
        Backend* cuda = createCudaBackend();
        int count = 0;
        // An explicit "cuda" is taken even if no device is reported, while the automatic choice
        // needs a count above 0. A null pointer falls through to the CPU back-end, and deleting it
        // does nothing.
        if (cuda && (wanted == "cuda" || (cuda->getDeviceCount(count) == 0 && count > 0)))
            return cuda;
        delete cuda;
    }
#endif
    return &cpuBackend();
}

}  // namespace

CpuBackend& cpuBackend()
{
    static CpuBackend instance;
    return instance;
}

Backend& backend()
{
    static Backend* chosen = chooseBackend();
    return *chosen;
}

void injectCpuFailure(int call, Status status) { cpuBackend().injectFailure(call, status); }

namespace {
struct BlockLoop {
    Dim3 grid;
    void (*body)(unsigned, unsigned, const void*);
    const void* context;
};
}  // namespace

void forEachBlock(Dim3 grid, void (*body)(unsigned, unsigned, const void*), const void* context)
{
    // Widened before multiplying, so a large grid does not wrap at 32 bits; grid.z plays no part.
    const size_t blocks = static_cast<size_t>(grid.x) * grid.y;
    if (blocks == 0)
        return;
    BlockLoop loop{grid, body, context};
    // Blocks are numbered row by row: with grid.x = 5, i = 7 is block (2, 1). The lambda refers to
    // loop on this stack frame, so parallelFor must not return before the last block ends.
    cpuBackend().pool().parallelFor(blocks, [&loop](size_t i) {
        loop.body(static_cast<unsigned>(i % loop.grid.x), static_cast<unsigned>(i / loop.grid.x), loop.context);
    });
}

GpuFailure::GpuFailure(Status s) : std::runtime_error("CUDA error " + std::to_string(s)), status(s) {}

void checkCudaError(Status status)
{
    if (status == 0)
        return;
    logErrorText("ERROR: CUDA error code=%d", status);
    // The reset's own status is dropped, since checking it here would re-enter this function.
    backend().reset();
    throw GpuFailure(status);
}

bool hasCudaDevice()
{
    int count = 0;
    return backend().getDeviceCount(count) == 0 && count > 0;
}

int coresPerMultiprocessor(int major, int minor)
{
    // Handled first, as this capability would otherwise reach the default of 192.
    if (major == 9999 && minor == 9999)
        return 1;
    switch (major * 16 + minor) {
    case 0x10:
    case 0x11:
    case 0x12:
    case 0x13:
        return 8;
    case 0x20:
        return 32;
    case 0x21:
        return 48;
    case 0x50:
        return 128;
    default:
        return 192;
    }
}

int chooseMaxGflopsDevice(const std::vector<DeviceProperties>& devices)
{
    const int PROHIBITED = 2;
    int bestMajor = 0;
    for (const DeviceProperties& d : devices)
        if (d.computeMode != PROHIBITED && d.major > 0 && d.major < 9999 && d.major > bestMajor)
            bestMajor = d.major;
    unsigned long long best = 0;
    int chosen = 0;
    for (size_t i = 0; i < devices.size(); ++i) {
        const DeviceProperties& d = devices[i];
        if (d.computeMode == PROHIBITED)
            continue;
        const unsigned long long cores = static_cast<unsigned long long>(coresPerMultiprocessor(d.major, d.minor));
        const unsigned long long performance = static_cast<unsigned long long>(d.multiProcessorCount) * cores *
                                               static_cast<unsigned long long>(d.clockRate);
        // Above major version 2, older devices drop out whatever their speed: 16 x 32 x 1400000 on
        // a 2.0 device loses to 2 x 192 x 1000000 on a 3.0 one. The strict comparison keeps the
        // first of equal devices.
        if (performance > best && (bestMajor <= 2 || d.major == bestMajor)) {
            best = performance;
            chosen = static_cast<int>(i);
        }
    }
    return chosen;
}

int gpuGetMaxGflopsDeviceId()
{
    int count = 0;
    checkCudaError(backend().getDeviceCount(count));
    checkCudaError(backend().getDeviceCount(count));
    if (count == 0) {
        std::fputs("gpuGetMaxGflopsDeviceId() CUDA error: no devices supporting CUDA.\n", stderr);
        return -1;
    }
    std::vector<DeviceProperties> devices(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        checkCudaError(backend().getDeviceProperties(devices[static_cast<size_t>(i)], i));
    return chooseMaxGflopsDevice(devices);
}

}  // namespace gpu
}  // namespace face
}  // namespace tracking
}  // namespace trelvo
