/*
 * Builds the manager, connects it to the SDK, the data source and two engines, and takes these
 * apart again in a matching order. The constructor hands over to initialize(), which registers the
 * manager for callbacks before it creates the engines. Later calls mostly pass a request on to
 * whichever partner is present and do nothing if it is missing. Loading work is placed in queues
 * under m_queueMutex. The link addresses and the engine factory are shared by the whole process
 * and have a mutex of their own.
 */
#include "World/POI/TrelvoWorldPOIManager.h"

#include "Common/System/Logging.h"
#include "Common/System/Timer.h"
#include "Rendering/Overlays/Radar.h"
#include "World/DORV/DORVEngine.h"
#include "World/DataSource/NoviroDataSource.h"
#include "World/POI/BeaconCallback.h"
#include "World/POI/NoviroAPI1Engine.h"

#include <trelvo/IRadar.h>
#include <trelvo/ISensorsComponent.h>
#include <trelvo/ITrelvoSDK.h>

#include <mutex>

namespace trelvo {
namespace world {

namespace {

// Guards both g_engineFactory and the object behind addresses().
std::mutex g_settingsMutex;
DORVEngineFactory g_engineFactory = nullptr;

POIManagerAddresses defaultAddresses()
{
    POIManagerAddresses a;
    a.shortLinkPrefix = "http://nvro.me/";
    a.downloadLinkPrefix = "http://www.noviro.com/downloadnow/index/channel/";
    a.mapServiceA = "http://maps.google.com";
    a.mapServiceB = "http://maps.apple.com";
    a.webSearch = "http://www.google.com/search?q=";
    a.visualSearchServer = "http://vs.noviro.com/vs";
    return a;
}

// Built on the first call, which C++ makes thread-safe. The reference is to shared data, so
// callers must hold g_settingsMutex for as long as they use it.
POIManagerAddresses& addresses()
{
    static POIManagerAddresses a = defaultAddresses();
    return a;
}

}  // namespace

// Returns a copy made under the lock, so the caller can read it freely and sees one consistent
// set.
POIManagerAddresses getPOIManagerAddresses()
{
    std::lock_guard<std::mutex> lock(g_settingsMutex);
    return addresses();
}

void setPOIManagerAddresses(const POIManagerAddresses& value)
{
    std::lock_guard<std::mutex> lock(g_settingsMutex);
    // Replaces the whole set. To change one address, get the current set, alter it and pass it
    // back.
    addresses() = value;
}

void TrelvoWorldPOIManager::setDORVEngineFactory(DORVEngineFactory factory)
{
    std::lock_guard<std::mutex> lock(g_settingsMutex);
    // Read once, in initialize(), so only managers constructed afterwards use it. Null brings back
    // the built-in DORVEngine.
    g_engineFactory = factory;
}

// The delegates, data source, sensors and gesture handler are borrowed and must outlive their use
// here; the SDK is deleted by the manager only if m_ownsSDK is set. The -1 in
// m_visualSearchChannel means that no engine search is waiting for an answer.
TrelvoWorldPOIManager::TrelvoWorldPOIManager(ITrelvoWorldPOIManagerDelegate* delegate,
                                             IDORVDatasourceDelegate* forwardDelegate, NoviroDataSource* dataSource,
                                             ISensorsComponent* sensors, GestureHandler* gestureHandler,
                                             ITrelvoSDK* sdk)
    : m_dorvEngine(nullptr),
      m_legacyEngine(nullptr),
      m_useDORVEngine(false),
      m_sdk(sdk),
      m_beaconService(nullptr),
      m_ownsSDK(false),
      m_sensors(sensors),
      m_annotationGroup(nullptr),
      m_renderSize(0, 0),
      m_pickingSound(true),
      m_delegate(delegate),
      m_forwardDelegate(forwardDelegate),
      m_dataSource(dataSource),
      m_radar(nullptr),
      m_applyLLALimits(false),
      m_mapListVisible(true),
      m_scanMode(false),
      m_visualSearchTimer(nullptr),
      m_continuousVisualSearch(false),
      m_lastVisualSearchSeconds(0),
      m_visualSearchChannel(-1),
      m_possiblePointsFrames(0),
      m_gestureHandler(nullptr),
      m_distanceLimit(-1),
      m_detailViewClosed(true),
      m_visualSearchSuppressed(false)
{
    m_currentLocation.setNull();
    m_refreshLocation.setNull();
    initialize();
    // m_gestureHandler starts as null and is set through the setter, which also enables the
    // gestures and registers for their callbacks.
    if (gestureHandler)
        setGestureHandler(gestureHandler);
}

// To be run once per object, from the constructor: it allocates both engines without looking for
// earlier ones.
void TrelvoWorldPOIManager::initialize()
{
    if (m_sdk) {
        m_sdk->registerCallback(this);
        m_sdk->registerVisualSearchCallback(this);
        m_annotationGroup = m_sdk->createAnnotatedGeometriesGroup();
        if (m_annotationGroup)
            m_annotationGroup->registerCallback(this);
    }
    m_detailViewClosed = true;
    m_visualSearchSuppressed = false;
    m_pickingSound = true;
    {
        std::lock_guard<common::Mutex> lock(m_queueMutex);
        m_loadingQueue.clear();
        m_unloadQueue.clear();
    }
    m_distanceLimit = -1;
    if (m_dataSource)
        m_dataSource->setDelegate(this);
    if (m_sdk)
        m_sdk->registerSensorsComponent(m_sensors);
    m_legacyEngine = new NoviroAPI1Engine(this, m_dataSource, m_delegate);
    DORVEngineFactory factory;
    {
        // The pointer is copied under the lock and called after its release. A factory that itself
        // read the addresses would otherwise deadlock, as std::mutex cannot be locked twice by one
        // thread.
        std::lock_guard<std::mutex> lock(g_settingsMutex);
        factory = g_engineFactory;
    }
    m_dorvEngine = factory ? factory(this, m_dataSource, m_delegate) : new DORVEngine(this, m_dataSource, m_delegate);
    if (m_sdk && m_sdk->getRendererType() == 3)
        createRadar();
    // Comes last, so that both engines exist if the data source calls back to its delegate while
    // handling the position.
    if (m_dataSource && m_sensors)
        m_dataSource->onDidUpdatePosition(m_sensors->getLocation());
}

TrelvoWorldPOIManager::~TrelvoWorldPOIManager()
{
    m_gestureHandler = nullptr;
    // The engines were given this manager, the data source and the delegate, so they go first,
    // while the manager's members are still intact.
    delete m_dorvEngine;
    m_dorvEngine = nullptr;
    delete m_legacyEngine;
    m_legacyEngine = nullptr;
    if (m_ownsSDK)
        delete m_sdk;
    delete m_visualSearchTimer;
    m_visualSearchTimer = nullptr;
    // The data source is not owned and may live on; clearing its delegate keeps it from calling a
    // destroyed manager.
    if (m_dataSource)
        m_dataSource->setDelegate(nullptr);
    m_dataSource = nullptr;
    delete m_beaconService;
    m_beaconService = nullptr;
    // The manager owns both dot buffers, which are arrays and so need delete[]; null buffers are
    // fine.
    delete[] m_focusedRadarDot.buffer;
    m_focusedRadarDot.buffer = nullptr;
    delete[] m_passiveRadarDot.buffer;
    m_passiveRadarDot.buffer = nullptr;
    m_colourCache.clear();
    m_textureCache.clear();
    // The lock is released at the end of this body, before the members are destroyed, so the mutex
    // still exists at that point.
    std::lock_guard<common::Mutex> lock(m_queueMutex);
    m_unloadQueue.clear();
    m_annotationRefresh.clear();
    m_loadingQueue.clear();
}

// m_useDORVEngine starts as false, so the legacy engine is the current one until that flag is set.
IDORVEngine* TrelvoWorldPOIManager::currentEngine() const
{
    return m_useDORVEngine ? m_dorvEngine : static_cast<IDORVEngine*>(m_legacyEngine);
}

// Tries the built-in engine class first. An engine from a factory receives the script only if it
// also implements IDORVCallbackSender; otherwise the script is dropped.
void TrelvoWorldPOIManager::sendEngineCallback(const std::string& script)
{
    if (DORVEngine* engine = dynamic_cast<DORVEngine*>(m_dorvEngine))
        engine->sendCallback(script);
    else if (IDORVCallbackSender* sender = dynamic_cast<IDORVCallbackSender*>(m_dorvEngine))
        sender->sendCallback(script);
}

IBeaconService* TrelvoWorldPOIManager::getBeaconServiceInstance()
{
    // Created on first use and deleted in the destructor, so callers must not delete it. If
    // creation gives null, the next call tries again.
    if (!m_beaconService)
        m_beaconService = createBeaconService();
    return m_beaconService;
}

void TrelvoWorldPOIManager::setScreenRotation(ESCREEN_ROTATION rotation)
{
    // The SDK is turned first. If it refuses, the objects keep their old rotation and stay in step
    // with it.
    if (!m_sdk || !m_sdk->setScreenRotation(rotation) || !m_dataSource)
        return;
    for (const auto& entry : m_dataSource->getObjects())
        entry.second->setScreenRotation(rotation);
}

void TrelvoWorldPOIManager::onDetailViewClosed()
{
    if (m_annotationGroup)
        m_annotationGroup->setSelectedGeometry(nullptr);
    m_detailViewClosed = true;
}

void TrelvoWorldPOIManager::setGestureHandler(GestureHandler* handler)
{
    // Null is ignored and leaves the earlier handler in place, so this method cannot be used to
    // remove one.
    if (!handler)
        return;
    m_gestureHandler = handler;
    handler->enableGestures(GestureHandler::GESTURE_ALL);
    handler->registerCallback(this);
}

void TrelvoWorldPOIManager::setDistanceLimit(float limit)
{
    // Remembered even without a data source. Only objects with an LLA position receive the limit.
    m_distanceLimit = limit;
    if (!m_dataSource)
        return;
    for (const auto& entry : m_dataSource->getObjects())
        if (entry.second->hasLLA())
            entry.second->setDistanceLimit(limit);
}

void TrelvoWorldPOIManager::stopAllMovieTextures()
{
    if (!m_dataSource)
        return;
    // An object can have a movie but no geometry, so both are tested before the call.
    for (const auto& entry : m_dataSource->getObjects())
        if (entry.second->hasMovieOnModel() && entry.second->geometry)
            entry.second->geometry->stopMovieTexture();
}

void TrelvoWorldPOIManager::callMediaEvent(const std::string& text, EDORV_MEDIA_EVENT event)
{
    onDetailViewClosed();
    if (IDORVEngine* engine = currentEngine())
        engine->onMediaEvent(text, event);
}

TrelvoWorldPOI* TrelvoWorldPOIManager::getPOIForGeometry(IGeometry* geometry) const
{
    if (!m_dataSource || !geometry)
        return nullptr;
    return m_dataSource->getPOIForGeometry(geometry);
}

// Scales fractions of the view to pixels: (0.5, 0.5) at 1920 x 1080 gives (960, 540). Without an
// SDK the size is 0 x 0 and so is the result.
Vector2d TrelvoWorldPOIManager::toScreenCoordinates(float x, float y)
{
    Vector2di size = m_sdk ? m_sdk->getRenderSize() : Vector2di(0, 0);
    return Vector2d(x * static_cast<float>(size.x), y * static_cast<float>(size.y));
}

TrelvoWorldPOI* TrelvoWorldPOIManager::getPOIFromViewport(float x, float y)
{
    if (!m_sdk)
        return nullptr;
    Vector2d p = toScreenCoordinates(x, y);
    // The casts drop the fraction, so 333.5 becomes pixel 333.
    IGeometry* hit = m_sdk->getGeometryFromViewportCoordinates(static_cast<int>(p.x), static_cast<int>(p.y), true);
    return hit ? getPOIForGeometry(hit) : nullptr;
}

// The delegate hears about the radar on each call, but about the map list only when its state
// changes. Without a delegate nothing changes, not even the radar itself.
void TrelvoWorldPOIManager::setRadarAndMapListVisibility(bool radarVisible, bool mapListVisible)
{
    if (!m_delegate)
        return;
    if (m_radar) {
        m_radar->setVisible(radarVisible);
        m_delegate->onRadarVisibilityChanged(radarVisible);
    }
    if (mapListVisible != m_mapListVisible) {
        m_mapListVisible = mapListVisible;
        m_delegate->setMapListVisibility(mapListVisible);
    }
}

// Has the same effect as setRadarAndMapListVisibility(false, false).
void TrelvoWorldPOIManager::hideRadarAndMapList()
{
    if (!m_delegate)
        return;
    if (m_radar) {
        m_radar->setVisible(false);
        m_delegate->onRadarVisibilityChanged(false);
    }
    if (m_mapListVisible) {
        m_mapListVisible = false;
        m_delegate->setMapListVisibility(false);
    }
}

bool TrelvoWorldPOIManager::applyTrackingConfiguration(const PathOrString& configuration)
{
    if (!m_sdk)
        return false;
    bool ok = configuration.isPath() ? m_sdk->setTrackingConfiguration(configuration.asPath())
                                     : m_sdk->setTrackingConfiguration(configuration.asString(), false);
    if (!ok)
        return false;
    // Set only after the SDK accepted the configuration; a failed attempt leaves the flag as it
    // was.
    m_applyLLALimits = true;
    return true;
}

void TrelvoWorldPOIManager::resetTracking()
{
    if (!m_sdk)
        return;
    m_sdk->setTrackingConfiguration(stlcompat::String(""), true);
    // Pause and freeze are separate states in the SDK, so both are lifted.
    m_sdk->pauseTracking(false);
    m_sdk->setFreezeTracking(false);
    hideRadarAndMapList();
}

void TrelvoWorldPOIManager::loadShaderMaterialForPOI(IDORVObject* object)
{
    // Queues a copy of the ID and not the pointer, so the entry stays valid if the object is
    // deleted before its turn.
    if (object)
        appendToLoadingQueue(std::string(object->getID()), LQE_POI_SHADER_MATERIAL);
}

void TrelvoWorldPOIManager::appendToLoadingQueue(const std::string& value, LoadingQueueEntry kind)
{
    std::lock_guard<common::Mutex> lock(m_queueMutex);
    m_loadingQueue.emplace_back(value, kind);
}

// Returns a snapshot, so the caller can walk through it without the lock; entries added later do
// not appear in it.
std::vector<TrelvoWorldPOIManager::QueueEntry> TrelvoWorldPOIManager::loadingQueue()
{
    std::lock_guard<common::Mutex> lock(m_queueMutex);
    return std::vector<QueueEntry>(m_loadingQueue.begin(), m_loadingQueue.end());
}

// The lock covers only the reading, so the number may be out of date once the caller has it.
std::size_t TrelvoWorldPOIManager::unloadQueueSize()
{
    std::lock_guard<common::Mutex> lock(m_queueMutex);
    return m_unloadQueue.size();
}

std::size_t TrelvoWorldPOIManager::annotationRefreshSize()
{
    std::lock_guard<common::Mutex> lock(m_queueMutex);
    return m_annotationRefresh.size();
}

}  // namespace world
}  // namespace trelvo
