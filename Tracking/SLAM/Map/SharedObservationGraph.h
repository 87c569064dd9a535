#ifndef TRELVO_TRACKING_SLAM_SHAREDOBSERVATIONGRAPH_H
#define TRELVO_TRACKING_SLAM_SHAREDOBSERVATIONGRAPH_H

// An observation graph together with the reader-writer lock that guards it.
// A read handle holds the shared lock, a write handle the unique lock, each
// for the handle's lifetime; both give access to the graph.

#include <mutex>
#include <shared_mutex>

#include "Tracking/Graph/ObservationGraph.h"

namespace trelvo {
namespace tracking {

class SharedObservationGraph
{
public:
    class ReadHandle
    {
    public:
        ReadHandle(const ObservationGraph& graph, std::shared_mutex& mutex) : m_graph(&graph), m_lock(mutex) {}
        const ObservationGraph& graph() const { return *m_graph; }
        const ObservationGraph* operator->() const { return m_graph; }
        void release() { m_lock.unlock(); }

    private:
        const ObservationGraph* m_graph;
        std::shared_lock<std::shared_mutex> m_lock;
    };

    class WriteHandle
    {
    public:
        WriteHandle(ObservationGraph& graph, std::shared_mutex& mutex) : m_graph(&graph), m_lock(mutex) {}
        ObservationGraph& graph() const { return *m_graph; }
        ObservationGraph* operator->() const { return m_graph; }
        void release() { m_lock.unlock(); }

    private:
        ObservationGraph* m_graph;
        std::unique_lock<std::shared_mutex> m_lock;
    };

    explicit SharedObservationGraph(ObservationGraph& graph) : m_graph(graph) {}

    SharedObservationGraph(const SharedObservationGraph&) = delete;
    SharedObservationGraph& operator=(const SharedObservationGraph&) = delete;

    ReadHandle lockForReading() const { return ReadHandle(m_graph, m_mutex); }
    WriteHandle lockForWriting() const { return WriteHandle(m_graph, m_mutex); }

    // The lock itself, for callers that take two maps' locks in a fixed order.
    std::shared_mutex& mutex() const { return m_mutex; }
    // The graph without a lock: only for the thread that alone writes it.
    ObservationGraph& unlockedGraph() const { return m_graph; }

private:
    ObservationGraph& m_graph;
    mutable std::shared_mutex m_mutex;
};

}  // namespace tracking
}  // namespace trelvo

#endif
