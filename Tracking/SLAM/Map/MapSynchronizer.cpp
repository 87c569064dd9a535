/*
 * Turns graph notifications into queued commands and replays them, in the order they arrived, into
 * a second graph. A command stores handles and at most a change kind, no poses or positions; the
 * values are read from the source during the replay, so the target receives the source's state of
 * that moment. Commands whose element has since gone, or is already present, do nothing and are
 * not reported. The mutex covers the queue alone, so the caller must keep both graphs stable
 * during a replay.
 */
#include "Tracking/SLAM/Map/MapSynchronizer.h"

namespace trelvo {
namespace tracking {

namespace {

// Takes source indices, so callers first check that the recorded handles are still valid there.
// Returns -1 when the two are not linked.
int liveObservation(const ObservationGraph& graph, int frame, int reference)
{
    return graph.findObservation(frame, reference);
}

}  // namespace

// --- Commands ----------------------------------------------------------------

void MapSynchronizer::AddFrame::apply(const ObservationGraph& source, ObservationGraph& target,
                                      MapChanges& changes) const
{
    // A frame added and removed again before the replay is no longer valid in the source and is
    // skipped here; its RemoveFrame then finds nothing in the target, so neither list mentions it.
    // The id test keeps a second replay of the same queue from adding the frame twice.
    if (!source.isValidFrame(frame) || target.findFrameIndex(frame.id) != -1)
        return;
    const int added = target.addFrameWithPose(source.getFramePose(frame.index), source.getFrameCamera(frame.index),
                                              source.getFrameTimestamp(frame.index));
    // The target gives the new frame an index of its own. Later commands look it up by id, so it
    // must carry the source's id before they run.
    target.setFrameID(added, frame.id);
    changes.addedFrames.push_back(frame.id);
}

void MapSynchronizer::AddReference::apply(const ObservationGraph& source, ObservationGraph& target,
                                          MapChanges& changes) const
{
    if (!source.isValidReference(reference) || target.findReferenceIndex(reference.id) != -1)
        return;
    const int added = target.addReference(source.getReferencePosition(reference.index));
    // As for frames, the shared id is what ties later observations and updates to this reference.
    target.setReferenceID(added, reference.id);
    changes.addedReferences.push_back(reference.id);
}

void MapSynchronizer::AddObservation::apply(const ObservationGraph& source, ObservationGraph& target,
                                            MapChanges& changes) const
{
    if (!source.isValidFrame(frame) || !source.isValidReference(reference))
        return;
    const int observation = liveObservation(source, frame.index, reference.index);
    // The observation may have been removed since it was recorded, even though both of its ends
    // still exist.
    if (observation == -1)
        return;
    const int f = target.findFrameIndex(frame.id);
    const int r = target.findReferenceIndex(reference.id);
    // The two graphs may use different indices, hence the lookups by id above. The pair is
    // reported when the target returns an observation index, not when it answers -1.
    if (target.addObservation(f, r, source.getObservationMeasurement(observation),
                              source.getObservationLevel(observation)) != -1)
        changes.addedObservations.emplace_back(frame.id, reference.id);
}

void MapSynchronizer::UpdateFrame::apply(const ObservationGraph& source, ObservationGraph& target,
                                         MapChanges& changes) const
{
    // Both sides are searched by id, and the recorded index is not used. Three queued pose changes
    // of one frame copy the same current pose three times and list its id three times in
    // updatedFrames.
    const int t = target.findFrameIndex(frame.id);
    const int s = source.findFrameIndex(frame.id);
    if (t == -1 || s == -1 || !target.isValidFrame(Frame(t, frame.id)) || !source.isValidFrame(Frame(s, frame.id)))
        return;
    // The kind selects the one part that is copied; an unknown kind leaves the frame untouched and
    // unreported.
    if (kind == ObservationGraph::FRAME_POSE)
        target.framePose(t) = source.getFramePose(s);
    else if (kind == ObservationGraph::FRAME_CAMERA)
        target.frameCamera(t) = source.getFrameCamera(s);
    else
        return;
    changes.updatedFrames.push_back(frame.id);
}

void MapSynchronizer::UpdateReference::apply(const ObservationGraph& source, ObservationGraph& target,
                                             MapChanges& changes) const
{
    // Position is the one kind of reference change that is carried over.
    if (kind != ObservationGraph::REFERENCE_POSITION)
        return;
    const int t = target.findReferenceIndex(reference.id);
    const int s = source.findReferenceIndex(reference.id);
    if (t == -1 || s == -1 || !target.isValidReference(Reference(t, reference.id)) ||
        !source.isValidReference(Reference(s, reference.id)))
        return;
    target.referencePosition(t) = source.getReferencePosition(s);
    changes.updatedReferences.push_back(reference.id);
}

void MapSynchronizer::UpdateObservation::apply(const ObservationGraph& source, ObservationGraph& target,
                                               MapChanges& changes) const
{
    // The kind is checked for range but selects nothing: measurement and level are copied together
    // below.
    if (kind < 0 || kind > ObservationGraph::OBSERVATION_LEVEL)
        return;
    if (!source.isValidFrame(frame) || !source.isValidReference(reference))
        return;
    const int s = liveObservation(source, frame.index, reference.index);
    if (s == -1)
        return;
    // The source observation was found by index, the target's has to be found by id.
    const int t = target.findObservationByIds(frame.id, reference.id);
    if (t == -1)
        return;
    target.setObservation(t, source.getObservationMeasurement(s), source.getObservationLevel(s));
    changes.updatedObservations.emplace_back(frame.id, reference.id);
}

void MapSynchronizer::RemoveFrame::apply(const ObservationGraph&, ObservationGraph& target,
                                         MapChanges& changes) const
{
    // The source is not consulted, since the frame is normally gone from it; the recorded id is
    // enough. A repeated removal finds nothing and is not reported.
    const int t = target.findFrameIndex(frame.id);
    if (t == -1 || !target.isValidFrame(Frame(t, frame.id)))
        return;
    target.removeFrame(t);
    changes.removedFrames.push_back(frame.id);
}

void MapSynchronizer::RemoveReference::apply(const ObservationGraph&, ObservationGraph& target,
                                             MapChanges& changes) const
{
    const int t = target.findReferenceIndex(reference.id);
    if (t == -1 || !target.isValidReference(Reference(t, reference.id)))
        return;
    target.removeReference(t);
    changes.removedReferences.push_back(reference.id);
}

void MapSynchronizer::RemoveObservation::apply(const ObservationGraph&, ObservationGraph& target,
                                               MapChanges& changes) const
{
    // Also covers an observation that has already left the target together with its frame or
    // reference.
    const int t = target.findObservationByIds(frame.id, reference.id);
    if (t == -1)
        return;
    target.removeObservation(t);
    changes.removedObservations.emplace_back(frame.id, reference.id);
}

// --- Synchronizer ------------------------------------------------------------

MapSynchronizer::MapSynchronizer() : m_graph(nullptr), m_muted(false) {}

MapSynchronizer::~MapSynchronizer()
{
    // Leaving the graph comes first, so that no later notification reaches this object or refills
    // the queue.
    detach();
    discardCommands();
}

void MapSynchronizer::attach(ObservationGraph& graph)
{
    // Attaching to the same graph again keeps the queue and the muted state.
    if (m_graph == &graph)
        return;
    detach();
    // Queued commands read their values from m_graph, so commands recorded from the old graph must
    // not be replayed against the new one.
    discardCommands();
    m_graph = &graph;
    graph.addListener(this);
    m_muted = false;
}

void MapSynchronizer::graphDestroyed()
{
    // Serves both detach() and the graph's own notification; a second call finds a null pointer
    // and returns. The graph must still be alive here, because the listener is removed from it.
    if (!m_graph)
        return;
    m_graph->removeListener(this);
    m_graph = nullptr;
    m_muted = false;
}

void MapSynchronizer::discardCommands()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_commands.clear();
}

std::size_t MapSynchronizer::commandCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_commands.size();
}

