// "dorv://object/" commands that change what an object shows, drive its movie
// texture and its animations.

#include "World/DORV/DORVEngine.h"

#include "Common/Images/Image.h"
#include "Common/Images/ImageIO.h"
#include "Common/System/Logging.h"
#include "World/Content/TrelvoWorldPOI.h"
#include "World/DORV/DORVParameterKinds.h"
#include "World/DORV/IDORVEngineServices.h"

#include <trelvo/IGeometry.h>

#include <memory>

namespace trelvo {
namespace world {

using namespace dorv;

namespace {

bool animationType(const ParameterMap& p, const char* fallback, EANIMATION_TYPE& out)
{
    const std::string* text = findParameter(p, "animtype");
    int type = 0;
    if (!parseAnimationType(text ? *text : std::string(fallback), type))
        return false;
    out = static_cast<EANIMATION_TYPE>(type);
    return true;
}

void noGeometry(const char* operation)
{
    logError("%s failed on object, either not loaded yet or type of object that doesnt have a geometry", operation);
}

}  // namespace

void DORVEngine::replaceObject(TrelvoWorldPOI& object, bool keepGeometry)
{
    if (!services)
        return;
    TrelvoWorldPOI* replacement = new TrelvoWorldPOI(object);
    IGeometry* kept = nullptr;
    if (keepGeometry) {
        kept = object.geometry;
        object.geometry = nullptr;
    }
    replacement->geometry = kept;
    // The old object's renderer objects go with it; the copy loads its own.
    replacement->light = nullptr;
    replacement->annotationGeometry = nullptr;
    const std::string id = object.id;
    services->removeObject(id);
    services->addObject(replacement);
}

bool DORVEngine::handleObjectContent(TrelvoWorldPOI& object, const ParameterMap& p, int command)
{
    IGeometry* geometry = object.geometry;
    const std::string* value = findParameter(p, "value");
    const std::string* loop = findParameter(p, "loop");
    const bool looping = loop && readFlag(*loop);
    switch (command) {
    case 16: {  // settexture
        if (!geometry)
            return false;
        if (const std::string* data = findParameter(p, "imagedata")) {
            std::unique_ptr<graphics::Image> image(ImageIO::decodeDataURI(*data));
            if (!image)
                return false;
            const std::string name = value ? *value : object.id;
            geometry->setTexture(stlcompat::String(name), image->toImageStruct(), false);
            return true;
        }
        if (!value || !sceneMayName(*value, "dorv.Object.setTexture"))
            return false;
        object.textureURL = *value;
        replaceObject(object, true);
        return true;
    }
    case 17:  // setmodel
    case 18:  // setmovie
        if (!value || !sceneMayName(*value, command == 17 ? "dorv.Object.setModel" : "dorv.Object.setMovie"))
            return false;
        (command == 17 ? object.modelURL : object.movieURL) = *value;
        replaceObject(object, false);
        return true;
    case 19:  // startmovietexture
        if (!geometry)
            object.movieStartPending = true;
        else
            geometry->startMovieTexture(looping);
        return true;
    case 20:  // stopmovietexture
        if (!geometry)
            return false;
        geometry->stopMovieTexture();
        return true;
    case 21:  // pausemovietexture
        if (!geometry)
            return false;
        geometry->pauseMovieTexture();
        return true;
    case 22: {  // getmovietexturestatus
        if (!geometry)
            return false;
        const MovieTextureStatus status = geometry->getMovieTextureStatus();
        return callCallback(p, formatMovieTextureStatus(static_cast<int>(status.playbackStatus),
                                                        status.currentPosition));
    }
    case 28: {  // startanimation
        const std::string* name = findParameter(p, "animationname");
        if (!name || !geometry)
            return false;
        geometry->startAnimation(stlcompat::String(*name), looping);
        return true;
    }
    case 29: {  // startanimationrange
        const std::string* start = findParameter(p, "startframe");
        const std::string* stop = findParameter(p, "stopframe");
        int startFrame = 0;
        int stopFrame = 0;
        if (!start || !stop || !strictInt(*start, startFrame) || !strictInt(*stop, stopFrame) || !geometry)
            return false;
        if (startFrame < 0 || stopFrame < 0) {
            logWarning("startAnimationRange called with negative frame index, setting to zero");
            startFrame = startFrame < 0 ? 0 : startFrame;
            stopFrame = stopFrame < 0 ? 0 : stopFrame;
        }
        geometry->startAnimationRange(static_cast<unsigned int>(startFrame), static_cast<unsigned int>(stopFrame),
                                      looping);
        return true;
    }
    case 30:  // pauseanimation
    case 31:  // stopanimation
        if (!geometry)
            return false;
        if (command == 30)
            geometry->pauseAnimation();
        else
            geometry->stopAnimation();
        return true;
    case 32:  // setanimationspeed
        if (!value || !geometry)
            return false;
        geometry->setAnimationSpeed(streamFloat(*value));
        return true;
    case 45: {  // getanimationnames
        if (!geometry) {
            noGeometry("getAnimationNames");
            return false;
        }
        EANIMATION_TYPE type = EAT_ALL;
        if (!animationType(p, "EAT_ALL", type))
            return false;
        const stlcompat::Vector<stlcompat::String> names = geometry->getAnimationNames(type);
        Json::Value list(Json::arrayValue);
        for (unsigned long i = 0; i < names.size(); ++i)
            list.append(std::string(names[i]));
        return callCallback(p, scriptSafeJSON(toJSON(list)));
    }
    case 46: {  // getcurrentframe
        if (!geometry) {
            noGeometry("getCurrentFrame");
            return false;
        }
        const std::string* id = findParameter(p, "callbackid");
        EANIMATION_TYPE type = EAT_MODEL_ONLY;
        if (!id || !animationType(p, "EAT_MODEL_ONLY", type))
            return false;
        sendCallback(callbackText(*id, toJSON(Json::Value(static_cast<double>(geometry->getCurrentFrame(type))))));
        return true;
    }
    case 47: {  // getcustomanimation
        if (!geometry) {
            noGeometry("getCustomAnimation");
            return false;
        }
        const std::string* name = findParameter(p, "animationname");
        const std::string* id = findParameter(p, "callbackid");
        if (!name || !id)
            return false;
        const CustomAnimation animation = geometry->getCustomAnimation(stlcompat::String(*name));
        sendCallback(callbackText(*id, scriptSafeJSON(toJSON(customAnimationToJSON(animation)))));
        return true;
    }
    case 48: {  // setcurrentframe
        if (!geometry) {
            noGeometry("setCurrentFrame");
            return false;
        }
        const std::string* frame = findParameter(p, "framenumber");
        EANIMATION_TYPE type = EAT_MODEL_ONLY;
        if (!frame || !animationType(p, "EAT_MODEL_ONLY", type))
            return false;
        geometry->setCurrentFrame(streamFloat(*frame), type);
        return true;
    }
    case 49: {  // setcustomanimation
        if (!geometry) {
            noGeometry("setCustomAnimation");
            return false;
        }
        const std::string* name = findParameter(p, "name");
        const std::string* json = findParameter(p, "animation");
        if (!name || !json)
            return false;
        CustomAnimation animation;
        if (!parseCustomAnimation(*json, animation))
            return false;
        return geometry->setCustomAnimation(stlcompat::String(*name), animation);
    }
    case 50: {  // removecustomanimation
        const std::string* name = findParameter(p, "name");
        if (!name || !geometry)
            return false;
        return geometry->removeCustomAnimation(stlcompat::String(*name));
    }
    default:
        return false;
    }
}

}  // namespace world
}  // namespace trelvo
