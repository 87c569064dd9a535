/*
 * Configures an edge-based tracking sensor from XML and keeps its tuning values in two sets, one
 * for initialisation and one for tracking. readConfiguration drives the work: nested pose source,
 * feature extractor, surface model and, if a line model is named, the snapping object with its
 * quality and pose range evaluators, then the alignment, tracking and auto-init sections. The
 * evaluators work on the control point sampler inside the snapping object, so that object has to
 * exist first. applyInitializationParameters finally pushes the initialisation set into these
 * objects, while the tracking set is only stored.
 */
#include "Tracking/EdgeBased/Sensors/EdgeBasedTrackingSensor.h"

#include <trelvo/ISensorsComponent.h>

#include <cfloat>
#include <cmath>

#include "Common/Files/FileReader.h"
#include "Common/System/Logging.h"
#include "Common/Text/StringUtils.h"
#include "Common/Xml/Xml.h"
#include "Tracking/Configuration/SensorParameterParser.h"
#include "Tracking/EdgeBased/Snapping/EdgeBasedSnapping.h"
#include "Tracking/EdgeBased/Model/ObjModelLoader.h"
#include "Tracking/EdgeBased/Pose/PoseQualityEvaluator.h"
#include "Tracking/EdgeBased/Pose/PoseRangeEvaluator.h"
#include "Tracking/EdgeBased/Pose/PoseVariationSampler.h"
#include "Tracking/EdgeBased/Sensors/SensorXmlReader.h"
#include "Tracking/EdgeBased/Snapping/SnappingOptions.h"
#include "Tracking/Features/FeatureExtractor.h"
#include "Tracking/Framework/SensorFactory.h"
#include "Tracking/Framework/TrackingManager.h"
#include "Tracking/IMU/GyroscopeIntegration.h"
#include "Tracking/SLAM/PointTracking/ImageBuffers.h"

// Ties sensor type 19, the value the constructor also writes to sensorType, to an expression that
// builds the sensor with descriptor kind 3.
TRELVO_REGISTER_SENSOR(19, EdgeBasedTrackingSensor, new ::trelvo::tracking::EdgeBasedTrackingSensor(3))

