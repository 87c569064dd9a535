/*
 * Connects the content client to the application: it owns a data source and a POI manager, passes
 * frames, page calls and media events down to them, and hands their notifications up to the
 * registered callback. Both objects exist only after initialize() with the Android SDK type;
 * before that the forwarding methods do nothing or return false. Without a callback, upward
 * notifications are dropped.
 */
#include "Android/DORVInterpreterAndroid.h"

#include "Common/System/Logging.h"
#include "World/DataSource/NoviroDataSource.h"
#include "World/POI/TrelvoWorldPOIManager.h"

namespace trelvo {

DORVInterpreterAndroid::DORVInterpreterAndroid() : m_callback(nullptr), m_dataSource(nullptr), m_poiManager(nullptr) {}

DORVInterpreterAndroid::~DORVInterpreterAndroid()
{
    // The SDK outlives this interpreter: it must not call the deleted manager.
    if (m_poiManager)
        m_poiManager->releaseSDKCallbacks();
    // The manager was constructed with the data source, so it is deleted first.
    delete m_poiManager;
    m_poiManager = nullptr;
    delete m_dataSource;
    m_dataSource = nullptr;
}

// Works once: later calls return at the first test, even with a different SDK. The data source is
// created first because the manager's constructor takes it.
void DORVInterpreterAndroid::initialize(ITrelvoSDKAndroid* sdk, GestureHandler* gestureHandler)
{
    if (m_poiManager)
        return;
    m_dataSource = new world::NoviroDataSource();
    // A null sdk is accepted: the manager then gets no sensors component and is not registered for
    // SDK callbacks. The component is asked for only here, so it has to be registered with the SDK
    // before this call.
    ISensorsComponent* sensors = sdk ? sdk->getRegisteredSensorsComponent() : nullptr;
    // The interpreter is passed twice because it fills two roles, as the manager's delegate and as
    // the data source's.
    m_poiManager = new world::TrelvoWorldPOIManager(this, this, m_dataSource, sensors, gestureHandler, sdk);
    if (sdk)
        sdk->registerCallback(m_poiManager);
}

void DORVInterpreterAndroid::update()
{
    if (m_poiManager)
        m_poiManager->onDrawFrame();
}

// Takes the folder of the scene file as the new base path before loading, so getBasePath() already
// answers with it while the file is read. The path stays changed when loading fails; before
// initialize() it is left alone.
bool DORVInterpreterAndroid::loadDORVFile(const Path& file)
{
    if (!m_dataSource)
        return false;
    Path folder;
    file.getBasePath(folder);
    m_basePath = folder;
    return m_dataSource->loadPOIsFromFile(file, m_basePath);
}

void DORVInterpreterAndroid::loadFinished()
{
    if (m_dataSource)
        m_dataSource->onLoadingDORVComplete(true);
}

void DORVInterpreterAndroid::setRadarProperties(int anchor, const Vector3d& translation, const Vector3d& scale)
{
    if (m_poiManager)
        m_poiManager->setRadarProperties(anchor, translation, scale);
}

void DORVInterpreterAndroid::onDetailViewClosed()
{
    if (m_poiManager)
        m_poiManager->onDetailViewClosed();
}

bool DORVInterpreterAndroid::processURL(const std::string& text)
{
    return m_poiManager ? m_poiManager->processURL(text) : false;
}

void DORVInterpreterAndroid::callMediaEvent(const std::string& identifier, int kind)
{
    // The range test comes before the cast, so a number outside the known events, such as -1, is
    // dropped and never becomes an enum value.
    if (m_poiManager && kind >= world::EDME_WEBSITE_CLOSED && kind <= world::EDME_CALENDAREVENT_DONE)
        m_poiManager->callMediaEvent(identifier, static_cast<world::EDORV_MEDIA_EVENT>(kind));
}

void DORVInterpreterAndroid::shareScreenshot(ByteBuffer* image, bool saveToGalleryOnly)
{
    if (m_callback)
        m_callback->shareScreenshot(image, saveToGalleryOnly);
}

void DORVInterpreterAndroid::openPOIDetail(IDORVObject* object)
{
    if (m_callback)
        m_callback->openPOIDetail(object);
}

void DORVInterpreterAndroid::onSDKReady()
{
    if (m_callback)
        m_callback->onSDKReady();
}

void DORVInterpreterAndroid::onSceneOptionsParsed(const stlcompat::Vector<DORVSceneOption>& options)
{
    if (m_callback)
        m_callback->onSceneOptionsParsed(options);
}

void DORVInterpreterAndroid::onSceneReady()
{
    if (m_callback)
        m_callback->onSceneReady();
}

void DORVInterpreterAndroid::createCalendarEvent(long, long, const std::string&, const std::string&,
                                                 const std::string&)
{
    // In the Android build: plain text on standard error and, with Unity, an error event.
    logError("createCalendarEvent not implemented on this platform");
}

// Unlike the notifications above, this result goes down to the manager, with callbackID telling
// which request it answers.
void DORVInterpreterAndroid::triggerLoadShaderMaterialsCallback(const std::string& callbackID, bool success)
{
    if (m_poiManager)
        m_poiManager->triggerLoadShaderMaterialsCallback(callbackID, success);
}

void DORVInterpreterAndroid::triggerSetHandEyeCalibrationFromFileCallback(const std::string& callbackID,
                                                                          bool success)
{
    if (m_poiManager)
        m_poiManager->triggerSetHandEyeCalibrationFromFileCallback(callbackID, success);
}

}  // namespace trelvo
