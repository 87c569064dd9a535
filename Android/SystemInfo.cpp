/*
 * Answers device questions from two sources: the CPU-feature library for the processor, and JNI
 * lookups on Java classes for the rest, apart from the fixed device type. The Java lookups follow
 * one pattern: get the environment, find the class, find the member, read it, and on a failed step
 * clear the exception, log and return a fallback. Processor facts and the display density stay in
 * process-wide caches, one under a mutex and one atomic, until clearCaches resets them. The model,
 * API level, wearable and proxy answers are asked again on each call. The exported function at the
 * end gives Java the ABI name fixed at compile time.
 */
#include "Android/SystemInfo.h"

#include "Android/AndroidJNI.h"
#include "Common/System/Logging.h"
#include "platform/cpufeatures/CpuFeatures.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace trelvo {
namespace android {

namespace {

const char* const kNoEnvironment = "JNI environment failed to initalize";

// Read together on first use and kept for the process.
struct CpuCache {
    // A flag of its own, because an unknown family with no features is also a possible answer and
    // could not be told from "not read yet".
    bool read = false;
    AndroidCpuFamily family = ANDROID_CPU_FAMILY_UNKNOWN;
    uint64_t features = 0;
};
std::mutex g_cpuMutex;
CpuCache g_cpu;
// 0 means not read yet; getDisplayDensity accepts only a positive value as cached.
std::atomic<float> g_density{0.0f};

// Returns a copy made under the lock, so a caller can compare family and features afterwards
// without clearCaches changing one of them in between.
CpuCache cpu()
{
    std::lock_guard<std::mutex> lock(g_cpuMutex);
    if (!g_cpu.read) {
        g_cpu.family = android_getCpuFamily();
        g_cpu.features = android_getCpuFeatures();
        g_cpu.read = true;
    }
    return g_cpu;
}

// Clears a pending Java exception left by a failed lookup.
void clearException(JNIEnv* env)
{
    // JNI permits only a few calls while an exception is pending, so callers clear it before they
    // go on.
    if (env->ExceptionCheck())
        env->ExceptionClear();
}

// A null string and a failed conversion both give an empty result. The local reference stays with
// the caller, who deletes it.
std::string readString(JNIEnv* env, jstring text)
{
    if (!text)
        return std::string();
    const char* chars = env->GetStringUTFChars(text, nullptr);
    if (!chars)
        return std::string();
    // Copied first, because chars is invalid after the release.
    std::string result(chars);
    env->ReleaseStringUTFChars(text, chars);
    return result;
}

}  // namespace

int SystemInfo::getAvailableCPUCores() { return android_getCpuCount(); }

int SystemInfo::getCPUFamily()
{
    // CreateTrelvoSDKAndroid relies on 1 meaning 32-bit ARM. A family without a case here gives 0.
    switch (cpu().family) {
    case ANDROID_CPU_FAMILY_ARM: return 1;
    case ANDROID_CPU_FAMILY_X86: return 3;
    case ANDROID_CPU_FAMILY_ARM64: return 2;
    case ANDROID_CPU_FAMILY_X86_64: return 4;
    default: return 0;
    }
}

// True only on 32-bit ARM; a 64-bit ARM processor also gets false, so callers must check the
// family before they read false as a missing feature.
bool SystemInfo::isNEONSupported()
{
    const CpuCache c = cpu();
    if (c.family != ANDROID_CPU_FAMILY_ARM)
        return false;
    // Both bits are required: with VFPv3 alone the masked value differs from needed and the answer
    // is false.
    const uint64_t needed = ANDROID_CPU_ARM_FEATURE_VFPv3 | ANDROID_CPU_ARM_FEATURE_NEON;
    if ((c.features & needed) != needed)
        return false;
    return (c.features & ANDROID_CPU_ARM_FEATURE_VFP_D32) != 0;
}

int SystemInfo::getDeviceType() { return 1; }

std::string SystemInfo::getDeviceModel()
{
    // This value survives every failure below, and also a MODEL that is null or not a string.
    std::string model = "Unknown";
    JNIEnv* env = getJNIEnv();
    if (!env) {
        logError("%s", kNoEnvironment);
        return model;
    }
    jclass build = env->FindClass("android/os/Build");
    if (!build) {
        clearException(env);
        logError("android.os.Build class not found");
        return model;
    }
    jfieldID field = env->GetStaticFieldID(build, "MODEL", "Ljava/lang/String;");
    if (!field) {
        clearException(env);
        logError("android.os.Build.MODEL not found");
        env->DeleteLocalRef(build);
        return model;
    }
    jobject value = env->GetStaticObjectField(build, field);
    // The cast to jstring is unchecked, so the type is tested before the value is read as a
    // string.
    if (value && env->IsInstanceOf(value, env->FindClass("java/lang/String")))
        model = readString(env, static_cast<jstring>(value));
    if (value)
        env->DeleteLocalRef(value);
    env->DeleteLocalRef(build);
    return model;
}

// The error codes are negative, so a minimum-level test such as the one in
// isAdvancedRenderingSupported fails on them without extra handling.
int SystemInfo::getAPILevel()
{
    JNIEnv* env = getJNIEnv();
    if (!env) {
        logError("%s", kNoEnvironment);
        return -1;
    }
    jclass version = env->FindClass("android/os/Build$VERSION");
    if (!version) {
        clearException(env);
        logError("android.os.Build.VERSION class not found");
        return -2;
    }
    jfieldID field = env->GetStaticFieldID(version, "SDK_INT", "I");
    if (!field) {
        clearException(env);
        logError("android.os.Build.VERSION.SDK_INT not found");
        env->DeleteLocalRef(version);
        return -3;
    }
    const jint level = env->GetStaticIntField(version, field);
    env->DeleteLocalRef(version);
    return level;
}

bool SystemInfo::isWearableDevice()
{
    JNIEnv* env = getJNIEnv();
    if (!env) {
        logError("%s", kNoEnvironment);
        return false;
    }
    jclass tools = env->FindClass(kToolsSystemInfoClass);
    if (!tools) {
        clearException(env);
        logError("%s class not found", kToolsSystemInfoName);
        return false;
    }
    jmethodID method = env->GetStaticMethodID(tools, "isWearableDevice", "()Z");
    if (!method) {
        clearException(env);
        logError("%s.isWearableDevice method not found", kToolsSystemInfoName);
        env->DeleteLocalRef(tools);
        return false;
    }
    const jboolean answer = env->CallStaticBooleanMethod(tools, method);
    // An exception thrown by the Java method must not stay pending for the caller's next JNI call.
    clearException(env);
    env->DeleteLocalRef(tools);
    return answer != JNI_FALSE;
}

// Falls back to 160, Android's baseline density. A failed lookup or call returns it without
// caching, so the next call asks Java again, while a reported 0 is turned into 160 and cached.
float SystemInfo::getDisplayDensity()
{
    const float cached = g_density.load();
    if (cached > 0.0f)
        return cached;
    JNIEnv* env = getJNIEnv();
    if (!env) {
        logError("%s", kNoEnvironment);
        return 160.0f;
    }
    jclass tools = env->FindClass(kToolsSystemInfoClass);
    if (!tools) {
        clearException(env);
        logError("%s class not found", kToolsSystemInfoName);
        return 160.0f;
    }
    jmethodID method = env->GetStaticMethodID(tools, "getDisplayDensity", "()F");
    if (!method) {
        clearException(env);
        logError("%s.getDisplayDensity method not found", kToolsSystemInfoName);
        env->DeleteLocalRef(tools);
        return 160.0f;
    }
    float density = env->CallStaticFloatMethod(tools, method);
    // Remembered before the exception is cleared, since afterwards a failed call could not be told
    // from a real answer.
    const bool failed = env->ExceptionCheck();
    clearException(env);
    env->DeleteLocalRef(tools);
    if (failed)
        return 160.0f;
    if (density == 0.0f)
        density = 160.0f;
    g_density.store(density);
    return density;
}

// Gives "host:port", the host alone when no port is set, or an empty string without a host. Host
// "proxy" and port "8080" give "proxy:8080".
std::string SystemInfo::getProxySettingsHTTP()
{
    std::string result;
    JNIEnv* env = getJNIEnv();
    if (!env) {
        logError("%s", kNoEnvironment);
        return result;
    }
    jclass system = env->FindClass("java/lang/System");
    if (!system) {
        clearException(env);
        logError("java.lang.System class not found");
        return result;
    }
    jmethodID getProperty = env->GetStaticMethodID(system, "getProperty", "(Ljava/lang/String;)Ljava/lang/String;");
    if (!getProperty) {
        clearException(env);
        logError("java.lang.System.getProperty method not found");
        env->DeleteLocalRef(system);
        return result;
    }
    auto property = [&](const char* key) {
        jstring name = env->NewStringUTF(key);
        jobject value = env->CallStaticObjectMethod(system, getProperty, name);
        // getProperty can throw, and the string calls that follow need a clean exception state.
        clearException(env);
        std::string text = readString(env, static_cast<jstring>(value));
        if (value)
            env->DeleteLocalRef(value);
        env->DeleteLocalRef(name);
        return text;
    };
    result = property("http.proxyHost");
    // The port is asked for only when there is a host, so a port alone never shows up in the
    // result.
    if (!result.empty()) {
        const std::string port = property("http.proxyPort");
        if (!port.empty())
            result += ":" + port;
    }
    env->DeleteLocalRef(system);
    return result;
}

void SystemInfo::clearCaches()
{
    {
        // The inner block frees the mutex before the density is reset; the two caches are cleared
        // one after the other, not as one step.
        std::lock_guard<std::mutex> lock(g_cpuMutex);
        g_cpu = CpuCache();
    }
    g_density.store(0.0f);
}

}  // namespace android
}  // namespace trelvo

// The ABI this library was built for.
extern "C" JNIEXPORT jstring JNICALL Java_com_trelvo_tools_SystemInfo_getDeviceABI(JNIEnv* env, jclass)
{
#if defined(__x86_64__)
    const char* abi = "x86_64";
#elif defined(__i386__)
    const char* abi = "x86";
#elif defined(__aarch64__)
    const char* abi = "arm64-v8a";
#else
    // Taken by every target not tested above, so support for another ABI needs its own branch.
    const char* abi = "armeabi-v7a";
#endif
    return env->NewStringUTF(abi);
}
