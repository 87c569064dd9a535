/*
 * Converts both ways between script-side text and SDK values. Incoming calls pass through
 * parseCallParameters, whose map the prefix-based readers then search by name; a component that is
 * missing or unreadable there leaves its output untouched. JSON vector readers instead log an
 * error and return a fallback vector. In the other direction, values become JSON objects, which
 * toJSON turns into text, or constructor expressions for the page. Nothing is kept between calls,
 * but toJSON switches the process's numeric locale while it writes.
 */
#include "World/DORV/DORVValueTexts.h"

#include "Common/System/Logging.h"
#include "Common/Text/StringUtils.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <locale>
#include <sstream>

namespace trelvo {
namespace dorv {

namespace {

// Where the obsolete-camera-type warning points readers.
const char* const kChangelogAddress = "https://developer.trelvo.com/sdk/changelog";

bool readFloat(const ParameterMap& map, const std::string& key, float& out)
{
    ParameterMap::const_iterator it = map.find(key);
    if (it == map.end())
        return false;
    float value = 0;
    // Reads a leading number and ignores what follows, so "1.5px" gives 1.5. The local variable
    // keeps out unchanged when nothing reads.
    if (std::sscanf(it->second.c_str(), "%f", &value) != 1)
        return false;
    out = value;
    return true;
}

bool readInt(const ParameterMap& map, const std::string& key, int& out)
{
    ParameterMap::const_iterator it = map.find(key);
    if (it == map.end())
        return false;
    int value = 0;
    // Stops at the first character that is no digit, so "3.9" gives 3.
    if (std::sscanf(it->second.c_str(), "%d", &value) != 1)
        return false;
    out = value;
    return true;
}

bool isNumber(const Json::Value& v) { return v.isNumeric() || v.isBool(); }

std::string styled(const Json::Value& value) { return value.toStyledString(); }

float noNaN(float v) { return std::isnan(v) ? 0.0f : v; }

// Returns the stream so that output can be chained. The classic locale keeps decimal commas and
// digit grouping out of the argument lists.
std::ostringstream& classic(std::ostringstream& os)
{
    os.imbue(std::locale::classic());
    return os;
}

}  // namespace

ParameterMap parseCallParameters(const std::string& url)
{
    ParameterMap map;
    const std::size_t q = url.find('?');
    if (q == std::string::npos)
        return map;
    const char* const text = url.data();
    const std::size_t size = url.size();
    std::size_t at = q + 1;
    // Equality admits one last empty round for a URL ending in "?" or "&"; it yields a single
    // empty piece and stores nothing. After the last pair, at becomes size + 1 and ends the loop.
    while (at <= size) {
        std::size_t end = url.find('&', at);
        if (end == std::string::npos)
            end = size;
        // The pieces between "=" signs, empty ones dropped but for the last.
        std::size_t begins[3];
        std::size_t ends[3];
        int parts = 0;
        std::size_t start = at;
        // Exactly two pieces make a pair. "a=b" and "a==b" both give a and b, and "a=" gives a
        // with an empty value because the piece at the end is kept. "=b" has one piece and "a=b=c"
        // three, so both are dropped; an "=" within a value has to arrive percent-encoded.
        for (std::size_t i = at; i <= end && parts <= 2; ++i) {
            if (i < end && text[i] != '=')
                continue;
            if (i > start || i == end) {
                if (parts < 3) {
                    begins[parts] = start;
                    ends[parts] = i;
                }
                ++parts;
            }
            start = i + 1;
        }
        if (parts == 2 && ends[0] > begins[0]) {
            std::string key(text + begins[0], ends[0] - begins[0]);
            // Only ASCII letters change, whatever the locale. Lookups therefore need lower-case
            // names, including the prefixes passed to the readers below. The key itself is not
            // percent-decoded.
            for (char& c : key)
                if (c >= 'A' && c <= 'Z')
                    c = static_cast<char>(c - 'A' + 'a');
            // One byte more than the raw text, so the decoder has a writable byte even for an
            // empty value; resize then cuts the string to the length it returns.
            std::string value(ends[1] - begins[1] + 1, '\0');
            value.resize(common::percentDecode(&value[0], text + begins[1], ends[1] - begins[1]));
            map[std::move(key)] = std::move(value);
        }
        at = end + 1;
    }
    return map;
}

unsigned long parseUnsigned(const std::string& text)
{
    std::istringstream is(text);
    unsigned long value = 0;
    // Trailing text is ignored, so "12ab" gives 12. A number too large for the type fails the
    // extraction and gives 0, not the maximum the stream stores.
    if (!(is >> value))
        return 0;
    return value;
}

bool parseQuaternionParameters(const ParameterMap& map, float& q1, float& q2, float& q3, float& q4)
{
    // Stops at the first failure: with q3 missing, q1 and q2 are already written and q4 is
    // untouched. Use the four values only after true.
    return readFloat(map, "q1", q1) && readFloat(map, "q2", q2) && readFloat(map, "q3", q3) &&
           readFloat(map, "q4", q4);
}

bool parseFloatParameters(const ParameterMap& map, const std::string& prefix, float& x, float& y)
{
    return readFloat(map, prefix + "x", x) && readFloat(map, prefix + "y", y);
}

bool parseFloatParameters(const ParameterMap& map, const std::string& prefix, float& x, float& y, float& z)
{
    // Builds on the two-component overload, so z is looked up only once x and y have been read.
    return parseFloatParameters(map, prefix, x, y) && readFloat(map, prefix + "z", z);
}

bool parseFloatParameters(const ParameterMap& map, const std::string& prefix, float& x, float& y, float& z,
                          float& w)
{
    return parseFloatParameters(map, prefix, x, y, z) && readFloat(map, prefix + "w", w);
}

bool parseInt2Parameters(const ParameterMap& map, const std::string& prefix, int& x, int& y)
{
    return readInt(map, prefix + "x", x) && readInt(map, prefix + "y", y);
}

// Suits partial updates: fill x, y and z with current values first, since absent components keep
// them. A map with only y gives true; one with none of the three gives false.
bool parseVector3Parameters(const ParameterMap& map, const std::string& prefix, float& x, float& y, float& z)
{
    bool result = false;
    float* targets[3] = {&x, &y, &z};
    const char* names[3] = {"x", "y", "z"};
    for (int i = 0; i < 3; ++i) {
        if (map.count(prefix + names[i]))
            result = readFloat(map, prefix + names[i], *targets[i]);
    }
    return result;
}

bool readVector3FromMap(const ParameterMap& map, const std::string& key, float& x, float& y, float& z)
{
    return readFloat(map, key + "x", x) && readFloat(map, key + "y", y) && readFloat(map, key + "z", z);
}

bool parseAnimationType(const std::string& text, int& type)
{
    // The position in this table is the resulting value, "EAT_CUSTOM_ONLY" giving 2, so the order
    // matters. The comparison is exact, including case.
    static const char* const names[] = {"EAT_ALL", "EAT_MODEL_ONLY", "EAT_CUSTOM_ONLY"};
    for (int i = 0; i < 3; ++i) {
        if (text == names[i]) {
            type = i;
            return true;
        }
    }
    logError("Invalid animation type: %s", text.c_str());
    return false;
}

bool parseCameraFacing(const std::string& text, int& facing)
{
    // Holds the same names in the same order as the table in parseCamera; change both together.
    // "FACE_UNDEFINED" is a valid name and gives 0 with true.
    static const char* const names[] = {"FACE_UNDEFINED", "FACE_BACK", "FACE_FRONT"};
    for (int i = 0; i < 3; ++i) {
        if (text == names[i]) {
            facing = i;
            return true;
        }
    }
    logError("Invalid camera facing string: %s", text.c_str());
    return false;
}

bool parseCameraType(const std::string& input, ECAMERA_TYPE& type)
{
    std::string text = input;
    common::trim(text);
    // Blank text fails without a log entry, unlike the unknown values that reach the end.
    if (text.empty())
        return false;
    // The first letter selects the reading: names start with "E", and other text is tried as a
    // number.
    if (text[0] == 'E') {
        static const struct {
            const char* name;
            ECAMERA_TYPE value;
        } names[] = {{"ECT_TRACKING", ECT_TRACKING},
                     {"ECT_RENDERING_MONO", ECT_RENDERING_MONO},
                     {"ECT_RENDERING_STEREO_LEFT", ECT_RENDERING_STEREO_LEFT},
                     {"ECT_RENDERING_STEREO_RIGHT", ECT_RENDERING_STEREO_RIGHT},
                     {"ECT_ALL", ECT_ALL}};
        for (const auto& n : names) {
            if (text == n.name) {
                type = n.value;
                return true;
            }
        }
    } else {
        std::istringstream is(text);
        int number = 0;
        if (is >> number) {
            // Rows pair the old number with the value it now stands for: 2 becomes 4 and 6 becomes
            // 2. Casting the number directly would pick a different type. A number outside the
            // first column, such as 8, ends in the error below.
            static const int obsolete[][2] = {{1, 1}, {2, 4}, {4, 8}, {6, 2}, {255, 255}};
            for (const auto& o : obsolete) {
                if (number == o[0]) {
                    logWarning("Using numbers for camera type in DORV is obsolete. Also, "
                               "dorv.CameraType.{RENDERING,RENDERING_LEFT,RENDERING_RIGHT} are obsolete. Please "
                               "update to the latest DORV bridge (DORV level 17 or newer, from SDK 6.0 or newer) "
                               "and use the constants "
                               "dorv.CameraType.{RENDERING_MONO,RENDERING_STEREO_LEFT,RENDERING_STEREO_RIGHT}. "
                               "Please also check breaking changes in the changelog of SDK 6.0 (%s).",
                               kChangelogAddress);
                    type = static_cast<ECAMERA_TYPE>(o[1]);
                    return true;
                }
            }
        }
    }
    logError("Unsupported/invalid dorv.CameraType value (%s)", text.c_str());
    return false;
}

Vector2di vector2diFromJSON(const Json::Value& v)
{
    // An absent member reads as null and fails isNumber. Fractions are cut off, so 1.9 becomes 1.
    if (v.isObject() && isNumber(v["x"]) && isNumber(v["y"]))
        return Vector2di(v["x"].asInt(), v["y"].asInt());
    logError("Failed to parse representation of dorv.Vector2D (%s)", styled(v).c_str());
    // The caller gets the same result for a failure as for a real zero pair; only the log tells
    // them apart.
    return Vector2di(0, 0);
}

Vector2d vector2dFromJSON(const Json::Value& v)
{
    if (v.isObject() && isNumber(v["x"]) && isNumber(v["y"]))
        return Vector2d(v["x"].asFloat(), v["y"].asFloat());
    logError("Failed to parse representation of dorv.Vector2D (%s)", styled(v).c_str());
    return Vector2d(0, 0);
}

Vector3d vector3dFromJSON(const Json::Value& v)
{
    if (v.isObject() && isNumber(v["x"]) && isNumber(v["y"]) && isNumber(v["z"]))
        return Vector3d(v["x"].asFloat(), v["y"].asFloat(), v["z"].asFloat());
    logError("Failed to parse representation of dorv.Vector3D (%s)", styled(v).c_str());
    return Vector3d(0, 0, 0);
}

Vector4d vector4dFromJSON(const Json::Value& v)
{
    // Tried first, so q1..q4 win if an object has both sets of names. They map to x, y, z and w in
    // that order.
    if (v.isObject() && isNumber(v["q1"]) && isNumber(v["q2"]) && isNumber(v["q3"]) && isNumber(v["q4"]))
        return Vector4d(v["q1"].asFloat(), v["q2"].asFloat(), v["q3"].asFloat(), v["q4"].asFloat());
    if (v.isObject() && isNumber(v["x"]) && isNumber(v["y"]) && isNumber(v["z"]) && isNumber(v["w"]))
        return Vector4d(v["x"].asFloat(), v["y"].asFloat(), v["z"].asFloat(), v["w"].asFloat());
    logError("Failed to parse representation of dorv.Vector4D (%s)", styled(v).c_str());
    // The quaternion for no rotation, so it can be passed on to a Rotation, as
    // parseCustomAnimation does.
    return Vector4d(0, 0, 0, 1);
}

Json::Value makeVectorJSON(const Vector2d& v)
{
    Json::Value o(Json::objectValue);
    o["x"] = static_cast<double>(v.x);
    o["y"] = static_cast<double>(v.y);
    return o;
}

Json::Value makeVectorJSON(const Vector3d& v)
{
    Json::Value o(Json::objectValue);
    o["x"] = static_cast<double>(v.x);
    o["y"] = static_cast<double>(v.y);
    o["z"] = static_cast<double>(v.z);
    return o;
}

// Names the members q1..q4, whereas rotationToJSON uses x, y, z, w; vector4dFromJSON reads either.
Json::Value makeVectorJSON(const Vector4d& q)
{
    Json::Value o(Json::objectValue);
    o["q1"] = static_cast<double>(q.x);
    o["q2"] = static_cast<double>(q.y);
    o["q3"] = static_cast<double>(q.z);
    o["q4"] = static_cast<double>(q.w);
    return o;
}

Json::Value makeVectorJSON(double lat, double lng, double alt, double acc)
{
    Json::Value o(Json::objectValue);
    o["lat"] = lat;
    o["lng"] = lng;
    o["alt"] = alt;
    o["acc"] = acc;
    return o;
}

Json::Value rotationToJSON(const Rotation& rotation)
{
    Vector4d q = rotation.getQuaternion();
    Json::Value o(Json::objectValue);
    o["x"] = static_cast<double>(q.x);
    o["y"] = static_cast<double>(q.y);
    o["z"] = static_cast<double>(q.z);
    o["w"] = static_cast<double>(q.w);
    return o;
}

std::string toJSON(const Json::Value& value)
{
    const char* current = std::setlocale(LC_NUMERIC, nullptr);
    // Copied because a later setlocale call may overwrite the text behind the returned pointer.
    std::string saved = current ? current : "C";
    std::setlocale(LC_NUMERIC, "C");
    Json::StreamWriterBuilder builder;
    // An empty indentation makes jsoncpp write everything on one line.
    builder["indentation"] = "";
    std::string text = Json::writeString(builder, value);
    // The numeric locale belongs to the whole process, so it is put back as soon as the text is
    // written.
    std::setlocale(LC_NUMERIC, saved.c_str());
    while (!text.empty() && text[text.size() - 1] == '\n')
        text.erase(text.size() - 1);
    return text;
}

std::string formatVector2D(const Vector2d& v)
{
    std::ostringstream os;
    // Prints with the stream's default of six significant digits: 0.1234567 becomes 0.123457.
    classic(os) << "new dorv.Vector2D(" << noNaN(v.x) << "," << noNaN(v.y) << ")";
    return os.str();
}

std::string formatVector3D(const Vector3d& v)
{
    std::ostringstream os;
    classic(os) << "new dorv.Vector3D(" << noNaN(v.x) << "," << noNaN(v.y) << "," << noNaN(v.z) << ")";
    return os.str();
}

std::string formatRotation(const Rotation& rotation)
{
    Vector4d q = rotation.getQuaternion();
    std::ostringstream os;
    classic(os) << "new dorv.Rotation(" << q.x << "," << q.y << "," << q.z << "," << q.w << ")";
    return os.str();
}

std::string formatLLA(double latitude, double longitude, double altitude, double accuracy)
{
    // The coarser the accuracy, the fewer digits are printed. For latitude 48.137154, an accuracy
    // of 5 selects 5 and prints 48.137154; an accuracy of 500 selects 3 and prints 48.1372.
    int digits = 3;
    if (accuracy <= 1)
        digits = 12;
    else if (accuracy <= 10)
        digits = 5;
    else if (accuracy <= 100)
        digits = 4;
    std::ostringstream os;
    classic(os) << "new dorv.LLA(";
    const double values[3] = {latitude, longitude, altitude};
    for (int i = 0; i < 3; ++i) {
        // Zero is handled apart because log10(0) is minus infinity, which has no int value. fabs
        // admits southern and western coordinates.
        int integerPart = values[i] == 0 ? 0 : static_cast<int>(std::log10(std::fabs(values[i])));
        // Stream precision counts significant digits, so the integer part's size is added:
        // 48.137154 has log10 of about 1.68, cut to 1, and 1 + 5 + 2 gives 8 digits.
        int precision = integerPart + digits + 2;
        // Tiny values can push the sum below 1: 3e-9 with 3 digits gives -8 + 3 + 2 = -3, raised
        // to 1.
        os.precision(precision < 1 ? 1 : precision);
        os << values[i] << ",";
    }
    // Back to the default, or the accuracy would be printed with the altitude's precision.
    os.precision(6);
    os << accuracy << ")";
    return os.str();
}

std::string formatLLA(const LLACoordinate& l)
{
    return formatLLA(l.latitude, l.longitude, l.altitude, l.accuracy);
}

std::string formatMovieTextureStatus(int status, float position)
{
    std::ostringstream os;
    classic(os) << "new dorv.MovieTextureStatus(" << status << ",";
    // Five significant digits, so 12.34567 prints as 12.346; the integer status is unaffected by
    // precision.
    os.precision(5);
    os << position << ")";
    return os.str();
}

std::string scriptSafeJSON(const std::string& json)
{
    std::string out;
    out.reserve(json.size());
    for (std::size_t i = 0; i < json.size(); ++i) {
        const char c = json[i];
        // "\/" reads as a plain "/" in JSON and script strings, so the value stays the same while
        // the text no longer contains "</".
        if (c == '<' && i + 1 < json.size() && json[i + 1] == '/') {
            out += "<\\/";
            ++i;
        } else if (c == '\xE2' && i + 2 < json.size() && json[i + 1] == '\x80' &&
                   (json[i + 2] == '\xA8' || json[i + 2] == '\xA9')) {
            out += json[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
            // Together with the loop's own step this passes all three bytes.
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

std::string toScriptString(const std::string& text)
{
    std::string literal;
    common::toJSONString(text, literal);
    // Has to follow the JSON escaping; done before it, the backslashes added here would themselves
    // be escaped and show up in the value.
    return scriptSafeJSON(literal);
}

}  // namespace dorv
}  // namespace trelvo
