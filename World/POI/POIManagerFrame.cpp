// The POI manager's frame update: data-source step, loading and unloading
// queues, location updates, annotation callbacks and the radar.

#include "World/POI/TrelvoWorldPOIManager.h"

#include "Common/Images/Image.h"
#include "Common/Images/ImageIO.h"
#include "Common/System/Logging.h"
#include "Rendering/Geometries/Geometry.h"
#include "Rendering/Overlays/GeometryRadar.h"
#include "Rendering/Overlays/Radar.h"
#include "TrelvoSDK/ITrelvoSDKPrivate.h"
#include "World/DORV/DORVValueTexts.h"
#include "World/DataSource/NoviroDataSource.h"
#include "World/POI/RadarImages.h"

#include <trelvo/IRadar.h>
#include <trelvo/ISensorsComponent.h>
#include <trelvo/ITrelvoSDK.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

namespace trelvo {
namespace world {

namespace {

// Drives the manager once per frame: the data source is updated, queued unloads and loads are
// worked off, the scene is rendered, and a changed location is passed on. The queues are shared
// under a mutex that the frame only tries to take, so a busy lock postpones the work instead of
// stalling the picture. Loaded billboards join the annotation group with their object as user
// data, and the group's callbacks then renew annotations, scale and turn the billboards and
// recolour their radar dots.
const float kPi = 3.1415927f;

// The decoded pixels of a built-in picture as RGBA; null when it does not decode.
graphics::Image* decodeBuiltIn(const char* dataURI)
{
    std::unique_ptr<graphics::Image> image(ImageIO::decodeDataURI(dataURI));
    if (!image || !image->getData())
        return nullptr;
    // Already in the wanted format, so the decoded picture itself is handed out. The caller owns
    // the result in either case.
    if (image->getColorFormat() == common::ECF_RGBA8)
        return image.release();
    std::unique_ptr<graphics::Image> rgba(
        new graphics::Image(image->getWidth(), image->getHeight(), common::ECF_RGBA8));
    if (!graphics::Image::convertImage(*image, *rgba))
        return nullptr;
    return rgba.release();
}

// An owned copy of the pixels (released by the manager's destructor).
ImageStruct ownedCopy(const graphics::Image& image)
{
    // The copy is packed: 30 pixels take 120 bytes per row whatever the source stride, which is
    // why it is copied row by row.
    const int bytes = image.getWidth() * image.getHeight() * 4;
    unsigned char* pixels = new unsigned char[bytes];
    for (int y = 0; y < image.getHeight(); ++y)
        std::memcpy(pixels + y * image.getWidth() * 4, image.getData() + y * image.getStride(),
                    static_cast<std::size_t>(image.getWidth()) * 4);
    return ImageStruct(pixels, image.getWidth(), image.getHeight(), common::ECF_RGBA8, image.isOriginUpperLeft(), 0,
                       nullptr, 0);
}

}  // namespace

void TrelvoWorldPOIManager::onDrawFrame()
{
    // The data source goes first, so objects it adds now can be loaded by processQueues and drawn
    // within the same frame.
    if (m_dataSource)
        m_dataSource->update();
    if (m_applyLLALimits) {
        m_applyLLALimits = false;
        if (m_sdk) {
            m_sdk->setLLAObjectRenderingLimits(80, 2500);
            m_sdk->setRendererClippingPlaneLimits(50.0f, 2505000.0f);
        }
    }
    processQueues();
    if (m_sdk) {
        Vector2di size = m_sdk->getRenderSize();
        if (size.x != m_renderSize.x || size.y != m_renderSize.y)
            m_renderSize = size;
        m_sdk->render();
        if (m_continuousVisualSearch)
            continuousVisualSearchStep();
    }

    if (!m_sensors)
        return;
    LLACoordinate location = m_sensors->getLocation();
    // An unchanged or null location ends the frame here, so the listeners below hear of real
    // changes only.
    if (location == m_currentLocation || location.isNull())
        return;
    if (m_dataSource)
        m_dataSource->onDidUpdatePosition(location);
    m_currentLocation = location;
    if (m_delegate)
        m_delegate->onDidUpdatePosition(location);
    if (IDORVEngine* engine = currentEngine())
        engine->onLocationUpdate(location);
    // The distance is measured from the place of the last refresh, not from the last location, so
    // small steps add up. An accuracy of 15 or better refreshes on each change; with 60, more than
    // 20 metres are needed.
    const double d = location.distanceTo(m_refreshLocation);
    if (location.accuracy <= 15 || d > location.accuracy / 3) {
        m_refreshLocation = location;
        refreshNearbyAnnotations(static_cast<float>(d));
    }
}

void TrelvoWorldPOIManager::processQueues()
{
    // If another thread holds the queues, the work simply waits for the next frame. The guard
    // below adopts the lock already taken, and it stays held through the loads and notifications
    // of this method.
    if (!m_queueMutex.tryLock())
        return;
    std::lock_guard<common::Mutex> lock(m_queueMutex, std::adopt_lock);

    // Fixed before the queue is emptied: a frame that unloads something loads nothing, which
    // spreads the cost over two frames.
    bool budget = m_unloadQueue.empty();
    while (!m_unloadQueue.empty()) {
        IGeometry* g = m_unloadQueue.front();
        m_unloadQueue.pop_front();
        if (!g)
            continue;
        // The radar and the gesture handler must let go of the geometry before the SDK destroys
        // it, or they would keep a dangling pointer.
        if (m_radar)
            m_radar->remove(g);
        if (m_gestureHandler)
            m_gestureHandler->removeObject(g);
        if (m_sdk)
            m_sdk->unloadGeometry(g);
    }

    int nonModels = 0;
    while (budget && !m_loadingQueue.empty()) {
        // Copied before the entry is popped, because value refers into it for the rest of the
        // turn.
        const QueueEntry entry = m_loadingQueue.front();
        m_loadingQueue.pop_front();
        const std::string& value = entry.first;
        auto complete = [&](LoadingQueueEntry kind, bool ok) {
            if (m_dataSource)
                m_dataSource->onLoadingObjectComplete(kind, value, ok);
        };
        switch (entry.second) {
        case LQE_TRACKING_CONFIGURATION: {
            bool ok = applyTrackingConfiguration(PathOrString(Path::fromUTF8(value.c_str())));
            if (!ok)
                onError(768, stlcompat::String(("Error when loading tracking configuration:" + value).c_str()));
            complete(LQE_TRACKING_CONFIGURATION, ok);
            // Ends loading for this frame; the remaining entries follow later.
            budget = false;
            break;
        }
        case LQE_ENVIRONMENT_MAP: {
            bool ok = m_sdk && m_sdk->loadEnvironmentMap(Path::fromUTF8(value.c_str()), 0);
            complete(LQE_ENVIRONMENT_MAP, ok);
            break;
        }
        case LQE_SHADER_MATERIALS: {
            bool ok = m_sdk && m_sdk->loadShaderMaterials(Path::fromUTF8(value.c_str()));
            complete(LQE_SHADER_MATERIALS, ok);
            break;
        }
        case LQE_CAMERA_CALIBRATION_FILE:
        case LQE_CAMERA_CALIBRATION_STRING: {
            bool ok = false;
            const std::string::size_type comma = value.find(',');
            ECAMERA_TYPE cameraType = ECT_ALL;
            const std::string typeText = comma == std::string::npos ? value : value.substr(0, comma);
            // The type is written as a decimal number; names are accepted too.
            char* end = nullptr;
            long number = std::strtol(typeText.c_str(), &end, 10);
            // Accepted as a number only if strtol used up the whole text: "0" qualifies, while
            // "0x" goes on to the name parser.
            bool parsed = !typeText.empty() && end && *end == '\0';
            if (parsed)
                cameraType = static_cast<ECAMERA_TYPE>(number);
            else
                parsed = dorv::parseCameraType(typeText, cameraType);
            // A missing comma means there is no path or XML after the type. The entry is then
            // reported as failed instead of being dropped silently.
            if (!parsed || comma == std::string::npos) {
                logError("Invalid ECAMERA_TYPE");
            } else if (m_sdk) {
                const std::string rest = value.substr(comma + 1);
                if (entry.second == LQE_CAMERA_CALIBRATION_FILE)
                    ok = m_sdk->setCameraParameters(Path::fromUTF8(rest.c_str()), cameraType);
                else
                    ok = m_sdk->setCameraParameters(stlcompat::String(rest), cameraType);
            }
            complete(entry.second, ok);
            break;
        }
        case LQE_POI_SHADER_MATERIAL: {
            // This kind only sets a material on an object, so no completion is reported to the
            // data source.
            TrelvoWorldPOI* object = m_dataSource ? m_dataSource->getPOIForID(value) : nullptr;
            if (object) {
                if (object->hasParameter(EPOIP_SHADERMATERIAL) && object->geometry)
                    object->geometry->setShaderMaterial(object->getParameter(EPOIP_SHADERMATERIAL));
            } else {
                logError("Could not find POI to set shader material for (%s)", value.c_str());
            }
            break;
        }
        case LQE_HAND_EYE_CALIBRATION: {
            bool ok = m_sdk && m_sdk->setHandEyeCalibrationFromFile(Path::fromUTF8(value.c_str()));
            complete(LQE_HAND_EYE_CALIBRATION, ok);
            break;
        }
        default: {
            bool ok = loadPOI(value);
            TrelvoWorldPOI* object = m_dataSource ? m_dataSource->getPOIForID(value) : nullptr;
            // The rotation is set before the notification, so the engine finds the object fully
            // set up in onObjectReady.
            if (ok && object && m_sdk)
                object->setScreenRotation(m_sdk->getScreenRotation());
            notifyObjectLoaded(value, ok);
            // Models and failed loads are not counted. The third successful non-model uses up the
            // budget, so at most three are loaded per frame.
            if (ok && object && !object->isModel() && ++nonModels > 2)
                budget = false;
            break;
        }
        }
    }

    // Runs after the loads and under the same lock. onWillRemoveObject takes geometries out of
    // this collection, so no pointer to a removed one is left here.
    if (m_annotationGroup)
        for (IGeometry* g : m_annotationRefresh)
            m_annotationGroup->triggerAnnotationUpdate(g);
    m_annotationRefresh.clear();
}

bool TrelvoWorldPOIManager::loadPOI(const std::string& id)
{
    TrelvoWorldPOI* object = m_dataSource ? m_dataSource->getPOIForID(id) : nullptr;
    if (!object) {
        onError(261, stlcompat::String(("ERROR - could not get POI for id " + id).c_str()));
        return false;
    }
    if (!object->loadGeometry(m_sdk, m_delegate))
        return false;
    // An object may load successfully without producing a geometry; there is nothing to register
    // then, but it still counts as a success.
    if (!object->geometry)
        return true;
    // The object pointer comes back as userData in the callbacks, which cast it straight to
    // TrelvoWorldPOI*. It must therefore be passed as exactly that type.
    if (object->isBillboard() && m_annotationGroup)
        m_annotationGroup->addGeometry(object->geometry, object);
    if (m_radar)
        m_radar->add(object->geometry);
    return true;
}

void TrelvoWorldPOIManager::notifyObjectLoaded(const std::string& id, bool success)
{
    if (m_dataSource) {
        for (const auto& entry : m_dataSource->getObjects()) {
            if (entry.second->id == id) {
                // The engine is told before the data source. An unknown id reaches only the data
                // source, so its bookkeeping is still completed.
                if (IDORVEngine* engine = currentEngine())
                    engine->onObjectReady(entry.second, success);
                break;
            }
        }
        m_dataSource->onLoadingObjectComplete(LQE_POI, id, success);
    }
}

void TrelvoWorldPOIManager::refreshNearbyAnnotations(float distanceMoved)
{
    if (!m_queueMutex.tryLock())
        return;
    std::lock_guard<common::Mutex> lock(m_queueMutex, std::adopt_lock);
    // Waits while loads or earlier refreshes are pending, so annotations do not compete with them
    // for frame time.
    if (!m_annotationRefresh.empty() || !m_loadingQueue.empty() || !m_dataSource)
        return;
    for (const auto& entry : m_dataSource->getObjects()) {
        TrelvoWorldPOI* object = entry.second;
        // After a move of 25 all billboards with a geometry are renewed; after a move of 5, only
        // those closer than 1050.
        if (object->geometry && object->isBillboard() &&
            (object->getCurrentDistance() < 1050 || distanceMoved > 20))
            m_annotationRefresh.insert(object->geometry);
    }
}

IGeometry* TrelvoWorldPOIManager::loadUpdatedAnnotation(IGeometry* geometry, void* userData, IGeometry*)
{
    (void)geometry;
    TrelvoWorldPOI* object = static_cast<TrelvoWorldPOI*>(userData);
    if (!object)
        return nullptr;
    if (object->annotationGeometry) {
        // The old annotation normally goes to the unload queue. If the lock cannot be taken it is
        // unloaded directly, since waiting here could block the frame.
        if (m_queueMutex.tryLock()) {
            std::lock_guard<common::Mutex> lock(m_queueMutex, std::adopt_lock);
            m_unloadQueue.push_back(object->annotationGeometry);
        } else if (m_sdk) {
            m_sdk->unloadGeometry(object->annotationGeometry);
        }
        object->annotationGeometry = nullptr;
    }
    Path thumbnail = object->getLocalFileForURL(object->getThumbnailURL());
    if (m_delegate)
        object->annotationGeometry = m_delegate->loadPOIAnnotationForAnnotatedGeometriesGroup(object, thumbnail, m_sdk);
    // Remembers where the annotation was made, so onGeometryDistanceUpdated can tell when the
    // object has moved since.
    if (object->annotationGeometry && object->geometry)
        object->annotationLocation = object->geometry->getTranslationLLA();
    return object->annotationGeometry;
}

void TrelvoWorldPOIManager::onFocusStateChanged(IGeometry* geometry, void* userData, int oldState, int newState)
{
    TrelvoWorldPOI* object = static_cast<TrelvoWorldPOI*>(userData);
    if (m_delegate)
        m_delegate->onPOIGeometryInAnnotatedGeometriesGroupChangedState(
            geometry, object, static_cast<EGEOMETRY_FOCUS_STATE>(oldState), static_cast<EGEOMETRY_FOCUS_STATE>(newState));
    if (!m_radar)
        return;
    // Any state but unfocused gets the highlighted dot. The pixels are the copies made by
    // createRadar, which have to exist for as long as focus can change.
    if (newState != EGFS_UNFOCUSED)
        m_radar->setObjectTexture(geometry, "radar_dot.png", m_focusedRadarDot, true);
    else
        m_radar->setObjectTexture(geometry, "radar_dot_passive_png", m_passiveRadarDot, true);
}

float TrelvoWorldPOIManager::billboardScale(float distance)
{
    float d = std::max(distance, 1.0f);
    // Grows from 65 at a distance of 80 or less to 390 at 2500 or more. At 685, t is 0.25 and the
    // scale about 180. The range matches the limits set in onDrawFrame.
    float t = std::min(1.0f, std::max(0.0f, (d - 80.0f) / 2420.0f));
    return 65.0f + 325.0f * std::pow(t, 0.75f);
}

void TrelvoWorldPOIManager::onGeometryDistanceUpdated(IGeometry* geometry, void* userData, float distance,
                                                      LLACoordinate, Vector2d screenPosition)
{
    if (!geometry || !m_sdk)
        return;
    float s = billboardScale(distance);
    if (m_sdk->isStereoRenderingEnabled()) {
        Vector2di monoSize, leftSize;
        Vector2d monoFocal, leftFocal, principal;
        m_sdk->getCameraParameters(&monoSize, &monoFocal, &principal, nullptr, ECT_RENDERING_MONO);
        m_sdk->getCameraParameters(&leftSize, &leftFocal, &principal, nullptr, ECT_RENDERING_STEREO_LEFT);
        // Compares the focal lengths relative to image width. With 500/1000 for mono and 500/500
        // for the left eye, f is 2 and the scale is halved; below 1.5 nothing changes, and the
        // divisor is capped at 3.
        if (monoSize.x != 0 && monoSize.y != 0 && leftSize.x != 0 && leftSize.y != 0) {
            float mono = monoFocal.x / static_cast<float>(monoSize.x);
            float left = leftFocal.x / static_cast<float>(leftSize.x);
            if (mono > 0) {
                float f = left / mono;
                if (f >= 1.5f)
                    s = s / std::min(f, 3.0f);
            }
        }
    }
    geometry->setScale(s, false);

    // The device readings of the frame drawn (the annotation group hands over the position only).
    SensorValues values;
    if (ITrelvoSDKPrivate* internal = dynamic_cast<ITrelvoSDKPrivate*>(m_sdk))
        values = internal->getLastSensorValues();
    else if (m_sensors)
        values = m_sensors->getLastSensorValues();
    bool haveHeading = true;
    float h = 0;
    // The attitude is preferred. The compass heading serves as a fallback and must be corrected
    // for the screen rotation, in degrees, before it is converted to radians.
    if (values.hasAttitude()) {
        float m[9];
        values.attitude.getRotationMatrix(m);
        float n = std::sqrt(m[6] * m[6] + m[7] * m[7] + m[8] * m[8]);
        float x = n > 0 ? m[6] / n : 0, y = n > 0 ? m[7] / n : 0;
        h = -std::atan2(y, x) - kPi / 2;
    } else if (values.hasHeading()) {
        float heading = values.heading;
        switch (m_sdk->getScreenRotation()) {
        case 0: heading += 90; break;
        case 1: heading += 180; break;
        case 2: heading -= 90; break;
        default: break;
        }
        h = heading * kPi / 180.0f;
    } else {
        // Without any reading the billboard keeps its previous rotation.
        haveHeading = false;
    }
    if (haveHeading) {
        float w = static_cast<float>(m_sdk->getRenderSize().x);
        // Position across the screen, from -1 at the left edge to 1 at the right. With a width of
        // 1000, x = 750 gives 0.5 and turns the billboard by a further 0.55 radians.
        float c = w > 0 ? (screenPosition.x - w / 2) / (w / 2) : 0;
        c = std::min(1.0f, std::max(-1.0f, c));
        float b = h + 1.1f * c;
        geometry->setRotation(Rotation(kPi / 2, 0, -b), false);
    }

    TrelvoWorldPOI* object = static_cast<TrelvoWorldPOI*>(userData);
    // The object has moved since its annotation was made, so it is marked for renewal in
    // processQueues.
    if (object && object->geometry && object->geometry->getTranslationLLA() != object->annotationLocation)
        m_annotationRefresh.insert(object->geometry);
}

void TrelvoWorldPOIManager::createRadar()
{
    if (!m_sdk)
        return;
    m_radar = m_sdk->createRadar(100.0f);
    if (!m_radar)
        return;
    m_radar->setObjectsScale(0.5f);
    // Works on m_radar, so it has to follow the assignment above.
    resetRadarProperties();
    m_radar->setPickingEnabled(true);
    std::unique_ptr<graphics::Image> background(decodeBuiltIn(kRadarBackgroundPNG));
    if (background)
        m_radar->setBackgroundTexture("radar", background->toImageStruct(), false);
    std::unique_ptr<graphics::Image> passive(decodeBuiltIn(kRadarDotPassivePNG));
    if (passive) {
        // Frees the pixels of an earlier radar before the pointer is replaced. A picture that does
        // not decode leaves the previous copy untouched.
        delete[] m_passiveRadarDot.buffer;
        m_passiveRadarDot = ownedCopy(*passive);
        m_radar->setObjectsDefaultTexture("radar_dot_passive_png", m_passiveRadarDot, false);
    }
    std::unique_ptr<graphics::Image> focused(decodeBuiltIn(kRadarDotFocusedPNG));
    if (focused) {
        delete[] m_focusedRadarDot.buffer;
        m_focusedRadarDot = ownedCopy(*focused);
    }
    // The radar starts hidden; onDidAddObject shows it once an object asks for it.
    hideRadarAndMapList();
}

void TrelvoWorldPOIManager::setRadarProperties(int anchor, const Vector3d& translation, const Vector3d& scale)
{
    if (!m_radar)
        return;
    m_radar->setRelativeToScreen(anchor, IGeometry::FLAG_MATCH_DISPLAY);
    m_radar->setTranslation(translation, false);
    m_radar->setScale(scale);
}

void TrelvoWorldPOIManager::resetRadarProperties()
{
    setRadarProperties(IGeometry::ANCHOR_TR, Vector3d(-3, -3, 0), Vector3d(0.6f, 0.6f, 0.6f));
}

BoundingBox TrelvoWorldPOIManager::getRadarBoundingBox()
{
    BoundingBox box;
    box.min = Vector3d(0, 0, 0);
    box.max = Vector3d(0, 0, 0);
    // Without a radar, or one that has no geometry of its own, the result is the all-zero box.
    if (Radar* radar = dynamic_cast<Radar*>(m_radar))
        if (IGeometry* g = radar->getGeometry())
            return g->getBoundingBox2D();
    return box;
}

}  // namespace world
}  // namespace trelvo
