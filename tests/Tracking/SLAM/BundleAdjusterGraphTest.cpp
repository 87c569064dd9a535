/*
 * Checks that the value maps of the bundle adjuster stay in step with the observation graph they
 * are attached to while items are added, removed, reused and cleared. SyntheticScene fills the
 * graph, and forEachMap hands the maps to a generic lambda, where the value type and key kind of a
 * map choose its marker, default test and item list at compile time. The first test marks the
 * items, changes the graph and expects survivors to keep their marks while other items read as
 * default. The second compares the graph's observer counts before, during and after the life of a
 * BundleAdjuster::Graph.
 */
#include "Tracking/SLAM/BundleAdjusterGraph.h"

#include <Eigen/Geometry>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <set>
#include <type_traits>
#include <vector>

using trelvo::BipartiteGraph;
using trelvo::MobileCamera;
using trelvo::tracking::BundleAdjuster;
using trelvo::tracking::ObservationGraph;
namespace ti = trelvo::internal;

namespace {

// A small synthetic scene: keyframes on a circle looking at the origin, points
// in a box around it, an observation wherever a point lies in front of a
// camera and inside its field of view.
struct SyntheticScene {
    // Returns a world-to-camera pose. The rows of R are the camera axes in world coordinates, so
    // the translation -R * centre sends the centre to zero. For angle 0 the centre is (4, 0, 0),
    // and the world origin lands at (0, 0, -4), straight ahead of the camera.
    static Eigen::Matrix4d lookAtOrigin(double angle)
    {
        const Eigen::Vector3d centre(4 * std::cos(angle), 0.5 * std::sin(3 * angle), 4 * std::sin(angle));
        // The camera looks along its -z axis.
        const Eigen::Vector3d back = centre.normalized();
        // The centre keeps a horizontal distance of 4 from the Y axis, so back is not parallel to
        // UnitY and the cross product cannot vanish.
        const Eigen::Vector3d right = Eigen::Vector3d::UnitY().cross(back).normalized();
        const Eigen::Vector3d up = back.cross(right);
        Eigen::Matrix3d R;
        R.row(0) = right.transpose();
        R.row(1) = up.transpose();
        R.row(2) = back.transpose();
        Eigen::Matrix4d pose = Eigen::Matrix4d::Identity();
        pose.topLeftCorner<3, 3>() = R;
        pose.topRightCorner<3, 1>() = -R * centre;
        return pose;
    }

    // Projects p and tells whether it is visible. m is left untouched for a point that is not at
    // least 0.1 in front, but is written for one that merely falls outside the field of view, so
    // use it only after true.
    static bool measure(const Eigen::Matrix4d& pose, const Eigen::Vector3d& p, Eigen::Vector2d& m)
    {
        const Eigen::Vector3d c = pose.topLeftCorner<3, 3>() * p + pose.topRightCorner<3, 1>();
        if (c.z() > -0.1)
            return false;
        // z is negative in front of the camera, so dividing by it flips the signs: c = (1, 0, -4)
        // gives m = (-0.25, 0), which is inside the 0.6 limit.
        m = Eigen::Vector2d(c.x() / c.z(), c.y() / c.z());
        return std::abs(m.x()) < 0.6 && std::abs(m.y()) < 0.45;
    }

    // Adds frames and points to the graph and observes every visible pair.
    static void grow(ObservationGraph& g, int frames, int points, int seed)
    {
        MobileCamera camera;
        camera.setDefault();
        std::vector<int> newPoints;
        for (int i = 0; i < points; ++i) {
            // The seed shifts the sequence so that calls with different seeds place different
            // points; sines and cosines keep the coordinates within [-1, 1]. No random generator
            // is involved, so a run can be repeated exactly.
            const double t = seed * 7.31 + i * 1.618;
            newPoints.push_back(
                g.addReference(ObservationGraph::Position(std::sin(t * 3.1), std::cos(t * 1.7), std::sin(t * 0.7))));
        }
        for (int i = 0; i < frames; ++i) {
            const Eigen::Matrix4d pose = lookAtOrigin(0.4 * (seed * frames + i));
            const int f = g.addFrameWithPose(pose, camera, seed * 100.0 + i);
            // This walks all points in the graph, not just newPoints: new frames also observe
            // points of earlier calls, while older frames get no observations of new points.
            for (int r = g.firstReference(); r != -1; r = g.nextReference(r)) {
                Eigen::Vector2d m;
                if (measure(pose, g.getReferencePosition(r), m))
                    g.addObservation(f, r, m, i % 4);
            }
        }
    }
};

// A non-default value for any map type. Callers pass item + 1, because item 0 would otherwise be
// marked with the default. A bool has one non-default value, so bool maps cannot tell items apart.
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

// isZero() accepts Eigen's tiny default tolerance, which cannot hide a marker, since those start
// at 1.
template <class V>
bool isDefault(const V& v)
{
    if constexpr (std::is_arithmetic<V>::value)
        return v == V(0);
    else
        return v.isZero();
}

// The unnamed tag argument just selects the overload, so a lambda can list the right items from a
// map's Kind. The walk ends at -1.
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

// Position of an item's value inside its map: an edge uses its own index, a node its slot within
// its colour. For an edge tag this plain function wins over the template below.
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

// The subscript sits in decltype and is not evaluated, so the map may be empty.
template <class Map>
using ValueOf = std::decay_t<decltype(std::declval<Map&>()[0])>;
template <class Map>
using KindOf = typename Map::Kind;

}  // namespace

