// The scene-script side of a content object: construction from a flat
// property map, the popup keys and the JSON description.

#include "World/Content/TrelvoWorldPOI.h"

#include "Common/System/Logging.h"
#include "Common/Text/StringToDouble.h"
#include "Common/Text/StringUtils.h"
#include "World/DORV/DORVValueTexts.h"

#include <cstdio>
#include <sstream>

namespace trelvo {
namespace world {

namespace {

typedef std::map<std::string, std::string> Properties;

// Moves an entry out of the map. When the key is missing, value keeps its old content, so callers
// must use it only after a true result.
bool take(Properties& map, const char* key, std::string& value)
{
    Properties::iterator it = map.find(key);
    if (it == map.end())
        return false;
    value = it->second;
    map.erase(it);
    return true;
}

// key+"x", "y", "z" into the vector's components until one is missing or unreadable.
void readVector3(Properties& map, const std::string& key, Vector3d& v)
{
    // Components are written one by one, so a stop halfway leaves the rest at their previous
    // values: with "transx" but no "transy", only x changes. Unlike take, this leaves the entries
    // in the map.
    float* components[3] = {&v.x, &v.y, &v.z};
    const char* suffixes[3] = {"x", "y", "z"};
    for (int i = 0; i < 3; ++i) {
        Properties::iterator it = map.find(key + suffixes[i]);
        if (it == map.end())
            return;
        float value = 0;
        // sscanf accepts a leading number followed by other text, so "1.5m" reads as 1.5.
        if (std::sscanf(it->second.c_str(), "%f", &value) != 1)
            return;
        *components[i] = value;
    }
}

// Unreadable text becomes 0. For the render order that is the value updateGeometry treats as
// "leave the geometry's order alone".
int toInt(const std::string& text)
{
    int value = 0;
    if (!common::stringToInt(text, value))
        return 0;
    return value;
}

Json::Value vec3(const Vector3d& v) { return dorv::makeVectorJSON(v); }

}  // namespace

// Consumes the caller's map: keys read through take are gone afterwards, while vector,
// "parameter_" and popup button entries remain. Keys are looked up exactly as spelled here, so
// they must arrive in lower case.
TrelvoWorldPOI::TrelvoWorldPOI(std::map<std::string, std::string>& properties)
{
    // Has to run first, because every key is optional and a missing one leaves its field
    // untouched.
    resetDefaults();
    objectFormat = true;
    std::string v;
    // A missing type keeps the default, while an unknown one becomes EPT_POI. Case is ignored, so
    // the "image3d" and "movie3d" that toJSON writes are accepted as well.
    if (take(properties, "type", v)) {
        if (common::equalsNoCase(v, "3d"))
            type = EPT_MODEL;
        else if (common::equalsNoCase(v, "Image3d"))
            type = EPT_IMAGE;
        else if (common::equalsNoCase(v, "Movie3d"))
            type = EPT_MOVIE;
        else if (common::equalsNoCase(v, "light"))
            type = EPT_LIGHT;
        else
            type = EPT_POI;
    }
    if (take(properties, "id", v))
        id = v;
    // Only the exact text "true" switches this and the next flag on; "True" gives false. The
    // visibility, pickable and occlusion flags further down ignore case.
    if (take(properties, "billboardmodeenabled", v))
        billboardModeEnabled = v == "true";
    if (take(properties, "dynamiclightingenabled", v))
        dynamicLightingEnabled = v == "true";
    if (take(properties, "renderoptions", v)) {
        Json::CharReaderBuilder builder;
        builder["collectComments"] = false;
        std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        Json::Value parsed;
        std::string errors;
        // Parsing goes into a local value so that a failed attempt cannot leave a half-filled
        // result in the member. The null value set on failure makes updateGeometry and toJSON skip
        // the options.
        if (reader->parse(v.data(), v.data() + v.size(), &parsed, &errors)) {
            renderOptions = parsed;
        } else {
            logErrorText("Failed to parse render options %s", v.c_str());
            renderOptions = Json::Value();
        }
    }
    if (take(properties, "title", v))
        setParameter(EPOIP_NAME, v);
    if (take(properties, "lat", v))
        location.latitude = stringToDouble(v);
    if (take(properties, "lng", v))
        location.longitude = stringToDouble(v);
    if (take(properties, "alt", v))
        location.altitude = stringToDouble(v);
    readVector3(properties, "trans", translation);
    {
        // Missing components come from the identity quaternion: with only "q3" = 1 the result is
        // built from (0, 0, 1, 1). If none of the four keys is present, the default rotation
        // stays.
        float q[4] = {0, 0, 0, 1};
        bool any = false;
        const char* keys[4] = {"q1", "q2", "q3", "q4"};
        for (int i = 0; i < 4; ++i) {
            if (take(properties, keys[i], v)) {
                q[i] = common::stringToFloat(v);
                any = true;
            }
        }
        if (any)
            rotation.setFromQuaternion(Vector4d(q[0], q[1], q[2], q[3]));
    }
    readVector3(properties, "scale", scale);
    // Either coordinate alone makes the object screen-relative; the other one then keeps its
    // default.
    if (take(properties, "onscreenx", v)) {
        screenPosition.x = common::stringToFloat(v);
        screenRelative = true;
    }
    if (take(properties, "onscreeny", v)) {
        screenPosition.y = common::stringToFloat(v);
        screenRelative = true;
    }
    if (take(properties, "renderorderposition", v))
        renderOrder = toInt(v);
    if (take(properties, "screenanchor", v))
        screenAnchor = toInt(v);
    if (take(properties, "screenanchorflags", v))
        screenAnchorFlags = toInt(v);
    if (take(properties, "iconpath", v))
        setParameter(EPOIP_ICON, v);
    if (take(properties, "visibility_liveview", v))
        visibleInLiveView = common::equalsNoCase(v, "true");
    if (take(properties, "visibility_maplist", v))
        visibleOnMapList = common::equalsNoCase(v, "true");
    if (take(properties, "visibility_radar", v))
        visibleOnRadar = common::equalsNoCase(v, "true");
    if (take(properties, "thumbnailpath", v))
        setParameter(EPOIP_THUMBNAIL, v);
    if (take(properties, "maxdistance", v))
        maxDistance = static_cast<unsigned int>(toInt(v));
    if (take(properties, "mindistance", v))
        minDistance = common::stringToUnsigned(v);
    if (take(properties, "minaccuracy", v))
        minAccuracy = common::stringToUnsigned(v);
    if (take(properties, "transparency", v))
        transparency = common::stringToFloat(v);
    if (take(properties, "pickable", v))
        pickingEnabled = common::equalsNoCase(v, "true");
    if (take(properties, "occlusion", v))
        occluding = common::equalsNoCase(v, "true");
    if (take(properties, "coordinatesystemid", v))
        coordinateSystemID = static_cast<int>(common::stringToUnsigned(v));
    if (take(properties, "model", v))
        modelURL = v;
    if (take(properties, "texture", v))
        textureURL = v;
    if (take(properties, "shadermaterial", v))
        setParameter(EPOIP_SHADERMATERIAL, v);
    if (take(properties, "parentobject", v))
        setParameter(EPOIP_PARENT, v);
    if (take(properties, "movie", v))
        movieURL = v;
    if (take(properties, "imagedata", v))
        imageData = v;

    // These keys are read only for lights, which is why the type must be known by now. On other
    // objects they stay in the map unread.
    if (type == EPT_LIGHT) {
        readVector3(properties, "ambientcolor", ambientColor);
        readVector3(properties, "attenuation", attenuation);
        readVector3(properties, "diffusecolor", diffuseColor);
        readVector3(properties, "direction", direction);
        // The test is reversed compared with the other flags: anything except "false" enables the
        // light.
        if (take(properties, "enabled", v))
            lightEnabled = v != "false";
        if (take(properties, "radius", v))
            lightRadius = common::stringToFloat(v);
        // The numbers 0, 1 and 2 are the ones toJSON turns back into names. An unknown name is
        // logged and treated as a point light.
        if (take(properties, "lighttype", v)) {
            if (v == "directional") {
                lightType = 0;
            } else if (v == "point") {
                lightType = 1;
            } else if (v == "spot") {
                lightType = 2;
            } else {
                logErrorText("Invalid value for light type (%s)", v.c_str());
                lightType = 1;
            }
        }
    }

    // The prefix "parameter_" has 10 characters, so "parameter_color" is stored as "color". The
    // entries are read without being removed.
    for (Properties::const_iterator it = properties.begin(); it != properties.end(); ++it) {
        if (common::startsWith(it->first, "parameter_", true))
            setDORVParameter(it->first.substr(10), it->second);
    }
    setPopup(properties);
}

// Without a description key the previous description stays, but the button list is always rebuilt
// from the map.
void TrelvoWorldPOI::setPopup(std::map<std::string, std::string>& properties)
{
    Properties::iterator d = properties.find("popupdescription");
    if (d != properties.end()) {
        popup.description = d->second;
        properties.erase(d);
    }
    popup.buttons.clear();
    int n = 0;
    // The loop only counts the name keys; the fields are looked up by the counter n. Buttons
    // therefore come out in numeric order, although the map sorts "popupbuttonname10" before
    // "popupbuttonname2". The numbers must run from 0 without gaps.
    for (Properties::const_iterator it = properties.begin(); it != properties.end(); ++it) {
        if (!common::startsWith(it->first, "popupbuttonname", true))
            continue;
        std::ostringstream number;
        number << n;
        ObjectButton button;
        Properties::const_iterator f = properties.find("popupbuttonname" + number.str());
        if (f != properties.end())
            button.buttonName = common::urlDecode(f->second);
        // A missing id or value leaves that field empty and the button is still added. The texts
        // arrive URL-encoded and are stored decoded; toJSON encodes them again.
        f = properties.find("popupbuttonid" + number.str());
        if (f != properties.end())
            button.buttonID = common::urlDecode(f->second);
        f = properties.find("popupbuttonvalue" + number.str());
        if (f != properties.end())
            button.buttonValue = common::urlDecode(f->second);
        popup.buttons.push_back(button);
        ++n;
    }
}

// Writes the state back as JSON text without changing the object. strippedId selects getIDString()
// in place of the stored id.
std::string TrelvoWorldPOI::toJSON(bool strippedId) const
{
    Json::Value o(Json::objectValue);
    o["id"] = strippedId ? getIDString() : id;
    switch (type) {
    case EPT_MODEL: o["type"] = "3d"; break;
    case EPT_IMAGE: o["type"] = "image3d"; break;
    case EPT_MOVIE: o["type"] = "movie3d"; break;
    case EPT_LIGHT: o["type"] = "light"; break;
    default: o["type"] = "poi"; break;
    }
    // The title, the popup texts and the parameters are URL-encoded; the id, asset URLs and
    // remaining strings go out as stored.
    o["title"] = common::urlEncode(getParameter(EPOIP_NAME));
    o["translation"] = vec3(translation);
    o["rotation"] = dorv::makeVectorJSON(rotation.getQuaternion());
    o["scale"] = vec3(scale);
    o["location"] = dorv::makeVectorJSON(location.latitude, location.longitude, location.altitude, location.accuracy);
    o["model"] = modelURL;
    o["texture"] = textureURL;
    o["movie"] = movieURL;
    // Also written for a positive anchor, although updateGeometry then places the object by its
    // translation.
    if (screenRelative || screenAnchor != 0)
        o["onscreen"] = dorv::makeVectorJSON(screenPosition);
    o["renderorderposition"] = renderOrder;
    o["screenanchor"] = screenAnchor;
    o["screenanchorflags"] = screenAnchorFlags;
    o["billboardModeEnabled"] = billboardModeEnabled;
    // Null or empty options are left out, so a reader must allow for the key being absent. The
    // same holds for "onscreen", "parameters" and the light keys.
    if (renderOptions.isObject() && renderOptions.size() > 0)
        o["renderOptions"] = renderOptions;
    o["thumbnailPath"] = std::string(getParameter(EPOIP_THUMBNAIL));
    o["shadermaterial"] = std::string(getParameter(EPOIP_SHADERMATERIAL));
    o["parentobject"] = std::string(getParameter(EPOIP_PARENT));
    o["iconPath"] = std::string(getParameter(EPOIP_ICON));
    o["coordinateSystemID"] = coordinateSystemID;
    o["transparency"] = static_cast<double>(transparency);
    o["maxdistance"] = maxDistance;
    o["mindistance"] = minDistance;
    o["minaccuracy"] = minAccuracy;
    o["occlusion"] = occluding;
    o["pickable"] = pickingEnabled;
    Json::Value visibility(Json::objectValue);
    visibility["radar"] = visibleOnRadar;
    visibility["maplist"] = visibleOnMapList;
    visibility["liveview"] = visibleInLiveView;
    o["visibility"] = visibility;
    Json::Value p(Json::objectValue);
    p["description"] = common::urlEncode(getDescription());
    Json::Value buttons(Json::arrayValue);
    for (unsigned long i = 0; i < popup.buttons.size(); ++i) {
        const ObjectButton& b = popup.buttons[i];
        // Each button is an array and not an object, so the order name, id, value is part of the
        // format: ["Buy", "b1", "7"].
        Json::Value entry(Json::arrayValue);
        entry.append(common::urlEncode(b.buttonName));
        entry.append(common::urlEncode(b.buttonID));
        entry.append(common::urlEncode(b.buttonValue));
        buttons.append(entry);
    }
    p["buttons"] = buttons;
    o["popup"] = p;
    if (type == EPT_LIGHT) {
        o["ambientColor"] = vec3(ambientColor);
        o["attenuation"] = vec3(attenuation);
        o["diffuseColor"] = vec3(diffuseColor);
        o["direction"] = vec3(direction);
        o["enabled"] = lightEnabled;
        o["radius"] = static_cast<double>(lightRadius);
        // Any value other than 0 and 2 is written as "point". A value such as 5 is logged first,
        // which matches the constructor's fallback for unknown names.
        if (lightType == 0) {
            o["lightType"] = "directional";
        } else if (lightType == 2) {
            o["lightType"] = "spot";
        } else {
            if (lightType != 1)
                logErrorText("Invalid light type");
            o["lightType"] = "point";
        }
    }
    if (!dorvParameters.empty()) {
        Json::Value params(Json::objectValue);
        // Keys are encoded as well as values, so a reader has to decode both.
        for (std::map<std::string, std::string>::const_iterator it = dorvParameters.begin();
             it != dorvParameters.end(); ++it)
            params[common::urlEncode(it->first)] = common::urlEncode(it->second);
        o["parameters"] = params;
    }
    return dorv::toJSON(o);
}

}  // namespace world
}  // namespace trelvo
