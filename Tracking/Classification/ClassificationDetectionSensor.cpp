/*
 * Trains a classifier from an XML configuration and turns the names recognised in a camera frame
 * into entries of poses. readConfiguration sets up the nested manager and the detector, loads or
 * learns the objects and gives each configured name an index. processFrame first updates gravity
 * and the stillness count, then asks the nested manager and, if that has no valid coordinate
 * system, the detector. Both answer with names, which cosByName maps to the indices used as keys
 * in poses. Configuration has to come first, since it fills that map and removes detectors that
 * learned nothing.
 */
#include "Tracking/Classification/ClassificationDetectionSensor.h"

#include <algorithm>
#include <set>

#include <trelvo/ISensorsComponent.h>

#include "Common/Types/Frame.h"
#include "Common/System/Logging.h"
#include "Common/Text/StringUtils.h"
#include "Common/Xml/Xml.h"
#include "Tracking/Classification/LearningModeDetector.h"
#include "Tracking/Framework/SensorFactory.h"
#include "Tracking/Configuration/SensorParameterParser.h"
#include "Tracking/Framework/TrackingHelpers.h"

TRELVO_REGISTER_SENSOR(10, ClassificationDetectionSensor, new ::trelvo::tracking::ClassificationDetectionSensor())

namespace trelvo {
namespace tracking {

namespace {

const char* const kDetectorName = "Detector1";

// atof answers 0 for text that does not start with a number, so missing attributes read as 0.
float parseFloat(const std::string& text)
{
    return static_cast<float>(std::atof(text.c_str()));
}

bool present(const std::map<std::string, std::string>& values, const char* name)
{
    return values.find(name) != values.end();
}

// With 0 as the first argument of std::max, a NaN also comes out as 0.
float clamp01(float v)
{
    return std::min(1.f, std::max(0.f, v));
}

}  // namespace

ClassificationDetectionSensor::ClassificationDetectionSensor()
    : nestedManager(new TrackingManager()), cosCount(0), previousGravity(0.f, 0.f, 0.f), stableFrameCount(0),
      requiredStableFrames(0), useGravityIfAvailable(false), useGravityNow(false)
{
    detectors[kDetectorName].reset(new LearningModeDetector(5, -1, 3, 3.3f));
    sensorType = 10;
}

// Frees the detectors before the nested manager; the implicit member destruction would run the
// other way round, as nestedManager is declared later.
ClassificationDetectionSensor::~ClassificationDetectionSensor()
{
    detectors.clear();
    nestedManager.reset();
}

// The map keeps ownership. The answer is null for an unknown name and also after readConfiguration
// has erased a detector without objects.
Classifier* ClassificationDetectionSensor::getDetector(const std::string& name) const
{
    std::map<std::string, std::unique_ptr<Classifier>>::const_iterator it = detectors.find(name);
    return it == detectors.end() ? nullptr : it->second.get();
}

// The order matters: settings and classification data go in before learning starts, all objects
// are learned between startLearningMode and stopLearningMode, and empty detectors are dropped
// last. A nested configuration that fails is only logged, whereas classification data that fails
// to load ends the method with false before learning begins.
bool ClassificationDetectionSensor::readConfiguration(xml::IXml& xml, const std::string& x, const Path& base)
{
    Sensor::readConfiguration(xml, x, base);
    const std::string nested = x + "/Markerless2DTrackingConfiguration";
    if (xml.getInt(("count(" + nested + ")").c_str()) == 1 &&
        !nestedManager->setTrackingConfigurationFromXml(xml, nested, base))
        logError("Parsing error: %s does not reference a valid tracking configuration", nested.c_str());

    const std::string dx = x + "/Parameters/" + kDetectorName;
    std::map<std::string, std::string> values;
    const std::vector<std::string> names = {"DefaultSensitivity",
                                            "MinDetectionsInARow",
                                            "DefaultAbsoluteSensitivity",
                                            "NormalizeScores",
                                            "PreprocessedInformationAboutClasses",
                                            "PreprocessedInformationAboutClasses/@Type",
                                            "ClassificationData",
                                            "ClassificationData/@Type"};
    xml.getValues(dx.c_str(), names, values);
    for (auto& d : detectors) {
        if (present(values, "DefaultSensitivity")) {
            float v = clamp01(parseFloat(values["DefaultSensitivity"]));
            // The detector gets the reciprocal, so 0.5 becomes 2. The lower limit prevents a
            // division by zero and caps the result near 10000.
            if (v < 0.0001f)
                v = 0.0001f;
            d.second->setDefaultSensitivity(1.f / v);
        }
        if (xml.getInt(("count(" + dx + "/RegionOfInterest)").c_str()) == 1) {
            std::map<std::string, std::string> roi;
            xml.getValues(dx.c_str(),
                          {"RegionOfInterest/@X", "RegionOfInterest/@Y", "RegionOfInterest/@Width",
                           "RegionOfInterest/@Height"},
                          roi);
            d.second->setRegionOfInterest(parseFloat(roi["RegionOfInterest/@X"]), parseFloat(roi["RegionOfInterest/@Y"]),
                                          parseFloat(roi["RegionOfInterest/@Width"]),
                                          parseFloat(roi["RegionOfInterest/@Height"]));
        }
    }
    LearningModeDetector* detector = dynamic_cast<LearningModeDetector*>(getDetector(kDetectorName));
    if (detector) {
        if (present(values, "MinDetectionsInARow")) {
            int n = 0;
            common::stringToInt(values["MinDetectionsInARow"], n);
            detector->setMinDetectionsInARow(n);
        }
        if (present(values, "DefaultAbsoluteSensitivity")) {
            float v = clamp01(parseFloat(values["DefaultAbsoluteSensitivity"]));
            // The limit keeps the result at 99999 or less. Truncation shows for values without an
            // exact float: 0.2f is slightly above 0.2, so 1 / v - 1 is just below 4 and gives 3,
            // while 0.5 gives exactly 1.
            if (!(v > 0.00001f))
                v = 0.00001f;
            // The single-precision value, inverted in double and truncated.
            detector->setMinimumMatches(static_cast<int32_t>(1.0 / static_cast<double>(v) - 1.0));
        }
        if (present(values, "NormalizeScores"))
            detector->setNormalizeScores(values["NormalizeScores"] == "true");
        SensorParameterParser parser(xml, x);
        detector->setFeatureOrientation(parser.getFeatureOrientationAssignment());
        // An element without text is skipped. With type base64Binary the detector gets the XPath
        // of the inline data; otherwise the text is taken as a file name and joined to base.
        for (const char* element : {"PreprocessedInformationAboutClasses", "ClassificationData"}) {
            const std::string text = values[element];
            if (text.empty())
                continue;
            int32_t loaded = 0;
            if (values[std::string(element) + "/@Type"] == "base64Binary")
                loaded = detector->loadClassificationData(xml, dx + "/" + element + "/text()");
            else
                loaded = detector->loadClassificationDataFromFile(base.joinUTF8(text.c_str()));
            if (loaded == 0) {
                logError("Classification data could not be loaded");
                logError("File Error or unsupported version");
                return false;
            }
        }
    }
    for (auto& d : detectors)
        d.second->startLearningMode();

    cosCount = xml.getInt(("count(" + x + "/SensorCOS)").c_str());
    cosByName.clear();
    for (int i = 1; i <= cosCount; ++i) {
        const std::string t = x + "/SensorCOS[" + std::to_string(i) + "]";
        const std::string name = xml.getString((t + "/SensorCosID").c_str());
        cosByName[name] = i;
        cosNames[i] = name;
        const std::string td = t + "/Parameters/" + kDetectorName;
        for (auto& d : detectors) {
            // Stays at -1 when the attribute is absent. Values that are present turn into 1 or
            // more, so the two cases cannot be confused: 0.5 gives 2, and anything below 0.001
            // gives 100000000.
            float sensitivity = -1.f;
            std::map<std::string, std::string> attr;
            xml.getValues((t + "/Parameters").c_str(), {std::string(kDetectorName) + "/@Sensitivity"}, attr);
            if (!attr.empty()) {
                const float v = clamp01(parseFloat(attr.begin()->second));
                sensitivity = v < 0.001f ? 100000000.f : 1.f / v;
            }
            const int images = xml.getInt(("count(" + td + "/ReferenceImage)").c_str());
            // Picks one of three sources: reference strings if no image is listed, the data loaded
            // above if the detector has it, and otherwise the images themselves. In the second
            // case the image elements only have to exist; they are not opened.
            if (images < 1) {
                const int strings = xml.getInt(("count(" + td + "/ReferenceString)").c_str());
                for (int j = 1; j <= strings; ++j)
                    d.second->learnFromReferenceString(
                        name, xml.getString((td + "/ReferenceString[" + std::to_string(j) + "]").c_str()));
            } else if (d.second->hasPrecomputedData()) {
                d.second->learnFromPrecomputedData(name, sensitivity);
            } else {
                for (int j = 1; j <= images; ++j) {
                    const std::string image = td + "/ReferenceImage[" + std::to_string(j) + "]";
                    // The picture is freed at the end of each pass, so learnFromImage must be
                    // finished with it when it returns.
                    std::unique_ptr<graphics::Image> picture(loadReferenceImageFromXml(xml, basePath, image + "/"));
                    const float gravityAngle = parseFloat(xml.getAttribute(image.c_str(), "GravityAngle"));
                    d.second->learnFromImage(name, picture.get(), sensitivity, gravityAngle);
                }
            }
        }
    }
    for (auto& d : detectors)
        d.second->stopLearningMode();

    // The presence of the element decides; its text is not read.
    useGravityIfAvailable = xml.getInt(("count(" + x + "/Parameters/UseGravityIfAvailable)").c_str()) > 0;
    const std::string stable = x + "/Parameters/NumberOfStableFramesBeforeStartingDetection";
    if (xml.getInt(("count(" + stable + ")").c_str()) > 0)
        requiredStableFrames = xml.getInt((stable + "/text()").c_str());

    for (auto it = detectors.begin(); it != detectors.end();) {
        if (it->second->getObjectNames().empty())
            it = detectors.erase(it);
        else
            ++it;
    }
    return true;
}

// Gravity is evaluated before the image checks, so frames without a usable image still count
// towards stillness. Such frames leave poses as they were, while waiting for stillness clears
// them.
void ClassificationDetectionSensor::processFrame(Frame* frame)
{
    if (!frame)
        return;
    if (frame->sensorValues.hasGravity()) {
        const Vector3d g = frame->sensorValues.gravity;
        // Remains false until a frame has brought gravity, so detect is not handed the initial
        // zero vector.
        useGravityNow = useGravityIfAvailable;
        for (auto& d : detectors)
            d.second->setGravity(&g);
        ++stableFrameCount;
        // For unit vectors 0.995 allows a turn of about 5.7 degrees between successive gravity
        // values. The first value is compared with the zero vector and resets the count to 0, so
        // with three required frames the fourth steady one is the first to pass.
        if (g.x * previousGravity.x + g.y * previousGravity.y + g.z * previousGravity.z < 0.995f)
            stableFrameCount = 0;
        previousGravity = g;
    }
    if (!frame->isRenderable())
        return;
    graphics::Image* stored = frame->getGrayImage();
    if (!stored || !stored->getData())
        return;
    if (stableFrameCount < requiredStableFrames) {
        poses.clear();
        return;
    }
    nestedManager->processFrame(frame);
    std::set<std::string> found;
    if (nestedManager->getNumberOfValidCoordinateSystems() >= 1) {
        // Only coordinate systems the nested configuration really tracks.
        for (const auto& v : nestedManager->copyTrackingValues())
            if (v.second.isTrackingState())
                found.insert(v.second.cosName.c_str());
    } else if (Classifier* detector = getDetector(kDetectorName)) {
        found = detector->detect(*stored, useGravityNow ? &previousGravity : nullptr);
    }
    // Built afresh and swapped in at the end, so objects not found in this frame drop out of
    // poses.
    std::map<int, math::FMatrix> next;
    for (const std::string& name : found) {
        std::map<std::string, int>::const_iterator it = cosByName.find(name);
        int index;
        // A name outside this sensor's own list, such as one from the nested configuration, gets
        // the number after the known ones: with three names it becomes 4. It is stored, so later
        // frames reuse the same index.
        if (it == cosByName.end()) {
            index = static_cast<int>(cosByName.size()) + 1;
            cosByName[name] = index;
            cosNames[index] = name;
        } else {
            index = it->second;
        }
        math::FMatrix identity(4, 4);
        identity.setDiagonal(1.f);
        next[index] = identity;
    }
    poses.swap(next);
}

void ClassificationDetectionSensor::setCamera(const MobileCamera& camera)
{
    for (auto& d : detectors)
        d.second->setCamera(camera);
}

// Counts the configured objects only; names added by processFrame do not raise it.
int ClassificationDetectionSensor::getNumberOfCoordinateSystems()
{
    return cosCount;
}

// Gravity is requested whatever the configuration says, as the stillness count needs it even when
// detection does not use it.
int ClassificationDetectionSensor::getRequiredSensors()
{
    return ISensorsComponent::SENSOR_GRAVITY;
}

}  // namespace tracking
}  // namespace trelvo
