/*
 * Answers whether the AVX2 and SSSE3 paths may run by combining a cached processor probe with one
 * process-wide switch.
 */
#include "TrelvoVisionLib/VisionCpu.h"

#include <atomic>

namespace trelvo {
namespace vision {

namespace {
// Relaxed access suffices, as the flag publishes no other data.
std::atomic<bool> g_extensionsAllowed{true};

bool processorHasAvx2()
{
    // Probed on the first call only; initialisation of a local static is thread-safe.
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}

bool processorHasSsse3()
{
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("ssse3") != 0;
    }();
    return has;
}
}  // namespace

bool cpuHasAvx2()
{
    return processorHasAvx2() && g_extensionsAllowed.load(std::memory_order_relaxed);
}

bool cpuHasSsse3()
{
    return processorHasSsse3() && g_extensionsAllowed.load(std::memory_order_relaxed);
}

// Passing true cannot enable what the processor lacks, since both queries still require the probe.
void allowCpuExtensions(bool allowed)
{
    g_extensionsAllowed.store(allowed, std::memory_order_relaxed);
}

}  // namespace vision
}  // namespace trelvo
