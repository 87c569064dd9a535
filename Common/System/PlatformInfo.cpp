/*
 * Answers questions about the device in layers. For device type and density, an installed override
 * function comes before this platform's own answer. For the proxy, the SDK's own setting comes
 * first, then the override, then the environment. The overrides and the proxy setting are shared
 * by the whole process, each behind its own mutex.
 */
#include "Common/System/PlatformInfo.h"

#include "Common/Text/StringUtils.h"

#include <X11/Xlib.h>
#include <X11/Xresource.h>

#include <cmath>
#include <cstdlib>
#include <mutex>

namespace trelvo {

namespace {

const float kDefaultDensity = 96.0f;

// A function-local static is built on first use, so the setters also work while other files'
// statics are still being initialised.
std::mutex& overridesMutex()
{
    static std::mutex mutex;
    return mutex;
}

SystemInfo::Overrides& overrides()
{
    static SystemInfo::Overrides value;
    return value;
}

// Hands out a copy, so an override function runs after the lock is released and may itself call
// setOverrides without a deadlock.
SystemInfo::Overrides currentOverrides()
{
    std::lock_guard<std::mutex> lock(overridesMutex());
    return overrides();
}

std::mutex& proxyMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::string& proxySetting()
{
    static std::string proxy;
    return proxy;
}

// The screen's density: the desktop's configured Xft.dpi when set, else the
// physical width of screen 0. 0 when there is no display.
float queryScreenDensity()
{
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name)
        return 0.0f;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 0.0f;
    float density = 0.0f;
    // The string belongs to Xlib: it is parsed before the display is closed and is not freed.
    if (const char* configured = XGetDefault(display, "Xft", "dpi")) {
        char* end = nullptr;
        const double value = std::strtod(configured, &end);
        // `end` still at the start means that no number was read; "inf" and "nan" do parse, and
        // isfinite refuses them.
        if (end != configured && std::isfinite(value))
            density = static_cast<float>(value);
    }
    if (density <= 0.0f) {
        const int screen = DefaultScreen(display);
        const int pixels = DisplayWidth(display, screen);
        const int millimetres = DisplayWidthMM(display, screen);
        // An inch has 25.4 millimetres: 1920 pixels across 508 mm give 1920 * 25.4 / 508 = 96.
        if (pixels > 0 && millimetres > 0)
            density = std::round(static_cast<float>(pixels) * 25.4f / static_cast<float>(millimetres));
    }
    XCloseDisplay(display);
    return density;
}

}  // namespace

void SystemInfo::setOverrides(const Overrides& value)
{
    std::lock_guard<std::mutex> lock(overridesMutex());
    overrides() = value;
}

int SystemInfo::getDeviceType()
{
    if (auto answer = currentOverrides().deviceType)
        return answer();
    return 28;
}

float SystemInfo::acceptedDisplayDensity(float dotsPerInch)
{
    // The 0 that stands for no display falls outside the range as well and so becomes 96. NaN does
    // too, as it fails both comparisons.
    if (dotsPerInch >= 72.0f && dotsPerInch <= 480.0f)
        return dotsPerInch;
    return kDefaultDensity;
}

float SystemInfo::getDisplayDensity()
{
    // An override's value is returned as it is, without the range check.
    if (auto answer = currentOverrides().displayDensity)
        return answer();
    return acceptedDisplayDensity(queryScreenDensity());
}

void SystemInfo::setProxySettingsHTTP(const std::string& proxy)
{
    std::string value(proxy);
    common::trim(value);
    std::lock_guard<std::mutex> lock(proxyMutex());
    proxySetting() = value;
}

std::string SystemInfo::getConfiguredProxyHTTP()
{
    std::lock_guard<std::mutex> lock(proxyMutex());
    return proxySetting();
}

std::string SystemInfo::getProxySettingsHTTP()
{
    {
        // The inner block ends the lock before the override function is called.
        std::lock_guard<std::mutex> lock(proxyMutex());
        if (!proxySetting().empty())
            return proxySetting();
    }
    if (auto answer = currentOverrides().proxySettingsHTTP)
        return answer();
    // An automatic-configuration (PAC) address is not a proxy and is never
    // taken from here.
    static const char* const kVariables[] = {"https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY"};
    for (const char* variable : kVariables) {
        const char* value = std::getenv(variable);
        if (!value)
            continue;
        std::string proxy(value);
        common::trim(proxy);
        // A variable that is set but blank does not end the search; the next name is tried.
        if (!proxy.empty())
            return proxy;
    }
    return std::string();
}

}  // namespace trelvo
