/*
 * Declares one object that implements six interfaces, so the data source, the SDK, visual search,
 * gestures and the annotation group can all use the same manager as their listener. Work that
 * waits for a frame is held in three containers: (text, kind) pairs to load, geometries to unload
 * and geometries whose annotation needs a refresh. Two engine pointers are kept side by side, and
 * a flag that arrives through the data source interface records which one is in use. The inline
 * getters return members directly without locking, while the queue snapshots are separate
 * non-inline calls.
 */
#ifndef TRELVO_WORLD_POI_TRELVOWORLDPOIMANAGER_H
#define TRELVO_WORLD_POI_TRELVOWORLDPOIMANAGER_H

// The rendering-side hub of the content client: it turns queued content into
// SDK calls a few per frame, keeps annotations and the radar in step with the
// objects, forwards SDK, gesture and visual-search events to the engine in
// charge and to the delegate, and runs the continuous visual search.

#include "Common/System/Mutex.h"
#include "World/DataSource/IDORVDatasourceDelegate.h"
#include "World/DORV/IDORVEngine.h"
#include "World/POI/ITrelvoWorldPOIManager.h"

#include <trelvo/GestureHandler.h>
#include <trelvo/IAnnotatedGeometriesGroup.h>
#include <trelvo/ITrelvoSDKCallback.h>
#include <trelvo/IVisualSearchCallback.h>
#include <trelvo/Path.h>
#include <trelvo/PathOrString.h>
#include <trelvo/TrelvoTypes.h>

#include <deque>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace trelvo {

// Forward declarations are enough here because the header only holds or passes pointers to these
// types. Code that calls through such a pointer has to include the full header itself.
class IRadar;
class ISensorsComponent;
class ITrelvoSDK;

namespace common {
class ITimer;
}

