// "dorv://scene/" commands that change the scene's content and talk to the
// content service: objects, gestures, channels, server calls, sharing and
// visual search.

#include "World/DORV/DORVEngine.h"

#include "Common/Images/Image.h"
#include "Common/Images/ImageIO.h"
#include "Common/System/Logging.h"
#include "Common/Text/StringUtils.h"
#include "World/Client/TrelvoWorldRequests.h"
#include "World/Content/TrelvoWorldPOI.h"
#include "World/DORV/DORVParameterKinds.h"
#include "World/DORV/DORVSettings.h"
#include "World/DORV/IDORVEngineServices.h"

#include <trelvo/GestureHandler.h>
#include <trelvo/ISensorsComponent.h>
#include <trelvo/ITrelvoSDK.h>
#include <trelvo/ITrelvoWorldPOIManagerDelegate.h>

#include <memory>

namespace trelvo {
namespace world {

using namespace dorv;

namespace {

// Turns names joined by "|" into a bit mask, ignoring case: "gesture_drag|GESTURE_PINCH" gives the
// drag and pinch bits. Names it does not know add nothing, so an empty or wholly unknown text
// gives 0. GESTURE_ALL assigns the mask instead of adding to it.
int gestureMask(const std::string& bitmask)
{
    std::vector<std::string> pieces;
    common::split(bitmask, "|", &pieces);
    int mask = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (common::equalsNoCase(pieces[i], "GESTURE_DRAG"))
            mask |= GestureHandler::GESTURE_DRAG;
        else if (common::equalsNoCase(pieces[i], "GESTURE_ROTATE"))
            mask |= GestureHandler::GESTURE_ROTATE;
        else if (common::equalsNoCase(pieces[i], "GESTURE_PINCH"))
            mask |= GestureHandler::GESTURE_PINCH;
        else if (common::equalsNoCase(pieces[i], "GESTURE_ALL"))
            mask = GestureHandler::GESTURE_ALL;
    }
    return mask;
}

// The way back from a mask to the names that gestureMask reads, in the fixed order drag, rotate,
// pinch.
std::string gestureNames(int mask)
{
    std::vector<std::string> names;
    if (mask & GestureHandler::GESTURE_DRAG)
        names.push_back("GESTURE_DRAG");
    if (mask & GestureHandler::GESTURE_ROTATE)
        names.push_back("GESTURE_ROTATE");
    if (mask & GestureHandler::GESTURE_PINCH)
        names.push_back("GESTURE_PINCH");
    // No bit gives "GESTURE_NONE", which gestureMask reads back as 0. With all three bits set,
    // GESTURE_ALL is added as a fourth name after the single ones and does not replace them.
    if (names.empty())
        names.push_back("GESTURE_NONE");
    else if (names.size() == 3)
        names.push_back("GESTURE_ALL");
    std::string joined;
    // The separator goes in front of every name but the first, so a single name has none.
    for (std::size_t i = 0; i < names.size(); ++i)
        joined += (i ? "|" : "") + names[i];
    return joined;
}

}  // namespace

// Runs one content command, chosen by number. Most of the work is passed on to the services, the
// gesture handler or the SDK. False means an unknown number, a missing or refused argument, or an
// object that was not found. Commands that need a picture only record what it is for in
// screenshotPurpose and ask the SDK for it: 2 and 3 are set for sharing and 4 for a visual search
// upload, while getscreenshot in handleSceneQuery sets 1. The field holds one value at a time, so
// it is written just before the request.
bool DORVEngine::handleSceneObjects(ITrelvoSDK& sdk, const ParameterMap& p, int command, const std::string& replyId)
{
    switch (command) {
    case 69: {  // addobject
        // Every parameter of the command becomes a property of the new object.
        std::map<std::string, std::string> properties(p.begin(), p.end());
        // These properties can name files. They are tested before the object is created, so a
        // refused name leaves nothing to undo; a missing one is simply skipped.
        for (const char* key : {"model", "texture", "movie", "iconpath", "thumbnailpath"}) {
            const std::string* name = findParameter(p, key);
            if (name && !sceneMayName(*name, "dorv.Scene.addObject"))
                return false;
        }
        // The new object is handed over as a raw pointer and is not deleted here.
        services->addObject(new TrelvoWorldPOI(properties));
        return true;
    }
    case 70: {  // removeobject
        const std::string* id = findParameter(p, "id");
        if (!id)
            return false;
        TrelvoWorldPOI* object = services->getObject(*id, true);
        if (!object)
            return false;
        // Copied because the removal may destroy the object, and with it the string that a
        // reference would point to. The id used is the object's own, not the text the scene sent.
        const std::string stored = object->id;
        // The result is passed on, so false can also mean that the removal itself failed.
        return services->removeObject(stored);
    }
    case 71:  // removeobjects
        services->removeAllObjects();
        return true;
    case 73: {  // gesturehandler
        GestureHandler* handler = services->getGestureHandler();
        const std::string* actionText = findParameter(p, "action");
        if (!handler || !actionText)
            return false;
        // Lower-casing lets the comparisons below accept an action in any case.
        const std::string action = common::toLower(*actionText);
        if (action == "removeall") {
            handler->removeObjects();
            return true;
        }
        // The lookup may leave this null. Enabling gestures, setting the axis and reading the
        // gestures work without an object; adding and removing need one and are tested further
        // down.
        TrelvoWorldPOI* object = nullptr;
        if (const std::string* id = findParameter(p, "id"))
            object = services->getObject(*id, true);
        if (action == "enable") {
            const std::string* bitmask = findParameter(p, "bitmask");
            if (!bitmask)
                return false;
            // A bitmask without any known name arrives here as 0.
            handler->enableGestures(gestureMask(*bitmask));
            return true;
        }
        if (action == "setrotationaxis") {
            const std::string* axis = findParameter(p, "axis");
            // An empty text has to be refused because the first character is read below.
            if (!axis || axis->empty()) {
                logError("Rotation axis was not specified");
                return false;
            }
            // Only the first character counts, so "x-axis" acts like "x". Its case is passed on
            // unchanged.
            handler->setRotationAxis((*axis)[0]);
            return true;
        }
        if (action == "get") {
            sendCallback(callbackText(replyId, "[" + toScriptString(gestureNames(handler->getGestures())) + "]"));
            return true;
        }
        // From here on the actions work on the object's geometry, so both pointers must be set.
        if (!object || !object->geometry)
            return false;
        if (action == "add") {
            const std::string* group = findParameter(p, "group");
            // Without a group, or with text that has no leading number, the object goes into group
            // 0.
            handler->addObject(object->geometry, group ? streamInt(*group) : 0);
            return true;
        }
        if (action == "remove") {
            handler->removeObject(object->geometry);
            return true;
        }
        return false;
    }
    case 74: {  // switchchannel
        const std::string* id = findParameter(p, "id");
        if (!id)
            return false;
        // Cleared first so that parameters of the earlier channel do not carry over. The new ones
        // are set before switchChannel, so they are in place when it runs.
        services->clearParameters();
        for (ParameterMap::const_iterator it = p.begin(); it != p.end(); ++it) {
            // The id selects the channel and is not forwarded, whatever its case; every other pair
            // is.
            if (!common::equalsNoCase(it->first, "id"))
                services->setParameter(it->first, it->second);
        }
        services->switchChannel(static_cast<unsigned int>(streamInt(*id)));
        return true;
    }
    case 90: {  // triggerservercall
        // A first pass looks for the screenshot flag, because it decides which request class is
        // created before any parameter can be copied. One "true" is enough if the key occurs in
        // several spellings.
        bool upload = false;
        for (ParameterMap::const_iterator it = p.begin(); it != p.end(); ++it) {
            if (common::equalsNoCase(it->first, "sendscreenshot") && readFlag(it->second))
                upload = true;
        }
        TrelvoWorldRequestPOIsVisualSearch* visualSearch = upload ? new TrelvoWorldRequestPOIsVisualSearch() : nullptr;
        // With an upload both pointers refer to the same object: request for the common setters,
        // visualSearch for the steps only that class takes. There is just one object to own.
        TrelvoWorldRequestPOIsSearch* request = visualSearch ? visualSearch : new TrelvoWorldRequestPOIsSearch();
        for (ParameterMap::const_iterator it = p.begin(); it != p.end(); ++it) {
            // The flag steers this method and is left out of the request.
            if (!common::equalsNoCase(it->first, "sendscreenshot"))
                request->setParameter(it->first, it->second);
        }
        request->setParameter("g", "1");
        // Without a sensors component the request goes on without a location.
        if (ISensorsComponent* sensors = sdk.getRegisteredSensorsComponent())
            request->setLocation(sensors->getLocation());
        const int channel = static_cast<int>(services->getChannelID());
        if (visualSearch) {
            visualSearch->setChannels(channel);
            // A request still waiting for a picture is replaced and never sent.
            delete pendingVisualSearchRequest;
            // The engine keeps the request until the camera image is there. It and the purpose are
            // stored before the SDK is asked, so both are set whenever the picture arrives.
            pendingVisualSearchRequest = visualSearch;
            screenshotPurpose = 4;
            sdk.requestCameraImage();
        } else {
            request->addChannel(channel);
            // Without an upload there is nothing to wait for, so the request is passed to the
            // services at once.
            services->sendRequest(request);
        }
        return true;
    }
    case 92: {  // sharescreenshot
        const std::string* galleryOnly = findParameter(p, "onlysavetogallery");
        // 3 saves to the gallery only and needs the text "true"; a missing or different value
        // gives 2, which shares.
        screenshotPurpose = galleryOnly && readFlag(*galleryOnly) ? 3 : 2;
        sdk.requestScreenshot(0, 0);
        return true;
    }
    case 93: {  // shareimage
        const std::string* data = findParameter(p, "imagedata");
        if (!data) {
            logError("ShareImage called without image argument");
            return false;
        }
        // The unique_ptr frees the decoded image on every return path. Data that yields no image
        // refuses the command.
        std::unique_ptr<graphics::Image> image(ImageIO::decodeDataURI(*data));
        if (!image)
            return false;
        const std::string* galleryOnly = findParameter(p, "onlysavetogallery");
        const ImageStruct view = image->toImageStruct();
        ByteBuffer* jpeg = view.compress(95);
        // A failed compression shares nothing, but the command still returns true.
        if (jpeg) {
            if (delegate)
                delegate->shareScreenshot(jpeg, galleryOnly && readFlag(*galleryOnly));
            // The buffer is released and deleted as soon as the delegate returns, so the delegate
            // must not hold on to the pointer.
            jpeg->release();
            delete jpeg;
        }
        return true;
    }
    case 94: {  // requestvisualsearch
        const std::string* database = findParameter(p, "database");
        if (!database)
            return false;
        const std::string* full = findParameter(p, "returnfulltrackingconfig");
        const std::string* server = findParameter(p, "visualsearchserver");
        // The full configuration is returned unless the flag is given with a text other than
        // "true", unlike the flags above, where a missing value means false. Without a server the
        // default one is used.
        services->requestVisualSearch(*database, full ? readFlag(*full) : true, services->getChannelID(),
                                      server ? *server : getDefaultVisualSearchServer());
        return true;
    }
    default:
        return false;
    }
}

}  // namespace world
}  // namespace trelvo
