/*
 * Detects and tracks several saved 3D feature maps in camera images and enlarges them while they
 * are in view. readConfiguration builds the shared image-feature tracker and one target per map,
 * so it has to run before processFrame, which returns at once without a tracker. In a frame the
 * tracker follows the image features once, stepTarget then tracks or detects a map from them, and
 * growMap extends a map that was found. Results go into poses and qualities, keyed by the id that
 * configureTarget enters in cosNames. sensorCommand switches drawing, triangulation and refinement
 * on this shared state.
 */
#include "Tracking/SLAM/Sensors/NaturalFeature3DSensor.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include <Eigen/Dense>

#include <trelvo/ISensorsComponent.h>

#include "Common/System/Logging.h"
#include "Common/Text/StringUtils.h"
#include "Common/Types/Frame.h"
#include "Common/Xml/Xml.h"
#include "Tracking/Configuration/SensorCOSParameterParser.h"
#include "Tracking/Configuration/SensorParameterParser.h"
#include "Tracking/Framework/SensorFactory.h"
#include "Tracking/SLAM/Map/FeatureMapSaving.h"
#include "Tracking/SLAM/Map/FrameDepth.h"

TRELVO_REGISTER_SENSOR(15, NaturalFeature3DSensor, new ::trelvo::tracking::NaturalFeature3DSensor())

