#ifndef TRELVO_TRACKING_GRAPH_DIRECTEDGRAPH_H
#define TRELVO_TRACKING_GRAPH_DIRECTEDGRAPH_H

// A directed multigraph of integer node and arc ids in two record arrays
// with free lists, so ids stay stable while items are erased and erased ids
// are reused (most recently freed first). New nodes and arcs go to the front
// of their lists: every walk runs newest first. Values live in node maps that
// observe the graph. No operation checks its arguments. Not thread-safe.

#include <cstdint>
#include <vector>

#include "Tracking/Graph/GraphAlterationObserver.h"
#include "Tracking/Graph/GraphPropertyMap.h"

namespace trelvo {

namespace internal {

struct DirectedGraphNode {
    int32_t firstIn;
    int32_t firstOut;
    // Live nodes; prev == -2 marks an erased node, whose next links the free list.
    int32_t prev;
    int32_t next;
};

struct DirectedGraphArc {
    int32_t target;
    int32_t source;
    int32_t prevIn;
    int32_t nextIn;
    // prevOut == -2 marks an erased arc, whose nextOut links the free list.
    int32_t prevOut;
    int32_t nextOut;
};

struct DirectedGraphNodeKind {};
struct DirectedGraphArcKind {};

}  // namespace internal

class DirectedGraph {
public:
    using NodeObserver = GraphAlterationObserver<internal::DirectedGraphNodeKind>;
    using ArcObserver = GraphAlterationObserver<internal::DirectedGraphArcKind>;
    static constexpr int32_t kFree = -2;

    template <class V>
    class NodeMap;

    DirectedGraph();
    // Observers are not told; owners destroy their maps first.
    ~DirectedGraph() = default;
    DirectedGraph(const DirectedGraph&) = delete;
    DirectedGraph& operator=(const DirectedGraph&) = delete;

    int addNode();
    int addArc(int source, int target);
    void erase(int arc);
    // The node's arcs must have been erased.
    void eraseNode(int node);
    void clear();

    void attach(NodeObserver* o) { m_nodeObservers.push_back(o); }
    void attach(ArcObserver* o) { m_arcObservers.push_back(o); }
    void detach(NodeObserver* o);
    void detach(ArcObserver* o);

    // Iteration: step until -1.
    int firstNode() const { return m_firstNode; }
    int nextNode(int node) const { return m_nodes[size_t(node)].next; }
    int firstOut(int node) const { return m_nodes[size_t(node)].firstOut; }
    int nextOut(int arc) const { return m_arcs[size_t(arc)].nextOut; }
    int firstIn(int node) const { return m_nodes[size_t(node)].firstIn; }
    int nextIn(int arc) const { return m_arcs[size_t(arc)].nextIn; }
    int source(int arc) const { return m_arcs[size_t(arc)].source; }
    int target(int arc) const { return m_arcs[size_t(arc)].target; }

    int outDegree(int node) const;
    bool isValidNode(int node) const
    {
        return node >= 0 && node < nodeRecordCount() && m_nodes[size_t(node)].prev != kFree;
    }
    bool isValidArc(int arc) const
    {
        return arc >= 0 && arc < arcRecordCount() && m_arcs[size_t(arc)].prevOut != kFree;
    }
    int nodeRecordCount() const { return int(m_nodes.size()); }
    int arcRecordCount() const { return int(m_arcs.size()); }
    int firstFreeNode() const { return m_firstFreeNode; }
    int firstFreeArc() const { return m_firstFreeArc; }

private:
    std::vector<NodeObserver*> m_nodeObservers;
    std::vector<ArcObserver*> m_arcObservers;
    int32_t m_firstNode;
    int32_t m_firstFreeNode;
    int32_t m_firstFreeArc;
    std::vector<internal::DirectedGraphNode> m_nodes;
    std::vector<internal::DirectedGraphArc> m_arcs;
};

template <>
struct GraphItemTraits<DirectedGraph, internal::DirectedGraphNodeKind> {
    using Observer = DirectedGraph::NodeObserver;
    static int domainSize(const DirectedGraph& g) { return g.nodeRecordCount(); }
    static int position(const DirectedGraph&, int item) { return item; }
    template <class F>
    static void forEachLive(const DirectedGraph& g, F f)
    {
        for (int n = g.firstNode(); n != -1; n = g.nextNode(n)) f(n);
    }
    static void attach(DirectedGraph& g, Observer* o) { g.attach(o); }
    static void detach(DirectedGraph& g, Observer* o) { g.detach(o); }
};

// A value per node, the default for new and cleared nodes.
template <class V>
class DirectedGraph::NodeMap : public GraphDefaultMap<DirectedGraph, internal::DirectedGraphNodeKind, V> {
public:
    NodeMap(DirectedGraph& graph, const V& defaultValue)
        : GraphDefaultMap<DirectedGraph, internal::DirectedGraphNodeKind, V>(graph, defaultValue)
    {
    }
};

}  // namespace trelvo

#endif
