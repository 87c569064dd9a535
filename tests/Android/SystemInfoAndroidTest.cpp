// Device questions of the Android build, answered through the Java side and
// the processor queries.
#include "JvmFixture.h"

#include "Android/SystemInfo.h"
#include "Common/System/PlatformInfo.h"
#include "platform/cpufeatures/CpuFeatures.h"

#include <gtest/gtest.h>

#include <thread>

namespace trelvo {
namespace androidtest {
namespace {

using android::SystemInfo;

// A host alone gives "h", host and port give "h:3128", and a port without a host gives an empty
// string. The properties are cleared before each case, because a port left from the second one
// would otherwise still be set.
TEST(AndroidSystemInfo, ProxyFromTheJavaSystemProperties)
{
    jvm();
    struct Case {
        const char* host;
        const char* port;
        const char* expected;
    };
    const Case cases[] = {{"h", nullptr, "h"}, {"h", "3128", "h:3128"}, {nullptr, "3128", ""}};
    for (const Case& c : cases) {
        clearSystemProperty("http.proxyHost");
        clearSystemProperty("http.proxyPort");
        if (c.host) setSystemProperty("http.proxyHost", c.host);
        if (c.port) setSystemProperty("http.proxyPort", c.port);
        EXPECT_EQ(SystemInfo::getProxySettingsHTTP(), c.expected);
        // The shared code asks the same way.
        EXPECT_EQ(trelvo::SystemInfo::getProxySettingsHTTP(), c.expected);
    }
    clearSystemProperty("http.proxyHost");
    clearSystemProperty("http.proxyPort");
}

// A density of 0 is answered as 160 and that answer is kept: setting 320 changes nothing until
// clearCaches() makes the next call ask Java again.
TEST(AndroidSystemInfo, DensityZeroBecomes160AndStays)
{
    JNIEnv* env = jvm();
    SystemInfo::clearCaches();
    jclass tools = env->FindClass("com/trelvo/tools/SystemInfo");
    jmethodID set = env->GetStaticMethodID(tools, "setDisplayDensity", "(F)V");
    env->CallStaticVoidMethod(tools, set, 0.0f);
    EXPECT_EQ(SystemInfo::getDisplayDensity(), 160.0f);
    env->CallStaticVoidMethod(tools, set, 320.0f);
    EXPECT_EQ(SystemInfo::getDisplayDensity(), 160.0f);
    SystemInfo::clearCaches();
    EXPECT_EQ(SystemInfo::getDisplayDensity(), 320.0f);
    EXPECT_EQ(trelvo::SystemInfo::getDisplayDensity(), 320.0f);
    // Drops the kept 320 so that later tests do not get it.
    SystemInfo::clearCaches();
}

TEST(AndroidSystemInfo, ModelApiLevelAndDeviceType)
{
    jvm();
    setDeviceModel("Nexus 5");
    setAPILevel(23);
    EXPECT_EQ(SystemInfo::getDeviceModel(), "Nexus 5");
    EXPECT_EQ(SystemInfo::getAPILevel(), 23);
    EXPECT_EQ(SystemInfo::getDeviceType(), 1);
    EXPECT_EQ(trelvo::SystemInfo::getDeviceType(), 1);
    EXPECT_FALSE(SystemInfo::isWearableDevice());

    LogRecorder log;
    int level = 0;
    std::string model;
    // The new thread is not attached to the VM, so it has no JNI environment and gets the fallback
    // values. The test thread just received 23 and "Nexus 5", which shows these answers are not
    // served from a process-wide cache.
    std::thread([&] {
        level = SystemInfo::getAPILevel();
        model = SystemInfo::getDeviceModel();
    }).join();
    EXPECT_EQ(level, -1);
    EXPECT_EQ(model, "Unknown");
    // The text has to match the logged line letter for letter.
    EXPECT_TRUE(log.contains("JNI environment failed to initalize"));
}

// First checks the real processor, where family code 4 is expected, then feeds in made-up answers.
// NEON counts as supported only for 32-bit ARM with the three feature bits together: leaving out
// VFP_D32 or VFPv3 gives false, and so does ARM64 even with the full set.
TEST(AndroidSystemInfo, ProcessorFamiliesAndNeon)
{
    jvm();
    SystemInfo::clearCaches();
    EXPECT_EQ(SystemInfo::getCPUFamily(), 4);
    EXPECT_FALSE(SystemInfo::isNEONSupported());
    EXPECT_GT(SystemInfo::getAvailableCPUCores(), 0);

    struct Case {
        AndroidCpuFamily family;
        uint64_t features;
        int code;
        bool neon;
    };
    const uint64_t all = ANDROID_CPU_ARM_FEATURE_VFPv3 | ANDROID_CPU_ARM_FEATURE_NEON | ANDROID_CPU_ARM_FEATURE_VFP_D32;
    const Case cases[] = {
        {ANDROID_CPU_FAMILY_ARM, all, 1, true},
        {ANDROID_CPU_FAMILY_ARM, ANDROID_CPU_ARM_FEATURE_VFPv3 | ANDROID_CPU_ARM_FEATURE_NEON, 1, false},
        {ANDROID_CPU_FAMILY_ARM, ANDROID_CPU_ARM_FEATURE_NEON | ANDROID_CPU_ARM_FEATURE_VFP_D32, 1, false},
        {ANDROID_CPU_FAMILY_ARM64, all, 2, false},
        {ANDROID_CPU_FAMILY_X86, 0, 3, false},
        {ANDROID_CPU_FAMILY_MIPS, 0, 0, false},
    };
    for (const Case& c : cases) {
        platform::cpufeatures::setCpuAnswers(c.family, c.features);
        // Needed after each change of answers, so that nothing kept from the previous case is
        // reported.
        SystemInfo::clearCaches();
        EXPECT_EQ(SystemInfo::getCPUFamily(), c.code);
        EXPECT_EQ(SystemInfo::isNEONSupported(), c.neon);
    }
    // The made-up answers go first and the caches second, so later tests ask the real processor
    // again.
    platform::cpufeatures::clearCpuAnswers();
    SystemInfo::clearCaches();
}

// Goes through the Java class to the registered native. The expected value holds for an x86-64
// build, in line with family code 4 above.
TEST(AndroidSystemInfo, DeviceAbiIsTheOneBuilt)
{
    jvm();
    EXPECT_EQ(callStaticString("com/trelvo/tools/SystemInfo", "getDeviceABI"), "x86_64");
}

}  // namespace
}  // namespace androidtest
}  // namespace trelvo
