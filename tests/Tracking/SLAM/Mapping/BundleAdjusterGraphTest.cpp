/*
 * Checks that the bundle adjuster's per-item working values stay attached to the right frame,
 * reference or observation while the graph underneath changes. SceneMap fills a graph, forEachMap
 * visits the adjuster's maps, and small templates choose the items, the marker and the default
 * test for each map from its types. The first test marks every value, removes items, grows the
 * graph and then compares survivors with newcomers. The second counts the graph's observers
 * before, during and after the adjuster graph's lifetime.
 */
#include "Tracking/SLAM/Mapping/BundleAdjusterGraph.h"
#include "tests/support/SyntheticScene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <type_traits>
#include <vector>

using trelvo::BipartiteGraph;
using trelvo::MobileCamera;
using trelvo::tracking::BundleAdjuster;
using trelvo::tracking::ObservationGraph;
namespace ti = trelvo::internal;

namespace {

// Multi-view maps from the shared synthetic scene generator: the scene's
// points become references, its true pose and perturbed copies of it become
// keyframes, and every point a keyframe sees is observed at its projection.
struct SceneMap {
    // Can be called again on the same graph. Each call adds its own references and frames and
    // observes no references of an earlier call.
    static void grow(ObservationGraph& g, int frames, int points, int seed)
    {
        trelvo::testsupport::SceneOptions options;
        options.numPoints = points;
        const trelvo::testsupport::SyntheticScene scene = trelvo::testsupport::makeScene(seed, options);
        std::vector<int> references;
        for (int i = 0; i < scene.size(); ++i)
            references.push_back(g.addReference(&scene.model[3 * static_cast<std::size_t>(i)]));
        std::mt19937 rng(static_cast<unsigned>(seed));
        for (int k = 0; k < frames; ++k) {
            float pose[16];
            if (k == 0)
                std::copy(scene.pose, scene.pose + 16, pose);
            else
                trelvo::testsupport::perturbPose(rng, scene.pose, 0.05f * k, 0.1f * k, pose);
            // Row-major model-to-camera becomes the graph's column-major pose.
            const Eigen::Matrix4d graphPose =
                Eigen::Map<const Eigen::Matrix<float, 4, 4, Eigen::RowMajor>>(pose).cast<double>();
            // The timestamps start at 100 times the seed: seed 1 with 6 frames gives 100 to 105,
            // seed 2 starts at 200.
            const int f = g.addFrameWithPose(graphPose, scene.camera, seed * 100.0 + k);
            for (std::size_t i = 0; i < references.size(); ++i) {
                float xy[2];
                // Leaves out about a third of the pairs so that the graph is not complete: point 0
                // is skipped in frames 0 and 3 but may be observed in 1 and 2. The level cycles
                // through 0 to 3.
                if (trelvo::testsupport::projectNormalized(pose, &scene.model[3 * i], xy) && (i + k) % 3 != 0)
                    g.addObservation(f, references[i], xy, k % 4);
            }
        }
    }
};

// A value that differs from the default and, except for bool, from one k to the next. Callers pass
// item + 1, because item 0 would otherwise be marked with 0, the default itself.
template <class V>
V marker(int k)
{
    if constexpr (std::is_same<V, bool>::value)
        return true;
    else if constexpr (std::is_arithmetic<V>::value)
        return static_cast<V>(k);
    else
        return V::Constant(static_cast<double>(k));
}

// The default is false, 0 or an all-zero matrix, depending on the value type.
template <class V>
bool isDefault(const V& v)
{
    if constexpr (std::is_arithmetic<V>::value)
        return v == V(0);
    else
        return v.isZero();
}

// The second parameter carries no data. Its type selects the overload, which lets generic code
// list the items a map is keyed by.
std::vector<int> itemsOf(const BipartiteGraph& g, ti::BipartiteGraphBlueNode)
{
    std::vector<int> out;
    for (int n = g.firstBlueNode(); n != -1; n = g.nextOfColour(n))
        out.push_back(n);
    return out;
}
std::vector<int> itemsOf(const BipartiteGraph& g, ti::BipartiteGraphRedNode)
{
    std::vector<int> out;
    for (int n = g.firstRedNode(); n != -1; n = g.nextOfColour(n))
        out.push_back(n);
    return out;
}
std::vector<int> itemsOf(const BipartiteGraph& g, ti::BipartiteGraphEdge)
{
    std::vector<int> out;
    for (int e = g.firstEdge(); e != -1; e = g.nextEdge(e))
        out.push_back(e);
    return out;
}

// Place of an item's value within its map's storage. Edges use their own index; nodes go through
// slot(), handled by the template below, which loses to this overload for edges.
int positionOf(const BipartiteGraph&, ti::BipartiteGraphEdge, int item)
{
    return item;
}
template <class Kind>
int positionOf(const BipartiteGraph& g, Kind, int item)
{
    return g.slot(item);
}

// Calls f on each of the 26 maps in their order.
template <class F>
void forEachMap(BundleAdjuster::Graph::Maps& m, F f)
{
    f(m.singular);
    f(m.currentPose);
    f(m.currentPoint);
    f(m.candidatePose);
    f(m.candidatePoint);
    f(m.measurement);
    f(m.cameraPoint);
    f(m.projection);
    f(m.residual);
    f(m.depthResidual);
    f(m.squaredError);
    f(m.squaredDepthError);
    f(m.robustWeight);
    f(m.depthRobustWeight);
    f(m.weightedResidual);
    f(m.weightedDepthResidual);
    f(m.poseGradient);
    f(m.pointGradient);
    f(m.poseBlock);
    f(m.pointBlock);
    f(m.pointBlockInverse);
    f(m.coupling);
    f(m.scaledCoupling);
    f(m.freeFrameIndex);
    f(m.poseStep);
    f(m.pointStep);
}

// operator[] returns a reference, so decay is needed to get the plain value type that marker and
// isDefault are specialised on.
template <class Map>
using ValueOf = std::decay_t<decltype(std::declval<Map&>()[0])>;
template <class Map>
using KindOf = typename Map::Kind;

}  // namespace

