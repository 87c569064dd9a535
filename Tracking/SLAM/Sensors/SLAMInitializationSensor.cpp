/*
 * Builds a first 3D point map from two views of one camera stream and saves it together with a
 * tracking configuration. Commands only set flags and paths; processFrame does the work, taking
 * the frame after "startMapping" as the first view and tracking its keypoints through the frames
 * that follow. Each of those is tried as the second view until enough points triangulate; the map
 * is then aligned and written, and further frames are ignored until the next start. The keypoint
 * maps use common keys that tie a moving point to its first position and its feature. Features
 * need readConfiguration to have run, and a map also needs setCamera.
 */
#include "Tracking/SLAM/Sensors/SLAMInitializationSensor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "Common/Files/FileReader.h"
#include "Common/System/Logging.h"
#include "Common/Types/Frame.h"
#include "Common/Xml/Xml.h"
#include "Tracking/Configuration/MapConfigurationWriters.h"
#include "Tracking/Configuration/SensorCosParameters.h"
#include "Tracking/Configuration/SensorParameterParser.h"
#include "Tracking/Features/FeatureMapFile.h"
#include "Tracking/Framework/SensorFactory.h"
#include "Tracking/SLAM/Map/MapAlignment.h"
#include "Tracking/SLAM/PointTracking/RegionOfInterestMask.h"

// The constructor sets the same number, 16, as sensorType, so the two have to change together.
TRELVO_REGISTER_SENSOR(16, SLAMInitializationSensor, new ::trelvo::tracking::SLAMInitializationSensor())

