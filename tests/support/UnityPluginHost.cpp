// Loads the Unity plug-in library as Unity loads a native plug-in (dlopen,
// then every export by its plain name) and prints what it found.
// Usage: UnityPluginHost <library>

#include <dlfcn.h>

#include <cstdio>

namespace {

// Names the plug-in has to export unmangled, since dlsym compares them as plain strings; one that
// is not found makes the program fail. The last entry follows the JNI naming scheme, which encodes
// the method getTrelvoSDKUnity of the class com.trelvo.unity.UnityProxy, so renaming either breaks
// the match.
const char* const kExports[] = {
    "createTrelvoSDKUnity",
    "deleteTrelvoSDKUnity",
    "getVersionNative",
    "freeReturnedMemory",
    "enableBackgroundProcessing",
    "disableBackgroundProcessing",
    "setScreenRotation",
    "getScreenRotation",
    "resizeRenderer",
    "pauseSensors",
    "resumeSensors",
    "getRunningSensors",
    "stopCamera",
    "onPauseApplication",
    "onResumeApplication",
    "pauseTracking",
    "resumeTracking",
    "setFreezeTrackingInternal",
    "setTrackingConfiguration",
    "startInstantTrackingInternal",
    "setCameraParametersFromFileNative",
    "getCameraParametersNative",
    "setHandEyeCalibrationNative",
    "setHandEyeCalibrationByDeviceNative",
    "setHandEyeCalibrationFromFileNative",
    "getHandEyeCalibrationInternal",
    "setRendererClippingPlaneLimitsNative",
    "setLLAObjectRenderingLimits",
    "getCameraImageCoordinatesFrom3DPositionNative",
    "getTrackingValues",
    "setTrackingEventCallbackReceivesAllChanges",
    "getNumberOfValidCoordinateSystems",
    "getNumberOfDefinedCoordinateSystems",
    "getRenderingDuration",
    "getTrackingDuration",
    "getRenderingFrameRate",
    "getTrackingFrameRate",
    "getCameraFrameRate",
    "setCosOffset",
    "requestCameraImage",
    "createGeometryFromMovie",
    "deleteMovieGeometry",
    "requestVisualSearch",
    "sensorCommandNative",
    "getCoordinateSystemNameNative",
    "getCoordinateSystemID",
    "setStereoRendering",
    "setSeeThrough",
    "startCamera",
    "startCameraInternal",
    "listCamerasInternal",
    "setImageInternal",
    "setImageInternalFromImage",
    "registerCallback",
    "getUnityCallbackEventID",
    "getUnityCallbackEventValue",
    "removeUnityCallbackEvent",
    "UnityRenderEvent",
    "UnitySetGraphicsDevice",
    "getRequiredTextureSize",
    "getCameraPlaneScale",
    "getProjectionMatrixInternal",
    "get3DPointsFrom3DmapInternal",
    "startSensors",
    "stopSensors",
    "getSensorGravity",
    "getLocation",
    "setManualLocation",
    "resetManualLocation",
    "convertLLAToTranslation",
    "getMovieTextureHeight",
    "getMovieTextureWidth",
    "getMovieTextureDisplayAspect",
    "setMovieTextureTargetTextureID",
    "startMovieTexture",
    "pauseMovieTexture",
    "stopMovieTexture",
    "Java_com_trelvo_unity_UnityProxy_getTrelvoSDKUnity",
};

}  // namespace

// Exits with 2 for wrong usage, 1 when the library does not load or an export is missing, and 0
// otherwise.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: UnityPluginHost <library>\n");
        return 2;
    }
    // RTLD_NOW resolves undefined functions at load time, so a missing dependency shows up here
    // and not at a later call. RTLD_LOCAL keeps the library's symbols out of the global scope;
    // dlsym still finds them through the handle.
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    int found = 0, missing = 0;
    for (const char* name : kExports) {
        // Goes on after a miss, so that one run lists every absent name.
        if (dlsym(library, name)) {
            ++found;
        } else {
            ++missing;
            std::printf("missing %s\n", name);
        }
    }
    using Version = const char* (*)();
    using EventID = int (*)();
    // Either lookup may return null, so the pointers are tested before the calls below, which
    // print ? or -1 instead. The pointer types must match the exports' real signatures, as dlsym
    // knows no types.
    Version version = reinterpret_cast<Version>(dlsym(library, "getVersionNative"));
    EventID eventID = reinterpret_cast<EventID>(dlsym(library, "getUnityCallbackEventID"));
    // The mangled form of trelvo::unity::plugin(). Finding it means an internal function is
    // exported; this is printed as internals-hidden=0 but does not change the exit code.
    const bool hidden = dlsym(library, "_ZN6trelvo5unity6pluginEv") == nullptr;
    std::printf("exports=%d missing=%d version=%s event=%d internals-hidden=%d\n", found, missing,
                version ? version() : "?", eventID ? eventID() : -1, hidden ? 1 : 0);
    return missing == 0 ? 0 : 1;
}
