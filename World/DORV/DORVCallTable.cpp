// The "dorv://" call table: splitting a flushed text into calls, classifying
// each call and the checks every call of a family shares.

#include "World/DORV/DORVEngine.h"

#include "Common/System/Logging.h"
#include "Common/Text/StringUtils.h"
#include "World/Content/TrelvoWorldPOI.h"
#include "World/Content/URLClassification.h"
#include "World/DORV/DORVValueTexts.h"
#include "World/DORV/IDORVEngineServices.h"

#include <cstdio>

namespace trelvo {
namespace world {

namespace {

struct CommandPrefix {
    // Compared with a lowercased URL, so an entry with a capital letter would never match.
    const char* word;
    int code;
};

// Test order matters: the first matching prefix gives the code.
const CommandPrefix kObjectCommands[] = {
    {"settranslation/?", 8}, {"setrotation/?", 9}, {"setscale/?", 10}, {"settransparency/?", 27},
    {"isrendered/?", 43}, {"startanimation/?", 28}, {"startanimationrange/?", 29}, {"setscreencoordinates/?", 38},
    {"pauseanimation/?", 30}, {"stopanimation/?", 31}, {"settexture/?", 16}, {"setmodel/?", 17},
    {"setmovie/?", 18}, {"setbillboardmodeenabled/?", 33}, {"setcoordinatesystemid/?", 34},
    {"setdynamiclightingenabled/?", 35}, {"setrenderoption/?", 37}, {"startmovietexture/?", 19},
    {"stopmovietexture/?", 20}, {"pausemovietexture/?", 21}, {"getmovietexturestatus/?", 22},
    {"setvisibility/?", 23}, {"setpickingenabled/?", 24}, {"setrenderorderposition/?", 25},
    {"setscreenanchor/?", 26}, {"setanimationspeed/?", 32}, {"setlocation/?", 36}, {"setmaxdistance/?", 39},
    {"setmindistance/?", 40}, {"setminaccuracy/?", 41}, {"setparameters/?", 42}, {"settitle/?", 11},
    {"seticon/?", 12}, {"setpopup/?", 13}, {"setthumbnail/?", 14}, {"setoccluding/?", 15},
    {"setambientcolor/?", 0}, {"setattenuation/?", 1}, {"setdiffusecolor/?", 2}, {"setdirection/?", 3},
    {"setenabled/?", 4}, {"setllalimitsenabled/?", 5}, {"setlighttype/?", 6}, {"setradius/?", 7},
    {"setshadermaterial/?", 44}, {"getanimationnames/?", 45}, {"getcurrentframe/?", 46},
    {"getcustomanimation/?", 47}, {"setcurrentframe/?", 48}, {"setcustomanimation/?", 49},
    {"removecustomanimation/?", 50}};

// Order counts for words that begin with another entry's whole word: "startcamerawithfacing" must
// stay ahead of "startcamera", or a call of the former would get 75 instead of 76. Screen and
// viewport variants of one query share a code, for example 67, so their handler cannot tell them
// apart by code.
const CommandPrefix kSceneCommands[] = {
    {"gethandeyecalibration/?", 58}, {"gettrackingvalues/?", 59}, {"getcompassrotation/", 60},
    {"getaccelerometervalues/", 61}, {"addobject/?", 69}, {"removeobject/?", 70}, {"removeobjects/", 71},
    {"setannotationsbottompadding/?", 78}, {"get3dpositionfromscreencoordinates/?", 67},
    {"get3dpositionfromviewportcoordinates/?", 67}, {"getscreencoordinatesfrom3dposition/?", 68},
    {"getviewportcoordinatesfrom3dposition/?", 68}, {"getlocation/", 62}, {"settrackingconfiguration/?", 87},
    {"setclippingplanelimits/?", 88}, {"setllaobjectrenderinglimits/?", 89}, {"startinstanttracking/?", 91},
    {"sharescreenshot", 92}, {"shareimage", 93}, {"requestvisualsearch", 94}, {"triggerservercall/?", 90},
    {"getscreenshot/", 63}, {"getallobjectsfromviewportcoordinates/?", 64},
    {"getcameraimagecoordinatesfrom3dposition/?", 65}, {"getobjectfromviewportcoordinates/?", 66},
    {"getobjectfromscreencoordinates/?", 66}, {"getid", 72}, {"gesturehandler/?", 73}, {"switchchannel/?", 74},
    {"startcamerawithfacing", 76}, {"startcamera", 75}, {"stopcamera", 77}, {"setfreezetracking", 79},
    {"starttorch", 80}, {"stoptorch", 81}, {"setlocation/?", 82}, {"resetlocation", 83},
    {"setcameraparametersfromvalues/?", 95}, {"setcameraparametersfromxml/?", 96}, {"sethandeyecalibration/?", 97},
    {"sethandeyecalibrationbydevice/", 98}, {"sethandeyecalibrationfromfile/", 99},
    {"setpickingsoundenabled/?", 100}, {"sensorcommand/?", 101}, {"setambientlight/?", 84},
    {"loadenvironmentmap/?", 85}, {"loadshadermaterials/?", 86}, {"setseethrough/?", 102},
    {"setseethroughcolor/?", 103}, {"setstereorendering/?", 104}, {"setadvancedrenderingfeatures/?", 105},
    {"autoenableadvancedrenderingfeatures/?", 106}, {"isadvancedrenderingsupported/?", 107},
    {"setdepthoffieldparameters/?", 108}, {"setmotionblurintensity/?", 109}};

const CommandPrefix kMediaCommands[] = {{"website/?", 52}, {"video/?", 53}, {"vibrate", 54}, {"playalert", 55},
                                         {"sound/?", 56}, {"speak/?", 51}, {"createcalendarevent/?", 57}};

const CommandPrefix kNavigateCommands[] = {{"routeonmap/?", 110}};

const CommandPrefix kBeaconCommands[] = {
    {"addcallback/?", 111}, {"removecallback/?", 112}, {"isbeaconsupported/?", 113}};

// The array size is deduced from the table, so adding an entry needs no count to be updated. The
// family must be the same lowercase prefix that parseCallURL has already matched.
template <std::size_t N>
int findCommand(const std::string& url, const std::string& family, const CommandPrefix (&table)[N])
{
    for (std::size_t i = 0; i < N; ++i) {
        if (common::startsWith(url, family + table[i].word))
            return table[i].code;
    }
    // 114 lies above the codes of all tables, so the upper bounds in dispatchCall turn away an
    // unknown word.
    return DORV_COMMAND_NONE;
}

}  // namespace

std::pair<int, int> DORVEngine::parseCallURL(const std::string& url)
{
    const std::string lower = common::toLower(url);
    // This one is compared whole, not as a prefix: with anything appended, even a slash, the text
    // falls through to EDCC_NONE.
    if (lower == "dorv://requestspending")
        return std::make_pair(int(EDCC_REQUESTS_PENDING), DORV_COMMAND_NONE);
    if (common::startsWith(lower, "dorv://object/"))
        return std::make_pair(int(EDCC_OBJECT), findCommand(lower, "dorv://object/", kObjectCommands));
    if (common::startsWith(lower, "dorv://dorvready/"))
        return std::make_pair(int(EDCC_SCENE_READY), DORV_COMMAND_NONE);
    if (common::startsWith(lower, "dorv://scene/"))
        return std::make_pair(int(EDCC_SCENE), findCommand(lower, "dorv://scene/", kSceneCommands));
    if (common::startsWith(lower, "dorv://media/"))
        return std::make_pair(int(EDCC_MEDIA), findCommand(lower, "dorv://media/", kMediaCommands));
    if (common::startsWith(lower, "dorv://navigate/"))
        return std::make_pair(int(EDCC_NAVIGATE), findCommand(lower, "dorv://navigate/", kNavigateCommands));
    if (common::startsWith(lower, "dorv://beacon/"))
        return std::make_pair(int(EDCC_BEACON), findCommand(lower, "dorv://beacon/", kBeaconCommands));
    return std::make_pair(int(EDCC_NONE), DORV_COMMAND_NONE);
}

bool DORVEngine::sceneMayName(const std::string& text, const char* call)
{
    // Without services the check runs against a default-constructed folder path.
    if (isSceneOwnReference(text, services ? services->getSceneFolder() : Path()))
        return true;
    const std::string message =
        std::string(call) + ": refused '" + text + "': scenes may only name the scene's own files";
    logError("%s", message.c_str());
    // The refusal travels through the normal queue, so the page sees it only once it has announced
    // itself.
    sendCallback("dorv.Debug.error(" + dorv::toScriptString(message) + ");");
    return false;
}

bool DORVEngine::handleCalls(const std::string& calls)
{
    // A URL never holds a raw line break: a queue whose calls are joined by
    // line breaks is split there first, so no call takes another's
    // parameters. Blank lines are no calls; within a line ";" separates.
    std::vector<std::string> lines;
    common::split(calls, "\r\n", &lines);
    std::vector<std::string> pieces;
    // Empty lines are skipped only when the text really holds a line break; an empty text without
    // one still goes on to the ";" split.
    const bool multiline = calls.find_first_of("\r\n") != std::string::npos;
    for (const std::string& line : lines) {
        if (multiline && line.empty())
            continue;
        common::split(line, ";", &pieces);
    }
    bool allHandled = true;
    // A failed call does not stop the ones behind it. With three calls of which the second fails,
    // the third still runs and the result is false.
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (!dispatchCall(pieces[i])) {
            logError("Could not handle DORV call: %s", pieces[i].c_str());
            allHandled = false;
        }
    }
    return allHandled;
}

// Parameters are parsed from the URL as written, so ids and other values keep their case; only the
// command lookup ignores case.
bool DORVEngine::dispatchCall(const std::string& url)
{
    logInfo("DORV call: %s", url.c_str());
    // Pushes out buffered standard output before the handler runs, so it is not lost if the
    // handler crashes.
    std::fflush(stdout);
    const dorv::ParameterMap parameters = dorv::parseCallParameters(url);
    const std::pair<int, int> call = parseCallURL(url);
    const int command = call.second;
    switch (call.first) {
    case EDCC_REQUESTS_PENDING:
        return true;
    case EDCC_OBJECT: {
        dorv::ParameterMap::const_iterator id = parameters.find("id");
        if (id == parameters.end()) {
            logError("No id given for dorv://object/");
            return false;
        }
        // The lookup comes before the command check, so an unknown command for an unknown id is
        // reported to the page as a missing object.
        TrelvoWorldPOI* object = services ? services->getObject(id->second, true) : nullptr;
        if (!object) {
            sendCallback("dorv.Debug.error(" + dorv::toScriptString("No object found for id " + id->second) + ");");
            logError("No POI found for id %s", id->second.c_str());
            return false;
        }
        if (command > 50)
            return false;
        // Textures, models, movies and animations go to the content handler. The default takes the
        // remaining codes up to 50, so a new content command must be listed here.
        switch (command) {
        case 16: case 17: case 18: case 19: case 20: case 21: case 22:
        case 28: case 29: case 30: case 31: case 32:
        case 45: case 46: case 47: case 48: case 49: case 50:
            return handleObjectContent(*object, parameters, command);
        default:
            return handleObjectProperty(*object, parameters, command);
        }
    }
    case EDCC_MEDIA:
        // Media calls need both the caching manager and the delegate; without either the call
        // fails before its code is looked at.
        if (!services || !services->getCachingManager() || !delegate)
            return false;
        if (command < 51 || command > 57)
            return false;
        return handleMedia(parameters, command);
    case EDCC_SCENE: {
        // A missing "callbackid" is no error at this point; the handlers then get an empty
        // replyId.
        dorv::ParameterMap::const_iterator id = parameters.find("callbackid");
        const std::string replyId = id != parameters.end() ? id->second : std::string();
        ITrelvoSDK* sdk = services ? services->getSDK() : nullptr;
        if (!sdk || command < 58 || command > 109)
            return false;
        // The default takes the codes of 58 to 109 not listed above it: camera, torch, location,
        // calibration and tracking setup, for example 87 or 95. A new scene command lands there
        // unless it is added to a case list, and one above 109 also needs a wider range check.
        switch (command) {
        case 58: case 59: case 60: case 61: case 62: case 63: case 64: case 65: case 66: case 67: case 68: case 72:
            return handleSceneQuery(*sdk, parameters, command, replyId);
        case 69: case 70: case 71: case 73: case 74: case 90: case 92: case 93: case 94:
            return handleSceneObjects(*sdk, parameters, command, replyId);
        case 78: case 84: case 85: case 86: case 88: case 89: case 100:
        case 102: case 103: case 104: case 105: case 106: case 107: case 108: case 109:
            return handleSceneRendering(*sdk, parameters, command, replyId);
        default:
            return handleSceneCamera(*sdk, parameters, command, replyId);
        }
    }
    case EDCC_SCENE_READY:
        // Counts as handled whatever the parameters hold, even without an "apilevel".
        sceneReady(parameters);
        return true;
    case EDCC_NAVIGATE:
        if (command != 110)
            return false;
        return handleNavigate(parameters);
    case EDCC_BEACON:
        // There is no range check for this family, so handleBeacon also receives DORV_COMMAND_NONE
        // for an unknown word.
        return handleBeacon(parameters, command);
    default:
        return false;
    }
}

}  // namespace world
}  // namespace trelvo
