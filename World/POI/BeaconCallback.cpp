/*
 * Turns beacon notifications into script text for a DORV engine. The constructors store the region
 * and three callback ids. Each notification builds a JavaScript call around one of those ids, and
 * send() passes it to the engine if there is one. The destructor sends the matching removal calls,
 * so a non-null engine must outlive the callback object. The service factory at the end gives a
 * null pointer, which callers have to check for.
 */
#include "World/POI/BeaconCallback.h"

#include "Common/System/Logging.h"
#include "World/DORV/DORVEngine.h"
#include "World/DORV/DORVValueTexts.h"

#include <json/json.h>

#include <cstdio>

namespace trelvo {

std::string BeaconCallback::getIdentifier() const
{
    // The address differs between any two live objects, so it works as a default identifier;
    // snprintf keeps the text within the buffer.
    char text[32];
    std::snprintf(text, sizeof(text), "%p", static_cast<const void*>(this));
    return text;
}

BeaconCallbackDORV::BeaconCallbackDORV(const std::string& proximityUUID, const std::string& identifier,
                                       const std::string& enterID, const std::string& exitID,
                                       const std::string& updateID, world::DORVEngine* engine)
    : m_regionType(0),
      m_proximityUUID(proximityUUID),
      m_identifier(identifier),
      m_major(0),
      m_minor(0),
      m_enterID(enterID),
      m_exitID(exitID),
      m_updateID(updateID),
      m_engine(engine)
{
}

BeaconCallbackDORV::BeaconCallbackDORV(const std::string& proximityUUID, const std::string& identifier,
                                       std::uint16_t major, const std::string& enterID, const std::string& exitID,
                                       const std::string& updateID, world::DORVEngine* engine)
    : BeaconCallbackDORV(proximityUUID, identifier, enterID, exitID, updateID, engine)
{
    // The delegated constructor has already set type 0 and zero numbers, and a delegating
    // constructor cannot have member initializers, so the values are replaced here.
    m_regionType = 1;
    m_major = major;
}

BeaconCallbackDORV::BeaconCallbackDORV(const std::string& proximityUUID, const std::string& identifier,
                                       std::uint16_t major, std::uint16_t minor, const std::string& enterID,
                                       const std::string& exitID, const std::string& updateID,
                                       world::DORVEngine* engine)
    : BeaconCallbackDORV(proximityUUID, identifier, enterID, exitID, updateID, engine)
{
    m_regionType = 2;
    m_major = major;
    m_minor = minor;
}

BeaconCallbackDORV::~BeaconCallbackDORV()
{
    // All three ids are unregistered, in the order enter, exit, update.
    for (const std::string* id : {&m_enterID, &m_exitID, &m_updateID})
        send("dorv.CallbackInterface.removeCallbackFunction(\"" + *id + "\");");
}

void BeaconCallbackDORV::send(const std::string& script)
{
    // Without an engine the script is dropped silently.
    if (m_engine)
        m_engine->sendCallback(script);
}

void BeaconCallbackDORV::onEnterRegion()
{
    // The call leaves the registration in place, so the same id can fire on every later entry
    // until the destructor removes it.
    send("dorv.CallbackInterface.callCallbackFunctionWithoutRemoving(\"" + m_enterID + "\");");
}

void BeaconCallbackDORV::onExitRegion()
{
    send("dorv.CallbackInterface.callCallbackFunctionWithoutRemoving(\"" + m_exitID + "\");");
}

void BeaconCallbackDORV::onBeaconUpdate(BeaconReading reading)
{
    // The reading goes in as a bare object literal after the quoted id, so an id of cb9 gives a
    // call with the arguments "cb9",{...}.
    send("dorv.CallbackInterface.callCallbackFunctionWithoutRemoving(\"" + m_updateID + "\"," +
         readingToJSON(reading) + ");");
}

const char* BeaconCallbackDORV::proximityName(int proximity)
{
    switch (proximity) {
    case 1: return "ProximityImmediate";
    case 2: return "ProximityNear";
    case 3: return "ProximityFar";
    // Any value outside 1 to 3, such as 0 or -1, ends up here, so the scene always gets one of
    // four names.
    default: return "ProximityUnknown";
    }
}

std::string BeaconCallbackDORV::readingToJSON(const BeaconReading& reading)
{
    Json::Value v(Json::objectValue);
    v["proximityUUID"] = reading.proximityUUID;
    // A 16-bit value fits in int, so 65535 stays 65535.
    v["major"] = static_cast<int>(reading.major);
    v["minor"] = static_cast<int>(reading.minor);
    v["rssi"] = reading.rssi;
    v["accuracy"] = reading.accuracy;
    v["proximity"] = proximityName(reading.proximity);
    v["identifier"] = reading.identifier;
    return dorv::toJSON(v);
}

namespace world {

IBeaconService* createBeaconService()
{
    logError("iBeacon is not supported on the current platform");
    return nullptr;
}

}  // namespace world
}  // namespace trelvo
