#ifndef TRELVO_TRACKING_GRAPH_OBSERVATIONGRAPH_H
#define TRELVO_TRACKING_GRAPH_OBSERVATIONGRAPH_H

// The map of a SLAM or 3D-map tracker: frames (keyframes with a camera pose)
// are the blue nodes of a bipartite graph, references (3D points) its red
// nodes, and observations (a reference seen in a frame) its edges. Values live
// in property maps; frames and references also carry unique identifiers with
// an index from identifier to node. Listeners hear of every structural change
// and of every value written through the graph's write accessors.
//
// An observation handle is a half-edge index; both half-edges of an edge name
// the same observation. Handles returned here are odd (the half-edge in the
// reference's incidence list).
//
// Poses are 4x4 world-to-camera transforms stored column-major (camera point
// = R world point + t); measurements are normalised image points of a camera
// that looks along -z. Not thread-safe: owners guard the graph.

#include <map>
#include <vector>

#include <Eigen/Core>

#include "Common/Camera/MobileCamera.h"
#include "Tracking/Features/UniqueID.h"
#include "Tracking/Graph/BipartiteGraph.h"

namespace trelvo {
namespace tracking {

using FrameID = UniqueID<UNIQUE_ID_FRAME>;
using ReferenceID = UniqueID<UNIQUE_ID_REFERENCE>;

namespace internal {
// A frame named by its node index in one graph and its identifier.
struct ObservationGraphFrame {
    int index;
    FrameID id;

    ObservationGraphFrame() : index(-1), id(FrameID::fromValue(0)) {}
    ObservationGraphFrame(int frameIndex, const FrameID& frameId) : index(frameIndex), id(frameId) {}
    bool operator==(const ObservationGraphFrame& o) const { return index == o.index && id == o.id; }
    bool operator!=(const ObservationGraphFrame& o) const { return !(*this == o); }
    bool operator<(const ObservationGraphFrame& o) const
    {
        return index != o.index ? index < o.index : id < o.id;
    }
};

// A reference named by its node index in one graph and its identifier.
struct ObservationGraphReference {
    int index;
    ReferenceID id;

    ObservationGraphReference() : index(-1), id(ReferenceID::fromValue(0)) {}
    ObservationGraphReference(int referenceIndex, const ReferenceID& referenceId)
        : index(referenceIndex), id(referenceId)
    {
    }
    bool operator==(const ObservationGraphReference& o) const { return index == o.index && id == o.id; }
    bool operator!=(const ObservationGraphReference& o) const { return !(*this == o); }
    bool operator<(const ObservationGraphReference& o) const
    {
        return index != o.index ? index < o.index : id < o.id;
    }
};
}  // namespace internal

class ObservationGraph
{
public:
    using Frame = internal::ObservationGraphFrame;
    using Reference = internal::ObservationGraphReference;
    using Pose = Eigen::Matrix4d;
    using Position = Eigen::Vector3d;
    using Measurement = Eigen::Vector2d;

    // An additional per-observation map owners create on graph().
    template <class V>
    using ObservationMap = BipartiteGraph::EdgeMap<V>;

    // Change kinds.
    enum FrameChange { FRAME_POSE = 0, FRAME_CAMERA = 1, FRAME_TIMESTAMP = 2, FRAME_IDENTIFIER = 3 };
    enum ReferenceChange { REFERENCE_POSITION = 0, REFERENCE_IDENTIFIER = 1 };
    enum ObservationChange { OBSERVATION_MEASUREMENT = 0, OBSERVATION_LEVEL = 1 };

    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void frameAdded(const Frame& frame) = 0;
        virtual void referenceAdded(const Reference& reference) = 0;
        virtual void observationAdded(const Frame& frame, const Reference& reference) = 0;
        virtual void frameChanged(const Frame& frame, int kind) = 0;
        virtual void referenceChanged(const Reference& reference, int kind) = 0;
        virtual void observationChanged(const Frame& frame, const Reference& reference, int kind) = 0;
        virtual void frameRemoved(const Frame& frame) = 0;
        virtual void referenceRemoved(const Reference& reference) = 0;
        virtual void observationRemoved(const Frame& frame, const Reference& reference) = 0;
        // The graph is going away; the listener may unregister itself here.
        virtual void graphDestroyed() = 0;
    };

    // Walks the references newest first, stopping only at enabled ones.
    class EnabledReferenceIterator
    {
    public:
        explicit EnabledReferenceIterator(const ObservationGraph& graph);
        bool isValid() const { return m_reference != -1; }
        int operator*() const { return m_reference; }
        EnabledReferenceIterator& operator++();

    private:
        void skipDisabled();
        const ObservationGraph* m_graph;
        int m_reference;
    };

