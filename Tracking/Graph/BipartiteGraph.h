#ifndef TRELVO_TRACKING_GRAPH_BIPARTITEGRAPH_H
#define TRELVO_TRACKING_GRAPH_BIPARTITEGRAPH_H

// A graph of red and blue nodes whose undirected edges always join a red node
// to a blue one. It stores structure only: node and half-edge records linked
// by integer indices into two arrays, with free lists. Values live in property
// maps (NodeMap, BlueNodeMap, RedNodeMap, EdgeMap) that observe the graph.
//
// Edge e is the half-edge pair 2e, 2e + 1. For addEdge(red, blue), half-edge
// 2e targets red and sits in blue's incidence list, 2e + 1 targets blue and
// sits in red's list. New items go to the head of their lists, so every walk
// runs newest first. Removed records are reused most recently freed first:
// two graphs given the same add, erase and clear calls hand out the same
// indices.
//
// No operation checks its arguments; callers pass valid items of the right
// colour. Not thread-safe.

#include <cstdint>
#include <vector>

#include "Tracking/Graph/GraphAlterationObserver.h"
#include "Tracking/Graph/GraphPropertyMap.h"

namespace trelvo {

namespace internal {
struct BipartiteGraphNode {};
struct BipartiteGraphBlueNode {};
struct BipartiteGraphRedNode {};
struct BipartiteGraphEdge {};
struct BipartiteGraphHalfEdge {};
}  // namespace internal

class BipartiteGraph
{
public:
    using NodeObserver = GraphAlterationObserver<internal::BipartiteGraphNode>;
    using BlueNodeObserver = GraphAlterationObserver<internal::BipartiteGraphBlueNode>;
    using RedNodeObserver = GraphAlterationObserver<internal::BipartiteGraphRedNode>;
    using EdgeObserver = GraphAlterationObserver<internal::BipartiteGraphEdge>;
    using HalfEdgeObserver = GraphAlterationObserver<internal::BipartiteGraphHalfEdge>;

    // prev == kFree marks a removed record.
    static constexpr int kFree = -2;

    struct NodeT {
        int32_t firstArc;
        // All live nodes; while free, next links the colour's free list.
        int32_t prev;
        int32_t next;
        // Live nodes of the same colour.
        int32_t prevOfColour;
        int32_t nextOfColour;
        // Dense index among the nodes of the colour, kept across reuse.
        int32_t slot;
        int8_t isRed;
    };

    struct HalfEdgeT {
        int32_t target;
        int32_t prev;
        int32_t next;
    };

    template <class V>
    class NodeMap;
    template <class V>
    class BlueNodeMap;
    template <class V>
    class RedNodeMap;
    template <class V>
    class EdgeMap;

    BipartiteGraph();
    // Observers are not told; owners destroy their maps first.
    ~BipartiteGraph();

    BipartiteGraph(const BipartiteGraph&) = delete;
    BipartiteGraph& operator=(const BipartiteGraph&) = delete;

    int addRedNode();
    int addBlueNode();
    int addEdge(int red, int blue);
    // The node's edges must have been erased.
    void eraseRedNode(int node);
    void eraseBlueNode(int node);
    void eraseEdge(int edge);
    void clear();

    void attach(NodeObserver* observer) { m_nodeObservers.push_back(observer); }
    void attach(EdgeObserver* observer) { m_edgeObservers.push_back(observer); }
    void attach(RedNodeObserver* observer) { m_redObservers.push_back(observer); }
    void attach(BlueNodeObserver* observer) { m_blueObservers.push_back(observer); }
    void attach(HalfEdgeObserver* observer) { m_halfEdgeObservers.push_back(observer); }
    void detach(NodeObserver* observer) { detachFrom(m_nodeObservers, observer); }
    void detach(EdgeObserver* observer) { detachFrom(m_edgeObservers, observer); }
    void detach(RedNodeObserver* observer) { detachFrom(m_redObservers, observer); }
    void detach(BlueNodeObserver* observer) { detachFrom(m_blueObservers, observer); }
    void detach(HalfEdgeObserver* observer) { detachFrom(m_halfEdgeObservers, observer); }

