// Cameras, custom animations and tracking values between the SDK and a
// scene script.

#include "World/DORV/DORVValueTexts.h"

#include "Common/System/Logging.h"
#include "Common/Text/StringUtils.h"
#include "Tracking/Framework/SensorTypes.h"

#include <cmath>
#include <locale>
#include <memory>
#include <sstream>

namespace trelvo {
namespace dorv {

namespace {

// Bools pass because jsoncpp converts them in asInt and asFloat, true to 1. A numeric string such
// as "5" does not pass.
bool number(const Json::Value& v) { return v.isNumeric() || v.isBool(); }

bool parseText(const std::string& text, Json::Value& root, std::string& errors)
{
    return parseJSONText(text, root, &errors);
}

// The kind is tested first because indexing an array or a string by name is an error in jsoncpp.
// Null may be indexed: its members read as null too, so number() fails and the result is false.
bool pairOf(const Json::Value& v) { return (v.isObject() || v.isNull()) && number(v["x"]) && number(v["y"]); }

// Keeps a bare "nan" out of the script text, where it would be read as an unknown name.
double noNaN(double v) { return std::isnan(v) ? 0.0 : v; }

}  // namespace

bool parseJSONText(const std::string& text, Json::Value& root, std::string* errors, bool wholeText)
{
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    // Without failIfExtra the reader stops after the first value and accepts "{} x"; with it, that
    // text fails.
    if (wholeText)
        builder["failIfExtra"] = true;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    // Takes the messages when the caller passed null for errors.
    std::string ignored;
    return reader->parse(text.data(), text.data() + text.size(), &root, errors ? errors : &ignored);
}

bool parseCamera(const std::string& json, Camera& camera)
{
    Json::Value root;
    std::string errors;
    // The object test also protects the lookups below, which are errors on an array or a string
    // root.
    if (!parseText(json, root, errors) || !root.isObject()) {
        logError("Failed to parse camera structure from JSON (%s)", errors.c_str());
        return false;
    }
    // Looking up an absent key in this non-const root adds a null member, and null fails number(),
    // so the camera keeps the value it came with. The same holds for the other single members.
    if (number(root["index"]))
        camera.index = root["index"].asInt();
    if (root["friendlyName"].isString())
        camera.friendlyName = root["friendlyName"].asString();
    const char* pairs[2] = {"resolution", "fps"};
    for (const char* name : pairs) {
        // Separates an absent pair, which is skipped silently, from an explicit null, which goes
        // on to the warning below.
        if (!root.isMember(name))
            continue;
        const Json::Value& v = root[name];
        if (pairOf(v)) {
            if (std::string(name) == "resolution")
                camera.resolution = Vector2di(v["x"].asInt(), v["y"].asInt());
            else
                camera.fps = Vector2d(v["x"].asFloat(), v["y"].asFloat());
        } else if (v.isObject() || v.isNull()) {
            // Reached for an object without two numeric members and for null. A string, number or
            // array matches neither branch, so it is passed over without a warning.
            if (std::string(name) == "resolution")
                logWarning("Invalid resolution defined: %s", v.toStyledString().c_str());
            else
                logWarning("Invalid fps defined: %s", v.toStyledString().c_str());
        }
    }
    if (number(root["downsample"]))
        camera.downsample = root["downsample"].asInt();
    if (root["yuvPipeline"].isBool())
        camera.yuvPipeline = root["yuvPipeline"].asBool();
    // A number is stored as it stands, while a name is stored as its position in the table,
    // "FACE_FRONT" as 2. An unknown name leaves the field unchanged.
    const Json::Value& facing = root["facing"];
    if (number(facing)) {
        camera.facing = facing.asInt();
    } else if (facing.isString()) {
        static const char* const names[] = {"FACE_UNDEFINED", "FACE_BACK", "FACE_FRONT"};
        for (int i = 0; i < 3; ++i) {
            if (facing.asString() == names[i])
                camera.facing = i;
        }
    }
    if (number(root["flip"]))
        camera.flip = root["flip"].asInt();
    return true;
}

// Uses the member names parseCamera reads, with facing as a number, so the text can be read back.
// Resolution is built by hand to keep its integers; makeVectorJSON writes doubles.
std::string cameraToJSON(const Camera& camera)
{
    Json::Value o(Json::objectValue);
    o["index"] = camera.index;
    o["friendlyName"] = std::string(camera.friendlyName);
    Json::Value resolution(Json::objectValue);
    resolution["x"] = camera.resolution.x;
    resolution["y"] = camera.resolution.y;
    o["resolution"] = resolution;
    o["fps"] = makeVectorJSON(camera.fps);
    o["downsample"] = camera.downsample;
    o["yuvPipeline"] = camera.yuvPipeline;
    o["facing"] = camera.facing;
    o["flip"] = camera.flip;
    return toJSON(o);
}

// New frames go behind those the animation already holds. The checks that return false come before
// the first push_back, so a refused text leaves the animation as it was.
bool parseCustomAnimation(const std::string& json, CustomAnimation& animation)
{
    Json::Value root;
    std::string errors;
    if (!parseText(json, root, errors)) {
        logError("Failed to parse Custom Animation structure from JSON (%s)", errors.c_str());
        return false;
    }
    if (!root.isObject() || !root.isMember("keyframes"))
        return false;
    const Json::Value& frames = root["keyframes"];
    // A null "keyframes" counts as an empty list: its size is 0, nothing is appended and the
    // result is true.
    if (!frames.isArray() && !frames.isNull())
        return false;
    // Index given to an element that lacks one of the four members. Such an element still yields a
    // frame, with no rotation and zero translation and scale: index 5 followed by {} gives frames
    // 5 and 5, and a leading {} gives 0.
    int lastIndex = 0;
    for (Json::ArrayIndex i = 0; i < frames.size(); ++i) {
        const Json::Value& f = frames[i];
        AnimationKeyFrame frame;
        frame.rotation.setNoRotation();
        frame.translation = Vector3d(0, 0, 0);
        frame.scale = Vector3d(0, 0, 0);
        frame.index = lastIndex;
        if (f.isObject() && f.isMember("index") && f.isMember("rotation") && f.isMember("translation") &&
            f.isMember("scale")) {
            frame.index = f["index"].asInt();
            // Accepts q1..q4 or x, y, z, w. An unusable value is logged and becomes (0, 0, 0, 1),
            // which is no rotation.
            Vector4d q = vector4dFromJSON(f["rotation"]);
            frame.rotation.setFromQuaternion(q);
            frame.translation = vector3dFromJSON(f["translation"]);
            frame.scale = vector3dFromJSON(f["scale"]);
        }
        lastIndex = frame.index;
        animation.keyframes.push_back(frame);
    }
    return true;
}

Json::Value customAnimationToJSON(const CustomAnimation& animation)
{
    Json::Value o(Json::objectValue);
    Json::Value frames(Json::arrayValue);
    for (unsigned long i = 0; i < animation.keyframes.size(); ++i) {
        const AnimationKeyFrame& k = animation.keyframes[i];
        Json::Value f(Json::objectValue);
        f["index"] = k.index;
        f["translation"] = makeVectorJSON(k.translation);
        // Written as x, y, z, w, the second form vector4dFromJSON accepts, so parseCustomAnimation
        // can read it back.
        f["rotation"] = rotationToJSON(k.rotation);
        f["scale"] = makeVectorJSON(k.scale);
        frames.append(f);
    }
    o["keyframes"] = frames;
    return o;
}

std::string formatTrackingValues(const TrackingValues& v)
{
    std::ostringstream os;
    // A decimal comma from the global locale would turn 1.5 into two arguments.
    os.imbue(std::locale::classic());
    // Significant digits, not decimals. A float 0.1 widened to double prints as
    // 0.1000000014901161.
    os.precision(16);
    const Vector4d q = v.rotation.getQuaternion();
    os << "new dorv.TrackingValues(" << noNaN(v.translation.x) << "," << noNaN(v.translation.y) << ","
       << noNaN(v.translation.z) << "," << noNaN(q.x) << "," << noNaN(q.y) << "," << noNaN(q.z) << "," << noNaN(q.w)
       << "," << static_cast<double>(v.quality) << "," << v.coordinateSystemID << ",";
    // Also decides below how the additional text is cut.
    const int type = tracking::sensorTypeFromString(std::string(v.sensor));
    switch (type) {
    case 1: os << "dorv.Tracking.MARKER"; break;
    case 3: case 10: case 25: case 26: os << "dorv.Tracking.MARKERLESS_2D"; break;
    case 4: os << "dorv.Tracking.GPS"; break;
    case 5: os << "dorv.Tracking.LLA_MARKER"; break;
    case 9: os << "dorv.Tracking.BARCODE_QR"; break;
    case 11: case 15: os << "dorv.Tracking.MARKERLESS_3D"; break;
    default: os << "dorv.Tracking.OTHER"; break;
    }
    os << ",";
    switch (static_cast<int>(v.state)) {
    case 0: os << "\"unknown\""; break;
    case 1: case 3: os << "dorv.Tracking.STATE_NOTTRACKING"; break;
    case 2: case 4: case 5: os << "dorv.Tracking.STATE_TRACKING"; break;
    case 6: os << "dorv.Tracking.STATE_INITIALIZED"; break;
    case 7: os << "dorv.Tracking.STATE_REGISTERED"; break;
    case 8:
        // The test runs in the page, so a library without this constant gets "unknown". The
        // conditional needs no brackets, as it binds tighter than the comma between arguments.
        os << "dorv.Tracking.STATE_INITIALIZATION_FAILED !== undefined ? dorv.Tracking.STATE_INITIALIZATION_FAILED : "
              "\"unknown\"";
        break;
    default: break;
    }
    os << ",";
    // One argument position serves two kinds: an LLA object when a coordinate is set, otherwise a
    // string.
    if (!v.llaCoordinate.isNull()) {
        os << formatLLA(v.llaCoordinate);
    } else {
        std::string text = v.additionalValues;
        if (type == 9) {
            // Drops everything up to the first "::", so "a::b::c" becomes "b::c"; text without the
            // separator stays whole.
            std::size_t sep = text.find("::");
            if (sep != std::string::npos)
                text = text.substr(sep + 2);
        }
        os << toScriptString(text);
    }
    os << "," << toScriptString(std::string(v.cosName)) << ")";
    return os.str();
}

}  // namespace dorv
}  // namespace trelvo
