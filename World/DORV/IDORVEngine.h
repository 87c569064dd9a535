#ifndef TRELVO_WORLD_DORV_IDORVENGINE_H
#define TRELVO_WORLD_DORV_IDORVENGINE_H

// The behaviour engine the POI manager drives: the DORV engine of scene
// scripts, or the legacy channel engine. Every event concerns an object of
// the content data source.

#include <trelvo/Path.h>
#include <trelvo/STLCompat.h>
#include <trelvo/TrelvoTypes.h>

#include <string>

namespace trelvo {
namespace world {

class TrelvoWorldPOI;

// Kinds of media events.
enum EDORV_MEDIA_EVENT {
    EDORV_MEDIA_EVENT_WEBSITE_CLOSED = 0,
    EDORV_MEDIA_EVENT_VIDEO_CLOSED = 1,
    EDORV_MEDIA_EVENT_SOUND_COMPLETE = 2,
    EDORV_MEDIA_EVENT_CALENDAR_EVENT_DONE = 3
};

class IDORVEngine {
public:
    virtual ~IDORVEngine() {}

    virtual void onTouchStarted(TrelvoWorldPOI* object) = 0;
    virtual void onTouchEnded(TrelvoWorldPOI* object) = 0;
    virtual void onRenderEvent(const RenderEvent& event) = 0;
    virtual void onTrackingEvent(stlcompat::Vector<TrackingValues> values) = 0;
    virtual void onSceneReady() = 0;
    virtual bool handleCalls(const std::string& calls) = 0;
    virtual void onAnimationEnd(TrelvoWorldPOI* object, const std::string& animationName) = 0;
    virtual void onMovieEnd(TrelvoWorldPOI* object, const Path& movie) = 0;
    virtual void onObjectReady(TrelvoWorldPOI* object, bool success) = 0;
    virtual void onObjectLoad(TrelvoWorldPOI* object) = 0;
    virtual void onWillRemoveObject(TrelvoWorldPOI* object) = 0;
    virtual void reset() = 0;
    virtual void onMediaEvent(const std::string& media, EDORV_MEDIA_EVENT kind) = 0;
    // True when the engine consumed the image.
    virtual bool onScreenshot(ImageStruct* image) = 0;
    virtual void onLocationUpdate(LLACoordinate location) = 0;
    virtual void setReady(bool ready) = 0;
    virtual void onVisualSearchResult(const stlcompat::Vector<VisualSearchResponse>&, int) {}
    virtual void reportError(int, const stlcompat::String&) {}
    virtual void reportWarning(int, const stlcompat::String&) {}
};

}  // namespace world
}  // namespace trelvo

#endif
