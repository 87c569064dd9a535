/*
 * Checks the maps that attach a value to each node or edge of a BipartiteGraph. A map registers
 * with its graph as an observer, doubles its capacity as the graph grows, and must give the
 * default value for a slot that is new or reused. The tests add, erase and clear items, then read
 * the maps with the indices the graph returned. Lifetimes are tracked by a set of live Counted
 * addresses and a counter of live descriptors; both are shared by the whole program, so tests rely
 * on earlier ones leaving nothing alive. Graphs are declared before their maps, so the maps go
 * first.
 */
#include "Tracking/Graph/BipartiteGraph.h"
#include "Tracking/SLAM/Map/SignedDescriptor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>

using trelvo::BipartiteGraph;
using trelvo::tracking::Descriptor;
using trelvo::tracking::FixedDescriptor;
using trelvo::tracking::SignedDescriptor;

namespace {

// A value that knows where its live copies are, so that a value destroyed
// twice, never destroyed or never constructed shows up.
struct Counted {
    static std::set<const Counted*>& live()
    {
        static std::set<const Counted*> s;
        return s;
    }
    // Never reset, so one lifetime error also fails the later checks of other tests in the same
    // run.
    static int& errors()
    {
        static int n = 0;
        return n;
    }

    explicit Counted(int v = 0) : value(v) { live().insert(this); }
    Counted(const Counted& o) : value(o.value)
    {
        // A source address that is not in the set was destroyed or never constructed, for instance
        // a slot of raw storage.
        if (!live().count(&o))
            ++errors();
        live().insert(this);
    }
    Counted& operator=(const Counted& o)
    {
        // Assignment needs a live object on both sides, so writing into raw storage with = instead
        // of constructing there is counted. The live set is left as it is, since no object begins
        // or ends.
        if (!live().count(this) || !live().count(&o))
            ++errors();
        value = o.value;
        return *this;
    }
    ~Counted()
    {
        // erase returns 0 for an address that is not in the set, which is how a second destruction
        // shows.
        if (live().erase(this) != 1)
            ++errors();
    }
    int value;
};

// Descriptors of kinds 3 and 4 that count their instances.
int g_descriptorsAlive = 0;
template <int Kind, int Length>
class CountingDescriptor : public FixedDescriptor<CountingDescriptor<Kind, Length>, Kind, Length>
{
public:
    CountingDescriptor() { ++g_descriptorsAlive; }
    // Written out because the implicit copy constructor would not count: the destructor would then
    // subtract clones that were never added.
    CountingDescriptor(const CountingDescriptor& o)
        : FixedDescriptor<CountingDescriptor<Kind, Length>, Kind, Length>(o)
    {
        ++g_descriptorsAlive;
    }
    ~CountingDescriptor() override { --g_descriptorsAlive; }
};
using Counting3 = CountingDescriptor<3, 36>;
using Counting4 = CountingDescriptor<4, 64>;

}  // namespace

// Values survive growth, reused slots read the default, capacity doubles at
// the 2nd, 3rd and 5th item. Both storage kinds: double (vector) and Counted
// (array).
template <class T>
class BlueMapTyped : public ::testing::Test {};
struct DoubleCase {
    using V = double;
    static V make(int v) { return v; }
    static int get(const V& v) { return static_cast<int>(v); }
};
struct CountedCase {
    using V = Counted;
    static V make(int v) { return Counted(v); }
    static int get(const V& v) { return v.value; }
};
using MapCases = ::testing::Types<DoubleCase, CountedCase>;
TYPED_TEST_SUITE(BlueMapTyped, MapCases);

