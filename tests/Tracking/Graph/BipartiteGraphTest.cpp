/*
 * Exercises a graph with red and blue nodes whose nodes and half-edges live in indexed records,
 * linked into lists that end with -1. New items go to the front of their lists, and erased records
 * are handed out again last freed first, so the tests can predict exact indices and orders. An
 * edge e occupies the half-edge pair 2e and 2e + 1, one in each end node's list. The last test
 * attaches observers that write to one shared log, which fixes the order of notifications across
 * the different kinds.
 */
#include "Tracking/Graph/BipartiteGraph.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using trelvo::BipartiteGraph;
using trelvo::GraphAlterationObserver;

namespace {

std::vector<int> edges(const BipartiteGraph& g)
{
    std::vector<int> out;
    for (int e = g.firstEdge(); e != -1; e = g.nextEdge(e))
        out.push_back(e);
    return out;
}

std::vector<int> nodes(const BipartiteGraph& g)
{
    std::vector<int> out;
    for (int n = g.firstNode(); n != -1; n = g.nextNode(n))
        out.push_back(n);
    return out;
}

// nextOfColour() stays within the colour of the node it is given, so only the starting node
// depends on the colour asked for.
std::vector<int> colour(const BipartiteGraph& g, bool red)
{
    std::vector<int> out;
    for (int n = red ? g.firstRedNode() : g.firstBlueNode(); n != -1; n = g.nextOfColour(n))
        out.push_back(n);
    return out;
}

// Returns half-edge indices, not edges; halving one gives its edge.
std::vector<int> incidence(const BipartiteGraph& g, int node)
{
    std::vector<int> out;
    for (int h = g.firstArc(node); h != -1; h = g.nextArc(h))
        out.push_back(h);
    return out;
}

// Writes "<name>:<op>(<item>)" for every notification it receives.
template <class Kind>
class RecordingObserver : public GraphAlterationObserver<Kind>
{
public:
    // The log is held by pointer and shared between recorders, so it must outlive them. Sharing it
    // is what makes the order between observers of different kinds visible.
    RecordingObserver(std::string name, std::vector<std::string>& log) : m_name(std::move(name)), m_log(&log) {}
    // The expected log has no such entry, so a call to this during attaching or adding would make
    // the test fail.
    void build() override { m_log->push_back(m_name + ":build"); }
    void add(const int& i) override { m_log->push_back(m_name + ":add(" + std::to_string(i) + ")"); }
    void erase(const int& i) override { m_log->push_back(m_name + ":erase(" + std::to_string(i) + ")"); }
    void clear() override { m_log->push_back(m_name + ":clear"); }

private:
    std::string m_name;
    std::vector<std::string>* m_log;
};

}  // namespace

// An empty list, an empty free list and the highest slot of a colour without nodes are all
// reported as -1, while the record counts are 0.
TEST(BipartiteGraph, NewGraphIsEmpty)
{
    BipartiteGraph g;
    EXPECT_EQ(g.firstNode(), -1);
    EXPECT_EQ(g.firstRedNode(), -1);
    EXPECT_EQ(g.firstBlueNode(), -1);
    EXPECT_EQ(g.maxRedSlot(), -1);
    EXPECT_EQ(g.maxBlueSlot(), -1);
    EXPECT_EQ(g.firstFreeRedNode(), -1);
    EXPECT_EQ(g.firstFreeBlueNode(), -1);
    EXPECT_EQ(g.firstFreeEdge(), -1);
    EXPECT_EQ(g.firstEdge(), -1);
    EXPECT_EQ(g.firstHalfEdge(), -1);
    EXPECT_EQ(g.nodeRecordCount(), 0);
    EXPECT_EQ(g.halfEdgeRecordCount(), 0);
}