    // Walks a frame's observations newest first, stopping only at those whose
    // reference is enabled. Yields half-edges of the frame's list (valid
    // observation handles).
    class FrameObservationIterator
    {
    public:
        FrameObservationIterator(const ObservationGraph& graph, int frame);
        bool isValid() const { return m_halfEdge != -1; }
        int operator*() const { return m_halfEdge; }
        FrameObservationIterator& operator++();

    private:
        void skipDisabled();
        const ObservationGraph* m_graph;
        int m_halfEdge;
    };

    ObservationGraph();
    // Tells every listener graphDestroyed first.
    virtual ~ObservationGraph();

    ObservationGraph(const ObservationGraph&) = delete;
    ObservationGraph& operator=(const ObservationGraph&) = delete;

    // Listeners are told in registration order; a listener is held once.
    void addListener(Listener* listener);
    void removeListener(Listener* listener);
    const std::vector<Listener*>& listeners() const { return m_listeners; }

    // --- Adding -----------------------------------------------------------
    // pose: 16 values in storage order (column-major).
    int addFrameWithPose(const float* pose, const MobileCamera& camera, double timestamp);
    int addFrameWithPose(const Pose& pose, const MobileCamera& camera, double timestamp);
    int addReference(const float* position);
    int addReference(const Position& position);
    // -1, nothing changed, when the reference or the frame is not a valid node
    // of its kind or the two are joined already.
    int addObservation(int frame, int reference, const float* measurement, int level);
    int addObservation(int frame, int reference, const Measurement& measurement, int level);

    // A frame or reference with default values and the empty identifier, not
    // in the identifier index; counted and announced like any other.
    int addBlankFrame();
    int addBlankReference();

    // --- Removing ---------------------------------------------------------
    // Removes the frame's observations (newest first), then the frame. An
    // index that is not a live frame changes nothing.
    void removeFrame(int frame);
    // The same for a reference; an index that is not a live reference logs an
    // error and changes nothing.
    void removeReference(int reference);
    // A handle that is not a live observation changes nothing.
    void removeObservation(int observation);
    // Empties the graph without telling the listeners.
    void clear();

    // --- Reading ----------------------------------------------------------
    Frame getFrame(int frame) const { return Frame(frame, m_frameIds[frame]); }
    Reference getReference(int reference) const { return Reference(reference, m_referenceIds[reference]); }
    Frame getObservationFrame(int observation) const { return getFrame(observationFrameIndex(observation)); }
    Reference getObservationReference(int observation) const
    {
        return getReference(observationReferenceIndex(observation));
    }
    int observationFrameIndex(int observation) const { return m_graph.target(observation | 1); }
    int observationReferenceIndex(int observation) const { return m_graph.target((observation | 1) - 1); }

    // A live node of the kind (in range, not removed, of the right colour).
    bool isValidFrameIndex(int frame) const { return m_graph.isValidNode(frame) && !m_graph.isRed(frame); }
    bool isValidReferenceIndex(int reference) const
    {
        return m_graph.isValidNode(reference) && m_graph.isRed(reference);
    }
    bool isValidObservation(int observation) const { return m_graph.isValidHalfEdge(observation); }
    // A live node of the kind whose identifier equals the handle's.
    bool isValidFrame(const Frame& frame) const;
    bool isValidReference(const Reference& reference) const;

    int findFrameIndex(const FrameID& id) const;
    int findReferenceIndex(const ReferenceID& id) const;
    // The observation joining the two, or -1 (also for invalid indices).
    int findObservation(int frame, int reference) const;
    int findObservationByIds(const FrameID& frame, const ReferenceID& reference) const;

    int getNumberOfFrames() const { return m_frameCount; }
    int getNumberOfReferences() const { return m_referenceCount; }
    // Observations of a frame, or frames that see a reference.
    int getObservationCount(int node) const { return m_observationCounts[node]; }

    const Pose& getFramePose(int frame) const { return m_framePoses[frame]; }
    const MobileCamera& getFrameCamera(int frame) const { return m_frameCameras[frame]; }
    double getFrameTimestamp(int frame) const { return m_frameTimestamps[frame]; }
    const FrameID& getFrameID(int frame) const { return m_frameIds[frame]; }
    const ReferenceID& getReferenceID(int reference) const { return m_referenceIds[reference]; }
    const Position& getReferencePosition(int reference) const { return m_referencePositions[reference]; }
    bool isReferenceEnabled(int reference) const { return m_referenceEnabled[reference]; }
    void setReferenceEnabled(int reference, bool enabled) { m_referenceEnabled[reference] = enabled; }
    const Measurement& getObservationMeasurement(int observation) const { return m_measurements[observation / 2]; }
    int getObservationLevel(int observation) const { return m_levels[observation / 2]; }

