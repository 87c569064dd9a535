// "dorv://object/" commands that set one property of a scene object.

#include "World/DORV/DORVEngine.h"

#include "Common/System/Logging.h"
#include "Common/Text/StringUtils.h"
#include "World/Content/TrelvoWorldPOI.h"
#include "World/DORV/DORVParameterKinds.h"
#include "World/DORV/IDORVEngineServices.h"

#include <trelvo/IGeometry.h>
#include <trelvo/ILight.h>

#include <json/json.h>

#include <memory>
#include <sstream>

namespace trelvo {
namespace world {

using namespace dorv;

namespace {

bool partialVector(const ParameterMap& p, const std::string& prefix, Vector3d& target)
{
    return parseVector3Parameters(p, prefix, target.x, target.y, target.z);
}

// The render option as [option, value]: an integer and an integral value.
bool readRenderOption(const std::string& text, int& option, int& value)
{
    Json::Value root;
    if (!parseJSONText(text, root, nullptr))
        return false;
    if (!root.isArray() || root.size() != 2 || !root[0].isInt() ||
        !(root[1].isIntegral() || root[1].isBool()))
        return false;
    option = root[0].asInt();
    value = root[1].isBool() ? (root[1].asBool() ? 1 : 0) : root[1].asInt();
    return true;
}

}  // namespace

bool DORVEngine::handleObjectProperty(TrelvoWorldPOI& object, const ParameterMap& p, int command)
{
    const std::string* value = findParameter(p, "value");
    IGeometry* geometry = object.geometry;
    ILight* light = object.light;
    switch (command) {
    case 0:  // setambientcolor
        if (!partialVector(p, "ambientcolor", object.ambientColor))
            return false;
        if (light)
            light->setAmbientColor(object.ambientColor);
        return true;
    case 1:  // setattenuation
        if (!partialVector(p, "attenuation", object.attenuation))
            return false;
        if (light)
            light->setAttenuation(object.attenuation);
        return true;
    case 2:  // setdiffusecolor
        if (!partialVector(p, "diffusecolor", object.diffuseColor))
            return false;
        if (light)
            light->setDiffuseColor(object.diffuseColor);
        return true;
    case 3:  // setdirection
        if (!partialVector(p, "direction", object.direction))
            return false;
        if (light)
            light->setDirection(object.direction);
        return true;
    case 4:  // setenabled
        if (!value)
            return false;
        object.lightEnabled = readNotFalseFlag(*value);
        if (light)
            light->setEnabled(object.lightEnabled);
        return true;
    case 5:  // setllalimitsenabled
        if (!value)
            return false;
        if (geometry)
            geometry->setLLALimitsEnabled(readNotFalseFlag(*value));
        return true;
    case 6: {  // setlighttype
        if (!value || !light)
            return false;
        int type = -1;
        if (*value == "directional")
            type = 0;
        else if (*value == "point")
            type = 1;
        else if (*value == "spot")
            type = 2;
        if (type < 0) {
            logError("Invalid value for light type (%s)", value->c_str());
            return false;
        }
        object.lightType = type;
        light->setType(static_cast<ELIGHT_TYPE>(type));
        return true;
    }
    case 7: {  // setradius
        float radius = 0;
        if (!value || !scanFloat(*value, radius))
            return false;
        object.lightRadius = radius;
        if (light)
            light->setRadiusRadians(radius);
        return true;
    }
    case 8:  // settranslation
        if (!partialVector(p, "trans", object.translation))
            return false;
        if (geometry)
            geometry->setTranslation(object.translation, false);
        else if (light)
            light->setTranslation(object.translation, false);
        return true;
    case 9: {  // setrotation
        Vector4d q;
        if (!parseQuaternionParameters(p, q.x, q.y, q.z, q.w))
            return false;
        object.rotation.setFromQuaternion(q);
        if (geometry)
            geometry->setRotation(object.rotation, false);
        return true;
    }
    case 10:  // setscale
        if (!partialVector(p, "scale", object.scale))
            return false;
        if (geometry)
            geometry->setScale(object.scale, false);
        return true;
    case 11:  // settitle
    case 12:  // seticon
    case 14:  // setthumbnail
        if (!value)
            return false;
        object.setParameter(command == 11 ? EPOIP_NAME : command == 12 ? EPOIP_ICON : EPOIP_THUMBNAIL, *value);
        return true;
    case 13: {  // setpopup
        std::map<std::string, std::string> copy(p.begin(), p.end());
        object.setPopup(copy);
        return true;
    }
    case 15:  // setoccluding
        if (!value)
            return false;
        object.occluding = readFlag(*value);
        if (services)
            services->updateGeometry(object);
        return true;
    case 23: {  // setvisibility
        const std::string* mapList = findParameter(p, "maplist");
        const std::string* radar = findParameter(p, "radar");
        const std::string* liveView = findParameter(p, "liveview");
        if (mapList)
            object.visibleOnMapList = readFlag(*mapList);
        if (radar)
            object.setVisibleOnRadar(readFlag(*radar));
        if ((mapList || radar) && services) {
            bool radarWanted = false;
            bool mapListWanted = false;
            const std::vector<TrelvoWorldPOI*> objects = services->getObjects();
            for (std::size_t i = 0; i < objects.size(); ++i) {
                radarWanted = radarWanted || objects[i]->isVisibleOnRadar();
                mapListWanted = mapListWanted || objects[i]->isVisibleOnMapList();
            }
            services->setRadarAndMapListVisibility(radarWanted, mapListWanted);
        }
        if (liveView) {
            object.visibleInLiveView = readFlag(*liveView);
            if (services) {
                services->updateGeometry(object);
                services->setDistanceLimit(services->getDistanceLimit());
            }
        }
        return true;
    }
    case 24:  // setpickingenabled
        object.pickingEnabled = value ? readFlag(*value) : true;
        if (geometry)
            geometry->setPickingEnabled(object.pickingEnabled);
        return true;
    case 25: {  // setrenderorderposition
        if (!value)
            return false;
        object.renderOrder = streamInt(*value);
        const std::string* disableDepth = findParameter(p, "disabledepth");
        const std::string* clearDepth = findParameter(p, "cleardepth");
        if (geometry)
            geometry->setRenderOrder(object.renderOrder, disableDepth && readFlag(*disableDepth),
                                     clearDepth && readFlag(*clearDepth));
        return true;
    }
    case 26: {  // setscreenanchor
        const std::string* flags = findParameter(p, "flags");
        if (flags)
            object.screenAnchorFlags = streamInt(*flags);
        if (!value)
            return false;
        object.screenAnchor = streamInt(*value);
        if (geometry)
            geometry->setRelativeToScreen(object.screenAnchor, object.screenAnchorFlags);
        return true;
    }
    case 27:  // settransparency
        if (!value)
            return false;
        scanFloat(*value, object.transparency);
        if (geometry)
            geometry->setTransparency(object.transparency);
        return true;
    case 33: {  // setbillboardmodeenabled
        const std::string* enable = findParameter(p, "enable");
        if (!enable)
            return false;
        if (!geometry) {
            logError("Cannot change billboard mode on object, either not loaded yet or type of object that doesnt "
                     "have a geometry");
            return false;
        }
        object.billboardModeEnabled = readExactFlag(*enable);
        geometry->setBillboardModeEnabled(object.billboardModeEnabled);
        return true;
    }
    case 34:  // setcoordinatesystemid
        if (!value)
            return false;
        object.coordinateSystemID = streamInt(*value);
        if (geometry)
            geometry->setCoordinateSystemID(object.coordinateSystemID);
        else if (light)
            light->setCoordinateSystemID(object.coordinateSystemID);
        return true;
    case 35:  // setdynamiclightingenabled
        if (!value)
            return false;
        object.dynamicLightingEnabled = readExactFlag(*value);
        if (!geometry) {
            logError("Cannot change dynamic lighting on object, either not loaded yet or type of object that doesnt "
                     "have a geometry");
            return false;
        }
        geometry->setDynamicLightingEnabled(object.dynamicLightingEnabled);
        return true;
    case 36: {  // setlocation
        LLACoordinate location;
        readLocation(p, location);
        object.location = location;
        if (services)
            services->updateGeometry(object);
        object.setLocation(object.viewerLocation, true);
        return true;
    }
    case 37: {  // setrenderoption
        const std::string* param = findParameter(p, "param");
        if (!param)
            return false;
        if (!geometry) {
            logError("Cannot apply render options on object, either not loaded yet or type of object that doesnt "
                     "have a geometry");
            return false;
        }
        int option = 0;
        int optionValue = 0;
        if (!readRenderOption(*param, option, optionValue)) {
            logError("Invalid render option (%s)", param->c_str());
            return false;
        }
        geometry->setRenderOption(static_cast<ERENDER_OPTION>(option), optionValue);
        if (!object.renderOptions.isObject())
            object.renderOptions = Json::Value(Json::objectValue);
        std::ostringstream key;
        key << option;
        object.renderOptions[key.str()] = optionValue;
        return true;
    }
    case 38: {  // setscreencoordinates
        float x = 0;
        float y = 0;
        if (const std::string* sx = findParameter(p, "onscreenx"))
            scanFloat(*sx, x);
        if (const std::string* sy = findParameter(p, "onscreeny"))
            scanFloat(*sy, y);
        object.screenPosition = Vector2d(x, y);
        object.screenRelative = true;
        if (services)
            services->updateGeometry(object);
        return true;
    }
    case 39:  // setmaxdistance
    case 40:  // setmindistance
    case 41:  // setminaccuracy
        if (!value)
            return false;
        (command == 39 ? object.maxDistance : command == 40 ? object.minDistance : object.minAccuracy) =
            streamUnsigned(*value);
        object.updateVisibilityLimits();
        return true;
    case 42:  // setparameters
        for (ParameterMap::const_iterator it = p.begin(); it != p.end(); ++it) {
            if (!common::equalsNoCase(it->first, "id"))
                object.setDORVParameter(it->first, it->second);
        }
        return true;
    case 43:  // isrendered
        if (!geometry)
            return false;
        return callCallback(p, geometry->getIsRendered() ? "true" : "false");
    case 44:  // setshadermaterial
        if (!value || value->empty())
            return false;
        object.setParameter(EPOIP_SHADERMATERIAL, *value);
        if (services)
            services->loadShaderMaterialForPOI(&object);
        return true;
    default:
        return false;
    }
}

}  // namespace world
}  // namespace trelvo
