// What the POI manager does with data-source, SDK and gesture notifications.

#include "World/POI/TrelvoWorldPOIManager.h"

#include "Common/Files/FileSystem.h"
#include "Common/System/Logging.h"
#include "Common/Text/StringUtils.h"
#include "World/DORV/DORVValueTexts.h"
#include "World/DataSource/NoviroDataSource.h"
#include "World/POI/NoviroAPI1Engine.h"

#include <trelvo/IRadar.h>
#include <trelvo/ISensorsComponent.h>
#include <trelvo/ITrelvoSDK.h>

#include <memory>
#include <mutex>
#include <sstream>
#include <vector>

namespace trelvo {
namespace world {

namespace {

// Passes notifications from the data source, the SDK and touch handling on to the delegates and
// the current engine, and keeps the manager's own state in step. Objects and most resources are
// only queued here, and processQueues does the actual loading and unloading during a frame. The
// removal handlers therefore detach geometries from their objects at once but leave freeing them
// to the unload queue. Picks and gestures are first traced from a geometry back to its object,
// then reported to the engine, gestures as script text.
std::string callbackScript(const std::string& callbackID, bool success)
{
    return "dorv.CallbackInterface.callCallbackFunction(\"" + callbackID + "\"," + (success ? "true" : "false") +
           ");";
}

// The names are script constants and go into the call unquoted. States 2, 5 and 8 are missing
// because gestureEventScript handles these ongoing changes per object.
const char* gestureStateName(int state)
{
    switch (state) {
    case 0: return "dorv.Events.GestureHandler.TRANSLATING_START";
    case 1: return "dorv.Events.GestureHandler.TRANSLATING_END";
    case 3: return "dorv.Events.GestureHandler.SCALING_START";
    case 4: return "dorv.Events.GestureHandler.SCALING_END";
    case 6: return "dorv.Events.GestureHandler.ROTATING_START";
    case 7: return "dorv.Events.GestureHandler.ROTATING_END";
    default: return "";
    }
}

TrelvoWorldPOI* asPOI(IDORVObject* object) { return dynamic_cast<TrelvoWorldPOI*>(object); }

}  // namespace

// ---------------------------------------------------------------- data source

void TrelvoWorldPOIManager::clearLoadingQueue(LoadingQueueEntry kind)
{
    // Rebuilds the queue without the given kind; the remaining entries keep their order.
    std::lock_guard<common::Mutex> lock(m_queueMutex);
    std::deque<QueueEntry> kept;
    for (const QueueEntry& e : m_loadingQueue)
        if (e.second != kind)
            kept.push_back(e);
    m_loadingQueue.swap(kept);
}

bool TrelvoWorldPOIManager::loadTrackingConfiguration(const PathOrString& configuration)
{
    // Returns true when the configuration was applied at once. A path is only queued and gives
    // false, which means not yet loaded rather than failed; the outcome reaches the data source
    // through onLoadingObjectComplete.
    if (!configuration.isPath()) {
        applyTrackingConfiguration(configuration);
        return true;
    }
    appendToLoadingQueue(configuration.asPath().asStringForLogging(), LQE_TRACKING_CONFIGURATION);
    return false;
}

void TrelvoWorldPOIManager::loadCameraCalibrationFromXMLFile(const Path& file, ECAMERA_TYPE cameraType)
{
    // The entry is the numeric camera type, a comma and the path, such as "0,/data/cam.xml".
    // processQueues splits at the first comma, so commas within the path survive.
    appendToLoadingQueue(std::to_string(static_cast<int>(cameraType)) + "," + file.asStringForLogging(),
                         LQE_CAMERA_CALIBRATION_FILE);
}

void TrelvoWorldPOIManager::loadCameraCalibrationFromXMLString(const std::string& xml, ECAMERA_TYPE cameraType)
{
    // Uses the same "type,rest" form as the file variant; the separate entry kind tells
    // processQueues to treat the rest as XML text instead of a path.
    appendToLoadingQueue(std::to_string(static_cast<int>(cameraType)) + "," + xml, LQE_CAMERA_CALIBRATION_STRING);
}

void TrelvoWorldPOIManager::loadEnvMap(const Path& folder)
{
    appendToLoadingQueue(folder.asStringForLogging(), LQE_ENVIRONMENT_MAP);
}

void TrelvoWorldPOIManager::loadHandEyeCalibrationFromFile(const Path& file)
{
    appendToLoadingQueue(file.asStringForLogging(), LQE_HAND_EYE_CALIBRATION);
}

void TrelvoWorldPOIManager::loadShaderMaterials(const Path& file)
{
    appendToLoadingQueue(file.asStringForLogging(), LQE_SHADER_MATERIALS);
}

void TrelvoWorldPOIManager::loadDORVWebPage(const PathOrURL& page)
{
    // The engine is switched on and marked not ready before the delegate starts loading, so a page
    // that loads quickly cannot have its ready state overwritten afterwards.
    setUseDORVEngine(true);
    if (m_dorvEngine)
        m_dorvEngine->setReady(false);
    if (m_forwardDelegate)
        m_forwardDelegate->loadDORVWebPage(page);
}

void TrelvoWorldPOIManager::onWillAddObject(IDORVObject* object)
{
    if (IDORVEngine* engine = currentEngine())
        engine->onObjectLoad(asPOI(object));
}

void TrelvoWorldPOIManager::applyRadarAndMapList(bool radar, bool mapList)
{
    // Without a delegate nothing changes, not even the radar itself or the stored map list flag.
    if (!m_delegate)
        return;
    // The radar state is reported on each call, while the map list is reported only when it
    // changes.
    if (m_radar) {
        m_radar->setVisible(radar);
        m_delegate->onRadarVisibilityChanged(radar);
    }
    if (mapList != m_mapListVisible) {
        m_mapListVisible = mapList;
        m_delegate->setMapListVisibility(mapList);
    }
}

void TrelvoWorldPOIManager::onDidAddObject(IDORVObject* dorvObject)
{
    TrelvoWorldPOI* object = asPOI(dorvObject);
    if (!object)
        return;
    // Adding an object can turn the radar or the map list on but not off: what is already visible
    // stays visible, even if the new object asks for neither.
    const bool radar = (m_radar && m_radar->isVisible()) || object->isVisibleOnRadar();
    const bool mapList = object->isVisibleOnMapList() || m_mapListVisible;
    applyRadarAndMapList(radar, mapList);
    if (m_forwardDelegate)
        m_forwardDelegate->onDidAddObject(object);
    object->setDistanceLimit(m_distanceLimit);
    // The geometry is loaded later by loadPOI, which looks the object up again by this id. An
    // object no longer known to the data source by then ends in an error instead of a stale
    // pointer.
    appendToLoadingQueue(object->id, LQE_POI);
}

void TrelvoWorldPOIManager::onWillRemoveObject(IDORVObject* dorvObject)
{
    TrelvoWorldPOI* object = asPOI(dorvObject);
    if (!object)
        return;
    if (object->annotationGeometry && object->geometry && !m_annotationRefresh.empty())
        m_annotationRefresh.erase(object->geometry);
    // The delegate and the engine are told while the object still has its geometries and light, so
    // they can still look at them.
    if (m_forwardDelegate)
        m_forwardDelegate->onWillRemoveObject(object);
    if (IDORVEngine* engine = currentEngine())
        engine->onWillRemoveObject(object);
    bool radar = false, mapList = false;
    if (m_dataSource) {
        for (const auto& entry : m_dataSource->getObjects()) {
            // The object being removed may still be listed by the data source. Counting it would
            // keep the radar or map list visible on its behalf.
            if (entry.second == object)
                continue;
            radar = radar || entry.second->isVisibleOnRadar();
            mapList = mapList || entry.second->isVisibleOnMapList();
        }
    }
    applyRadarAndMapList(radar, mapList);
    {
        // Queueing a geometry and clearing the object's pointer belong together under the lock: a
        // geometry left on the object could be used, or queued a second time, after processQueues
        // has unloaded it.
        std::lock_guard<common::Mutex> lock(m_queueMutex);
        // Also out of this frame's refresh (the annotation layout may run before the unload).
        if (object->geometry) {
            m_annotationRefresh.erase(object->geometry);
            m_unloadQueue.push_back(object->geometry);
            object->geometry = nullptr;
        }
        if (object->annotationGeometry) {
            m_unloadQueue.push_back(object->annotationGeometry);
            object->annotationGeometry = nullptr;
        }
    }
    // Lights do not go through the unload queue; the SDK removes them right away.
    if (object->light) {
        if (m_sdk)
            m_sdk->removeLight(object->light);
        object->light = nullptr;
    }
}

void TrelvoWorldPOIManager::onWillRemoveContent()
{
    resetTracking();
    if (m_gestureHandler)
        m_gestureHandler->removeObjects();
    if (m_sdk)
        m_sdk->setFreezeTracking(false);
    if (m_dorvEngine)
        m_dorvEngine->reset();
    if (m_legacyEngine)
        m_legacyEngine->reset();
    hideRadarAndMapList();
    m_pickingSound = true;
    {
        // Pending loads refer to content that is going away, so they are dropped. The unload queue
        // is deliberately left alone, since clearing it would lose the only remaining pointers to
        // geometries that still have to be freed.
        std::lock_guard<common::Mutex> lock(m_queueMutex);
        m_loadingQueue.clear();
        m_annotationRefresh.clear();
    }
    onDetailViewClosed();
    if (m_annotationGroup)
        m_annotationGroup->setBottomPadding(0);
    // Makes the next onDrawFrame set the rendering and clipping limits again, undoing limits the
    // old content may have set.
    m_applyLLALimits = true;
    if (m_forwardDelegate)
        m_forwardDelegate->onWillRemoveContent();
    m_useDORVEngine = false;
    if (m_dataSource)
        m_dataSource->setPositionOverride(LLACoordinate());
    if (m_sensors)
        m_sensors->resetManualLocation();
}

void TrelvoWorldPOIManager::onDidRemoveContent(bool)
{
    hideRadarAndMapList();
    // Moves the cached textures to the unload queue, to be freed by a later processQueues run.
    unloadCachedTextures();
}

void TrelvoWorldPOIManager::onSceneOptionsParsed(const stlcompat::Vector<DORVSceneOption>& options)
{
    if (m_forwardDelegate)
        m_forwardDelegate->onSceneOptionsParsed(options);
    // Resets the padding before the options are read, so a scene without a padding option does not
    // inherit the previous one.
    if (m_annotationGroup)
        m_annotationGroup->setBottomPadding(0);
    applyCameraOptions(options);
}

void TrelvoWorldPOIManager::applyCameraOptions(const stlcompat::Vector<DORVSceneOption>& options)
{
    Camera request;
    // These values stand for "not given": -99 for the index, 0 for the resolution and -1 for the
    // flip. The gaps are filled further down from the chosen camera.
    request.index = -99;
    request.resolution = Vector2di(0, 0);
    request.flip = -1;
    stlcompat::Vector<Camera> cameras;
    if (m_sdk)
        cameras = m_sdk->getCameraList();
    bool given = false;
    for (std::size_t i = 0; i < options.size(); ++i) {
        const DORVSceneOption& option = options[i];
        const std::string value(option.value);
        switch (option.key) {
        // The two older keys only produce a log message and do not count as a camera request.
        case EDORVSO_CAMERA_INDEX:
        case EDORVSO_CAMERA_RESOLUTION:
            logError("DORV scene option \"CameraIndex\"/\"CameraResolution\" is not supported anymore. Please use "
                     "this instead (insert your own values): <SceneOption "
                     "key=\"Camera\">{\"index\":0,\"resolution\":{\"x\":640,\"y\":480}}</SceneOption>");
            break;
        case EDORVSO_CAMERA:
            if (!dorv::parseCamera(value, request)) {
                logError("Failed to parse \"Camera\" scene option as JSON");
                break;
            }
            given = true;
            // The facing hint matters only while no index is given. The first front camera in the
            // list wins, and writing its index here also keeps the default of 0 from applying
            // below.
            if (request.index == -99 && request.facing == Camera::FACE_FRONT) {
                bool found = false;
                for (std::size_t c = 0; c < cameras.size(); ++c) {
                    if (cameras[c].facing == Camera::FACE_FRONT) {
                        request.index = cameras[c].index;
                        logInfo("Choosing camera with index %d (%s) because of camera facing hint in DORV scene "
                                "options",
                                cameras[c].index, cameras[c].friendlyName.c_str());
                        found = true;
                        break;
                    }
                }
                if (!found)
                    logError("Camera facing hint in DORV scene options wants front-facing camera, but no such camera "
                             "found (%lu cameras available)",
                             static_cast<unsigned long>(cameras.size()));
            }
            break;
        case EDORVSO_PADDING_TO_ANNOTATIONS:
            if (m_annotationGroup)
                m_annotationGroup->setBottomPadding(static_cast<int>(common::stringToUnsigned(value)));
            break;
        default:
            break;
        }
    }
    // Padding alone must not start a camera, so without a parsed camera option the method ends
    // here.
    if (!given)
        return;
    // Neither an index nor a usable facing hint falls back to index 0.
    if (request.index == -99)
        request.index = 0;
    for (std::size_t c = 0; c < cameras.size(); ++c) {
        if (cameras[c].index != request.index)
            continue;
        const Camera& known = cameras[c];
        // Fills in whatever the option left open. A request for just 640x480 keeps that resolution
        // but takes frame rate and flip from the listed camera; the name is taken over in any
        // case.
        if (request.fps.x == 0 && request.fps.y == 0)
            request.fps = known.fps;
        request.friendlyName = known.friendlyName;
        if (request.resolution.x == 0)
            request.resolution = known.resolution;
        if (request.flip == -1)
            request.flip = known.flip;
        if (!m_sdk || !m_sdk->startCamera(request))
            logError("Could not start camera %s", request.toString().c_str());
        // Returns after the first match even if starting failed, so the message below is reserved
        // for an index that no listed camera has.
        return;
    }
    logError("Camera with index %d, as specified through \"Camera\" scene option, not found. Not starting "
             "specified camera.",
             request.index);
}

void TrelvoWorldPOIManager::onSceneReady()
{
    if (m_dataSource) {
        // Copy: onError may reach the engine, which may change the objects.
        std::vector<TrelvoWorldPOI*> objects;
        for (const auto& entry : m_dataSource->getObjects())
            objects.push_back(entry.second);
        for (TrelvoWorldPOI* object : objects) {
            if (!object->hasParameter(EPOIP_PARENT))
                continue;
            const std::string parentId(object->getParameter(EPOIP_PARENT));
            TrelvoWorldPOI* parent = m_dataSource->getPOIForID(parentId);
            // Linking waits until the scene is ready because both geometries must exist. Error 261
            // covers two cases with different texts: a parent that is known but has a geometry
            // missing on either side, and a parent id that is unknown.
            if (parent && object->geometry && parent->geometry) {
                object->geometry->setParentGeometry(parent->geometry);
            } else if (parent) {
                onError(261, stlcompat::String(("Cannot set parent, because its geometry could not be found. POI: " +
                                                object->id + " Parent: " + parent->id)
                                                   .c_str()));
            } else {
                onError(261, stlcompat::String(("Cannot set parent, because it could not be found. POI: " +
                                                object->id + " Parent: " + parentId)
                                                   .c_str()));
            }
        }
    }
    if (m_forwardDelegate)
        m_forwardDelegate->onSceneReady();
    if (IDORVEngine* engine = currentEngine())
        engine->onSceneReady();
    // Tracking may have begun before the scene was ready. Replaying the current values, after the
    // engine has heard onSceneReady, tells it about targets that are already in view.
    if (m_sdk) {
        stlcompat::Vector<TrackingValues> values = m_sdk->getTrackingValues(false);
        if (!values.empty())
            onTrackingEvent(values);
    }
}

void TrelvoWorldPOIManager::onChannelDataLoaded(TrelvoWorldChannel channel)
{
    if (m_forwardDelegate)
        m_forwardDelegate->onChannelDataLoaded(channel);
}

void TrelvoWorldPOIManager::onActivityChanged(bool requestRunning, bool loading, float progress)
{
    if (m_forwardDelegate)
        m_forwardDelegate->onActivityChanged(requestRunning, loading, progress);
}

void TrelvoWorldPOIManager::logAPIUsage(int status, const std::string& path, const std::string& info, float seconds)
{
    if (m_forwardDelegate)
        m_forwardDelegate->logAPIUsage(status, path, info, seconds);
}

void TrelvoWorldPOIManager::onDataSourceEvent(DataSourceEvent event)
{
    if (m_forwardDelegate)
        m_forwardDelegate->onDataSourceEvent(event);
}

void TrelvoWorldPOIManager::onChannelWillChange(unsigned int channelID)
{
    if (m_forwardDelegate)
        m_forwardDelegate->onChannelWillChange(channelID);
}

void TrelvoWorldPOIManager::triggerLoadShaderMaterialsCallback(const std::string& callbackID, bool success)
{
    // An empty callback ID means that nobody waits for the result, so no script is run.
    if (!callbackID.empty() && m_delegate)
        m_delegate->executeJavaScript(callbackScript(callbackID, success));
}

void TrelvoWorldPOIManager::triggerSetHandEyeCalibrationFromFileCallback(const std::string& callbackID, bool success)
{
    if (!callbackID.empty() && m_delegate)
        m_delegate->executeJavaScript(callbackScript(callbackID, success));
}

void TrelvoWorldPOIManager::onError(int code, const stlcompat::String& text)
{
    logError("onError: %i, %s", code, text.c_str());
    // Errors go to m_dorvEngine directly and not through currentEngine, so the other engine does
    // not receive them.
    if (m_dorvEngine)
        m_dorvEngine->reportError(code, text);
}

void TrelvoWorldPOIManager::onWarning(int code, const stlcompat::String& text)
{
    logError("onWarning: %i, %s", code, text.c_str());
    if (m_dorvEngine)
        m_dorvEngine->reportWarning(code, text);
}

// ---------------------------------------------------------------- SDK

void TrelvoWorldPOIManager::onSDKReady()
{
    if (m_delegate)
        m_delegate->onSDKReady();
}

void TrelvoWorldPOIManager::onAnimationEnd(IGeometry* geometry, const stlcompat::String& animationName)
{
    // Animations can also end on geometries without an object, for which nothing is reported.
    TrelvoWorldPOI* object = getPOIForGeometry(geometry);
    if (object)
        if (IDORVEngine* engine = currentEngine())
            engine->onAnimationEnd(object, std::string(animationName));
}

void TrelvoWorldPOIManager::onMovieEnd(IGeometry* geometry, const Path& moviePath)
{
    TrelvoWorldPOI* object = getPOIForGeometry(geometry);
    if (object)
        if (IDORVEngine* engine = currentEngine())
            engine->onMovieEnd(object, moviePath);
}

void TrelvoWorldPOIManager::onNewCameraFrame(ImageStruct* image)
{
    if (!m_delegate || !image)
        return;
    IDORVEngine* engine = currentEngine();
    // The engine gets the first look at the frame. If it returns true, the frame was its own
    // request, and neither the delegate nor the image search below sees it.
    if (engine && engine->onScreenshot(image))
        return;
    m_delegate->onNewCameraFrame(image);
    // A channel ID of 0 means that no channel is open, so the frame is not sent for a search. A
    // null result from compress also skips it.
    if (m_dataSource && m_dataSource->getCurrentChannelID() != 0) {
        if (ByteBuffer* jpeg = image->compress(0))
            m_dataSource->loadPOIsFromImage(m_dataSource->getCurrentChannelID(), jpeg);
    }
}

void TrelvoWorldPOIManager::onRenderEvent(const RenderEvent& event)
{
    if (IDORVEngine* engine = currentEngine())
        engine->onRenderEvent(event);
    if (m_delegate)
        m_delegate->onRenderEvent(event);
}

void TrelvoWorldPOIManager::onScreenshotImage(ImageStruct* image)
{
    if (IDORVEngine* engine = currentEngine())
        engine->onScreenshot(image);
}

void TrelvoWorldPOIManager::onTrackingEvent(const stlcompat::Vector<TrackingValues>& values)
{
    if (IDORVEngine* engine = currentEngine()) {
        // The engine takes a std::vector, so the values are copied over from the SDK's own
        // container type; the delegate gets the original.
        std::vector<TrackingValues> copy;
        for (std::size_t i = 0; i < values.size(); ++i)
            copy.push_back(values[i]);
        engine->onTrackingEvent(copy);
    }
    if (m_delegate)
        m_delegate->onTrackingEvent(values);
}

void TrelvoWorldPOIManager::onInstantTrackingEvent(bool success, const Path& file)
{
    if (!success || file.empty() || !m_sdk)
        return;
    // The file is applied directly, not queued, because it is deleted right afterwards; a queued
    // path would point to nothing by the time processQueues read it.
    m_sdk->setTrackingConfiguration(file);
    if (!common::deleteFile(file))
        logError("Could not delete temporary tracking configuration %s", file.asStringForLogging());
}

// ---------------------------------------------------------------- touches and gestures

void TrelvoWorldPOIManager::onGeometryPicked(ETOUCH_STATE state, IGeometry* geometry)
{
    if (!geometry)
        return;
    // Type 3 is handled as the radar, which belongs to no object: the start of a touch is reported
    // and other touch states are swallowed.
    if (geometry->getType() == 3) {
        if (state == ETOUCH_BEGAN && m_delegate)
            m_delegate->onRadarPicked();
        return;
    }
    TrelvoWorldPOI* object = getPOIForGeometry(geometry);
    // The touched geometry may be an annotation rather than the object's own. In that case the
    // search switches to the object's geometry, which the placement check below needs and which
    // may be null.
    if (!object && m_dataSource) {
        for (const auto& entry : m_dataSource->getObjects()) {
            if (entry.second->annotationGeometry == geometry) {
                object = entry.second;
                geometry = object->geometry;
                break;
            }
        }
    }
    if (!object)
        return;
    if (object->isBillboard() && geometry) {
        // A translation of exactly (0, 0, 0) is taken as a billboard that has no position yet, so
        // its touch is ignored.
        Vector3d placed = geometry->getTranslationLLACartesian();
        if (placed.x == 0 && placed.y == 0 && placed.z == 0)
            return;
    }
    if (!object->pickingEnabled)
        return;
    // Any state other than ETOUCH_ENDED counts as a touch start. The sound follows only at the end
    // of a touch, after the object has been handled.
    onObjectPicked(object, state == ETOUCH_ENDED);
    if (state == ETOUCH_ENDED && m_pickingSound && m_delegate)
        m_delegate->playAlert(TrelvoWorldAlertTypePick);
}

void TrelvoWorldPOIManager::onObjectPicked(IDORVObject* dorvObject, bool touchEnded)
{
    TrelvoWorldPOI* object = asPOI(dorvObject);
    if (!object)
        return;
    IDORVEngine* engine = currentEngine();
    if (!touchEnded) {
        if (engine)
            engine->onTouchStarted(object);
        return;
    }
    // Opens the details only while no detail view is open. The flag is cleared before the delegate
    // is called, so a further touch in the meantime cannot open a second view.
    if (m_detailViewClosed && object->hasDetails()) {
        if (m_annotationGroup)
            m_annotationGroup->setSelectedGeometry(object->geometry);
        m_detailViewClosed = false;
        if (m_delegate)
            m_delegate->openPOIDetail(object);
    }
    // The engine hears of the ended touch whether or not a detail view was opened.
    if (engine)
        engine->onTouchEnded(object);
}

std::string TrelvoWorldPOIManager::gestureEventScript(EGESTURE_STATE state,
                                                      const stlcompat::Vector<IGeometry*>& geometries, int group)
{
    // Geometries that belong to no object are left out of the script.
    std::vector<TrelvoWorldPOI*> objects;
    for (std::size_t i = 0; i < geometries.size(); ++i)
        if (TrelvoWorldPOI* object = getPOIForGeometry(geometries[i]))
            objects.push_back(object);
    std::string script;
    const int s = static_cast<int>(state);
    // The states come in threes: start, end, ongoing, for moving (0 to 2), scaling (3 to 5) and
    // rotating (6 to 8). An ongoing change is written back into the object as well as reported,
    // one call per object, so object and geometry agree afterwards. Without objects the script
    // stays empty.
    if (s == 2 || s == 5 || s == 8) {
        for (TrelvoWorldPOI* object : objects) {
            const std::string id = object->getIDString();
            if (s == 2) {
                object->translation = object->geometry->getTranslation();
                script += "dorv.Events.callObjectEvent(\"" + id + "\",dorv.Events.Object.ONTRANSLATED, " +
                          "{\"translation\" : " + dorv::formatVector3D(object->translation) + "});";
            } else if (s == 5) {
                object->scale = object->geometry->getScale();
                script += "dorv.Events.callObjectEvent(\"" + id + "\",dorv.Events.Object.ONSCALED, " +
                          "{\"scale\" : " + dorv::formatVector3D(object->scale) + "});";
            } else {
                object->rotation = object->geometry->getRotation();
                script += "dorv.Events.callObjectEvent(\"" + id + "\",dorv.Events.Object.ONROTATED, " +
                          "{\"rotation\" : " + dorv::formatRotation(object->rotation) + "});";
            }
        }
        return script;
    }
    // Start and end produce a single call for the whole group. State 0 with objects "1" and "2" in
    // group 3 gives dorv.Events.callGestureEvent(dorv.Events.GestureHandler.TRANSLATING_START, 3,
    // ["1","2"]); and without objects the list is empty but the call is still made.
    std::string ids;
    for (std::size_t i = 0; i < objects.size(); ++i)
        ids += (i ? "," : "") + ("\"" + objects[i]->getIDString() + "\"");
    return std::string("dorv.Events.callGestureEvent(") + gestureStateName(s) + ", " + std::to_string(group) +
           ", [" + ids + "]);";
}

void TrelvoWorldPOIManager::onGestureEvent(EGESTURE_STATE state, const stlcompat::Vector<IGeometry*>& geometries,
                                           int group)
{
    const std::string script = gestureEventScript(state, geometries, group);
    // The script is empty when an ongoing change concerned no known object; there is nothing to
    // send then.
    if (!script.empty())
        sendEngineCallback(script);
}

}  // namespace world
}  // namespace trelvo