namespace trelvo {
namespace tracking {

namespace {

// Each pyramid level is 1.5 times smaller than the one before, so level 3 is smaller by 3.375. The
// image and mask pyramids are both built with these values, and tryInitialize uses the step to
// convert image positions to mask pixels.
const int kLevels = 4;
const float kLevelStep = 1.5f;

// Returns 0 for a key that is missing, has no leading number or is not finite, which lets callers
// treat 0 as "use the default". Trailing text is ignored: "2.5px" gives 2.5, while "nan" gives 0.
float readFloat(const std::map<std::string, std::string>& values, const char* name)
{
    auto it = values.find(name);
    if (it == values.end())
        return 0.0f;
    char* end = nullptr;
    const float v = std::strtof(it->second.c_str(), &end);
    return end != it->second.c_str() && std::isfinite(v) ? v : 0.0f;
}

// Follows the same rule as readFloat: missing, unreadable or out-of-range text gives 0. Parsing
// stops at the first character that is not a digit, so "2.7" gives 2 and "1e3" gives 1.
int readInt(const std::map<std::string, std::string>& values, const char* name)
{
    auto it = values.find(name);
    if (it == values.end())
        return 0;
    char* end = nullptr;
    const long v = std::strtol(it->second.c_str(), &end, 10);
    if (end == it->second.c_str() || v > 2147483647L || v < -2147483647L)
        return 0;
    return static_cast<int>(v);
}

// Unlike the number readers, this tells a missing key (null) from an empty value. The pointer
// refers into the map and is valid only as long as that entry exists.
const std::string* findText(const std::map<std::string, std::string>& values, const char* name)
{
    auto it = values.find(name);
    return it == values.end() ? nullptr : &it->second;
}

math::FMatrix identity4()
{
    math::FMatrix m(4, 4);
    m.setDiagonal(1.0f);
    return m;
}

// The folder part of a path text, with its trailing "/" ("" for a bare name).
std::string folderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

// The numeric defaults for the thresholds, counts and baseline are repeated as fallbacks in
// readConfiguration; a change to one has to be made in both places.
SLAMInitializationSensor::SLAMInitializationSensor()
    : baseLineAngleThreshold(6.0f),
      numberRANSACIterations(20),
      ransacThreshold(2.0f),
      numberOfFeaturesToTrack(500),
      minMapSize(100),
      baselineLength(100.0f),
      drawFeatures(true),
      returnPoseDuringInitialization(false),
      writeMapAndXMLConfig(true),
      dominantPlaneAlignment(true),
      numExtensibleFeatures(0),
      featureOrientationAssignment(0),
      roiEnabled(false),
      roiX(0),
      roiY(0),
      roiWidth(0),
      roiHeight(0),
      keypointTracker(kLevels),
      startRequested(false),
      mapDone(false),
      error(false),
      keypointCount(10000),
      initialMap(3, 2000),
      firstFrameFeatures(3, 2000),
      newFeatures(3, 2000),
      currentGravity(0.0f, 0.0f, 0.0f),
      firstFrameGravity(0.0f, 0.0f, 0.0f),
      firstFrameTime(0.0),
      initializationTime(0.0),
      firstKeyframePose(identity4()),
      secondKeyframePose(identity4()),
      hasCamera(false),
      planeAligned(false),
      dumpCounter(0)
{
    sensorType = 16;
}

SLAMInitializationSensor::~SLAMInitializationSensor() {}

bool SLAMInitializationSensor::readConfiguration(xml::IXml& xml, const std::string& xpath, const Path& basePath)
{
    Sensor::readConfiguration(xml, xpath, basePath);
    const int cosCount = xml.getInt(("count(" + xpath + "/SensorCOS)").c_str());
    // XPath positions start at 1, hence the loop bounds.
    for (int i = 1; i <= cosCount; ++i)
        SensorCosParameters::addCoordinateSystem(*this, xml, xpath + "/SensorCOS[" + std::to_string(i) + "]");
    const std::vector<std::string> names = {"BaseLineAngleThreshold", "NumberRANSACIterations", "RANSACThreshold",
                                            "NumberOfFeaturesToTrack", "MinMapSize", "XMLName",
                                            "WriteMapAndXMLConfig", "BaselineLength", "DrawFeatures",
                                            "ReturnPoseDuringInitialization", "UseEgomotionEstimation",
                                            "NumExtensibleFeatures", "ZNCCThreshold", "MapName"};
    std::map<std::string, std::string> values;
    xml.getValues((xpath + "/Parameters").c_str(), names, values);

    // Zero and negative numbers fall back to the default here and for the settings below, so "-3"
    // gives an angle of 6 just as a missing key does.
    const float angle = readFloat(values, "BaseLineAngleThreshold");
    baseLineAngleThreshold = angle > 0.0f ? angle : 6.0f;
    const int iterations = readInt(values, "NumberRANSACIterations");
    numberRANSACIterations = iterations >= 1 ? iterations : 20;
    const float threshold = readFloat(values, "RANSACThreshold");
    ransacThreshold = threshold > 0.0f ? threshold : 2.0f;
    const int features = readInt(values, "NumberOfFeaturesToTrack");
    numberOfFeaturesToTrack = features >= 1 ? features : 500;
    const int size = readInt(values, "MinMapSize");
    minMapSize = size >= 1 ? size : 100;
    const std::string* name = findText(values, "XMLName");
    if (name && !name->empty())
        configurationPath = Path::fromUTF8(name->c_str());
    const std::string* write = findText(values, "WriteMapAndXMLConfig");
    // Flags compare exactly, including case. A flag that is on by default goes off only for
    // "false", so "False" or "0" leaves it on; one that is off by default needs exactly "true".
    writeMapAndXMLConfig = !(write && *write == "false");
    const float baseline = readFloat(values, "BaselineLength");
    baselineLength = baseline > 0.0f ? baseline : 100.0f;
    const std::string* draw = findText(values, "DrawFeatures");
    drawFeatures = !(draw && *draw == "false");
    const std::string* returnPose = findText(values, "ReturnPoseDuringInitialization");
    returnPoseDuringInitialization = returnPose && *returnPose == "true";
    const std::string* egomotion = findText(values, "UseEgomotionEstimation");
    // The setting works in reverse: "true" for UseEgomotionEstimation switches the plane alignment
    // off.
    dominantPlaneAlignment = !(egomotion && *egomotion == "true");
    numExtensibleFeatures = readInt(values, "NumExtensibleFeatures");

    featureOrientationAssignment = SensorParameterParser(xml, xpath).getFeatureOrientationAssignment();
    // The new extractor knows nothing of a camera set earlier, so it is handed over again.
    // Together with the check in setCamera this lets the two calls come in either order as far as
    // the extractor is concerned.
    extractor.reset(new FeatureExtractor(3, featureOrientationAssignment));
    if (hasCamera)
        extractor->setCamera(camera);
    return true;
}

void SLAMInitializationSensor::setCamera(const MobileCamera& value)
{
    camera = value;
    hasCamera = true;
    if (extractor)
        extractor->setCamera(camera);
    // The initializer works on the member correspondences through this pointer, so tryInitialize
    // fills that object and passes no matches. The angle and RANSAC settings are handed over only
    // here, so they have to be read before the camera is set.
    initializer.reset(new TwoViewInitializer(camera, &correspondences, baseLineAngleThreshold, numberRANSACIterations,
                                             ransacThreshold));
    mapBuilder.reset(new SLAMMapBuilder(camera));
}

std::string SLAMInitializationSensor::sensorCommand(const std::string& command, const std::string& value)
{
    if (command == "saveTo") {
        if (!value.empty())
            configurationPath = Path::fromUTF8(value.c_str());
        return " ";
    }
    // This is the path of the tracking configuration, not of the map file, which is placed in the
    // same folder. It is empty after a failed save.
    if (command == "getMapPath")
        return configurationPath.asUTF8() ? std::string(configurationPath.asUTF8()) : std::string();
    if (command == "requestErrorStatus")
        return error ? "Error" : "NoError";
    if (command == "requestMapStatus")
        return mapDone ? "Done" : "Pending";
    // Only a request: the next frame with a usable image becomes the first view. Clearing mapDone
    // lets processFrame run again after a finished map. The error status keeps its old value until
    // that frame arrives.
    if (command == "startMapping") {
        startRequested = true;
        mapDone = false;
        return " ";
    }
    if (command == "isImageWellTextured")
        return value.empty() ? "NOT IMPLEMENTED ANYMORE" : " ";
    // Numbering restarts at 000 with each call, and an empty prefix turns the dumps off.
    if (command == "saveCorrespondencesToPrefix") {
        dumpPrefix = value;
        dumpCounter = 0;
        return " ";
    }
    return " ";
}

// The rectangle is only stored here. It takes effect the next time a detection mask is prepared,
// so a change during mapping does not affect features already being tracked.
void SLAMInitializationSensor::setRegionOfInterest(int x, int y, int width, int height)
{
    roiEnabled = true;
    roiX = x;
    roiY = y;
    roiWidth = width;
    roiHeight = height;
}

void SLAMInitializationSensor::clearRegionOfInterest()
{
    roiEnabled = false;
}

// Needs maskPyramid, which processFrame allocates along with the image pyramid.
void SLAMInitializationSensor::resetMask() { clearDetectionMask(*maskPyramid); }

// Only adds blocked areas, so resetMask has to run first; otherwise what was blocked for an
// earlier detection would still count.
void SLAMInitializationSensor::applyRegionOfInterest()
{
    if (roiEnabled)
        maskOutsideRegion(*maskPyramid, roiX, roiY, roiWidth, roiHeight);
}

// Makes the given frame the first view and returns the number of features detected, including
// those the tracker refused. Without an extractor it returns 0 and leaves no tracks.
int SLAMInitializationSensor::startInitialization(const graphics::ImagePyramid& current)
{
    // A copy is needed because processFrame rebuilds the member pyramid in place for every frame.
    firstFramePyramid.reset(new graphics::ImagePyramid(current));
    firstFrameFeatures.clear();
    keypointTracker.clear();
    trackedKeypoints.clear();
    featureOfKeypoint.clear();

    resetMask();
    applyRegionOfInterest();
    if (!extractor)
        return 0;
    extractor->extractFeaturesPerLevel(current, firstFrameFeatures, numberOfFeaturesToTrack, maskPyramid.get(), 0.0f,
                                       1);
    const int detected = static_cast<int>(firstFrameFeatures.size());
    for (int i = 0; i < detected; ++i) {
        const Feature2D& feature = firstFrameFeatures[i];
        TrackedKeypoint record;
        record.x = feature.x;
        record.y = feature.y;
        record.level = feature.level;
        const TrackedPointKey id;
        if (keypointTracker.addKeypoint(current, record, id)) {
            trackedKeypoints[id] = record;
            // Stores the index into firstFrameFeatures, so that list must keep its order until the
            // next start.
            featureOfKeypoint[id] = i;
        }
    }
    // Freezes the starting positions. trackedKeypoints moves on with each frame, and the
    // difference between the two is the motion used for the relative pose.
    firstFrameKeypoints = trackedKeypoints;
    return detected;
}

void SLAMInitializationSensor::trackKeypoints()
{
    // Lost points leave both maps, so a track that is lost once does not come back before the next
    // start. Their starting positions stay in firstFrameKeypoints, which is harmless to the loops
    // that go through trackedKeypoints.
    const std::set<TrackedPointKey> lost = keypointTracker.trackAll(*pyramid);
    for (const TrackedPointKey& id : lost) {
        trackedKeypoints.erase(id);
        featureOfKeypoint.erase(id);
    }
    for (auto& entry : trackedKeypoints) {
        TrackedKeypoint found = entry.second;
        if (keypointTracker.findTrack(entry.first, found))
            entry.second = found;
    }
}

// Tries the current frame as the second view. Returns -1 without a camera or relative pose,
// otherwise the number of triangulated points; success is signalled by mapDone, since a count is
// also returned when the map is too small.
int SLAMInitializationSensor::tryInitialize(Frame*, double timestamp)
{
    if (!initializer || !mapBuilder)
        return -1;
    // 1. The moved keypoints against their first-frame positions.
    correspondences.clear();
    std::vector<TrackedPointKey> ids;
    for (const auto& entry : trackedKeypoints) {
        auto first = firstFrameKeypoints.find(entry.first);
        auto feature = featureOfKeypoint.find(entry.first);
        if (first == firstFrameKeypoints.end() || feature == featureOfKeypoint.end())
            continue;
        // Only exactly equal positions are left out; a shift of a hundredth of a pixel already
        // counts as motion.
        if (entry.second.x == first->second.x && entry.second.y == first->second.y)
            continue;
        Feature2D current(3);
        current.x = entry.second.x;
        current.y = entry.second.y;
        current.level = entry.second.level;
        if (!correspondences.addMatch(current, &firstFrameFeatures[feature->second], 0.1f))
            break;
        // ids[i] has to belong to correspondences.matches[i], as step 9 looks keys up by match
        // index. The key is therefore added only after addMatch succeeded, and the loop stops at
        // the first refusal.
        ids.push_back(entry.first);
    }

    // 2. Relative pose.
    if (!initializer->estimateRelativePose(baselineLength))
        return -1;

    // 3. Inliers and the first triangulation.
    initializer->markEpipolarInliers();
    initialMap.clear();
    initializer->triangulateInitialMap(initialMap, true);

    // 4.
    int n = static_cast<int>(initialMap.size());
    if (n < minMapSize)
        return n;

    // 5. Densify: new features away from the tracked inliers, matched
    // against the first frame.
    resetMask();
    const int inliers = static_cast<int>(ids.size());
    for (int i = 0; i < inliers; ++i) {
        const Match<Feature2D>& m = *correspondences.matches[i];
        // A ratio of 0 or less marks a match that is not an inlier. Its surroundings stay open for
        // new features.
        if (m.ratio <= 0.0f)
            continue;
        graphics::Image* level = maskPyramid->getLevel(m.level);
        if (!level)
            continue;
        // Converts image coordinates to the mask level and blocks 8 by 8 pixels there. For level 2
        // and imageX 90 the scale is 0.444, cx is 40 and columns 36 to 43 are cleared; the limits
        // cut the block off at the image border.
        const float scale = std::pow(1.0f / kLevelStep, static_cast<float>(m.level));
        const int cx = static_cast<int>(m.imageX * scale + 0.5f);
        const int cy = static_cast<int>(m.imageY * scale + 0.5f);
        for (int y = std::max(0, cy - 4); y < std::min(level->getHeight(), cy + 4); ++y)
            for (int x = std::max(0, cx - 4); x < std::min(level->getWidth(), cx + 4); ++x)
                level->getData()[y * level->getStride() + x] = 0;
    }
    applyRegionOfInterest();
    if (extractor) {
        extractor->extractFeaturesPerLevel(*pyramid, newFeatures, numberOfFeaturesToTrack, maskPyramid.get(), 1.0f,
                                           1);
        // Step 9 still reads the first entries of matches by their old index, so the tracked
        // matches must stay at the front when new ones come in.
        correspondences.match(firstFrameFeatures, newFeatures);
    }

    // 6. Inliers and triangulation again.
    initializer->markEpipolarInliers();
    initialMap.clear();
    initializer->triangulateInitialMap(initialMap, true);
    n = static_cast<int>(initialMap.size());
    // A map is made only of enough points.
    if (n < minMapSize)
        return n;

    // 7. Refinement of both views and the points.
    math::FMatrix second;
    initializer->getPose(second);
    // The first view defines the map's coordinates and so gets the identity. This local list hides
    // the member poses; the refined second pose is read back from its end below.
    std::vector<math::FMatrix> poses = {identity4(), second};
    mapBuilder->buildMapFromFeatures(correspondences, initialMap, poses);

    // 8.
    mapDone = true;
    secondKeyframePose = poses.back();

    // 9. The first-frame keypoints that were inliers, with their
    // observations in this frame.
    inlierObservations.clear();
    for (int i = 0; i < inliers; ++i) {
        const TrackedPointKey& id = ids[static_cast<size_t>(i)];
        if (correspondences.matches[i]->ratio > 0.0f) {
            auto tracked = trackedKeypoints.find(id);
            if (tracked != trackedKeypoints.end())
                inlierObservations[id] = tracked->second;
        }
    }
    // Afterwards firstFrameKeypoints and inlierObservations hold the same keys, giving one
    // observation in each view per remaining point.
    for (auto it = firstFrameKeypoints.begin(); it != firstFrameKeypoints.end();) {
        if (inlierObservations.count(it->first))
            ++it;
        else
            it = firstFrameKeypoints.erase(it);
    }

    // 10.
    initializationTime = timestamp;
    initializationFramePyramid.reset(new graphics::ImagePyramid(*pyramid));
    return n;
}

// A rough preview pose while no map exists: the mean horizontal shift in pixels becomes a sideways
// translation. Shifts of 4 and 8 give d = 6 and an x translation of -6; without tracks it is 0.
// Rotation and the vertical shift are ignored.
void SLAMInitializationSensor::updatePoseDuringInitialization()
{
    double sum = 0.0;
    int count = 0;
    for (const auto& entry : trackedKeypoints) {
        auto first = firstFrameKeypoints.find(entry.first);
        if (first == firstFrameKeypoints.end())
            continue;
        sum += entry.second.x - first->second.x;
        ++count;
    }
    const float d = count > 0 ? static_cast<float>(sum / count) : 0.0f;
    math::FMatrix pose = identity4();
    pose(0, 3) = -d;
    poses[1] = pose;
    qualities[1] = 1.0f;
}

void SLAMInitializationSensor::alignToDominantPlane()
{
    if (planeAligned || initialMap.size() == 0)
        return;
    math::FMatrix points;
    buildHomogeneousPointMatrix(initialMap, points);
    Vector4d plane;
    if (!estimatePlane(points, plane))
        return;  // too few points for a plane: the map stays as it is
    Vector3d c;
    computeCentroid(initialMap, c);
    math::FMatrix R;
    Vector3d t = c;
    planeAlignmentTransform(plane, R, t);
    // The map is still in the first camera's coordinates, so the gravity of that frame applies,
    // not the latest one. Without any reading the vector is zero and the test skips this step.
    const Vector3d& g = firstFrameGravity;
    if (g.x * g.x + g.y * g.y + g.z * g.z > 1e-8f)
        gravityAlignmentTransform(g, R, t);
    transformFeatures(R, t, initialMap);

    // Poses map the new world frame: P' = P T^-1.
    math::FMatrix T = identity4();
    for (int r = 0; r < 3; ++r) {
        for (int k = 0; k < 3; ++k)
            T(r, k) = R(r, k);
    }
    T(0, 3) = t.x;
    T(1, 3) = t.y;
    T(2, 3) = t.z;
    const math::FMatrix Tinv = T.inverse();
    // Moving the points by T and multiplying the poses by its inverse keeps every projection
    // unchanged. If T shifts a point from z = 800 to 300, an identity pose becomes a shift of +500
    // and the camera still sees it at 800.
    firstKeyframePose = firstKeyframePose * Tinv;
    secondKeyframePose = secondKeyframePose * Tinv;
    planeAligned = true;
}

// Writes the configuration first, then the map beside it: "maps/a.xml" puts the map at
// "maps/map0.f3b". The configuration names the map without a folder, so both must stay together.
// Returns true when writing is switched off, and false for an empty path, a short write or a map
// that cannot be saved.
bool SLAMInitializationSensor::writeMapAndConfiguration()
{
    if (!writeMapAndXMLConfig)
        return true;
    std::string text;
    writeMapTrackingConfiguration(Path::fromUTF8("map0.f3b"), text, featureOrientationAssignment == 2,
                                  numExtensibleFeatures, baseLineAngleThreshold, Vector3d(0.0f, 0.0f, 0.0f), 6, "");
    const std::string path = configurationPath.asUTF8() ? configurationPath.asUTF8() : "";
    RefCountedPtr<IFileWriter> writer;
    if (!path.empty())
        writer = createSimpleFileWriter(configurationPath);
    const uint32_t length = static_cast<uint32_t>(text.size());
    if (!writer || !writer->isOpen() || writer->write(text.data(), length) < length) {
        logError("Failed to save the tracking file '%s'", configurationPath.asStringForLogging());
        return false;
    }
    // Releases the configuration's writer before the map file is opened.
    writer = RefCountedPtr<IFileWriter>();
    const std::string mapPath = folderOf(path) + "map0.f3b";
    return saveFeatureMap3D(initialMap, createSimpleFileWriter(Path::fromUTF8(mapPath.c_str())));
}

void SLAMInitializationSensor::writeCorrespondences()
{
    char number[16];
    // With the prefix "run_" the first file is "run_000.txt". The counter advances only once a
    // file has opened, so a failed attempt leaves no gap in the numbering.
    std::snprintf(number, sizeof(number), "%03d", dumpCounter);
    std::ofstream out(dumpPrefix + number + ".txt", std::ios::trunc);
    if (!out)
        return;
    ++dumpCounter;
    out << "# 2d-2d correspondences from SLAM initialization\n"
        << "# Columns are: ID, u_reference, v_reference, pyr_reference, u_current, v_current, pyr_current\n";
    for (const auto& entry : trackedKeypoints) {
        auto first = firstFrameKeypoints.find(entry.first);
        if (first == firstFrameKeypoints.end())
            continue;
        out << entry.first.getValue() << '\t' << first->second.x << '\t' << first->second.y << '\t'
            << first->second.level << '\t' << entry.second.x << '\t' << entry.second.y << '\t' << entry.second.level
            << '\n';
    }
}

void SLAMInitializationSensor::drawTracks(Frame* frame)
{
    VisualizationLines& lines = frame->getVisualization();
    for (const auto& entry : trackedKeypoints) {
        auto first = firstFrameKeypoints.find(entry.first);
        if (first == firstFrameKeypoints.end())
            continue;
        const TrackedKeypoint& c = entry.second;
        const TrackedKeypoint& f = first->second;
        lines.addPoint(c.x, c.y, 90.0f, 186.0f, 71.0f, 25.0f);
        lines.addPoint(f.x, f.y, 13.0f, 143.0f, 206.0f, 125.0f);
        lines.addLine(f.x, f.y, c.x, c.y, 255.0f, 255.0f, 255.0f, 255.0f, 0, 0.0f);
    }
}

void SLAMInitializationSensor::processFrame(Frame* frame)
{
    if (!frame || mapDone)
        return;
    graphics::Image* gray = frame->getGrayImage();
    if (!gray || !gray->getData())
        return;
    // Done before the start request is handled, so the first view gets its own gravity reading. A
    // frame without one keeps the last known value.
    if (frame->sensorValues.hasGravity()) {
        currentGravity = frame->sensorValues.gravity;
        if (extractor)
            extractor->setGravity(currentGravity);
    }
    if (!pyramid || pyramid->getLevel(0)->getWidth() != gray->getWidth() ||
        pyramid->getLevel(0)->getHeight() != gray->getHeight()) {
        pyramid.reset(new graphics::ImagePyramid(gray->getWidth(), gray->getHeight(), kLevels, kLevelStep, 0));
        maskPyramid.reset(new graphics::ImagePyramid(gray->getWidth(), gray->getHeight(), kLevels, kLevelStep, 0));
        // With a start pending nothing needs clearing here, because startInitialization drops the
        // old tracks itself.
        if (startRequested == false && !trackedKeypoints.empty()) {
            // A new picture size: the tracks cannot continue.
            keypointTracker.clear();
            trackedKeypoints.clear();
            featureOfKeypoint.clear();
        }
    }
    pyramid->build(*gray);
    const double timestamp = frame->getCapturedImageTimestamp();

    // The first view only supplies the reference, so the frame ends here; triangulation needs a
    // later one. Clearing planeAligned allows the new map to be aligned.
    if (startRequested) {
        planeAligned = false;
        initialMap.clear();
        keypointCount = startInitialization(*pyramid);
        firstFrameTime = timestamp;
        firstFrameGravity = currentGravity;
        startRequested = false;
        mapDone = false;
        error = false;
        poses[1] = math::FMatrix(4, 4);
        qualities[1] = 0.0f;
        return;
    }

    initialMap.clear();
    trackKeypoints();
    keypointCount = static_cast<int>(trackedKeypoints.size());
    if (drawFeatures && frame->isTrackable())
        drawTracks(frame);
    // Runs before tryInitialize, which on success cuts firstFrameKeypoints down to the inliers;
    // the dump would otherwise lack the other tracks.
    if (!dumpPrefix.empty() && !trackedKeypoints.empty())
        writeCorrespondences();
    if (returnPoseDuringInitialization)
        updatePoseDuringInitialization();

    tryInitialize(frame, timestamp);
    if (mapDone) {
        if (dominantPlaneAlignment)
            alignToDominantPlane();
        if (!writeMapAndConfiguration()) {
            // The map still counts as done, so "requestMapStatus" answers "Done" while
            // "requestErrorStatus" answers "Error". Another attempt at saving needs a new path
            // from "saveTo".
            configurationPath = Path();
            error = true;
        }
        return;
    }
    // No tracks are added between starts, so a count below the minimum cannot recover. The error
    // stays set until the next start, although frames are still processed.
    if (keypointCount < minMapSize) {
        mapDone = false;
        error = true;
    }
}

}  // namespace tracking
}  // namespace trelvo
