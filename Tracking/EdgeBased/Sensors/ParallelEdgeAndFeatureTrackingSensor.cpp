#include "Tracking/EdgeBased/Sensors/ParallelEdgeAndFeatureTrackingSensor.h"

#include <trelvo/ISensorsComponent.h>

#include <cmath>

#include "Common/System/Logging.h"
#include "Common/Text/StringUtils.h"
#include "Common/Xml/Xml.h"
#include "Tracking/EdgeBased/Sensors/EdgeBasedTrackingSensor.h"
#include "Tracking/EdgeBased/Sensors/HybridFeatureTrackingSensor.h"
#include "Tracking/EdgeBased/Sensors/SensorXmlReader.h"
#include "Tracking/Framework/SensorFactory.h"
#include "Tracking/SLAM/PointTracking/ImageBuffers.h"

TRELVO_REGISTER_SENSOR(20, ParallelEdgeAndFeatureTrackingSensor,
                       new ::trelvo::tracking::ParallelEdgeAndFeatureTrackingSensor())

namespace trelvo {
namespace tracking {

namespace {

const char* const MODE_NAMES[] = {"hybrid", "initialize_once", "edge_only"};
const char* const PREFERRED_NAMES[] = {"edge", "edge_if_good", "feature"};

const int32_t kFeatureTypeNatural = 15;
const int32_t kFeatureTypeSlam = 21;

// The optional-threshold rule: outside [0, 1] keeps the value, 0 clears the
// flag, anything else is stored and sets it; an absent element re-applies the
// rule to the current value.
void readOptionalThreshold(const SensorXmlReader& r, const std::string& key, const char* name, OptionalParameter<float>& value)
{
    float v = value.value;
    if (r.exists(key))
        v = r.number(key);
    if (v < 0.f || v > 1.f) {
        logError("ERROR in xml configuration: %s needs to be between 0 and 1. Keeping default '%f'.", name,
                 double(value.value));
        return;
    }
    value.value = v;
    value.isSet = v != 0.f;
}

}  // namespace

EHYBRID_MODE stringToHybridMode(const std::string& text, bool* ok)
{
    bool known = false;
    const EHYBRID_MODE mode = parseEnumName<EHYBRID_MODE>(text, MODE_NAMES, 3, &known);
    if (!known) logError("Unknown mode string '%s'. Returning EM_HYBRID.", text.c_str());
    if (ok) *ok = known;
    return mode;
}

std::string hybridModeToString(int32_t mode)
{
    if (mode >= 0 && mode < 3) return MODE_NAMES[mode];
    logError("Unknown mode %i. Returning 'hybrid'.", int(mode));
    return "hybrid";
}

EPREFERRED_TRACKING_RESULT stringToPreferredResult(const std::string& text, bool* ok)
{
    bool known = false;
    const EPREFERRED_TRACKING_RESULT result =
        parseEnumName<EPREFERRED_TRACKING_RESULT>(text, PREFERRED_NAMES, 3, &known);
    if (!known)
        logError("Unknown preferred feature result type string '%s'. Returning EPTR_EDGE.", text.c_str());
    if (ok) *ok = known;
    return result;
}

std::string preferredResultToString(int32_t value)
{
    if (value >= 0 && value < 3) return PREFERRED_NAMES[value];
    logError("Unknown preferred feature result type %i. Returning 'edge'.", int(value));
    return "edge";
}

int32_t stringToFeatureTrackerType(const std::string& text)
{
    const std::string lower = common::toLower(text);
    if (lower == "natural") return kFeatureTypeNatural;
    if (lower == "slam") return kFeatureTypeSlam;
    logError("Unknown sensor type string '%s'. Returning SENSOR_TYPE_ML3D.", text.c_str());
    return kFeatureTypeNatural;
}

ParallelEdgeAndFeatureTrackingSensor::TrackingThread::~TrackingThread() = default;

void ParallelEdgeAndFeatureTrackingSensor::TrackingThread::run()
{
    if (target) target->processFrame(frame);
}

ParallelEdgeAndFeatureTrackingSensor::ParallelEdgeAndFeatureTrackingSensor()
    : mode(EM_HYBRID), preferredResult(EPTR_EDGE), drawFeatures(false), parallelExecution(true),
      parallelEdgeTrackingActive(true), parallelFeatureTrackingActive(true),
      numDesiredInitialFeatures(kDefaultNumDesiredInitialFeatures), lostLocalTrackingRestartThreshold(80),
      reprojectionErrorThreshold(10.f), ebsRequiredModelVisibilityRatio(0.2f),
      ebsMapCreationRequiredModelVisibilityRatio(0.5f), enableAutoInitAfterFirstSnap(false),
      maxGravityOffsetCosine(0.f), forceGravityAlignmentOfAllPoses(false), slamVersion("2"),
      slamLearningEnabled(true), slamMinNumberOfObservations(2), slamMinTriangulationAngle(4.f),
      slamSimilarityThreshold(0.65f), gravity(0.f, 0.f, 0.f), featureTrackingInitialized(false),
      lastFeaturePoseValid(false), lastFeaturePose(4, 4), lostCounter(0), imageBuffers(new ImageBuffers())
{
    sensorType = 20;
    imageBuffers->addReference();
}

ParallelEdgeAndFeatureTrackingSensor::~ParallelEdgeAndFeatureTrackingSensor()
{
    featureTracker.reset();
    imageBuffers->release();
    edgeTracker.reset();
}

bool ParallelEdgeAndFeatureTrackingSensor::readConfiguration(xml::IXml& xml, const std::string& xpath,
                                                              const Path& base)
{
    Sensor::readConfiguration(xml, xpath, base);
    const std::string H = xpath + "/Parameters/HybridTracking";
    const SensorXmlReader r{xml, H};

    drawFeatures = isTrueText(r.text("/DrawFeatures"));
    if (featureTracker) featureTracker->setDrawFeatures(drawFeatures);

    const int32_t type = r.exists("/FeatureTrackerType") ? stringToFeatureTrackerType(r.text("/FeatureTrackerType"))
                                                         : kFeatureTypeSlam;
    featureTracker.reset(new FeatureTrackingSensor(FeatureTrackingSensor::create(type)));
    if (!featureTracker->initialize(type, xml, xpath, base, imageBuffers, drawFeatures)) {
        logError("While parsing xml configuration: Failed to load feature tracker.");
        return false;
    }

    // A separate copy, so that the feature tracker can be rebuilt later.
    char* text = nullptr;
    int size = 0;
    xml.saveToBuffer(&text, &size);
    std::unique_ptr<xml::IXml> copy(xml::createXml(true));
    if (copy && text) copy->loadFromMemory(text, size, true);
    delete[] text;
    featureTracker->keepConfiguration(std::move(copy), xpath, base);

    edgeTracker.reset(new EdgeBasedTrackingSensor(3));
    if (!edgeTracker->readConfiguration(xml, xpath + "/Parameters/EdgeTracker", base)) {
        logError("While parsing xml configuration: Failed to load edge tracker.");
        return false;
    }
    edgeTracker->setImageBuffers(imageBuffers);
    if (camera.getWidth() != 0) {
        edgeTracker->setCamera(camera);
        featureTracker->setCamera(camera);
    }

    readHybridValues(xml, xpath);
    readExportValues(xml, xpath);
    return true;
}

void ParallelEdgeAndFeatureTrackingSensor::readHybridValues(xml::IXml& xml, const std::string& xpath)
{
    const SensorXmlReader r{xml, xpath + "/Parameters/HybridTracking"};

    if (r.exists("/Mode")) mode = stringToHybridMode(r.text("/Mode"));
    if (r.exists("/PreferredResult")) preferredResult = stringToPreferredResult(r.text("/PreferredResult"));

    if (r.exists("/NumDesiredInitialFeatures")) {
        numDesiredInitialFeatures = r.integer("/NumDesiredInitialFeatures");
        if (numDesiredInitialFeatures < 1) {
            logError("ERROR in xml configuration: NumDesiredInitialFeatures needs to be bigger than 0. Setting to "
                     "default '%i'.",
                     int(kDefaultNumDesiredInitialFeatures));
            numDesiredInitialFeatures = kDefaultNumDesiredInitialFeatures;
        }
    }
    edgeTracker->setNumDesiredFeaturesInMap(numDesiredInitialFeatures);

    if (r.exists("/LostLocalTrackingRestartThreshold")) {
        const int32_t v = r.integer("/LostLocalTrackingRestartThreshold");
        if (v < 0)
            logError("ERROR in xml configuration: LostLocalTrackingRestartThreshold needs to be equal to or bigger "
                     "than 0. Keeping default '%i'.",
                     int(lostLocalTrackingRestartThreshold));
        else
            lostLocalTrackingRestartThreshold = v;
    }
    if (r.exists("/ReprojectionErrorThreshold")) {
        const float v = r.number("/ReprojectionErrorThreshold");
        if (v <= 0.f)
            logError("ERROR in xml configuration: ReprojectionErrorThreshold needs to be bigger than 0. Keeping "
                     "default '%f'.",
                     double(reprojectionErrorThreshold));
        else
            reprojectionErrorThreshold = v;
    }
    readOptionalThreshold(r, "/EBSMapCreationQualityThreshold", "EBSMapCreationQualityThreshold",
                          ebsMapCreationQualityThreshold);
    readOptionalThreshold(r, "/EBSVerificationQualityThreshold", "EBSVerificationQualityThreshold",
                          ebsVerificationQualityThreshold);
    if (r.exists("/EBSRequiredModelVisibilityRatio")) {
        const float v = r.number("/EBSRequiredModelVisibilityRatio");
        if (v < 0.f || v > 1.f)
            logError("ERROR in xml configuration: EBSRequiredModelVisibilityRatio needs to be between 0 and 1. "
                     "Keeping default '%f'.",
                     double(ebsRequiredModelVisibilityRatio));
        else
            ebsRequiredModelVisibilityRatio = v;
    }
    if (r.exists("/EBSMapCreationRequiredModelVisibilityRatio")) {
        const float v = r.number("/EBSMapCreationRequiredModelVisibilityRatio");
        if (v < 0.f || v > 1.f)
            logError("ERROR in xml configuration: EBSMapCreationRequiredModelVisibilityRatio needs to be between  0 "
                     "and 1. Keeping default '%f'.",
                     double(ebsMapCreationRequiredModelVisibilityRatio));
        else
            ebsMapCreationRequiredModelVisibilityRatio = v;
    }
    if (r.exists("/Execution")) {
        const std::string text = r.text("/Execution");
        const std::string lower = common::toLower(text);
        if (lower == "sequential" || lower == "0")
            parallelExecution = false;
        else if (lower == "parallel" || lower == "1")
            parallelExecution = true;
        else
            logError("ERROR in xml configuration: Unknown value '%s' for tag 'HybridTracking/Execution'.",
                     text.c_str());
    }
    const std::string autoInit = r.text("/EnableAutoInitAfterFirstSnap");
    if (autoInit == "true")
        enableAutoInitAfterFirstSnap = true;
    else if (autoInit == "false")
        enableAutoInitAfterFirstSnap = false;

    const float degrees = r.exists("/MaxGravityOffsetInDegreesForEBSPose") ? r.number("/MaxGravityOffsetInDegreesForEBSPose")
                                                                          : 0.f;
    if (degrees > 0.f && degrees <= 90.f) maxGravityOffsetCosine = std::cos(degrees / 180.f * 3.1415927f);

    forceGravityAlignmentOfAllPoses = r.number("/ForceGravityAlignmentOfAllPoses") > 0.f;
}

void ParallelEdgeAndFeatureTrackingSensor::readExportValues(xml::IXml& xml, const std::string& xpath)
{
    const SensorXmlReader r{xml, xpath};
    if (r.exists("/Parameters/SLAM")) {
        const std::string version = r.attribute("/Parameters/SLAM", "version");
        if (r.exists("/Parameters/SLAM/@version")) slamVersion = version;
        const std::string learning = "/Parameters/SLAM/SensorCos[1]/Parameters/Learning";
        if (r.exists(learning + "/@enabled")) slamLearningEnabled = !isFalseText(r.attribute(learning, "enabled"));
        if (r.exists(learning + "/MinNumberOfObservations"))
            slamMinNumberOfObservations = r.integer(learning + "/MinNumberOfObservations");
        if (r.exists(learning + "/MinTriangulationAngle"))
            slamMinTriangulationAngle = r.number(learning + "/MinTriangulationAngle");
        if (r.exists(learning + "/SimilarityThreshold"))
            slamSimilarityThreshold = r.number(learning + "/SimilarityThreshold");
    }

    fuserXml = r.exists(FUSER_KEY) ? xml.getXml(xpath + FUSER_KEY, true) : std::string();
    if (!fuserXml.empty()) readFuserParameters(r, fuser);
}

void ParallelEdgeAndFeatureTrackingSensor::setCamera(const MobileCamera& newCamera)
{
    camera = newCamera;
    if (edgeTracker) edgeTracker->setCamera(camera);
    if (featureTracker) featureTracker->setCamera(camera);
}

int ParallelEdgeAndFeatureTrackingSensor::getRequiredSensors()
{
    int required = ISensorsComponent::SENSOR_GRAVITY;
    if (edgeTracker) required |= edgeTracker->getRequiredSensors();
    if (featureTracker) required |= featureTracker->getRequiredSensors();
    return required;
}

}  // namespace tracking
}  // namespace trelvo
