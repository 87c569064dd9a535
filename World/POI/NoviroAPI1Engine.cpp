/*
 * Runs the rules and animations attached to content objects when touches, tracking changes, media
 * endings or scene readiness are reported. Most entry points walk the data source's objects
 * through forEveryObject and pass an event name to handleEvent, which matches it against each
 * object's customizations and carries out the action. startBehaviours separately starts the
 * animations of a given kind. Tracking also keeps a loss time per coordinate system, so that a
 * target lost for a moment does not count as newly detected. An action may switch the channel and
 * so delete objects, which is why loops go by id and stop after a switch.
 */
#include "World/POI/NoviroAPI1Engine.h"

#include "Common/System/Timer.h"
#include "Common/Text/StringUtils.h"
#include "Tracking/Framework/SensorTypes.h"
#include "World/DataSource/NoviroDataSource.h"
#include "World/POI/TrelvoWorldPOIManager.h"

#include <trelvo/IGeometry.h>
#include <trelvo/ISensorsComponent.h>
#include <trelvo/ITrelvoSDK.h>

#include <cstdio>
#include <vector>

namespace trelvo {
namespace world {

namespace {

// A target seen again less than this long after its loss is not treated as a new detection.
const double kRefoundMilliseconds = 1500;
const int kEventClick = 1;
const int kEventHit = 3;
const int kEventImageFound = 5;

PathOrURL asURL(const std::string& value) { return PathOrURL(stlcompat::String(value)); }

}  // namespace

NoviroAPI1Engine::NoviroAPI1Engine(TrelvoWorldPOIManager* manager, NoviroDataSource* dataSource,
                                   ITrelvoWorldPOIManagerDelegate* delegate)
    : m_manager(manager), m_dataSource(dataSource), m_delegate(delegate), m_timer(common::createTimer())
{
    m_timer->start();
}

NoviroAPI1Engine::~NoviroAPI1Engine()
{
    // The timer is the one pointer this class owns; the manager, data source and delegate are left
    // alone.
    delete m_timer;
    m_lossTimes.clear();
}

double NoviroAPI1Engine::now() const
{
    // A clock set through setClock takes the place of the timer, which otherwise counts from the
    // constructor.
    if (m_clock)
        return m_clock(m_clockContext);
    return m_timer->getElapsedMilliseconds();
}

// Calls f for the objects present at the start, looking each one up again by id just before its
// turn. This lets f add or delete objects: if f on "a" removes "b", the lookup of "b" fails and
// the walk goes on to "c". Objects added on the way are not visited.
template <typename F>
void NoviroAPI1Engine::forEveryObject(F f)
{
    if (!m_dataSource)
        return;
    std::vector<std::string> ids;
    for (const auto& entry : m_dataSource->getObjects())
        ids.push_back(entry.first);
    for (const std::string& id : ids) {
        auto it = m_dataSource->getObjects().find(id);
        if (it != m_dataSource->getObjects().end())
            f(it->second);
    }
}

// Runs the object's rules for one event in their stored order. The filter, if not empty, must
// equal the rule's name regardless of case, whereas the event must match nodeId exactly. Once it
// returns true, the caller must treat the object as deleted.
bool NoviroAPI1Engine::handleEvent(TrelvoWorldPOI* object, const std::string& event, bool alert,
                                   const std::string& filter)
{
    if (!object)
        return false;
    ITrelvoSDK* sdk = m_manager ? m_manager->getTrelvoSDKInstance() : nullptr;
    // Target detection rules are suppressed while the GPS and compass source is the active sensor;
    // other events still run.
    if (sdk && common::equalsNoCase(std::string(sdk->getSensorType()), "GPSCompassSensorSource") &&
        common::equalsNoCase(event, "onTargetDetect"))
        return false;
    bool switched = false;
    // Works on a copy, so the rule in hand and the loop stay valid even if an action changes or
    // deletes the object.
    const std::vector<TrelvoWorldPOICustomization> customizations = object->customizations;
    for (const TrelvoWorldPOICustomization& c : customizations) {
        if (!filter.empty() && !common::equalsNoCase(c.name, filter))
            continue;
        if (c.nodeId != event)
            continue;
        if (c.type == "video") {
            // Video and url rules are passed over while a detail view is open, and the loop
            // continues with the next rule.
            if (m_manager && m_manager->isDetailViewOpen())
                continue;
            if (m_manager)
                m_manager->setDetailViewOpen();
            if (m_delegate) {
                if (alert)
                    m_delegate->playAlert(TrelvoWorldAlertTypeDefault);
                m_delegate->playVideo(c.value, asURL(c.value));
            }
        } else if (c.type == "sound") {
            Path local;
            // The local path stays empty if there is no caching manager, and the delegate still
            // gets the URL.
            if (m_dataSource && m_dataSource->getCachingManager())
                m_dataSource->getCachingManager()->getCachedFile(c.value, local);
            if (m_delegate)
                m_delegate->playSound(object->id, asURL(c.value), local);
        } else if (c.type == "url") {
            if (m_manager && m_manager->isDetailViewOpen())
                continue;
            if (m_manager)
                m_manager->setDetailViewOpen();
            if (alert && m_delegate)
                m_delegate->playAlert(TrelvoWorldAlertTypeDefault);
            if (m_manager)
                m_manager->processURL(c.value);
        } else if (c.type == "startAllBehaviours") {
            forEveryObject([&](TrelvoWorldPOI* other) {
                if (other->isModel()) {
                    // startIdle returns at once while this flag is set, so it is cleared to make
                    // models that already started begin again.
                    other->idleBehavioursStarted = false;
                    startIdle(other);
                }
            });
        } else if (c.type == "switchChannel") {
            int channel = 0;
            common::stringToInt(c.value, channel);
            if (alert && m_delegate)
                m_delegate->playAlert(TrelvoWorldAlertTypeDefault);
            // Zero and negative numbers become channel 0, so "-5" loads channel 0 and "42" loads
            // channel 42.
            if (m_dataSource)
                m_dataSource->loadPOIsAndChannelInformationForID(channel > 0 ? static_cast<unsigned int>(channel) : 0);
            switched = true;
            // The object is gone with the old channel's content.
            break;
        } else if (c.type == "startAnimation") {
            if (object->geometry)
                object->geometry->startAnimation(stlcompat::String(c.value), false);
        } else if (c.type == "triggerEvent") {
            if (m_dataSource)
                m_dataSource->sendPOIEvent(object, kEventImageFound);
        }
    }
    return switched;
}

// Starts the animations of one kind: 0 comes from startIdle, 1 from a touch, and 2 from being hit
// by a "fire" rule. An object without geometry is skipped, and the flag passed to startAnimation
// is true for a behaviour of length 0.
void NoviroAPI1Engine::startBehaviours(TrelvoWorldPOI* object, int kind)
{
    if (!object || !object->geometry)
        return;
    for (const TrelvoWorldBehavior& b : object->behaviours)
        if (b.type == kind)
            object->geometry->startAnimation(stlcompat::String(b.nodeId), b.length == 0);
}

// Runs the "idle" rules and then the idle animations, once per object until the flag is cleared
// again. The result tells whether this call started them.
bool NoviroAPI1Engine::startIdle(TrelvoWorldPOI* object)
{
    if (!object || object->idleBehavioursStarted)
        return false;
    handleEvent(object, "idle", false, "");
    startBehaviours(object, 0);
    object->idleBehavioursStarted = true;
    return true;
}

void NoviroAPI1Engine::onSceneReady()
{
    forEveryObject([&](TrelvoWorldPOI* object) { startIdle(object); });
}

// Starts the click animations, then either runs the "fire" rules or, if there are none, the
// "click" rules, and reports the click to the data source last.
void NoviroAPI1Engine::onTouchStarted(TrelvoWorldPOI* object)
{
    if (!object)
        return;
    // A "click" rule may switch the channel, which deletes the object.
    const std::string id = object->id;
    startBehaviours(object, 1);
    bool fire = false;
    for (const TrelvoWorldPOICustomization& c : object->customizations) {
        if (c.type != "fire")
            continue;
        fire = true;
        // Flips the picking state of every object that has geometry. During the pick below, only
        // objects that are normally not pickable can be hit, which leaves out the pickable ones
        // such as the touched object.
        auto invertPicking = [&]() {
            forEveryObject([](TrelvoWorldPOI* o) {
                if (o->geometry)
                    o->geometry->setPickingEnabled(!o->geometry->isPickingEnabled());
            });
        };
        invertPicking();
        TrelvoWorldPOI* hit = m_manager ? m_manager->getPOIFromViewport(0.5f, 0.5f) : nullptr;
        if (hit) {
            startBehaviours(hit, 2);
            if (m_dataSource)
                m_dataSource->sendPOIEvent(hit, kEventHit);
        }
        // A second flip restores the earlier states; without it, picking would stay inverted after
        // the shot.
        invertPicking();
    }
    if (!fire)
        handleEvent(object, "click", false, "");
    if (!m_dataSource || m_dataSource->getAllPOIsCount() == 0)
        return;
    // The id was copied before any rule ran, so it can be looked up even if the object is gone.
    // The pointer is only compared, not followed, until the match shows that the data source still
    // holds this object.
    auto it = m_dataSource->getObjects().find(id);
    if (it != m_dataSource->getObjects().end() && it->second == object)
        m_dataSource->sendPOIEvent(object, kEventClick);
}

// Handles each reported value as found, initialized or lost. Found values may carry a scanned code
// or a location, and otherwise trigger detection rules and movies on objects of the same
// coordinate system.
void NoviroAPI1Engine::onTrackingEvent(std::vector<TrackingValues> values)
{
    const double t = now();
    for (const TrackingValues& v : values) {
        const int cos = v.coordinateSystemID;
        if (v.state == ETS_TRACKING || v.state == ETS_FOUND || v.state == ETS_EXTRAPOLATED) {
            bool fresh = true;
            auto lost = m_lossTimes.find(cos);
            if (lost != m_lossTimes.end()) {
                // The loss time stays in the map during the window, so every value in it counts as
                // not fresh. With a loss at 10000 ms, a value at 10800 ms is not fresh, while one
                // at 11500 ms is, because 1500 is not less than 1500, and the entry is erased.
                if (t - lost->second < kRefoundMilliseconds)
                    fresh = false;
                else
                    m_lossTimes.erase(lost);
            }
            const std::string sensor(v.sensor);
            int type = tracking::sensorTypeFromString(sensor);
            // These two sources are given type 2 by name, so the check below skips them.
            if (sensor == "OrientationSensorSource" || sensor == "AccelerationSensorSource")
                type = 2;
            if (type == 2 || type == 8)
                continue;
            if (type == 9) {
                const std::string text(v.additionalValues);
                if (v.quality > 0 && !text.empty() && fresh) {
                    if (m_delegate)
                        m_delegate->playAlert(TrelvoWorldAlertTypeDefault);
                    // Splits at the first separator only, so "A::b::c" gives "A" and "b::c".
                    const std::string::size_type sep = text.find("::");
                    if (sep == std::string::npos) {
                        std::printf("Error, code string is incorrect: %s \n", text.c_str());
                    } else if (m_manager) {
                        m_manager->handleScannedCode(text.substr(0, sep), text.substr(sep + 2));
                    }
                }
                continue;
            }
            if (type == 5 && cos == 2 && fresh && v.quality > 0 && !v.llaCoordinate.isNull()) {
                if (m_delegate)
                    m_delegate->playAlert(static_cast<TrelvoWorldAlertType>(1));
                ITrelvoSDK* sdk = m_manager ? m_manager->getTrelvoSDKInstance() : nullptr;
                if (sdk && sdk->getRegisteredSensorsComponent())
                    sdk->getRegisteredSensorsComponent()->setManualLocation(v.llaCoordinate);
                if (m_dataSource) {
                    // The new position is in place before the old content is removed and the same
                    // channel is loaded again.
                    m_dataSource->setPositionOverride(v.llaCoordinate);
                    m_dataSource->removeContent(false);
                    m_dataSource->loadPOIsFromChannelID(m_dataSource->getCurrentChannelID());
                }
            }
            if (!m_dataSource || m_dataSource->getAllPOIsCount() == 0)
                return;
            bool switched = false;
            forEveryObject([&](TrelvoWorldPOI* object) {
                // After a channel switch the remaining ids are still visited, but this test makes
                // the visits do nothing.
                if (switched || object->coordinateSystemID != cos)
                    return;
                if (fresh && handleEvent(object, "onTargetDetect", true, "")) {
                    switched = true;
                    return;
                }
                // Does not depend on freshness, so a movie paused by a short loss resumes at once.
                // A URL containing ".noloop." passes false, and any other passes true.
                if (object->hasMovieOnModel() && object->geometry)
                    object->geometry->startMovieTexture(object->movieURL.find(".noloop.") == std::string::npos);
            });
        } else if (v.state == ETS_INITIALIZED) {
            // Initialization counts as neither a detection nor a loss, so the loss times stay as
            // they are.
            continue;
        } else {
            // Only the first loss is timed. Repeated lost values do not move the start of the
            // window.
            if (!m_lossTimes.count(cos))
                m_lossTimes[cos] = t;
            forEveryObject([&](TrelvoWorldPOI* object) {
                if (object->coordinateSystemID != cos)
                    return;
                handleEvent(object, "onTargetLost", false, "");
                if (object->hasMovieOnModel() && object->geometry)
                    object->geometry->pauseMovieTexture();
                // Stops the sounds that the object's detection rules may have started; sounds tied
                // to other events are left alone.
                for (const TrelvoWorldPOICustomization& c : object->customizations) {
                    if (c.nodeId == "onTargetDetect" && c.type == "sound" && m_delegate) {
                        Path local;
                        if (m_dataSource->getCachingManager())
                            m_dataSource->getCachingManager()->getCachedFile(c.value, local);
                        m_delegate->stopSound(object->id, asURL(c.value), local, true);
                    }
                }
            });
        }
    }
}

void NoviroAPI1Engine::onAnimationEnd(TrelvoWorldPOI*, const std::string& animationName)
{
    // The event goes to every object, not just the animated one. The animation name is the filter,
    // so only rules whose name matches it run.
    forEveryObject([&](TrelvoWorldPOI* object) { handleEvent(object, "animationEnded", false, animationName); });
}

void NoviroAPI1Engine::onWillRemoveObject(TrelvoWorldPOI* object)
{
    if (!object || !m_delegate)
        return;
    // Stops the sounds of all its rules, whatever event they belong to, while the object's id and
    // rules can still be read.
    for (const TrelvoWorldPOICustomization& c : object->customizations) {
        if (c.type != "sound")
            continue;
        Path local;
        if (m_dataSource && m_dataSource->getCachingManager())
            m_dataSource->getCachingManager()->getCachedFile(c.value, local);
        m_delegate->stopSound(object->id, asURL(c.value), local, false);
    }
}

void NoviroAPI1Engine::onMediaEvent(const std::string& media, EDORV_MEDIA_EVENT kind)
{
    // Only kinds 0 and 1 have an event name here; any other kind is ignored. The media text then
    // serves as the rule filter.
    const char* event = kind == 1 ? "movieEnded" : kind == 0 ? "webViewEnded" : nullptr;
    if (!event)
        return;
    forEveryObject([&](TrelvoWorldPOI* object) { handleEvent(object, event, false, media); });
}

void NoviroAPI1Engine::setReady(bool ready)
{
    // Forgetting the loss times makes the next sighting of any target count as fresh. Becoming
    // ready needs no action.
    if (!ready)
        m_lossTimes.clear();
}

}  // namespace world
}  // namespace trelvo