namespace trelvo {
namespace tracking {

namespace {

const float DEG_TO_RAD = 0.017453292519943295f;

FloatRangePtr makeRange(float minimum, float maximum) { return FloatRangePtr(new FloatRange(minimum, maximum)); }

math::FMatrix zeroMatrix(uint32_t rows, uint32_t cols) { return math::FMatrix(rows, cols, 0.f); }

math::FMatrix identity4() {
    math::FMatrix m(4, 4, 0.f);
    m.setDiagonal(1.f);
    return m;
}

// The ...ToString functions index these three tables by enum value, so the order of the entries
// has to follow the enum numbering. A new entry also needs the count passed to parseEnumName and
// the range check in the matching ...ToString function raised.
const char* const SENSOR_USAGE_NAMES[] = {"off", "gravity", "gravity_compass", "all"};
const char* const POSE_ESTIMATION_NAMES[] = {"off", "predict", "sensors"};
const char* const PRESET_NAMES[] = {"off", "indoor", "outdoor", "custom"};

// A new clamp range from the "min" and "max" attributes when one is given.
void readBounds(const SensorXmlReader& r, const std::string& key, float defaultMax, FloatRangePtr& bound) {
    if (!r.exists(key)) return;
    const std::string minText = r.attribute(key, "min");
    const std::string maxText = r.attribute(key, "max");
    // An element with neither attribute leaves the bound as it was, so a default set by the
    // constructor survives.
    if (minText.empty() && maxText.empty()) return;
    // A missing side is filled with 0 or defaultMax, not with the former value of the bound:
    // max="0.3" alone gives 0 to 0.3, even where the bound started as 0.05 to 0.5.
    const float minimum = minText.empty() ? 0.f : std::strtof(minText.c_str(), nullptr);
    const float maximum = maxText.empty() ? defaultMax : std::strtof(maxText.c_str(), nullptr);
    bound = makeRange(minimum, maximum);
}

std::string trimmed(std::string text) {
    common::trim(text);
    return text;
}

// Length of the bounding box diagonal, the model size that relative search ranges are multiplied
// with. It is 0 when both corners coincide, which the callers treat as no usable size.
float diagonalOf(const Line3dModel& lines) {
    const scene::BoundingBox box = lines.getBoundingBox();
    return (box.maxCorner - box.minCorner).norm();
}

// A configured file name: absolute as it stands, otherwise below base.
Path configuredPath(const Path& base, const std::string& name) {
    const Path path = Path::fromUTF8(name.c_str());
    // With an empty base a relative name is returned unchanged instead of being joined.
    return path.isAbsolutePath() || base.empty() ? path : base.join(path);
}

// The sign is dropped and the value wraps at 180 degrees: -30 gives about 0.524 radians, 190
// counts as 10 degrees and 180 itself gives 0.
float maxDegreesInRadians(float degrees) { return std::fmod(std::fabs(degrees), 180.f) * DEG_TO_RAD; }

}  // namespace

// An unknown text is logged. The optional recognised flag, which may be null, lets a caller tell a
// real name from a fallback.
ESENSOR_USAGE stringToSensorUsage(const std::string& text, bool* recognised) {
    bool known = false;
    const ESENSOR_USAGE usage = parseEnumName<ESENSOR_USAGE>(text, SENSOR_USAGE_NAMES, 4, &known);
    if (!known) logError("Unknown sensor usage type '%s'. Returning 'ESU_OFF'.", text.c_str());
    if (recognised) *recognised = known;
    return usage;
}

std::string sensorUsageToString(int32_t usage) {
    // The usage arrives as a plain integer, so this check guards the table access below.
    if (usage < 0 || usage > 3) {
        logError("Unknown sensor usage type '%i'. Returning default value 'off'.", usage);
        return "off";
    }
    return SENSOR_USAGE_NAMES[usage];
}

// Works like stringToSensorUsage; readEdgeTracking uses the recognised flag to keep its former
// setting when the text is unknown.
EPOSE_ESTIMATION stringToPoseEstimationType(const std::string& text, bool* recognised) {
    bool known = false;
    const EPOSE_ESTIMATION type = parseEnumName<EPOSE_ESTIMATION>(text, POSE_ESTIMATION_NAMES, 3, &known);
    if (!known) logError("Unknown pose estimation type '%s'. Returning 'EPE_OFF'.", text.c_str());
    if (recognised) *recognised = known;
    return type;
}

std::string poseEstimationTypeToString(int32_t type) {
    if (type < 0 || type > 2) {
        logError("Unknown pose estimation type '%i'. Returning default value 'off'.", type);
        return "off";
    }
    return POSE_ESTIMATION_NAMES[type];
}

EVARIATION_PRESET stringToVariationPreset(const std::string& text, bool* recognised) {
    // An empty text counts as a recognised "off" and is not logged, unlike in the two other text
    // converters, which hand it to parseEnumName.
    if (text.empty()) {
        if (recognised) *recognised = true;
        return EVT_OFF;
    }
    bool known = false;
    const EVARIATION_PRESET preset = parseEnumName<EVARIATION_PRESET>(text, PRESET_NAMES, 4, &known);
    if (!known) logError("Unknown variation preset type '%s'. Returning 'off'.", text.c_str());
    if (recognised) *recognised = known;
    return preset;
}

std::string variationPresetToString(int32_t preset) {
    if (preset < 0 || preset > 3) {
        logError("Unknown variation preset type '%i'. Returning 'off'.", preset);
        return "off";
    }
    return PRESET_NAMES[preset];
}

EdgeBasedTrackingSensor::EdgeBasedTrackingSensor(int32_t descriptor)
    : currentFrame(nullptr),
      state(0),
      debugRenderMode(0),
      poseEstimationRotation(EPE_OFF),
      gyroscopeIntegration(new GyroscopeIntegration()),
      hasGyroscopeReadings(false),
      gyroscopeRotation(Eigen::Matrix3f::Identity()),
      imageBuffers(new ImageBuffers()),
      descriptorKind(descriptor),
      featureOrientationAssignment(0),
      variationPreset(EVT_OFF),
      usePoseVariation(false),
      useFastVariation(false),
      minModelVisibilityRatio(0.2f),
      numSharedVariationsPerFrame(0),
      lastScore(0.f),
      lastRatio(0.f),
      variationCount(1),
      numDesiredControlPointsInit(300),
      numDesiredControlPointsForScoreInit(0),
      edgeSamplingInit(20.f),
      edgeSamplingForScoreInit(20.f),
      numIterationsInit(25),
      searchRangeInit(0.f),
      minQualityInit(0.56f),
      searchRangeBoundsImageSizeInit(makeRange(0.05f, 0.5f)),
      numDesiredControlPointsTrack(0),
      numDesiredControlPointsForScoreTrack(0),
      edgeSamplingTrack(4.f),
      edgeSamplingForScoreTrack(4.f),
      numIterationsTrack(4),
      searchRangeTrack(0.f),
      minQualityTrack(0.45f),
      maxResidualMedianTrack(1.f),
      searchRangeBoundsPixelTrack(makeRange(5.f, FLT_MAX)),
      searchRangeBoundsImageSizeTrack(makeRange(0.f, 0.25f)),
      fourDoF(false),
      varyThreshold(false),
      edgeTrackingActive(false),
      numFramesToHold(2),
      numFramesToReinit(60),
      sensorUsage(ESU_OFF),
      initialPose(zeroMatrix(4, 4)),
      gpsPosition(zeroMatrix(4, 1)),
      currentPose(zeroMatrix(4, 4)),
      previousPose(zeroMatrix(4, 4)),
      predictedPose(zeroMatrix(4, 4)),
      poseOffset(identity4()),
      originLatitude(0.f),
      originLongitude(0.f),
      hasOrigin(false),
      gravity(0.f, 0.f, 0.f),
      heading(0.f),
      tracked(false),
      gpsEnabled(true),
      saveMapConfiguration(true),
      defaultPose(zeroMatrix(4, 4)),
      hasDefaultPose(false),
      numDesiredFeaturesInMap(250),
      mapCreationActive(true),
      initializeRequested(false),
      fixedOffset(4, 0.f),
      absoluteSearchRangeGivenInit(false),
      absoluteSearchRangeGivenTrack(false),
      relativeSearchRangeGivenInit(false),
      relativeSearchRangeGivenTrack(false),
      relativeSearchRangeInit(0.23f),
      relativeSearchRangeTrack(0.05f),
      absoluteSearchRangeInit(0.f),
      absoluteSearchRangeTrack(0.f),
      mapExtensionMethod("narrow"),
      minMatches(20),
      numExtensibleFeatures(2500),
      minTriangulationAngle(4) {
    // The buffers are reference counted by hand. This reference belongs to the sensor and is given
    // back by the destructor or by setImageBuffers.
    imageBuffers->addReference();
    // Homogeneous coordinate of the offset; the XML fills only the first three components, so it
    // stays 1.
    fixedOffset[3] = 1.f;
    // Starts one past the sum of both frame limits, 2 + 60 + 1 = 63 with the defaults, so a new
    // sensor does not look as if it had just lost its target.
    lostCount = numFramesToHold + numFramesToReinit + 1;
    sensorType = 19;
}

EdgeBasedTrackingSensor::~EdgeBasedTrackingSensor() {
    // The nested configuration first: its sensors may still run.
    innerTrackingManager.reset();
    // Null after setImageBuffers was called with a null pointer.
    if (imageBuffers) imageBuffers->release();
}

// The pointer leads into the snapping object, so it is null until a line model has been configured
// and becomes stale when readConfiguration replaces that object. Fetch it again after each
// configuration.
Line3dModel* EdgeBasedTrackingSensor::getLineModel() {
    return snapping ? &snapping->getControlPointSampler().getLineModel() : nullptr;
}

void EdgeBasedTrackingSensor::setImageBuffers(ImageBuffers* buffers) {
    // The new reference is taken before the old one is given up, so passing the buffers already
    // held cannot destroy them in between.
    if (buffers) buffers->addReference();
    if (imageBuffers) imageBuffers->release();
    imageBuffers = buffers;
}

// The evaluator's threshold counts only once both objects exist, that is after a line model was
// named; until then the fixed 490 is returned.
float EdgeBasedTrackingSensor::getAcceptanceThreshold() const {
    return snapping && qualityEvaluator ? qualityEvaluator->getThreshold() : 490.f;
}

bool EdgeBasedTrackingSensor::setSensorUsage(int32_t usage) {
    // Values below ESU_ALL need no origin. A refused request is logged and leaves the former usage
    // in place.
    if (usage < ESU_ALL || hasOrigin) {
        sensorUsage = usage;
        return true;
    }
    logError("Cannot use GPS sensor because there are no origin coordinates specified.");
    return false;
}

// The stored copy also serves the snapping object and the feature extractor that a later
// readConfiguration creates; components that already exist get the new camera at once.
void EdgeBasedTrackingSensor::setCamera(const MobileCamera& newCamera) {
    camera = newCamera;
    if (snapping) snapping->setCamera(camera);
    if (featureExtractor) featureExtractor->setCamera(camera);
    if (innerTrackingManager) innerTrackingManager->setCamera(camera);
}

int EdgeBasedTrackingSensor::getRequiredSensors() {
    const int all = ISensorsComponent::SENSOR_LOCATION | ISensorsComponent::SENSOR_GRAVITY |
                    ISensorsComponent::SENSOR_HEADING;
    // Without a nested configuration location, gravity and heading are all requested, whatever the
    // sensor usage says.
    if (!innerTrackingManager) return all;
    // The results are bit masks: this sensor contributes gravity when sensors are in use or the
    // orientation assignment is 2, and the nested sensors' needs are joined with a bitwise or.
    int required = (sensorUsage != ESU_OFF || featureOrientationAssignment == 2) ? ISensorsComponent::SENSOR_GRAVITY : 0;
    return required | innerTrackingManager->getRequiredSensors();
}

// Only a 4x4 matrix replaces the default pose. Another size is logged and leaves both the stored
// pose and hasDefaultPose as they were.
bool EdgeBasedTrackingSensor::setDefaultPose(const math::FMatrix& pose) {
    if (pose.rows != 4 || pose.cols != 4) {
        logError("EdgeBasedTrackingSensor:setDefaultPose(): Attempt to set illegal pose. Only 4x4 matrices are "
                 "allowed.");
        return true;
    }
    defaultPose = pose;
    hasDefaultPose = true;
    return true;
}

// Scales the range with the model: a diagonal of 200 and r = 0.23 give a search range of 46, which
// also takes effect in the snapping object at once. Without a snapping object, or with a diagonal
// of 0, nothing changes, not even the flag that marks the relative range as given.
void EdgeBasedTrackingSensor::setRelativeSearchRangeInit(float r) {
    if (!snapping) return;
    const float d = diagonalOf(snapping->getControlPointSampler().getLineModel());
    if (d == 0.f) return;
    searchRangeInit = d * r;
    snapping->setNormalLength(d * r);
    relativeSearchRangeGivenInit = true;
    relativeSearchRangeInit = r;
}

// Same scaling as for initialisation, for example 200 * 0.05 = 10, but the result is only stored.
// The snapping object holds the initialisation settings at this point, so its normal length must
// not be overwritten here.
void EdgeBasedTrackingSensor::setRelativeSearchRangeTrack(float r) {
    if (!snapping) return;
    const float d = diagonalOf(snapping->getControlPointSampler().getLineModel());
    if (d == 0.f) return;
    searchRangeTrack = d * r;
    relativeSearchRangeGivenTrack = true;
    relativeSearchRangeTrack = r;
}

void EdgeBasedTrackingSensor::applyInitializationParameters() {
    if (!snapping) return;
    ControlPointSampler& sampler = snapping->getControlPointSampler();
    sampler.setControlPointSpacing(edgeSamplingInit);
    sampler.setNumDesiredControlPoints(numDesiredControlPointsInit);
    snapping->setAmbiguityTest(false);
    snapping->setMaxIterations(numIterationsInit);
    snapping->setNormalLength(searchRangeInit);
    // The pixel and absolute bounds stay unset unless the XML gave them; the constructor fills
    // only the image size bound of this set.
    snapping->setSearchRangeLimits(searchRangeBoundsPixelInit, searchRangeBoundsImageSizeInit,
                                   searchRangeBoundsAbsoluteInit);
    if (poseRangeEvaluator) {
        poseRangeEvaluator->setControlPointSpacing(edgeSamplingInit);
        poseRangeEvaluator->setNumDesiredControlPoints(numDesiredControlPointsInit);
    }
    if (qualityEvaluator) {
        // Scoring has its own spacing and point count, so its density can differ from that of the
        // alignment, although both evaluators were given the same sampler.
        qualityEvaluator->setControlPointSpacing(edgeSamplingForScoreInit);
        qualityEvaluator->setNumDesiredControlPoints(numDesiredControlPointsForScoreInit);
        qualityEvaluator->setThreshold(minQualityInit);
    }
}

// Reads the sections in an order that later ones depend on. False means that the surface model or
// the line model could not be loaded; the sections before that point have then already taken
// effect. A missing line model is no failure: the method returns true early and the edge sections
// are not read.
bool EdgeBasedTrackingSensor::readConfiguration(xml::IXml& xml, const std::string& xpath, const Path& base) {
    Sensor::readConfiguration(xml, xpath, base);
    const SensorXmlReader r{xml, xpath};
    // COS 1 the tracked pose, COS 2 the initial pose.
    const char* const defaultNames[2] = {"TrackingPose", "InitialPose"};
    const int cosCount = xml.getNodeCount(xpath + "/SensorCOS");
    // XPath positions start at 1. The loop registers two coordinate systems whatever the XML
    // holds: missing or unnamed ones get a default name and entries beyond the second are ignored.
    for (int i = 1; i <= 2; ++i) {
        std::string name;
        if (i <= cosCount) name = xml.getString(xpath + "/SensorCOS[" + std::to_string(i) + "]", "/SensorCosID/text()");
        addCoordinateSystem(name.empty() ? defaultNames[i - 1] : name);
    }

    // Nested configuration supplying the initial pose.
    // Its text (keyword, XML text or file name) or an embedded TrackingData
    // element, whose text is its XML.
    auto nestedConfiguration = [&](const std::string& key) {
        std::string text = r.text(key);
        if (text.empty() && r.exists(key + "/TrackingData")) text = xml.getXml(xpath + key, false);
        return text;
    };
    // TrackingConfiguration takes precedence over InitialPose. The key that supplied the text is
    // kept because the nested manager reads the XML from that same path.
    std::string nestedKey = "/Parameters/TrackingConfiguration";
    std::string nestedText = nestedConfiguration(nestedKey);
    if (nestedText.empty()) {
        nestedKey = "/Parameters/InitialPose";
        nestedText = nestedConfiguration(nestedKey);
    }
    if (!nestedText.empty()) {
        // Destroys the old manager before the new one is constructed. A single reset with a new
        // object would build the second manager while the first one still exists.
        innerTrackingManager.reset();
        innerTrackingManager.reset(new TrackingManager());
        innerTrackingManager->setTrackingConfigurationFromXml(xml, xpath + nestedKey, base);
        innerConfigurationText = nestedText;
        initialPoseText = innerTrackingManager->sensorCommand("getTransformationWorld", "");
    }

    // When the element is missing, the former offset stays.
    if (r.exists("/Parameters/FixedOffsetInWorldCoS")) {
        fixedOffset[0] = r.number("/Parameters/FixedOffsetInWorldCoS/X");
        fixedOffset[1] = r.number("/Parameters/FixedOffsetInWorldCoS/Y");
        fixedOffset[2] = r.number("/Parameters/FixedOffsetInWorldCoS/Z");
    }

    featureOrientationAssignment = 0;
    std::string orientation = trimmed(r.text("/Parameters/FeatureOrientationAssignment"));
    // The element directly below Parameters wins; the one below FeatureTracking is looked at only
    // when the first is empty.
    if (orientation.empty()) orientation = trimmed(r.text("/Parameters/FeatureTracking/FeatureOrientationAssignment"));
    if (!orientation.empty())
        featureOrientationAssignment = SensorParameterParser::stringToFeatureOrientationAssignment(orientation);
    // Descriptor kind and orientation assignment are constructor arguments, so a changed
    // assignment needs a new extractor, and the new one has to be given the camera again.
    featureExtractor.reset(new FeatureExtractor(descriptorKind, featureOrientationAssignment));
    featureExtractor->setCamera(camera);

    std::string meshKey = "/Parameters/TriangleMesh";
    triangleMeshFileName = r.text(meshKey);
    if (triangleMeshFileName.empty()) {
        meshKey = "/Parameters/FeatureTracking/TriangleMesh";
        triangleMeshFileName = r.text(meshKey);
    }
    triangleMeshPath = triangleMeshFileName.empty() ? Path() : configuredPath(base, triangleMeshFileName);
    // An empty path means that no mesh was configured, which is allowed. A mesh that is named but
    // cannot be opened or parsed ends the configuration with false.
    if (!triangleMeshPath.empty()) {
        RefCountedPtr<IFileReader> reader = createArchiveFileReader(triangleMeshPath);
        if (!reader || !reader->isOpen()) {
            logError("Loading failed, could not open file '%s'", triangleMeshPath.asUTF8());
            return false;
        }
        // The octree form is chosen unless the attribute reads as false.
        const bool octree = !isFalseText(r.attribute("/Parameters/TriangleMesh", "loadAsOctree"));
        scene::ObjModelLoader loader(octree);
        surfaceModel = loader.load(reader);
        if (!surfaceModel) {
            logError("Unable to load surface model!");
            return false;
        }
    }

    featureTrackingParametersXml.clear();
    const std::string ftKey = "/Parameters/FeatureTracking/Parameters";
    // The text is taken only when exactly one such element exists. An empty string then stands for
    // "not given" and skips the values below.
    if (xml.getNodeCount(xpath + ftKey) == 1) featureTrackingParametersXml = xml.getXml(xpath + ftKey, false);
    if (!featureTrackingParametersXml.empty()) {
        // Each value is replaced only when its element exists, so the others keep their
        // constructor defaults or the result of an earlier read.
        if (r.exists(ftKey + "/MapExtensionMethod")) mapExtensionMethod = r.text(ftKey + "/MapExtensionMethod");
        if (r.exists(ftKey + "/MinMatches")) minMatches = r.integer(ftKey + "/MinMatches");
        if (r.exists(ftKey + "/NumExtensibleFeatures")) numExtensibleFeatures = r.integer(ftKey + "/NumExtensibleFeatures");
        if (r.exists(ftKey + "/MinTriangulationAngle")) minTriangulationAngle = r.integer(ftKey + "/MinTriangulationAngle");
    }

    fuserXml = xml.getNodeCount(xpath + FUSER_KEY) == 1 ? xml.getXml(xpath + FUSER_KEY, true) : std::string();
    if (!fuserXml.empty()) readFuserParameters(r, fuser);

    const std::string usageText = r.text("/Parameters/UseSensorsForPoseCreation");
    // Assigned directly instead of through setSensorUsage, because the origin that ESU_ALL depends
    // on is read only below; the check follows there.
    if (!usageText.empty()) sensorUsage = stringToSensorUsage(usageText);

    // Both coordinates are needed; a single one counts as no origin.
    if (r.exists("/Parameters/OriginCoordinates/Latitude") && r.exists("/Parameters/OriginCoordinates/Longitude")) {
        originLatitude = r.number("/Parameters/OriginCoordinates/Latitude");
        originLongitude = r.number("/Parameters/OriginCoordinates/Longitude");
        hasOrigin = true;
    } else {
        hasOrigin = false;
        if (sensorUsage == ESU_ALL) {
            logError("To use GPS sensor information an origin latitude and longitude have to be specified. "
                     "Disabling GPS and compass.");
            // Falls back to gravity instead of failing, which keeps the rule of setSensorUsage
            // that ESU_ALL requires an origin.
            sensorUsage = ESU_GRAVITY;
        }
    }

    const std::string lineModelText = r.text("/Parameters/EdgeAlignment/LineModel");
    // Without a line model the sensor is fully configured here; the parts below need the model and
    // are skipped.
    if (lineModelText.empty()) return true;

    const int dof = r.integer("/Parameters/EdgeAlignment/PoseOptimization");
    // Values other than 4 and 6 keep the current setting.
    if (dof == 4) fourDoF = true;
    if (dof == 6) fourDoF = false;

    // The three objects are renewed together. Both evaluators are handed addresses of parts inside
    // the snapping object, so an evaluator kept from an earlier read would refer to a destroyed
    // sampler.
    snapping.reset(new EdgeBasedSnapping());
    snapping->setCamera(camera);
    qualityEvaluator.reset(new GeometryBasedPoseQualityEvaluator());
    qualityEvaluator->setControlPointSampler(&snapping->getControlPointSampler());
    poseRangeEvaluator.reset(new GeometryBasedPoseRangeEvaluator());
    poseRangeEvaluator->setControlPointSampler(&snapping->getControlPointSampler());
    poseRangeEvaluator->setEdgeSearch(&snapping->getEdgeSearch());

    const Path linePath = configuredPath(base, lineModelText);
    // The last dot decides and case is ignored, so "part.v2.OBJ" gives "obj". A name without a
    // dot, or with an extension other than obj and txt, leaves loaded false and ends the
    // configuration below.
    const size_t dot = lineModelText.rfind('.');
    const std::string extension = dot == std::string::npos ? std::string() : common::toLower(lineModelText.substr(dot + 1));
    Line3dModel& lines = snapping->getControlPointSampler().getLineModel();
    bool loaded = false;
    if (extension == "obj")
        loaded = lines.loadObj(linePath);
    else if (extension == "txt")
        loaded = lines.loadText(linePath);
    lineModelFileName = lineModelText;
    if (!loaded) {
        logError("Unable to load edge-model (line model)!");
        return false;
    }

    // Has to follow the loading of the line model, because relative search ranges are multiplied
    // with its diagonal, and of the surface model, which is handed to the sampler in there.
    readEdgeAlignment(xml, xpath);
    edgeTrackingActive = r.integer("/Parameters/EdgeBasedTracking") > 0;
    readEdgeTracking(xml, xpath);

    // A text that reads neither as true nor as false keeps the current setting.
    const std::string mapCreation = r.text("/Parameters/MapCreationActive");
    if (isTrueText(mapCreation))
        mapCreationActive = true;
    else if (isFalseText(mapCreation))
        mapCreationActive = false;
    // Read after MapCreationActive so that the test mode wins: map creation is then off even if it
    // was switched on explicitly.
    if (r.exists("/Parameters/InitializationTestMode") && isTrueText(r.text("/Parameters/InitializationTestMode")))
        mapCreationActive = false;

    readAutoInit(xml, xpath);

    // Only the exact text "false" switches saving off.
    if (r.text("/Parameters/SaveML3DConfigToFile") == "false") saveMapConfiguration = false;
    // The sections above push only those values that the XML names. This call also hands over the
    // defaults of the rest, such as the 25 iterations or the spacing of 20.
    applyInitializationParameters();
    return true;
}

// Needs the snapping object, both evaluators and the loaded line model. Settings that have an
// ...Init member are written there as well as to the live object, because
// applyInitializationParameters later restores them from the member; a value pushed to the object
// alone would be overwritten. The remaining settings live in the objects only, and where an
// element is missing the object's own default stays.
void EdgeBasedTrackingSensor::readEdgeAlignment(xml::IXml& xml, const std::string& xpath) {
    const SensorXmlReader r{xml, xpath + "/Parameters/EdgeAlignment"};
    ControlPointSampler& sampler = snapping->getControlPointSampler();
    GeometryBasedVisibilityTester& visibility = sampler.getVisibilityTester();

    // Counting text nodes instead of elements keeps an empty QualityMetric element from changing
    // the metric.
    if (xml.getNodeCount(r.prefix + "/QualityMetric/text()") > 0)
        qualityEvaluator->setMetric(r.integer("/QualityMetric"));
    if (r.exists("/Score")) qualityEvaluator->setScoreThreshold(r.number("/Score"));
    if (r.exists("/Ratio")) qualityEvaluator->setRatioThreshold(r.number("/Ratio"));
    if (r.exists("/ScoreRatioThreshold")) {
        minQualityInit = r.number("/ScoreRatioThreshold");
        qualityEvaluator->setThreshold(minQualityInit);
    }
    // MinQuality and ScoreRatioThreshold set the same value; MinQuality is read second and wins
    // when both are present.
    if (r.exists("/MinQuality")) {
        minQualityInit = r.number("/MinQuality");
        qualityEvaluator->setThreshold(minQualityInit);
    }
    const float exitThreshold = r.number("/OptimizerErrorExitThreshold");
    if (exitThreshold > 0.f) snapping->setMinUpdateNorm(exitThreshold);
    varyThreshold = r.number("/VaryScoreXRatioThreshold") > 0.f;

    float a = 0.f, rel = 0.f;
    // Later reads override earlier ones, so SearchRange beats NormalLength and SearchRangeRelative
    // beats NormalLengthRelative.
    if (r.exists("/NormalLength")) a = r.number("/NormalLength");
    if (r.exists("/SearchRange")) a = r.number("/SearchRange");
    if (r.exists("/NormalLengthRelative")) rel = r.number("/NormalLengthRelative");
    if (r.exists("/SearchRangeRelative")) rel = r.number("/SearchRangeRelative");
    if (a > 0.f && rel > 0.f)
        logWarning("Both SearchRange and SearchRangeRelative are given for the edge alignment; the relative one is "
                   "used.");
    // A positive relative range wins over an absolute one. With neither given, the stored relative
    // value is applied, so the range still follows the model size: 0.23 of the diagonal by
    // default.
    if (a != 0.f || rel != 0.f) {
        if (rel > 0.f) {
            setRelativeSearchRangeInit(rel);
        } else {
            searchRangeInit = a;
            snapping->setNormalLength(a);
        }
    } else {
        setRelativeSearchRangeInit(relativeSearchRangeInit);
    }
    // The absolute value is remembered even when the relative one was used, so the configured
    // number is not lost.
    if (a > 0.f) {
        absoluteSearchRangeInit = a;
        absoluteSearchRangeGivenInit = true;
    }

    // The last number argument is the upper limit used when only a minimum is given: unlimited for
    // pixels and absolute lengths, 1 for the fraction of the image size.
    readBounds(r, "/SearchRangeBounds/Pixel", FLT_MAX, searchRangeBoundsPixelInit);
    readBounds(r, "/SearchRangeBounds/ImageSize", 1.f, searchRangeBoundsImageSizeInit);
    readBounds(r, "/SearchRangeBounds/Absolute", FLT_MAX, searchRangeBoundsAbsoluteInit);
    snapping->setSearchRangeLimits(searchRangeBoundsPixelInit, searchRangeBoundsImageSizeInit,
                                   searchRangeBoundsAbsoluteInit);

    // One threshold serves the first search, the refinement and the pose range evaluator.
    // GradientThresholdRefinement has to be read after it, otherwise its special value would be
    // overwritten.
    if (r.exists("/GradientThreshold")) {
        const float t = r.number("/GradientThreshold");
        snapping->setGradientThreshold(t);
        snapping->setGradientThresholdRefinement(t);
        poseRangeEvaluator->setGradientThreshold(t);
    }
    if (r.exists("/GradientThresholdRefinement"))
        snapping->setGradientThresholdRefinement(r.number("/GradientThresholdRefinement"));
    const float minNormal = r.number("/MinNormalVisibilityRatio");
    if (minNormal > 0.f) snapping->getEdgeSearch().setMinNormalVisibilityRatio(minNormal);

    // Tries two names for one setting. The second wins when both exist: NumDesiredControlPoints
    // 200 with NumFeatures 100 gives 100. The result tells the caller whether there is a value to
    // push into the live objects.
    auto desired = [&](const char* a1, const char* a2, int32_t& target) {
        bool found = false;
        for (const char* key : {a1, a2})
            if (r.exists(key)) {
                target = r.integer(key);
                found = true;
            }
        return found;
    };
    if (desired("/NumDesiredControlPoints", "/NumFeatures", numDesiredControlPointsInit)) {
        sampler.setNumDesiredControlPoints(numDesiredControlPointsInit);
        poseRangeEvaluator->setNumDesiredControlPoints(numDesiredControlPointsInit);
    }
    if (desired("/NumDesiredControlPointsForScore", "/NumFeaturesForScore", numDesiredControlPointsForScoreInit))
        qualityEvaluator->setNumDesiredControlPoints(numDesiredControlPointsForScoreInit);

    const float angle = r.number("/AngleThreshold");
    if (angle > 0.f) snapping->setAngleThreshold(angle);
    const int iterations = r.integer("/NumIterations");
    if (iterations > 0) {
        numIterationsInit = iterations;
        snapping->setMaxIterations(iterations);
    }
    // The spacing is shared by the alignment and the pose range evaluator; the quality evaluator
    // follows EdgeSamplingForScore alone. Values of 0 or below are ignored.
    const float sampling = r.number("/EdgeSampling");
    if (sampling > 0.f) {
        edgeSamplingInit = sampling;
        sampler.setControlPointSpacing(sampling);
        poseRangeEvaluator->setControlPointSpacing(sampling);
    }
    const float samplingForScore = r.number("/EdgeSamplingForScore");
    if (samplingForScore > 0.f) {
        edgeSamplingForScoreInit = samplingForScore;
        qualityEvaluator->setControlPointSpacing(samplingForScore);
    }
    const std::string matching = r.text("/SnappingMethod");
    if (!matching.empty()) snapping->getEdgeSearch().setMatchingMethod(stringToMatchingMethod(matching));
    const std::string optimization = r.text("/OptimizationMethod");
    if (!optimization.empty()) snapping->setOptimizationMethod(stringToOptimizationMethod(optimization));
    const std::string weighting = r.text("/WeightingMethod");
    if (!weighting.empty()) snapping->setWeightingFunction(stringToWeightingMethod(weighting));

    // The test is off unless configured. Enabled is evaluated after Method and overrides it: "on"
    // selects EVTM_RAY_FAST whatever Method says, "off" disables the test, and an unknown text is
    // reported and leaves the choice of Method.
    int32_t method = EVTM_OFF;
    const std::string methodText = r.text("/VisibilityTest/Method");
    if (!methodText.empty()) method = stringToVisibilityTestMethod(methodText);
    const std::string enabled = r.text("/VisibilityTest/Enabled");
    if (!enabled.empty()) {
        if (enabled == "off" || enabled == "0" || enabled == "false")
            method = EVTM_OFF;
        else if (enabled == "on" || enabled == "1" || enabled == "true")
            method = EVTM_RAY_FAST;
        else
            logWarning("Warning: Unknown value '%s' for xml node \"VisibilityTest/Enabled\" ignored. Use \"true\" or "
                       "\"false\".",
                       enabled.c_str());
    }
    visibility.setMethod(method);
    // Only a warning: the method stays selected and the configuration goes on.
    if (method != EVTM_OFF && !surfaceModel)
        logWarning("Warning: Visibility test activated but no surface model was specified.");
    if (surfaceModel) sampler.setSurfaceModel(surfaceModel);
    // RayFastSampleDistance and TestRate end in the same setting, the first as a whole number and
    // the second as a fraction. A valid TestRate is read later and wins.
    if (r.exists("/VisibilityTest/RayFastSampleDistance"))
        visibility.setTestRate(r.integer("/VisibilityTest/RayFastSampleDistance"));
    float rate = r.number("/VisibilityTest/TestRate");
    if (rate >= 0.00001f) {
        if (rate > 1.f) rate = 1.f;
        // Converts the fraction to a whole interval: 0.25 gives 4, and 0.3 gives 3 because the
        // rest is cut off. The small addend keeps a quotient that rounding left just below a whole
        // number from dropping to the next lower one. The lower limit on rate holds the quotient
        // near 100000 at most, and the clamp to 1 holds it at 1 or more.
        const int n = static_cast<int>(1.f / rate + 0.00001f);
        if (n > 0) visibility.setTestRate(n);
    }
    const float depthBias = r.number("/VisibilityTest/DepthBias");
    if (depthBias >= 0.00001f) visibility.setDepthBias(depthBias);

    const std::string debug = r.text("/DebugRendering");
    if (!debug.empty()) debugRenderMode = stringToDebugRendering(debug);
    const int candidates = r.integer("/MaxNumberOf2DCandidatesPerModelPoint");
    if (candidates > 0) snapping->setMaxCandidatesPerModelPoint(candidates);
    // Tested for presence rather than for a positive value, so an explicit 0 is passed on here,
    // while the cut-offs below ignore it.
    if (r.exists("/MedianOfMedianCutOffRefinement"))
        snapping->setMedianCutOffRefinement(r.number("/MedianOfMedianCutOffRefinement"));
    const float maxCut = r.number("/MaxCutOffRefinement");
    if (maxCut > 0.f) snapping->setMaxCutOffRefinement(maxCut);
    const float medianInitial = r.number("/MedianOfMedianCutOffInitial");
    if (medianInitial > 0.f) snapping->setMedianCutOffInitial(medianInitial);
    const float terminate = r.number("/SnappingTerminatingThresholdMinReprErrorChange");
    if (terminate > 0.f) snapping->setConvergenceThreshold(terminate);
    const float refinementTerminate = r.number("/SnappingRefinementTerminatingThresholdMinReprErrorChange");
    // When the refinement value is 0, the general threshold serves both stages; a positive
    // refinement value replaces it for the refinement alone.
    if (refinementTerminate == 0.f && terminate > 0.f)
        snapping->setRefinementConvergenceThreshold(terminate);
    else if (refinementTerminate > 0.f)
        snapping->setRefinementConvergenceThreshold(refinementTerminate);
    const float degenerate = r.number("/ThresholdDegeneratePoseAngle");
    if (degenerate > 0.f) snapping->setDegeneratePoseAngle(degenerate);
}

// Fills the ...Track members and leaves the snapping object alone, which keeps its initialisation
// settings. The line model is still needed, because a relative range is scaled by its diagonal.
// Values that fail their check are skipped and the earlier ones stay.
void EdgeBasedTrackingSensor::readEdgeTracking(xml::IXml& xml, const std::string& xpath) {
    const SensorXmlReader r{xml, xpath + "/Parameters/EdgeTracking"};
    // Where a setting has several names, the list order is the precedence: the last one present
    // wins.
    for (const char* key : {"/NumDesiredControlPoints", "/NumFeatures"})
        if (r.exists(key)) numDesiredControlPointsTrack = r.integer(key);
    for (const char* key : {"/NumDesiredControlPointsForScore", "/NumFeaturesForScore"})
        if (r.exists(key)) numDesiredControlPointsForScoreTrack = r.integer(key);
    if (r.exists("/NumIterations") && r.integer("/NumIterations") > 0) numIterationsTrack = r.integer("/NumIterations");
    if (r.exists("/EdgeSampling") && r.number("/EdgeSampling") > 0.f) edgeSamplingTrack = r.number("/EdgeSampling");
    if (r.exists("/EdgeSamplingForScore") && r.number("/EdgeSamplingForScore") > 0.f)
        edgeSamplingForScoreTrack = r.number("/EdgeSamplingForScore");
    // Without these elements the constructor's limits hold: at least 5 pixels, at most 0.25 of the
    // image size and no absolute bound.
    readBounds(r, "/SearchRangeBounds/Pixel", FLT_MAX, searchRangeBoundsPixelTrack);
    readBounds(r, "/SearchRangeBounds/ImageSize", 1.f, searchRangeBoundsImageSizeTrack);
    readBounds(r, "/SearchRangeBounds/Absolute", FLT_MAX, searchRangeBoundsAbsoluteTrack);

    float a = 0.f, rel = 0.f;
    for (const char* key : {"/NormalLength", "/SearchRange"})
        if (r.exists(key)) a = r.number(key);
    // All four names fill the same factor, which is multiplied with the model diagonal; the last
    // one present wins.
    for (const char* key : {"/NormalLengthPercent", "/SearchRangePercent", "/NormalLengthRelative", "/SearchRangeRelative"})
        if (r.exists(key)) rel = r.number(key);
    if (a > 0.f && rel > 0.f)
        logWarning("Both SearchRange and SearchRangeRelative are given for the edge tracking; the relative one is "
                   "used.");
    // As in the alignment, a positive relative range wins: SearchRange 10 with a relative 0.05 and
    // a diagonal of 400 gives 20, while the 10 is still recorded below as the absolute range.
    if (a != 0.f || rel != 0.f) {
        if (rel > 0.f) {
            setRelativeSearchRangeTrack(rel);
        } else {
            searchRangeTrack = a;
            absoluteSearchRangeTrack = a;
        }
    } else {
        setRelativeSearchRangeTrack(relativeSearchRangeTrack);
    }
    if (a > 0.f) {
        absoluteSearchRangeTrack = a;
        absoluteSearchRangeGivenTrack = true;
    }

    for (const char* key : {"/ScoreRatioThreshold", "/MinQuality"})
        if (r.exists(key)) {
            const float q = r.number(key);
            // Values outside 0 to 1 are ignored, so an invalid MinQuality does not undo a valid
            // ScoreRatioThreshold read just before.
            if (q >= 0.f && q <= 1.f) minQualityTrack = q;
        }
    if (r.exists("/MaxResidualMedian") && r.number("/MaxResidualMedian") >= 0.f)
        maxResidualMedianTrack = r.number("/MaxResidualMedian");
    // Zero is accepted for both frame limits; only negative numbers are ignored.
    if (r.exists("/NumFramesToHold") && r.integer("/NumFramesToHold") >= 0) numFramesToHold = r.integer("/NumFramesToHold");
    if (r.exists("/NumFramesToReinit") && r.integer("/NumFramesToReinit") >= 0)
        numFramesToReinit = r.integer("/NumFramesToReinit");
    if (r.exists("/PoseEstimation/Rotation")) {
        bool known = false;
        const EPOSE_ESTIMATION type = stringToPoseEstimationType(r.text("/PoseEstimation/Rotation"), &known);
        // An unknown name keeps the former estimation type instead of switching it off.
        if (known) poseEstimationRotation = type;
    }
}

// Chooses how start poses are varied. The indoor and outdoor presets fill the pose range
// evaluator's sampler with fixed values and return, a custom setup reads its values from the XML,
// and any other outcome leaves the samplers as they are. usePoseVariation stands for a separate
// sampler owned by the sensor, useFastVariation for the one inside the pose range evaluator.
void EdgeBasedTrackingSensor::readAutoInit(xml::IXml& xml, const std::string& xpath) {
    const SensorXmlReader r{xml, xpath + "/Parameters/AutoInit"};
    usePoseVariation = isTrueText(r.text("/Enabled"));
    const std::string presetText = r.text("/PresetType");
    bool known = false;
    if (!presetText.empty()) {
        variationPreset = stringToVariationPreset(presetText, &known);
        // A recognised "off" beats the Enabled element. The indoor and outdoor presets, in turn,
        // apply whether or not Enabled is set.
        if (known && variationPreset == EVT_OFF) usePoseVariation = false;
    }
    // Enabled without a usable preset name means a custom setup, so the values below are read.
    if ((presetText.empty() || !known) && usePoseVariation) variationPreset = EVT_CUSTOM;

    if (variationPreset == EVT_INDOOR || variationPreset == EVT_OUTDOOR) {
        const bool indoor = variationPreset == EVT_INDOOR;
        usePoseVariation = false;
        useFastVariation = true;
        PoseVariationSampler& sampler = poseRangeEvaluator->getVariationSampler();
        // 3 is EVT_SPIRAL.
        sampler.setType(3);
        sampler.setCoordinateSystem(indoor ? EVC_YR_WORLD_REST_CAMERA : EVC_CAMERA);
        poseRangeEvaluator->setAngleThreshold(0.0872664600610733f);
        poseRangeEvaluator->setMaxRelativeSearchRange(0.1f);
        poseRangeEvaluator->setMethod(EVEM_NUM_CORR);
        poseRangeEvaluator->setMinModelVisibilityRatio(0.2f);
        // The order is X, Y, Z, XRotation, Compass, ZRotation, in millimetres and radians. Indoor
        // varies the distance by 2 steps of 50 mm and the compass angle by 3 steps of about 3.33
        // degrees, up to 10 degrees; outdoor uses 2 steps of 7.5 m and 6 steps of 5 degrees, up to
        // 30. The other axes stay fixed.
        const float sizes[6] = {0.f, 0.f, indoor ? 50.f : 7500.f, 0.f,
                                indoor ? 0.0581776387989521f : 0.0872664675116539f, 0.f};
        const int32_t counts[6] = {0, 0, 2, 0, indoor ? 3 : 6, 0};
        sampler.setStepSizes(sizes);
        sampler.setStepCounts(counts);
        // Matches the full grid of the counts above, n steps to either side plus the centre: 5 * 7
        // = 35 indoors and 5 * 13 = 65 outdoors. Changing a count means changing this limit too.
        sampler.setMaxNumVariations(indoor ? 35 : 65);
        // Comes last so that the sampler restarts with the new pattern, steps and limit.
        sampler.reset();
        return;
    }
    if (variationPreset != EVT_CUSTOM) return;

    const EVariationType type = stringToVariationType(r.text("/Type"));
    // Points to whichever sampler the branch below selects and owns nothing, so the common part
    // after it can fill either one.
    PoseVariationSampler* sampler = nullptr;
    // The fast variant is the default; a separate sampler is built only when the text reads as
    // false.
    if (isFalseText(r.text("/FastVariation/Enabled"))) {
        usePoseVariation = true;
        poseVariationSampler.reset(new PoseVariationSampler(type));
        sampler = poseVariationSampler.get();
    } else {
        usePoseVariation = false;
        useFastVariation = true;
        sampler = &poseRangeEvaluator->getVariationSampler();
        sampler->setType(type);
        const float angle = r.number("/FastVariation/AngleThreshold");
        if (angle > 0.f) poseRangeEvaluator->setAngleThreshold(angle);
        const float heights = r.number("/FastVariation/MaxNormalSearchRangeInImageHeights");
        if (heights > 0.f) poseRangeEvaluator->setMaxRelativeSearchRange(heights);
        const std::string evalMethod = r.text("/FastVariation/EvalMethod");
        if (!evalMethod.empty()) poseRangeEvaluator->setMethod(stringToVariationEvaluationMethod(evalMethod));
        const float visibleRatio = r.number("/MinModelVisibilityRatio");
        if (visibleRatio > 0.f) {
            minModelVisibilityRatio = visibleRatio;
            poseRangeEvaluator->setMinModelVisibilityRatio(visibleRatio);
        }
    }

    sampler->setCoordinateSystem(stringToVariationCoS(r.text("/CoS")));
    // Extents for the first three axes are in millimetres and for the other three in degrees,
    // converted to radians here. The axis order has to match that of the sampler.
    const float maxMM[3] = {r.number("/X/MaxMM"), r.number("/Y/MaxMM"), r.number("/Z/MaxMM")};
    const float maxRad[3] = {maxDegreesInRadians(r.number("/XRotation/MaxDeg")),
                             maxDegreesInRadians(r.number("/Compass/MaxDeg")),
                             maxDegreesInRadians(r.number("/ZRotation/MaxDeg"))};
    const float steps[6] = {r.number("/X/Step"),         r.number("/Y/Step"),       r.number("/Z/Step"),
                            r.number("/XRotation/Step"), r.number("/Compass/Step"), r.number("/ZRotation/Step")};
    float sizes[6];
    int32_t counts[6];
    // Number of grid positions over all axes; it stays 1, the starting pose alone, when no axis
    // has steps.
    int32_t product = 1;
    for (int i = 0; i < 6; ++i) {
        const float extent = i < 3 ? maxMM[i] : maxRad[i - 3];
        // Step is a number of steps, not a length: MaxMM 100 with Step 4 gives steps of 25 mm, 4
        // to either side, and a factor of 2 * 4 + 1 = 9 for the product. A Step of 0 keeps the
        // axis fixed, avoids the division by zero and leaves the product alone.
        sizes[i] = steps[i] != 0.f ? extent / steps[i] : 0.f;
        counts[i] = static_cast<int32_t>(steps[i]);
        if (steps[i] != 0.f) product *= 2 * counts[i] + 1;
    }
    sampler->setStepSizes(sizes);
    sampler->setStepCounts(counts);
    int32_t maxVariations = r.integer("/MaxNumVariationIterations");
    // Without a positive limit the whole grid is allowed: 2 steps on Z and 3 on Compass give 5 * 7
    // = 35.
    if (maxVariations < 1) maxVariations = product;
    sampler->setMaxNumVariations(maxVariations);
    // The maximum above is stored in either case; this element decides whether the sampler's limit
    // flag is switched on as well.
    if (r.integer("/EnforceMaxNumVariationIterations") > 0) sampler->setLimitActive(true);
    const int shared = r.integer("/NumSharedVariationsPerFrame");
    // Zero is a valid setting; a negative number keeps the former one.
    if (shared >= 0) numSharedVariationsPerFrame = shared;
    // Has to follow the setters, as in the preset branch, so that the sequence starts with the
    // values read here.
    sampler->reset();
}

}  // namespace tracking
}  // namespace trelvo