TYPED_TEST(BlueMapTyped, GrowthReuseAndDefault)
{
    using V = typename TypeParam::V;
    BipartiteGraph g;
    {
        BipartiteGraph::BlueNodeMap<V> map(g, TypeParam::make(-1));
        EXPECT_EQ(map.capacity(), 0);
        std::vector<int> nodes;
        const int expectedCapacity[] = {1, 2, 4, 4, 8, 8};
        for (int i = 0; i < 6; ++i) {
            // Both colours share one index range, so the sixth blue node has index 11, yet the
            // capacity is 8: the map is sized by blue slots, not by node indices.
            g.addRedNode();  // red nodes do not grow a blue map
            nodes.push_back(g.addBlueNode());
            EXPECT_EQ(TypeParam::get(map[nodes.back()]), -1);
            map[nodes.back()] = TypeParam::make(100 + i);
            EXPECT_EQ(map.capacity(), expectedCapacity[i]) << "after blue node " << i + 1;
            for (int k = 0; k <= i; ++k)
                EXPECT_EQ(TypeParam::get(map[nodes[k]]), 100 + k) << "value of node " << k << " after growth";
        }
        // Erase the first, add a new blue node: it reuses the record and reads the default.
        g.eraseBlueNode(nodes[0]);
        const int reused = g.addBlueNode();
        EXPECT_EQ(reused, nodes[0]);
        EXPECT_EQ(TypeParam::get(map[reused]), -1);
        EXPECT_EQ(TypeParam::get(map[nodes[1]]), 101);

        // After clear and one new node: the default.
        g.clear();
        const int fresh = g.addBlueNode();
        EXPECT_EQ(TypeParam::get(map[fresh]), -1);
        map[fresh] = TypeParam::make(7);
        EXPECT_EQ(TypeParam::get(map[fresh]), 7);
    }
    EXPECT_TRUE(Counted::live().empty());
    EXPECT_EQ(Counted::errors(), 0);
}

// A map made late has to size itself from the slots already handed out but fill in only the live
// ones. Three red slots round up to a capacity of 4, although one of them is free again.
TEST(GraphPropertyMap, MapOnPopulatedGraphHoldsDefaults)
{
    BipartiteGraph g;
    const int r0 = g.addRedNode();
    const int b = g.addBlueNode();
    const int r1 = g.addRedNode();
    const int r2 = g.addRedNode();
    g.addEdge(r0, b);
    g.addEdge(r1, b);
    g.eraseRedNode(r2);

    BipartiteGraph::RedNodeMap<Counted> red(g, Counted(5));
    BipartiteGraph::NodeMap<int> all(g, 9);
    BipartiteGraph::EdgeMap<double> edges(g, 0.5);
    BipartiteGraph::NodeMap<bool> flags(g, true);
    EXPECT_EQ(red.capacity(), 4);  // three red slots handed out
    EXPECT_EQ(red[r0].value, 5);
    EXPECT_EQ(red[r1].value, 5);
    // Two live red values plus the default copy, no value at the freed slot.
    EXPECT_EQ(Counted::live().size(), 3u);
    for (int n : {r0, b, r1}) {
        EXPECT_EQ(all[n], 9);
        EXPECT_TRUE(flags[n]);
    }
    EXPECT_EQ(edges[0], 0.5);
    EXPECT_EQ(edges[1], 0.5);
}

// Edge e1 is given 11, erased, and handed out again by the next addEdge. A value left in place
// would read 11 instead of -1, while 10 and 12 on either side must stay. Clearing the graph takes
// the capacity from 4 back to 0.
TEST(GraphPropertyMap, VectorStorageWritesDefaultOnErase)
{
    BipartiteGraph g;
    BipartiteGraph::EdgeMap<int> map(g, -1);
    const int r = g.addRedNode();
    const int b = g.addBlueNode();
    const int e0 = g.addEdge(r, b);
    const int e1 = g.addEdge(r, b);
    const int e2 = g.addEdge(r, b);
    EXPECT_EQ(map.capacity(), 4);
    map[e0] = 10;
    map[e1] = 11;
    map[e2] = 12;
    g.eraseEdge(e1);
    EXPECT_EQ(g.addEdge(r, b), e1);
    EXPECT_EQ(map[e1], -1);
    EXPECT_EQ(map[e0], 10);
    EXPECT_EQ(map[e2], 12);
    g.clear();
    EXPECT_EQ(map.capacity(), 0);
}

