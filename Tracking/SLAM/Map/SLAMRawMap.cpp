/*
 * Keeps a SLAM map as an observation graph with keyframe image pyramids, a list of frame ids in
 * time order and a depth per observation. Data enters directly, as a posed keyframe with located
 * points, or through synchronize(), which replays the changes recorded from a source map. The
 * graph has a reader-writer lock, while m_keyframeMutex covers the keyframe records and the id
 * list; where both are taken, the graph lock comes first. The id list is derived data, checked
 * against the graph and rebuilt when it no longer matches.
 */
#include "Tracking/SLAM/Map/SLAMRawMap.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "Common/System/Logging.h"
#include "Common/Types/Frame.h"
#include "Tracking/SLAM/Map/FrameDepth.h"

namespace trelvo {
namespace tracking {

namespace {

constexpr int kPyramidLevels = 4;
// Each level is 1.5 times smaller than the one before, so a 640 pixel wide picture shrinks to
// about 427, 284 and 190.
constexpr float kPyramidScale = 1.5f;
constexpr int kPatchSize = 8;

}  // namespace

namespace {

// Notes the references a replay removes from a graph, with their indices.
class RemovalCollector : public ObservationGraph::Listener
{
public:
    // Keeps a reference to the caller's vector, which must outlive the collector.
    explicit RemovalCollector(std::vector<ObservationGraph::Reference>& out) : m_out(out) {}
    void frameAdded(const ObservationGraph::Frame&) override {}
    void referenceAdded(const ObservationGraph::Reference&) override {}
    void observationAdded(const ObservationGraph::Frame&, const ObservationGraph::Reference&) override {}
    void frameChanged(const ObservationGraph::Frame&, int) override {}
    void referenceChanged(const ObservationGraph::Reference&, int) override {}
    void observationChanged(const ObservationGraph::Frame&, const ObservationGraph::Reference&, int) override {}
    void frameRemoved(const ObservationGraph::Frame&) override {}
    // Only stores the reference, because the replay runs under both graph locks and the map's
    // listeners may be told only after these are released.
    void referenceRemoved(const ObservationGraph::Reference& reference) override { m_out.push_back(reference); }
    void observationRemoved(const ObservationGraph::Frame&, const ObservationGraph::Reference&) override {}
    void graphDestroyed() override {}

private:
    std::vector<ObservationGraph::Reference>& m_out;
};

}  // namespace

// Carries what a listener needs to know about a new reference out of the locked section. The
// shared pointer keeps the pyramid alive even if its keyframe is dropped in the meantime.
struct SLAMRawMap::PendingPatch {
    int observation;
    std::shared_ptr<graphics::ImagePyramid> pyramid;
    int level;
    int position[2];
};

// Depth entries start at 0.0, the same value that is stored for an observation whose frame has no
// depth image.
SLAMRawMap::SLAMRawMap(Role role)
    : m_role(role), m_source(nullptr), m_graph(), m_graphLock(m_graph),
      m_observationDepth(std::make_shared<DepthMap>(m_graph.graph(), 0.0))
{
    // Room for 512 ids avoids early reallocation; it is not an upper limit.
    m_orderedKeyframeIds.reserve(512);
}

SLAMRawMap::~SLAMRawMap()
{
    m_synchronizer.detach();
    m_synchronizer.discardCommands();
    m_listeners.clear();
}

void SLAMRawMap::addListener(Listener* listener)
{
    // Null and already registered listeners are ignored, so no listener is called twice for one
    // event.
    if (listener && std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
        m_listeners.push_back(listener);
}

void SLAMRawMap::removeListener(Listener* listener)
{
    auto it = std::find(m_listeners.begin(), m_listeners.end(), listener);
    if (it != m_listeners.end())
        m_listeners.erase(it);
}

// --- Synchronization -----------------------------------------------------------

void SLAMRawMap::setSynchronizationSource(SLAMRawMap* other)
{
    // The synchronizer is hooked into the source's graph, so it is unhooked with that map locked
    // for writing, when no other thread can be changing the graph.
    if (m_source && m_synchronizer.listenedGraph() == &m_source->m_graph) {
        auto sourceLock = m_source->lockForWriting();
        m_synchronizer.detach();
        // Commands recorded from the old source must not be replayed once another one is set.
        m_synchronizer.discardCommands();
    } else if (m_source) {
        m_synchronizer.detach();
        m_synchronizer.discardCommands();
    }
    m_source = other;
    if (!other)
        return;
    // The write lock keeps the source graph still while the synchronizer attaches to it. This
    // map's own lock is not needed, as its graph does not change here.
    auto lock = other->lockForWriting();
    m_synchronizer.attach(other->m_graph);
}

// Works in two phases: the changes are applied under both graph locks, then the listeners are told
// without them. The two local vectors carry the news from one phase to the other.
void SLAMRawMap::synchronize()
{
    if (!m_source)
        return;
    std::vector<PendingPatch> patches;
    std::vector<ObservationGraph::Reference> removed;
    {
        // This map changes under its own unique lock too, so that readers of
        // this graph on the other thread stay out; the tracking map's lock is
        // always taken first.
        std::shared_lock<std::shared_mutex> sourceLock(m_source->m_graphLock.mutex(), std::defer_lock);
        std::unique_lock<std::shared_mutex> ownLock(m_graphLock.mutex(), std::defer_lock);
        // Two maps may have each other as source and synchronize on different threads. Both must
        // then lock in the same order, or each could hold one lock and wait for the other. Maps
        // with equal roles are ordered by address.
        const bool ownFirst = m_role != m_source->m_role ? m_role == TRACKING_MAP : this < m_source;
        if (ownFirst) {
            ownLock.lock();
            sourceLock.lock();
        } else {
            sourceLock.lock();
            ownLock.lock();
        }
        applySourceChanges(patches, removed);
    }
    // Listeners may take this map's locks themselves.
    for (const PendingPatch& patch : patches) {
        // A pyramid may lack the level at which the point was observed; there is no image to hand
        // out then.
        if (!patch.pyramid->getLevel(patch.level))
            continue;
        // Listeners must not be added or removed from inside a callback, since that would
        // invalidate this loop over m_listeners.
        for (Listener* listener : m_listeners)
            listener->referenceAddedWithPyramid(patch.observation, patch.pyramid, patch.level, patch.position[0],
                                                patch.position[1], kPatchSize, kPatchSize);
    }
    // These are stored copies: the references have already left the graph, so a listener can use
    // them to find its own data but not to query the graph.
    for (const ObservationGraph::Reference& reference : removed)
        for (Listener* listener : m_listeners)
            listener->referenceRemoved(reference);
}

// Needs m_source to be set, this map's graph locked for writing and the source's at least for
// reading. Fills both vectors for the listener calls that follow.
void SLAMRawMap::applySourceChanges(std::vector<PendingPatch>& patches,
                                    std::vector<ObservationGraph::Reference>& removed)
{
    MapSynchronizer& sourceRecorder = m_source->m_synchronizer;
    RemovalCollector collector(removed);
    // If the source also synchronizes from this map, its recorder listens to m_graph. Muting it
    // keeps the replayed changes from being recorded and sent back to where they came from.
    sourceRecorder.mute();
    m_graph.addListener(&collector);
    m_lastChanges = m_synchronizer.takeChanges(&m_graph);
    // The collector lives on the stack, so it has to leave the graph's listener list before this
    // function returns.
    m_graph.removeListener(&collector);
    sourceRecorder.unmute();

    // Fetched before this map's keyframe mutex is taken, because findKeyframe locks the source's
    // one. The two are thus never held together and need no order between them.
    std::vector<std::shared_ptr<graphics::ImagePyramid>> pyramids;
    pyramids.reserve(m_lastChanges.addedFrames.size());
    for (const FrameID& id : m_lastChanges.addedFrames)
        pyramids.push_back(m_source->findKeyframe(id));

    std::lock_guard<std::mutex> keyframeLock(m_keyframeMutex);
    // The new records go in before the patches are built, since the pyramid lookup below searches
    // m_keyframes. The pyramids are shared with the source, not copied.
    for (std::size_t i = 0; i < m_lastChanges.addedFrames.size(); ++i)
        m_keyframes.push_back(KeyframeRecord{m_lastChanges.addedFrames[i], pyramids[i]});

    for (const ReferenceID& id : m_lastChanges.addedReferences) {
        const int reference = m_graph.findReferenceIndex(id);
        // Skips a reference that the graph no longer holds, for instance one added and removed
        // within the same batch.
        if (reference == -1)
            continue;
        // One patch per new reference is enough, and it is taken from the first observation.
        const int observation = m_graph.firstObservationOf(reference);
        if (observation == -1)
            continue;
        PendingPatch patch;
        float pixel[2];
        if (!getObservationImagePosition(observation, pixel))
            continue;
        // The locked variant is required here: m_keyframeMutex is already held and is not
        // recursive.
        patch.pyramid = findKeyframeLocked(m_graph.getObservationFrame(observation).id);
        if (!patch.pyramid)
            continue;
        patch.observation = observation;
        patch.level = m_graph.getObservationLevel(observation);
        // Converts from full-size pixels to those of the level. With a factor of 1.5, level 2
        // scales by 1/2.25, so pixel 100 becomes 44.4, and adding 0.5 before the cast rounds it to
        // 44.
        const double s = std::pow(static_cast<double>(patch.pyramid->getScaleFactor()), -patch.level);
        patch.position[0] = static_cast<int>(pixel[0] * s + 0.5);
        patch.position[1] = static_cast<int>(pixel[1] * s + 0.5);
        patches.push_back(std::move(patch));
    }

    const DepthMap& sourceDepth = *m_source->m_observationDepth;
    for (const MapChanges::ObservationKey& key : m_lastChanges.addedObservations) {
        // The same observation can have different indices in the two graphs, so it is looked up in
        // each by its frame and reference ids.
        const int own = m_graph.findObservationByIds(key.first, key.second);
        const int theirs = m_source->m_graph.findObservationByIds(key.first, key.second);
        // Integer division gives both handles of an observation the same depth entry; 6 and 7 both
        // lead to entry 3.
        if (own != -1 && theirs != -1)
            (*m_observationDepth)[own / 2] = sourceDepth[theirs / 2];
    }

    // Done after the patches, which hold their own pointers to the pyramids, so erasing a record
    // does not take an image away from them.
    for (const FrameID& id : m_lastChanges.removedFrames) {
        auto it = std::find_if(m_keyframes.begin(), m_keyframes.end(),
                               [&](const KeyframeRecord& r) { return r.id == id; });
        if (it != m_keyframes.end())
            m_keyframes.erase(it);
    }

    // Only added or removed frames alter the id list, so batches with just points or observations
    // skip the sorting.
    if (!m_lastChanges.addedFrames.empty() || !m_lastChanges.removedFrames.empty())
        rebuildKeyframeList();
}

void SLAMRawMap::clear()
{
    // Graph lock first, then the keyframe mutex, in the same order as in synchronize(). Reversing
    // it here could deadlock the two.
    auto lock = lockForWriting();
    std::lock_guard<std::mutex> keyframeLock(m_keyframeMutex);
    m_graph.clear();
    m_keyframes.clear();
    m_orderedKeyframeIds.clear();
}

// --- Keyframes -------------------------------------------------------------------

void SLAMRawMap::addKeyframeImage(const FrameID& id, const graphics::const_Image& picture)
{
    std::lock_guard<std::mutex> keyframeLock(m_keyframeMutex);
    auto pyramid = std::make_shared<graphics::ImagePyramid>(picture.getWidth(), picture.getHeight(), kPyramidLevels,
                                                            kPyramidScale, graphics::ImagePyramid::BUILD_DOWNSCALE);
    pyramid->build(picture);
    // The record is stored only after the pyramid has been built, so lookups do not meet a
    // half-filled one.
    m_keyframes.push_back(KeyframeRecord{id, std::move(pyramid)});
    m_orderedKeyframeIds.push_back(id);
    // If this leads to a rebuild, the id list holds just the frames of the graph. An id without a
    // frame there then drops out of the list, while its record stays.
    makeKeyframeListCurrent();
}

void SLAMRawMap::addCameraPoseAndLocated3dPointsToGraph(const std::shared_ptr<graphics::ImagePyramid>& pyramid,
                                                        const Eigen::Matrix4f& pose, double timestamp,
                                                        const std::vector<LocatedPoint>& points,
                                                        const MobileCamera& camera, const Frame* frame)
{
    auto lock = lockForWriting();
    std::lock_guard<std::mutex> keyframeLock(m_keyframeMutex);
    // The pose can be passed on as raw floats because Eigen stores matrices column by column by
    // default, the layout the graph expects.
    const int f = m_graph.addFrameWithPose(pose.data(), camera, timestamp);
    const FrameID id = m_graph.getFrameID(f);
    // Appending is already right for the newest timestamp. For an older one,
    // makeKeyframeListCurrent() at the end restores the order.
    m_orderedKeyframeIds.push_back(id);
    m_keyframes.push_back(KeyframeRecord{id, pyramid});

    const graphics::Image* depth = frameDepthImage(frame);
    for (const LocatedPoint& point : points) {
        // A bad point is logged and left out, but the keyframe and its other points are still
        // added.
        if (!m_graph.isValidReference(point.reference)) {
            logError("invalid reference in addCameraPoseAndLocated3dPointsToGraph");
            continue;
        }
        float normalized[2];
        if (!camera.imageToNormalized(&point.x, &point.y, &normalized[0], &normalized[1]))
            continue;
        // The graph stores normalised coordinates, so the pixel position has to be computed back
        // with the frame's camera later on.
        const int observation = m_graph.addObservation(f, point.reference.index, normalized, point.level);
        if (observation == -1)
            continue;
        double value = 0.0;
        // Depth is read at the original pixel position, not the normalised one. Without a depth
        // image the value stays 0.0.
        if (depth)
            value = filteredDepthAt(*depth, point.x, point.y);
        (*m_observationDepth)[observation / 2] = value;
    }
    makeKeyframeListCurrent();
}

// The caller must hold m_keyframeMutex. A null result means either that the id is unknown or that
// its record has no pyramid.
std::shared_ptr<graphics::ImagePyramid> SLAMRawMap::findKeyframeLocked(const FrameID& id) const
{
    for (const KeyframeRecord& record : m_keyframes)
        if (record.id == id)
            return record.pyramid;
    return nullptr;
}

std::shared_ptr<graphics::ImagePyramid> SLAMRawMap::findKeyframe(const FrameID& id) const
{
    std::lock_guard<std::mutex> keyframeLock(m_keyframeMutex);
    return findKeyframeLocked(id);
}

std::vector<SLAMRawMap::KeyframeRecord> SLAMRawMap::getKeyframeRecords() const
{
    std::lock_guard<std::mutex> keyframeLock(m_keyframeMutex);
    // Returns a copy of the list, so the caller can walk it without the mutex; the pyramids
    // themselves remain shared.
    return m_keyframes;
}

void SLAMRawMap::setKeyframeRecords(std::vector<KeyframeRecord> records)
{
    // A read lock is enough, because the graph is only read to rebuild the id list. That list
    // follows the graph's frames, not the records passed in.
    auto lock = lockForReading();
    std::lock_guard<std::mutex> keyframeLock(m_keyframeMutex);
    m_keyframes = std::move(records);
    rebuildKeyframeList();
}

// Checks without sorting whether the id list can be used as it is: records, ids and graph frames
// must be equal in number, and timestamps must not decrease along the list. Equal timestamps are
// accepted.
bool SLAMRawMap::isKeyframeListCurrent() const
{
    const std::size_t n = m_keyframes.size();
    for (const KeyframeRecord& record : m_keyframes)
        if (!record.pyramid)
            return false;
    if (n != m_orderedKeyframeIds.size() || static_cast<int>(n) != m_graph.getNumberOfFrames())
        return false;
    for (std::size_t i = 1; i < n; ++i) {
        const int a = m_graph.findFrameIndex(m_orderedKeyframeIds[i - 1]);
        const int b = m_graph.findFrameIndex(m_orderedKeyframeIds[i]);
        if (a == -1 || b == -1 || m_graph.getFrameTimestamp(a) > m_graph.getFrameTimestamp(b))
            return false;
    }
    return true;
}

// Builds the ids from the graph alone and leaves m_keyframes as it is. Timestamps 3, 1, 2 in graph
// order give the second, third and first frame.
void SLAMRawMap::rebuildKeyframeList()
{
    std::vector<std::pair<double, FrameID>> frames;
    frames.reserve(static_cast<std::size_t>(m_graph.getNumberOfFrames()));
    for (int f = m_graph.firstFrame(); f != -1; f = m_graph.nextFrame(f))
        frames.emplace_back(m_graph.getFrameTimestamp(f), m_graph.getFrameID(f));
    // The stable sort keeps frames with equal timestamps in graph order, so repeated rebuilds of
    // an unchanged graph give the same list.
    std::stable_sort(frames.begin(), frames.end(),
                     [](const std::pair<double, FrameID>& a, const std::pair<double, FrameID>& b) {
                         return a.first < b.first;
                     });
    m_orderedKeyframeIds.clear();
    m_orderedKeyframeIds.reserve(frames.size());
    for (const auto& entry : frames)
        m_orderedKeyframeIds.push_back(entry.second);
}

void SLAMRawMap::makeKeyframeListCurrent()
{
    if (!isKeyframeListCurrent())
        rebuildKeyframeList();
}

int SLAMRawMap::getNumKeyframes()
{
    std::lock_guard<std::mutex> keyframeLock(m_keyframeMutex);
    if (m_graph.getNumberOfFrames() == 0)
        return 0;
    makeKeyframeListCurrent();
    // Counts the records rather than the listed ids, and an empty graph gives 0 even if records
    // exist.
    return static_cast<int>(m_keyframes.size());
}

FrameID SLAMRawMap::getFirstKeyframeID()
{
    std::lock_guard<std::mutex> keyframeLock(m_keyframeMutex);
    // The id with value 0 is the answer for a map without keyframes, here and in
    // getLastKeyframeID().
    if (m_graph.getNumberOfFrames() == 0)
        return FrameID::fromValue(0);
    makeKeyframeListCurrent();
    return m_orderedKeyframeIds.empty() ? FrameID::fromValue(0) : m_orderedKeyframeIds.front();
}

FrameID SLAMRawMap::getLastKeyframeID()
{
    std::lock_guard<std::mutex> keyframeLock(m_keyframeMutex);
    if (m_graph.getNumberOfFrames() == 0)
        return FrameID::fromValue(0);
    makeKeyframeListCurrent();
    return m_orderedKeyframeIds.empty() ? FrameID::fromValue(0) : m_orderedKeyframeIds.back();
}

Eigen::Matrix4f SLAMRawMap::getLastKeyframePose()
{
    // getLastKeyframeID() locks the keyframe mutex itself, so it must not be held by the caller.
    const FrameID id = getLastKeyframeID();
    const int f = m_graph.findFrameIndex(id);
    // An all-zero matrix, which cannot be a valid pose, tells the caller that there is no last
    // keyframe.
    if (f == -1)
        return Eigen::Matrix4f::Zero();
    return m_graph.getFramePose(f).cast<float>();
}

std::vector<FrameID> SLAMRawMap::getKeyframeIDs()
{
    std::lock_guard<std::mutex> keyframeLock(m_keyframeMutex);
    makeKeyframeListCurrent();
    return m_orderedKeyframeIds;
}

// --- Observations ----------------------------------------------------------------

bool SLAMRawMap::getObservationImagePosition(int observation, float out[2]) const
{
    // Negative indices are refused before the graph is asked, so the -1 of a failed lookup may be
    // passed in directly.
    if (observation < 0 || !m_graph.isValidObservation(observation))
        return false;
    const int frame = m_graph.observationFrameIndex(observation);
    if (!m_graph.isValidFrameIndex(frame))
        return false;
    // Uses the camera stored with the observing frame, since keyframes can have different ones.
    // The result is in full-size pixels, and out is written only on success.
    const MobileCamera& camera = m_graph.getFrameCamera(frame);
    const ObservationGraph::Measurement& m = m_graph.getObservationMeasurement(observation);
    float u, v;
    if (!camera.normalizedToImage(static_cast<float>(m.x()), static_cast<float>(m.y()), &u, &v))
        return false;
    out[0] = u;
    out[1] = v;
    return true;
}

bool SLAMRawMap::getObservationInKeyframeImage(int observation, int out[2]) const
{
    float pixel[2];
    if (observation < 0 || !getObservationImagePosition(observation, pixel))
        return false;
    const std::shared_ptr<graphics::ImagePyramid> pyramid =
        findKeyframe(m_graph.getObservationFrame(observation).id);
    if (!pyramid)
        return false;
    // At level 1 with a factor of 1.5, pixel 75 becomes 50 in the smaller image.
    const double s = std::pow(static_cast<double>(pyramid->getScaleFactor()), -m_graph.getObservationLevel(observation));
    out[0] = static_cast<int>(pixel[0] * s + 0.5);
    out[1] = static_cast<int>(pixel[1] * s + 0.5);
    return true;
}

}  // namespace tracking
}  // namespace trelvo