// Node index and slot reuse: the most recently freed record of the colour
// comes back with its slot; other colours are not affected.
TEST(BipartiteGraph, NodeReuseTable)
{
    // Indices are shared by both colours, while slots are counted per colour. A node can therefore
    // have an index of 4 and a slot of 2, as the last node of the first case does.
    struct Case {
        const char* name;
        std::vector<std::string> ops;  // "r" add red, "b" add blue, "-N" erase node N
        std::vector<int> expectedAdds;  // index returned by each add, in order
        std::vector<int> expectedSlots;
    };
    // In the third case nodes 0 and 2 are freed in that order, so the next adds return 2, then 0,
    // and only then the new index 3. In the fourth, the blue node takes new record 1 although red
    // record 0 is free, and the following red node gets 0 back.
    const Case cases[] = {
        {"fresh records count up, slots per colour", {"r", "b", "r", "b", "b"}, {0, 1, 2, 3, 4}, {0, 0, 1, 1, 2}},
        {"erased red comes back with its slot", {"r", "b", "-0", "r"}, {0, 1, 0}, {0, 0, 0}},
        {"last freed first", {"r", "r", "r", "-0", "-2", "r", "r", "r"}, {0, 1, 2, 2, 0, 3}, {0, 1, 2, 2, 0, 3}},
        {"a freed red is not reused for blue", {"r", "-0", "b", "r"}, {0, 1, 0}, {0, 0, 0}},
        {"blue free list", {"b", "b", "r", "-1", "-0", "b", "b"}, {0, 1, 2, 0, 1}, {0, 1, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BipartiteGraph g;
        std::vector<int> adds;
        std::vector<int> slots;
        for (const std::string& op : c.ops) {
            if (op == "r" || op == "b") {
                const int n = op == "r" ? g.addRedNode() : g.addBlueNode();
                adds.push_back(n);
                slots.push_back(g.slot(n));
                EXPECT_EQ(g.isRed(n), op == "r");
            } else {
                const int n = std::stoi(op.substr(1));
                // The colour has to be read before erasing, since it selects which of the two
                // erase methods applies.
                if (g.isRed(n))
                    g.eraseRedNode(n);
                else
                    g.eraseBlueNode(n);
                // A freed record is recognised by this mark in prev, which differs from the -1
                // that a list head carries.
                EXPECT_EQ(g.node(n).prev, BipartiteGraph::kFree);
                EXPECT_FALSE(g.isValidNode(n));
            }
        }
        EXPECT_EQ(adds, c.expectedAdds);
        EXPECT_EQ(slots, c.expectedSlots);
    }
}

TEST(BipartiteGraph, ListsRunNewestFirstAndSkipErasedNodes)
{
    BipartiteGraph g;
    const int r0 = g.addRedNode();
    const int b1 = g.addBlueNode();
    const int r2 = g.addRedNode();
    const int b3 = g.addBlueNode();
    EXPECT_EQ(nodes(g), (std::vector<int>{b3, r2, b1, r0}));
    EXPECT_EQ(colour(g, true), (std::vector<int>{r2, r0}));
    EXPECT_EQ(colour(g, false), (std::vector<int>{b3, b1}));

    // Each node is in two lists, one of all nodes and one of its colour, and an erase must relink
    // both.
    g.eraseRedNode(r2);  // middle of the all-nodes list, head of the red list
    g.eraseBlueNode(b1);
    EXPECT_EQ(nodes(g), (std::vector<int>{b3, r0}));
    EXPECT_EQ(colour(g, true), (std::vector<int>{r0}));
    EXPECT_EQ(colour(g, false), (std::vector<int>{b3}));
    // With r2 and b1 gone, the two remaining nodes must be neighbours in the backward direction as
    // well, which walking forwards would not reveal.
    EXPECT_EQ(g.node(r0).prev, b3);
    EXPECT_EQ(g.node(b3).prev, -1);
    // Free and below the record count: invalid.
    EXPECT_LT(r2, g.nodeRecordCount());
    EXPECT_FALSE(g.isValidNode(r2));
    EXPECT_TRUE(g.isValidNode(r0));
    EXPECT_FALSE(g.isValidNode(-1));
    EXPECT_FALSE(g.isValidNode(g.nodeRecordCount()));
}

TEST(BipartiteGraph, ClearRestartsIndicesAndSlots)
{
    BipartiteGraph g;
    for (int i = 0; i < 3; ++i) {
        g.addRedNode();
        g.addBlueNode();
    }
    g.addEdge(0, 1);
    // Reds are 0, 2 and 4 here, so this frees a red node without edges. It puts a record on the
    // free list, giving clear() something to empty there.
    g.eraseRedNode(4);
    g.clear();
    EXPECT_EQ(g.nodeRecordCount(), 0);
    EXPECT_EQ(g.halfEdgeRecordCount(), 0);
    EXPECT_EQ(g.firstFreeRedNode(), -1);
    EXPECT_EQ(g.firstFreeEdge(), -1);
    // Starting with blue, where the earlier build started with red, shows that index 0 is not tied
    // to the colour it had before clear().
    const int b = g.addBlueNode();
    EXPECT_EQ(b, 0);
    EXPECT_EQ(g.slot(b), 0);
    const int r = g.addRedNode();
    EXPECT_EQ(r, 1);
    EXPECT_EQ(g.slot(r), 0);
    // Edge numbering restarts as well, and the arguments are the red node first, then the blue
    // one.
    EXPECT_EQ(g.addEdge(r, b), 0);
}

// Edges come grouped by red node in all-nodes order, newest edge first.
TEST(BipartiteGraph, EdgeIterationOrder)
{
    BipartiteGraph g;
    const int rA = g.addRedNode();
    const int b0 = g.addBlueNode();
    const int b1 = g.addBlueNode();
    // The search for a first edge must pass over red nodes with an empty list and end with -1.
    EXPECT_EQ(g.firstEdge(), -1) << "red nodes without edges";
    const int rB = g.addRedNode();
    const int e0 = g.addEdge(rA, b0);
    const int e1 = g.addEdge(rB, b0);
    const int e2 = g.addEdge(rA, b1);
    const int e3 = g.addEdge(rB, b1);
    // rB was added last, so its edges come first (newest first), then rA's.
    EXPECT_EQ(edges(g), (std::vector<int>{e3, e1, e2, e0}));

    // Half-edge layout: 2e targets red in blue's list, 2e+1 targets blue in red's list.
    EXPECT_EQ(g.target(2 * e2), rA);
    EXPECT_EQ(g.target(2 * e2 + 1), b1);
    // The owner of a half-edge is the node whose list contains it, which is the target of its
    // partner.
    EXPECT_EQ(g.owner(2 * e2), b1);
    EXPECT_EQ(g.owner(2 * e2 + 1), rA);
    EXPECT_EQ(incidence(g, b1), (std::vector<int>{2 * e3, 2 * e2}));
    EXPECT_EQ(incidence(g, rA), (std::vector<int>{2 * e2 + 1, 2 * e0 + 1}));

    // Every half-edge exactly once, node by node.
    std::vector<int> halves;
    for (int h = g.firstHalfEdge(); h != -1; h = g.nextHalfEdge(h))
        halves.push_back(h);
    // Nodes run rB, b1, b0, rA, newest first. Edges 3 and 1 at rB give 7 and 3, b1 gives 6 and 4,
    // b0 gives 2 and 0, and rA gives 5 and 1. Red nodes contribute odd numbers and blue nodes even
    // ones.
    EXPECT_EQ(halves, (std::vector<int>{7, 3, 6, 4, 2, 0, 5, 1}));
}

TEST(BipartiteGraph, EraseEdgeRelinksAndReusesPairs)
{
    BipartiteGraph g;
    const int r = g.addRedNode();
    const int b = g.addBlueNode();
    const int b2 = g.addBlueNode();
    const int e0 = g.addEdge(r, b);
    const int e1 = g.addEdge(r, b2);
    // This runs parallel to e0: the same two nodes may be joined more than once, each time with
    // its own index.
    const int e2 = g.addEdge(r, b);
    ASSERT_EQ(g.firstArc(r), 2 * e2 + 1);
    ASSERT_EQ(g.firstArc(b), 2 * e2);

    // Erasing the first edge of both incidence lists moves firstArc on.
    g.eraseEdge(e2);
    EXPECT_EQ(g.firstArc(r), 2 * e1 + 1);
    EXPECT_EQ(g.firstArc(b), 2 * e0);
    // The new head of the list must lose its link back to the erased half-edge.
    EXPECT_EQ(g.halfEdge(2 * e1 + 1).prev, -1);
    EXPECT_EQ(g.halfEdge(2 * e2).prev, BipartiteGraph::kFree);
    EXPECT_EQ(g.halfEdge(2 * e2 + 1).prev, BipartiteGraph::kFree);
    EXPECT_FALSE(g.isValidHalfEdge(2 * e2 + 1));
    // Middle of a list.
    g.eraseEdge(e1);
    EXPECT_EQ(incidence(g, r), (std::vector<int>{2 * e0 + 1}));
    // This was the only edge at b2, so its list must become empty and not keep a stale index.
    EXPECT_EQ(g.firstArc(b2), -1);
    EXPECT_EQ(edges(g), (std::vector<int>{e0}));

    // Pairs come back last freed first.
    EXPECT_EQ(g.firstFreeEdge(), e1);
    EXPECT_EQ(g.addEdge(r, b2), e1);
    EXPECT_EQ(g.addEdge(r, b2), e2);
    // Both freed pairs are used up by now, so a new pair is appended: 4 pairs make the 8 records
    // checked next.
    EXPECT_EQ(g.addEdge(r, b2), 3);
    EXPECT_EQ(g.halfEdgeRecordCount(), 8);
}

// Adding an edge reports both half-edges before the edge, and erasing reports them after it. For
// nodes, the general observers come before those of the colour in both directions. Observers of
// one kind are called in the order they were attached.
TEST(BipartiteGraph, ObserversAreToldInFixedOrder)
{
    using namespace trelvo::internal;
    BipartiteGraph g;
    std::vector<std::string> log;
    RecordingObserver<BipartiteGraphNode> n1("node1", log), n2("node2", log);
    RecordingObserver<BipartiteGraphRedNode> red("red", log);
    RecordingObserver<BipartiteGraphBlueNode> blue("blue", log);
    RecordingObserver<BipartiteGraphEdge> edge("edge", log);
    RecordingObserver<BipartiteGraphHalfEdge> half("half", log);
    // The kinds are attached in a mixed order on purpose of the check: red comes before node1
    // here, yet node1 must be told first.
    g.attach(&red);
    g.attach(&n1);
    g.attach(&blue);
    g.attach(&half);
    g.attach(&edge);
    g.attach(&n2);

    const int r = g.addRedNode();
    const int b = g.addBlueNode();
    const int e = g.addEdge(r, b);
    // The edge goes first, so the blue node has no edges left when it is erased and the log shows
    // each step separately.
    g.eraseEdge(e);
    g.eraseBlueNode(b);
    g.clear();
    const std::vector<std::string> expected = {
        "node1:add(0)", "node2:add(0)", "red:add(0)",                  // red node
        "node1:add(1)", "node2:add(1)", "blue:add(1)",                 // blue node
        "half:add(0)",  "half:add(1)",  "edge:add(0)",                 // edge
        "edge:erase(0)", "half:erase(0)", "half:erase(1)",             // edge erased
        "node1:erase(1)", "node2:erase(1)", "blue:erase(1)",           // blue erased
        "node1:clear", "node2:clear", "edge:clear", "red:clear", "blue:clear", "half:clear",
    };
    EXPECT_EQ(log, expected);

    // Detach removes one pointer and keeps the order of the rest.
    log.clear();
    g.detach(&n1);
    // Attaching again puts node1 behind node2, and the following detach must remove node2 from the
    // front without disturbing it.
    g.attach(&n1);
    g.detach(&n2);
    g.addBlueNode();
    // Observers stay attached across clear(), and the new node has index 0 because numbering has
    // restarted.
    EXPECT_EQ(log, (std::vector<std::string>{"node1:add(0)", "blue:add(0)"}));
    ASSERT_EQ(g.nodeObservers().size(), 1u);
}
