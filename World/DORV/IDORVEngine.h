#ifndef TRELVO_WORLD_DORV_IDORVENGINE_H
#define TRELVO_WORLD_DORV_IDORVENGINE_H

// The behaviour engine the POI manager drives: SDK-side events go in, script
// calls of the scene come in through handleCalls. The POI manager owns its
// engines and deletes them through this interface.

#include <trelvo/Path.h>
#include <trelvo/STLCompat.h>
#include <trelvo/TrelvoTypes.h>

#include <string>
#include <vector>

namespace trelvo {
namespace world {

class TrelvoWorldPOI;

// What ended or closed, for onMediaEvent.
enum EDORV_MEDIA_EVENT {
    EDME_WEBSITE_CLOSED = 0,
    EDME_VIDEO_CLOSED = 1,
    EDME_SOUND_COMPLETE = 2,
    EDME_CALENDAREVENT_DONE = 3
};

class IDORVEngine {
public:
    virtual ~IDORVEngine() {}

    virtual void onTouchStarted(TrelvoWorldPOI* object) = 0;
    virtual void onTouchEnded(TrelvoWorldPOI* object) = 0;
    virtual void onRenderEvent(RenderEvent event) = 0;
    virtual void onTrackingEvent(std::vector<TrackingValues> values) = 0;
    virtual void onSceneReady() = 0;
    // Runs the ";"-separated call texts the scene flushed; true when all ran.
    virtual bool handleCalls(const std::string& calls) = 0;
    virtual void onAnimationEnd(TrelvoWorldPOI* object, const std::string& animationName) = 0;
    virtual void onMovieEnd(TrelvoWorldPOI* object, const Path& movie) = 0;
    virtual void onObjectReady(TrelvoWorldPOI* object, bool success) = 0;
    virtual void onObjectLoad(TrelvoWorldPOI* object) = 0;
    // The object is about to be deleted.
    virtual void onWillRemoveObject(TrelvoWorldPOI* object) = 0;
    // The content is about to go: drop everything queued for the page.
    virtual void reset() = 0;
    virtual void onMediaEvent(const std::string& identifier, EDORV_MEDIA_EVENT kind) = 0;
    // True when the engine consumed the picture (image may be null).
    virtual bool onScreenshot(const ImageStruct* image) = 0;
    virtual void onLocationUpdate(LLACoordinate location) = 0;
    virtual void setReady(bool ready) = 0;
    virtual void onVisualSearchResult(const std::vector<VisualSearchResponse>& /*results*/, int /*errorCode*/) {}
    virtual void reportError(int /*code*/, const stlcompat::String& /*message*/) {}
    virtual void reportWarning(int /*code*/, const stlcompat::String& /*message*/) {}
};

}  // namespace world
}  // namespace trelvo

#endif
