// The engine's callback queue, its readiness and its events to the page.

#include "World/DORV/DORVEngine.h"

#include "Common/System/Logging.h"
#include "Common/Text/StringUtils.h"
#include "Tracking/Framework/SensorTypes.h"
#include "World/Client/TrelvoWorldRequests.h"
#include "World/Content/TrelvoWorldPOI.h"
#include "World/DORV/DORVSettings.h"
#include "World/DORV/IDORVEngineServices.h"

#include <trelvo/IGeometry.h>
#include <trelvo/ITrelvoWorldPOIManagerDelegate.h>

#include <cstdio>
#include <sstream>

namespace trelvo {
namespace world {

using dorv::toScriptString;

namespace {

// Turns SDK events into script texts and brings them to the page in order. Event methods build a
// text and pass it to sendCallback, which queues it under the mutex until the page is ready and
// afterwards delivers it behind whatever is still queued. Render and tracking events are held as
// values instead, because their handling depends on the page's API level, known only after
// sceneReady. setReady(false) returns the engine to this starting level. Pictures take their own
// path: onScreenshot uses the stored purpose to decide who receives them.
const unsigned int kInitialAPILevel = 8;

// The id is written as a string literal, but event and argument go in as they are: event must name
// a constant of dorv.Events.Object, and argument must already be a valid script expression.
std::string objectEvent(const TrelvoWorldPOI& object, const char* event, const std::string& argument)
{
    return "dorv.Events.callObjectEvent(" + toScriptString(object.getIDString()) + ",dorv.Events.Object." + event +
           ", " + argument + ");";
}

std::string decimal(long value)
{
    std::ostringstream os;
    os << value;
    return os.str();
}

}  // namespace

// The mutex has to let the same thread lock it again: sendCallback keeps it locked during a
// delivery, and a delivery may call sendCallback. ownedServices stays empty here, so the services
// are not freed with the engine.
DORVEngine::DORVEngine(IDORVEngineServices* services, ITrelvoWorldPOIManagerDelegate* delegate)
    : services(services),
      delegate(delegate),
      ready(false),
      screenshotPurpose(0),
      sceneReadySent(false),
      pendingVisualSearchRequest(nullptr),
      mutex(true),
      apiLevel(kInitialAPILevel)
{
}

DORVEngine::~DORVEngine()
{
    mutex.lock();
    pendingScripts.clear();
    mutex.unlock();
    // A request still waiting for its picture is never sent: free it.
    delete pendingVisualSearchRequest;
}

// ---------------------------------------------------------------- queue

void DORVEngine::deliver(const std::string& script)
{
    if (getLogLevel() == 0)
        logInfo("DORV callback: %s", script.c_str());
    // The delegate is not tested here; both callers do that first.
    delegate->executeJavaScript(script);
}

// Callers hold the mutex. With A and B queued, and A's delivery sending C, the nested sendCallback
// delivers B and then C, and this loop then finds the queue empty. Without a delegate the queue is
// emptied and its scripts are dropped.
void DORVEngine::deliverQueue()
{
    // Taken out first: a delivery may re-enter and send again.
    while (!pendingScripts.empty()) {
        std::string script = pendingScripts.front();
        pendingScripts.pop_front();
        if (delegate)
            deliver(script);
    }
}

void DORVEngine::sendCallback(const std::string& script)
{
    mutex.lock();
    if (!ready) {
        pendingScripts.push_back(script);
    } else {
        // Older scripts go first, or the page would see events out of order. This also catches
        // scripts left over when setReady(true) was called directly, since setReady does not
        // deliver the queue itself.
        deliverQueue();
        if (delegate)
            deliver(script);
    }
    mutex.unlock();
}

// The expression is inserted unquoted, so callers must pass finished script, with text already
// turned into a literal.
std::string DORVEngine::callbackText(const std::string& callbackId, const std::string& expression)
{
    return "dorv.CallbackInterface.callCallbackFunction(" + toScriptString(callbackId) + "," + expression + ");";
}

bool DORVEngine::callCallback(const dorv::ParameterMap& parameters, const std::string& expression)
{
    dorv::ParameterMap::const_iterator it = parameters.find("callbackid");
    // Only a missing key counts as no callback; an empty id is still answered.
    if (it == parameters.end())
        return false;
    sendCallback(callbackText(it->second, expression));
    return true;
}

void DORVEngine::setReady(bool value)
{
    ready = value;
    if (!value) {
        // The next page must announce its own level, and it gets its own ONREADY because the sent
        // flag is cleared too. Setting ready to true leaves both values alone.
        apiLevel = kInitialAPILevel;
        sceneReadySent = false;
    }
}

void DORVEngine::reset()
{
    mutex.lock();
    pendingScripts.clear();
    mutex.unlock();
    lastVisualSearchResults.clear();
    heldRenderEvents.clear();
    heldTrackingValues.clear();
    setReady(false);
}

void DORVEngine::sceneReady(const dorv::ParameterMap& parameters)
{
    // Must come before the replay below: while the engine is not ready, onRenderEvent would put
    // each event straight back into the held list.
    setReady(true);
    dorv::ParameterMap::const_iterator level = parameters.find("apilevel");
    if (level != parameters.end()) {
        // The level is set before the replay because both event methods filter by it. Without an
        // "apilevel" the level keeps its value and the held events stay held.
        apiLevel = static_cast<unsigned int>(dorv::parseUnsigned(level->second));
        if (!heldTrackingValues.empty()) {
            std::vector<TrackingValues> held;
            // Swapping empties the member first, so a second announcement does not send the same
            // values again.
            held.swap(heldTrackingValues);
            onTrackingEvent(held);
        }
        std::vector<RenderEvent> events;
        events.swap(heldRenderEvents);
        for (std::size_t i = 0; i < events.size(); ++i)
            onRenderEvent(events[i]);
    }
    mutex.lock();
    // Needed when no held event produced a script; otherwise the first sendCallback of the replay
    // has already delivered the queue.
    deliverQueue();
    mutex.unlock();
}

// ---------------------------------------------------------------- object events

void DORVEngine::onTouchStarted(TrelvoWorldPOI* object)
{
    if (object)
        sendCallback(objectEvent(*object, "ONTOUCHSTARTED", "{}"));
}

void DORVEngine::onTouchEnded(TrelvoWorldPOI* object)
{
    if (object)
        sendCallback(objectEvent(*object, "ONTOUCHENDED", "{}"));
}

void DORVEngine::onRenderEvent(RenderEvent event)
{
    if (!ready) {
        // The radar's own visibility is no scene event.
        if (event.geometry && event.geometry->getType() == 3)
            return;
        // Held as an event, not as text, since the level test below would drop it at the starting
        // level of 8.
        heldRenderEvents.push_back(event);
        return;
    }
    // Pages below level 13 get no visibility events. A held event without geometry also ends here
    // on replay.
    if (apiLevel < 13 || !event.geometry)
        return;
    TrelvoWorldPOI* object = services ? services->findObjectByGeometry(event.geometry) : nullptr;
    if (!object)
        return;
    const char* name = nullptr;
    if (event.type == 0)
        name = "ONVISIBLE";
    else if (event.type == 1)
        name = "ONINVISIBLE";
    if (!name) {
        logError("Unhandled type in DORV callback for onRenderEvent");
        return;
    }
    sendCallback("dorv.Events.callObjectEvent(" + toScriptString(object->getIDString()) + ",dorv.Events.Object." +
                 name + ",{})");
}

void DORVEngine::onAnimationEnd(TrelvoWorldPOI* object, const std::string& animationName)
{
    if (object)
        sendCallback(objectEvent(*object, "ONANIMATIONENDED",
                                 "{\"animationname\" : " + toScriptString(animationName) + "}"));
}

void DORVEngine::onMovieEnd(TrelvoWorldPOI* object, const Path& movie)
{
    if (!object)
        return;
    // The path is already JSON, so it goes in without another round of quoting. Both keys of the
    // argument carry the same value.
    const std::string path = dorv::scriptSafeJSON(std::string(movie.asJSON()));
    sendCallback(objectEvent(*object, "ONMOVIEENDED", "{\"moviename\" : " + path + ", \"moviePath\" : " + path + "}"));
}

void DORVEngine::onObjectReady(TrelvoWorldPOI* object, bool success)
{
    if (!object)
        return;
    if (success) {
        sendCallback(objectEvent(*object, "ONREADY", "{}"));
        return;
    }
    const std::string id = object->getIDString();
    logError("onPOILoadingcomplete not successful for POI with ID %s", id.c_str());
    // A failed load sends an error line instead of ONREADY, so the page does not take the object
    // for usable.
    sendCallback("dorv.Debug.error(" + toScriptString("Could not load object " + id) + ");");
}

void DORVEngine::onObjectLoad(TrelvoWorldPOI* object)
{
    if (object)
        sendCallback(objectEvent(*object, "ONLOAD", dorv::scriptSafeJSON(object->toJSON(true))));
}

void DORVEngine::onWillRemoveObject(TrelvoWorldPOI*) {}

// ---------------------------------------------------------------- scene events

std::string DORVEngine::trackingEventText(const std::vector<TrackingValues>& values) const
{
    // Tells "nothing this page may know" from "nothing to list". At level 12 a single value of
    // state 6 is skipped and the result is empty, so no event goes out. At level 18 a single value
    // of sensor type 0 is seen but not written, and the event goes out with an empty list.
    bool seen = false;
    std::string entries;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const TrackingValues& v = values[i];
        const int state = static_cast<int>(v.state);
        if (apiLevel <= 12 && (state == 6 || state == 7))
            continue;
        seen = true;
        const std::string sensor(v.sensor);
        const int type = tracking::sensorTypeFromString(sensor);
        bool write = true;
        // These sensors are listed only in state 6. Up to level 12 that state has already been
        // skipped above, so such pages never see them.
        if (sensor == "OrientationSensorSource" || sensor == "AccelerationSensorSource" || type == 2)
            write = state == 6;
        else if (type == 0 || type == 8)
            write = false;
        if (!write)
            continue;
        // Tests the text and not the index, because earlier values may have been left out.
        if (!entries.empty())
            entries += ",";
        entries += dorv::formatTrackingValues(v);
    }
    if (!seen)
        return std::string();
    return "dorv.Events.callSceneEvent(dorv.Events.Scene.ONTRACKING,[" + entries + "])";
}

void DORVEngine::onTrackingEvent(std::vector<TrackingValues> values)
{
    // Formatting now would use level 8 and lose states 6 and 7 for good, so the values wait for
    // sceneReady. Several calls add up in order of arrival.
    if (!ready && apiLevel == kInitialAPILevel) {
        heldTrackingValues.insert(heldTrackingValues.end(), values.begin(), values.end());
        return;
    }
    const std::string text = trackingEventText(values);
    if (!text.empty())
        sendCallback(text);
}

void DORVEngine::onSceneReady()
{
    if (sceneReadySent)
        return;
    const unsigned int channel = services ? services->getChannelID() : 0;
    // Set before sending, so a delivery that leads back here does not send ONREADY twice.
    sceneReadySent = true;
    // Reports the engine's own level, 18, not the level the page announced.
    sendCallback("dorv.Events.callSceneEvent(dorv.Events.Scene.ONREADY, {\"id\":" + decimal(channel) +
                 ",\"apilevel\":" + decimal(DORV_API_LEVEL) + "})");
}

void DORVEngine::onLocationUpdate(LLACoordinate location)
{
    sendCallback("dorv.Events.callSceneEvent(dorv.Events.Scene.ONLOCATIONUPDATE, " + dorv::formatLLA(location) + ");");
}

void DORVEngine::onVisualSearchResult(const std::vector<VisualSearchResponse>& results, int errorCode)
{
    std::string entries;
    for (std::size_t i = 0; i < results.size(); ++i) {
        if (i)
            entries += ",";
        const std::string name = toScriptString(std::string(results[i].trackingConfigurationName));
        if (apiLevel <= 12) {
            entries += name;
            continue;
        }
        // Metadata that is JSON goes in as its value, anything else as a string.
        std::string metadata;
        Json::Value root;
        const std::string text(results[i].metadata);
        if (dorv::parseJSONText(text, root, nullptr, true))
            metadata = dorv::scriptSafeJSON(dorv::toJSON(root));
        else
            metadata = toScriptString(text);
        entries += "new dorv.VisualSearchResult(" + name + "," + metadata + ")";
    }
    // Stored before the script goes out, so a page reacting during delivery already finds these
    // results.
    lastVisualSearchResults = results;
    std::string script = "dorv.Events.callSceneEvent(dorv.Events.Scene.ONVISUALSEARCHRESULT, [" + entries + "]);";
    // The error line follows the event and does not replace it: a failed search still sends
    // ONVISUALSEARCHRESULT, possibly with an empty list.
    if (errorCode != 0)
        script += "dorv.Debug.error(\"Visual Search failed: Error code " + decimal(errorCode) + "\");";
    sendCallback(script);
}

// ---------------------------------------------------------------- media, errors

void DORVEngine::onMediaEvent(const std::string& identifier, EDORV_MEDIA_EVENT kind)
{
    const std::string id = toScriptString(identifier);
    std::string script;
    // Sent at any level, so from level 9 a closed website produces two calls, ONCLOSED and the
    // global WEBSITE_CLOSED.
    if (kind == EDME_WEBSITE_CLOSED || kind == EDME_VIDEO_CLOSED)
        script = "dorv.Events.callMediaEvent(" + id + ",dorv.Events.Media.ONCLOSED);";
    else if (kind == EDME_SOUND_COMPLETE)
        script = "dorv.Events.callMediaEvent(" + id + ",dorv.Events.Media.ONSOUNDPLAYBACKCOMPLETE);";
    if (apiLevel >= 9) {
        static const char* const constants[4] = {
            "dorv.Events.Media.WEBSITE_CLOSED,", "dorv.Events.Media.VIDEO_CLOSED,", "dorv.Events.Media.SOUND_COMPLETE,",
            "dorv.Events.Media.CALENDAREVENT_DONE,"};
        // The event kind is used as the array index, so the constants must keep the enum's order.
        const int index = static_cast<int>(kind);
        if (index >= 0 && index < 4 && !(kind == EDME_CALENDAREVENT_DONE && apiLevel <= 12))
            script += std::string("dorv.Events.callGlobalMediaEvent(") + constants[index] + id + ");";
    } else {
        script += "dorv.Debug.error(" +
                  toScriptString("Warning: Your dorv.js file is not up to date. You can find the newest version at " +
                                 dorv::getScriptLibraryAddress() + " ") +
                  ");";
    }
    // Empty for a finished calendar event at levels 9 to 12, which know neither call for it.
    if (!script.empty())
        sendCallback(script);
}

void DORVEngine::reportError(int code, const stlcompat::String& message)
{
    sendCallback("dorv.Debug.error(" + toScriptString(std::string(message) + " (error code " + decimal(code) + ")") +
                 ");");
}

void DORVEngine::reportWarning(int code, const stlcompat::String& message)
{
    sendCallback("dorv.Debug.log(" + toScriptString("Warning: " + std::string(message) + " (" + decimal(code) + ")") +
                 ");");
}

// ---------------------------------------------------------------- pictures

void DORVEngine::makeImageObject(const ImageStruct* image, const std::string& callbackId)
{
    if (!image)
        return;
    // The compressed buffer belongs to this method, which releases and deletes it once the base64
    // copy exists. Without an image or a buffer the callback gets no answer.
    ByteBuffer* jpeg = image->compress(0);
    if (!jpeg)
        return;
    std::string base64;
    common::base64Encode(jpeg->buffer, static_cast<std::size_t>(jpeg->length), base64, true);
    jpeg->release();
    delete jpeg;
    std::string clean;
    // A raw line break would end the quoted script literal with a syntax error. The other base64
    // characters need no escaping there.
    for (char c : base64)
        if (c != '\n')
            clean += c;
    sendCallback("dorv.CallbackInterface.callCallbackFunction(" + toScriptString(callbackId) + ", new dorv.Image(\"" +
                 clean + "\", " + decimal(image->width) + ", " + decimal(image->height) + ", " +
                 (image->originIsUpperLeft ? "true" : "false") + "));");
}

bool DORVEngine::onScreenshot(const ImageStruct* image)
{
    const int purpose = screenshotPurpose;
    if (purpose == 0)
        return false;
    // Cleared at once, so one request uses up one picture; the next picture returns false unless
    // it is asked for again.
    screenshotPurpose = 0;
    if (purpose == 1) {
        makeImageObject(image, screenshotCallbackId);
        screenshotCallbackId.clear();
    } else if (purpose == 2 || purpose == 3) {
        ByteBuffer* jpeg = image ? image->compress(95) : nullptr;
        if (!jpeg)
            logWarning("DORV: empty screenshot returned");
        // The delegate is called even without a picture and then gets null. The buffer is deleted
        // right after the call, so the delegate must not keep the pointer.
        if (delegate)
            delegate->shareScreenshot(jpeg, purpose == 3);
        if (jpeg) {
            jpeg->release();
            delete jpeg;
        }
    } else if (purpose == 4) {
        TrelvoWorldRequestPOIsVisualSearch* request = pendingVisualSearchRequest;
        // Taken out of the member before sending, so the destructor does not delete a request that
        // was handed on.
        pendingVisualSearchRequest = nullptr;
        if (request) {
            ByteBuffer* jpeg = image ? image->compress(0) : nullptr;
            // The request goes out even if there is no picture. The buffer is not released here,
            // unlike in the sharing branch.
            if (jpeg)
                request->setImage(jpeg);
            if (services)
                services->sendRequest(request);
            else
                delete request;
        }
    }
    return true;
}

}  // namespace world
}  // namespace trelvo
