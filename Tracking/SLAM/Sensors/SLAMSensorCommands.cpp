// The SLAM sensor's text commands, the saving and loading of one target's
// map, and the reset of a target's tracking from its map.

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <iomanip>
#include <sstream>

#include <Eigen/LU>

#include "Common/System/Logging.h"
#include "Tracking/Framework/TrackingConstants.h"
#include "Tracking/SLAM/Map/KeyframeExporter.h"
#include "Tracking/SLAM/Sensors/SLAMSensor.h"
#include "Tracking/SLAM/Map/SLAMSerializer.h"

namespace trelvo {
namespace tracking {

namespace {

constexpr int kPatchSize = 8;

// A COS id in decimal text; false for anything else.
bool parseCosId(const std::string& text, int& id)
{
    if (text.empty())
        return false;
    // strtol reports overflow only through errno and does not reset it on success, so an old value
    // would look like a failure.
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    // The whole text has to be a number: "12" gives 12, while "12a" stops at the 'a' and is
    // refused. The range test matters where long is wider than int.
    if (errno != 0 || end == text.c_str() || *end != '\0' || value < INT32_MIN || value > INT32_MAX)
        return false;
    id = static_cast<int>(value);
    return true;
}

std::string lowerCase(std::string text)
{
    // tolower is undefined for negative values other than EOF, so each character passes through
    // unsigned char first.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

const char kNoCosParameter[] = "Please provide a sensor cos id as parameter.";

// The three tables of a map file, attached to a map's graph for one save or
// load (attached and detached under the graph's write lock).
struct MapFileTables {
    // Attaching changes the graph's structure, hence the write lock. It ends with the constructor,
    // so the caller can take a read lock afterwards.
    explicit MapFileTables(SLAMRawMap& map) : m_map(map)
    {
        SharedObservationGraph::WriteHandle lock = map.lockForWriting();
        BipartiteGraph& structure = map.graph().graph();
        fixedFrames.reset(new SLAMSerializer::FixedFrameMap(structure, false));
        fixedReferences.reset(new SLAMSerializer::FixedReferenceMap(structure, false));
        descriptors.reset(new SLAMSerializer::DescriptorMap(structure, nullptr));
    }
    ~MapFileTables()
    {
        // The tables are detached in the reverse order of their creation, again under the write
        // lock. A caller must have released its own read lock on this map by then, which is why
        // saving and loading keep theirs in an inner block.
        SharedObservationGraph::WriteHandle lock = m_map.lockForWriting();
        descriptors.reset();
        fixedReferences.reset();
        fixedFrames.reset();
    }
    MapFileTables(const MapFileTables&) = delete;
    MapFileTables& operator=(const MapFileTables&) = delete;

    std::unique_ptr<SLAMSerializer::FixedFrameMap> fixedFrames;
    std::unique_ptr<SLAMSerializer::FixedReferenceMap> fixedReferences;
    std::unique_ptr<SLAMSerializer::DescriptorMap> descriptors;

private:
    SLAMRawMap& m_map;
};

}  // namespace

// Commands are compared from top to bottom and the first match answers, so the order of the tests
// matters. An unknown command gives an empty answer, which is also the answer of many commands
// that succeed.
std::string SLAMSensor::sensorCommand(const std::string& command, const std::string& parameter)
{
    if (command == "requestMapStatus" || command == "getMapPath")
        return "unsupported";
    if (command == "requestErrorStatus") {
        // The question names no COS, so it can be answered only when there is exactly one target.
        if (targets.size() != 1)
            return "unsupported";
        const SLAMTarget::InitializationState& init = targets.front()->initialization;
        // A target that starts from a stored map needs no initializer, so its absence must not be
        // reported as "?".
        if (init.initializationType == "map")
            return "NoError";
        if (!init.initializer)
            return "?";
        return init.initializer->isUsable() ? "NoError" : "Error";
    }

    // Names of older releases.
    if (command == "SLAM_serialize")
        return saveMaps(parameter);
    // This matches the constant anywhere in the command, not just at the start. The parameter is
    // dropped, so each target is saved to its configured path or to the default name.
    if (command.find(SAVE_MAP_COMMAND_PREFIX) != std::string::npos)
        return saveMaps(std::string());
    if (command == "SLAM_deserialize")
        return loadMaps(parameter);
    if (command == "enableTriangulation" || command == "disableTriangulation") {
        for (const std::unique_ptr<SLAMTarget>& target : targets)
            setLearning(*target, command == "enableTriangulation");
        return std::string();
    }
    if (command == "getNewMapFeatures" || command == "enableKeyframe3dSerialization")
        return "failed";

    if (command == "drawFeatures") {
        // Only "false", in upper or lower case, switches drawing off. An empty parameter or "0"
        // switches it on.
        const bool draw = lowerCase(parameter) != "false";
        for (const std::unique_ptr<SLAMTarget>& target : targets)
            target->status.drawFeatures = draw;
        return std::string();
    }
    if (command == "enableMapRefinement" || command == "disableMapRefinement" || command == "enableLearning" ||
        command == "disableLearning") {
        int id = 0;
        // findTarget runs only when the text is a valid id. Bad text and an unknown id both end in
        // null and get the same empty answer.
        SLAMTarget* target = parseCosId(parameter, id) ? findTarget(id) : nullptr;
        if (!target)
            return std::string();
        // The refinement commands change only the refinement switch, while the learning commands
        // go through setLearning, which changes the learning flag as well.
        if (command == "enableMapRefinement" || command == "disableMapRefinement")
            target->refinementContext.setRefinementEnabled(command == "enableMapRefinement");
        else
            setLearning(*target, command == "enableLearning");
        return std::string();
    }
    if (command == "saveMap")
        return saveMaps(parameter);
    if (command == "loadMap")
        return loadMaps(parameter);
    if (command == "get3DMapPointsCount") {
        if (targets.size() != 1)
            return "0";
        SharedObservationGraph::ReadHandle lock = targets.front()->trackingMap.lockForReading();
        return std::to_string(lock.graph().getNumberOfReferences());
    }
    if (command == "get3DMapPoints") {
        int id = 0;
        SLAMTarget* target = parseCosId(parameter, id) ? findTarget(id) : nullptr;
        if (!target)
            return std::string();
        // The points are written as "x y z " with a blank after each number, so the text also ends
        // in one. The stream keeps its default of six significant digits: 1.2345678 comes out as
        // 1.23457.
        std::ostringstream out;
        SharedObservationGraph::ReadHandle lock = target->trackingMap.lockForReading();
        const ObservationGraph& graph = lock.graph();
        for (int r = graph.firstReference(); r != -1; r = graph.nextReference(r)) {
            const ObservationGraph::Position& p = graph.getReferencePosition(r);
            out << static_cast<float>(p.x()) << " " << static_cast<float>(p.y()) << " " << static_cast<float>(p.z())
                << " ";
        }
        return out.str();
    }
    if (command == "store3DMapPointPositionsInStdVector") {
        // Only the vector registered through setMapPointVector is written;
        // the parameter text is never taken as an address.
        std::lock_guard<std::mutex> lock(mapPointVectorMutex);
        // With no vector registered or no target the command does nothing, and a registered vector
        // keeps its old content.
        if (!mapPointVector || targets.empty())
            return std::string();
        mapPointVector->clear();
        // Of several targets only the first is written. The vector's mutex is taken before the
        // graph lock; any other code that needs both should keep this order.
        SharedObservationGraph::ReadHandle graphLock = targets.front()->trackingMap.lockForReading();
        const ObservationGraph& graph = graphLock.graph();
        for (int r = graph.firstReference(); r != -1; r = graph.nextReference(r)) {
            const ObservationGraph::Position& p = graph.getReferencePosition(r);
            // Three floats per point in a flat row: point i starts at element 3 * i, so 10 points
            // give 30 floats.
            mapPointVector->push_back(static_cast<float>(p.x()));
            mapPointVector->push_back(static_cast<float>(p.y()));
            mapPointVector->push_back(static_cast<float>(p.z()));
        }
        return std::string();
    }
    if (command == "getKeyframeTimestampsAndCamToWorld") {
        if (parameter.empty())
            return kNoCosParameter;
        int id = 0;
        SLAMTarget* target = parseCosId(parameter, id) ? findTarget(id) : nullptr;
        if (!target)
            return std::string();
        // The ids are fetched before the read lock is taken, so a keyframe can vanish in between.
        // The index test in the loop skips such a keyframe.
        const std::vector<FrameID> keyframes = target->trackingMap.getKeyframeIDs();
        std::ostringstream out;
        SharedObservationGraph::ReadHandle lock = target->trackingMap.lockForReading();
        const ObservationGraph& graph = lock.graph();
        for (const FrameID& keyframe : keyframes) {
            const int f = graph.findFrameIndex(keyframe);
            if (f == -1)
                continue;
            // Each keyframe adds 13 numbers: its time and the upper 3 x 4 part of the matrix, row
            // by row, with the translation as the fourth number of each row. The last row is 0 0 0
            // 1 for a rigid pose and is left out. Precision is raised for the time, as the default
            // six digits would make neighbouring frames look alike.
            out << std::setprecision(20) << graph.getFrameTimestamp(f) << " " << std::setprecision(10);
            // The graph holds world-to-camera poses.
            const ObservationGraph::Pose camToWorld = graph.getFramePose(f).inverse();
            for (int row = 0; row < 3; ++row)
                for (int col = 0; col < 4; ++col)
                    out << static_cast<float>(camToWorld(row, col)) << " ";
        }
        return out.str();
    }
    if (command == "export3dKeyframes") {
        // The parameter is the output path and cannot name a COS, so the export runs only for a
        // single target. In other cases the command ends quietly with the same empty answer.
        if (targets.size() == 1 && !parameter.empty()) {
            KeyframeExporter exporter(Path::fromUTF8(parameter.c_str()));
            exporter.exportScene = true;
            exporter.exportKeyframes(targets.front()->trackingMap);
        }
        return std::string();
    }
    if (command == "enableSynchronousMapRefinement")
        return synchronousMode(parameter, true);
    if (command == "disableSynchronousMapRefinement")
        return synchronousMode(parameter, false);
    return std::string();
}

void SLAMSensor::setLearning(SLAMTarget& target, bool enabled)
{
    // Both switches are set to the same value, so enabling learning also turns refinement back on
    // after a separate "disableMapRefinement".
    target.learningEnabled = enabled;
    target.refinementContext.setRefinementEnabled(enabled);
}

std::string SLAMSensor::synchronousMode(const std::string& parameter, bool synchronous)
{
    if (parameter.empty())
        return kNoCosParameter;
    int id = 0;
    SLAMTarget* target = parseCosId(parameter, id) ? findTarget(id) : nullptr;
    if (!target)
        return "No cos cound";
    // Going back to asynchronous mode is accepted at any time; only the change to synchronous mode
    // has a condition.
    if (!synchronous) {
        target->synchronous = false;
        return "Map refinement is asynchronous now.";
    }
    // Synchronous mode runs the mapper inside the frame step, so it must not be chosen once a
    // mapper thread exists. The set also covers a thread that was started but is not running at
    // the moment.
    if (target->mapper.isRunning() || startedMappers.count(target))
        return "Map refinement sync-mode can only be made synchronous before the first frame.";
    target->synchronous = true;
    return "Map refinement is synchronous now.";
}

// The map file a path names for this sensor, as the serializer resolves it.
Path SLAMSensor::resolveMapPath(const Path& path) const
{
    // This serializer is used only to resolve the name and opens no file. It gets the same read
    // path and path as in saveTargetMap and loadTargetMap, so that messages name the file those
    // methods use.
    SLAMSerializer serializer;
    serializer.setReadPath(configuration.basePath);
    serializer.setPath(path);
    return serializer.getFilePath();
}

namespace {

// Failures are answered as "ERROR: ..." lines (one per target, joined by line
// feeds) and logged the same; success answers "".
void addFailure(std::string& answer, const std::string& text)
{
    // The text holds COS names and paths, which may contain percent signs, so it is passed as an
    // argument and not as the format.
    logError("%s", text.c_str());
    // The line feed goes between entries only: two failures give "ERROR: a", a line feed and
    // "ERROR: b", with none at the end.
    if (!answer.empty())
        answer += '\n';
    answer += "ERROR: " + text;
}

}  // namespace

std::string SLAMSensor::saveMaps(const std::string& parameter)
{
    std::string answer;
    for (const std::unique_ptr<SLAMTarget>& target : targets) {
        // The parameter wins over the target's configured path, and the default name is used when
        // both are empty.
        Path path = !parameter.empty() ? Path::fromUTF8(parameter.c_str()) : target->initialization.mapPath;
        // The default name carries the time: take it once for the file and the answer.
        if (path.empty())
            path = SLAMSerializer::defaultFileName();
        // A failed save is noted and the loop goes on, so the remaining targets still get their
        // turn.
        if (!saveTargetMap(*target, path))
            addFailure(answer, "the map of COS '" + target->cosName + "' could not be saved to '" +
                                   std::string(resolveMapPath(path).asUTF8()) + "'");
    }
    return answer;
}

std::string SLAMSensor::loadMaps(const std::string& parameter)
{
    std::string answer;
    for (const std::unique_ptr<SLAMTarget>& target : targets) {
        const Path path =
            !parameter.empty() ? Path::fromUTF8(parameter.c_str()) : target->initialization.mapPath;
        // A missing path ends the whole command, and targets later in the list are not tried. A
        // failed load, in contrast, only skips its own target.
        if (path.empty()) {
            addFailure(answer, "no path was given or configured. No map is loaded");
            return answer;
        }
        if (!loadTargetMap(*target, path)) {
            addFailure(answer, "the map of COS '" + target->cosName + "' could not be loaded from '" +
                                   std::string(resolveMapPath(path).asUTF8()) + "'; its map stays as it was");
            continue;
        }
        // The tracking state is rebuilt before the flags change. The camera's place in the loaded
        // map is unknown, so the target has to relocalise and must neither initialise nor count as
        // tracked.
        resetTrackingFromMap(*target);
        target->initializing = false;
        target->tracking = false;
        target->mappingActive = false;
        target->relocalizing = true;
        target->idleFrames = 0;
    }
    return answer;
}

// --- One target's map file -------------------------------------------------------

bool SLAMSensor::saveTargetMap(SLAMTarget& target, const Path& path)
{
    SLAMSerializer serializer;
    serializer.setReadPath(configuration.basePath);
    serializer.setPath(path);
    // The mapper is paused before the tables are attached, so it does not change the map while it
    // is being written.
    target.mapper.pause();

    SLAMRawMap& map = target.trackingMap;
    MapFileTables tables(map);
    SLAMSerializer::DescriptorMap* descriptors = tables.descriptors.get();
    SLAMSerializer::FixedReferenceMap* fixedReferences = tables.fixedReferences.get();
    SLAMSerializer::FixedFrameMap* fixedFrames = tables.fixedFrames.get();
    // The descriptor table holds plain pointers, so this list owns the descriptors until serialize
    // has read them.
    std::vector<std::unique_ptr<SignedDescriptor>> owned;
    {
        // Filling the tables only needs to read the graph. The block ends the lock before
        // serialize is called and before the tables are detached under a write lock.
        SharedObservationGraph::ReadHandle lock = map.lockForReading();
        const ObservationGraph& graph = lock.graph();
        Slam3dPointTracker* tracker = target.trackingState.getPointTracker();
        for (int r = graph.firstReference(); r != -1; r = graph.nextReference(r)) {
            std::unique_ptr<SignedDescriptor> descriptor = tracker ? tracker->getReferenceDescriptor(r) : nullptr;
            // A reference without a descriptor stays in the map, and its table entry keeps the
            // default null. Without a point tracker this applies to every reference.
            if (!descriptor || !descriptor->descriptor) {
                logWarning("found no descriptor for reference %llu",
                           static_cast<unsigned long long>(graph.getReferenceID(r).getValue()));
                continue;
            }
            (*descriptors)[r] = descriptor.get();
            owned.push_back(std::move(descriptor));
        }
        // A listed reference that was removed meanwhile is skipped, also
        // when its slot holds another reference by now.
        for (const ObservationGraph::Reference& reference : target.refinementContext.getFixedReferenceHandles()) {
            // With an id the current index is looked up, because the stored index may be outdated.
            // An id of 0 means that there is none, and then the stored index is used. The tests
            // below drop a failed lookup and an index that is no longer in use.
            const int r = reference.id.getValue() != 0 ? graph.findReferenceIndex(reference.id) : reference.index;
            if (r >= 0 && graph.isValidReferenceIndex(r))
                (*fixedReferences)[r] = true;
        }
        for (int f : target.refinementContext.getFixedFrames())
            if (graph.isValidFrameIndex(f))
                (*fixedFrames)[f] = true;
    }
    return serializer.serialize(map.sharedGraph(), map.getKeyframeRecords(), *descriptors, *fixedReferences,
                                *fixedFrames);
}

bool SLAMSensor::loadTargetMap(SLAMTarget& target, const Path& path)
{
    SLAMSerializer serializer;
    serializer.setReadPath(configuration.basePath);
    serializer.setPath(path);
    // Everything is read and checked before the current map is touched.
    if (!serializer.loadMessage(true))
        return false;
    // The mapper is stopped only once the file has been read, so an unreadable file does not
    // disturb a running target.
    target.mapper.pause();

    SLAMRawMap& map = target.trackingMap;
    SLAMRawMap& mapperMap = target.mapper.getMap();
    // The point tracker forgets the references of the old map.
    if (Slam3dPointTracker* tracker = target.trackingState.getPointTracker()) {
        // The references are copied first, so that the tracker is called after the read lock has
        // been released. This has to happen before map.clear(), which removes the entries that the
        // loop walks.
        std::vector<ObservationGraph::Reference> old;
        {
            SharedObservationGraph::ReadHandle lock = map.lockForReading();
            for (int r = lock.graph().firstReference(); r != -1; r = lock.graph().nextReference(r))
                old.push_back(lock.graph().getReference(r));
        }
        for (const ObservationGraph::Reference& reference : old)
            tracker->removeReference(reference);
    }
    // Each of the two maps has the other as its synchronization source. Both links are cut while
    // the maps are emptied and set again before the new content arrives.
    mapperMap.setSynchronizationSource(nullptr);
    map.setSynchronizationSource(nullptr);
    map.clear();
    target.mapper.clearMap();
    // The lists of fixed references and frames refer to the old map, where the same index stood
    // for something else.
    target.refinementContext.clearLists();
    mapperMap.setSynchronizationSource(&map);
    map.setSynchronizationSource(&mapperMap);

    // The tables are attached after clearing, so they start with their defaults: false, false and
    // null.
    MapFileTables tables(map);
    SLAMSerializer::DescriptorMap* descriptors = tables.descriptors.get();
    SLAMSerializer::FixedReferenceMap* fixedReferences = tables.fixedReferences.get();
    SLAMSerializer::FixedFrameMap* fixedFrames = tables.fixedFrames.get();
    std::vector<SLAMRawMap::KeyframeRecord> records;
    const bool loaded =
        serializer.applyMessage(map.sharedGraph(), records, *descriptors, *fixedReferences, *fixedFrames);
    // The records come out of the file separately from the graph and have to be handed to the map
    // on their own.
    map.setKeyframeRecords(records);

    std::vector<int> fixedReferenceList;
    std::vector<int> fixedFrameList;
    {
        SharedObservationGraph::ReadHandle lock = map.lockForReading();
        const ObservationGraph& graph = lock.graph();
        Slam3dPointTracker* tracker = target.trackingState.getPointTracker();
        for (int r = graph.firstReference(); r != -1; r = graph.nextReference(r)) {
            // When loading, the table hands over ownership: the unique_ptr takes the descriptor
            // and the slot is set to null, so no pointer to a freed object stays behind. The
            // tracker gets the descriptor by reference, and it is freed at the end of each round.
            std::unique_ptr<SignedDescriptor> descriptor((*descriptors)[r]);
            (*descriptors)[r] = nullptr;
            if (!descriptor || !descriptor->descriptor) {
                logWarning("found no descriptor for reference %llu",
                           static_cast<unsigned long long>(graph.getReferenceID(r).getValue()));
            } else if (tracker) {
                tracker->setReferenceDescriptor(r, *descriptor->descriptor, descriptor->sign);
            }
            if ((*fixedReferences)[r])
                fixedReferenceList.push_back(r);
        }
        for (int f = graph.firstFrame(); f != -1; f = graph.nextFrame(f))
            if ((*fixedFrames)[f])
                fixedFrameList.push_back(f);
        // This call takes the graph as an argument, so it stays inside the locked block; the fixed
        // frames need only their indices and follow after it.
        target.refinementContext.setFixedReferences(graph, fixedReferenceList);
    }
    target.refinementContext.setFixedFrames(fixedFrameList);
    return loaded;
}

void SLAMSensor::resetTrackingFromMap(SLAMTarget& target)
{
    // The state below is replaced piece by piece, so the mapper is paused for the whole reset.
    target.mapper.pause();
    // The size comes from the camera in the target's tracking state, which applyCamera set. Level
    // count and scale repeat the values used there and must be changed together with them.
    const MobileCamera& targetCamera = target.trackingState.getCamera();
    target.initialization.initializerPyramid = std::make_shared<graphics::ImagePyramid>(
        static_cast<int>(targetCamera.getWidth()), static_cast<int>(targetCamera.getHeight()), 4, 1.5f,
        graphics::ImagePyramid::BUILD_DOWNSCALE);
    target.status.reset();
    target.status.located = false;
    // The candidate graph, its id index and its depth points belong together and are cleared
    // together. Leftovers would refer to points of the previous map.
    target.candidateGraph.graph.clear();
    target.candidateGraph.referenceIndexById.clear();
    target.candidateGraph.depthPoints.clear();
    target.trackedFeatures.clear();
    // Called after the old state is gone and before patches are added, as the patches go to the
    // point tracker held by this state.
    target.trackingState.onMapInitialized(target.trackingMap);

    std::vector<ObservationGraph::Reference> references;
    {
        // Handles are collected under the read lock and used after it is released;
        // addReferencePatches checks each one again.
        SharedObservationGraph::ReadHandle lock = target.trackingMap.lockForReading();
        for (int r = lock.graph().firstReference(); r != -1; r = lock.graph().nextReference(r))
            references.push_back(lock.graph().getReference(r));
    }
    addReferencePatches(target, references);
    // Brings the mapper's own map up to date with the tracking map, which loadTargetMap set as its
    // synchronization source.
    target.mapper.getMap().synchronize();
}

// Gives the point tracker an image patch for each reference that is seen in a usable keyframe.
// References without one are skipped without a message.
void SLAMSensor::addReferencePatches(SLAMTarget& target, const std::vector<ObservationGraph::Reference>& references)
{
    Slam3dPointTracker* tracker = target.trackingState.getPointTracker();
    if (!tracker || references.empty())
        return;
    SLAMRawMap& map = target.trackingMap;
    const std::vector<FrameID> keyframes = map.getKeyframeIDs();
    const ObservationGraph& graph = map.graph();
    for (const ObservationGraph::Reference& reference : references) {
        if (!graph.isValidReference(reference))
            continue;
        // The keyframe list is searched from its end. A keyframe is passed over when it has no
        // picture, is not in the graph, does not observe the reference or gives no position in its
        // image.
        for (auto it = keyframes.rbegin(); it != keyframes.rend(); ++it) {
            const std::shared_ptr<graphics::ImagePyramid> pyramid = map.findKeyframe(*it);
            const int frame = graph.findFrameIndex(*it);
            if (!pyramid || frame == -1)
                continue;
            const int observation = graph.findObservation(frame, reference.index);
            if (observation == -1)
                continue;
            int position[2];
            if (!map.getObservationInKeyframeImage(observation, position))
                continue;
            // The patch is filed under the observation and not the reference, and it is cut at the
            // pyramid level on which the point was observed.
            tracker->addPatch(observation, pyramid, graph.getObservationLevel(observation), position[0], position[1],
                              kPatchSize, kPatchSize);
            // The first usable keyframe is enough, so each reference gets at most one patch per
            // call.
            break;
        }
    }
}

}  // namespace tracking
}  // namespace trelvo
