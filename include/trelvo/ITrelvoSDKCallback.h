#ifndef TRELVO_ITRELVOSDKCALLBACK_H
#define TRELVO_ITRELVOSDKCALLBACK_H

#include <trelvo/Config.h>
#include <trelvo/IGeometry.h>
#include <trelvo/Path.h>
#include <trelvo/STLCompat.h>
#include <trelvo/TrelvoTypes.h>

namespace trelvo {

/// Receiver of SDK events, implemented by the application and registered with
/// ITrelvoSDK::registerCallback (not owned by the SDK). Every operation has an
/// empty default body, so an application overrides only what it needs.
/// onError and onWarning may come from any thread; everything else comes from
/// the rendering thread, inside ITrelvoSDK::render(). Pointers and references
/// handed in are valid for the duration of the call only.
/// The virtual-function order is part of the ABI.
class TRELVO_API ITrelvoSDKCallback {
public:
    ITrelvoSDKCallback();
    /// Copies (an interface carries no state of its own).
    ITrelvoSDKCallback(const ITrelvoSDKCallback& other);
    /// Copies (an interface carries no state of its own).
    ITrelvoSDKCallback& operator=(const ITrelvoSDKCallback& other);
    virtual ~ITrelvoSDKCallback();

    /// The SDK has finished starting up (called once, from the first render() steps); tracking values are
    /// served from now on.
    virtual void onSDKReady();
    /// An error with its code (0x1.. set-up and parameters, 0x2.. capture, 0x3.. sensors, 0x4.. renderer) and
    /// text. May come from any thread.
    virtual void onError(int errorCode, const stlcompat::String& errorDescription);
    /// A warning with its code (grouped as for onError) and text. May come from any thread.
    virtual void onWarning(int warningCode, const stlcompat::String& warningDescription);
    /// An animation of geometry (owned by the SDK) has ended.
    virtual void onAnimationEnd(IGeometry* geometry, const stlcompat::String& animationName);
    /// The movie texture of geometry (owned by the SDK) has played to its end.
    virtual void onMovieEnd(IGeometry* geometry, const Path& moviePath);
    /// The camera image asked for by ITrelvoSDK::requestCameraImage(); the SDK owns it: copy the pixels to
    /// keep them.
    virtual void onNewCameraFrame(ImageStruct* cameraFrame);
    /// The camera image asked for by requestCameraImage(file) was written to filePath (an empty path: it
    /// could not be written).
    virtual void onCameraImageSaved(const Path& filePath);
    /// A geometry became visible (type 0) or invisible (type 1) on the screen.
    virtual void onRenderEvent(const RenderEvent& renderEvent);
    /// The screenshot asked for by ITrelvoSDK::requestScreenshot() (null when none could be taken); the SDK
    /// releases it after the call: copy the pixels to keep them.
    virtual void onScreenshotImage(ImageStruct* image);
    /// The screenshot asked for by requestScreenshot(file) was written to filePath (an empty path: it could
    /// not be written).
    virtual void onScreenshotSaved(const Path& filePath);
    /// Coordinate systems whose state changed this frame (by default only to lost, found, initialized,
    /// registered or initialization failed; see ITrelvoSDK::setTrackingEventCallbackReceivesAllChanges).
    virtual void onTrackingEvent(const stlcompat::Vector<TrackingValues>& trackingValues);
    /// An instant-tracking map was made (success) and saved to file, or failed.
    virtual void onInstantTrackingEvent(bool success, const Path& file);

private:
    /// Former signatures; the library never calls them. An override of one of
    /// these is a leftover that no longer receives events.
    /// @{
    virtual void onCameraImageSaved(const stlcompat::String& filePath);
    virtual void onInstantTrackingEvent(bool success, const stlcompat::String& file);
    virtual void onMovieEnd(IGeometry* geometry, const stlcompat::String& moviePath);
    virtual void onScreenshotSaved(const stlcompat::String& filePath);
    /// @}
};

}  // namespace trelvo

#endif