TEST(GraphPropertyMap, DestroyedMapDetachesAndOthersKeepTheirPlace)
{
    BipartiteGraph g;
    BipartiteGraph::BlueNodeMap<int> first(g, 1);
    auto middle = std::make_unique<BipartiteGraph::BlueNodeMap<Counted>>(g, Counted(2));
    BipartiteGraph::BlueNodeMap<bool> last(g, true);
    ASSERT_EQ(g.blueNodeObservers().size(), 3u);
    middle.reset();
    ASSERT_EQ(g.blueNodeObservers().size(), 2u);
    // Observers keep their order of registration when one in the middle leaves. The casts are
    // there because the list holds base class pointers.
    EXPECT_EQ(g.blueNodeObservers()[0], static_cast<BipartiteGraph::BlueNodeObserver*>(&first));
    EXPECT_EQ(g.blueNodeObservers()[1], static_cast<BipartiteGraph::BlueNodeObserver*>(&last));
    EXPECT_TRUE(Counted::live().empty());
    // Later changes reach the remaining maps only.
    const int b = g.addBlueNode();
    EXPECT_EQ(first[b], 1);
    EXPECT_TRUE(last[b]);
    EXPECT_TRUE(Counted::live().empty());
}

// Every value is released exactly once: on erase, clear, growth and destruction.
TEST(GraphPropertyMap, CountingValuesAreReleasedOnce)
{
    {
        BipartiteGraph g;
        BipartiteGraph::NodeMap<Counted> nodeMap(g, Counted(1));
        BipartiteGraph::RedNodeMap<Counted> redMap(g, Counted(2));
        BipartiteGraph::EdgeMap<Counted> edgeMap(g, Counted(3));
        // Expects one live value for each slot in use. A red node counts twice, because nodeMap
        // and redMap each hold a value for it, and the 3 stands for the default copy in each map.
        // After the growth loop that makes 18 nodes + 9 reds + 17 edges + 3 = 47.
        auto expectLive = [&](const char* step) {
            int nodes = 0, reds = 0, edges = 0;
            for (int n = g.firstNode(); n != -1; n = g.nextNode(n))
                ++nodes;
            for (int n = g.firstRedNode(); n != -1; n = g.nextOfColour(n))
                ++reds;
            for (int e = g.firstEdge(); e != -1; e = g.nextEdge(e))
                ++edges;
            EXPECT_EQ(Counted::live().size(), static_cast<std::size_t>(nodes + reds + edges + 3)) << step;
            EXPECT_EQ(Counted::errors(), 0) << step;
        };
        std::vector<int> reds, blues;
        for (int i = 0; i < 9; ++i) {  // grows every map several times
            reds.push_back(g.addRedNode());
            blues.push_back(g.addBlueNode());
            g.addEdge(reds.back(), blues.back());
            if (i > 0)
                g.addEdge(reds.back(), blues[i - 1]);
        }
        expectLive("after growth");
        g.eraseEdge(0);
        g.eraseEdge(3);
        expectLive("after edge erase");
        for (int h = g.firstArc(reds[4]); h != -1;) {
            // The next arc is read first, because the erase frees the record of h. An edge has two
            // half-edges, so h / 2 is its index.
            const int next = g.nextArc(h);
            g.eraseEdge(h / 2);
            h = next;
        }
        // Two edge values went in the loop above and the node takes one from nodeMap and one from
        // redMap, so the count falls from 45 to 41.
        g.eraseRedNode(reds[4]);
        expectLive("after node erase");
        g.clear();
        expectLive("after clear");
        const int r = g.addRedNode();
        g.addEdge(r, g.addBlueNode());
        expectLive("after reuse");
    }
    EXPECT_TRUE(Counted::live().empty());
    EXPECT_EQ(Counted::errors(), 0);
}

