/*
 * Holds the state of one content object: its defaults, its two text maps, its copying and the
 * rules that decide where it shows. Viewer positions enter through setLocation, which stores the
 * distance and calls updateVisibilityLimits to turn distance and accuracy into flags;
 * setDistanceLimit sets one more flag. isVisible combines these flags with the object's own
 * settings, and the result is pushed to the geometry if there is one. The radar and map list
 * checks reuse the flags but first drop objects without a geographic position. resetDefaults has
 * to run before any of this, because the plain members have no initial values of their own.
 */
#include "World/Content/TrelvoWorldPOI.h"

#include "Common/Text/StringUtils.h"

#include <trelvo/IGeometry.h>

#include <sstream>

namespace trelvo {
namespace world {

namespace {

bool equalsNoCaseUpper(const std::string& a, const char* b) { return common::equalsNoCase(a, b); }

}  // namespace

TrelvoWorldPOI::TrelvoWorldPOI() { resetDefaults(); }

TrelvoWorldPOI::~TrelvoWorldPOI()
{
    geometry = nullptr;
    light = nullptr;
    annotationGeometry = nullptr;
}

// Sets the plain members, the URLs and the renderer pointers. Containers such as parameters,
// popup, customizations and localFiles are left alone; in a constructor they are already empty,
// but on an object in use their contents survive this call.
void TrelvoWorldPOI::resetDefaults()
{
    id.clear();
    channelID = 0;
    removed = false;
    location = LLACoordinate();
    rotation.setNoRotation();
    translation = Vector3d(0, 0, 0);
    scale = Vector3d(0, 0, 0);
    minAccuracy = 0;
    maxDistance = 0;
    minDistance = 0;
    modelURL.clear();
    textureURL.clear();
    movieURL.clear();
    ambientColor = Vector3d(0, 0, 0);
    attenuation = Vector3d(0, 0, 10);
    diffuseColor = Vector3d(1, 1, 1);
    direction = Vector3d(0, 0, -1);
    lightEnabled = true;
    lightRadius = 1.5707964f;
    lightType = 1;
    screenPosition = Vector2d(-1, -1);
    screenRelative = false;
    screenAnchor = 0;
    screenAnchorFlags = 4;
    coordinateSystemID = 1;
    billboardModeEnabled = false;
    dynamicLightingEnabled = true;
    pickingEnabled = true;
    visibleInLiveView = true;
    visibleOnMapList = true;
    transparency = 0;
    renderOrder = 0;
    geometry = nullptr;
    light = nullptr;
    annotationGeometry = nullptr;
    predominantColor = EPPC_UNKNOWN;
    idleBehavioursStarted = false;
    occluding = false;
    type = EPT_MODEL;
    movieStartPending = false;
    geometryFromDelegate = false;
    visibleOnRadar = true;
    // The limit flags start as true, so an object counts as visible until a viewer position or a
    // distance limit rules it out.
    accuracySufficient = true;
    withinDistanceLimit = true;
    withinDistanceRange = true;
    // Zero also means "not computed yet" to setLocation.
    distance = 0;
    annotationLocation = LLACoordinate();
    objectFormat = false;
}

// The table is indexed by the EPOI_PARAMETER value, so its order must follow that enum: kind 5
// (EPOIP_HOMEPAGE) gives "kx_homepage". A kind outside 0 to 10 gives an empty string.
std::string TrelvoWorldPOI::getParameterKeyName(int kind)
{
    static const char* const keys[] = {"kx_author",        "kx_thumbnail", "kx_icon",          "kx_phone",
                                       "kx_email",         "kx_homepage",  "kx_enablerouting", "kx_date",
                                       "kx_name",          "kx_shadermaterial", "kx_parent"};
    if (kind < 0 || kind > 10)
        return std::string();
    return keys[kind];
}

void TrelvoWorldPOI::setParameter(int kind, const std::string& value)
{
    if (!value.empty())
        parameters[common::toLower(getParameterKeyName(kind))] = value;
}

void TrelvoWorldPOI::setDORVParameter(const std::string& key, const std::string& value)
{
    dorvParameters[common::toLower(key)] = value;
}

bool TrelvoWorldPOI::hasParameter(int kind) const { return !std::string(getParameter(kind)).empty(); }

// Looks the key up without lower-casing it, while setParameter stores it lower-cased. The two meet
// because the names in the key table are lower case; a name with a capital would be stored but not
// found here.
stlcompat::String TrelvoWorldPOI::getParameter(int kind) const
{
    std::map<std::string, std::string>::const_iterator it = parameters.find(getParameterKeyName(kind));
    return it == parameters.end() ? stlcompat::String() : stlcompat::String(it->second);
}

stlcompat::String TrelvoWorldPOI::getDORVParameter(const stlcompat::String& key) const
{
    std::map<std::string, std::string>::const_iterator it = dorvParameters.find(common::toLower(key));
    return it == dorvParameters.end() ? stlcompat::String() : stlcompat::String(it->second);
}

// With channelID 12, "extpoi-12-abc" becomes "abc", while "extpoi-7-abc" is returned whole. An id
// shorter than the prefix does not match either, since compare stops at the end of the string.
std::string TrelvoWorldPOI::getIDString() const
{
    std::ostringstream prefix;
    prefix << "extpoi-" << channelID << "-";
    const std::string p = prefix.str();
    if (id.compare(0, p.size(), p) == 0)
        return id.substr(p.size());
    return id;
}

// Copies member by member into a new heap object. Members not assigned here keep the value the
// constructor gave them, so a new member needs its own line. Geometry and light are copied as
// pointers: original and clone then refer to the same renderer objects.
IDORVObject* TrelvoWorldPOI::clone() const
{
    TrelvoWorldPOI* c = new TrelvoWorldPOI();
    c->id = id;
    c->channelID = channelID;
    c->removed = removed;
    c->location = location;
    c->rotation = rotation;
    c->translation = translation;
    c->scale = scale;
    c->minAccuracy = minAccuracy;
    c->maxDistance = maxDistance;
    c->minDistance = minDistance;
    c->modelURL = modelURL;
    c->textureURL = textureURL;
    c->movieURL = movieURL;
    c->ambientColor = ambientColor;
    c->attenuation = attenuation;
    c->diffuseColor = diffuseColor;
    c->direction = direction;
    c->lightEnabled = lightEnabled;
    c->lightRadius = lightRadius;
    c->lightType = lightType;
    c->behaviours = behaviours;
    c->customizations = customizations;
    c->screenPosition = screenPosition;
    c->screenRelative = screenRelative;
    c->screenAnchor = screenAnchor;
    c->screenAnchorFlags = screenAnchorFlags;
    c->coordinateSystemID = coordinateSystemID;
    c->billboardModeEnabled = billboardModeEnabled;
    c->dynamicLightingEnabled = dynamicLightingEnabled;
    c->pickingEnabled = pickingEnabled;
    c->visibleInLiveView = visibleInLiveView;
    c->visibleOnMapList = visibleOnMapList;
    c->transparency = transparency;
    c->renderOptions = renderOptions;
    c->renderOrder = renderOrder;
    c->geometry = geometry;
    c->light = light;
    c->annotationGeometry = annotationGeometry;
    c->predominantColor = predominantColor;
    c->idleBehavioursStarted = idleBehavioursStarted;
    c->occluding = occluding;
    c->type = type;
    c->geometryFromDelegate = geometryFromDelegate;
    c->parameters = parameters;
    c->visibleOnRadar = visibleOnRadar;
    c->accuracySufficient = accuracySufficient;
    c->withinDistanceLimit = withinDistanceLimit;
    c->withinDistanceRange = withinDistanceRange;
    c->viewerLocation = viewerLocation;
    c->distance = distance;
    c->dorvParameters = dorvParameters;
    c->popup = popup;
    c->objectFormat = objectFormat;
    c->localFiles = localFiles;
    return c;
}

stlcompat::String TrelvoWorldPOI::getID() const { return stlcompat::String(getIDString()); }

// An empty path stands for an empty URL, an unknown URL and a known URL without a file alike. The
// URL must match the stored key exactly, including case.
Path TrelvoWorldPOI::getLocalFileForURL(const stlcompat::String& url) const
{
    if (url.empty())
        return Path();
    std::map<std::string, Path>::const_iterator it = localFiles.find(std::string(url));
    if (it == localFiles.end() || it->second.empty())
        return Path();
    return it->second;
}

stlcompat::String TrelvoWorldPOI::getThumbnailURL() const { return getParameter(EPOIP_THUMBNAIL); }

// Falls back from the name to the popup description and then to the author; only the name is
// trimmed.
stlcompat::String TrelvoWorldPOI::getTitle() const
{
    std::string name = getParameter(EPOIP_NAME);
    if (!name.empty()) {
        std::string trimmed = name;
        common::trimCharacters(trimmed, " \n\r\t\v");
        return stlcompat::String(trimmed);
    }
    if (!popup.description.empty())
        return popup.description;
    return getParameter(EPOIP_AUTHOR);
}

LLACoordinate TrelvoWorldPOI::getLocation() const { return location; }

stlcompat::String TrelvoWorldPOI::getDescription() const { return popup.description; }

stlcompat::String TrelvoWorldPOI::getName() const { return getParameter(EPOIP_NAME); }

bool TrelvoWorldPOI::hasLLA() const { return !location.isNull(); }

bool TrelvoWorldPOI::isRoutingEnabled() const
{
    return equalsNoCaseUpper(getParameter(EPOIP_ENABLEROUTING), "true");
}

bool TrelvoWorldPOI::isVisible() const
{
    return visibleInLiveView && withinDistanceLimit && accuracySufficient && !removed && withinDistanceRange;
}

// Screen-placed objects, objects without coordinates and those waiting for a target have no
// meaningful spot on a radar. The rest must also pass isVisible, so hiding an object in the live
// view hides it here too.
bool TrelvoWorldPOI::isVisibleOnRadar() const
{
    if (screenRelative || screenAnchor != 0 || !hasLLA() || triggersOnTargetDetect())
        return false;
    return visibleOnRadar && isVisible();
}

// Unlike the radar check, this ignores visibleInLiveView and withinDistanceRange: an object beyond
// its own maxDistance stays on the list, but one beyond the limit from setDistanceLimit does not.
bool TrelvoWorldPOI::isVisibleOnMapList() const
{
    if (screenRelative || screenAnchor != 0 || !hasLLA() || triggersOnTargetDetect())
        return false;
    return visibleOnMapList && withinDistanceLimit && accuracySufficient && !removed;
}

float TrelvoWorldPOI::getCurrentDistance() const { return distance; }

ObjectPopup* TrelvoWorldPOI::getObjectPopup() { return &popup; }

void TrelvoWorldPOI::setLocation(const LLACoordinate& viewer, bool force)
{
    if (!hasLLA())
        return;
    // Skips the work for an unchanged viewer. The object's own location is not part of this test,
    // so after moving the object the caller needs force to get a new distance.
    if (!force && viewer == viewerLocation && distance != 0)
        return;
    distance = static_cast<float>(viewer.distanceTo(location));
    viewerLocation = viewer;
    // Must come last, as it reads the distance and viewerLocation stored just above.
    updateVisibilityLimits();
}

void TrelvoWorldPOI::updateVisibilityLimits()
{
    // A smaller accuracy value is better, and 0.1 is allowed on top: with minAccuracy 10, a
    // reading of 10.05 passes and 10.2 fails. With minAccuracy 0 the flag keeps its value.
    if (minAccuracy != 0)
        accuracySufficient = viewerLocation.accuracy < static_cast<double>(minAccuracy) + 0.1;
    // Zero switches a bound off, and both bounds are exclusive: with minDistance 100 and
    // maxDistance 500, 250 is in range while 100 and 500 are not.
    withinDistanceRange = (maxDistance == 0 || distance < static_cast<float>(maxDistance)) &&
                          (minDistance == 0 || static_cast<float>(minDistance) < distance);
    if (!geometry)
        return;
    geometry->setVisible(isVisible());
    // The order falls as the distance grows: 0 gives 1 and 120.7 gives -119, so nearer objects get
    // the higher value. Image and movie objects are left out unless a delegate supplied their
    // geometry.
    if (geometryFromDelegate ||
        (geometry->getType() == EGEOMETRY_TYPE_IMAGE_BILLBOARD && type != EPT_IMAGE && type != EPT_MOVIE))
        geometry->setRenderOrder(1 - static_cast<int>(distance), false, false);
}

void TrelvoWorldPOI::setDistanceLimit(float limit)
{
    if (screenRelative || screenAnchor != 0) {
        withinDistanceLimit = true;
        return;
    }
    // A negative limit means no limit, and a distance equal to the limit still passes. The limit
    // itself is not stored, so this has to be called again once setLocation has changed the
    // distance.
    withinDistanceLimit = limit < 0 || distance <= limit;
    if (geometry)
        geometry->setVisible(isVisible());
}

void TrelvoWorldPOI::setVisibleOnRadar(bool visible)
{
    visibleOnRadar = visible;
    if (geometry)
        geometry->setRadarVisibility(visible);
}

// Applies to legacy objects without a model URL; a match keeps the object off both radar and map
// list.
bool TrelvoWorldPOI::triggersOnTargetDetect() const
{
    if (objectFormat || !modelURL.empty())
        return false;
    for (const TrelvoWorldPOICustomization& c : customizations) {
        if (common::equalsNoCase(c.nodeId, "ontargetdetect"))
            return true;
    }
    return false;
}

bool TrelvoWorldPOI::hasClickCustomization() const
{
    for (const TrelvoWorldPOICustomization& c : customizations) {
        if (common::equalsNoCase(c.nodeId, "click"))
            return true;
    }
    return false;
}

// For the current format, buttons or a description suffice. A legacy object needs a description or
// homepage, and a click customization suppresses the details.
bool TrelvoWorldPOI::hasDetails() const
{
    if (objectFormat)
        return popup.buttons.size() != 0 || !popup.description.empty();
    return (!popup.description.empty() || hasParameter(EPOIP_HOMEPAGE)) && !hasClickCustomization();
}

bool TrelvoWorldPOI::equals(const TrelvoWorldPOI& other) const { return toJSON(true) == other.toJSON(true); }

}  // namespace world
}  // namespace trelvo
