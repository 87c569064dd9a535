#include "Tracking/Configuration/TrackingConfigurationKeywords.h"

#include "Common/System/Logging.h"
#include "Common/Text/StringUtils.h"
#include "Tracking/Configuration/TrackingConfigurationPresets.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <sstream>
#include <type_traits>

namespace trelvo {
namespace tracking {

namespace {

bool equalsKeyword(const std::string& text, const char* keyword)
{
    return common::compareNoCase(text, keyword) == 0;
}

// The text behind the first occurrence of option, or false without it.
bool findOption(const std::string& text, const std::string& option, std::string& value)
{
    std::string::size_type pos = text.find(option);
    if (pos == std::string::npos)
        return false;
    value = text.substr(pos + option.size());
    return true;
}

// Reads a number the way stream extraction does; value stays when none can be read.
template <class T>
void readNumber(const std::string& text, T& value)
{
    std::istringstream is(text);
    T parsed{};
    if (is >> parsed)
        value = parsed;
}

// The options of the MARKER keyword; a value ends at a blank, a comma, the
// end of the text or the next option ("MARKERID=3SIZE=60" reads ID 3).
const char* const kMarkerOptions[] = {"ID=", "SIZE=", "THRESHOLD=", "ROBUST"};

// The value text of an option found by findOption: leading white space
// skipped, then everything up to the value's end.
std::string markerOptionValue(const std::string& rest)
{
    std::string::size_type begin = 0;
    while (begin < rest.size() && std::isspace(static_cast<unsigned char>(rest[begin])))
        ++begin;
    std::string::size_type end = begin;
    while (end < rest.size()) {
        const char c = rest[end];
        // A comma between digits is a decimal comma ("SIZE=60,5"): part of the
        // value, so that it is refused rather than read as 60.
        const bool decimalComma = c == ',' && end > begin &&
                                  std::isdigit(static_cast<unsigned char>(rest[end - 1])) &&
                                  end + 1 < rest.size() && std::isdigit(static_cast<unsigned char>(rest[end + 1]));
        if ((c == ',' && !decimalComma) || std::isspace(static_cast<unsigned char>(c)))
            break;
        bool optionStarts = false;
        for (const char* option : kMarkerOptions)
            optionStarts = optionStarts || rest.compare(end, std::strlen(option), option) == 0;
        if (optionStarts && end > begin)
            break;
        ++end;
    }
    return rest.substr(begin, end - begin);
}

// The whole value text as a number; false when it is none or has anything
// behind the number.
template <class T>
bool parseWholeNumber(const std::string& value, T& number)
{
    const char* first = value.data();
    const char* last = value.data() + value.size();
    if (first != last && *first == '+') {
        ++first;
        if (first != last && (*first == '+' || *first == '-'))
            return false;
    }
    if (first == last)
        return false;
    T parsed{};
    const std::from_chars_result result = std::from_chars(first, last, parsed);
    if (result.ec != std::errc() || result.ptr != last)
        return false;
    if constexpr (std::is_floating_point<T>::value) {
        if (!std::isfinite(parsed))
            return false;
    }
    number = parsed;
    return true;
}

std::string markerConfiguration(const std::string& text)
{
    std::string idText;
    std::string sizeText;
    std::string thresholdText;
    const bool hasID = findOption(text, "ID=", idText);
    const bool hasSize = findOption(text, "SIZE=", sizeText);
    const bool hasThreshold = findOption(text, "THRESHOLD=", thresholdText);
    if (!hasID || !hasSize) {
        logError("Error creating ID marker configuration, parameters are missing %s", text.c_str());
        return std::string();
    }
    const bool robust = text.find("ROBUST") != std::string::npos;

    idText = markerOptionValue(idText);
    int markerID = 0;
    if (!parseWholeNumber(idText, markerID)) {
        logError("Failed to parse marker ID \"%s\" (a whole number from 1 to 512)", idText.c_str());
        return std::string();
    }
    sizeText = markerOptionValue(sizeText);
    double size = 0.0;
    if (!parseWholeNumber(sizeText, size)) {
        logError("Failed to parse marker size \"%s\" (millimetres, such as 60 or 60.5)", sizeText.c_str());
        return std::string();
    }
    int threshold = 110;
    if (hasThreshold) {
        thresholdText = markerOptionValue(thresholdText);
        if (!parseWholeNumber(thresholdText, threshold)) {
            logError("Failed to parse marker threshold \"%s\" (a whole number from 0 to 255)",
                     thresholdText.c_str());
            return std::string();
        }
    }
    return createIDMarkerConfiguration(static_cast<unsigned int>(markerID), static_cast<float>(size), robust,
                                       static_cast<unsigned int>(threshold));
}

std::string gpsOriginConfiguration(const std::string& text)
{
    std::string latitudeText;
    std::string longitudeText;
    if (!findOption(text, "LAT=", latitudeText) || !findOption(text, "LONG=", longitudeText))
        return std::string();
    double latitude = 0.0;
    double longitude = 0.0;
    readNumber(latitudeText, latitude);
    readNumber(longitudeText, longitude);
    return createGPSOriginConfiguration(latitude, longitude);
}

std::string instant3DConfiguration(const std::string& text)
{
    std::string value;
    const bool gravity = text.find("GRAVITY") != std::string::npos;
    float angle = -1.0f;
    if (findOption(text, "ANGLE=", value))
        readNumber(value, angle);
    bool drawFeatures = true;
    if (findOption(text, "DRAWFEATURES=", value) && common::equalsNoCase(value.substr(0, 5), "false"))
        drawFeatures = false;
    bool returnPose = false;
    if (findOption(text, "RETURNPOSEDURINGINITIALIZATION=", value) && common::equalsNoCase(value.substr(0, 4), "true"))
        returnPose = true;
    const bool egomotion = text.find("EGOMOTION") != std::string::npos;

    if (text.find("SDK5") == std::string::npos) {
        if (angle < 0.f)
            angle = 0.f;
        return createSLAMConfiguration(Path(), gravity, angle, false, false, drawFeatures, false, std::string(),
                                       "Map3D", false);
    }
    if (angle < 0.f)
        angle = 8.0f;
    return createStereoInitializationConfiguration(angle, gravity, 100000, drawFeatures, returnPose, egomotion);
}

}  // namespace

std::string trackingConfigurationFromKeyword(const std::string& keywordText)
{
    // Trailing white space ("QRCODE ") belongs to no keyword.
    std::string text = keywordText;
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.pop_back();
    if (equalsKeyword(text, "DUMMY"))
        return PRESET_DUMMY;
    if (common::startsWith(text, "MARKER", false))
        return markerConfiguration(text);
    if (equalsKeyword(text, "GPS"))
        return PRESET_GPS;
    if (common::startsWith(text, "GPS_WITH_ORIGIN", false))
        return gpsOriginConfiguration(text);
    if (equalsKeyword(text, "ORIENTATION"))
        return PRESET_ORIENTATION;
    if (equalsKeyword(text, "ORIENTATION_FUSION"))
        return PRESET_ORIENTATION_FUSION;
    if (equalsKeyword(text, "ORIENTATION_FLOOR"))
        return PRESET_ORIENTATION_FLOOR;
    if (equalsKeyword(text, "LLA"))
        return PRESET_LLA;
    if (equalsKeyword(text, "CODE"))
        return PRESET_CODE;
    if (equalsKeyword(text, "QRCODE"))
        return PRESET_QRCODE;
    if (equalsKeyword(text, "ZUDAZAROVU"))
        return PRESET_ZUDAZAROVU;
    if (equalsKeyword(text, "INSTANT_2D"))
        return PRESET_INSTANT_2D;
    if (equalsKeyword(text, "INSTANT_2D_GRAVITY"))
        return PRESET_INSTANT_2D_GRAVITY;
    if (equalsKeyword(text, "INSTANT_2D_GRAVITY_EXTRAPOLATED"))
        return PRESET_INSTANT_2D_GRAVITY_EXTRAPOLATED;
    if (equalsKeyword(text, "INSTANT_2D_GRAVITY_SLAM"))
        return PRESET_INSTANT_2D_GRAVITY_SLAM;
    if (equalsKeyword(text, "INSTANT_2D_GRAVITY_SLAM_EXTRAPOLATED"))
        return PRESET_INSTANT_2D_GRAVITY_SLAM_EXTRAPOLATED;
    if (common::startsWith(text, "INSTANT_3D", true))
        return instant3DConfiguration(text);
    if (equalsKeyword(text, "FACE"))
        return PRESET_FACE;
    return std::string();
}

}  // namespace tracking
}  // namespace trelvo
