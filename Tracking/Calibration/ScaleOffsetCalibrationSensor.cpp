/*
 * Estimates the similarity transform from map to reference coordinates while two nested
 * configurations track the same frames. When both track, the reference's image points become
 * viewing rays placed in map coordinates by the map pose, and these rays gather per reference
 * point over many frames. estimate intersects them and fits the transform to the resulting point
 * pairs. A scale of 0 marks the lack of an estimate, and the third pose, the offset query and the
 * map rewriting all depend on it.
 */
#include "Tracking/Calibration/ScaleOffsetCalibrationSensor.h"

#include <sstream>

#include <trelvo/Vectors.h>

#include "Common/Camera/PoseHelpers.h"
#include "Common/System/Logging.h"
#include "Common/Types/Frame.h"
#include "Tracking/Calibration/MapSimilarityRewrite.h"
#include "Tracking/Calibration/SimilarityTransform.h"
#include "Tracking/Configuration/SensorCOSParameterParser.h"
#include "Tracking/Framework/SensorFactory.h"
#include "Tracking/SLAM/Map/FeatureMapSaving.h"

TRELVO_REGISTER_SENSOR(13, ScaleOffsetCalibrationSensor, new ::trelvo::tracking::ScaleOffsetCalibrationSensor())

namespace trelvo {
namespace tracking {

namespace {

const char kSaveFeatureMapCommand[] = "saveMap:";
const char kFeatureMapName[] = "map0.f3b";

// Exact comparison without tolerance: an observation joins a stored point only if its coordinates
// repeat bit for bit, otherwise it starts a new entry.
bool samePoint(const float* a, const float* b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }

}  // namespace

ScaleOffsetCalibrationSensor::MultipleViewCorrespondences::MultipleViewCorrespondences(const float* point)
    : rays(kMinAngleCosine), referencePoint{point[0], point[1], point[2]}
{
}

ScaleOffsetCalibrationSensor::ScaleOffsetCalibrationSensor() : scale(0.0f), offset(4, 4)
{
    sensorType = 13;
}

ScaleOffsetCalibrationSensor::~ScaleOffsetCalibrationSensor() {}

int ScaleOffsetCalibrationSensor::getRequiredSensors() { return 2; }

bool ScaleOffsetCalibrationSensor::readConfiguration(xml::IXml& xml, const std::string& xpath,
                                                     const Path& basePath)
{
    Sensor::readConfiguration(xml, xpath, basePath);
    // The order of these calls follows the pose indices used in processFrame: 1 reference, 2 map,
    // 3 map pose in reference coordinates.
    addCoordinateSystem(SensorCOSParameterParser(xml, xpath + "/SensorCOS[1]").getSensorCosID());
    addCoordinateSystem(SensorCOSParameterParser(xml, xpath + "/SensorCOS[2]").getSensorCosID());
    addCoordinateSystem(std::string());

    const std::string reference = xpath + "/SensorCOS[1]" + "/Parameters/TrackingConfiguration";
    if (!referenceManager.setTrackingConfigurationFromXml(xml, reference, basePath)) {
        logError("Parsing error: %s does not reference a valid tracking configuration", reference.c_str());
        logError("ScaleOffsetCalibrationSensor: unable to load reference tracking configuration");
        return false;
    }
    const std::string map = xpath + "/SensorCOS[2]" + "/Parameters/TrackingConfiguration";
    if (!mapManager.setTrackingConfigurationFromXml(xml, map, basePath)) {
        logError("Parsing error: %s does not reference a valid tracking configuration", map.c_str());
        logError("ScaleOffsetCalibrationSensor: unable to load 3dmap tracking configuration");
        return false;
    }
    return true;
}

// The sensor keeps its own copy as well, because addObservationRays needs it to turn pixels into
// rays.
void ScaleOffsetCalibrationSensor::setCamera(const MobileCamera& c)
{
    camera = c;
    referenceManager.setCamera(c);
    mapManager.setCamera(c);
}

void ScaleOffsetCalibrationSensor::processFrame(Frame* frame)
{
    // Returns before the poses are cleared, so a frame that cannot be tracked leaves the last
    // results in place.
    if (!frame || !frame->isTrackable())
        return;
    poses.clear();
    qualities.clear();

    referenceManager.processFrame(frame);
    const TrackingValues referenceValues = referenceManager.getTrackingValues(1);
    const bool referenceTracked = referenceValues.isTrackingState();
    if (referenceTracked) {
        // Replaced only while the reference tracks, which is also the condition for using them
        // below, so rays are built from corners of the current frame.
        observations = referenceManager.getCornerObservations();
        math::FMatrix P1(4, 4);
        math::poseToMatrix(referenceValues, P1);
        poses[1] = P1;
        qualities[1] = 1.0f;
    }

    mapManager.processFrame(frame);
    const TrackingValues mapValues = mapManager.getTrackingValues(1);
    if (!mapValues.isTrackingState())
        return;
    math::FMatrix P2(4, 4);
    math::poseToMatrix(mapValues, P2);
    poses[2] = P2;
    qualities[2] = 1.0f;

    // Rays need both results from one frame: the image points come from the reference, the camera
    // pose from the map.
    if (referenceTracked) {
        addObservationRays(P2);
        estimate();
    }
    // An estimate from earlier frames still counts here, so pose 3 is available while the map
    // tracks, even if the reference is lost.
    if (scale == 0.0f)
        return;
    // The map pose gives x = R X + t. For the scaled point s X the same view needs the translation
    // s t, so with s = 2 a translation of (0, 0, 1) becomes (0, 0, 2).
    math::FMatrix scaled = P2;
    for (int r = 0; r < 3; ++r)
        scaled(r, 3) *= scale;
    // The inner product leads from the camera through the scaled map into the reference; its
    // inverse is the usual pose, reference into camera.
    poses[3] = (offset * scaled.inverse()).inverse();
    qualities[3] = 1.0f;
}

void ScaleOffsetCalibrationSensor::addObservationRays(const math::FMatrix& mapPose)
{
    // The camera centre in map coordinates is the common origin of all rays of this frame.
    const Vector3d origin = math::getCameraCenter(mapPose.data);
    for (const CornerObservation& o : observations) {
        Vector3d direction;
        if (!camera.pixelToRay(direction, o.imageX, o.imageY, mapPose))
            continue;
        const float point[3] = {o.x, o.y, o.z};
        bool matched = false;
        for (MultipleViewCorrespondences& c : correspondences)
            if (samePoint(c.referencePoint, point)) {
                c.rays.addRay(origin, direction);
                matched = true;
            }
        // A point is added only if no entry matched, which keeps the reference points in the list
        // distinct.
        if (!matched) {
            correspondences.emplace_back(point);
            correspondences.back().rays.addRay(origin, direction);
        }
    }
}

void ScaleOffsetCalibrationSensor::estimate()
{
    std::vector<float> mapPoints;
    std::vector<float> referencePoints;
    for (const MultipleViewCorrespondences& c : correspondences) {
        float point[3];
        // Points seen from too few distinct directions are skipped in both lists, so entry i of
        // one list still belongs to entry i of the other.
        if (!c.rays.closestPoint(point))
            continue;
        mapPoints.insert(mapPoints.end(), point, point + 3);
        referencePoints.insert(referencePoints.end(), c.referencePoint, c.referencePoint + 3);
    }
    // Dropped before the checks below, so a failed attempt leaves no estimate instead of the
    // previous one.
    scale = 0.0f;
    offset.setDiagonal(1.0f);
    const int n = static_cast<int>(mapPoints.size() / 3);
    if (n < kMinPoints)
        return;
    float R[9], t[3], s = 0.0f;
    // The map points are the source and the reference points the target, so the result leads from
    // the map into the reference.
    if (estimateSimilarityTransform(n, mapPoints.data(), referencePoints.data(), R, t, &s, true) != 0)
        return;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            offset(r, c) = R[3 * r + c];
        offset(r, 3) = t[r];
    }
    scale = s;
}

std::string ScaleOffsetCalibrationSensor::saveFeatureMap(const std::string& command, const std::string& parameter)
{
    // The map manager gets the command first, even without an estimate; the rewriting below then
    // works on the file at the expected path.
    mapManager.sensorCommand(command, parameter);
    if (scale == 0.0f) {
        logError("No scale and offset estimated yet: the saved map is not transformed");
        return std::string();
    }
    const std::string folder = saveMapFolder(command);
    const Path path = folder.empty() ? Path::fromUTF8(kFeatureMapName)
                                     : Path::fromUTF8(folder.c_str()).joinUTF8(kFeatureMapName);
    transformFeatureMapFile(path, offset, scale);
    return std::string();
}

std::string ScaleOffsetCalibrationSensor::saveSlamMap(const std::string& command, const std::string& parameter)
{
    mapManager.sensorCommand(command, parameter);
    if (scale == 0.0f) {
        logError("No scale and offset estimated yet: the saved map is not transformed");
        return std::string();
    }
    // A relative file name is resolved against basePath. The reply is empty whether or not the
    // rewriting succeeds; a failure shows in the log.
    transformSlamMapFile(Path::fromUTF8(parameter.c_str()), basePath, offset, scale);
    return std::string();
}

std::string ScaleOffsetCalibrationSensor::sensorCommand(const std::string& command, const std::string& parameter)
{
    // Matches the text with its colon anywhere in the command. A plain "saveMap" has no colon and
    // reaches the SLAM branch below.
    if (command.find(kSaveFeatureMapCommand) != std::string::npos)
        return saveFeatureMap(command, parameter);
    if (command == "saveMap")
        return saveSlamMap(command, parameter);
    if (command == "getCosSize")
        return referenceManager.sensorCommand(command, parameter);
    if (command == "getCosOffset") {
        if (scale == 0.0f)
            return "false";
        std::ostringstream out;
        // The reply holds 17 numbers: the 16 matrix entries in storage order, then the scale.
        for (int i = 0; i < 16; ++i)
            out << offset.data[i] << ' ';
        out << scale;
        return out.str();
    }
    return std::string();
}

}  // namespace tracking
}  // namespace trelvo