TEST(BundleAdjusterGraph, MapsFollowTheWrappedGraph)
{
    ObservationGraph g;
    SceneMap::grow(g, 6, 40, 1);
    // Every edge consists of two half-edge records, so half the record count is the number of
    // edges. Half-edges 14 and 15, for example, belong to edge 7.
    ASSERT_GT(g.graph().halfEdgeRecordCount() / 2, 50);
    BundleAdjuster::Graph ba(g);
    EXPECT_EQ(ba.iterationCount, 0);
    EXPECT_EQ(ba.tryCount, 0);
    EXPECT_EQ(ba.acceptedStepCount, 0);
    EXPECT_EQ(&ba.observationGraph(), &g);

    int mapCount = 0;
    // Built on a populated graph: the default everywhere; then mark every value.
    forEachMap(ba.work(), [&](auto& map) {
        using Map = std::decay_t<decltype(map)>;
        using V = ValueOf<Map>;
        // Besides the total, this number identifies the map in the failure messages.
        ++mapCount;
        for (int item : itemsOf(g.graph(), KindOf<Map>())) {
            // Each value is checked before it is overwritten, so one pass covers both the initial
            // state and the marking.
            EXPECT_TRUE(isDefault(map[item])) << "map " << mapCount;
            map[item] = marker<V>(item + 1);
        }
    });
    EXPECT_EQ(mapCount, 26);
    // The fixed flags cover nodes of both colours and are not among the maps visited above, so
    // they are checked separately.
    for (int n = g.graph().firstNode(); n != -1; n = g.graph().nextNode(n))
        EXPECT_FALSE(ba.fixed()[n]);

    // Change the graph after construction: remove some items, then grow it far
    // enough that every map reallocates.
    std::set<int> removedFrames, removedPoints, removedEdges;
    int k = 0;
    // Picks the third frame and, in the next loop, every fifth reference starting with the first.
    // They are collected before anything is removed, so the walks do not step through deleted
    // items.
    for (int f = g.firstFrame(); f != -1; f = g.nextFrame(f))
        if (k++ == 2)
            removedFrames.insert(f);
    k = 0;
    for (int r = g.firstReference(); r != -1; r = g.nextReference(r))
        if (k++ % 5 == 0)
            removedPoints.insert(r);
    for (int f : removedFrames) {
        for (int h = g.firstObservationOf(f); h != -1; h = g.nextObservationOf(h))
            removedEdges.insert(h / 2);
        g.removeFrame(f);
    }
    for (int r : removedPoints) {
        for (int h = g.firstObservationOf(r); h != -1; h = g.nextObservationOf(h))
            removedEdges.insert(h / 2);
        g.removeReference(r);
    }
    const int someFrame = g.firstFrame();
    const int dropped = g.firstObservationOf(someFrame);
    removedEdges.insert(dropped / 2);
    // Drops one observation whose frame and reference both stay, a case that the removals above do
    // not cover.
    g.removeObservation(dropped);

    // Taken after the removals and before the growth. Later an index missing here is either new or
    // a reused one, and both must start from the default.
    std::set<int> survivors[3];  // frames, points, edges that lived all along
    for (int f = g.firstFrame(); f != -1; f = g.nextFrame(f))
        survivors[0].insert(f);
    for (int r = g.firstReference(); r != -1; r = g.nextReference(r))
        survivors[1].insert(r);
    for (int e = g.graph().firstEdge(); e != -1; e = g.graph().nextEdge(e))
        survivors[2].insert(e);
    // Far more than the first 6 frames and 40 points, so the maps cannot keep their initial size.
    SceneMap::grow(g, 20, 120, 2);
    // One of the 6 frames was removed, so 5 + 20 = 25 are expected.
    ASSERT_GT(g.getNumberOfFrames(), 20);

    mapCount = 0;
    forEachMap(ba.work(), [&](auto& map) {
        using Map = std::decay_t<decltype(map)>;
        using V = ValueOf<Map>;
        using Kind = KindOf<Map>;
        ++mapCount;
        // A map is keyed by frames, references or edges, and its kind decides which set of
        // survivors applies.
        const std::set<int>& kept = std::is_same<Kind, ti::BipartiteGraphBlueNode>::value  ? survivors[0]
                                    : std::is_same<Kind, ti::BipartiteGraphRedNode>::value ? survivors[1]
                                                                                            : survivors[2];
        const std::vector<int> items = itemsOf(g.graph(), Kind());
        EXPECT_GE(map.capacity(), static_cast<int>(items.size()));
        for (int item : items) {
            // Survivors must keep their mark through the reallocation. Any other item must read as
            // default, even where its index once held the mark of a removed one.
            if (kept.count(item))
                EXPECT_TRUE(map[item] == marker<V>(item + 1)) << "map " << mapCount << " kept item " << item;
            else
                EXPECT_TRUE(isDefault(map[item])) << "map " << mapCount << " new or reused item " << item;
            if constexpr (trelvo::GraphValueNeedsAlignment<V>::value) {
                const auto address = reinterpret_cast<std::uintptr_t>(&map[item]);
                // Tests the start of the storage through an element. A 24-byte value at position 1
                // lies at offset 24, so its address must leave 8 when divided by 16, just as the
                // offset does.
                const std::size_t offset = static_cast<std::size_t>(positionOf(g.graph(), Kind(), item)) * sizeof(V);
                EXPECT_EQ(address % 16, offset % 16) << "map " << mapCount << " storage is 16-byte aligned";
                // With a size that is a multiple of 16, every offset is too, so each element must
                // itself be aligned.
                if (sizeof(V) % 16 == 0) {
                    EXPECT_EQ(address % 16, 0u) << "map " << mapCount;
                }
            }
        }
    });
    // Reused records were among the removed ones.
    EXPECT_TRUE(g.isValidFrameIndex(*removedFrames.begin()));

    // Every flag is raised first, otherwise the reset would have nothing to undo.
    for (int n = g.graph().firstNode(); n != -1; n = g.graph().nextNode(n))
        ba.fixed()[n] = true;
    ba.resetFixedFlags();
    for (int n = g.graph().firstNode(); n != -1; n = g.graph().nextNode(n))
        EXPECT_FALSE(ba.fixed()[n]) << n;

    // A cleared graph leaves every map empty but attached.
    g.clear();
    // The new items take early positions that held marks before the clear, so a value left behind
    // would show up here.
    SceneMap::grow(g, 2, 10, 3);
    forEachMap(ba.work(), [&](auto& map) {
        using Map = std::decay_t<decltype(map)>;
        for (int item : itemsOf(g.graph(), KindOf<Map>()))
            EXPECT_TRUE(isDefault(map[item]));
    });
}