namespace trelvo {
namespace tracking {

namespace {

const float kOpenLevelRatio = 0.3f;
// Compared in refineMap with the mean over the four levels, whereas kOpenLevelRatio is compared
// with each level on its own.
const float kRefinerTriangulationRatio = 0.3f;

LevelFlags openLevels(const LevelRatios& ratios, bool mapHasRoom)
{
    LevelFlags flags = {0, 0, 0, 0};
    for (size_t l = 0; l < flags.size(); ++l)
        flags[l] = ratios[l] < kOpenLevelRatio && mapHasRoom ? 1 : 0;
    return flags;
}

bool equalsNoCase(const std::string& a, const char* b)
{
    const size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        // std::tolower is undefined for negative values other than EOF, and plain char may be
        // signed, hence the casts.
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// A non-empty meshBased text decides alone: an unknown value there gives EXTEND_NO_MESH without a
// look at plain. So "no_mesh" with "narrow" gives EXTEND_NO_MESH, while an empty meshBased with
// "narrow" gives EXTEND_MESH. Matching is case-sensitive.
int32_t extensionMethodFrom(const std::string& meshBased, const std::string& plain)
{
    if (!meshBased.empty()) {
        if (meshBased == "mesh")
            return NaturalFeature3DSensor::EXTEND_MESH;
        if (meshBased == "mesh_and_environment")
            return NaturalFeature3DSensor::EXTEND_MESH_AND_ENVIRONMENT;
        if (meshBased == "no_mesh")
            return NaturalFeature3DSensor::EXTEND_NO_MESH;
        logError("ERROR: Unknown MeshBasedMapExtensionMethod type: %s", meshBased.c_str());
        return NaturalFeature3DSensor::EXTEND_NO_MESH;
    }
    if (!plain.empty()) {
        if (plain == "narrow")
            return NaturalFeature3DSensor::EXTEND_MESH;
        if (plain == "wide")
            return NaturalFeature3DSensor::EXTEND_NO_MESH;
        logError("ERROR: Unknown MeshBasedMapExtensionMethod type: %s", plain.c_str());
    }
    return NaturalFeature3DSensor::EXTEND_NO_MESH;
}

// Column-major copy of a row-major 4 x 4 pose.
void columnMajor(const math::FMatrix& pose, float* out)
{
    // Element (0, 3) of the pose, for example, lands in out[12].
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c)
            out[c * 4 + r] = pose(static_cast<uint32_t>(r), static_cast<uint32_t>(c));
    }
}

}  // namespace

NaturalFeature3DSensor::TargetSpecificInformation::~TargetSpecificInformation() = default;

NaturalFeature3DSensor::NaturalFeature3DSensor()
    : maxObjectsToDetectPerFrame(1), maxObjectsToTrackInParallel(1), detectionCursor(0), descriptorType(0),
      featureOrientationAssignment(0), drawFeatures(false), triangulationEnabled(true), turboMatcher(false)
{
    // The same number as in the registration at the top.
    sensorType = 15;
}

NaturalFeature3DSensor::~NaturalFeature3DSensor()
{
    // Refiners stop their workers before the trackers they read go away.
    targets.clear();
    tracker.reset();
}

int NaturalFeature3DSensor::getRequiredSensors()
{
    return ISensorsComponent::SENSOR_GRAVITY | ISensorsComponent::SENSOR_ATTITUDE;
}

// Hands out the member itself, so the caller sees later changes by configureTarget and unloadCOS,
// and the pointer is valid only as long as the sensor.
std::map<int, std::string>* NaturalFeature3DSensor::getAutoConnectionNames() { return &cosNames; }

// Settles one descriptor type for all maps before anything is built. A version problem returns
// false with the previous tracker and targets still in place; a failure in configureTarget comes
// after they were replaced and keeps the targets configured so far.
bool NaturalFeature3DSensor::readConfiguration(xml::IXml& xml, const std::string& xpath, const Path& base)
{
    Sensor::readConfiguration(xml, xpath, base);
    SensorParameterParser parser(xml, xpath);
    maxObjectsToDetectPerFrame = parser.getMaxObjectsToDetectPerFrame(1);
    maxObjectsToTrackInParallel = parser.getMaxObjectsToTrackInParallel(1);
    featureOrientationAssignment = static_cast<uint32_t>(parser.getFeatureOrientationAssignment());
    const std::vector<std::string> cosPaths = parser.getSensorCOSPaths();

    if (cosPaths.empty()) {
        descriptorType = 3;
    } else {
        const int first = SensorCOSParameterParser(xml, cosPaths[0]).getMapVersion(base);
        if (first == 0)
            return false;
        // All maps are matched against the features of one tracker, which is built for a single
        // descriptor type, so each version has to equal the first. Versions 4, 4 and 5 would be
        // refused at the third map.
        for (size_t i = 1; i < cosPaths.size(); ++i) {
            const int kind = SensorCOSParameterParser(xml, cosPaths[i]).getMapVersion(base);
            if (kind == 0)
                return false;
            if (kind != first) {
                logError("Tracking configuration having 3D maps with different versions cannot be loaded.Make sure "
                         "to recorded all 3D maps with the same version of the Kalvat or SDK");
                return false;
            }
        }
        descriptorType = static_cast<uint32_t>(first);
    }

    targets.clear();
    tracker.reset(new MultiTargetTracker(static_cast<int32_t>(descriptorType),
                                         static_cast<int32_t>(featureOrientationAssignment)));
    // A camera set before the tracker existed is held only in the member, so it is handed on here.
    tracker->setCamera(camera);
    for (const std::string& cosPath : cosPaths) {
        if (!configureTarget(xml, cosPath))
            return false;
    }
    return true;
}

// The id and the name are registered only after the map has loaded, so a failed load leaves
// cosNames and targets unchanged.
bool NaturalFeature3DSensor::configureTarget(xml::IXml& xml, const std::string& cosPath)
{
    SensorCOSParameterParser parser(xml, cosPath);
    const int32_t extensible = turboMatcher ? 0 : parser.getNumExtensibleFeatures(kDefaultExtensibleFeatures);
    const int32_t minMatches = parser.getMinMatches(kDefaultMinMatches);
    const float angle = parser.getMinTriangulationAngle(kDefaultMinTriangulationAngle);
    const float threshold = parser.getInlierThreshold(kDefaultInlierThreshold);
    // One flag serves the whole sensor, so the target configured last decides it.
    drawFeatures = parser.getDrawFeatures();

    FeatureMap3D loaded(static_cast<int>(descriptorType), kMapCapacity);
    if (!parser.loadMapFeatures(basePath, loaded))
        return false;

    const std::string name = parser.getSensorCosID();
    Vector3d gravity;
    float gravityCosine = 0.0f;
    const bool hasGravity = parser.getGravityVector(gravity, gravityCosine);
    IntrusivePointer<scene::IModel> mesh = parser.loadTriangleMesh(basePath);
    const int32_t method = extensionMethodFrom(parser.getMeshBasedMapExtensionMethod(), parser.getMapExtensionMethod());

    // Takes the lowest free id from 1 up: with 1 and 3 in use it gives 2. An id freed by unloadCOS
    // is handed out again.
    uint32_t cosId = 1;
    while (cosNames.count(static_cast<int>(cosId)))
        ++cosId;
    cosNames[static_cast<int>(cosId)] = name;

    std::shared_ptr<TargetSpecificInformation> target(new TargetSpecificInformation());
    target->navigationTracker.reset(new SLAMNavigationTracker(static_cast<int32_t>(descriptorType), angle, threshold));
    FeatureMap3D& map = target->navigationTracker->getFeatureContainer();
    map = loaded;
    // Set after the copy, which can change the capacity. A map of 300 features with the default of
    // 500 extensible ones may grow to 800. With the turbo matcher the capacity equals the loaded
    // size, so openLevels closes all levels.
    map.setCapacity(loaded.size() + extensible);
    target->navigationTracker->setCamera(camera);
    target->cosId = cosId;
    target->minMatches = minMatches;
    target->extensionMethod = method;
    // Only targets with a surface mesh get an extender. growMap goes by its presence, and
    // extensionMethod has no effect without it.
    if (mesh) {
        target->mapExtender.reset(new FeatureMapExtender(mesh));
        target->mapExtender->setCamera(camera);
    }
    if (hasGravity) {
        target->hasGravity = true;
        target->gravity = gravity;
        target->gravityCosine = gravityCosine;
    }
    targets.push_back(target);
    return true;
}

// Each part keeps its own camera, so a change has to reach all of them; parts created later take
// it from the member.
void NaturalFeature3DSensor::setCamera(const MobileCamera& c)
{
    camera = c;
    if (tracker)
        tracker->setCamera(c);
    for (const auto& target : targets) {
        if (target->mapExtender)
            target->mapExtender->setCamera(c);
        if (target->navigationTracker)
            target->navigationTracker->setCamera(c);
        if (target->mapRefiner) {
            // The refiner has a background worker, so its camera is changed only under its mutex.
            std::lock_guard<common::Mutex> lock(target->mapRefiner->mapMutex());
            target->mapRefiner->setCamera(c);
        }
    }
}

void NaturalFeature3DSensor::setTrackerImage(ImageBuffers* buffers)
{
    if (tracker)
        tracker->setCurrentImage(buffers);
}

void NaturalFeature3DSensor::setTargetFeatures(const FeatureMap3D& features, int cosIndex)
{
    for (const auto& target : targets) {
        if (static_cast<int>(target->cosId) != cosIndex)
            continue;
        FeatureMap3D& map = target->navigationTracker->getFeatureContainer();
        // Copying the new map can lower the capacity, so a larger old limit is put back: 2500
        // before and 2000 in the new map leaves 2500. An unknown id changes nothing.
        const int previous = map.capacity;
        map = features;
        if (previous > map.capacity)
            map.setCapacity(previous);
        // The links and the pose belonged to the map that is gone.
        target->navigationTracker->resetTracking();
        target->tracked = false;
        target->pose.setDiagonal(1.0f);
        poses.erase(cosIndex);
        qualities.erase(cosIndex);
        return;
    }
}

// A null frame, a missing tracker, a pose that is not 4 x 4 or an unknown id returns false before
// anything is changed. With too few links the links are dropped again, but the target keeps the
// pose it was given.
bool NaturalFeature3DSensor::startTargetAt(int cosIndex, const math::FMatrix& pose, Frame* frame)
{
    if (!frame || !tracker || pose.rows != 4 || pose.cols != 4)
        return false;
    TargetSpecificInformation* target = nullptr;
    for (const auto& t : targets) {
        if (static_cast<int>(t->cosId) == cosIndex)
            target = t.get();
    }
    if (!target)
        return false;
    // The features must be those of this frame.
    if (!hasTrackedFrame || trackedFrameTime != frame->getCapturedImageTimestamp()) {
        // Skipped when the tracker has already followed this frame, recognised by its capture
        // time, so one image is not processed twice.
        tracker->processFrame(frame);
        tracker->clearTargets();
        hasTrackedFrame = true;
        trackedFrameTime = frame->getCapturedImageTimestamp();
    }
    const TrackedFeatureMap& features = tracker->getTrackedFeatures();
    SLAMNavigationTracker& navigation = *target->navigationTracker;
    navigation.resetTracking();
    target->pose = pose;
    navigation.update(features, target->pose);
    // The tracker follows few of the map's features (it picks its own over
    // the whole picture): the others are handed to it where the map puts them.
    {
        // Collects what update has linked; without it the loop below could link a map feature a
        // second time.
        std::set<MapFeatureID> linked;
        for (const TrackedCorrespondence& c : navigation.getCorrespondences())
            linked.insert(c.getFeatureID());
        const FeatureMap3D& map = navigation.getFeatureContainer();
        for (const auto& entry : map) {
            if (linked.count(entry.first))
                continue;
            const Feature3D& m = entry.second;
            float u, v;
            if (!camera.projectWithPose(&u, &v, &m.x, &m.y, &m.z, target->pose.data))
                continue;
            // Copies only the Feature2D part. Its x and y are then set to the projected image
            // position, as the map feature's own coordinates are in map space.
            Feature2D f = static_cast<const Feature2D&>(m);
            f.x = u;
            f.y = v;
            TrackedFeatureID id;
            // The correspondence needs the id that addFeature fills in, so a feature the tracker
            // refuses is not linked.
            if (tracker->addFeature(f, id))
                navigation.getCorrespondences().addCorrespondence(f, id, m, entry.first, kMeshCorrespondenceWeight);
        }
    }
    // Runs before the links are counted, so links gained while growing help to pass the threshold.
    growMap(*target, features, *frame);
    target->tracked = static_cast<int>(navigation.getCorrespondences().size()) > target->minMatches;
    if (!target->tracked) {
        navigation.resetTracking();
        return false;
    }
    poses[cosIndex] = target->pose;
    qualities[cosIndex] = 1.0f;
    return true;
}

bool NaturalFeature3DSensor::unloadCOS(int cosId)
{
    for (size_t i = 0; i < targets.size(); ++i) {
        if (static_cast<int>(targets[i]->cosId) != cosId)
            continue;
        cosNames.erase(cosId);
        // The last target fills the gap, so the order can change: removing id 1 from 1, 2, 3
        // leaves 3, 2.
        targets[i] = targets.back();
        targets.pop_back();
        return true;
    }
    return false;
}

void NaturalFeature3DSensor::unloadAllCOS()
{
    targets.clear();
    cosNames.clear();
}

void NaturalFeature3DSensor::processFrame(Frame* frame)
{
    if (!frame || !tracker)
        return;
    stepped.clear();
    // Checked before the tracker runs. The tracked flags stay as they are on this return, so
    // targets go on from their last pose once gravity is back.
    if (featureOrientationAssignment == kOrientationGravity && !frame->sensorValues.hasGravity()) {
        logWarning("Unable to perform tracking. Device does not provide required gravity information. (Loaded 3d "
                   "map is gravity aligned)");
        // No current pose without gravity: nothing is reported for this frame.
        poses.clear();
        qualities.clear();
        return;
    }
    poses.clear();
    qualities.clear();

    tracker->processFrame(frame);
    tracker->clearTargets();
    hasTrackedFrame = true;
    // Lets startTargetAt recognise this frame and reuse its features.
    trackedFrameTime = frame->getCapturedImageTimestamp();
    const TrackedFeatureMap& features = tracker->getTrackedFeatures();

    // Both lists are filled before any target is stepped, so a target lost in this frame is not
    // searched for again until a later one.
    std::vector<TargetSpecificInformation*> trackedTargets;
    std::vector<TargetSpecificInformation*> untracked;
    for (const auto& target : targets)
        (target->tracked ? trackedTargets : untracked).push_back(target.get());

    // maxObjectsToTrackInParallel does not limit this loop; it only decides below whether more
    // targets are searched for.
    for (TargetSpecificInformation* target : trackedTargets) {
        if (stepTarget(*target, features, *frame)) {
            poses[static_cast<int>(target->cosId)] = target->pose;
            qualities[static_cast<int>(target->cosId)] = 1.0f;
        }
    }

    const uint32_t n = static_cast<uint32_t>(untracked.size());
    // At most one attempt per untracked target. With none left the loop does not run, so the empty
    // list is not indexed.
    int32_t attempts = std::min(static_cast<int32_t>(n), maxObjectsToDetectPerFrame);
    while (attempts > 0 && static_cast<int32_t>(poses.size()) < maxObjectsToTrackInParallel) {
        --attempts;
        // The cursor is kept between frames, so detection goes round the untracked targets in
        // turn. With three of them, a cursor of 2 and two attempts, it goes to 3, wraps to 0 and
        // then moves to 1.
        ++detectionCursor;
        // The count of untracked targets changes between frames.
        if (detectionCursor >= n)
            detectionCursor = 0;
        TargetSpecificInformation* target = untracked[detectionCursor];
        if (stepTarget(*target, features, *frame)) {
            poses[static_cast<int>(target->cosId)] = target->pose;
            qualities[static_cast<int>(target->cosId)] = 1.0f;
        }
    }
    if (drawFeatures)
        draw(*frame, features);
}

// The tracked flag is both input and result: it chooses between track and detect, then takes the
// outcome. A target that fails here goes through detect when it is next stepped.
bool NaturalFeature3DSensor::stepTarget(TargetSpecificInformation& target, const TrackedFeatureMap& features,
                                        Frame& frame)
{
    stepped.push_back(target.cosId);
    SLAMNavigationTracker& navigation = *target.navigationTracker;
    const int count =
        target.tracked ? navigation.track(features, target.pose) : navigation.detect(features, target.pose);
    // Strictly greater: with the default of 15, sixteen matches are needed.
    target.tracked = count > target.minMatches;
    // A pose with enough matches is still dropped when the gravity check fails. Only targets
    // configured with a gravity vector are checked, and a frame without gravity passes on the zero
    // vector.
    if (target.tracked && target.hasGravity &&
        !checkGravityConsistency(target.pose, frame.sensorValues.hasGravity() ? frame.sensorValues.gravity
                                                                              : Vector3d(0.0f, 0.0f, 0.0f),
                                 target.gravity, target.gravityCosine))
        target.tracked = false;
    if (target.tracked)
        growMap(target, features, frame);
    return target.tracked;
}

// The refiner, if present, goes first; a target with a mesh then grows by its extensionMethod, and
// the last branch is left for targets with neither. triangulationEnabled matters only in that last
// branch.
void NaturalFeature3DSensor::growMap(TargetSpecificInformation& target, const TrackedFeatureMap& features, Frame& frame)
{
    SLAMNavigationTracker& navigation = *target.navigationTracker;
    FeatureMap3D& map = navigation.getFeatureContainer();

    // Measured points in map coordinates by tracked feature id; only the last branch of this
    // method uses them.
    std::map<TrackedFeatureID, Eigen::Vector3f> depthPoints;
    if (const graphics::Image* depth = frameDepthImage(&frame)) {
        // The pose data is row-major while Eigen's default is column-major, hence the explicit
        // RowMajor.
        const Eigen::Matrix4f pose = Eigen::Map<const Eigen::Matrix<float, 4, 4, Eigen::RowMajor>>(target.pose.data);
        const Eigen::Matrix4f inverse = pose.inverse();
        for (const auto& entry : features) {
            const int x = static_cast<int>(entry.second.x);
            const int y = static_cast<int>(entry.second.y);
            // A tracked position may lie outside the depth image, and the read below would then
            // leave its buffer.
            if (x < 0 || y < 0 || x >= depth->getWidth() || y >= depth->getHeight())
                continue;
            uint16_t d = 0;
            // Depth pixels are two bytes wide and rows are getStride() bytes apart. The copy
            // avoids reading through a pointer that may not be aligned for uint16_t.
            std::memcpy(&d, depth->getData() + static_cast<size_t>(y) * depth->getStride() + 2 * x, sizeof(d));
            // Zero is taken as no measurement.
            if (d == 0)
                continue;
            float px = static_cast<float>(x), py = static_cast<float>(y), nx, ny;
            if (!camera.imageToNormalized(&px, &py, &nx, &ny))
                continue;
            const float depthValue = static_cast<float>(d);
            // The camera looks along its negative z axis: a depth of 1000 at the normalised
            // position (0.1, 0.2) is the point (-100, -200, -1000), which the inverse pose brings
            // into map coordinates.
            const Eigen::Vector4f w = inverse * Eigen::Vector4f(-depthValue * nx, -depthValue * ny, -depthValue, 1.0f);
            depthPoints[entry.first] = w.head<3>() / w.w();
        }
    }

    if (target.mapRefiner)
        refineMap(target, features, frame);

    if (target.mapExtender) {
        // Uses the map size after refineMap, so features added there already count against the
        // capacity.
        const LevelFlags levels = openLevels(navigation.computeMatchedRatios(features), map.size() < map.capacity);
        switch (target.extensionMethod) {
        case EXTEND_NO_MESH:
            // Leaves the mesh aside, and runs whatever triangulationEnabled says.
            navigation.extendMap(features, target.pose);
            break;
        case EXTEND_MESH_AND_ENVIRONMENT:
            target.mapExtender->extendMap(features, target.pose, levels, navigation.getCorrespondences(), map, true);
            // Features the extender leaves pending get a second chance here, so both ways of
            // growing are used in one frame.
            navigation.extendMap(target.mapExtender->getPendingFeatures(), target.pose);
            break;
        default:
            // EXTEND_MESH ends up here: pending features are not passed on to the navigation
            // tracker.
            target.mapExtender->extendMap(features, target.pose, levels, navigation.getCorrespondences(), map, false);
            break;
        }
    } else if (triangulationEnabled && !target.mapRefiner) {
        // Has to come before extendMap. It is called even with no points, so that those of an
        // earlier frame are not used again.
        navigation.setDepthPoints(depthPoints);
        navigation.extendMap(features, target.pose);
    }
}

// Feeds the frame to the refiner as a keyframe: known map features are linked first, then
// candidates for new ones are followed and, if needed, triangulated, and finally refined positions
// are copied back into the map. The refiner's mutex is held from the first step to the last.
void NaturalFeature3DSensor::refineMap(TargetSpecificInformation& target, const TrackedFeatureMap& features,
                                       Frame& frame)
{
    RefinedObservationGraph& refiner = *target.mapRefiner;
    SLAMNavigationTracker& navigation = *target.navigationTracker;
    FeatureMap3D& map = navigation.getFeatureContainer();
    std::lock_guard<common::Mutex> lock(refiner.mapMutex());
    float pose[16];
    columnMajor(target.pose, pose);
    const int keyframe = refiner.addKeyframe(pose, camera, frame.getCapturedImageTimestamp());
    if (!refiner.extendWithFrame(keyframe, navigation.getCorrespondences().items(), map))
        return;
    std::vector<TrackedFeatureID> ids;
    const std::vector<const Feature2D*> untracked = navigation.getCorrespondences().collectUntrackedFeatures(features, ids);
    FeatureContainer<Feature2D> unmatched(static_cast<int>(descriptorType), static_cast<int>(untracked.size()));
    for (const Feature2D* f : untracked) {
        FeatureContainer<Feature2D>::iterator added = unmatched.add();
        // add returns end() when it gives no slot, and writing through that iterator would be
        // invalid.
        if (added != unmatched.end())
            *added = *f;
    }
    refiner.trackCandidateReferences(keyframe, ids, unmatched);
    const LevelRatios ratios = navigation.computeMatchedRatios(features);
    // Each level weighs the same however many features it holds: 0.2, 0.4, 0.3 and 0.1 give 0.25,
    // which is below 0.3 and lets new references be triangulated.
    const float mean = (ratios[0] + ratios[1] + ratios[2] + ratios[3]) / 4.0f;
    if (mean < kRefinerTriangulationRatio)
        refiner.triangulateNewReferences(map, navigation.getCorrespondences().mutableItems());
    refiner.startRefinementWhenReady();
    refiner.updateFeaturePositions(map);
}

void NaturalFeature3DSensor::draw(Frame& frame, const TrackedFeatureMap& features)
{
    VisualizationLines& lines = frame.getVisualization();
    for (const auto& entry : features)
        lines.addPoint(entry.second.x, entry.second.y, 255.0f, 255.0f, 255.0f, 125.0f);
    for (const auto& target : targets) {
        if (!target->tracked)
            continue;
        projectFeaturesToFrame(target->navigationTracker->getFeatureContainer(), camera, target->pose, frame);
        for (const TrackedCorrespondence& c : target->navigationTracker->getCorrespondences())
            lines.addPoint(c.getImageX(), c.getImageY(), 255.0f, 0.0f, 0.0f, 125.0f);
    }
}

// Commands are found as substrings in the order written here and the first match wins, so a new
// name that contains an earlier one has to be tested before it. Unknown commands give an empty
// string, as several known ones do.
std::string NaturalFeature3DSensor::sensorCommand(const std::string& command, const std::string& parameter)
{
    if (command.find("saveMap:") != std::string::npos) {
        std::vector<const FeatureMap3D*> maps;
        for (const auto& target : targets)
            maps.push_back(&target->navigationTracker->getFeatureContainer());
        saveFeatureMapsWithConfiguration(command, parameter, maps, static_cast<int>(featureOrientationAssignment),
                                         Vector3d(0.0f, 0.0f, 0.0f));
        return std::string();
    }
    if (command.find("unloadCOS") != std::string::npos) {
        char* end = nullptr;
        const long id = std::strtol(parameter.c_str(), &end, 10);
        // No digits read leaves end at the start of the text. Text after the number is ignored, so
        // "12abc" unloads 12.
        if (parameter.empty() || end == parameter.c_str())
            return std::string();
        // The parameter is echoed on success, so an empty result means that nothing was unloaded.
        return unloadCOS(static_cast<int>(id)) ? parameter : std::string();
    }
    if (command.find("unloadAllCOS") != std::string::npos) {
        unloadAllCOS();
        return std::string();
    }
    if (command.find("getNewMapFeatures") != std::string::npos) {
        if (targets.empty())
            return std::string();
        // Only the first target is exported, and unloadCOS can change which one that is.
        return exportNewMapFeatures(exportedFeatureIds, targets.front()->navigationTracker->getFeatureContainer());
    }
    if (command.find("drawFeatures") != std::string::npos) {
        // Anything but "false" switches drawing on, even an empty parameter; setTurboMatcher works
        // the other way round and needs "true".
        drawFeatures = !equalsNoCase(parameter, "false");
        return std::string();
    }
    if (command.find("isDrawingFeatures") != std::string::npos)
        return drawFeatures ? "true" : "false";
    if (command.find("setTurboMatcher") != std::string::npos) {
        // Only configureTarget reads this flag, so targets already loaded keep their capacity.
        turboMatcher = equalsNoCase(parameter, "true");
        return std::string();
    }
    if (command.find("enableTriangulation") != std::string::npos) {
        triangulationEnabled = true;
        // Raises the limit of the loaded maps only; targets configured later get the usual one,
        // and disableTriangulation does not lower it again.
        for (const auto& target : targets)
            target->navigationTracker->getFeatureContainer().setCapacity(kTriangulationCapacity);
        return std::string();
    }
    if (command.find("disableTriangulation") != std::string::npos) {
        triangulationEnabled = false;
        return std::string();
    }
    if (command.find("enableMapRefinement") != std::string::npos) {
        for (const auto& target : targets) {
            // An existing refiner is kept, so repeating the command only sets its angle and camera
            // again. Targets configured later have none until the command is sent once more.
            if (!target->mapRefiner)
                target->mapRefiner.reset(new RefinedObservationGraph());
            std::lock_guard<common::Mutex> lock(target->mapRefiner->mapMutex());
            target->mapRefiner->setTriangulationAngle(target->navigationTracker->getMinTriangulationAngle());
            target->mapRefiner->setCamera(camera);
        }
        return std::string();
    }
    return std::string();
}

}  // namespace tracking
}  // namespace trelvo
