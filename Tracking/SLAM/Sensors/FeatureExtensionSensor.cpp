/*
 * Runs three stages on each renderable frame: the nested manager, the point tracker and the
 * extension's map tracker. The nested pose, when there is one, feeds the map; the map tracker then
 * looks for its own pose among the same point features. The point tracker and the extension target
 * are made while the configuration is read, and until both exist processFrame only stores gravity.
 * State carried from one frame to the next is the extension's pose and tracked flag, the ids of
 * matched features and the gravity measured in the target's frame.
 */
#include "Tracking/SLAM/Sensors/FeatureExtensionSensor.h"

#include <trelvo/ISensorsComponent.h>
#include <trelvo/Rotation.h>

#include "Common/Camera/PoseHelpers.h"
#include "Common/Math/Quadrilateral.h"
#include "Common/System/Logging.h"
#include "Common/Types/Frame.h"
#include "Common/Xml/Xml.h"
#include "Tracking/Configuration/SensorCOSParameterParser.h"
#include "Tracking/Configuration/SensorParameterParser.h"
#include "Tracking/Framework/SensorFactory.h"
#include "Tracking/SLAM/Map/FeatureMapSaving.h"

TRELVO_REGISTER_SENSOR(11, FeatureExtensionSensor, new ::trelvo::tracking::FeatureExtensionSensor())

