#ifndef TRELVO_COMMON_PLATFORMINFO_H
#define TRELVO_COMMON_PLATFORMINFO_H

// Questions about the device the library runs on.

#include <string>

namespace trelvo {

class SystemInfo {
public:
    // The device-type number of this platform (28).
    static int getDeviceType();

    // Horizontal pixel density of the screen in dots per inch; 96 without a
    // screen or when the screen reports a value outside 72..480.
    static float getDisplayDensity();

    // The proxy for HTTP transfers, empty when none: the SDK's own setting,
    // else the first of https_proxy, HTTPS_PROXY, http_proxy, HTTP_PROXY that
    // is set and not blank.
    static std::string getProxySettingsHTTP();

    // The SDK's own proxy setting (empty: use the environment).
    static void setProxySettingsHTTP(const std::string& proxy);
    // Only the SDK's own setting, empty when none (the environment not read).
    static std::string getConfiguredProxyHTTP();

    // 'dotsPerInch' when it lies within 72..480, else 96.
    static float acceptedDisplayDensity(float dotsPerInch);

    // A platform layer's answers (the Android build asks its Java side);
    // a null member keeps this platform's own.
    struct Overrides {
        int (*deviceType)() = nullptr;
        float (*displayDensity)() = nullptr;
        std::string (*proxySettingsHTTP)() = nullptr;
    };
    static void setOverrides(const Overrides& overrides);
};

}  // namespace trelvo

#endif