    const std::vector<NodeObserver*>& nodeObservers() const { return m_nodeObservers; }
    const std::vector<EdgeObserver*>& edgeObservers() const { return m_edgeObservers; }
    const std::vector<RedNodeObserver*>& redNodeObservers() const { return m_redObservers; }
    const std::vector<BlueNodeObserver*>& blueNodeObservers() const { return m_blueObservers; }
    const std::vector<HalfEdgeObserver*>& halfEdgeObservers() const { return m_halfEdgeObservers; }

    const NodeT& node(int index) const { return m_nodes[static_cast<std::size_t>(index)]; }
    const HalfEdgeT& halfEdge(int index) const { return m_halfEdges[static_cast<std::size_t>(index)]; }
    int nodeRecordCount() const { return static_cast<int>(m_nodes.size()); }
    int halfEdgeRecordCount() const { return static_cast<int>(m_halfEdges.size()); }
    int slot(int node) const { return m_nodes[static_cast<std::size_t>(node)].slot; }
    bool isRed(int node) const { return m_nodes[static_cast<std::size_t>(node)].isRed != 0; }
    // In range and not removed.
    bool isValidNode(int index) const
    {
        return index >= 0 && index < nodeRecordCount() && m_nodes[static_cast<std::size_t>(index)].prev != kFree;
    }
    // In range and not removed (either half-edge of the edge).
    bool isValidHalfEdge(int index) const
    {
        return index >= 0 && index < halfEdgeRecordCount() &&
               m_halfEdges[static_cast<std::size_t>(index)].prev != kFree;
    }

    int firstNode() const { return m_firstNode; }
    int firstRedNode() const { return m_firstRed; }
    int firstBlueNode() const { return m_firstBlue; }
    int maxRedSlot() const { return m_maxRedSlot; }
    int maxBlueSlot() const { return m_maxBlueSlot; }
    int firstFreeRedNode() const { return m_freeRed; }
    int firstFreeBlueNode() const { return m_freeBlue; }
    int firstFreeEdge() const { return m_freeHalfEdgePair < 0 ? -1 : m_freeHalfEdgePair / 2; }
    int firstFreeHalfEdgePair() const { return m_freeHalfEdgePair; }

    // Iteration: step until the index is -1.
    int nextNode(int node) const { return m_nodes[static_cast<std::size_t>(node)].next; }
    // Next node of the same colour.
    int nextOfColour(int node) const { return m_nodes[static_cast<std::size_t>(node)].nextOfColour; }
    int firstArc(int node) const { return m_nodes[static_cast<std::size_t>(node)].firstArc; }
    int nextArc(int halfEdge) const { return m_halfEdges[static_cast<std::size_t>(halfEdge)].next; }
    int target(int halfEdge) const { return m_halfEdges[static_cast<std::size_t>(halfEdge)].target; }
    // The node whose incidence list holds the half-edge.
    int owner(int halfEdge) const { return m_halfEdges[static_cast<std::size_t>(halfEdge ^ 1)].target; }

    // All edges, grouped by red node (all-nodes order), newest edge first.
    int firstEdge() const;
    int nextEdge(int edge) const;
    // All half-edges, node by node in all-nodes order.
    int firstHalfEdge() const;
    int nextHalfEdge(int halfEdge) const;

private:
    template <class Observer>
    static void detachFrom(std::vector<Observer*>& list, Observer* observer);

    int addNode(bool red);
    void eraseNode(int node);
    // First odd half-edge from arc on in node's list, then in the following nodes.
    int scanEdges(int node, int arc) const;
    int scanHalfEdges(int node) const;

    std::vector<NodeObserver*> m_nodeObservers;
    std::vector<EdgeObserver*> m_edgeObservers;
    std::vector<RedNodeObserver*> m_redObservers;
    std::vector<BlueNodeObserver*> m_blueObservers;
    std::vector<HalfEdgeObserver*> m_halfEdgeObservers;

    int m_firstNode;
    int m_firstRed;
    int m_firstBlue;
    int m_maxRedSlot;
    int m_maxBlueSlot;
    int m_freeRed;
    int m_freeBlue;
    int m_freeHalfEdgePair;

    std::vector<NodeT> m_nodes;
    std::vector<HalfEdgeT> m_halfEdges;
};

template <class Observer>
void BipartiteGraph::detachFrom(std::vector<Observer*>& list, Observer* observer)
{
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (*it == observer) {
            list.erase(it);
            return;
        }
    }
}

