// Exports that forward one SDK operation under the plug-in mutex.

#include "Common/System/Logging.h"
#include "Unity/UnityExports.h"
#include "Unity/UnityMovieHandles.h"
#include "Unity/UnityPlugin.h"

#include <trelvo/Rotation.h>

#include <cstring>
#include <mutex>

using trelvo::unity::plugin;

namespace {

const char* const kNoInstance = ": Trelvo SDK is not yet created or null";

// Holds the plug-in mutex; sdk is null (after logging name's text, when
// given) without an instance.
struct Guard {
    // Members are initialised in declaration order, so the mutex is held before the instance is
    // read and until the Guard goes out of scope. Without an instance, Guard
    // g("getTrackingDuration") logs "getTrackingDuration: Trelvo SDK is not yet created or null",
    // while a Guard without a name logs nothing. Each user must check sdk before calling through
    // it.
    explicit Guard(const char* name = nullptr) : lock(plugin().mutex), sdk(trelvo::unity::sdk())
    {
        if (!sdk && name)
            trelvo::logError("%s%s", name, kNoInstance);
    }
    std::lock_guard<trelvo::common::Mutex> lock;
    trelvo::ITrelvoSDK* sdk;
};

// Turns null into an empty string, because a string must not be built from a null character
// pointer.
trelvo::stlcompat::String text(const char* s) { return trelvo::stlcompat::String(s ? s : ""); }

}  // namespace

// Without an instance the request is dropped; it is not kept for an instance created later. The
// other plain forwarding setters here act the same way.
void enableBackgroundProcessing()
{
    Guard g;
    if (g.sdk)
        g.sdk->enableBackgroundProcessing();
}

void disableBackgroundProcessing()
{
    Guard g;
    if (g.sdk)
        g.sdk->disableBackgroundProcessing();
}

// The integer is cast without a range check, so the caller must pass a value of ESCREEN_ROTATION.
void setScreenRotation(int rotation)
{
    Guard g;
    if (!g.sdk)
        return;
    g.sdk->setScreenRotation(static_cast<trelvo::ESCREEN_ROTATION>(rotation));
    // Raised only after the SDK has the new rotation. The render thread reads this atomic flag
    // without the mutex.
    plugin().textureUpdate = true;
}

// 0 is also the answer without an instance, so it does not prove that an SDK exists.
int getScreenRotation()
{
    Guard g;
    return g.sdk ? static_cast<int>(g.sdk->getScreenRotation()) : 0;
}

void resizeRenderer(int width, int height)
{
    Guard g;
    if (g.sdk)
        g.sdk->resizeRenderer(width, height);
}

void pauseSensors()
{
    Guard g;
    if (g.sdk)
        g.sdk->pauseSensors();
}

void resumeSensors()
{
    Guard g;
    if (g.sdk)
        g.sdk->resumeSensors();
}

int getRunningSensors()
{
    Guard g;
    return g.sdk ? g.sdk->getRunningSensors() : 0;
}

void stopCamera()
{
    Guard g;
    if (!g.sdk)
        return;
    g.sdk->stopCamera();
    // Done after the camera has stopped and under the same lock, so no other export holding the
    // mutex sees the old size with a stopped camera.
    trelvo::unity::clearImageSize();
}

void onPauseApplication()
{
    Guard g;
    if (g.sdk)
        g.sdk->pause();
}

void onResumeApplication()
{
    Guard g;
    if (!g.sdk)
        return;
    g.sdk->resume();
    // As after a rotation change, the render thread is told to update the texture, but only when
    // there was an instance to resume.
    plugin().textureUpdate = true;
}

void pauseTracking(int keepValues)
{
    Guard g;
    if (g.sdk)
        g.sdk->pauseTracking(keepValues != 0);
}

void resumeTracking()
{
    Guard g;
    if (g.sdk)
        g.sdk->resumeTracking();
}

void setFreezeTrackingInternal(int freeze)
{
    Guard g;
    if (g.sdk)
        g.sdk->setFreezeTracking(freeze != 0);
}

