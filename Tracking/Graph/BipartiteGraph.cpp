/*
 * Keeps red and blue nodes and the edges between them in two index-linked record arrays. Adding
 * takes a record from a free list or appends one, links it in, then notifies observers; erasing
 * notifies first, unlinks, then puts the record on its free list. Attached maps rely on that
 * order, since they look up positions and walk live items during the calls. The edge and half-edge
 * walks visit nodes in all-nodes order and follow each node's incidence list.
 */
#include "Tracking/Graph/BipartiteGraph.h"

namespace trelvo {

namespace {
template <class Observer>
void notifyAdd(const std::vector<Observer*>& list, int item)
{
    for (std::size_t i = 0; i < list.size(); ++i)
        list[i]->add(item);
}
template <class Observer>
void notifyErase(const std::vector<Observer*>& list, int item)
{
    for (std::size_t i = 0; i < list.size(); ++i)
        list[i]->erase(item);
}
template <class Observer>
void notifyClear(const std::vector<Observer*>& list)
{
    for (std::size_t i = 0; i < list.size(); ++i)
        list[i]->clear();
}
}  // namespace

BipartiteGraph::BipartiteGraph()
    : m_firstNode(-1), m_firstRed(-1), m_firstBlue(-1), m_maxRedSlot(-1), m_maxBlueSlot(-1), m_freeRed(-1),
      m_freeBlue(-1), m_freeHalfEdgePair(-1)
{
}

BipartiteGraph::~BipartiteGraph() = default;

// The free lists are split by colour so that a reused record keeps its slot and isRed, which are
// set only when a record is appended. Adding red, blue, red to an empty graph gives indices 0, 1,
// 2 and slots 0, 0, 1.
int BipartiteGraph::addNode(bool red)
{
    int& freeHead = red ? m_freeRed : m_freeBlue;
    int& colourHead = red ? m_firstRed : m_firstBlue;
    int index;
    if (freeHead == -1) {
        index = nodeRecordCount();
        NodeT record{};
        record.slot = red ? ++m_maxRedSlot : ++m_maxBlueSlot;
        record.isRed = red ? 1 : 0;
        m_nodes.push_back(record);
    } else {
        index = freeHead;
        freeHead = m_nodes[static_cast<std::size_t>(index)].next;
    }
    // Taken only after the push_back above, which may reallocate m_nodes and leave earlier
    // references dangling.
    NodeT& n = m_nodes[static_cast<std::size_t>(index)];
    n.next = m_firstNode;
    if (m_firstNode != -1)
        m_nodes[static_cast<std::size_t>(m_firstNode)].prev = index;
    n.prev = -1;
    m_firstNode = index;
    n.nextOfColour = colourHead;
    if (colourHead != -1)
        m_nodes[static_cast<std::size_t>(colourHead)].prevOfColour = index;
    n.prevOfColour = -1;
    colourHead = index;
    n.firstArc = -1;

    // The node is already linked here, so a map that grows by walking live items meets it and has
    // to skip it.
    notifyAdd(m_nodeObservers, index);
    if (red)
        notifyAdd(m_redObservers, index);
    else
        notifyAdd(m_blueObservers, index);
    return index;
}

int BipartiteGraph::addRedNode()
{
    return addNode(true);
}

int BipartiteGraph::addBlueNode()
{
    return addNode(false);
}

int BipartiteGraph::addEdge(int red, int blue)
{
    int a;
    if (m_freeHalfEdgePair == -1) {
        a = halfEdgeRecordCount();
        m_halfEdges.push_back(HalfEdgeT{});
        m_halfEdges.push_back(HalfEdgeT{});
    } else {
        a = m_freeHalfEdgePair;
        m_freeHalfEdgePair = m_halfEdges[static_cast<std::size_t>(a)].next;
    }
    // ends[k] is the node whose list receives half-edge a + k. With a = 4, half-edge 4 goes into
    // blue's list, 5 into red's, and the edge is 2.
    const int ends[2] = {blue, red};
    m_halfEdges[static_cast<std::size_t>(a)].target = red;
    m_halfEdges[static_cast<std::size_t>(a + 1)].target = blue;
    for (int k = 0; k < 2; ++k) {
        const int h = a + k;
        NodeT& owner = m_nodes[static_cast<std::size_t>(ends[k])];
        HalfEdgeT& he = m_halfEdges[static_cast<std::size_t>(h)];
        he.next = owner.firstArc;
        if (owner.firstArc != -1)
            m_halfEdges[static_cast<std::size_t>(owner.firstArc)].prev = h;
        he.prev = -1;
        owner.firstArc = h;
    }
    notifyAdd(m_halfEdgeObservers, a);
    notifyAdd(m_halfEdgeObservers, a + 1);
    const int edge = a / 2;
    notifyAdd(m_edgeObservers, edge);
    return edge;
}

// Observers must be told before this call, because it overwrites next with the free-list link. A
// loop that erases while walking has to fetch nextNode first, or it continues into the free list.
void BipartiteGraph::eraseNode(int index)
{
    NodeT& n = m_nodes[static_cast<std::size_t>(index)];
    if (n.next != -1)
        m_nodes[static_cast<std::size_t>(n.next)].prev = n.prev;
    if (n.prev != -1)
        m_nodes[static_cast<std::size_t>(n.prev)].next = n.next;
    else
        m_firstNode = n.next;

    int& colourHead = n.isRed ? m_firstRed : m_firstBlue;
    if (n.nextOfColour != -1)
        m_nodes[static_cast<std::size_t>(n.nextOfColour)].prevOfColour = n.prevOfColour;
    if (n.prevOfColour != -1)
        m_nodes[static_cast<std::size_t>(n.prevOfColour)].nextOfColour = n.nextOfColour;
    else
        colourHead = n.nextOfColour;

    int& freeHead = n.isRed ? m_freeRed : m_freeBlue;
    n.next = freeHead;
    freeHead = index;
    n.prev = kFree;
}

void BipartiteGraph::eraseRedNode(int node)
{
    notifyErase(m_nodeObservers, node);
    notifyErase(m_redObservers, node);
    eraseNode(node);
}

void BipartiteGraph::eraseBlueNode(int node)
{
    notifyErase(m_nodeObservers, node);
    notifyErase(m_blueObservers, node);
    eraseNode(node);
}

void BipartiteGraph::eraseEdge(int edge)
{
    const int a = 2 * edge;
    notifyErase(m_edgeObservers, edge);
    notifyErase(m_halfEdgeObservers, a);
    notifyErase(m_halfEdgeObservers, a + 1);
    // The partner h ^ 1 targets the node that owns h: for edge 3, half-edge 6's owner is the
    // target of 7. A prev of -1 means h heads that list, so the owner's firstArc moves on.
    for (int h = a; h <= a + 1; ++h) {
        HalfEdgeT& he = m_halfEdges[static_cast<std::size_t>(h)];
        NodeT& owner = m_nodes[static_cast<std::size_t>(m_halfEdges[static_cast<std::size_t>(h ^ 1)].target)];
        if (he.next != -1)
            m_halfEdges[static_cast<std::size_t>(he.next)].prev = he.prev;
        if (he.prev != -1)
            m_halfEdges[static_cast<std::size_t>(he.prev)].next = he.next;
        else
            owner.firstArc = he.next;
    }
    // Only the even half-edge carries the free link, as pairs are reused whole; both prevs are
    // marked so that isValidHalfEdge rejects either half.
    m_halfEdges[static_cast<std::size_t>(a)].next = m_freeHalfEdgePair;
    m_freeHalfEdgePair = a;
    m_halfEdges[static_cast<std::size_t>(a)].prev = kFree;
    m_halfEdges[static_cast<std::size_t>(a + 1)].prev = kFree;
}

void BipartiteGraph::clear()
{
    // Maps may destroy their values by walking the live lists, so heads and records must survive
    // until the observers have run. Observers stay attached, and indices and slots restart at 0.
    notifyClear(m_nodeObservers);
    notifyClear(m_edgeObservers);
    notifyClear(m_redObservers);
    notifyClear(m_blueObservers);
    notifyClear(m_halfEdgeObservers);
    m_firstNode = m_firstRed = m_firstBlue = -1;
    m_maxRedSlot = m_maxBlueSlot = -1;
    m_freeRed = m_freeBlue = m_freeHalfEdgePair = -1;
    m_nodes.clear();
    m_halfEdges.clear();
}

int BipartiteGraph::scanEdges(int node, int arc) const
{
    while (node != -1) {
        for (; arc != -1; arc = m_halfEdges[static_cast<std::size_t>(arc)].next) {
            // Odd half-edges sit only in red nodes' lists, so each edge is found once and a blue
            // node's list yields nothing.
            if (arc & 1)
                return arc / 2;
        }
        node = m_nodes[static_cast<std::size_t>(node)].next;
        if (node != -1)
            arc = m_nodes[static_cast<std::size_t>(node)].firstArc;
    }
    return -1;
}

int BipartiteGraph::firstEdge() const
{
    if (m_firstNode == -1)
        return -1;
    return scanEdges(m_firstNode, m_nodes[static_cast<std::size_t>(m_firstNode)].firstArc);
}

int BipartiteGraph::nextEdge(int edge) const
{
    const int odd = 2 * edge + 1;
    return scanEdges(owner(odd), m_halfEdges[static_cast<std::size_t>(odd)].next);
}

int BipartiteGraph::scanHalfEdges(int node) const
{
    for (; node != -1; node = m_nodes[static_cast<std::size_t>(node)].next) {
        const int arc = m_nodes[static_cast<std::size_t>(node)].firstArc;
        if (arc != -1)
            return arc;
    }
    return -1;
}

int BipartiteGraph::firstHalfEdge() const
{
    return scanHalfEdges(m_firstNode);
}

int BipartiteGraph::nextHalfEdge(int halfEdge) const
{
    const int next = m_halfEdges[static_cast<std::size_t>(halfEdge)].next;
    if (next != -1)
        return next;
    // The node's list is finished, so go on from the following node, skipping nodes without edges.
    return scanHalfEdges(m_nodes[static_cast<std::size_t>(owner(halfEdge))].next);
}

}  // namespace trelvo
