/*
 * Checks a directed multigraph whose nodes and arcs are integer ids kept in linked lists ending
 * with -1, with new items at the front and freed ids reused. Each arc is in the outgoing list of
 * its source and the incoming list of its target, so erasing it must update both. A NodeMap
 * follows the graph's changes, growing and resetting values as nodes come and go.
 */
#include "Tracking/Graph/DirectedGraph.h"

#include <gtest/gtest.h>

#include <vector>

using namespace trelvo;

namespace {

std::vector<int> nodes(const DirectedGraph& g)
{
    std::vector<int> out;
    for (int n = g.firstNode(); n != -1; n = g.nextNode(n)) out.push_back(n);
    return out;
}
std::vector<int> outTargets(const DirectedGraph& g, int node)
{
    std::vector<int> out;
    for (int a = g.firstOut(node); a != -1; a = g.nextOut(a)) out.push_back(g.target(a));
    return out;
}
std::vector<int> inSources(const DirectedGraph& g, int node)
{
    std::vector<int> out;
    for (int a = g.firstIn(node); a != -1; a = g.nextIn(a)) out.push_back(g.source(a));
    return out;
}

TEST(DirectedGraph, NewestFirstListsAndReusedIds)
{
    DirectedGraph g;
    const int a = g.addNode(), b = g.addNode(), c = g.addNode();
    EXPECT_EQ((std::vector<int>{0, 1, 2}), (std::vector<int>{a, b, c}));
    EXPECT_EQ((std::vector<int>{2, 1, 0}), nodes(g));
    const int ab = g.addArc(a, b), ac = g.addArc(a, c), cb = g.addArc(c, b);
    g.addArc(a, b);  // a multigraph
    // The targets appear newest arc first: the second a to b, then a to c, then the first a to b.
    EXPECT_EQ((std::vector<int>{1, 2, 1}), outTargets(g, a));
    EXPECT_EQ((std::vector<int>{0, 2, 0}), inSources(g, b));
    EXPECT_EQ(3, g.outDegree(a));

    g.erase(ac);
    EXPECT_EQ((std::vector<int>{1, 1}), outTargets(g, a));
    EXPECT_TRUE(inSources(g, c).empty());
    EXPECT_FALSE(g.isValidArc(ac));
    EXPECT_EQ(ac, g.firstFreeArc());
    // The freed id serves an arc between other nodes, so both of its ends must be set anew.
    EXPECT_EQ(ac, g.addArc(b, c));  // reused
    EXPECT_EQ((std::vector<int>{1}), inSources(g, c));

    g.erase(cb);
    g.erase(ab);
    // Only the parallel arc is left; erasing by id must not take it along with its twin.
    EXPECT_EQ((std::vector<int>{1}), outTargets(g, a));
    // Erase the middle node after its arcs.
    while (g.firstOut(b) != -1) g.erase(g.firstOut(b));
    while (g.firstIn(b) != -1) g.erase(g.firstIn(b));
    // The loops above ask for the first arc again after each erase, so they never step on from an
    // arc that is already gone.
    g.eraseNode(b);
    EXPECT_FALSE(g.isValidNode(b));
    EXPECT_EQ((std::vector<int>{2, 0}), nodes(g));
    EXPECT_EQ(b, g.addNode());
    // A reused id goes to the front like a new node, so list order reflects insertion and not the
    // size of the id.
    EXPECT_EQ((std::vector<int>{1, 2, 0}), nodes(g));
    EXPECT_EQ(-1, g.firstOut(b));

    g.clear();
    EXPECT_EQ(-1, g.firstNode());
    EXPECT_EQ(-1, g.firstFreeNode());
    EXPECT_EQ(-1, g.firstFreeArc());
    EXPECT_EQ(0, g.addNode());
}

struct Id {
    int a, b;
};

TEST(DirectedGraph, NodeMapKeepsValuesThroughGrowthAndDefaultsNewNodes)
{
    DirectedGraph g;
    // The second argument is the value that a node's entry starts with.
    DirectedGraph::NodeMap<Id> map(g, Id{-1, -1});
    EXPECT_EQ(0, map.capacity());
    for (int i = 0; i < 5; ++i) {
        const int n = g.addNode();
        // The entry is ready as soon as addNode() returns, also when the map had to grow for it.
        EXPECT_EQ(-1, map[n].a);
        map[n] = Id{i, 10 * i};
    }
    // Capacity runs ahead of the node count, 8 entries for 5 nodes, and the values written before
    // the growth must have been carried over.
    EXPECT_EQ(8, map.capacity());
    for (int i = 0; i < 5; ++i) EXPECT_EQ(10 * i, map[i].b);
    g.eraseNode(3);
    EXPECT_EQ(3, g.addNode());
    // The reused id must show the default again, not the 3 stored for the erased node.
    EXPECT_EQ(-1, map[3].a);
    g.clear();
    const int n = g.addNode();
    EXPECT_EQ(-1, map[n].b);
}

}  // namespace
