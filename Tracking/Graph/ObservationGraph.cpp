/*
 * Keeps a bipartite graph of frames, references and observations, with their values held in maps
 * addressed by node or edge index, and two identifier indices beside it. Adding a node or an edge
 * stores its values first and then tells the listeners, so a callback can already read them.
 * Removal runs the other way: listeners are told while the node or edge is still in the graph, and
 * only then is it erased. The two counters and the two indices are separate from the graph, so
 * each operation that adds, removes or clears has to keep them in step with it.
 */
#include "Tracking/Graph/ObservationGraph.h"

#include <algorithm>
#include <cmath>

#include "Common/System/Logging.h"

namespace trelvo {
namespace tracking {

// The maps are built on m_graph, so it must be constructed before them, which its place as first
// data member ensures. The second argument is the value an entry has until something is stored: a
// blank frame, for instance, has timestamp -1.0 and a zero pose, not an identity.
ObservationGraph::ObservationGraph()
    : m_graph(), m_observationCounts(m_graph, 0), m_frameIds(m_graph, FrameID::fromValue(0)),
      m_framePoses(m_graph, Pose::Zero()), m_frameTimestamps(m_graph, -1.0), m_frameCameras(m_graph, MobileCamera()),
      m_referenceIds(m_graph, ReferenceID::fromValue(0)), m_referencePositions(m_graph, Position::Zero()),
      m_referenceEnabled(m_graph, true), m_measurements(m_graph, Measurement::Zero()), m_levels(m_graph, -1),
      m_frameCount(0), m_referenceCount(0)
{
}

ObservationGraph::~ObservationGraph()
{
    // Iterates over a copy because a listener may call removeListener from graphDestroyed, and
    // erasing from m_listeners would invalidate the iterators of this loop.
    const std::vector<Listener*> listeners = m_listeners;
    for (Listener* listener : listeners)
        listener->graphDestroyed();
}

void ObservationGraph::addListener(Listener* listener)
{
    if (std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
        m_listeners.push_back(listener);
}

void ObservationGraph::removeListener(Listener* listener)
{
    // A pointer that isn't registered is ignored; erase keeps the remaining listeners in their
    // order.
    auto it = std::find(m_listeners.begin(), m_listeners.end(), listener);
    if (it != m_listeners.end())
        m_listeners.erase(it);
}

// --- Adding ----------------------------------------------------------------

int ObservationGraph::addFrameWithPose(const float* pose, const MobileCamera& camera, double timestamp)
{
    // Copies element by element in storage order, so pose[12], pose[13] and pose[14] become the
    // translation column.
    Pose widened;
    for (int i = 0; i < 16; ++i)
        widened.data()[i] = static_cast<double>(pose[i]);
    return addFrameWithPose(widened, camera, timestamp);
}

int ObservationGraph::addFrameWithPose(const Pose& pose, const MobileCamera& camera, double timestamp)
{
    const int frame = m_graph.addBlueNode();
    m_framePoses[frame] = pose;
    m_frameCameras[frame] = camera;
    m_frameTimestamps[frame] = timestamp;
    // A default-constructed identifier goes to the new node, unlike the fromValue(0) that blank
    // frames keep. It must be stored in both m_frameIds and m_frameIndex, since lookups run in
    // both directions.
    const FrameID id;
    m_frameIds[frame] = id;
    m_frameIndex[id] = frame;
    ++m_frameCount;
    // Comes last so that a listener finds the values, the index entry and the count already in
    // place.
    notifyFrameAdded(frame);
    return frame;
}

int ObservationGraph::addReference(const float* position)
{
    return addReference(Position(position[0], position[1], position[2]));
}

int ObservationGraph::addReference(const Position& position)
{
    ++m_referenceCount;
    const int reference = m_graph.addRedNode();
    m_referencePositions[reference] = position;
    const ReferenceID id;
    m_referenceIds[reference] = id;
    m_referenceIndex[id] = reference;
    notifyReferenceAdded(reference);
    return reference;
}

int ObservationGraph::addObservation(int frame, int reference, const float* measurement, int level)
{
    return addObservation(frame, reference, Measurement(measurement[0], measurement[1]), level);
}

int ObservationGraph::addObservation(int frame, int reference, const Measurement& measurement, int level)
{
    // findObservation returns -1 for invalid indices as well as for an unjoined pair, so it can't
    // replace the two validity checks.
    if (!isValidReferenceIndex(reference) || !isValidFrameIndex(frame) || findObservation(frame, reference) != -1)
        return -1;
    // The reference is passed first, which puts the odd half-edge in its list and the even one in
    // the frame's.
    const int edge = m_graph.addEdge(reference, frame);
    ++m_observationCounts[reference];
    ++m_observationCounts[frame];
    m_measurements[edge] = measurement;
    m_levels[edge] = level;
    const Frame f = getFrame(frame);
    const Reference r = getReference(reference);
    for (std::size_t i = 0; i < m_listeners.size(); ++i)
        m_listeners[i]->observationAdded(f, r);
    // Edge e owns half-edges 2e and 2e + 1. Edge 3 gives handle 7; 7 / 2 leads back to edge 3 for
    // the value maps, target(7) is the frame and target(6) the reference.
    return 2 * edge + 1;
}

int ObservationGraph::addBlankFrame()
{
    // No entry is made in m_frameIndex, so findFrameIndex can't lead to this frame; callers must
    // keep the returned index.
    ++m_frameCount;
    const int frame = m_graph.addBlueNode();
    notifyFrameAdded(frame);
    return frame;
}

int ObservationGraph::addBlankReference()
{
    ++m_referenceCount;
    const int reference = m_graph.addRedNode();
    notifyReferenceAdded(reference);
    return reference;
}

void ObservationGraph::notifyFrameAdded(int frame)
{
    // The loop goes by index and reads the size on each pass, so a listener that registers another
    // during the callback doesn't invalidate it; the newcomer is called in the same round.
    const Frame f = getFrame(frame);
    for (std::size_t i = 0; i < m_listeners.size(); ++i)
        m_listeners[i]->frameAdded(f);
}

void ObservationGraph::notifyReferenceAdded(int reference)
{
    const Reference r = getReference(reference);
    for (std::size_t i = 0; i < m_listeners.size(); ++i)
        m_listeners[i]->referenceAdded(r);
}

// --- Removing --------------------------------------------------------------

void ObservationGraph::eraseObservation(int halfEdge)
{
    // Accepts either half-edge. Both ends are read before the edge goes, and listeners see the
    // counts already lowered while findObservation still finds the edge.
    const int frame = observationFrameIndex(halfEdge);
    const int reference = observationReferenceIndex(halfEdge);
    --m_observationCounts[frame];
    --m_observationCounts[reference];
    const Frame f = getFrame(frame);
    const Reference r = getReference(reference);
    for (std::size_t i = 0; i < m_listeners.size(); ++i)
        m_listeners[i]->observationRemoved(f, r);
    m_graph.eraseEdge(halfEdge / 2);
}

void ObservationGraph::removeFrame(int frame)
{
    if (!isValidFrameIndex(frame))
        return;
    for (int h = m_graph.firstArc(frame); h != -1;) {
        // The successor is read first because eraseObservation takes h out of the list being
        // walked.
        const int next = m_graph.nextArc(h);
        eraseObservation(h);
        h = next;
    }
    // The identifier may be indexed for another frame (setFrameID with a held
    // identifier); that entry stays.
    auto it = m_frameIndex.find(m_frameIds[frame]);
    if (it != m_frameIndex.end() && it->second == frame)
        m_frameIndex.erase(it);
    // At this point the frame has no observations and its own index entry is gone, but its node,
    // identifier and values can still be read by the listeners. The count drops only after they
    // have been told.
    const Frame f = getFrame(frame);
    for (std::size_t i = 0; i < m_listeners.size(); ++i)
        m_listeners[i]->frameRemoved(f);
    m_graph.eraseBlueNode(frame);
    --m_frameCount;
}

void ObservationGraph::removeReference(int reference)
{
    if (!isValidReferenceIndex(reference)) {
        logError("Reference with desired unique ID already removed. Nothing has been done.");
        return;
    }
    for (int h = m_graph.firstArc(reference); h != -1;) {
        const int next = m_graph.nextArc(h);
        eraseObservation(h);
        h = next;
    }
    auto it = m_referenceIndex.find(m_referenceIds[reference]);
    // The entry is erased only if it points at this node, as another reference may own the same
    // identifier in the index.
    if (it != m_referenceIndex.end() && it->second == reference)
        m_referenceIndex.erase(it);
    const Reference r = getReference(reference);
    for (std::size_t i = 0; i < m_listeners.size(); ++i)
        m_listeners[i]->referenceRemoved(r);
    m_graph.eraseRedNode(reference);
    --m_referenceCount;
}

void ObservationGraph::removeObservation(int observation)
{
    if (!isValidObservation(observation))
        return;
    eraseObservation(observation);
}

void ObservationGraph::clear()
{
    m_frameCount = 0;
    m_referenceCount = 0;
    // The indices hold node numbers, so entries left behind would lead lookups to nodes that no
    // longer exist. Listeners stay registered.
    m_frameIndex.clear();
    m_referenceIndex.clear();
    m_graph.clear();
}

// --- Reading ---------------------------------------------------------------

bool ObservationGraph::isValidFrame(const Frame& frame) const
{
    // The index check must come first, as it guards the map read. Comparing identifiers then
    // rejects an old handle whose index now belongs to a different frame.
    return isValidFrameIndex(frame.index) && m_frameIds[frame.index] == frame.id;
}

bool ObservationGraph::isValidReference(const Reference& reference) const
{
    return isValidReferenceIndex(reference.index) && m_referenceIds[reference.index] == reference.id;
}

int ObservationGraph::findFrameIndex(const FrameID& id) const
{
    auto it = m_frameIndex.find(id);
    return it == m_frameIndex.end() ? -1 : it->second;
}

int ObservationGraph::findReferenceIndex(const ReferenceID& id) const
{
    auto it = m_referenceIndex.find(id);
    return it == m_referenceIndex.end() ? -1 : it->second;
}

int ObservationGraph::findObservation(int frame, int reference) const
{
    if (!isValidFrameIndex(frame) || !isValidReferenceIndex(reference))
        return -1;
    // Searches the reference's list, so the cost grows with the number of frames that see it, not
    // with the size of the frame.
    for (int h = m_graph.firstArc(reference); h != -1; h = m_graph.nextArc(h)) {
        if (m_graph.halfEdge(h).prev == BipartiteGraph::kFree)
            break;
        if (m_graph.target(h | 1) == frame)
            return h;
    }
    return -1;
}

int ObservationGraph::findObservationByIds(const FrameID& frame, const ReferenceID& reference) const
{
    const int f = findFrameIndex(frame);
    const int r = findReferenceIndex(reference);
    if (f == -1 || r == -1)
        return -1;
    return findObservation(f, r);
}

// --- Writing ---------------------------------------------------------------

void ObservationGraph::notifyFrameChanged(int frame, int kind)
{
    const Frame f = getFrame(frame);
    for (std::size_t i = 0; i < m_listeners.size(); ++i)
        m_listeners[i]->frameChanged(f, kind);
}

void ObservationGraph::notifyReferenceChanged(int reference, int kind)
{
    const Reference r = getReference(reference);
    for (std::size_t i = 0; i < m_listeners.size(); ++i)
        m_listeners[i]->referenceChanged(r, kind);
}

void ObservationGraph::notifyObservationChanged(int observation, int kind)
{
    const Frame f = getObservationFrame(observation);
    const Reference r = getObservationReference(observation);
    for (std::size_t i = 0; i < m_listeners.size(); ++i)
        m_listeners[i]->observationChanged(f, r, kind);
}

ObservationGraph::Pose& ObservationGraph::framePose(int frame)
{
    // Listeners run before the caller writes through the returned reference, so they still read
    // the old pose. Every call notifies, even one that only reads; getFramePose reads silently.
    notifyFrameChanged(frame, FRAME_POSE);
    return m_framePoses[frame];
}

MobileCamera& ObservationGraph::frameCamera(int frame)
{
    notifyFrameChanged(frame, FRAME_CAMERA);
    return m_frameCameras[frame];
}

ObservationGraph::Position& ObservationGraph::referencePosition(int reference)
{
    notifyReferenceChanged(reference, REFERENCE_POSITION);
    return m_referencePositions[reference];
}

ObservationGraph::Measurement& ObservationGraph::observationMeasurement(int observation)
{
    notifyObservationChanged(observation, OBSERVATION_MEASUREMENT);
    return m_measurements[observation / 2];
}

void ObservationGraph::setReferencePosition(int reference, const float* position)
{
    m_referencePositions[reference] = Position(position[0], position[1], position[2]);
    // Told after the store, so here listeners read the new position, unlike with
    // referencePosition.
    notifyReferenceChanged(reference, REFERENCE_POSITION);
}

void ObservationGraph::setObservation(int observation, const Measurement& measurement, int level)
{
    m_measurements[observation / 2] = measurement;
    // During this first notification the level map still holds the previous level.
    notifyObservationChanged(observation, OBSERVATION_MEASUREMENT);
    m_levels[observation / 2] = level;
    notifyObservationChanged(observation, OBSERVATION_LEVEL);
}

void ObservationGraph::setObservation(int observation, const float* measurement, int level)
{
    setObservation(observation, Measurement(measurement[0], measurement[1]), level);
}

void ObservationGraph::setFrameID(int frame, const FrameID& id)
{
    auto it = m_frameIndex.find(m_frameIds[frame]);
    if (it == m_frameIndex.end())
        return;
    m_frameIndex.erase(it);
    m_frameIds[frame] = id;
    // emplace never overwrites. If frame 5 is given an identifier indexed for frame 2, the index
    // keeps pointing at 2, frame 5 merely carries the identifier, and nobody is told. Setting a
    // frame's own identifier again does notify, since its entry was erased just above.
    if (m_frameIndex.emplace(id, frame).second)
        notifyFrameChanged(frame, FRAME_IDENTIFIER);
}

void ObservationGraph::setReferenceID(int reference, const ReferenceID& id)
{
    auto it = m_referenceIndex.find(m_referenceIds[reference]);
    if (it == m_referenceIndex.end())
        return;
    m_referenceIndex.erase(it);
    m_referenceIds[reference] = id;
    if (m_referenceIndex.emplace(id, reference).second)
        notifyReferenceChanged(reference, REFERENCE_IDENTIFIER);
}

Eigen::Vector3f ObservationGraph::observationViewDirection(int observation)
{
    const Measurement m = observationMeasurement(observation);
    const Pose& pose = framePose(observationFrameIndex(observation));
    // A camera-space point with z = -1 projects to x / z and y / z, hence the minus signs:
    // measurement (0.5, 0) gives (-0.5, 0, -1), normalised to about (-0.447, 0, -0.894). The norm
    // is at least 1, so the division can't be by zero.
    Eigen::Vector3d d(-m.x(), -m.y(), -1.0);
    d /= d.norm();
    // The transpose undoes the world-to-camera rotation, which holds only while that 3x3 block is
    // orthonormal. A direction needs no translation.
    const Eigen::Vector3d world = pose.topLeftCorner<3, 3>().transpose() * d;
    return world.cast<float>();
}

// --- Iterators -------------------------------------------------------------

ObservationGraph::EnabledReferenceIterator::EnabledReferenceIterator(const ObservationGraph& graph)
    : m_graph(&graph), m_reference(graph.firstReference())
{
    // Moves to the first enabled reference at once, so isValid and operator* are right before any
    // increment.
    skipDisabled();
}

ObservationGraph::EnabledReferenceIterator& ObservationGraph::EnabledReferenceIterator::operator++()
{
    m_reference = m_graph->nextReference(m_reference);
    skipDisabled();
    return *this;
}

void ObservationGraph::EnabledReferenceIterator::skipDisabled()
{
    // The test for -1 must come first, since the enabled flag is looked up by node index. With no
    // enabled reference left the walk ends at -1.
    while (m_reference != -1 && !m_graph->isReferenceEnabled(m_reference))
        m_reference = m_graph->nextReference(m_reference);
}

ObservationGraph::FrameObservationIterator::FrameObservationIterator(const ObservationGraph& graph, int frame)
    : m_graph(&graph), m_halfEdge(graph.firstObservationOf(frame))
{
    skipDisabled();
}

ObservationGraph::FrameObservationIterator& ObservationGraph::FrameObservationIterator::operator++()
{
    m_halfEdge = m_graph->nextObservationOf(m_halfEdge);
    skipDisabled();
    return *this;
}

void ObservationGraph::FrameObservationIterator::skipDisabled()
{
    // The flag belongs to the reference, not the observation, so disabling one reference hides its
    // observations in every frame walked this way.
    while (m_halfEdge != -1 && !m_graph->isReferenceEnabled(m_graph->observationReferenceIndex(m_halfEdge)))
        m_halfEdge = m_graph->nextObservationOf(m_halfEdge);
}

}  // namespace tracking
}  // namespace trelvo
