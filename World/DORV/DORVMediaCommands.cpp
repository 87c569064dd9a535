// "dorv://media/", "dorv://navigate/" and "dorv://beacon/" commands: requests
// the scene's host carries out.

#include "World/DORV/DORVEngine.h"

#include "Common/System/Logging.h"
#include "Common/Text/StringUtils.h"
#include "World/Cache/CachingManager.h"
#include "World/Content/TrelvoWorldPOI.h"
#include "World/DORV/DORVParameterKinds.h"
#include "World/DORV/IDORVEngineServices.h"

#include <trelvo/ITrelvoWorldPOIManagerDelegate.h>

#include <cstdlib>
#include <locale>
#include <sstream>

namespace trelvo {
namespace world {

using namespace dorv;

namespace {

// Beacon major and minor numbers: decimal, "0x" hexadecimal or "0" octal, low 16 bits.
unsigned short beaconNumber(const std::string& text)
{
    return static_cast<unsigned short>(std::strtoul(text.c_str(), nullptr, 0) & 0xFFFF);
}

// The cached or local file of a reference when there is one, else its address.
PathOrURL localPathOrURL(const CachingManager& cache, const std::string& url)
{
    Path local;
    if (cache.getCachedFile(url, local))
        return PathOrURL(local);
    return cache.resolve(url);
}

}  // namespace

bool DORVEngine::handleMedia(const ParameterMap& p, int command)
{
    CachingManager* cache = services->getCachingManager();
    switch (command) {
    case 51: {  // speak
        const std::string* text = findParameter(p, "text");
        if (!text)
            return false;
        delegate->textToSpeech(*text);
        return true;
    }
    case 52: {  // website
        const std::string* url = findParameter(p, "url");
        if (!url)
            return false;
        const std::string* external = findParameter(p, "external");
        const bool outside = external && readFlag(*external);
        const PathOrURL resolved = localPathOrURL(*cache, *url);
        if (resolved.isURL())
            delegate->openWebsite(*url, std::string(resolved.asURL()), outside);
        else if (resolved.isPath())
            delegate->openWebsite(*url, resolved.asPath().asUTF8(), outside);
        else
            delegate->openWebsite(*url, *url, outside);
        return true;
    }
    case 53: {  // video
        const std::string* url = findParameter(p, "url");
        if (!url || !sceneMayName(*url, "dorv.Media.video"))
            return false;
        delegate->playVideo(*url, localPathOrURL(*cache, *url));
        return true;
    }
    case 54:  // vibrate
        delegate->playAlert(TrelvoWorldAlertTypeVibrate);
        return true;
    case 55:  // playalert
        delegate->playAlert(TrelvoWorldAlertTypeDefault);
        return true;
    case 56: {  // sound
        const std::string* action = findParameter(p, "action");
        if (!action) {
            logError("No Action defined for sound playback!");
            return false;
        }
        const std::string* url = findParameter(p, "url");
        if (!url || !sceneMayName(*url, "dorv.Media.sound"))
            return false;
        PathOrURL source{stlcompat::String(*url)};
        Path localFile;
        if (!cache->getCachedFile(*url, localFile))
            source = localPathOrURL(*cache, *url);
        if (common::equalsNoCase(*action, "play"))
            delegate->playSound(*url, source, localFile);
        else if (common::equalsNoCase(*action, "pause"))
            delegate->stopSound(*url, source, localFile, true);
        else if (common::equalsNoCase(*action, "stop"))
            delegate->stopSound(*url, source, localFile, false);
        return true;
    }
    case 57: {  // createcalendarevent
        const std::string* start = findParameter(p, "startdate");
        if (!start)
            return false;
        const std::string* end = findParameter(p, "enddate");
        const std::string* subject = findParameter(p, "subject");
        const std::string* description = findParameter(p, "description");
        const std::string* location = findParameter(p, "location");
        delegate->createCalendarEvent(static_cast<long>(parseUnsigned(*start)),
                                      end ? static_cast<long>(parseUnsigned(*end)) : 0L,
                                      subject ? *subject : std::string(), location ? *location : std::string(),
                                      description ? *description : std::string());
        return true;
    }
    default:
        return false;
    }
}

bool DORVEngine::handleNavigate(const ParameterMap& p)
{
    double latitude = 0;
    double longitude = 0;
    if (const std::string* id = findParameter(p, "id")) {
        TrelvoWorldPOI* object = services ? services->getObject(*id, true) : nullptr;
        if (!object)
            return false;
        latitude = object->location.latitude;
        longitude = object->location.longitude;
    } else {
        if (const std::string* lat = findParameter(p, "lat"))
            latitude = streamDouble(*lat);
        if (const std::string* lng = findParameter(p, "lng"))
            longitude = streamDouble(*lng);
    }
    if (latitude == 0 || longitude == 0)
        return false;
    std::ostringstream os;
    os.imbue(std::locale::classic());
    os << "route:daddr=" << latitude << "," << longitude;
    if (!services)
        return false;
    return services->processURL(os.str());
}

bool DORVEngine::handleBeacon(const ParameterMap& p, int command)
{
    if (!services || !services->getSDK() || !services->hasBeaconService())
        return false;
    switch (command) {
    case 111: {  // addcallback
        const std::string* uuid = findParameterNoCase(p, "proximityuud");
        const std::string* identifier = findParameterNoCase(p, "identifier");
        const std::string* major = findParameterNoCase(p, "major");
        const std::string* minor = findParameterNoCase(p, "minor");
        const std::string* enter = findParameterNoCase(p, "callbackiddidenter");
        const std::string* exit = findParameterNoCase(p, "callbackiddidexit");
        const std::string* update = findParameterNoCase(p, "callbackidupdate");
        if (!uuid) {
            logError("Cannot create beacon callback without proximity UUID");
            return false;
        }
        if (!identifier) {
            logError("cannot create beacon callback without an identifier");
            return false;
        }
        const int numbers = major ? (minor ? 2 : 1) : 0;
        return services->addBeaconCallback(*identifier, *uuid, numbers, major ? beaconNumber(*major) : 0,
                                           minor ? beaconNumber(*minor) : 0, enter ? *enter : std::string(),
                                           exit ? *exit : std::string(), update ? *update : std::string());
    }
    case 112: {  // removecallback
        const std::string* identifier = findParameterNoCase(p, "identifier");
        if (!identifier)
            return false;
        return services->removeBeaconCallback(*identifier);
    }
    case 113:  // isbeaconsupported
        return callCallback(p, "false");
    default:
        return false;
    }
}

}  // namespace world
}  // namespace trelvo