namespace trelvo {
namespace tracking {

FeatureExtensionSensor::FeatureExtensionSensor()
    : extensionCosIndex(0), configurationCosIndex(0), featureOrientationAssignment(0), gravityToleranceCosine(0.0f),
      gravityCheckEnabled(false)
{
    sensorType = 11;
    // Tracking and detection against the grown map alternate near its edge;
    // one missed frame is not reported as a loss.
    autoConnectionKeepPoseFrames = 1;
}

FeatureExtensionSensor::~FeatureExtensionSensor()
{
    correspondenceFeatureIds.clear();
    gravityCalibrator.reset();
    extension.reset();
    multiTargetTracker.reset();
}

// Gravity is requested whether or not the configuration asks for the gravity check.
int FeatureExtensionSensor::getRequiredSensors() { return ISensorsComponent::SENSOR_GRAVITY; }

// The camera is also kept in the sensor, because the trackers may not exist yet; those made later
// by readConfiguration receive this copy.
void FeatureExtensionSensor::setCamera(const MobileCamera& c)
{
    camera = c;
    nestedManager.setCamera(c);
    if (extension)
        extension->tracker->setCamera(c);
    if (multiTargetTracker)
        multiTargetTracker->setCamera(c);
}

// Sorts the SensorCOS entries by whether they hold exactly one nested TrackingConfiguration, then
// sets up the extension from one entry and the nested manager from the other. Succeeds only if
// both parts do.
bool FeatureExtensionSensor::readConfiguration(xml::IXml& xml, const std::string& xpath, const Path& base)
{
    Sensor::readConfiguration(xml, xpath, base);
    extensionCosIndex = 0;
    configurationCosIndex = 0;
    const int count = xml.getNodeCount(xpath + "/SensorCOS");
    std::string extensionPath;
    // XPath positions start at 1, which leaves index 0 free to mean "not found yet". The same
    // indices later serve as keys into poses.
    for (int i = 1; i <= count; ++i) {
        const std::string cosPath = xpath + "/SensorCOS[" + std::to_string(i) + "]";
        cosNames[i] = SensorCOSParameterParser(xml, cosPath).getSensorCosID();
        if (xml.getNodeCount(cosPath + "/Parameters/TrackingConfiguration") == 1) {
            if (configurationCosIndex != 0)
                logError("Parsing error: Too many <SensorCos> specifying <TrackingConfiguration>. Just one is allowed");
            // A second nested configuration is logged but not refused at this point, and the later
            // index replaces the earlier one. The size test in readExtensionParameters is what
            // demands exactly two entries.
            configurationCosIndex = i;
        } else {
            if (extensionCosIndex != 0) {
                logError("Parsing error: Too many <SensorCos> not specifying <TrackingConfiguration>. Just one is "
                         "allowed");
                return false;
            }
            extensionCosIndex = i;
            extensionPath = cosPath;
        }
    }
    if (configurationCosIndex == 0 || extensionCosIndex == 0) {
        logError("Parsing error: Two <SensorCOS> are needed for extensible tracking. One does specify "
                 "<TrackingConfiguration> and the other one does not.");
        return false;
    }
    const bool parameters = readExtensionParameters(xml, xpath, extensionPath);
    const std::string nested =
        xpath + "/SensorCOS[" + std::to_string(configurationCosIndex) + "]/Parameters/TrackingConfiguration";
    // Loaded even when the extension parameters were refused, so one attempt can report the errors
    // of both parts.
    const bool nestedOk = nestedManager.setTrackingConfigurationFromXml(xml, nested, base);
    if (!nestedOk)
        logError("Parsing error: %s does not reference a valid tracking configuration", nested.c_str());
    nestedManager.setCamera(camera);
    return parameters && nestedOk;
}

// Checks the Type attribute before creating anything. The point tracker is made next, and the
// extension target last, once the number of coordinate systems is known to be two.
bool FeatureExtensionSensor::readExtensionParameters(xml::IXml& xml, const std::string& xpath,
                                                     const std::string& extensionCosPath)
{
    const std::string e = xpath + "/Parameters/extensiblesensor/";
    // Without it there is no extension tracker: nothing would be tracked or saved.
    if (xml.getString((e + "/@Type").c_str()).empty()) {
        logError("Parsing error: <Parameters>/<ExtensibleSensor> needs a Type attribute (for example "
                 "Type=\"FeatureBasedSensorSource\"); the extensible configuration is not loaded");
        return false;
    }
    featureOrientationAssignment = SensorParameterParser(xml, e).getFeatureOrientationAssignment();
    multiTargetTracker.reset(new MultiTargetTracker(kDescriptorType, featureOrientationAssignment));
    multiTargetTracker->setCamera(camera);
    if (SensorParameterParser(xml, xpath).getSensorCOSPaths().size() != 2)
        return false;
    // The extension target comes from the SensorCOS without a nested configuration.
    return parseCosParameters(xml, extensionCosPath) == 0;
}

// The target is completed in a local pointer and moved into the member at the end, so running out
// of memory returns 1 and leaves the former extension in place.
int FeatureExtensionSensor::parseCosParameters(xml::IXml& xml, const std::string& cosPath)
{
    SensorCOSParameterParser parser(xml, cosPath);
    std::unique_ptr<FeatureExtensionTarget> target;
    try {
        target.reset(new FeatureExtensionTarget());
        target->tracker.reset(new SLAMNavigationTracker(kDescriptorType, parser.getMinTriangulationAngle(6.0f),
                                                        parser.getInlierThreshold(9.0f)));
    } catch (const std::bad_alloc&) {
        return 1;
    }
    FeatureMap3D& map = target->tracker->getFeatureContainer();
    map.fixCapacityToSize();
    // The room for new features comes on top of what the map already holds: with 500 extensible
    // features, an empty map gets a capacity of 500 and a map of 200 gets 700.
    map.setCapacity(map.size() + parser.getNumExtensibleFeatures(500));
    target->minMatches = parser.getMinMatches(15);
    target->tracker->setCamera(camera);
    extension = std::move(target);

    gravityToleranceCosine = 0.0f;
    Vector3d gravity;
    float cosine = 0.0f;
    // Only the tolerance is kept from here. The direction the check compares with, cosGravity, is
    // measured in processFrame with the help of the calibrator, which is made only if a gravity
    // vector is configured.
    if (parser.getGravityVector(gravity, cosine)) {
        gravityToleranceCosine = cosine;
        gravityCalibrator.reset(new GravityInCosCalibrator(kGravityRows));
    }
    return 0;
}

void FeatureExtensionSensor::processFrame(Frame* frame)
{
    if (!frame)
        return;
    // Stored before the frame is tested for a picture, so a frame that carries only sensor values
    // still updates gravity. A frame without gravity leaves the last reading in use.
    if (frame->sensorValues.hasGravity())
        measuredGravity = frame->sensorValues.gravity;
    if (!frame->isRenderable() || !multiTargetTracker || !extension)
        return;
    // Cleared only past the checks above: a frame that cannot be processed keeps the poses of the
    // frame before.
    poses.clear();
    math::FMatrix pose(4, 4);
    std::vector<MultiTargetTracker::Quadrilateral> quadrilaterals;
    const TrackedFeatureMap& features = multiTargetTracker->getTrackedFeatures();

    nestedManager.processFrame(frame);
    const TrackingValues values = nestedManager.getTrackingValues(1);
    const bool nestedTracking = values.isTrackingState();
    if (nestedTracking) {
        const std::vector<CornerObservation> corners = nestedManager.getCornerObservations();
        // Four consecutive corners form one quadrilateral, and an incomplete group at the end is
        // dropped: 9 corners give two quadrilaterals and the ninth is ignored. Adding 3 to i,
        // rather than subtracting from size(), avoids unsigned wrap-around for an empty list.
        for (size_t i = 0; i + 3 < corners.size(); i += 4) {
            MultiTargetTracker::Quadrilateral q;
            for (size_t k = 0; k < 4; ++k) {
                // Stored as four x values followed by four y values.
                q[k] = corners[i + k].imageX;
                q[4 + k] = corners[i + k].imageY;
            }
            quadrilaterals.push_back(q);
        }
        math::poseToMatrix(values, pose);
    }

    if (nestedTracking) {
        poses[configurationCosIndex] = pose;
        TrackedFeatureIDs inside;
        // The point tracker has not seen the new frame yet, so these positions come from earlier
        // frames while the quadrilaterals are current. Ids are gathered first and removed after
        // the loop, so the map is not changed while it is being walked.
        for (const auto& entry : features) {
            for (const MultiTargetTracker::Quadrilateral& q : quadrilaterals) {
                // Reorders the values into x, y pairs, as the point test takes them: q[0] and q[4]
                // are the first corner.
                const float corners[8] = {q[0], q[4], q[1], q[5], q[2], q[6], q[3], q[7]};
                if (math::isPointInConvexQuadrilateral(corners, entry.second.x, entry.second.y)) {
                    inside.insert(entry.first);
                    break;
                }
            }
        }
        // Features on the nested target go before the point tracker runs, which keeps the map
        // growing from the surroundings and not from the target itself.
        multiTargetTracker->removeFeatures(inside);
        multiTargetTracker->setExtensibleFeatures(quadrilaterals, kExclusionMargin);
        multiTargetTracker->processFrame(frame);
        // These are the ids matched at the end of the previous frame. They must be handed over
        // before the set is emptied and refilled below.
        multiTargetTracker->clearTargets(correspondenceFeatureIds);
        correspondenceFeatureIds.clear();
        extension->tracker->extendMap(features, pose);
        // The nested pose replaces the extension's own, so the track or detect call below is given
        // the nested pose.
        extension->pose = pose;
    } else {
        multiTargetTracker->processFrame(frame);
        multiTargetTracker->clearTargets(correspondenceFeatureIds);
        correspondenceFeatureIds.clear();
    }

    SLAMNavigationTracker& tracker = *extension->tracker;
    // Tracking continues only from a frame that succeeded; after a failure the map is searched by
    // detection instead.
    const int n = extension->tracked ? tracker.track(features, extension->pose) : tracker.detect(features, extension->pose);
    // The comparison is strict: with minMatches at 15, 15 matches fail and 16 succeed.
    extension->tracked = n > extension->minMatches;
    // A pose that contradicts gravity counts as lost however many matches it has, so it is neither
    // reported nor used to grow the map, and the next frame starts with detection.
    if (gravityCheckEnabled &&
        !checkGravityConsistency(extension->pose, measuredGravity, cosGravity, gravityToleranceCosine))
        extension->tracked = false;
    if (extension->tracked) {
        poses[extensionCosIndex] = extension->pose;
        // With the nested target in view the map was already extended above from the nested pose.
        // Otherwise the map grows from its own pose, and only when that pose was accepted.
        if (!nestedTracking)
            tracker.extendMap(features, extension->pose);
    }
    correspondenceFeatureIds = tracker.getCorrespondenceFeatureIds();

    // Gravity is sampled only under a nested pose, which does not depend on the map being checked.
    // Since this runs after the check, the first sample affects the next frame at the earliest.
    if (gravityCalibrator && nestedTracking) {
        gravityCheckEnabled = true;
        Rotation rotation;
        rotation.setFromModelviewMatrix(pose.data);
        gravityCalibrator->addSample(kGravityRow, measuredGravity, rotation);
        gravityCalibrator->getGravity(kGravityRow, cosGravity);
    }
}

// A save command is recognised by "saveMap:" anywhere in its text, and the whole command is passed
// on. The size query is answered by the nested manager; everything else gets a single space.
std::string FeatureExtensionSensor::sensorCommand(const std::string& command, const std::string& parameter)
{
    // Nothing to save or forward before a configuration was read.
    if (!extension)
        return " ";
    if (command.find("saveMap:") != std::string::npos)
        saveFeatureMapWithConfiguration(command, parameter, extension->tracker->getFeatureContainer(),
                                        featureOrientationAssignment, 0, cosGravity);
    if (command == "getCosSize")
        return nestedManager.sensorCommand(command, parameter);
    return " ";
}

}  // namespace tracking
}  // namespace trelvo
