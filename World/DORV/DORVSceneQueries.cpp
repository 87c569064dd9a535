// "dorv://scene/" commands through which a scene reads state back: hand-eye
// calibration, tracking values, device sensors, pictures, picks and
// conversions between the view and 3D space.

#include "World/DORV/DORVEngine.h"

#include "Common/System/Logging.h"
#include "World/Content/TrelvoWorldPOI.h"
#include "World/DORV/DORVParameterKinds.h"
#include "World/DORV/IDORVEngineServices.h"

#include <trelvo/ISensorsComponent.h>
#include <trelvo/ITrelvoSDK.h>

#include <locale>
#include <sstream>

namespace trelvo {
namespace world {

using namespace dorv;

namespace {

// Reads the leading number of a parameter, so "0.5px" gives 0.5. A missing key gives 0, and
// scanFloat's result is not looked at, so callers cannot tell a missing coordinate from a real 0.
float scannedOrZero(const ParameterMap& p, const char* key)
{
    float v = 0;
    if (const std::string* text = findParameter(p, key))
        scanFloat(*text, v);
    return v;
}

}  // namespace

// Runs one query, chosen by number, and sends its result as text through sendCallback under
// replyId. The reply goes out before the method returns, except for getscreenshot, which stores
// the id for later. False means that no reply was sent, because the number is unknown, a required
// argument is missing or invalid, or there is no sensors component. How strictly arguments are
// read differs between the cases: some refuse bad input, others go on with 0 or a default.
bool DORVEngine::handleSceneQuery(ITrelvoSDK& sdk, const ParameterMap& p, int command, const std::string& replyId)
{
    switch (command) {
    case 58: {  // gethandeyecalibration
        const std::string* typeText = findParameter(p, "cameratype");
        // There is no default camera type, so a missing one is logged and refused.
        if (!typeText) {
            logError("dorv.Scene.getHandEyeCalibration: \"cameraType\" parameter is not optional anymore (breaking "
                     "change)");
            return false;
        }
        ECAMERA_TYPE type = ECT_ALL;
        if (!parseCameraType(*typeText, type))
            return false;
        Vector3d translation;
        Rotation rotation;
        // The SDK writes its result into translation and rotation, which are declared empty just
        // for that.
        sdk.getHandEyeCalibration(translation, rotation, type);
        // The two formatted texts are joined by a comma, with no array around them.
        sendCallback(callbackText(replyId, formatVector3D(translation) + "," + formatRotation(rotation)));
        return true;
    }
    case 59: {  // gettrackingvalues
        const std::string* rotate = findParameter(p, "rotate");
        // A missing "rotate" counts as false.
        const stlcompat::Vector<TrackingValues> values = sdk.getTrackingValues(rotate && readFlag(*rotate));
        std::string list = "[";
        for (unsigned long i = 0; i < values.size(); ++i) {
            // Commas go between elements only, and without any tracking values the reply is an
            // empty array, "[]".
            if (i)
                list += ",";
            list += formatTrackingValues(values[i]);
        }
        sendCallback(callbackText(replyId, list + "]"));
        return true;
    }
    case 60:  // getcompassrotation
    case 61:  // getaccelerometervalues
    case 62: {  // getlocation
        // The three sensor queries share the lookup and the reply, and differ only in the value
        // they format.
        ISensorsComponent* sensors = sdk.getRegisteredSensorsComponent();
        if (!sensors)
            return false;
        std::string value;
        if (command == 60) {
            std::ostringstream os;
            // The classic locale keeps the decimal point: under a locale with a decimal comma,
            // 12.5 would become "12,5", which a script reads as two values.
            os.imbue(std::locale::classic());
            os << sensors->getHeading();
            value = os.str();
        } else if (command == 61) {
            value = formatVector3D(sensors->getGravity());
        } else {
            value = formatLLA(sensors->getLocation());
        }
        sendCallback(callbackText(replyId, value));
        return true;
    }
    case 63: {  // getscreenshot
        // No reply can be sent yet, so the id is kept together with purpose 1. Both are set before
        // the picture is requested.
        screenshotCallbackId = replyId;
        screenshotPurpose = 1;
        const std::string* render = findParameter(p, "includerender");
        // Only "true" asks for the rendered view; a missing or different value asks for the camera
        // image alone.
        if (render && readFlag(*render))
            sdk.requestScreenshot(0, 0);
        else
            sdk.requestCameraImage();
        return true;
    }
    case 64: {  // getallobjectsfromviewportcoordinates
        const std::string* x = findParameter(p, "x");
        const std::string* y = findParameter(p, "y");
        const std::string* triangle = findParameter(p, "usetriangletest");
        const std::string* maximum = findParameter(p, "maxgeometriestoreturn");
        // All four texts must be present, but the coordinates need not hold a number, as the
        // results of scanFloat are not checked.
        if (!x || !y || !triangle || !maximum)
            return false;
        float fx = 0;
        float fy = 0;
        scanFloat(*x, fx);
        scanFloat(*y, fy);
        const bool triangleTest = readFlag(*triangle);
        const Vector2d pixel = services->toScreenCoordinates(fx, fy);
        // The casts cut off the fraction, so a converted position of 99.7 becomes pixel 99.
        const stlcompat::Vector<GeometryHit> hits = sdk.getAllGeometriesFromViewportCoordinates(
            static_cast<int>(pixel.x), static_cast<int>(pixel.y), triangleTest,
            static_cast<unsigned int>(parseUnsigned(*maximum)), nullptr);
        Json::Value list(Json::arrayValue);
        for (unsigned long i = 0; i < hits.size(); ++i) {
            Json::Value hit(Json::objectValue);
            // A geometry may belong to no object. Its hit stays in the list, with an empty
            // objectID.
            TrelvoWorldPOI* owner = services->findObjectByGeometry(hits[i].geometry);
            hit["objectID"] = owner ? owner->getIDString() : std::string();
            // Positions are added only when the triangle test was asked for; otherwise a hit holds
            // just the id.
            if (triangleTest) {
                hit["cosCoordinates"] = makeVectorJSON(hits[i].cosCoordinates);
                hit["objectCoordinates"] = makeVectorJSON(hits[i].objectCoordinates);
            }
            list.append(hit);
        }
        sendCallback(callbackText(replyId, scriptSafeJSON(toJSON(list))));
        return true;
    }
    case 65: {  // getcameraimagecoordinatesfrom3dposition
        Vector3d point;
        const std::string* cos = findParameter(p, "coordinatesystemid");
        int cosID = 0;
        // Stricter than the other two conversions: the point and the coordinate system must both
        // be readable, or the command is refused without a reply.
        if (!parseFloatParameters(p, "", point.x, point.y, point.z) || !cos || !strictInt(*cos, cosID))
            return false;
        const Vector2d image = sdk.getCameraImageCoordinatesFrom3DPosition(cosID, point);
        sendCallback(callbackText(replyId, toJSON(makeVectorJSON(image))));
        return true;
    }
    case 66: {  // getobjectfromviewportcoordinates
        TrelvoWorldPOI* object = services->getPOIFromViewport(scannedOrZero(p, "x"), scannedOrZero(p, "y"));
        // When nothing lies at that point, the reply is an empty script string, so the callback is
        // still called.
        sendCallback(callbackText(replyId, toScriptString(object ? object->getIDString() : std::string())));
        return true;
    }
    case 67: {  // get3dpositionfromviewportcoordinates
        // Missing arguments are only logged here. The query goes on with 0 for the coordinate and
        // still replies.
        if (!findParameter(p, "x"))
            logError("get3DPositionFromViewportCoordinates: no x coordinate provided");
        if (!findParameter(p, "y"))
            logError("get3DPositionFromViewportCoordinates: no y coordinate provided");
        const std::string* cos = findParameter(p, "coordinatesystemid");
        if (!cos)
            logError("get3DPositionFromViewportCoordinates: no coordinatesystemid provided");
        // A missing system means 1, but text without a leading number reads as 0.
        const int cosID = cos ? streamInt(*cos) : 1;
        const Vector2di size = sdk.getRenderSize();
        // The viewport coordinates are fractions of the render size: with 1280 by 720, x = 0.5 and
        // y = 0.25 give the pixel position 640, 180.
        const Vector2d pixel(scannedOrZero(p, "x") * size.x, scannedOrZero(p, "y") * size.y);
        const Vector3d point =
            sdk.get3DPositionFromViewportCoordinates(cosID, pixel, Vector3d(0, 0, 0), Vector3d(0, 0, 1));
        sendCallback(callbackText(replyId, formatVector3D(point)));
        return true;
    }
    case 68: {  // getviewportcoordinatesfrom3dposition
        const Vector3d point(scannedOrZero(p, "x"), scannedOrZero(p, "y"), scannedOrZero(p, "z"));
        const std::string* cos = findParameter(p, "coordinatesystemid");
        // Same default as in the reverse conversion above, though nothing is logged when arguments
        // are missing.
        const int cosID = cos ? streamInt(*cos) : 1;
        sendCallback(callbackText(replyId, formatVector2D(sdk.getViewportCoordinatesFrom3DPosition(cosID, point))));
        return true;
    }
    case 72: {  // getid
        std::ostringstream os;
        os << services->getChannelID();
        // The channel number is sent as a script string, not as a number.
        sendCallback(callbackText(replyId, toScriptString(os.str())));
        return true;
    }
    default:
        return false;
    }
}

}  // namespace world
}  // namespace trelvo
