#include "Tracking/Configuration/SensorParameterParser.h"

#include "Common/System/Logging.h"
#include "Common/Text/StringUtils.h"
#include "Common/Xml/Xml.h"

#include <map>
#include <sstream>

namespace trelvo {

namespace {

const char* const ORIENTATION_NAMES[] = {"regular", "upright", "gravity", "upright_relative", "gravity_relative",
                                         "fast"};
const int ORIENTATION_COUNT = 6;

// 0 when the text does not start with an int.
int parseInt(const std::string& text)
{
    std::istringstream in(text);
    int value = 0;
    if (!(in >> value))
        return 0;
    return value;
}

std::map<std::string, std::string> readParameters(xml::IXml& xml, const std::string& sensorPath,
                                                  const std::vector<std::string>& names)
{
    std::map<std::string, std::string> values;
    xml.getValues((sensorPath + "/Parameters").c_str(), names, values);
    return values;
}

}  // namespace

SensorParameterParser::SensorParameterParser(xml::IXml& document, const std::string& path)
    : xml(document), sensorPath(path)
{
}

SensorParameterParser::~SensorParameterParser() {}

int SensorParameterParser::getIntWithOlderName(const char* name, const char* olderName, int defaultValue) const
{
    const std::map<std::string, std::string> values = readParameters(xml, sensorPath, {name, olderName});
    const std::map<std::string, std::string>::const_iterator current = values.find(name);
    const std::map<std::string, std::string>::const_iterator older = values.find(olderName);
    if (current != values.end() && older != values.end())
        logError("Warning: <%s> and <%s> are used to parameterize this sensor. <%s> is an old specifier and was "
                 "replaced with <%s>. Use only <%s> toavoid ambiguity",
                 name, olderName, olderName, name, name);
    if (current != values.end())
        return parseInt(current->second);
    if (older != values.end())
        return parseInt(older->second);
    return defaultValue;
}

int SensorParameterParser::getMaxObjectsToDetectPerFrame(int defaultValue) const
{
    return getIntWithOlderName("MaxObjectsToDetectPerFrame", "MultipleReferenceImagesFast", defaultValue);
}

int SensorParameterParser::getMaxObjectsToTrackInParallel(int defaultValue) const
{
    return getIntWithOlderName("MaxObjectsToTrackInParallel", "MaxNumCosesForInit", defaultValue);
}

int SensorParameterParser::getFeatureOrientationAssignment() const
{
    std::map<std::string, std::string> values =
        readParameters(xml, sensorPath, {"FeatureOrientationAssignment", "FeatureDescriptorAlignment"});
    const std::string& assignment = values["FeatureOrientationAssignment"];
    if (!assignment.empty())
        return stringToFeatureOrientationAssignment(assignment);
    const std::string& alignment = values["FeatureDescriptorAlignment"];
    if (!alignment.empty())
        return stringToFeatureOrientationAssignment(alignment);
    return 0;
}

bool SensorParameterParser::getUseAttitudeForMotionPrediction(bool defaultValue) const
{
    const std::map<std::string, std::string> values =
        readParameters(xml, sensorPath, {"UseAttitudeForMotionPrediction"});
    const std::map<std::string, std::string>::const_iterator it = values.find("UseAttitudeForMotionPrediction");
    if (it == values.end())
        return defaultValue;
    return it->second == "true" || it->second == "1";
}

std::vector<std::string> SensorParameterParser::getSensorCOSPaths() const
{
    const int count = xml.getInt(("count(" + sensorPath + "/SensorCOS)").c_str());
    std::vector<std::string> paths;
    for (int i = 1; i <= count; ++i)
        paths.push_back(sensorPath + "/SensorCOS[" + std::to_string(i) + "]");
    return paths;
}

std::string SensorParameterParser::featureOrientationAssignmentToString(int mode)
{
    if (mode >= 0 && mode < ORIENTATION_COUNT)
        return ORIENTATION_NAMES[mode];
    logError("SensorParameterParser::featureOrientationAssignmentToString(): orientation type '%i' not defined.",
             mode);
    return ORIENTATION_NAMES[0];
}

int SensorParameterParser::stringToFeatureOrientationAssignment(const std::string& name)
{
    if (common::equalsNoCase(name, "strongest"))
        return 0;
    for (int mode = 0; mode < ORIENTATION_COUNT; ++mode) {
        if (common::equalsNoCase(name, ORIENTATION_NAMES[mode]))
            return mode;
    }
    logError("SensorParameterParser::stringToFeatureOrientationAssignment(): orientation type '%s' not defined.",
             name.c_str());
    return 0;
}

}  // namespace trelvo
