#ifndef TRELVO_ANDROID_SYSTEMINFO_H
#define TRELVO_ANDROID_SYSTEMINFO_H

// Device questions of the Android build: the processor from the CPU-feature
// library, the rest from the Java side (android.os.Build, the tools
// package's SystemInfo class, java.lang.System properties).

#include <string>

namespace trelvo {
namespace android {

class SystemInfo {
public:
    static int getAvailableCPUCores();
    // 1 ARM, 2 ARM 64-bit, 3 x86, 4 x86-64, 0 other.
    static int getCPUFamily();
    static bool isNEONSupported();
    static int getDeviceType();
    static std::string getDeviceModel();
    // Build.VERSION.SDK_INT; -1 without JNI environment, -2 / -3 when the
    // class / field is missing.
    static int getAPILevel();
    static bool isWearableDevice();
    static float getDisplayDensity();
    static std::string getProxySettingsHTTP();

    // Forgets the processor and density answers read so far (tests).
    static void clearCaches();
};

}  // namespace android
}  // namespace trelvo

#endif
