#ifndef TRELVO_WORLD_DORV_DORVENGINE_H
#define TRELVO_WORLD_DORV_DORVENGINE_H

// The engine between a DORV scene page and the SDK. Calls of the page arrive
// as "dorv://" texts (handleCalls); events and answers go back as script
// texts through the delegate's executeJavaScript, held until the page
// announces itself with "dorv://dorvready/".

#include "Common/System/Mutex.h"
#include "World/DORV/DORVValueTexts.h"
#include "World/DORV/IDORVEngine.h"

#include <trelvo/TrelvoTypes.h>

#include <list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace trelvo {

class ITrelvoSDK;

namespace world {

class IDORVEngineServices;
class ITrelvoWorldPOIManagerDelegate;
class NoviroDataSource;
class TrelvoWorldPOIManager;
class TrelvoWorldRequestPOIsVisualSearch;

// Call families of parseCallURL.
enum EDORV_CALL_CATEGORY {
    EDCC_REQUESTS_PENDING = 0,
    EDCC_OBJECT = 1,
    EDCC_MEDIA = 2,
    EDCC_SCENE = 3,
    EDCC_SCENE_READY = 4,
    EDCC_NAVIGATE = 5,
    EDCC_BEACON = 6,
    EDCC_NONE = 7
};

// Command code of a URL that names no command.
const int DORV_COMMAND_NONE = 114;

// The scene-language level this engine speaks.
const unsigned int DORV_API_LEVEL = 18;

class DORVEngine : public IDORVEngine {
public:
    // Holds (does not own) the POI manager, its data source and the delegate.
    DORVEngine(TrelvoWorldPOIManager* poiManager, NoviroDataSource* dataSource,
               ITrelvoWorldPOIManagerDelegate* delegate);
    // The same over any implementation of the services (not owned).
    DORVEngine(IDORVEngineServices* services, ITrelvoWorldPOIManagerDelegate* delegate);
    ~DORVEngine() override;
    DORVEngine(const DORVEngine&) = delete;
    DORVEngine& operator=(const DORVEngine&) = delete;

    // IDORVEngine
    void onTouchStarted(TrelvoWorldPOI* object) override;
    void onTouchEnded(TrelvoWorldPOI* object) override;
    void onRenderEvent(RenderEvent event) override;
    void onTrackingEvent(std::vector<TrackingValues> values) override;
    void onSceneReady() override;
    bool handleCalls(const std::string& calls) override;
    void onAnimationEnd(TrelvoWorldPOI* object, const std::string& animationName) override;
    void onMovieEnd(TrelvoWorldPOI* object, const Path& movie) override;
    void onObjectReady(TrelvoWorldPOI* object, bool success) override;
    void onObjectLoad(TrelvoWorldPOI* object) override;
    void onWillRemoveObject(TrelvoWorldPOI* object) override;
    void reset() override;
    void onMediaEvent(const std::string& identifier, EDORV_MEDIA_EVENT kind) override;
    bool onScreenshot(const ImageStruct* image) override;
    void onLocationUpdate(LLACoordinate location) override;
    void setReady(bool ready) override;
    void onVisualSearchResult(const std::vector<VisualSearchResponse>& results, int errorCode) override;
    void reportError(int code, const stlcompat::String& message) override;
    void reportWarning(int code, const stlcompat::String& message) override;

    // The only road of a script text to the page: queued while not ready.
    void sendCallback(const std::string& script);
    // Answers the call's "callbackid" with a script expression; false (and
    // nothing sent) without one.
    bool callCallback(const dorv::ParameterMap& parameters, const std::string& expression);
    // The callback statement for an id (written as a string literal).
    static std::string callbackText(const std::string& callbackId, const std::string& expression);
    // Sends the picture, JPEG and base64, as a dorv.Image to a callback.
    void makeImageObject(const ImageStruct* image, const std::string& callbackId);

    // Whether a call of the scene may name this file (see
    // isSceneOwnReference); a refused name is logged and reported to the page
    // as an error line. Scene content is outside input: only the scene's own
    // files, its downloads and web addresses are loaded for it.
    bool sceneMayName(const std::string& text, const char* call);

    // One call; false when it could not be handled.
    bool dispatchCall(const std::string& url);
    // Category and command code of a call URL.
    static std::pair<int, int> parseCallURL(const std::string& url);

    bool isReady() const { return ready; }
    unsigned int getAPILevel() const { return apiLevel; }
    int getScreenshotPurpose() const { return screenshotPurpose; }
    const std::string& getScreenshotCallbackId() const { return screenshotCallbackId; }
    const std::vector<VisualSearchResponse>& getLastVisualSearchResults() const { return lastVisualSearchResults; }
    IDORVEngineServices* getServices() const { return services; }
    ITrelvoWorldPOIManagerDelegate* getDelegate() const { return delegate; }

    // Command families (one file each).
    bool handleObjectProperty(TrelvoWorldPOI& object, const dorv::ParameterMap& parameters, int command);
    bool handleObjectContent(TrelvoWorldPOI& object, const dorv::ParameterMap& parameters, int command);
    bool handleMedia(const dorv::ParameterMap& parameters, int command);
    bool handleNavigate(const dorv::ParameterMap& parameters);
    bool handleBeacon(const dorv::ParameterMap& parameters, int command);
    bool handleSceneQuery(ITrelvoSDK& sdk, const dorv::ParameterMap& parameters, int command,
                          const std::string& replyId);
    bool handleSceneObjects(ITrelvoSDK& sdk, const dorv::ParameterMap& parameters, int command,
                            const std::string& replyId);
    bool handleSceneCamera(ITrelvoSDK& sdk, const dorv::ParameterMap& parameters, int command,
                           const std::string& replyId);
    bool handleSceneRendering(ITrelvoSDK& sdk, const dorv::ParameterMap& parameters, int command,
                              const std::string& replyId);

private:
    void deliver(const std::string& script);
    void deliverQueue();
    void sceneReady(const dorv::ParameterMap& parameters);
    std::string trackingEventText(const std::vector<TrackingValues>& values) const;
    // Builds a replacement of the object carrying the new content URL.
    void replaceObject(TrelvoWorldPOI& object, bool keepGeometry);

    std::unique_ptr<IDORVEngineServices> ownedServices;
    IDORVEngineServices* services;
    ITrelvoWorldPOIManagerDelegate* delegate;
    bool ready;
    int screenshotPurpose;
    std::string screenshotCallbackId;
    bool sceneReadySent;
    TrelvoWorldRequestPOIsVisualSearch* pendingVisualSearchRequest;
    std::vector<VisualSearchResponse> lastVisualSearchResults;
    common::Mutex mutex;
    std::vector<TrackingValues> heldTrackingValues;
    std::vector<RenderEvent> heldRenderEvents;
    std::list<std::string> pendingScripts;
    unsigned int apiLevel;
};

}  // namespace world
}  // namespace trelvo

#endif