// A nonzero readFromFile takes the string as a path in the file system's own encoding. Otherwise
// the string itself is handed over as the configuration. Null counts as empty in both cases, and 0
// is returned without an instance.
int setTrackingConfiguration(const char* configuration, int readFromFile)
{
    Guard g;
    if (!g.sdk)
        return 0;
    if (readFromFile)
        return g.sdk->setTrackingConfiguration(trelvo::Path::fromFSEncoding(configuration ? configuration : ""));
    return g.sdk->setTrackingConfiguration(text(configuration), false);
}

int startInstantTrackingInternal(const char* type, const char* outputPath)
{
    Guard g("startInstantTracking");
    if (!g.sdk)
        return 0;
    g.sdk->startInstantTracking(text(type), trelvo::Path::fromUTF8(outputPath ? outputPath : ""), false);
    // Says only that the request was passed on. The SDK call's own outcome is not reported here.
    return 1;
}

int setCameraParametersFromFileNative(const char* path)
{
    // Checked before the Guard, so a null path gives its own message whether or not an instance
    // exists.
    if (!path) {
        trelvo::logError("setCameraParameters: Camera calibration file parameter is NULL, did you call "
                         "AssetsManager.getAssetPath with a non-existing path?");
        return 0;
    }
    Guard g("setCameraParameters");
    return g.sdk ? g.sdk->setCameraParameters(trelvo::Path::fromUTF8(path), trelvo::ECT_ALL) : 0;
}

const char* getCameraParametersNative()
{
    Guard g("getCameraParameters");
    if (!g.sdk)
        return nullptr;
    // Stored in the plug-in state because the returned pointer must outlive this call. It holds
    // until the next call assigns the string again. Without an instance the result is null, not an
    // empty string.
    plugin().cameraParameters = g.sdk->getCameraParameters(trelvo::ECT_TRACKING);
    return plugin().cameraParameters.c_str();
}

void setHandEyeCalibrationNative(const float* values, int cameraType)
{
    Guard g("setHandEyeCalibration");
    if (!g.sdk || !values)
        return;
    // values must hold seven floats: translation at 0 to 2 and quaternion at 3 to 6, the same
    // positions that getHandEyeCalibrationInternal writes.
    trelvo::Rotation rotation(trelvo::Vector4d(values[3], values[4], values[5], values[6]));
    g.sdk->setHandEyeCalibration(trelvo::Vector3d(values[0], values[1], values[2]), rotation, cameraType);
}

int setHandEyeCalibrationByDeviceNative()
{
    Guard g("setHandEyeCalibrationByDeviceNative");
    return g.sdk ? g.sdk->setHandEyeCalibrationByDevice() : 0;
}

int setHandEyeCalibrationFromFileNative(const char* path)
{
    Guard g("setHandEyeCalibrationFromFile");
    return g.sdk ? g.sdk->setHandEyeCalibrationFromFile(trelvo::Path::fromUTF8(path ? path : "")) : 0;
}

// out must have room for seven floats. Without an instance it is still filled, with a zero
// translation and the quaternion of a default Rotation, so the caller never reads an unset buffer.
void getHandEyeCalibrationInternal(float* out, int cameraType)
{
    Guard g;
    if (!out)
        return;
    trelvo::Vector3d translation(0, 0, 0);
    trelvo::Rotation rotation;
    if (g.sdk)
        g.sdk->getHandEyeCalibration(translation, rotation, cameraType);
    trelvo::Vector4d q = rotation.getQuaternion();
    // The components are narrowed to float in a local array first, so that the copy has exactly
    // the flat layout the caller expects.
    const float values[7] = {translation.x, translation.y, translation.z, q.x, q.y, q.z, q.w};
    std::memcpy(out, values, sizeof(values));
}

void setRendererClippingPlaneLimitsNative(float nearLimit, float farLimit)
{
    Guard g("setRendererClippingPlaneLimits");
    if (g.sdk)
        g.sdk->setRendererClippingPlaneLimits(nearLimit, farLimit);
}