// Node maps store by node index.
template <>
struct GraphItemTraits<BipartiteGraph, internal::BipartiteGraphNode>
{
    using Observer = BipartiteGraph::NodeObserver;
    static int domainSize(const BipartiteGraph& g) { return g.nodeRecordCount(); }
    static int position(const BipartiteGraph&, int item) { return item; }
    template <class F>
    static void forEachLive(const BipartiteGraph& g, F f)
    {
        for (int n = g.firstNode(); n != -1; n = g.nextNode(n))
            f(n);
    }
    static void attach(BipartiteGraph& g, Observer* o) { g.attach(o); }
    static void detach(BipartiteGraph& g, Observer* o) { g.detach(o); }
};

// Colour maps store by colour slot.
template <>
struct GraphItemTraits<BipartiteGraph, internal::BipartiteGraphBlueNode>
{
    using Observer = BipartiteGraph::BlueNodeObserver;
    static int domainSize(const BipartiteGraph& g) { return g.maxBlueSlot() + 1; }
    static int position(const BipartiteGraph& g, int item) { return g.slot(item); }
    template <class F>
    static void forEachLive(const BipartiteGraph& g, F f)
    {
        for (int n = g.firstBlueNode(); n != -1; n = g.nextOfColour(n))
            f(n);
    }
    static void attach(BipartiteGraph& g, Observer* o) { g.attach(o); }
    static void detach(BipartiteGraph& g, Observer* o) { g.detach(o); }
};

template <>
struct GraphItemTraits<BipartiteGraph, internal::BipartiteGraphRedNode>
{
    using Observer = BipartiteGraph::RedNodeObserver;
    static int domainSize(const BipartiteGraph& g) { return g.maxRedSlot() + 1; }
    static int position(const BipartiteGraph& g, int item) { return g.slot(item); }
    template <class F>
    static void forEachLive(const BipartiteGraph& g, F f)
    {
        for (int n = g.firstRedNode(); n != -1; n = g.nextOfColour(n))
            f(n);
    }
    static void attach(BipartiteGraph& g, Observer* o) { g.attach(o); }
    static void detach(BipartiteGraph& g, Observer* o) { g.detach(o); }
};

// Edge maps store by edge index.
template <>
struct GraphItemTraits<BipartiteGraph, internal::BipartiteGraphEdge>
{
    using Observer = BipartiteGraph::EdgeObserver;
    static int domainSize(const BipartiteGraph& g) { return g.halfEdgeRecordCount() / 2; }
    static int position(const BipartiteGraph&, int item) { return item; }
    template <class F>
    static void forEachLive(const BipartiteGraph& g, F f)
    {
        for (int e = g.firstEdge(); e != -1; e = g.nextEdge(e))
            f(e);
    }
    static void attach(BipartiteGraph& g, Observer* o) { g.attach(o); }
    static void detach(BipartiteGraph& g, Observer* o) { g.detach(o); }
};

template <class V>
class BipartiteGraph::NodeMap : public GraphDefaultMap<BipartiteGraph, internal::BipartiteGraphNode, V>
{
public:
    NodeMap(BipartiteGraph& graph, const V& defaultValue)
        : GraphDefaultMap<BipartiteGraph, internal::BipartiteGraphNode, V>(graph, defaultValue)
    {
    }
};

template <class V>
class BipartiteGraph::BlueNodeMap : public GraphDefaultMap<BipartiteGraph, internal::BipartiteGraphBlueNode, V>
{
public:
    BlueNodeMap(BipartiteGraph& graph, const V& defaultValue)
        : GraphDefaultMap<BipartiteGraph, internal::BipartiteGraphBlueNode, V>(graph, defaultValue)
    {
    }
};

template <class V>
class BipartiteGraph::RedNodeMap : public GraphDefaultMap<BipartiteGraph, internal::BipartiteGraphRedNode, V>
{
public:
    RedNodeMap(BipartiteGraph& graph, const V& defaultValue)
        : GraphDefaultMap<BipartiteGraph, internal::BipartiteGraphRedNode, V>(graph, defaultValue)
    {
    }
};

template <class V>
class BipartiteGraph::EdgeMap : public GraphDefaultMap<BipartiteGraph, internal::BipartiteGraphEdge, V>
{
public:
    EdgeMap(BipartiteGraph& graph, const V& defaultValue)
        : GraphDefaultMap<BipartiteGraph, internal::BipartiteGraphEdge, V>(graph, defaultValue)
    {
    }
};

}  // namespace trelvo

#endif
