/*
 * Reads SLAM settings from XML in one of two layouts, chosen by the sensor's Version attribute.
 * validate refuses unsupported versions and initialisation types, while parse fills the settings
 * of one coordinate system. Layout 2 takes them from the coordinate system's own section; layout 1
 * reads the sensor's section first and lets the coordinate system override it. Numbers and flags
 * that the file does not give keep the value they had, so defaults have to be in place before
 * parse is called.
 */
#include "Tracking/SLAM/Sensors/SLAMConfiguration.h"

#include <cstddef>

#include "Common/System/Logging.h"
#include "Common/Text/StringUtils.h"
#include "Common/Xml/Xml.h"
#include "Tracking/Configuration/SensorCOSParameterParser.h"
#include "Tracking/Configuration/SensorParameterParser.h"

namespace trelvo {
namespace tracking {

namespace {

// Texts read through here match regardless of case. Layout 1 reads several flags with getString
// instead, where case counts.
std::string lowerText(xml::IXml& xml, const std::string& xpath)
{
    return common::toLower(xml.getString(xpath.c_str()));
}

// The number at prefix + path replaces the value when it is above the floor.
void takeIfAbove(xml::IXml& xml, const std::string& prefix, const char* path, float& value, float floor = 0.f)
{
    // The test is strict, so an entry that reads as 0, or as the floor itself, leaves the current
    // value alone.
    const float read = xml.getFloat(prefix, path);
    if (read > floor)
        value = read;
}

// With the floor of 1 that parseSensorV1 passes for MinNumberOfObservations, 1 is ignored and 2 is
// taken; parseCosV1 keeps the floor of 0 and accepts 1.
void takeIfAbove(xml::IXml& xml, const std::string& prefix, const char* path, int& value, int floor = 0)
{
    const int read = xml.getInt(prefix, path);
    if (read > floor)
        value = read;
}

// For these types parseCosV1 forces learning on, even against the file.
bool isLearningType(const std::string& type)
{
    return type == "baseline" || type == "rgbd" || type == "markerless2d";
}

// The initialisation types each layout knows, in the order the refusal lists them.
const char* const kLayout1Types[] = {"baseline", "extern", "image", "markerless2d", "rgbd"};
// Entries have to be lower case, as they are compared with lower-cased text. "none" is in neither
// list, and validate relies on that.
const char* const kLayout2Types[] = {"baseline", "image", "map", "rgbd"};

// N is deduced from the array, so a name added to a list is checked and reported without another
// change.
template <std::size_t N>
bool isOneOf(const std::string& type, const char* const (&known)[N])
{
    for (const char* name : known)
        if (type == name)
            return true;
    return false;
}

// For kLayout2Types this gives "baseline, image, map, rgbd".
template <std::size_t N>
std::string listOf(const char* const (&known)[N])
{
    std::string list;
    for (const char* name : known)
        list += (list.empty() ? "" : ", ") + std::string(name);
    return list;
}

}  // namespace

void SLAMCosConfiguration::setDefaults()
{
    name.clear();
    // Stays "none" in layout 1 when there are several coordinate systems and neither a reference
    // image nor a map sets a type.
    initializationType = "none";
    referenceImagePath = Path();
    referenceImageXPath.clear();
    referenceImage.reset();
    referenceImageWidthMM = 0.f;
    referenceImageHeightMM = 0.f;
    initializationSimilarityThreshold = 0.7f;
    coordinateSystemOrigin = "dominantplane";
    drawFeaturesDuringInitialization = true;
    baselineMinTriangulationAngle = 5.f;
    mapPath = Path();
    learningEnabled = true;
    minNumberOfObservations = 3;
    minTriangulationAngle = 5.f;
    learningSimilarityThreshold = 0.8f;
    maxNumberOfFeaturesToLearn = 200;
    alignZAxisWithGravity = false;
    useAttitudeForMotionPrediction = false;
    trackingSimilarityThreshold = 0.7f;
    maximumReprojectionError = 2.5f;
    drawFeatures = false;
    maxNumberOfFeaturesToTrack = 400;
    maxNumberOfFeaturesToRelocate = 300;
}

SLAMConfiguration::SLAMConfiguration()
{
    resetTrackingParameters();
    defaults.setDefaults();
}

void SLAMConfiguration::resetTrackingParameters()
{
    maxObjectsToDetectPerFrame = 2;
    maxObjectsToTrackInParallel = 5;
    cosPaths.clear();
}

// Accepts exactly "true" or "false" in lower case. Other text, including none, returns false and
// leaves the value unchanged, so parseCosV2 can ignore the result and keep its default.
bool SLAMConfiguration::parseBool(const std::string& text, bool& value)
{
    if (text == "true") {
        value = true;
        return true;
    }
    if (text == "false") {
        value = false;
        return true;
    }
    return false;
}

// A version that reads as 0 counts as layout 1.
int SLAMConfiguration::readVersion(xml::IXml& xml, const std::string& sensorPath)
{
    const int version = xml.getInt(sensorPath, "/@Version");
    return version == 0 ? 1 : version;
}

void SLAMConfiguration::getTrackingParameters(TrackingParameters& parameters) const
{
    parameters.maxObjectsToDetectPerFrame = maxObjectsToDetectPerFrame;
    parameters.maxObjectsToTrackInParallel = maxObjectsToTrackInParallel;
    parameters.cosPaths = cosPaths;
}

// Limits are written only when above 0, so the parameters need starting values such as those from
// getTrackingParameters: with 2 and 5, a file that sets only the first to 4 gives 4 and 5. The
// paths are replaced as a whole.
bool SLAMConfiguration::parseObjectLimits(xml::IXml& xml, const std::string& sensorPath,
                                          TrackingParameters& parameters)
{
    const std::string limits = sensorPath + "/Parameters";
    takeIfAbove(xml, limits, "/MaxObjectsToDetectPerFrame/text()", parameters.maxObjectsToDetectPerFrame);
    takeIfAbove(xml, limits, "/MaxObjectsToTrackInParallel/text()", parameters.maxObjectsToTrackInParallel);
    parameters.cosPaths = SensorParameterParser(xml, sensorPath).getSensorCOSPaths();
    return true;
}

bool SLAMConfiguration::validate(xml::IXml& xml, const std::string& sensorPath)
{
    const int version = readVersion(xml, sensorPath);
    // parse only asks whether the version is 2 and reads any other as layout 1, so unsupported
    // numbers have to be stopped here.
    if (version != 1 && version != 2) {
        logError("passed XML configuration file has unsupported version");
        return false;
    }
    // Only the paths in it are used; the object's own limits stay unchanged.
    TrackingParameters scratch;
    parseObjectLimits(xml, sensorPath, scratch);
    if (version != 2) {
        const std::string type = lowerText(xml, sensorPath + "/Parameters/Initialization/@Type");
        // An empty type passes in layout 1, because parseSensorV1 copes with a missing one.
        if (!type.empty() && !isOneOf(type, kLayout1Types)) {
            logError("<Initialization>-tag of <Sensor> has invalid type \"%s\"; valid types: %s", type.c_str(),
                     listOf(kLayout1Types).c_str());
            return false;
        }
        return true;
    }
    for (const std::string& cosPath : scratch.cosPaths) {
        SLAMCosConfiguration cos;
        // Without a name parseCosV2 returns before it sets a type. "none" then remains, and the
        // check below refuses the entry.
        cos.initializationType = "none";
        parseCosV2(xml, cosPath, cos);
        const std::string& type = cos.initializationType;
        if (!isOneOf(type, kLayout2Types)) {
            logError("<Initialization>-tag of <SensorCOS> with ID '%s' has invalid type \"%s\"; valid types: %s",
                     cos.name.c_str(), type.c_str(), listOf(kLayout2Types).c_str());
            return false;
        }
        // parseCosV2 accepts the types "map" and "image" without their paths, so a missing path is
        // caught here.
        if (type == "map" && cos.mapPath.empty()) {
            logError("<Map>-tag is missing at <Initialization> section of <SensorCOS> with ID '%s'",
                     cos.name.c_str());
            return false;
        }
        if (type == "image" && cos.referenceImagePath.empty()) {
            logError("<ReferenceImage>-tag is missing at <Initialization> section of <SensorCOS> with ID '%s'",
                     cos.name.c_str());
            return false;
        }
    }
    return true;
}

// In layout 1 the sensor's section is read into cos and into the defaults member, and the chain
// stops at the first refusal. parseCosV1 comes last so that its values win.
bool SLAMConfiguration::parse(xml::IXml& xml, const std::string& sensorPath, const std::string& cosPath,
                              SLAMCosConfiguration& cos)
{
    if (readVersion(xml, sensorPath) == 2)
        return parseCosV2(xml, cosPath, cos);
    return parseSensorV1(xml, sensorPath, cos) && parseSensorV1(xml, sensorPath, defaults) &&
           parseCosV1(xml, cosPath, cos);
}

// Writes nothing when no path is given, so a reference image from the sensor's section survives a
// coordinate system without one.
bool SLAMConfiguration::parseReferenceImage(xml::IXml& xml, const std::string& prefix, SLAMCosConfiguration& cos)
{
    const std::string text = xml.getString(prefix, "/ReferenceImage/text()");
    if (text.empty())
        return false;
    cos.referenceImageXPath = prefix + "/ReferenceImage/";
    cos.referenceImagePath = Path::fromUTF8(text.c_str());
    takeIfAbove(xml, prefix, "/ReferenceImage/@WidthMM", cos.referenceImageWidthMM);
    takeIfAbove(xml, prefix, "/ReferenceImage/@HeightMM", cos.referenceImageHeightMM);
    return true;
}

// Returns false for a missing name or an unknown type; fields set up to that point stay set.
bool SLAMConfiguration::parseCosV2(xml::IXml& xml, const std::string& cosPath, SLAMCosConfiguration& cos)
{
    const std::string name = xml.getString(cosPath, "/SensorCosID/text()");
    if (name.empty())
        return false;
    cos.name = name;

    const std::string init = cosPath + "/Parameters/Initialization";
    // A missing element means "baseline", whereas an element without a type gives an empty type
    // and ends in the refusal below.
    if (xml.getNodeCount(init) == 0) {
        cos.initializationType = "baseline";
    } else {
        const std::string type = lowerText(xml, init + "/@Type");
        // Stored before it is judged, so that validate can print an unknown type.
        cos.initializationType = type;
        if (type == "image") {
            parseReferenceImage(xml, init, cos);
            takeIfAbove(xml, init, "/SimilarityThreshold/text()", cos.initializationSimilarityThreshold);
        } else if (type == "map") {
            cos.mapPath = Path::fromUTF8(xml.getString(init, "/Map/text()").c_str());
        } else if (type == "rgbd") {
        } else if (type == "baseline") {
            parseBool(lowerText(xml, init + "/DrawFeatures/text()"), cos.drawFeaturesDuringInitialization);
            takeIfAbove(xml, init, "/MinTriangulationAngle/text()", cos.baselineMinTriangulationAngle);
        } else {
            return false;
        }
        // For "rgbd" the origin is the only setting read, which is why its branch above is empty.
        if (type == "baseline" || type == "rgbd") {
            const std::string origin = lowerText(xml, init + "/CoordinateSystemOrigin/text()");
            if (!origin.empty())
                cos.coordinateSystemOrigin = origin;
        }
    }

    const std::string tracking = cosPath + "/Parameters/Tracking";
    if (xml.getNodeCount(tracking) > 0) {
        parseBool(lowerText(xml, tracking + "/AlignZAxisWithGravity/text()"), cos.alignZAxisWithGravity);
        parseBool(lowerText(xml, tracking + "/UseAttitudeForMotionPrediction/text()"),
                  cos.useAttitudeForMotionPrediction);
        // Initialization, Tracking and Learning each have a SimilarityThreshold with a field of
        // its own, so 0.6 here leaves the other two alone.
        takeIfAbove(xml, tracking, "/SimilarityThreshold/text()", cos.trackingSimilarityThreshold);
        takeIfAbove(xml, tracking, "/MaximumReprojectionError/text()", cos.maximumReprojectionError);
        parseBool(lowerText(xml, tracking + "/DrawFeatures/text()"), cos.drawFeatures);
        takeIfAbove(xml, tracking, "/MaxNumberOfFeaturesToTrack/text()", cos.maxNumberOfFeaturesToTrack);
        takeIfAbove(xml, tracking, "/MaxNumberOfFeaturesToRelocate/text()", cos.maxNumberOfFeaturesToRelocate);
    }

    const std::string learning = cosPath + "/Parameters/Learning";
    if (xml.getNodeCount(learning) > 0) {
        parseBool(lowerText(xml, learning + "/@Enabled"), cos.learningEnabled);
        takeIfAbove(xml, learning, "/MinNumberOfObservations/text()", cos.minNumberOfObservations);
        takeIfAbove(xml, learning, "/MinTriangulationAngle/text()", cos.minTriangulationAngle);
        takeIfAbove(xml, learning, "/SimilarityThreshold/text()", cos.learningSimilarityThreshold);
        takeIfAbove(xml, learning, "/MaxNumberOfFeaturesToLearn/text()", cos.maxNumberOfFeaturesToLearn);
    }
    return true;
}

bool SLAMConfiguration::parseSensorV1(xml::IXml& xml, const std::string& sensorPath, SLAMCosConfiguration& cos)
{
    const std::string parameters = sensorPath + "/Parameters";
    const int cosCount = xml.getNodeCount(sensorPath + "/SensorCOS");
    const std::string type = lowerText(xml, parameters + "/Initialization/@Type");
    // A type given at the sensor is accepted only with exactly one coordinate system, where a
    // missing type becomes "baseline". With none or several, a given type is refused.
    if (cosCount == 1) {
        cos.initializationType = type.empty() ? "baseline" : type;
        const bool hasReference = parseReferenceImage(xml, parameters, cos);
        if (type == "markerless2d" && !hasReference)
            return false;
        const std::string origin = lowerText(xml, parameters + "/Initialization/@CoordinateSystemOrigin");
        if (!origin.empty())
            cos.coordinateSystemOrigin = origin;
    } else if (!type.empty()) {
        return false;
    }

    if (!xml.getString(parameters, "/FeatureOrientationAssignment/text()").empty())
        logWarning("XML parameter \"FeatureOrientationAssignment\" is not supported any longer");
    if (!xml.getString(parameters, "/FeatureDescriptorAlignment/text()").empty())
        logWarning("XML parameter \"FeatureDescriptorAlignment\" is not supported any longer");

    cos.useAttitudeForMotionPrediction =
        SensorParameterParser(xml, sensorPath).getUseAttitudeForMotionPrediction(cos.useAttitudeForMotionPrediction);
    // Can only switch the flag on, and ShowFeaturesDuringInitialization below can only switch its
    // flag off; other texts keep the current value.
    if (xml.getString(parameters, "/AlignZAxisWithGravity/text()") == "true")
        cos.alignZAxisWithGravity = true;
    // Sets the tracking threshold, while the element of the same name in parseCosV1 sets the one
    // for initialisation. With 0.8 here and 0.6 there, tracking gets 0.8 and initialisation 0.6.
    takeIfAbove(xml, parameters, "/SimilarityThreshold/text()", cos.trackingSimilarityThreshold);
    takeIfAbove(xml, parameters, "/MinNumberOfObservations/text()", cos.minNumberOfObservations, 1);
    takeIfAbove(xml, parameters, "/MinTriangulationAngle/text()", cos.minTriangulationAngle, 1.0f);
    if (xml.getString(parameters, "/ShowFeaturesDuringInitialization/text()") == "false")
        cos.drawFeaturesDuringInitialization = false;
    const std::string draw = xml.getString(parameters, "/DrawFeatures/text()");
    if (draw == "false")
        cos.drawFeatures = false;
    else if (draw == "true")
        cos.drawFeatures = true;
    return true;
}

// The order matters: a reference image makes the type "markerless2d", a serialization name then
// overrides it with "map", and the learning rules follow because they depend on the final type.
bool SLAMConfiguration::parseCosV1(xml::IXml& xml, const std::string& cosPath, SLAMCosConfiguration& cos)
{
    const std::string parameters = cosPath + "/Parameters";
    cos.name = SensorCOSParameterParser(xml, cosPath).getSensorCosID();

    parseReferenceImage(xml, parameters, cos);
    // The path may also come from the sensor's section, so the type "image" with a reference image
    // there becomes "markerless2d" too.
    if (!cos.referenceImagePath.empty() && cos.initializationType != "markerless2d") {
        cos.initializationType = "markerless2d";
        logWarning("override initialization type of COS '%s' with \"markerless2d\"", cos.name.c_str());
    }

    const std::string serialization = xml.getString(parameters, "/SerializationName/text()");
    if (!serialization.empty()) {
        cos.initializationType = "map";
        cos.mapPath = Path::fromUTF8(serialization.c_str());
        // A loaded map starts with learning off; enableLearning below can switch it on again.
        cos.learningEnabled = false;
        if (!xml.getString(parameters, "/SerializationName/@deserializeOnStartup").empty())
            logWarning("XML attribute \"deserializeOnStartup\" is not supported any longer");
        if (!xml.getString(parameters, "/SerializationName/@writeKFImagesAtSerialization").empty())
            logWarning("XML attribute \"writeKFImagesAtSerialization\" is not supported any longer");
    }

    // For "baseline" with enableLearning set to "false" the flag becomes true here, false in the
    // next step, and true again with a warning in the last check.
    if (isLearningType(cos.initializationType))
        cos.learningEnabled = true;
    const std::string learning = lowerText(xml, parameters + "/MapExtension/@enableLearning");
    if (learning == "true")
        cos.learningEnabled = true;
    else if (learning == "false")
        cos.learningEnabled = false;
    if (!xml.getString(parameters, "/MapExtension/@enableMapRefinement").empty())
        logWarning("XML attribute \"enableMapRefinement\" is not supported any longer");
    if (isLearningType(cos.initializationType) && !cos.learningEnabled) {
        logWarning("overwritten setting \"enableLearning\" to 'true' for COS '%s'", cos.name.c_str());
        cos.learningEnabled = true;
    }

    takeIfAbove(xml, parameters, "/SimilarityThreshold/text()", cos.initializationSimilarityThreshold);

    const std::string align = xml.getString(parameters, "/AlignZAxisWithGravity/text()");
    // Unlike at the sensor, a given text can also switch the flag off: anything other than exactly
    // "true" gives false, and an empty text keeps the value read before.
    if (!align.empty())
        cos.alignZAxisWithGravity = align == "true";
    const std::string attitude = xml.getString(parameters, "/UseAttitudeForMotionPrediction/text()");
    if (!attitude.empty())
        cos.useAttitudeForMotionPrediction = attitude == "true";
    const std::string draw = xml.getString(parameters, "/DrawFeatures/text()");
    if (!draw.empty())
        cos.drawFeatures = draw == "true";

    // The fallback of -1 fails the test below, so a missing angle keeps the sensor's value.
    const float angle = SensorCOSParameterParser(xml, cosPath).getMinTriangulationAngle(-1.f);
    if (angle > 0.f)
        cos.minTriangulationAngle = angle;
    takeIfAbove(xml, parameters, "/MinNumberOfObservations/text()", cos.minNumberOfObservations);
    return true;
}

}  // namespace tracking
}  // namespace trelvo
