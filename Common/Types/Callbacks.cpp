/*
 * Gives the callback classes default bodies that mostly do nothing. Four ITrelvoSDKCallback events
 * exist in two overloads: the one taking a Path is silent, while the one taking an
 * stlcompat::String logs an error, so a call that reaches the old signature shows up in the log.
 * Copy constructors and assignments take nothing over from their source.
 */
#include <trelvo/ICustomAnimationCallback.h>
#include <trelvo/IKalvat.h>
#include <trelvo/IMovieTextureCallback.h>
#include <trelvo/ITrelvoSDKCallback.h>
#include <trelvo/IVisualSearchCallback.h>

#include "Common/System/Logging.h"

namespace trelvo {

// Derived destructors call this one, so it needs a body even if it is declared pure virtual.
kalvat::IKalvat::~IKalvat() {}

// ITrelvoSDKCallback

ITrelvoSDKCallback::ITrelvoSDKCallback() {}
// The source is ignored. A data member added to the class would have to be copied by hand here and
// in the assignment below.
ITrelvoSDKCallback::ITrelvoSDKCallback(const ITrelvoSDKCallback&) {}
ITrelvoSDKCallback& ITrelvoSDKCallback::operator=(const ITrelvoSDKCallback&) { return *this; }
ITrelvoSDKCallback::~ITrelvoSDKCallback() {}

void ITrelvoSDKCallback::onSDKReady() {}
// Errors that reach this default are dropped without a log entry, and the same goes for warnings
// below.
void ITrelvoSDKCallback::onError(int, const stlcompat::String&) {}
void ITrelvoSDKCallback::onWarning(int, const stlcompat::String&) {}
void ITrelvoSDKCallback::onAnimationEnd(IGeometry*, const stlcompat::String&) {}
void ITrelvoSDKCallback::onMovieEnd(IGeometry*, const Path&) {}
void ITrelvoSDKCallback::onNewCameraFrame(ImageStruct*) {}
void ITrelvoSDKCallback::onCameraImageSaved(const Path&) {}
void ITrelvoSDKCallback::onRenderEvent(const RenderEvent&) {}
void ITrelvoSDKCallback::onScreenshotImage(ImageStruct*) {}
void ITrelvoSDKCallback::onScreenshotSaved(const Path&) {}
void ITrelvoSDKCallback::onTrackingEvent(const stlcompat::Vector<TrackingValues>&) {}
void ITrelvoSDKCallback::onInstantTrackingEvent(bool, const Path&) {}

// Overload resolution picks this body for an stlcompat::String argument. The argument is not used,
// so the log names the signature but not the image.
void ITrelvoSDKCallback::onCameraImageSaved(const stlcompat::String&)
{
    logError("Old ITrelvoSDKCallback::onCameraImageSaved signature not supported anymore!");
}

void ITrelvoSDKCallback::onInstantTrackingEvent(bool, const stlcompat::String&)
{
    logError("Old ITrelvoSDKCallback::onInstantTrackingEvent signature not supported anymore!");
}

// Differs from the silent default above only in the type of the second parameter.
void ITrelvoSDKCallback::onMovieEnd(IGeometry*, const stlcompat::String&)
{
    logError("Old ITrelvoSDKCallback::onMovieEnd signature not supported anymore!");
}

void ITrelvoSDKCallback::onScreenshotSaved(const stlcompat::String&)
{
    logError("Old ITrelvoSDKCallback::onScreenshotSaved signature not supported anymore!");
}

// IVisualSearchCallback

IVisualSearchCallback::IVisualSearchCallback() {}
IVisualSearchCallback::IVisualSearchCallback(const IVisualSearchCallback&) {}
// Returns the object unchanged, so assigning to itself needs no special case.
IVisualSearchCallback& IVisualSearchCallback::operator=(const IVisualSearchCallback&) { return *this; }
IVisualSearchCallback::~IVisualSearchCallback() {}

void IVisualSearchCallback::onVisualSearchResult(const stlcompat::Vector<VisualSearchResponse>&, int) {}
void IVisualSearchCallback::onVisualSearchStatusChanged(EVISUAL_SEARCH_STATE) {}

// IMovieTextureCallback

IMovieTextureCallback::IMovieTextureCallback() {}
IMovieTextureCallback::IMovieTextureCallback(const IMovieTextureCallback&) {}
IMovieTextureCallback& IMovieTextureCallback::operator=(const IMovieTextureCallback&) { return *this; }
IMovieTextureCallback::~IMovieTextureCallback() {}

// ICustomAnimationCallback

ICustomAnimationCallback::ICustomAnimationCallback() {}
ICustomAnimationCallback::ICustomAnimationCallback(const ICustomAnimationCallback&) {}
ICustomAnimationCallback& ICustomAnimationCallback::operator=(const ICustomAnimationCallback&) { return *this; }
ICustomAnimationCallback::~ICustomAnimationCallback() {}

}  // namespace trelvo