namespace world {

class DORVEngine;
class NoviroAPI1Engine;
class NoviroDataSource;
// Named ahead of its definition because the factory type below takes a pointer to it.
class TrelvoWorldPOIManager;

// Makes the DORV engine of a manager (tests replace it with a double).
typedef IDORVEngine* (*DORVEngineFactory)(TrelvoWorldPOIManager* manager, NoviroDataSource* dataSource,
                                          ITrelvoWorldPOIManagerDelegate* delegate);

// Receives the script texts the manager sends into the scene page, for an
// engine that is not the DORV engine itself (a test double).
class IDORVCallbackSender {
public:
    // Virtual, so that an implementation can be deleted through a pointer to this interface.
    virtual ~IDORVCallbackSender() {}
    // The text is passed by reference, so an implementation that sends later has to keep its own
    // copy.
    virtual void sendCallback(const std::string& script) = 0;
};

// Server addresses of the content service and of outside services; settings
// with built-in defaults.
struct POIManagerAddresses {
    std::string shortLinkPrefix;          // "http://<host>/" then a channel number
    std::string downloadLinkPrefix;       // "http://<host>/downloadnow/index/channel/"
    // Unlike the prefixes above, this form has no trailing slash, so a path joined to it has to
    // bring its own.
    std::string mapServiceA;              // "http://<host>"
    std::string mapServiceB;              // "http://<host>"
    std::string webSearch;                // "http://<host>/search?q="
    std::string visualSearchServer;       // "http://<host>/vs"
};
// Returns a copy. Changing it has no effect on the settings until it is handed to
// setPOIManagerAddresses.
POIManagerAddresses getPOIManagerAddresses();
// Takes the whole set at once. To change one address, read the current set, edit that field and
// pass the result back; a newly built struct would carry empty strings in all the fields left
// unset.
void setPOIManagerAddresses(const POIManagerAddresses& addresses);

class TrelvoWorldPOIManager : public ITrelvoWorldPOIManager,
                              public IDORVDatasourceDelegate,
                              public ITrelvoSDKCallback,
                              public IVisualSearchCallback,
                              public IGestureHandlerCallback,
                              public IAnnotatedGeometriesGroupCallback {
public:
    // The text comes first and the kind second. Both take part in comparison, so the same text
    // queued under two kinds makes two different entries.
    typedef std::pair<std::string, LoadingQueueEntry> QueueEntry;

    // The manager is itself an IDORVDatasourceDelegate, so forwardDelegate is a second listener of
    // that same kind, while delegate speaks the manager's own delegate interface.
    TrelvoWorldPOIManager(ITrelvoWorldPOIManagerDelegate* delegate, IDORVDatasourceDelegate* forwardDelegate,
                          NoviroDataSource* dataSource, ISensorsComponent* sensors, GestureHandler* gestureHandler,
                          ITrelvoSDK* sdk);
    ~TrelvoWorldPOIManager() override;
    // A copy would duplicate the raw engine, SDK and texture pointers and leave two managers
    // claiming the same objects. Anything registered as a callback also relies on the manager
    // keeping one address.
    TrelvoWorldPOIManager(const TrelvoWorldPOIManager&) = delete;
    TrelvoWorldPOIManager& operator=(const TrelvoWorldPOIManager&) = delete;

    // Null restores the real DORV engine.
    static void setDORVEngineFactory(DORVEngineFactory factory);

    // ITrelvoWorldPOIManager
    ITrelvoSDK* getTrelvoSDKInstance() override { return m_sdk; }
    IBeaconService* getBeaconServiceInstance() override;
    void setScreenRotation(ESCREEN_ROTATION rotation) override;
    // A default argument is chosen by the static type of the pointer used for the call, not by the
    // object behind it. If this default ever differs from the interface's, the same call would
    // behave differently through the two types.
    void onObjectPicked(IDORVObject* object, bool touchEnded = true) override;
    void onDrawFrame() override;
    void onDetailViewClosed() override;
    // The member stores the opposite sense: m_detailViewClosed == false is reported here as true.
    bool isDetailViewOpen() override { return !m_detailViewClosed; }
    void setGestureHandler(GestureHandler* handler) override;
    GestureHandler* getGestureHandler() override { return m_gestureHandler; }
    void setDistanceLimit(float limit) override;
    float getDistanceLimit() override { return m_distanceLimit; }
    void stopAllMovieTextures() override;
    bool processURL(const std::string& url) override;
    void setContinuousVisualSearchEnabled(bool enabled) override;
    void setRadarProperties(int anchor, const Vector3d& translation, const Vector3d& scale) override;
    void resetRadarProperties() override;
    BoundingBox getRadarBoundingBox() override;
    void callMediaEvent(const std::string& text, EDORV_MEDIA_EVENT event) override;
    void cachePOITexture(const std::string& url) override;
    EPOI_PREDOMINANT_COLOR calcPredominantColorForThumbnailOrGetCached(IDORVObject* object) override;

    // Used by the engines.
    TrelvoWorldPOI* getPOIForGeometry(IGeometry* geometry) const;
    Vector2d toScreenCoordinates(float x, float y);
    TrelvoWorldPOI* getPOIFromViewport(float x, float y);
    void setRadarAndMapListVisibility(bool radarVisible, bool mapListVisible);
    // Only stores the choice; no sound is started or stopped by this call.
    void setPickingSoundEnabled(bool enabled) { m_pickingSound = enabled; }
    // Can only mark the view as open, since it takes no argument; it does not call the delegate or
    // an engine.
    void setDetailViewOpen() { m_detailViewClosed = false; }
    bool applyTrackingConfiguration(const PathOrString& configuration);
    void resetTracking();
    void loadShaderMaterialForPOI(IDORVObject* object);
    void requestVisualSearch(const std::string& databaseName, bool fullTrackingConfiguration, int channelID,
                             const std::string& serverURL);
    void handleScannedCode(const std::string& codeType, const std::string& code);
    // Sends a script text into the scene page through the DORV engine.
    void sendEngineCallback(const std::string& script);
    // Gesture scripts (the DORV engine's side of onGestureEvent).
    std::string gestureEventScript(EGESTURE_STATE state, const stlcompat::Vector<IGeometry*>& geometries,
                                   int group);

    // Typed as the interface, so callers cannot count on a DORVEngine behind it: a factory set by
    // a test may have supplied a double.
    IDORVEngine* getDORVEngine() const { return m_dorvEngine; }
    // Returned whatever m_useDORVEngine says, so receiving this pointer does not mean that the
    // engine is the one in use.
    NoviroAPI1Engine* getLegacyEngine() const { return m_legacyEngine; }
    IDORVEngine* currentEngine() const;
    bool usesDORVEngine() const { return m_useDORVEngine; }
    NoviroDataSource* getDataSource() const { return m_dataSource; }
    IAnnotatedGeometriesGroup* getAnnotationGroup() const { return m_annotationGroup; }
    IRadar* getRadar() const { return m_radar; }
    bool isMapListVisible() const { return m_mapListVisible; }
    bool isContinuousVisualSearchEnabled() const { return m_continuousVisualSearch; }
    float getLastVisualSearchSeconds() const { return m_lastVisualSearchSeconds; }
    // Returns a reference to the member, not a snapshot. A caller that keeps the reference sees
    // later position updates, and one that needs a fixed position has to copy it.
    const LLACoordinate& getCurrentLocation() const { return m_currentLocation; }
    // Snapshots of the queues (for diagnostics and tests).
    std::vector<QueueEntry> loadingQueue();
    // Not const, unlike textureCacheSize: m_queueMutex is not declared mutable, so a const method
    // would see it as a const object.
    std::size_t unloadQueueSize();
    std::size_t annotationRefreshSize();
    // Reads the map without taking m_queueMutex, so the call must not overlap a change to the
    // cache on another thread.
    std::size_t textureCacheSize() const { return m_textureCache.size(); }

    // Predominant colour of one image file (cached by its path text).
    static bool computePredominantColor(const Path& thumbnail, EPOI_PREDOMINANT_COLOR* result,
                                        std::map<std::string, EPOI_PREDOMINANT_COLOR>* cache);
    // The size a thumbnail of width x height is analysed at (16 on the longer
    // side when both sides are larger).
    static Vector2di predominantColorWorkingSize(int width, int height);
    // The class of one pixel (grey pixels give a default class).
    static EPOI_PREDOMINANT_COLOR colorClassForHSV(float hue, float saturation, float value);
    // The class of one RGBA pixel buffer (rows of width * 4 bytes).
    static EPOI_PREDOMINANT_COLOR classifyPixels(const unsigned char* rgba, int width, int height);
    // Results come back through the three pointers, in the same order in which colorClassForHSV
    // takes its arguments.
    static void rgbToHsv(unsigned char r, unsigned char g, unsigned char b, float* hue, float* saturation,
                         float* value);
    // The billboard scale for a distance (metres), before stereo correction.
    static float billboardScale(float distance);

    // IDORVDatasourceDelegate
    void clearLoadingQueue(LoadingQueueEntry kind) override;
    bool loadTrackingConfiguration(const PathOrString& configuration) override;
    void loadCameraCalibrationFromXMLFile(const Path& file, ECAMERA_TYPE cameraType) override;
    void loadCameraCalibrationFromXMLString(const std::string& xml, ECAMERA_TYPE cameraType) override;
    void loadEnvMap(const Path& folder) override;
    void loadHandEyeCalibrationFromFile(const Path& file) override;
    void loadShaderMaterials(const Path& file) override;
    void onScanModeEnabled(bool enabled) override;
    void loadDORVWebPage(const PathOrURL& page) override;
    void onWillAddObject(IDORVObject* object) override;
    void onDidAddObject(IDORVObject* object) override;
    void onWillRemoveObject(IDORVObject* object) override;
    void onWillRemoveContent() override;
    void onDidRemoveContent(bool full) override;
    void onSceneOptionsParsed(const stlcompat::Vector<DORVSceneOption>& options) override;
    void onSceneReady() override;
    void onChannelDataLoaded(TrelvoWorldChannel channel) override;
    void onChannelsVisualSearchDone(const TrelvoWorldChannelVector& channels, ByteBuffer* image,
                                    bool fromVisualSearch) override;
    void onActivityChanged(bool requestRunning, bool loading, float progress) override;
    void logAPIUsage(int status, const std::string& path, const std::string& info, float seconds) override;
    void onDataSourceEvent(DataSourceEvent event) override;
    void onChannelWillChange(unsigned int channelID) override;
    // Changes only the flag. Both engine pointers and the queued work stay as they are, so entries
    // queued before the switch are still there after it.
    void setUseDORVEngine(bool use) override { m_useDORVEngine = use; }
    void triggerLoadShaderMaterialsCallback(const std::string& callbackID, bool success) override;
    void triggerSetHandEyeCalibrationFromFileCallback(const std::string& callbackID, bool success) override;
    void onError(int code, const stlcompat::String& text) override;
    void onWarning(int code, const stlcompat::String& text) override;

    // ITrelvoSDKCallback
    void onSDKReady() override;
    void onAnimationEnd(IGeometry* geometry, const stlcompat::String& animationName) override;
    void onMovieEnd(IGeometry* geometry, const Path& moviePath) override;
    void onNewCameraFrame(ImageStruct* image) override;
    void onRenderEvent(const RenderEvent& event) override;
    void onScreenshotImage(ImageStruct* image) override;
    void onTrackingEvent(const stlcompat::Vector<TrackingValues>& values) override;
    void onInstantTrackingEvent(bool success, const Path& file) override;

    // IVisualSearchCallback
    void onVisualSearchResult(const stlcompat::Vector<VisualSearchResponse>& responses, int errorCode) override;
    void onVisualSearchStatusChanged(EVISUAL_SEARCH_STATE state) override;

    // IGestureHandlerCallback
    void onGestureEvent(EGESTURE_STATE state, const stlcompat::Vector<IGeometry*>& geometries, int group) override;
    void onGeometryPicked(ETOUCH_STATE state, IGeometry* geometry) override;

    // IAnnotatedGeometriesGroupCallback
    IGeometry* loadUpdatedAnnotation(IGeometry* geometry, void* userData, IGeometry* existingAnnotation) override;
    // userData has lost its type on the way through the SDK. It must be cast back to exactly the
    // pointer type it was registered with, because with several base classes another type can mean
    // another address.
    void onFocusStateChanged(IGeometry* geometry, void* userData, int oldState, int newState) override;
    void onGeometryDistanceUpdated(IGeometry* geometry, void* userData, float distance, LLACoordinate location,
                                   Vector2d screenPosition) override;

private:
    void initialize();
    void createRadar();
    void processQueues();
    bool loadPOI(const std::string& id);
    void notifyObjectLoaded(const std::string& id, bool success);
    void refreshNearbyAnnotations(float distanceMoved);
    void requestContinuousVisualSearch();
    void continuousVisualSearchStep();
    void unloadCachedTextures();
    void appendToLoadingQueue(const std::string& value, LoadingQueueEntry kind);
    void hideRadarAndMapList();
    void applyRadarAndMapList(bool radar, bool mapList);
    void applyCameraOptions(const stlcompat::Vector<DORVSceneOption>& options);
    std::string formatLocation() const;

    // Held through the interface so that a factory's double fits. The legacy engine below has no
    // such factory and is held by its concrete type.
    IDORVEngine* m_dorvEngine;
    NoviroAPI1Engine* m_legacyEngine;
    bool m_useDORVEngine;
    ITrelvoSDK* m_sdk;
    IBeaconService* m_beaconService;
    // The pointer alone cannot tell whether the SDK was passed in or belongs to this manager, so
    // code that replaces m_sdk has to keep this flag in step.
    bool m_ownsSDK;
    ISensorsComponent* m_sensors;
    IAnnotatedGeometriesGroup* m_annotationGroup;
    Vector2di m_renderSize;
    bool m_pickingSound;
    ITrelvoWorldPOIManagerDelegate* m_delegate;
    IDORVDatasourceDelegate* m_forwardDelegate;
    NoviroDataSource* m_dataSource;
    IRadar* m_radar;
    // Declared ahead of the three containers, so it is constructed before them and destroyed after
    // them.
    common::Mutex m_queueMutex;
    // A deque takes and gives up entries cheaply at both ends and keeps their order. It does not
    // filter duplicates: the same pair pushed twice is present twice.
    std::deque<QueueEntry> m_loadingQueue;
    // A set keeps each geometry once, so ten requests for one geometry before a refresh still
    // leave one entry. It is ordered by address, which says nothing about the order of the
    // requests. A geometry that is destroyed has to be erased here, or its pointer would dangle.
    std::set<IGeometry*> m_annotationRefresh;
    // Unlike the set above, this can hold one pointer twice, so code that adds to it has to make
    // sure that a geometry is not queued for unloading again.
    std::deque<IGeometry*> m_unloadQueue;
    bool m_applyLLALimits;
    bool m_mapListVisible;
    bool m_scanMode;
    common::ITimer* m_visualSearchTimer;
    bool m_continuousVisualSearch;
    float m_lastVisualSearchSeconds;
    int m_visualSearchChannel;
    int m_possiblePointsFrames;
    GestureHandler* m_gestureHandler;
    ImageStruct m_focusedRadarDot;
    ImageStruct m_passiveRadarDot;
    // Holds raw pointers: erasing an entry forgets the geometry but does not destroy it, so
    // unloading has to happen before the entry goes.
    std::map<std::string, IGeometry*> m_textureCache;
    float m_distanceLimit;
    LLACoordinate m_currentLocation;
    LLACoordinate m_refreshLocation;
    bool m_detailViewClosed;
    bool m_visualSearchSuppressed;
    // Has the type that computePredominantColor takes as its cache parameter. That method is
    // static and cannot reach this member by itself, so a cache has to be passed in.
    std::map<std::string, EPOI_PREDOMINANT_COLOR> m_colourCache;
};

}  // namespace world
}  // namespace trelvo

#endif
