// "dorv://scene/" commands for capture and tracking: the camera, the torch, a
// manual location, tracking configurations, camera parameters, the hand-eye
// calibration and free sensor commands.

#include "World/DORV/DORVEngine.h"

#include "Common/System/Logging.h"
#include "Common/Text/StringUtils.h"
#include "World/Cache/CachingManager.h"
#include "World/DORV/DORVParameterKinds.h"
#include "World/DORV/IDORVEngineServices.h"

#include <trelvo/ISensorsComponent.h>
#include <trelvo/ITrelvoSDK.h>
#include <trelvo/ITrelvoWorldPOIManagerDelegate.h>

namespace trelvo {
namespace world {

using namespace dorv;

namespace {

// Shared by the two older startcamera forms, which log it when the device lists no camera.
const char* const kNoCamera = "dorv.Scene.startCamera: no camera found on the device";

// True when path lies strictly below folder, decided by comparing the absolute paths as UTF-8
// text. The sensorcommand case runs this against the scene folder and against the cache folder,
// and one match is enough.
bool inside(const Path& folder, const Path& path)
{
    // An empty folder would otherwise be turned into some absolute path and compared as if it had
    // been set.
    if (folder.empty() || path.empty())
        return false;
    // The separator at the end keeps sibling folders apart: with base "/data/scene/" the path
    // "/data/scene2/a" does not match, while without the separator it would.
    const std::string base = folder.getAbsolutePath().withSeparatorAtEnd().asUTF8();
    const std::string full = path.getAbsolutePath().asUTF8();
    // A base of one character is just the separator, under which every absolute path would match,
    // so it is refused. The last test leaves out the folder itself.
    return base.size() > 1 && common::startsWith(full, base) && full.size() > base.size();
}

// Commands that write or truncate a file the texts name; target gets that name.
bool sensorCommandWritesFiles(const std::string& command, const std::string& parameter, std::string& target)
{
    // In these commands the parameter text is the file name or prefix, so it becomes the target
    // unchanged.
    static const char* const writers[] = {"startLogging", "saveCorrespondences", "saveCorrespondencesToPrefix",
                                          "saveCalibrationToFile", "store3DMapPointPositionsInStdVector"};
    for (const char* name : writers) {
        // The comparison is exact, including case.
        if (command == name) {
            target = parameter;
            return true;
        }
    }
    // This command can carry its file name after the colon. The prefix is 8 characters long, so
    // "saveMap:maps/a" gives the target "maps/a", and a bare "saveMap:" falls back to the
    // parameter text.
    if (common::startsWith(command, "saveMap:")) {
        target = command.substr(8);
        if (target.empty())
            target = parameter;
        // True is returned even when both texts are empty, so the caller has to test target for
        // emptiness itself.
        return true;
    }
    return false;
}

}  // namespace

// Runs one capture or tracking command, chosen by number, with its arguments taken from p under
// lower-case keys. False means that the number belongs to no case here, or that an argument, a
// camera or the sensors component is missing or was refused. True means the command was carried
// out, not that the SDK succeeded: where a case reports the SDK's result, it does so through
// sendCallback. Arguments are parsed into locals first, so a refused command leaves the SDK's
// settings as they were.
bool DORVEngine::handleSceneCamera(ITrelvoSDK& sdk, const ParameterMap& p, int command, const std::string& replyId)
{
    switch (command) {
    // Three call forms are tried in order: a camera object as JSON, then the older index form,
    // then no arguments at all. If both "camera" and "cameraindex" are given, the JSON wins.
    case 75: {  // startcamera
        if (const std::string* json = findParameter(p, "camera")) {
            Camera camera;
            if (!parseCamera(*json, camera))
                return false;
            // A failed start still counts as handled; the scene learns of it from the first
            // element of the reply.
            const bool ok = sdk.startCamera(camera);
            // The reply is a two-element array, the result followed by the camera as JSON, and is
            // skipped when there is no reply id.
            if (!replyId.empty())
                sendCallback(callbackText(replyId, std::string("[") + (ok ? "true," : "false,") +
                                                       scriptSafeJSON(cameraToJSON(camera)) + "]"));
            return true;
        }
        if (const std::string* index = findParameter(p, "cameraindex")) {
            logWarning("Using old dorv.Scene.startCamera(cameraIndex, width, height, downsample, enableYUVpipeline) "
                       "signature, please update to use dorv.Scene.startCamera({dorv.Camera object})");
            const std::string* width = findParameter(p, "width");
            const std::string* height = findParameter(p, "height");
            const std::string* downsample = findParameter(p, "downsample");
            const std::string* yuv = findParameter(p, "enableyuvpipeline");
            // The older form has no defaults: if one of the four texts is missing, no camera is
            // started.
            if (!width || !height || !downsample || !yuv)
                return false;
            // Text without a leading number reads as 0 and so picks the first camera.
            const int number = streamInt(*index);
            stlcompat::Vector<Camera> cameras = sdk.getCameraList();
            Camera camera;
            // The cast folds the check for negative numbers into the range check: -1 becomes
            // 4294967295, which is beyond any list, and ends in the default branch. With an empty
            // list even index 0 fails.
            if (static_cast<unsigned int>(number) < cameras.size()) {
                camera = cameras[static_cast<unsigned int>(number)];
            } else if (!cameras.empty()) {
                logWarning("dorv.Scene.startCamera: no camera found for the given index %i, choosing the default "
                           "camera",
                           number);
                // Reached only with a non-empty list, so element 0 exists.
                camera = cameras[0];
            } else {
                logWarning("%s", kNoCamera);
                return false;
            }
            // The listed camera supplies the remaining settings; size, downsampling and the YUV
            // pipeline are overwritten with the scene's values.
            camera.resolution = Vector2di(static_cast<int>(streamUnsigned(*width)),
                                          static_cast<int>(streamUnsigned(*height)));
            camera.downsample = static_cast<unsigned int>(streamInt(*downsample));
            camera.yuvPipeline = readFlag(*yuv);
            // This form sends no reply and returns true whatever the SDK answers.
            sdk.startCamera(camera);
            return true;
        }
        logWarning("Using old dorv.Scene.startCamera() signature, please update to use "
                   "dorv.Scene.startCamera({dorv.Camera object})");
        stlcompat::Vector<Camera> cameras = sdk.getCameraList();
        // Has to come before the access to cameras[0] below.
        if (cameras.empty()) {
            logWarning("%s", kNoCamera);
            return false;
        }
        // The first listed camera is started with its settings as listed.
        Camera camera = cameras[0];
        sdk.startCamera(camera);
        return true;
    }
    case 76: {  // startcamerawithfacing
        const std::string* facingText = findParameter(p, "facing");
        if (!facingText)
            return false;
        int facing = 0;
        // A facing text that cannot be parsed refuses the command before the SDK is called.
        if (!parseCameraFacing(*facingText, facing))
            return false;
        const bool ok = sdk.startCamera(facing);
        // Here the reply is a one-element array, "[true]" or "[false]", without the camera object
        // that startcamera adds.
        if (!replyId.empty())
            sendCallback(callbackText(replyId, std::string("[") + (ok ? "true" : "false") + "]"));
        return true;
    }
    case 77:  // stopcamera
        sdk.stopCamera();
        return true;
    case 79: {  // setfreezetracking
        const std::string* value = findParameter(p, "value");
        if (!value)
            return false;
        sdk.setFreezeTracking(readFlag(*value));
        return true;
    }
    case 80:  // starttorch
    // Both torch commands share this body; the comparison with 80 yields true for start and false
    // for stop. Without a delegate nothing is switched, yet the command counts as handled.
    case 81:  // stoptorch
        if (delegate)
            delegate->setTorchEnabled(command == 80);
        return true;
    case 82: {  // setlocation
        LLACoordinate location;
        // readLocation fills in latitude, longitude and altitude, so the accuracy set here stays
        // 1.
        location.accuracy = 1;
        readLocation(p, location);
        ISensorsComponent* sensors = sdk.getRegisteredSensorsComponent();
        // Tested before either setter runs, so that the SDK's sensors and the services change
        // together or not at all.
        if (!sensors)
            return false;
        sensors->setManualLocation(location);
        // The pointer refers to a local variable and is valid only during this call.
        services->setLocation(&location);
        return true;
    }
    case 83: {  // resetlocation
        ISensorsComponent* sensors = sdk.getRegisteredSensorsComponent();
        if (!sensors)
            return false;
        sensors->resetManualLocation();
        // Null takes back the location that setlocation handed to the services, matching the reset
        // of the sensors above.
        services->setLocation(nullptr);
        return true;
    }
    // The text in "tracking" can be the name of a stored visual search result, a file name or the
    // configuration itself, and is tested in that order.
    case 87: {  // settrackingconfiguration
        const std::string* tracking = findParameter(p, "tracking");
        if (!tracking)
            return false;
        const std::string* readText = findParameter(p, "readfromfile");
        // Reading from a file is the default: a missing value counts as true, and so does any text
        // other than "false" in whatever case, for example "no".
        const bool readFromFile = !readText || !common::equalsNoCase(*readText, "false");
        for (std::size_t i = 0; i < lastVisualSearchResults.size(); ++i) {
            // The name has to match exactly, and the first match wins. A match is applied from
            // memory even when readfromfile is true.
            if (std::string(lastVisualSearchResults[i].trackingConfigurationName) == *tracking) {
                services->applyTrackingConfiguration(std::string(lastVisualSearchResults[i].trackingConfiguration));
                return true;
            }
        }
        // An empty text cannot name a file, so it goes to applyTrackingConfiguration like inline
        // text.
        if (!tracking->empty() && readFromFile) {
            // Only this branch treats the text as a file name, so only here is sceneMayName asked.
            if (!sceneMayName(*tracking, "dorv.Scene.setTrackingConfiguration"))
                return false;
            services->loadTrackingConfiguration(*tracking);
        }
        else
            services->applyTrackingConfiguration(*tracking);
        return true;
    }
    case 91: {  // startinstanttracking
        const std::string* value = findParameter(p, "value");
        if (!value)
            return false;
        const std::string* preview = findParameter(p, "preview");
        // The path argument stays empty, and preview is off unless its text is "true" in any case.
        sdk.startInstantTracking(stlcompat::String(*value), Path(), preview && readFlag(*preview));
        return true;
    }
    case 95: {  // setcameraparametersfromvalues
        Vector2di resolution;
        Vector2d focal;
        Vector2d principal;
        Vector4d distortion;
        // All four groups are required. The chain stops at the first one that fails, and since the
        // values are still locals, the SDK keeps its previous parameters.
        if (!parseInt2Parameters(p, "imageresolution", resolution.x, resolution.y) ||
            !parseFloatParameters(p, "focallengths", focal.x, focal.y) ||
            !parseFloatParameters(p, "principalpoint", principal.x, principal.y) ||
            !parseFloatParameters(p, "distortion", distortion.x, distortion.y, distortion.z, distortion.w))
            return false;
        // Without "cameratype" the parameters apply to ECT_ALL. A type that is given but cannot be
        // parsed refuses the command instead of falling back to that default.
        ECAMERA_TYPE type = ECT_ALL;
        if (const std::string* typeText = findParameter(p, "cameratype"))
            if (!parseCameraType(*typeText, type))
                return false;
        sdk.setCameraParameters(resolution, focal, principal, distortion, type);
        return true;
    }
    case 96: {  // setcameraparametersfromxml
        const std::string* parameters = findParameter(p, "parameters");
        if (!parameters)
            return false;
        // Trimming changes the string in place and the parameter map is const, so a copy is
        // needed.
        std::string text = *parameters;
        common::trim(text);
        // Tells inline XML from a file name after trimming. "<?xml" must match exactly, while
        // "<camera", 7 characters, matches in any case, so "  <Camera ..." is inline and
        // "calibration.xml" is a file name.
        const bool isXML =
            common::startsWith(text, "<?xml") || (text.size() >= 7 && common::equalsNoCase(text.substr(0, 7), "<camera"));
        ECAMERA_TYPE type = ECT_ALL;
        if (const std::string* typeText = findParameter(p, "cameratype"))
            if (!parseCameraType(*typeText, type))
                return false;
        // Inline XML names no file to load, so the name test applies to the other kind of text
        // only.
        if (!isXML && !sceneMayName(text, "dorv.Scene.setCameraParametersFromXML"))
            return false;
        services->loadCameraCalibration(text, isXML, type);
        return true;
    }
    case 97: {  // sethandeyecalibration
        Vector3d translation;
        Vector4d q;
        // Both the translation and the rotation must parse; there is no default for either.
        if (!parseFloatParameters(p, "trans", translation.x, translation.y, translation.z) ||
            !parseQuaternionParameters(p, q.x, q.y, q.z, q.w))
            return false;
        const std::string* typeText = findParameter(p, "cameratype");
        if (!typeText) {
            logError("dorv.Scene.setHandEyeCalibration: \"cameraType\" parameter is not optional anymore since "
                     "SDK/Noviro 6.0 (breaking change)");
            return false;
        }
        // Just a starting value: the type is required here, and parseCameraType has to accept it
        // before it is used.
        ECAMERA_TYPE type = ECT_ALL;
        if (!parseCameraType(*typeText, type))
            return false;
        sdk.setHandEyeCalibration(translation, Rotation(q), type);
        return true;
    }
    case 98: {  // sethandeyecalibrationbydevice
        const bool ok = sdk.setHandEyeCalibrationByDevice();
        // This command takes its reply id from its own "callbackid" parameter, not from replyId,
        // and answers with a bare true or false instead of an array.
        const std::string* id = findParameter(p, "callbackid");
        if (id && !id->empty())
            sendCallback(callbackText(*id, ok ? "true" : "false"));
        return true;
    }
    case 99: {  // sethandeyecalibrationfromfile
        const std::string* id = findParameter(p, "callbackid");
        const std::string* url = findParameter(p, "url");
        // A missing or empty url calls the SDK directly with an empty path, and the result is
        // known at once, so the reply is sent here.
        if (!url || url->empty()) {
            const bool ok = sdk.setHandEyeCalibrationFromFile(Path());
            if (id && !id->empty())
                sendCallback(callbackText(*id, ok ? "true" : "false"));
        } else {
            if (!sceneMayName(*url, "dorv.Scene.setHandEyeCalibrationFromFile"))
                return false;
            // With a url the callback id goes along to the services, and this method sends no
            // reply itself. A missing id is passed as an empty string.
            services->loadHandEyeCalibration(*url, id ? *id : std::string());
        }
        return true;
    }
    case 101: {  // sensorcommand
        const std::string* commandText = findParameter(p, "command");
        const std::string* parameterText = findParameter(p, "parameter");
        // Missing texts become empty strings. The command name must not be empty, whereas an empty
        // parameter is allowed.
        const std::string name = commandText ? *commandText : std::string();
        const std::string parameter = parameterText ? *parameterText : std::string();
        if (name.empty())
            return false;
        std::string answer;
        std::string target;
        // Commands that write files run only into the scene's folder or the cache.
        if (sensorCommandWritesFiles(name, parameter, target) && !target.empty() &&
            !inside(services->getSceneFolder(), Path::fromUTF8(target.c_str())) &&
            !inside(CachingManager::getCacheFolder(), Path::fromUTF8(target.c_str()))) {
            logError("Sensor command %s refused: its file lies outside the scene folder and the cache",
                     name.c_str());
            // A refused command is still answered, with this text in place of the SDK's answer, so
            // the scene's callback is called either way and the method returns true.
            answer = "sensorCommand not implemented";
        } else {
            answer = std::string(sdk.sensorCommand(stlcompat::String(name), stlcompat::String(parameter)));
        }
        // The answer is free text, so toScriptString turns it into a script string before it goes
        // into the callback.
        sendCallback(callbackText(replyId, toScriptString(answer)));
        return true;
    }
    default:
        return false;
    }
}

}  // namespace world
}  // namespace trelvo
