/*
 * Looks for known map references in keyframes and adds the places found as new observations. Map
 * callbacks only queue added patches and removed references; flushPending() later passes them to
 * the locator, which has to happen before a search for it to know the current references.
 * mineKeyframe() then serves one keyframe and mineAllKeyframes() all that have a pyramid. Map
 * locks are held briefly, so frames and references are checked again before each write.
 */
#include "Tracking/SLAM/Mapping/ObservationMiner.h"

#include <algorithm>
#include <limits>

#include "Common/Camera/MobileCamera.h"
#include "Tracking/SLAM/PointTracking/PatchWarper.h"
#include "Tracking/SLAM/Map/SLAMRawMap.h"

namespace trelvo {
namespace tracking {

namespace {

// The largest integer as the coarse minimum is a count never reached in practice, which turns the
// coarse pass off; as maxPoints it lifts the limit on results. The graph stays null until setMap()
// supplies it.
std::unique_ptr<MultiPointLocator> createMiningLocator(const ICameraModel* model)
{
    // In a keyframe: no coarse pass, no pose refinement (the keyframe pose is
    // known), every patch that correlates above 0.8.
    MultiPointLocator::Settings settings;
    settings.minCoarsePoints = std::numeric_limits<int32_t>::max();
    settings.refinementIterations = 0;
    settings.minCorrelation = 0.8f;
    settings.maxPoints = std::numeric_limits<int32_t>::max();
    settings.graph = nullptr;
    settings.cameraModel = model;
    return createMultiPointLocator(settings);
}

// Narrows the 16 pose entries to float and keeps their storage order. The caller holds a map lock,
// because the pose is read by reference from the graph.
void poseOfFrame(const ObservationGraph& graph, int frameIndex, float* pose)
{
    const ObservationGraph::Pose& p = graph.getFramePose(frameIndex);
    for (int i = 0; i < 16; ++i)
        pose[i] = static_cast<float>(p.data()[i]);
}

}  // namespace

ObservationMiner::ObservationMiner() : m_cancelRequested(false), m_map(nullptr)
{
    const MobileCamera defaultCamera;
    std::unique_ptr<MultiPointLocator> locator = createMiningLocator(defaultCamera.getCameraModel());
    std::lock_guard<std::mutex> lock(m_locatorMutex);
    m_locator = std::move(locator);
}

ObservationMiner::~ObservationMiner()
{
    m_map = nullptr;
    std::lock_guard<std::mutex> lock(m_locatorMutex);
    // The locator goes before the retained images, since it was given views of them.
    m_locator.reset();
    m_retainedLevels.clear();
}

// Only the address is kept, so the graph must outlive its use here.
void ObservationMiner::setMap(const SharedObservationGraph& graph)
{
    m_map = &graph;
    if (m_locator)
        m_locator->setGraph(&graph);
}

void ObservationMiner::setCameraModel(const ICameraModel& model)
{
    // The locator receives the address of this clone, so the caller's model need not live on.
    m_cameraModel.reset(model.clone());
    if (m_locator)
        m_locator->setCamera(m_cameraModel.get());
}

// The shared pointer keeps the pyramid alive while the patch is queued, so no pixels are copied,
// unlike in referenceAdded(). The empty reference is filled in by queue().
void ObservationMiner::referenceAddedWithPyramid(int observation,
                                                 const std::shared_ptr<graphics::ImagePyramid>& pyramid,
                                                 int levelIndex, int x, int y, int patchWidth, int patchHeight)
{
    queue(AddedPatch{observation, {}, pyramid, nullptr, levelIndex, {x, y}, {patchWidth, patchHeight}});
}

void ObservationMiner::referenceAdded(int observation, const graphics::const_Image& level, int levelIndex, int x,
                                      int y, int patchWidth, int patchHeight)
{
    // The view is only valid during the call: the patch keeps a copy.
    auto copy = std::make_shared<graphics::Image>(level.getData(), level.getWidth(), level.getHeight(),
                                                  level.getStride(), level.getColorFormat(), 0);
    // The constructor call above does not carry the origin, so it is set separately; otherwise the
    // copied rows could be read upside down.
    copy->setOriginIsUpperLeft(level.isOriginUpperLeft());
    queue(AddedPatch{observation, {}, nullptr, copy, levelIndex, {x, y}, {patchWidth, patchHeight}});
}

// Notes the reference now, while the observation can still be looked up; flushPending() needs it
// to match additions with removals. Without a map, or for an invalid observation, the reference
// keeps its default value.
void ObservationMiner::queue(AddedPatch patch)
{
    // The graph's read lock (for the observation's reference), then the queue's.
    std::unique_ptr<SharedObservationGraph::ReadHandle> lock;
    if (m_map) {
        lock.reset(new SharedObservationGraph::ReadHandle(m_map->lockForReading()));
        if (lock->graph().isValidObservation(patch.observation))
            patch.reference = lock->graph().getObservationReference(patch.observation);
    }
    std::lock_guard<std::mutex> pending(m_pendingMutex);
    m_addedPatches.push_back(std::move(patch));
}

void ObservationMiner::referenceRemoved(const ObservationGraph::Reference& reference)
{
    std::lock_guard<std::mutex> pending(m_pendingMutex);
    m_removedReferences.push_back(reference);
}

size_t ObservationMiner::pendingAdditions() const
{
    std::lock_guard<std::mutex> pending(m_pendingMutex);
    return m_addedPatches.size();
}

size_t ObservationMiner::pendingRemovals() const
{
    std::lock_guard<std::mutex> pending(m_pendingMutex);
    return m_removedReferences.size();
}

// Empties the locator first and the queues second, with the two mutexes taken one after the other
// and never nested. The patches go before the images they may view.
void ObservationMiner::clearPending()
{
    {
        std::lock_guard<std::mutex> lock(m_locatorMutex);
        if (m_locator)
            m_locator->clearPatches();
        m_retainedLevels.clear();
    }
    std::lock_guard<std::mutex> pending(m_pendingMutex);
    m_addedPatches.clear();
    m_removedReferences.clear();
}

// Applies the queued changes to the locator, additions before removals. The queues are swapped out
// under the mutex, so callbacks can go on queueing while the patches are added. Without a locator
// the changes are dropped.
void ObservationMiner::flushPending()
{
    std::vector<AddedPatch> added;
    std::vector<RemovedReference> removed;
    {
        std::lock_guard<std::mutex> pending(m_pendingMutex);
        added.swap(m_addedPatches);
        removed.swap(m_removedReferences);
    }
    if (!m_locator)
        return;
    // Sorted for the binary search below; erasing a match keeps the order. With A and B added and
    // B and C removed, A goes to the locator, B cancels out and C is removed from it.
    std::sort(removed.begin(), removed.end());
    for (const AddedPatch& patch : added) {
        auto found = std::lower_bound(removed.begin(), removed.end(), patch.reference);
        if (found != removed.end() && *found == patch.reference) {
            // The reference came and went before the locator saw it.
            removed.erase(found);
            continue;
        }
        if (patch.pyramid) {
            m_locator->addPatch(patch.observation, patch.pyramid, patch.level, patch.position[0], patch.position[1],
                                patch.size[0], patch.size[1]);
        } else if (patch.levelCopy &&
                   m_locator->addPatch(patch.observation, imageView(*patch.levelCopy), patch.level,
                                       patch.position[0], patch.position[1], patch.size[0], patch.size[1])) {
            // The locator got only a view of the copy, so the image is retained until its
            // reference is removed or everything is cleared. A patch the locator refused retains
            // nothing.
            m_retainedLevels[patch.reference] = patch.levelCopy;
        }
    }
    for (const RemovedReference& reference : removed) {
        m_locator->removeReference(reference);
        m_retainedLevels.erase(reference);
    }
}

bool ObservationMiner::isValidFrame(const ObservationGraph& graph, int frameIndex) const
{
    return frameIndex >= 0 && graph.isValidFrameIndex(frameIndex);
}

// Leaves the results empty when the map, the locator or the frame is missing. The pose is copied
// under the read lock, which is released before the search so that writers need not wait for it.
void ObservationMiner::locateInKeyframe(int frameIndex, const graphics::ImagePyramid& pyramid, LocatedPoints& results)
{
    results.clear();
    if (!m_map || !m_locator)
        return;
    float pose[16];
    {
        auto lock = m_map->lockForReading();
        if (!isValidFrame(lock.graph(), frameIndex))
            return;
        poseOfFrame(lock.graph(), frameIndex, pose);
    }
    int candidates = 0;
    m_locator->locateAll(frameIndex, pyramid, pose, results, candidates);
}

// Takes the write lock for one point only, so other users of the map get their turn between
// points. That is why the frame and the reference are checked each time. frameGone tells the
// caller that the remaining points are pointless too; any other failure concerns this point alone.
bool ObservationMiner::addObservation(SLAMRawMap& map, int frameIndex, const MobileCamera& camera,
                                      const MultiPointLocator::LocatedPoint& point, bool& frameGone)
{
    const float u = static_cast<float>(point.x), v = static_cast<float>(point.y);
    float normalized[2];
    // Converted before locking, as it needs only the caller's copy of the camera.
    if (!camera.imageToNormalized(&u, &v, &normalized[0], &normalized[1]))
        return false;
    auto lock = map.lockForWriting();
    ObservationGraph& graph = lock.graph();
    if (!isValidFrame(graph, frameIndex)) {
        frameGone = true;
        return false;
    }
    if (!graph.isValidReference(point.key()))
        return false;
    const int observation = graph.addObservation(frameIndex, point.referenceIndex, normalized, point.level);
    if (observation < 0)
        return false;
    // Two neighbouring observation indices share one depth entry: 14 and 15 both map to 7. Writing
    // zero replaces whatever the entry held before.
    map.observationDepth()[observation / 2] = 0.0;
    return true;
}

// Returns false when cancelled or when the frame has gone; observations added up to then stay in
// the map.
bool ObservationMiner::addObservations(SLAMRawMap& map, int frameIndex, const LocatedPoints& results)
{
    MobileCamera camera;
    {
        auto lock = map.lockForReading();
        if (!isValidFrame(lock.graph(), frameIndex))
            return false;
        camera = lock->getFrameCamera(frameIndex);
    }
    for (const MultiPointLocator::LocatedPoint& point : results) {
        // Reading the flag also clears it, so one cancel request ends one loop.
        if (m_cancelRequested.exchange(false))
            return false;
        bool frameGone = false;
        addObservation(map, frameIndex, camera, point, frameGone);
        if (frameGone)
            return false;
    }
    return true;
}

void ObservationMiner::mineKeyframe(SLAMRawMap& map, int frameIndex,
                                    const std::shared_ptr<graphics::ImagePyramid>& pyramid)
{
    // Done even without a pyramid, so that queued changes still reach the locator.
    flushPending();
    if (!pyramid)
        return;
    LocatedPoints results;
    locateInKeyframe(frameIndex, *pyramid, results);
    addObservations(map, frameIndex, results);
}

// Works in two stages: every keyframe is searched first, and only then are observations written.
// No search therefore sees observations added by this same round.
int32_t ObservationMiner::mineAllKeyframes(SLAMRawMap& map)
{
    // The patches of all known references are sought: the queued changes
    // are applied, the cache is kept.
    flushPending();
    const std::vector<SLAMRawMap::KeyframeRecord> keyframes = map.getKeyframeRecords();

    // Held to the end, so clearPending() waits and cannot empty the locator during the round.
    std::lock_guard<std::mutex> locatorLock(m_locatorMutex);
    std::vector<std::pair<int, LocatedPoints>> found;
    for (const SLAMRawMap::KeyframeRecord& keyframe : keyframes) {
        if (!keyframe.pyramid)
            continue;
        int frameIndex;
        {
            auto lock = map.lockForReading();
            // The records are a snapshot, so the id is turned into a current index here; a
            // keyframe removed since then is skipped.
            frameIndex = lock->findFrameIndex(keyframe.id);
            if (frameIndex < 0 || !isValidFrame(lock.graph(), frameIndex))
                continue;
        }
        LocatedPoints results;
        locateInKeyframe(frameIndex, *keyframe.pyramid, results);
        if (!results.empty())
            found.emplace_back(frameIndex, std::move(results));
    }
    for (const auto& entry : found) {
        // Checked once per keyframe here, not per point as in addObservations(); what was already
        // written stays.
        if (m_cancelRequested.exchange(false))
            return 0;
        MobileCamera camera;
        {
            auto lock = map.lockForReading();
            // The frame may have gone during the searches; the other keyframes are still served.
            if (!isValidFrame(lock.graph(), entry.first))
                continue;
            camera = lock->getFrameCamera(entry.first);
        }
        for (const MultiPointLocator::LocatedPoint& point : entry.second) {
            bool frameGone = false;
            addObservation(map, entry.first, camera, point, frameGone);
            if (frameGone)
                break;
        }
    }
    return 0;
}

}  // namespace tracking
}  // namespace trelvo