TEST(BundleAdjusterGraph, DestroyedBeforeItsGraphDetachesEveryMap)
{
    ObservationGraph g;
    // The graph may already have observers of its own, so their number is the baseline and not
    // zero.
    const std::size_t observers = g.graph().blueNodeObservers().size() + g.graph().redNodeObservers().size() +
                                  g.graph().edgeObservers().size() + g.graph().nodeObservers().size();
    {
        BundleAdjuster::Graph ba(g);
        const std::size_t attached = g.graph().blueNodeObservers().size() + g.graph().redNodeObservers().size() +
                                     g.graph().edgeObservers().size() + g.graph().nodeObservers().size();
        // 26 value maps plus the map of fixed flags.
        EXPECT_EQ(attached, observers + 27);
    }
    // The adjuster graph is gone at this point, and the count must be back at the baseline.
    EXPECT_EQ(g.graph().blueNodeObservers().size() + g.graph().redNodeObservers().size() +
                  g.graph().edgeObservers().size() + g.graph().nodeObservers().size(),
              observers);
    // Adding frames, references and observations notifies observers of each kind, so one left
    // registered would be called after its destruction.
    SceneMap::grow(g, 3, 10, 4);  // no dangling observer is told
    EXPECT_EQ(g.getNumberOfFrames(), 3);
}