void setLLAObjectRenderingLimits(int nearLimit, int farLimit)
{
    Guard g("setLLAObjectRenderingLimits");
    if (g.sdk)
        g.sdk->setLLAObjectRenderingLimits(nearLimit, farLimit);
}

// point must hold three floats and out two. Without an instance, or with a null pointer, out is
// left untouched, so the caller should set it beforehand.
void getCameraImageCoordinatesFrom3DPositionNative(int cosID, const float* point, float* out)
{
    Guard g("getCameraImageCoordinatesFrom3DPosition");
    if (!g.sdk)
        return;
    if (!point || !out) {
        trelvo::logError("getCameraImageCoordinatesFrom3DPosition: null pointers passed");
        return;
    }
    trelvo::Vector2d r = g.sdk->getCameraImageCoordinatesFrom3DPosition(cosID, trelvo::Vector3d(point[0], point[1], point[2]));
    out[0] = r.x;
    out[1] = r.y;
}

// Returns the tracking state, or 0 without an instance. In that last case out is not written,
// unlike in getHandEyeCalibrationInternal.
int getTrackingValues(int cosID, float* out)
{
    Guard g;
    if (!g.sdk)
        return 0;
    trelvo::TrackingValues v = g.sdk->getTrackingValues(cosID, true);
    // A null out is allowed for callers that want only the state. Otherwise it receives seven
    // floats: translation x, y, z, then quaternion x, y, z, w.
    if (out) {
        trelvo::Vector4d q = v.rotation.getQuaternion();
        const float values[7] = {v.translation.x, v.translation.y, v.translation.z, q.x, q.y, q.z, q.w};
        std::memcpy(out, values, sizeof(values));
    }
    return v.isTrackingState();
}

void setTrackingEventCallbackReceivesAllChanges(int receiveAll)
{
    Guard g;
    if (g.sdk)
        g.sdk->setTrackingEventCallbackReceivesAllChanges(receiveAll != 0);
}

int getNumberOfValidCoordinateSystems()
{
    Guard g;
    return g.sdk ? g.sdk->getNumberOfValidCoordinateSystems() : 0;
}

int getNumberOfDefinedCoordinateSystems()
{
    Guard g;
    return g.sdk ? g.sdk->getNumberOfDefinedCoordinateSystems() : 0;
}

float getRenderingDuration()
{
    Guard g("getRenderingDuration");
    return g.sdk ? static_cast<float>(g.sdk->getRenderingDuration()) : 0.0f;
}

float getTrackingDuration()
{
    Guard g("getTrackingDuration");
    return g.sdk ? static_cast<float>(g.sdk->getTrackingDuration()) : 0.0f;
}

float getRenderingFrameRate()
{
    Guard g("getRenderingFrameRate");
    return g.sdk ? g.sdk->getRenderingFrameRate() : 0.0f;
}

float getTrackingFrameRate()
{
    Guard g("getTrackingFrameRate");
    return g.sdk ? g.sdk->getTrackingFrameRate() : 0.0f;
}

float getCameraFrameRate()
{
    Guard g("getCameraFrameRate");
    return g.sdk ? g.sdk->getCameraFrameRate() : 0.0f;
}

// IDs below 1 are ignored. Either pointer may be null, and that part then keeps the default of a
// new TrackingValues. Since the whole offset is sent, a null part does not preserve an offset set
// earlier. translation holds three floats, quaternion four.
void setCosOffset(int cosID, const float* translation, const float* quaternion)
{
    Guard g;
    if (!g.sdk || cosID < 1)
        return;
    trelvo::TrackingValues offset;
    offset.coordinateSystemID = cosID;
    if (translation)
        offset.translation = trelvo::Vector3d(translation[0], translation[1], translation[2]);
    if (quaternion)
        offset.rotation.setFromQuaternion(trelvo::Vector4d(quaternion[0], quaternion[1], quaternion[2], quaternion[3]));
    g.sdk->setCosOffset(cosID, offset);
}

