#ifndef TRELVO_WORLD_POI_ITRELVOWORLDPOIMANAGER_H
#define TRELVO_WORLD_POI_ITRELVOWORLDPOIMANAGER_H

// The POI manager as the interpreter and applications see it, and the
// delegate through which it reaches the application's user interface.

#include "World/Content/TrelvoWorldPOI.h"
#include "World/DORV/IDORVEngine.h"

#include <trelvo/ITrelvoWorldPOIManagerDelegate.h>

#include <trelvo/IAnnotatedGeometriesGroup.h>
#include <trelvo/IDORVObject.h>
#include <trelvo/IGeometry.h>
#include <trelvo/Path.h>
#include <trelvo/PathOrString.h>
#include <trelvo/TrelvoTypes.h>
#include <trelvo/Vectors.h>

#include <string>

namespace trelvo {

class GestureHandler;
class ITrelvoSDK;

namespace world {

class IBeaconService;

class ITrelvoWorldPOIManager {
public:
    virtual ~ITrelvoWorldPOIManager() {}

    virtual ITrelvoSDK* getTrelvoSDKInstance() = 0;
    // The platform's beacon service; none on this platform (logged each time).
    virtual IBeaconService* getBeaconServiceInstance() = 0;
    virtual void setScreenRotation(ESCREEN_ROTATION rotation) = 0;
    virtual void onObjectPicked(IDORVObject* object, bool touchEnded = true) = 0;
    // Once per frame on the rendering thread, in place of ITrelvoSDK::render.
    virtual void onDrawFrame() = 0;
    virtual void onDetailViewClosed() = 0;
    virtual bool isDetailViewOpen() = 0;
    virtual void setGestureHandler(GestureHandler* handler) = 0;
    virtual GestureHandler* getGestureHandler() = 0;
    virtual void setDistanceLimit(float limit) = 0;
    virtual float getDistanceLimit() = 0;
    virtual void stopAllMovieTextures() = 0;
    virtual bool processURL(const std::string& url) = 0;
    virtual void setContinuousVisualSearchEnabled(bool enabled) = 0;
    virtual void setRadarProperties(int anchor, const Vector3d& translation, const Vector3d& scale) = 0;
    virtual void resetRadarProperties() = 0;
    virtual BoundingBox getRadarBoundingBox() = 0;
    virtual void callMediaEvent(const std::string& text, EDORV_MEDIA_EVENT event) = 0;
    virtual void cachePOITexture(const std::string& url) = 0;
    virtual EPOI_PREDOMINANT_COLOR calcPredominantColorForThumbnailOrGetCached(IDORVObject* object) = 0;
};

}  // namespace world
}  // namespace trelvo

#endif
