/*
 * Turns the node and edge callbacks of one graph into a list of commands and applies that list to
 * another graph. The callbacks append to m_log and keep three sets of added indices that still
 * exist. replay() runs the log first, because the sets name items that the target holds only
 * afterwards, and then copies their values from the watched graph. Commands with parameters come
 * from pools that reset() rewinds, so pointers taken from the log hold only until the next reset.
 * Unless the log opens with a clear, the target must start in the state the source had when the
 * log began.
 */
#include "Tracking/Graph/ObservationGraphStructureRecorder.h"

namespace trelvo {
namespace tracking {

// --- Commands --------------------------------------------------------------

void ObservationGraphStructureRecorder::ClearCommand::apply(ObservationGraph& target)
{
    target.clear();
}

// Carries no index: the target picks the new one itself, so additions and removals have to be
// replayed in their recorded order.
void ObservationGraphStructureRecorder::AddFrame::apply(ObservationGraph& target)
{
    target.addBlankFrame();
}

void ObservationGraphStructureRecorder::AddReference::apply(ObservationGraph& target)
{
    target.addBlankReference();
}

// Zero and -1 are placeholders: if the observation still exists at the end of the log, replay()
// overwrites both from the source.
void ObservationGraphStructureRecorder::AddObservation::apply(ObservationGraph& target)
{
    target.addObservation(frame, reference, ObservationGraph::Measurement::Zero(), -1);
}

void ObservationGraphStructureRecorder::RemoveFrame::apply(ObservationGraph& target)
{
    target.removeFrame(frame);
}

void ObservationGraphStructureRecorder::RemoveObservation::apply(ObservationGraph& target)
{
    target.removeObservation(observation);
}

void ObservationGraphStructureRecorder::RemoveReference::apply(ObservationGraph& target)
{
    target.removeReference(reference);
}

// Reuses an allocated command while one is left, else allocates. The vector holds unique_ptrs, so
// its growth does not move commands the log points to. A reused command keeps its old fields until
// the caller sets them.
template <class C>
C* ObservationGraphStructureRecorder::Pool<C>::take()
{
    if (cursor < commands.size())
        return commands[cursor++].get();
    commands.push_back(std::make_unique<C>());
    cursor = commands.size();
    return commands.back().get();
}

// --- Recorder --------------------------------------------------------------

ObservationGraphStructureRecorder::ObservationGraphStructureRecorder() : m_graph(nullptr) {}

// Without this the graph would keep pointers to destroyed observers.
ObservationGraphStructureRecorder::~ObservationGraphStructureRecorder()
{
    detachFromGraph();
}

void ObservationGraphStructureRecorder::detachFromGraph()
{
    if (!m_graph)
        return;
    BipartiteGraph& g = m_graph->graph();
    // The two-step cast selects one of the three observer bases; it has to yield the same pointer
    // that attach() registered.
    g.detach(static_cast<BipartiteGraph::BlueNodeObserver*>(static_cast<internal::RecorderFrameObserver*>(this)));
    g.detach(static_cast<BipartiteGraph::RedNodeObserver*>(static_cast<internal::RecorderReferenceObserver*>(this)));
    g.detach(static_cast<BipartiteGraph::EdgeObserver*>(static_cast<internal::RecorderObservationObserver*>(this)));
    m_graph = nullptr;
}

// Attaching the watched graph again returns early and so keeps the log. build() is empty in all
// three observers, so it logs nothing for items the graph already holds.
void ObservationGraphStructureRecorder::attach(ObservationGraph& graph)
{
    if (m_graph == &graph)
        return;
    detachFromGraph();
    reset();
    m_graph = &graph;
    BipartiteGraph& g = graph.graph();
    g.attach(static_cast<BipartiteGraph::BlueNodeObserver*>(static_cast<internal::RecorderFrameObserver*>(this)));
    g.attach(static_cast<BipartiteGraph::EdgeObserver*>(static_cast<internal::RecorderObservationObserver*>(this)));
    g.attach(static_cast<BipartiteGraph::RedNodeObserver*>(static_cast<internal::RecorderReferenceObserver*>(this)));
}

void ObservationGraphStructureRecorder::reset()
{
    // Emptying the log and rewinding the pools belong together: the next take() rewrites commands
    // that old log entries would still point to.
    m_log.clear();
    m_addedFrames.clear();
    m_addedObservations.clear();
    m_addedReferences.clear();
    m_addObservations.cursor = 0;
    m_removeFrames.cursor = 0;
    m_removeObservations.cursor = 0;
    m_removeReferences.cursor = 0;
}

void ObservationGraphStructureRecorder::frameAdded(int frame)
{
    m_addedFrames.insert(frame);
    m_log.push_back(&m_addFrame);
}

void ObservationGraphStructureRecorder::frameErased(int frame)
{
    // Frame 4 added and then erased leaves two commands in the log but no entry in the set. The
    // target thus repeats both index operations, while replay() does not read values of a frame
    // that is gone.
    m_addedFrames.erase(frame);
    RemoveFrame* c = m_removeFrames.take();
    c->frame = frame;
    m_log.push_back(c);
}

void ObservationGraphStructureRecorder::referenceAdded(int reference)
{
    m_addedReferences.insert(reference);
    m_log.push_back(&m_addReference);
}

void ObservationGraphStructureRecorder::referenceErased(int reference)
{
    m_addedReferences.erase(reference);
    RemoveReference* c = m_removeReferences.take();
    c->reference = reference;
    m_log.push_back(c);
}

void ObservationGraphStructureRecorder::observationAdded(int edge)
{
    // Each edge e has two handles, 2e towards the reference and 2e + 1 towards the frame; the set
    // stores the second.
    m_addedObservations.insert(2 * edge + 1);
    const BipartiteGraph& g = m_graph->graph();
    AddObservation* c = m_addObservations.take();
    // Both ends are read now, since the edge may be erased or its index reused before the replay.
    c->reference = g.target(2 * edge);
    c->frame = g.target(2 * edge + 1);
    m_log.push_back(c);
}

void ObservationGraphStructureRecorder::observationErased(int edge)
{
    m_addedObservations.erase(2 * edge + 1);
    RemoveObservation* c = m_removeObservations.take();
    c->observation = 2 * edge + 1;
    m_log.push_back(c);
}

// Whatever was logged before is undone by the clear, so it is dropped. Several clear callbacks in
// a row still leave a single clear command.
void ObservationGraphStructureRecorder::structureCleared()
{
    reset();
    m_log.push_back(&m_clear);
}

void ObservationGraphStructureRecorder::replay(ObservationGraph& target) const
{
    for (Command* c : m_log)
        c->apply(target);
    if (!m_graph)
        return;
    ObservationGraph& source = *m_graph;

    for (int frame : m_addedFrames) {
        target.notifyFrameChanged(frame, ObservationGraph::FRAME_POSE);
        target.framePoseMap()[frame] = source.getFramePose(frame);
        target.notifyFrameChanged(frame, ObservationGraph::FRAME_CAMERA);
        target.frameCameraMap()[frame] = source.getFrameCamera(frame);
        target.notifyFrameChanged(frame, ObservationGraph::FRAME_TIMESTAMP);
        target.frameTimestampMap()[frame] = source.getFrameTimestamp(frame);
        const FrameID& id = source.getFrameID(frame);
        target.frameIDMap()[frame] = id;
        // When several frames share an ID, just the one the source's index names may write the
        // target's index. If frames 3 and 7 have the same ID and the source finds 7, frame 3 gets
        // its ID but no index entry.
        if (source.findFrameIndex(id) == frame) {
            target.frameIndex()[id] = frame;
            target.notifyFrameChanged(frame, ObservationGraph::FRAME_IDENTIFIER);
        }
    }

    for (int observation : m_addedObservations) {
        // The maps are indexed by edge: handle 11 belongs to edge 5, and 11 / 2 gives 5.
        target.measurementMap()[observation / 2] = source.getObservationMeasurement(observation);
        target.notifyObservationChanged(observation, ObservationGraph::OBSERVATION_MEASUREMENT);
        target.levelMap()[observation / 2] = source.getObservationLevel(observation);
        target.notifyObservationChanged(observation, ObservationGraph::OBSERVATION_LEVEL);
    }

    for (int reference : m_addedReferences) {
        target.notifyReferenceChanged(reference, ObservationGraph::REFERENCE_POSITION);
        target.referencePositionMap()[reference] = source.getReferencePosition(reference);
        const ReferenceID& id = source.getReferenceID(reference);
        target.referenceIDMap()[reference] = id;
        if (source.findReferenceIndex(id) == reference) {
            target.referenceIndex()[id] = reference;
            target.notifyReferenceChanged(reference, ObservationGraph::REFERENCE_IDENTIFIER);
        }
        target.setReferenceEnabled(reference, source.isReferenceEnabled(reference));
    }
}

}  // namespace tracking
}  // namespace trelvo