    const std::map<FrameID, int>& frameIndex() const { return m_frameIndex; }
    const std::map<ReferenceID, int>& referenceIndex() const { return m_referenceIndex; }

    // Structure and iteration (frames are blue, references red).
    BipartiteGraph& graph() { return m_graph; }
    const BipartiteGraph& graph() const { return m_graph; }
    int firstFrame() const { return m_graph.firstBlueNode(); }
    int nextFrame(int frame) const { return m_graph.nextOfColour(frame); }
    int firstReference() const { return m_graph.firstRedNode(); }
    int nextReference(int reference) const { return m_graph.nextOfColour(reference); }
    // A node's observations: half-edges of its incidence list, newest first.
    int firstObservationOf(int node) const { return m_graph.firstArc(node); }
    int nextObservationOf(int halfEdge) const { return m_graph.nextArc(halfEdge); }

    // The maps themselves, for code that writes values in place: such code
    // calls the notify operations below before each write.
    BipartiteGraph::NodeMap<int>& observationCountMap() { return m_observationCounts; }
    BipartiteGraph::BlueNodeMap<FrameID>& frameIDMap() { return m_frameIds; }
    BipartiteGraph::BlueNodeMap<Pose>& framePoseMap() { return m_framePoses; }
    BipartiteGraph::BlueNodeMap<double>& frameTimestampMap() { return m_frameTimestamps; }
    BipartiteGraph::BlueNodeMap<MobileCamera>& frameCameraMap() { return m_frameCameras; }
    BipartiteGraph::RedNodeMap<ReferenceID>& referenceIDMap() { return m_referenceIds; }
    BipartiteGraph::RedNodeMap<Position>& referencePositionMap() { return m_referencePositions; }
    BipartiteGraph::RedNodeMap<bool>& referenceEnabledMap() { return m_referenceEnabled; }
    ObservationMap<Measurement>& measurementMap() { return m_measurements; }
    ObservationMap<int>& levelMap() { return m_levels; }
    std::map<FrameID, int>& frameIndex() { return m_frameIndex; }
    std::map<ReferenceID, int>& referenceIndex() { return m_referenceIndex; }

    // --- Writing values (listeners are told) --------------------------------
    void notifyFrameChanged(int frame, int kind);
    void notifyReferenceChanged(int reference, int kind);
    void notifyObservationChanged(int observation, int kind);

    // Tell frameChanged (pose / camera), referenceChanged (position) or
    // observationChanged (measurement) first, then hand out the value.
    Pose& framePose(int frame);
    MobileCamera& frameCamera(int frame);
    Position& referencePosition(int reference);
    Measurement& observationMeasurement(int observation);

    // Stores, then tells referenceChanged (position).
    void setReferencePosition(int reference, const float* position);
    // Measurement (told), then level (told).
    void setObservation(int observation, const Measurement& measurement, int level);
    void setObservation(int observation, const float* measurement, int level);

    // Re-keys the node in the identifier index. Nothing happens when the
    // node's current identifier is not indexed; listeners are told only when
    // the new identifier was not indexed yet.
    void setFrameID(int frame, const FrameID& id);
    void setReferenceID(int reference, const ReferenceID& id);

    // Unit direction, in world coordinates, from the frame's camera centre
    // towards the observed point. Reads through the write accessors.
    Eigen::Vector3f observationViewDirection(int observation);

protected:
    void notifyFrameAdded(int frame);
    void notifyReferenceAdded(int reference);

private:
    void eraseObservation(int halfEdge);

    BipartiteGraph m_graph;
    BipartiteGraph::NodeMap<int> m_observationCounts;
    BipartiteGraph::BlueNodeMap<FrameID> m_frameIds;
    std::map<FrameID, int> m_frameIndex;
    BipartiteGraph::BlueNodeMap<Pose> m_framePoses;
    BipartiteGraph::BlueNodeMap<double> m_frameTimestamps;
    BipartiteGraph::BlueNodeMap<MobileCamera> m_frameCameras;
    BipartiteGraph::RedNodeMap<ReferenceID> m_referenceIds;
    std::map<ReferenceID, int> m_referenceIndex;
    BipartiteGraph::RedNodeMap<Position> m_referencePositions;
    BipartiteGraph::RedNodeMap<bool> m_referenceEnabled;
    ObservationMap<Measurement> m_measurements;
    ObservationMap<int> m_levels;
    std::vector<Listener*> m_listeners;
    int m_frameCount;
    int m_referenceCount;
};

}  // namespace tracking
}  // namespace trelvo

#endif