TEST(BundleAdjusterGraph, MapsFollowTheWrappedGraph)
{
    ObservationGraph g;
    SyntheticScene::grow(g, 6, 40, 1);
    // Half-edge records come in pairs, hence the division by two here and in h / 2 below, which
    // turns a half-edge into its edge index.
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
        ++mapCount;
        for (int item : itemsOf(g.graph(), KindOf<Map>())) {
            EXPECT_TRUE(isDefault(map[item])) << "map " << mapCount;
            map[item] = marker<V>(item + 1);
        }
    });
    EXPECT_EQ(mapCount, 26);
    // The fixed flags are indexed by nodes of both colours and are not among the maps forEachMap
    // visits, so they are checked separately.
    for (int n = g.graph().firstNode(); n != -1; n = g.graph().nextNode(n))
        EXPECT_FALSE(ba.fixed()[n]);

    // Change the graph after construction: remove some items, then grow it far
    // enough that every map reallocates.
    std::set<int> removedFrames, removedPoints, removedEdges;
    int k = 0;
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
    g.removeObservation(dropped);

    // Taken after the removals and before the growth: an index that the new items reuse is
    // therefore absent here and must read as default again.
    std::set<int> survivors[3];  // frames, points, edges that lived all along
    for (int f = g.firstFrame(); f != -1; f = g.nextFrame(f))
        survivors[0].insert(f);
    for (int r = g.firstReference(); r != -1; r = g.nextReference(r))
        survivors[1].insert(r);
    for (int e = g.graph().firstEdge(); e != -1; e = g.graph().nextEdge(e))
        survivors[2].insert(e);
    SyntheticScene::grow(g, 20, 120, 2);
    ASSERT_GT(g.getNumberOfFrames(), 20);

    mapCount = 0;
    forEachMap(ba.work(), [&](auto& map) {
        using Map = std::decay_t<decltype(map)>;
        using V = ValueOf<Map>;
        using Kind = KindOf<Map>;
        ++mapCount;
        const std::set<int>& kept = std::is_same<Kind, ti::BipartiteGraphBlueNode>::value  ? survivors[0]
                                    : std::is_same<Kind, ti::BipartiteGraphRedNode>::value ? survivors[1]
                                                                                            : survivors[2];
        const std::vector<int> items = itemsOf(g.graph(), Kind());
        EXPECT_GE(map.capacity(), static_cast<int>(items.size()));
        for (int item : items) {
            if (kept.count(item))
                EXPECT_TRUE(map[item] == marker<V>(item + 1)) << "map " << mapCount << " kept item " << item;
            else
                EXPECT_TRUE(isDefault(map[item])) << "map " << mapCount << " new or reused item " << item;
            // Comparing remainders checks where the storage starts even if the element size is no
            // multiple of 16. A 24-byte value at position 1 has offset 24, so its address must
            // leave remainder 8.
            if constexpr (trelvo::GraphValueNeedsAlignment<V>::value) {
                const auto address = reinterpret_cast<std::uintptr_t>(&map[item]);
                const std::size_t offset = static_cast<std::size_t>(positionOf(g.graph(), Kind(), item)) * sizeof(V);
                EXPECT_EQ(address % 16, offset % 16) << "map " << mapCount << " storage is 16-byte aligned";
                if (sizeof(V) % 16 == 0) {
                    EXPECT_EQ(address % 16, 0u) << "map " << mapCount;
                }
            }
        }
    });
    // Reused records were among the removed ones.
    EXPECT_TRUE(g.isValidFrameIndex(*removedFrames.begin()));

    // The flags were all false so far, so they are set first to make the reset observable.
    for (int n = g.graph().firstNode(); n != -1; n = g.graph().nextNode(n))
        ba.fixed()[n] = true;
    ba.resetFixedFlags();
    for (int n = g.graph().firstNode(); n != -1; n = g.graph().nextNode(n))
        EXPECT_FALSE(ba.fixed()[n]) << n;

    // A cleared graph leaves every map empty but attached.
    g.clear();
    SyntheticScene::grow(g, 2, 10, 3);
    forEachMap(ba.work(), [&](auto& map) {
        using Map = std::decay_t<decltype(map)>;
        for (int item : itemsOf(g.graph(), KindOf<Map>()))
            EXPECT_TRUE(isDefault(map[item]));
    });
}

TEST(BundleAdjusterGraph, DestroyedBeforeItsGraphDetachesEveryMap)
{
    ObservationGraph g;
    // Maps register in the list that fits their key, so the four lists are summed. The count
    // before construction is the reference, as the graph may have observers of its own.
    const std::size_t observers = g.graph().blueNodeObservers().size() + g.graph().redNodeObservers().size() +
                                  g.graph().edgeObservers().size() + g.graph().nodeObservers().size();
    {
        BundleAdjuster::Graph ba(g);
        const std::size_t attached = g.graph().blueNodeObservers().size() + g.graph().redNodeObservers().size() +
                                     g.graph().edgeObservers().size() + g.graph().nodeObservers().size();
        // The 26 maps of forEachMap plus the fixed flags make 27.
        EXPECT_EQ(attached, observers + 27);
    }
    EXPECT_EQ(g.graph().blueNodeObservers().size() + g.graph().redNodeObservers().size() +
                  g.graph().edgeObservers().size() + g.graph().nodeObservers().size(),
              observers);
    SyntheticScene::grow(g, 3, 10, 4);  // no dangling observer is told
    EXPECT_EQ(g.getNumberOfFrames(), 3);
}
