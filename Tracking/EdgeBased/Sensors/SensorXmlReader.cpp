/*
 * Turns configuration text into flags, enum indices and fuser values for the sensors that read
 * their settings through a SensorXmlReader. Text comparisons ignore the case of the input, and
 * fuser values absent from the XML keep what the caller put there.
 */
#include "Tracking/EdgeBased/Sensors/SensorXmlReader.h"

#include "Common/Text/StringUtils.h"

namespace trelvo {
namespace tracking {

// Appended to the sensor's prefix, it climbs two levels before descending to Connections; XPath
// positions start at 1, so COS[1] is the first.
const char* const FUSER_KEY = "/../../Connections/COS[1]/Fuser";

bool isTrueText(const std::string& text)
{
    const std::string lower = common::toLower(text);
    return lower == "true" || lower == "1";
}

bool isFalseText(const std::string& text, bool offWord)
{
    const std::string lower = common::toLower(text);
    return lower == "false" || lower == "0" || (offWord && lower == "off");
}

// Only the text is lowercased, so the names in the table must be lowercase to match. Unknown text
// returns 0, the same as the first name; only recognised tells them apart.
int32_t findEnumName(const std::string& text, const char* const* names, int32_t count, bool* recognised)
{
    const std::string lower = common::toLower(text);
    for (int32_t i = 0; i < count; ++i)
        if (lower == names[i]) {
            if (recognised) *recognised = true;
            return i;
        }
    if (recognised) *recognised = false;
    return 0;
}

// Each value is checked for existence first, so defaults set by the caller survive.
void readFuserParameters(const SensorXmlReader& r, FuserExportParameters& fuser)
{
    const std::string p = std::string(FUSER_KEY) + "/Parameters/";
    if (r.exists(p + "GravityAssistance")) fuser.gravityAssistance = r.integer(p + "GravityAssistance");
    if (r.exists(p + "KeepPoseForNumberOfFrames"))
        fuser.keepPoseForNumberOfFrames = r.integer(p + "KeepPoseForNumberOfFrames");
    if (r.exists(p + "ContinueLostTrackingWithOrientationSensor"))
        fuser.continueLostTrackingWithOrientationSensor = r.integer(p + "ContinueLostTrackingWithOrientationSensor");
    if (r.exists(p + "AlphaTranslation")) fuser.alphaTranslation = r.number(p + "AlphaTranslation");
    if (r.exists(p + "GammaTranslation")) fuser.gammaTranslation = r.number(p + "GammaTranslation");
    if (r.exists(p + "AlphaRotation")) fuser.alphaRotation = r.number(p + "AlphaRotation");
    if (r.exists(p + "GammaRotation")) fuser.gammaRotation = r.number(p + "GammaRotation");
}

}  // namespace tracking
}  // namespace trelvo
