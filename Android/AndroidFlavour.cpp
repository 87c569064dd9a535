/*
 * Plugs the Android versions of logging, device queries, movie sound, face detection and SDK
 * teardown into the hooks of the common code. The small functions in the unnamed namespace are
 * adapters whose addresses activateAndroidFlavour() hands out, once per process. From then on log
 * lines pass through androidLog() to standard error and to the listener, if one is set.
 */
#include "Android/AndroidFlavour.h"

#include "Android/AudioRendererAndroid.h"
#include "Android/JavaBridges.h"
#include "Android/SystemInfo.h"
#include "Common/System/PlatformInfo.h"
#include "Rendering/Media/MovieTexture.h"
#include "Tracking/Face/IFaceDetector.h"
#include "TrelvoSDK/TrelvoSDKBase.h"
#include "World/Client/TrelvoWorldClientCURL.h"
#include "vqa/VisionAcc.h"

#include <atomic>
#include <cstdio>

namespace trelvo {
namespace android {

namespace {

std::atomic<bool> g_active{false};
std::atomic<LogSink> g_listener{nullptr};

void androidLog(LogSeverity severity, const char* text)
{
    std::fputs(text, stderr);
    // The pointer is loaded once into a local, so a concurrent setLogListener(nullptr) cannot
    // clear it between the test and the call.
    if (LogSink listener = g_listener.load())
        listener(severity, text);
}

int deviceType() { return SystemInfo::getDeviceType(); }
float displayDensity() { return SystemInfo::getDisplayDensity(); }
std::string proxy() { return SystemInfo::getProxySettingsHTTP(); }

platform::audio::IAudioOutput* movieAudioOutput() { return createAndroidMovieAudioOutput(); }

tracking::face::IFaceDetector* faceDetector() { return createFaceDetectorAndroid(); }

}  // namespace

void activateAndroidFlavour()
{
    // exchange() returns the previous value, so of several racing callers only the first one
    // installs the hooks.
    if (g_active.exchange(true))
        return;
    setLogSink(androidLog);
    world::setAndroidFlavour(true);
    vqa::setAndroidFlavour("");
    trelvo::SystemInfo::Overrides overrides;
    overrides.deviceType = deviceType;
    overrides.displayDensity = displayDensity;
    overrides.proxySettingsHTTP = proxy;
    trelvo::SystemInfo::setOverrides(overrides);
    // The current hooks are read, changed and written back, so that the other members keep their
    // values.
    MovieTextureHooks hooks = getMovieTextureHooks();
    hooks.createAudioOutput = movieAudioOutput;
    setMovieTextureHooks(hooks);
    tracking::face::setFaceDetectorFactory(faceDetector);
    // The audio engine ends with the SDK.
    TrelvoSDKBase::setTeardownHook(AudioRendererAndroid::destroyEngine);
}

bool isAndroidFlavourActive() { return g_active.load(); }

void setLogListener(LogSink listener) { g_listener.store(listener); }

}  // namespace android
}  // namespace trelvo
