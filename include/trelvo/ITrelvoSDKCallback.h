#ifndef TRELVO_ITRELVOSDKCALLBACK_H
#define TRELVO_ITRELVOSDKCALLBACK_H

#include <trelvo/Config.h>
#include <trelvo/Path.h>
#include <trelvo/STLCompat.h>
#include <trelvo/TrelvoTypes.h>

namespace trelvo {

class IGeometry;

// Receiver of SDK events. Every operation has an empty default body, so an
// application overrides only what it needs. onError and onWarning may come
// from any thread; everything else comes from the rendering thread.
// The virtual-function order is part of the ABI.
class TRELVO_API ITrelvoSDKCallback {
public:
    ITrelvoSDKCallback();
    ITrelvoSDKCallback(const ITrelvoSDKCallback& other);
    ITrelvoSDKCallback& operator=(const ITrelvoSDKCallback& other);
    virtual ~ITrelvoSDKCallback();

    virtual void onSDKReady();
    virtual void onError(int errorCode, const stlcompat::String& errorDescription);
    virtual void onWarning(int warningCode, const stlcompat::String& warningDescription);
    virtual void onAnimationEnd(IGeometry* geometry, const stlcompat::String& animationName);
    virtual void onMovieEnd(IGeometry* geometry, const Path& moviePath);
    virtual void onNewCameraFrame(ImageStruct* cameraFrame);
    virtual void onCameraImageSaved(const Path& filePath);
    virtual void onRenderEvent(const RenderEvent& renderEvent);
    virtual void onScreenshotImage(ImageStruct* image);
    virtual void onScreenshotSaved(const Path& filePath);
    virtual void onTrackingEvent(const stlcompat::Vector<TrackingValues>& trackingValues);
    virtual void onInstantTrackingEvent(bool success, const Path& file);

private:
    // Former signatures; the library never calls them. An override of one of
    // these is a leftover that no longer receives events.
    virtual void onCameraImageSaved(const stlcompat::String& filePath);
    virtual void onInstantTrackingEvent(bool success, const stlcompat::String& file);
    virtual void onMovieEnd(IGeometry* geometry, const stlcompat::String& moviePath);
    virtual void onScreenshotSaved(const stlcompat::String& filePath);
};

}  // namespace trelvo

#endif