// The caller holds m_mutex. It is not recursive, so nothing called from here may lock it again.
MapChanges MapSynchronizer::applyLocked(ObservationGraph& target) const
{
    MapChanges changes;
    // Without a source there are no values to read. Replaying into the listened graph would notify
    // this object, and queue() would then wait for the mutex already held.
    if (!m_graph || &target == m_graph)
        return changes;
    for (const std::unique_ptr<RecorderCommand>& command : m_commands)
        command->apply(*m_graph, target, changes);
    return changes;
}

MapChanges MapSynchronizer::applyCommands(ObservationGraph& target) const
{
    // The queue is kept, so the same commands can be applied to several targets.
    std::lock_guard<std::mutex> lock(m_mutex);
    return applyLocked(target);
}

MapChanges MapSynchronizer::takeChanges(ObservationGraph* target)
{
    // A null target leaves the queue as it is; any other target empties it below, even when
    // applyLocked had nothing to do.
    if (!target)
        return MapChanges();
    // One lock spans replay and clear. Otherwise a command queued between the two would be dropped
    // without having been applied.
    std::lock_guard<std::mutex> lock(m_mutex);
    MapChanges changes = applyLocked(*target);
    m_commands.clear();
    return changes;
}

void MapSynchronizer::mute()
{
    // m_graph stays set so that unmute() can register again. The flag is no counter: after two
    // mute() calls one unmute() resumes listening. Changes made meanwhile are not recorded.
    if (m_graph && !m_muted) {
        m_graph->removeListener(this);
        m_muted = true;
    }
}

void MapSynchronizer::unmute()
{
    if (m_graph && m_muted) {
        m_graph->addListener(this);
        m_muted = false;
    }
}

void MapSynchronizer::queue(std::unique_ptr<RecorderCommand> command)
{
    // Notifications can come from several threads; the order in which they get this lock is the
    // replay order.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_commands.push_back(std::move(command));
}

void MapSynchronizer::frameAdded(const Frame& frame) { queue(std::make_unique<AddFrame>(frame)); }

void MapSynchronizer::referenceAdded(const Reference& reference)
{
    queue(std::make_unique<AddReference>(reference));
}

void MapSynchronizer::observationAdded(const Frame& frame, const Reference& reference)
{
    // Both handles are kept whole: the replay needs their indices for the source and their ids for
    // the target.
    queue(std::make_unique<AddObservation>(frame, reference));
}

void MapSynchronizer::frameChanged(const Frame& frame, int kind) { queue(std::make_unique<UpdateFrame>(frame, kind)); }

void MapSynchronizer::referenceChanged(const Reference& reference, int kind)
{
    queue(std::make_unique<UpdateReference>(reference, kind));
}

void MapSynchronizer::observationChanged(const Frame& frame, const Reference& reference, int kind)
{
    queue(std::make_unique<UpdateObservation>(frame, reference, kind));
}

void MapSynchronizer::frameRemoved(const Frame& frame) { queue(std::make_unique<RemoveFrame>(frame)); }

void MapSynchronizer::referenceRemoved(const Reference& reference)
{
    queue(std::make_unique<RemoveReference>(reference));
}

void MapSynchronizer::observationRemoved(const Frame& frame, const Reference& reference)
{
    queue(std::make_unique<RemoveObservation>(frame, reference));
}

}  // namespace tracking
}  // namespace trelvo