void requestCameraImage(const char* path, int width, int height)
{
    Guard g;
    if (g.sdk && path)
        g.sdk->requestCameraImage(trelvo::stlcompat::String(path), width, height);
}

void* createGeometryFromMovie(const char* path)
{
    if (!path)
        return nullptr;
    Guard g;
    if (!g.sdk) {
        trelvo::logError("createGeometryFromMovie: trelvo SDK instance is null");
        return nullptr;
    }
    // Transparency is decided by the path text alone: "clip.alpha.mp4" gives true,
    // "clip_alpha.mp4" gives false. The match is case-sensitive and covers folder names too.
    bool transparent = std::strstr(path, ".alpha.") != nullptr;
    trelvo::IGeometry* geometry = g.sdk->createGeometryFromMovie(trelvo::stlcompat::String(path), transparent, false);
    // Listing makes the pointer usable in the movie exports; without it they would refuse the
    // handle. A null geometry is ignored by add and returned as null.
    trelvo::unity::movieHandles().add(geometry);
    return geometry;
}

// Takes the plug-in mutex first and the handle list's mutex second. A movie action already holds
// the list's mutex, so it must not ask for the plug-in mutex, or the two threads could wait for
// each other forever.
void deleteMovieGeometry(void* geometry)
{
    Guard g;
    if (!g.sdk)
        return;
    // Taken off the list first: no movie export can still be using it.
    if (!trelvo::unity::movieHandles().remove(geometry)) {
        trelvo::logError("deleteMovieGeometry: %p is not a movie texture of this plug-in (deleted or never made)",
                         geometry);
        return;
    }
    // Reached once per listed handle, because a second deletion fails at the removal above. The
    // cast goes back to IGeometry, the type the pointer had when it was listed.
    g.sdk->unloadGeometry(static_cast<trelvo::IGeometry*>(geometry));
}

// Null strings are passed on as empty ones.
void requestVisualSearch(const char* databaseID, int returnFullTrackingConfig, const char* options)
{
    Guard g("requestVisualSearch");
    if (g.sdk)
        g.sdk->requestVisualSearch(text(databaseID), returnFullTrackingConfig != 0, text(options));
}

const char* sensorCommandNative(const char* command, const char* parameter)
{
    Guard g("sensorCommand");
    // Emptied first, so that without an instance the caller gets an empty string and not the
    // previous answer. getCoordinateSystemNameNative uses the same buffer, so a call to either
    // function ends the life of the text the other returned.
    plugin().sharedResult = trelvo::stlcompat::String();
    if (g.sdk)
        plugin().sharedResult = g.sdk->sensorCommand(text(command), text(parameter));
    return plugin().sharedResult.c_str();
}

const char* getCoordinateSystemNameNative(int cosID)
{
    Guard g("getCoordinateSystemName");
    plugin().sharedResult = trelvo::stlcompat::String();
    if (g.sdk)
        plugin().sharedResult = g.sdk->getCoordinateSystemName(cosID);
    return plugin().sharedResult.c_str();
}

// Without an instance the result is -1, not the 0 that the counting exports return.
int getCoordinateSystemID(const char* name)
{
    Guard g("getCoordinateSystemName");
    return g.sdk ? g.sdk->getCoordinateSystemID(text(name)) : -1;
}

void setStereoRendering(int enable)
{
    Guard g;
    if (g.sdk)
        g.sdk->setStereoRendering(enable != 0);
}

void setSeeThrough(int seeThrough)
{
    // Recorded before the lock and even without an instance, since the render thread reads this
    // atomic flag on its own.
    plugin().seeThrough = seeThrough != 0;
    Guard g;
    if (g.sdk)
        g.sdk->setSeeThrough(seeThrough != 0);
    // Only switching see-through on asks for a texture update; switching it off leaves the flag as
    // it was.
    if (seeThrough)
        plugin().textureUpdate = true;
}
