#ifndef TRELVO_TRACKING_SLAM_MAPSYNCHRONIZER_H
#define TRELVO_TRACKING_SLAM_MAPSYNCHRONIZER_H

// Records every change made to one observation graph (the source) as a queue
// of commands, and replays the queue into another graph that holds a copy of
// the same map. Commands find frames and references by identifier, so the
// copy's node indices need not match the source's. Pictures and per-
// observation depth values are not carried; the raw map does that.
//
// Notifications may arrive on any thread that changes the source; the queue
// has its own mutex. The graphs are guarded by their owners.

#include <memory>
#include <mutex>
#include <vector>

#include "Tracking/Graph/ObservationGraph.h"
#include "Tracking/SLAM/Map/MapChanges.h"

namespace trelvo {
namespace tracking {

class MapSynchronizer : public ObservationGraph::Listener
{
public:
    using Frame = ObservationGraph::Frame;
    using Reference = ObservationGraph::Reference;

    class RecorderCommand
    {
    public:
        virtual ~RecorderCommand() = default;
        // source: the graph that was listened to; changes: filled with what
        // really changed in target.
        virtual void apply(const ObservationGraph& source, ObservationGraph& target, MapChanges& changes) const = 0;
    };

    class AddFrame : public RecorderCommand
    {
    public:
        explicit AddFrame(const Frame& f) : frame(f) {}
        void apply(const ObservationGraph& source, ObservationGraph& target, MapChanges& changes) const override;
        Frame frame;
    };

    class AddReference : public RecorderCommand
    {
    public:
        explicit AddReference(const Reference& r) : reference(r) {}
        void apply(const ObservationGraph& source, ObservationGraph& target, MapChanges& changes) const override;
        Reference reference;
    };

    class AddObservation : public RecorderCommand
    {
    public:
        AddObservation(const Frame& f, const Reference& r) : frame(f), reference(r) {}
        void apply(const ObservationGraph& source, ObservationGraph& target, MapChanges& changes) const override;
        Frame frame;
        Reference reference;
    };

    class UpdateFrame : public RecorderCommand
    {
    public:
        UpdateFrame(const Frame& f, int k) : frame(f), kind(k) {}
        void apply(const ObservationGraph& source, ObservationGraph& target, MapChanges& changes) const override;
        Frame frame;
        int kind;
    };

    class UpdateReference : public RecorderCommand
    {
    public:
        UpdateReference(const Reference& r, int k) : reference(r), kind(k) {}
        void apply(const ObservationGraph& source, ObservationGraph& target, MapChanges& changes) const override;
        Reference reference;
        int kind;
    };

    class UpdateObservation : public RecorderCommand
    {
    public:
        UpdateObservation(const Frame& f, const Reference& r, int k) : frame(f), reference(r), kind(k) {}
        void apply(const ObservationGraph& source, ObservationGraph& target, MapChanges& changes) const override;
        Frame frame;
        Reference reference;
        int kind;
    };

    class RemoveFrame : public RecorderCommand
    {
    public:
        explicit RemoveFrame(const Frame& f) : frame(f) {}
        void apply(const ObservationGraph& source, ObservationGraph& target, MapChanges& changes) const override;
        Frame frame;
    };

    class RemoveReference : public RecorderCommand
    {
    public:
        explicit RemoveReference(const Reference& r) : reference(r) {}
        void apply(const ObservationGraph& source, ObservationGraph& target, MapChanges& changes) const override;
        Reference reference;
    };

    class RemoveObservation : public RecorderCommand
    {
    public:
        RemoveObservation(const Frame& f, const Reference& r) : frame(f), reference(r) {}
        void apply(const ObservationGraph& source, ObservationGraph& target, MapChanges& changes) const override;
        Frame frame;
        Reference reference;
    };

    MapSynchronizer();
    ~MapSynchronizer() override;

    MapSynchronizer(const MapSynchronizer&) = delete;
    MapSynchronizer& operator=(const MapSynchronizer&) = delete;

    // Starts listening to the graph (after leaving the current one and
    // discarding the queue); nothing happens when it listens there already.
    void attach(ObservationGraph& graph);
    // Stops listening; the queue stays.
    void detach() { graphDestroyed(); }
    void discardCommands();

    // Applies the queue to the target (nothing for the listened graph itself
    // or a null target), empties the queue and returns what changed.
    MapChanges takeChanges(ObservationGraph* target);
    // Applies the queue without emptying it.
    MapChanges applyCommands(ObservationGraph& target) const;

    // Unregisters from / registers again with the listened graph while a
    // synchronizing map changes it, so that its replay is not recorded back.
    void mute();
    void unmute();

    ObservationGraph* listenedGraph() const { return m_graph; }
    bool isMuted() const { return m_muted; }
    std::size_t commandCount() const;

    // Listener notifications: each queues one command.
    void frameAdded(const Frame& frame) override;
    void referenceAdded(const Reference& reference) override;
    void observationAdded(const Frame& frame, const Reference& reference) override;
    void frameChanged(const Frame& frame, int kind) override;
    void referenceChanged(const Reference& reference, int kind) override;
    void observationChanged(const Frame& frame, const Reference& reference, int kind) override;
    void frameRemoved(const Frame& frame) override;
    void referenceRemoved(const Reference& reference) override;
    void observationRemoved(const Frame& frame, const Reference& reference) override;
    void graphDestroyed() override;

private:
    void queue(std::unique_ptr<RecorderCommand> command);
    MapChanges applyLocked(ObservationGraph& target) const;

    ObservationGraph* m_graph;
    std::vector<std::unique_ptr<RecorderCommand>> m_commands;
    mutable std::mutex m_mutex;
    bool m_muted;
};

}  // namespace tracking
}  // namespace trelvo

#endif
