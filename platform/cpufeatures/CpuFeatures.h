#ifndef TRELVO_PLATFORM_CPUFEATURES_CPUFEATURES_H
#define TRELVO_PLATFORM_CPUFEATURES_CPUFEATURES_H

// The processor queries of the Android NDK's CPU-feature library, answered
// for the machine the library runs on. Tests may put other answers in place
// (an ARM device with or without NEON).

#include <cstdint>

typedef enum {
    ANDROID_CPU_FAMILY_UNKNOWN = 0,
    ANDROID_CPU_FAMILY_ARM = 1,
    ANDROID_CPU_FAMILY_X86 = 2,
    ANDROID_CPU_FAMILY_MIPS = 3,
    ANDROID_CPU_FAMILY_ARM64 = 4,
    ANDROID_CPU_FAMILY_X86_64 = 5,
    ANDROID_CPU_FAMILY_MIPS64 = 6,
    ANDROID_CPU_FAMILY_MAX
} AndroidCpuFamily;

// Feature bits of ARM processors.
enum {
    ANDROID_CPU_ARM_FEATURE_ARMv7 = (1 << 0),
    ANDROID_CPU_ARM_FEATURE_VFPv3 = (1 << 1),
    ANDROID_CPU_ARM_FEATURE_NEON = (1 << 2),
    ANDROID_CPU_ARM_FEATURE_LDREX_STREX = (1 << 3),
    ANDROID_CPU_ARM_FEATURE_VFPv2 = (1 << 4),
    ANDROID_CPU_ARM_FEATURE_VFP_D32 = (1 << 5),
};

// Feature bits of x86 processors.
enum {
    ANDROID_CPU_X86_FEATURE_SSSE3 = (1 << 0),
    ANDROID_CPU_X86_FEATURE_POPCNT = (1 << 1),
    ANDROID_CPU_X86_FEATURE_MOVBE = (1 << 2),
    ANDROID_CPU_X86_FEATURE_SSE4_1 = (1 << 3),
    ANDROID_CPU_X86_FEATURE_SSE4_2 = (1 << 4),
    ANDROID_CPU_X86_FEATURE_AVX = (1 << 6),
    ANDROID_CPU_X86_FEATURE_AVX2 = (1 << 10),
};

AndroidCpuFamily android_getCpuFamily();
uint64_t android_getCpuFeatures();
int android_getCpuCount();

namespace trelvo {
namespace platform {
namespace cpufeatures {

// Answers android_getCpuFamily / android_getCpuFeatures give from now on.
void setCpuAnswers(AndroidCpuFamily family, uint64_t features);
// Back to the machine's own answers.
void clearCpuAnswers();

}  // namespace cpufeatures
}  // namespace platform
}  // namespace trelvo

#endif
