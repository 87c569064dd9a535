/*
 * Runs a nested marker sensor on each frame and turns its observations into calibrated offsets
 * between markers. readConfiguration sets the limits, loads the nested configuration and registers
 * its markers; processFrame then feeds normalised corners to the calibration and writes the result
 * once that reports done. The "calibrate" command can start the same final steps by hand. Two
 * states are kept apart: calibration.isDone() means the optimisation has run, while done means the
 * result file has been written. Pose and quality queries are handed to the nested sensor.
 */
#include "Tracking/Calibration/IntermarkerCalibrationSensor.h"

#include "Common/System/Logging.h"
#include "Common/Text/StringUtils.h"
#include "Common/Xml/Xml.h"
#include "Tracking/Framework/SensorFactory.h"
#include "Tracking/Framework/SensorTypes.h"

#include <memory>

TRELVO_REGISTER_SENSOR(14, IntermarkerCalibrationSensor, new ::trelvo::tracking::IntermarkerCalibrationSensor())

namespace trelvo {
namespace tracking {

namespace {

const char* const INVALID_PREFIX = "ERROR Intermarker calibration XML configuration is invalid: ";

}  // namespace

// These values hold until readConfiguration finds a positive replacement. The distance limit of
// 100000 mm is 100 m.
IntermarkerCalibrationSensor::IntermarkerCalibrationSensor()
{
    calibration.setUseAutomaticTrigger(true);
    calibration.setNumOptimizationIterations(15);
    calibration.setMinNumSamplesPerMarker(5);
    calibration.setMinViewAngleDifferenceInDegree(5.0f);
    calibration.setMinViewDistanceDifferenceInMM(100000.0f);
}

IntermarkerCalibrationSensor::~IntermarkerCalibrationSensor() {}

// Returns false on an invalid switch, a missing tracker file name or an unusable nested
// configuration. Members set before that point keep their new values, so a failed call does not
// restore the earlier state.
bool IntermarkerCalibrationSensor::readConfiguration(xml::IXml& xml, const std::string& xpath, const Path& base)
{
    basePath = base;
    // Default name, replaced below when OutputXML has text; both are resolved against the base
    // path.
    outputPath = base.joinUTF8("InterMarkerCalibrationResult.xml");
    sensorID = xml.getString(xpath, "/SensorID/text()");
    sensorTypeName = xml.getString(xpath, "/@Type");
    sensorType = sensorTypeFromString(sensorTypeName);

    const std::string name = xml.getString(xpath, "/Parameters/OutputXML/text()");
    if (!name.empty())
        outputPath = base.joinUTF8(name.c_str());
    // A missing attribute turns the backup on. Text other than 0, 1, true or false rejects the
    // whole configuration.
    const std::string backup = xml.getString(xpath, "/Parameters/OutputXML/@CreateBackup");
    if (backup == "0" || backup == "false") {
        createBackup = false;
    } else if (backup.empty() || backup == "1" || backup == "true") {
        createBackup = true;
    } else {
        logError("%sCreateBackup XML attribute contains an invalid value.", INVALID_PREFIX);
        return false;
    }
    // Unlike CreateBackup, other text is not an error here; it leaves the flag as it was.
    const std::string separate = xml.getString(xpath, "/Parameters/OutputXML/@CreateSeparateCosXML");
    if (separate == "1" || separate == "true")
        createSeparateCosXml = true;

    const int iterations = xml.getInt(xpath, "/Parameters/NumOptimizationIterations/text()");
    const int samples = xml.getInt(xpath, "/Parameters/MinNumSamplesPerMarker/text()");
    const float degrees = xml.getFloat(xpath, "/Parameters/MinViewAngleDifferenceInDegree/text()");
    const float radians = xml.getFloat(xpath, "/Parameters/MinViewAngleDifferenceInRadian/text()");
    const float distance = xml.getFloat(xpath, "/Parameters/MinViewDistanceDifferenceInMM/text()");
    const std::string trigger = xml.getString(xpath, "/Parameters/UseAutomaticTrigger/text()");
    bool automatic = true;
    if (trigger == "0" || trigger == "false") {
        automatic = false;
    } else if (!(trigger.empty() || trigger == "1" || trigger == "true")) {
        logError("%sUseAutomicTrigger XML node contains an invalid value.", INVALID_PREFIX);
        return false;
    }
    // Zero or negative numbers are ignored, so a sample count of 0 leaves the constructor's 5 in
    // force.
    if (iterations > 0)
        calibration.setNumOptimizationIterations(iterations);
    if (samples > 0)
        calibration.setMinNumSamplesPerMarker(samples);
    if (degrees > 0)
        calibration.setMinViewAngleDifferenceInDegree(degrees);
    // Applied after the degree value. The calibration holds a single cosine for the angle limit,
    // so when both nodes are given the radian value is the one that stays.
    if (radians > 0)
        calibration.setMinViewAngleDifferenceInRadian(radians);
    if (distance > 0)
        calibration.setMinViewDistanceDifferenceInMM(distance);
    calibration.setUseAutomaticTrigger(automatic);

    const std::string file = xml.getString(xpath, "/Parameters/TrackerConfigXML/text()");
    if (file.empty()) {
        logError("ERROR Could not read tracking configuration for intermarker calibration");
        return false;
    }
    // The nested file has its marker Sensor element at the same place as ours.
    std::unique_ptr<xml::IXml> nested(xml::createXml(true));
    nested->loadFromFile(base.joinUTF8(file.c_str()), true);
    // The marker list is read first; if that fails, the nested sensor is not configured at all.
    if (!readConfiguredMarkers(*nested, xpath) || !markerSensor.readConfiguration(*nested, xpath, base)) {
        logError("ERROR Tracking configuration could not be read from marker tracking");
        return false;
    }

    if (configuredMarkers.size() < 2 && trigger != "false")
        completeCalibration();
    return true;
}

// Fills configuredMarkers in the order of the SensorCOS elements, so entry i belongs to
// SensorCOS[i + 1]. getGoodMarkers and addConnections rely on that order. The first element
// becomes the reference marker. The old list is cleared first, as a second read would otherwise
// append to it.
bool IntermarkerCalibrationSensor::readConfiguredMarkers(xml::IXml& nested, const std::string& xpath)
{
    configuredMarkers.clear();
    calibration.reset();
    const int n = nested.getNodeCount(xpath + "/SensorCOS");
    // Used only after the count below has shown that a first element exists.
    const int first = nested.getInt(xpath, "/SensorCOS[1]/Parameters/MarkerParameters/MatrixID/text()");
    if (n == 0) {
        logError("ERROR No markers are defined in tracking config.");
        return false;
    }
    calibration.addConfiguredMarker(first);
    calibration.setReferenceMarker(first);
    configuredMarkers.push_back(first);
    for (int i = 2; i <= n; ++i) {
        const int id = nested.getInt(xpath, "/SensorCOS[" + std::to_string(i) + "]/Parameters/MarkerParameters/MatrixID/text()");
        calibration.addConfiguredMarker(id);
        configuredMarkers.push_back(id);
    }
    return true;
}

// The nested sensor runs on every frame, also after the calibration has finished, so poses stay
// current.
void IntermarkerCalibrationSensor::processFrame(Frame* frame)
{
    markerSensor.processFrame(frame);
    // Also true after a failed write, so later frames do not retry it; that is left to the
    // "calibrate" command.
    if (calibration.isDone())
        return;
    // A copy of its own, so normalising the corners below leaves the nested sensor's observations
    // in pixels.
    std::vector<MarkerObservation> observations = markerSensor.getMarkerObservations();
    // A single marker gives no pair and so says nothing about relative positions.
    if (observations.size() <= 1)
        return;
    for (MarkerObservation& o : observations) {
        const bool present[2] = {!o.outerMissing, !o.innerMissing};
        for (int set = 0; set < 2; ++set) {
            if (!present[set])
                continue;
            for (int k = 0; k < 4; ++k) {
                // Corners 0 to 3 are the outer set and 4 to 7 the inner one: set 1 with k 2 is
                // corner 6. A missing set is skipped and its entries stay unconverted.
                MarkerCorrespondence& c = o.corners[4 * set + k];
                // Input values are copied first because the call writes its output into the same
                // two fields.
                const float x = c.imageX, y = c.imageY;
                camera.imageToNormalized(&x, &y, &c.imageX, &c.imageY);
            }
        }
    }
    calibration.addFrame(observations);
    // Since finished calibrations returned early above, only the frame whose addFrame completes
    // the optimisation gets past this test, and the automatic write is tried once.
    if (calibration.isDone() && !done)
        completeCalibration();
}

// Sets done only after the result file is saved. On failure done stays false, which is what lets
// "calibrate" come back here.
bool IntermarkerCalibrationSensor::completeCalibration()
{
    if (writeResult()) {
        done = true;
        return true;
    }
    logError("Intermarker calibration result could not be written to '%s'; \"calibrate\" tries again",
             outputPath.asStringForLogging());
    return false;
}

// Own commands are recognised only with an empty parameter. Everything else, including "calibrate"
// with a parameter, goes to the nested sensor.
std::string IntermarkerCalibrationSensor::sensorCommand(const std::string& command, const std::string& parameter)
{
    if (parameter.empty()) {
        if (command == "isCalibrationDone")
            return done ? "true" : "false";
        if (command == "isCalibrationReady") {
            // A single marker has nothing to be linked to and is ready at once; an empty list is
            // never ready.
            const bool ready = configuredMarkers.size() == 1 ||
                               (!configuredMarkers.empty() && calibration.isCalibrationReady());
            return ready ? "true" : "false";
        }
        if (command == "calibrate") {
            // Answers "false" when the result is already written, so the reply means "written by
            // this call" and not "calibrated".
            if (done || configuredMarkers.empty())
                return "false";
            // A single marker skips the optimisation and goes straight to writing.
            if (configuredMarkers.size() > 1 && !calibration.isDone()) {
                if (!calibration.isCalibrationReady())
                    return "false";
                calibration.finishCalibration();
            }
            // With the optimisation already run (a failed write) only the write is retried.
            return completeCalibration() ? "true" : "false";
        }
        if (command == "getNumConfiguredMarkers")
            return common::toString(static_cast<int>(configuredMarkers.size()));
        // Answers with 1-based list positions, not marker IDs. With markers 5, 7 and 9, of which
        // only 9 is good besides the reference, i is 2 and the answer is "1 3". The first is
        // listed unasked because it is the reference.
        if (command == "getGoodMarkers") {
            if (configuredMarkers.empty())
                return std::string();
            std::string answer = "1";
            for (size_t i = 1; i < configuredMarkers.size(); ++i)
                if (calibration.isMarkerGood(configuredMarkers[i]))
                    answer += " " + std::to_string(i + 1);
            return answer;
        }
    }
    return markerSensor.sensorCommand(command, parameter);
}

// Both need the same camera: the nested sensor tracks with it, and processFrame normalises that
// sensor's image points with the copy kept here.
void IntermarkerCalibrationSensor::setCamera(const MobileCamera& newCamera)
{
    camera = newCamera;
    markerSensor.setCamera(newCamera);
}

int IntermarkerCalibrationSensor::getNumberOfCoordinateSystems()
{
    return markerSensor.getNumberOfCoordinateSystems();
}

std::string IntermarkerCalibrationSensor::getCoordinateSystemName(int index)
{
    return markerSensor.getCoordinateSystemName(index);
}

// Passes on the nested sensor's pose; the calibrated offsets are not applied to it.
bool IntermarkerCalibrationSensor::getPose(int index, math::FMatrix& pose)
{
    return markerSensor.getPose(index, pose);
}

void IntermarkerCalibrationSensor::getPoses(std::map<int, math::FMatrix>& out)
{
    markerSensor.getPoses(out);
}

// The ID from this sensor's own configuration. The written connections refer to the nested
// sensor's ID instead.
std::string IntermarkerCalibrationSensor::getSensorID()
{
    return sensorID;
}

int IntermarkerCalibrationSensor::getSensorType()
{
    return sensorType;
}

std::string IntermarkerCalibrationSensor::getSensorTypeName()
{
    return sensorTypeName;
}

bool IntermarkerCalibrationSensor::getLLA(LLACoordinate& lla)
{
    return markerSensor.getLLA(lla);
}

int IntermarkerCalibrationSensor::getAdditionalValues(int index, std::string& values)
{
    return markerSensor.getAdditionalValues(index, values);
}

// The Sensor element has to come first, because addConnections finds each SensorCosID in it.
// Before the optimisation has run, the offsets are the pose graph's estimates, where it has a
// link.
void IntermarkerCalibrationSensor::writeConfiguration(xml::IXml& xml, const std::string& parentXpath)
{
    markerSensor.writeConfiguration(xml, parentXpath);
    addConnections(xml, "/TrackingData");
}

std::vector<CornerObservation> IntermarkerCalibrationSensor::getCornerObservations()
{
    return markerSensor.getCornerObservations();
}

int IntermarkerCalibrationSensor::getRequiredSensors()
{
    return markerSensor.getRequiredSensors();
}

bool IntermarkerCalibrationSensor::setDefaultPose(const math::FMatrix& pose)
{
    return markerSensor.setDefaultPose(pose);
}

bool IntermarkerCalibrationSensor::queryFlag(intptr_t flag)
{
    return markerSensor.queryFlag(flag);
}

std::map<int, float>* IntermarkerCalibrationSensor::getQualities()
{
    return markerSensor.getQualities();
}

std::map<int, std::string>* IntermarkerCalibrationSensor::getAutoConnectionNames()
{
    return markerSensor.getAutoConnectionNames();
}

}  // namespace tracking
}  // namespace trelvo
