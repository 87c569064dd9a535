#ifndef TRELVO_TRACKING_GRAPH_OBSERVATIONGRAPHSTRUCTURERECORDER_H
#define TRELVO_TRACKING_GRAPH_OBSERVATIONGRAPHSTRUCTURERECORDER_H

// Keeps a second observation graph structurally identical to a source graph.
// The recorder observes the source's frames, references and observations,
// logs one command per structural event and replays the log into a target.
// Both graphs reuse indices from identical free lists, so the target ends up
// with the source's indices; replay then copies the values of the items added
// since the last reset (values changed later on older items are not carried).
//
// Recording happens inside every change of the source; replay and reset must
// run under the same lock as those changes.

#include <memory>
#include <set>
#include <vector>

#include "Tracking/Graph/ObservationGraph.h"

namespace trelvo {
namespace tracking {

namespace internal {
// One observer base per item kind, so that the recorder can tell them apart.
class RecorderFrameObserver : public BipartiteGraph::BlueNodeObserver
{
public:
    void build() override {}
    void add(const int& item) override { frameAdded(item); }
    void erase(const int& item) override { frameErased(item); }
    void clear() override { structureCleared(); }

protected:
    virtual void frameAdded(int frame) = 0;
    virtual void frameErased(int frame) = 0;
    virtual void structureCleared() = 0;
};

class RecorderReferenceObserver : public BipartiteGraph::RedNodeObserver
{
public:
    void build() override {}
    void add(const int& item) override { referenceAdded(item); }
    void erase(const int& item) override { referenceErased(item); }
    void clear() override { structureCleared(); }

protected:
    virtual void referenceAdded(int reference) = 0;
    virtual void referenceErased(int reference) = 0;
    virtual void structureCleared() = 0;
};

class RecorderObservationObserver : public BipartiteGraph::EdgeObserver
{
public:
    void build() override {}
    void add(const int& item) override { observationAdded(item); }
    void erase(const int& item) override { observationErased(item); }
    void clear() override { structureCleared(); }

protected:
    virtual void observationAdded(int edge) = 0;
    virtual void observationErased(int edge) = 0;
    virtual void structureCleared() = 0;
};
}  // namespace internal

class ObservationGraphStructureRecorder : private internal::RecorderFrameObserver,
                                          private internal::RecorderReferenceObserver,
                                          private internal::RecorderObservationObserver
{
public:
    class Command
    {
    public:
        virtual void apply(ObservationGraph& target) = 0;
        virtual ~Command() = default;
    };

    class ClearCommand : public Command
    {
    public:
        void apply(ObservationGraph& target) override;
    };

    class AddFrame : public Command
    {
    public:
        void apply(ObservationGraph& target) override;
    };

    class AddReference : public Command
    {
    public:
        void apply(ObservationGraph& target) override;
    };

    class AddObservation : public Command
    {
    public:
        void apply(ObservationGraph& target) override;
        int reference = -1;
        int frame = -1;
    };

    class RemoveFrame : public Command
    {
    public:
        void apply(ObservationGraph& target) override;
        int frame = -1;
    };

    class RemoveObservation : public Command
    {
    public:
        void apply(ObservationGraph& target) override;
        int observation = -1;
    };

    class RemoveReference : public Command
    {
    public:
        void apply(ObservationGraph& target) override;
        int reference = -1;
    };

    ObservationGraphStructureRecorder();
    ~ObservationGraphStructureRecorder() override;

    ObservationGraphStructureRecorder(const ObservationGraphStructureRecorder&) = delete;
    ObservationGraphStructureRecorder& operator=(const ObservationGraphStructureRecorder&) = delete;

    // Starts recording the graph (after a reset); the graph already watched
    // changes nothing. The graph must outlive the recorder or be replaced first.
    void attach(ObservationGraph& graph);
    // Empties the log and the added sets; pooled commands stay for reuse.
    void reset();
    // Applies the log to the target, then copies the values of the items added
    // since the last reset. Does not reset.
    void replay(ObservationGraph& target) const;

    ObservationGraph* source() const { return m_graph; }
    const std::vector<Command*>& log() const { return m_log; }
    const std::set<int>& addedFrames() const { return m_addedFrames; }
    // Observation handles 2e + 1.
    const std::set<int>& addedObservations() const { return m_addedObservations; }
    const std::set<int>& addedReferences() const { return m_addedReferences; }

private:
    template <class C>
    struct Pool {
        std::vector<std::unique_ptr<C>> commands;
        std::size_t cursor = 0;
        C* take();
    };

    void frameAdded(int frame) override;
    void frameErased(int frame) override;
    void referenceAdded(int reference) override;
    void referenceErased(int reference) override;
    void observationAdded(int edge) override;
    void observationErased(int edge) override;
    void structureCleared() override;

    void detachFromGraph();

    ObservationGraph* m_graph;
    std::vector<Command*> m_log;
    std::set<int> m_addedFrames;
    std::set<int> m_addedObservations;
    std::set<int> m_addedReferences;
    ClearCommand m_clear;
    AddFrame m_addFrame;
    AddReference m_addReference;
    Pool<AddObservation> m_addObservations;
    Pool<RemoveFrame> m_removeFrames;
    Pool<RemoveObservation> m_removeObservations;
    Pool<RemoveReference> m_removeReferences;
};

}  // namespace tracking
}  // namespace trelvo

#endif
