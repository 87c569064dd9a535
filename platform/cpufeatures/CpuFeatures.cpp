#include "platform/cpufeatures/CpuFeatures.h"

#include <mutex>
#include <unistd.h>

namespace {

std::mutex g_mutex;
bool g_injected = false;
AndroidCpuFamily g_family = ANDROID_CPU_FAMILY_UNKNOWN;
uint64_t g_features = 0;

AndroidCpuFamily hostFamily()
{
#if defined(__x86_64__)
    return ANDROID_CPU_FAMILY_X86_64;
#elif defined(__i386__)
    return ANDROID_CPU_FAMILY_X86;
#elif defined(__aarch64__)
    return ANDROID_CPU_FAMILY_ARM64;
#elif defined(__arm__)
    return ANDROID_CPU_FAMILY_ARM;
#else
    return ANDROID_CPU_FAMILY_UNKNOWN;
#endif
}

uint64_t hostFeatures()
{
    uint64_t features = 0;
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("ssse3")) features |= ANDROID_CPU_X86_FEATURE_SSSE3;
    if (__builtin_cpu_supports("popcnt")) features |= ANDROID_CPU_X86_FEATURE_POPCNT;
    if (__builtin_cpu_supports("sse4.1")) features |= ANDROID_CPU_X86_FEATURE_SSE4_1;
    if (__builtin_cpu_supports("sse4.2")) features |= ANDROID_CPU_X86_FEATURE_SSE4_2;
    if (__builtin_cpu_supports("avx")) features |= ANDROID_CPU_X86_FEATURE_AVX;
    if (__builtin_cpu_supports("avx2")) features |= ANDROID_CPU_X86_FEATURE_AVX2;
#endif
    return features;
}

}  // namespace

AndroidCpuFamily android_getCpuFamily()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_injected ? g_family : hostFamily();
}

uint64_t android_getCpuFeatures()
{
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (g_injected)
            return g_features;
    }
    return hostFeatures();
}

int android_getCpuCount()
{
    const long count = ::sysconf(_SC_NPROCESSORS_CONF);
    return count > 0 ? static_cast<int>(count) : 1;
}

namespace trelvo {
namespace platform {
namespace cpufeatures {

void setCpuAnswers(AndroidCpuFamily family, uint64_t features)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_injected = true;
    g_family = family;
    g_features = features;
}

void clearCpuAnswers()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_injected = false;
}

}  // namespace cpufeatures
}  // namespace platform
}  // namespace trelvo