TEST(GraphPropertyMap, SignedDescriptorValuesCloneAndReleaseOnce)
{
    ASSERT_EQ(g_descriptorsAlive, 0);
    {
        BipartiteGraph g;
        BipartiteGraph::RedNodeMap<SignedDescriptor> map(g, SignedDescriptor());
        std::vector<int> reds;
        for (int i = 0; i < 5; ++i) {
            reds.push_back(g.addRedNode());
            // The cast gives both branches one type, as neither descriptor class derives from the
            // other. The map slot takes ownership of d in reset: nothing here deletes it, yet the
            // count must return to 0.
            Descriptor* d = (i % 2) ? static_cast<Descriptor*>(new Counting4) : new Counting3;
            *d->at(0) = static_cast<std::uint8_t>(i);
            map[reds.back()].reset(d, static_cast<std::int8_t>(i % 2 ? -1 : 1));
        }
        // Growth from 4 to 8 copied (cloned) and released every descriptor.
        EXPECT_EQ(g_descriptorsAlive, 5);
        for (int i = 0; i < 5; ++i) {
            ASSERT_NE(map[reds[i]].descriptor, nullptr);
            EXPECT_EQ(map[reds[i]].descriptor->getType(), i % 2 ? 4 : 3);
            EXPECT_EQ(*map[reds[i]].descriptor->at(0), i);
            EXPECT_EQ(map[reds[i]].sign, i % 2 ? -1 : 1);
        }
        // A copy holds a clone, not the same object.
        SignedDescriptor copy(map[reds[1]]);
        EXPECT_NE(copy.descriptor, map[reds[1]].descriptor);
        EXPECT_EQ(g_descriptorsAlive, 6);
        // Assignment releases the clone it held and makes a new one, so the count stays at 6 while
        // the type goes from 4 to 3.
        copy = map[reds[2]];
        EXPECT_EQ(copy.descriptor->getType(), 3);
        EXPECT_EQ(g_descriptorsAlive, 6);

        g.eraseRedNode(reds[0]);
        EXPECT_EQ(g_descriptorsAlive, 5);
        EXPECT_EQ(g.addRedNode(), reds[0]);
        EXPECT_EQ(map[reds[0]].descriptor, nullptr);
        EXPECT_EQ(map[reds[0]].sign, 0);
        g.clear();
        EXPECT_EQ(g_descriptorsAlive, 1);  // the copy
        const int r = g.addRedNode();
        map[r].reset(new Counting4, 1);
        EXPECT_EQ(g_descriptorsAlive, 2);
    }
    EXPECT_EQ(g_descriptorsAlive, 0);

    // A null descriptor is fine to destroy; a held one goes exactly once.
    { SignedDescriptor empty; }
    { SignedDescriptor held(new Counting3, 1); EXPECT_EQ(g_descriptorsAlive, 1); }
    EXPECT_EQ(g_descriptorsAlive, 0);
}

// Twenty blue nodes and edges take their maps through capacities 1 to 32. The newest element is
// checked after each add, so each new buffer is looked at.
TEST(GraphPropertyMap, MatrixValuesAreAligned)
{
    BipartiteGraph g;
    BipartiteGraph::BlueNodeMap<Eigen::Matrix4d> poses(g, Eigen::Matrix4d::Identity());
    BipartiteGraph::EdgeMap<Eigen::Vector2d> points(g, Eigen::Vector2d::Zero());
    BipartiteGraph::RedNodeMap<Eigen::Matrix3d> blocks(g, Eigen::Matrix3d::Zero());
    const int r = g.addRedNode();
    for (int i = 0; i < 20; ++i) {
        const int b = g.addBlueNode();
        const int e = g.addEdge(r, b);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(&poses[b]) % 16, 0u);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(&points[e]) % 16, 0u);
        EXPECT_TRUE(poses[b].isIdentity());
    }
    // Asked of the first slot only: a Matrix3d has 72 bytes, so the next slot would lie 8 bytes
    // past a multiple of 16.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(&blocks[r]) % 16, 0u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(&poses.defaultValue()) % 16, 0u);
}
