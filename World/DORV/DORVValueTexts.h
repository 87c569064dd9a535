#ifndef TRELVO_WORLD_DORV_DORVVALUETEXTS_H
#define TRELVO_WORLD_DORV_DORVVALUETEXTS_H

// Values between the SDK and a scene script: call parameters, JSON and the
// script texts that construct dorv.* values in the page. Stateless.

#include <trelvo/GeometryTypes.h>
#include <trelvo/Rotation.h>
#include <trelvo/TrelvoTypes.h>
#include <trelvo/Vectors.h>

#include <json/json.h>

#include <map>
#include <string>

namespace trelvo {
namespace dorv {

typedef std::map<std::string, std::string> ParameterMap;

// The key=value pairs after the first "?" of a call URL; keys lower-cased,
// values URL-decoded, a later key replaces an earlier one.
ParameterMap parseCallParameters(const std::string& url);
// Stream extraction of an unsigned long; 0 when nothing reads.
unsigned long parseUnsigned(const std::string& text);

// "%f" reads of q1..q4; false at the first missing or unreadable entry.
bool parseQuaternionParameters(const ParameterMap& map, float& q1, float& q2, float& q3, float& q4);
// prefix+"x", "y"[, "z"[, "w"]]: all must exist and read.
bool parseFloatParameters(const ParameterMap& map, const std::string& prefix, float& x, float& y);
bool parseFloatParameters(const ParameterMap& map, const std::string& prefix, float& x, float& y, float& z);
bool parseFloatParameters(const ParameterMap& map, const std::string& prefix, float& x, float& y, float& z,
                          float& w);
bool parseInt2Parameters(const ParameterMap& map, const std::string& prefix, int& x, int& y);
// Each present component is read; the result is that of the last present one.
bool parseVector3Parameters(const ParameterMap& map, const std::string& prefix, float& x, float& y, float& z);
// key+"x", key+"y", key+"z" in order; stops (false) at the first missing or
// unreadable one, components read before stay written.
bool readVector3FromMap(const ParameterMap& map, const std::string& key, float& x, float& y, float& z);

bool parseAnimationType(const std::string& text, int& type);
bool parseCameraFacing(const std::string& text, int& facing);
bool parseCameraType(const std::string& text, ECAMERA_TYPE& type);

Vector2di vector2diFromJSON(const Json::Value& value);
Vector2d vector2dFromJSON(const Json::Value& value);
Vector3d vector3dFromJSON(const Json::Value& value);
Vector4d vector4dFromJSON(const Json::Value& value);

Json::Value makeVectorJSON(const Vector2d& v);
Json::Value makeVectorJSON(const Vector3d& v);
Json::Value makeVectorJSON(const Vector4d& q);
Json::Value makeVectorJSON(double lat, double lng, double alt, double acc);
Json::Value rotationToJSON(const Rotation& rotation);

// Reads JSON text (comments not kept); with wholeText nothing may follow the value.
bool parseJSONText(const std::string& text, Json::Value& root, std::string* errors, bool wholeText = false);

// Compact text, numbers with "." whatever the numeric locale, no line end.
std::string toJSON(const Json::Value& value);

// Updates the camera from camera JSON (members present and well-formed
// only); false for text that is not a JSON object.
bool parseCamera(const std::string& json, Camera& camera);
std::string cameraToJSON(const Camera& camera);
// Appends one key frame per element of "keyframes"; false when the text does
// not parse or "keyframes" is missing or not an array.
bool parseCustomAnimation(const std::string& json, CustomAnimation& animation);
Json::Value customAnimationToJSON(const CustomAnimation& animation);

std::string formatVector2D(const Vector2d& v);
std::string formatVector3D(const Vector3d& v);
std::string formatRotation(const Rotation& rotation);
std::string formatLLA(double latitude, double longitude, double altitude, double accuracy);
std::string formatLLA(const LLACoordinate& location);
std::string formatMovieTextureStatus(int status, float position);
std::string formatTrackingValues(const TrackingValues& values);

// A text as a string literal of the page's script: JSON-escaped, with "</"
// and the two Unicode line separators escaped as well, so that no text can
// end the literal or the script element around it.
std::string toScriptString(const std::string& text);
// The same escapes over JSON text (they only occur inside its strings).
std::string scriptSafeJSON(const std::string& json);

}  // namespace dorv
}  // namespace trelvo

#endif
