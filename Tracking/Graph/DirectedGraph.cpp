/*
 * Keeps nodes in one live list and each arc in two lists, its source's out-list and its target's
 * in-list, all linked by index through two record arrays. Additions are linked before observers
 * hear of them, and erasures are announced before anything is unlinked, so observers see the item
 * in the graph.
 */
#include "Tracking/Graph/DirectedGraph.h"

#include <algorithm>

namespace trelvo {

DirectedGraph::DirectedGraph() : m_firstNode(-1), m_firstFreeNode(-1), m_firstFreeArc(-1) {}

void DirectedGraph::detach(NodeObserver* o)
{
    // Drops every registration of o and keeps the others in order; an observer that was never
    // attached changes nothing.
    m_nodeObservers.erase(std::remove(m_nodeObservers.begin(), m_nodeObservers.end(), o), m_nodeObservers.end());
}

void DirectedGraph::detach(ArcObserver* o)
{
    m_arcObservers.erase(std::remove(m_arcObservers.begin(), m_arcObservers.end(), o), m_arcObservers.end());
}

int DirectedGraph::addNode()
{
    int id;
    if (m_firstFreeNode != -1) {
        id = m_firstFreeNode;
        m_firstFreeNode = m_nodes[size_t(id)].next;
    } else {
        id = int(m_nodes.size());
        m_nodes.push_back(internal::DirectedGraphNode{-1, -1, -1, -1});
    }
    internal::DirectedGraphNode& n = m_nodes[size_t(id)];
    n.firstIn = n.firstOut = -1;
    n.prev = -1;
    n.next = m_firstNode;
    if (m_firstNode != -1) m_nodes[size_t(m_firstNode)].prev = id;
    m_firstNode = id;
    for (NodeObserver* o : m_nodeObservers) o->add(id);
    return id;
}

int DirectedGraph::addArc(int source, int target)
{
    int id;
    if (m_firstFreeArc != -1) {
        id = m_firstFreeArc;
        m_firstFreeArc = m_arcs[size_t(id)].nextOut;
    } else {
        id = int(m_arcs.size());
        m_arcs.push_back(internal::DirectedGraphArc{-1, -1, -1, -1, -1, -1});
    }
    // Source and target may be the same node, since the out-list and in-list have separate heads;
    // a repeated pair makes a parallel arc.
    internal::DirectedGraphArc& a = m_arcs[size_t(id)];
    a.source = source;
    a.target = target;
    a.prevOut = -1;
    a.nextOut = m_nodes[size_t(source)].firstOut;
    if (a.nextOut != -1) m_arcs[size_t(a.nextOut)].prevOut = id;
    m_nodes[size_t(source)].firstOut = id;
    a.prevIn = -1;
    a.nextIn = m_nodes[size_t(target)].firstIn;
    if (a.nextIn != -1) m_arcs[size_t(a.nextIn)].prevIn = id;
    m_nodes[size_t(target)].firstIn = id;
    for (ArcObserver* o : m_arcObservers) o->add(id);
    return id;
}

void DirectedGraph::erase(int arc)
{
    for (ArcObserver* o : m_arcObservers) o->erase(arc);
    internal::DirectedGraphArc& a = m_arcs[size_t(arc)];
    if (a.prevOut != -1)
        m_arcs[size_t(a.prevOut)].nextOut = a.nextOut;
    else
        m_nodes[size_t(a.source)].firstOut = a.nextOut;
    if (a.nextOut != -1) m_arcs[size_t(a.nextOut)].prevOut = a.prevOut;
    if (a.prevIn != -1)
        m_arcs[size_t(a.prevIn)].nextIn = a.nextIn;
    else
        m_nodes[size_t(a.target)].firstIn = a.nextIn;
    if (a.nextIn != -1) m_arcs[size_t(a.nextIn)].prevIn = a.prevIn;
    // This has to follow the unlinking above, which still reads prevOut and nextOut. The free list
    // reuses nextOut, so a walk must fetch nextOut(arc) before erasing arc.
    a.prevOut = kFree;
    a.nextOut = m_firstFreeArc;
    m_firstFreeArc = arc;
}

void DirectedGraph::eraseNode(int node)
{
    for (NodeObserver* o : m_nodeObservers) o->erase(node);
    internal::DirectedGraphNode& n = m_nodes[size_t(node)];
    if (n.prev != -1)
        m_nodes[size_t(n.prev)].next = n.next;
    else
        m_firstNode = n.next;
    if (n.next != -1) m_nodes[size_t(n.next)].prev = n.prev;
    // From here next leads into the free list, so a walk must read nextNode before erasing.
    // Erasing node 1 and then 2 makes the following addNode calls return 2, then 1.
    n.prev = kFree;
    n.next = m_firstFreeNode;
    m_firstFreeNode = node;
}

void DirectedGraph::clear()
{
    // Observers run while the records still exist; afterwards ids start again from 0.
    for (NodeObserver* o : m_nodeObservers) o->clear();
    for (ArcObserver* o : m_arcObservers) o->clear();
    m_nodes.clear();
    m_arcs.clear();
    m_firstNode = m_firstFreeNode = m_firstFreeArc = -1;
}

int DirectedGraph::outDegree(int node) const
{
    // Walks the whole out-list, so the cost grows with the degree.
    int n = 0;
    for (int a = firstOut(node); a != -1; a = nextOut(a)) ++n;
    return n;
}

}  // namespace trelvo
