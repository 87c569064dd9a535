/*
 * Tests the scene geometry from the bottom up: boxes, vertex and index buffers, meshes, the octree
 * built over them, and finally triangle clipping and projection. Small helpers build buffers and
 * meshes with their boxes calculated, since the octree model takes its box from the mesh it
 * receives. Octree tests hand such a mesh to setMesh() and then walk the finished tree to check
 * that no triangle was lost or stored twice. A recording intersector notes which buffers, nodes
 * and boxes a walk reaches and can be set to stop it. The clipping and projection tests compare
 * against values that can be worked out by hand.
 */
#include "Tracking/EdgeBased/Model/SceneModel.h"
#include "Tracking/EdgeBased/Visibility/TriangleClipping.h"

#include "Common/System/Logging.h"
#include "Common/Camera/MobileCamera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace trelvo::tracking::scene;
using trelvo::IntrusivePointer;
using V = Eigen::Vector3f;

namespace {

// Takes both arrays by value and moves them in, so a caller can pass temporaries or keep its own
// copies. The box is calculated explicitly, because a buffer can otherwise still report the
// default box from -1 to 1.
IntrusivePointer<MeshBuffer3D> makeBuffer(std::vector<V> vertices, std::vector<uint32_t> indices) {
    IntrusivePointer<MeshBuffer3D> buffer(new MeshBuffer3D(std::move(vertices), std::move(indices)));
    buffer->recalculateBoundingBox();
    return buffer;
}

// Expects a buffer whose box is already calculated, as makeBuffer returns it, and then brings the
// box of the mesh up to date.
IntrusivePointer<TriangleMesh> makeMesh(const IntrusivePointer<MeshBuffer3D>& buffer) {
    IntrusivePointer<TriangleMesh> mesh(new TriangleMesh(buffer));
    mesh->recalculateBoundingBox();
    return mesh;
}

// A grid of small separate triangles in the cube [0, n)^3, one per cell.
void addTriangleGrid(int n, std::vector<V>& vertices, std::vector<uint32_t>& indices) {
    for (int x = 0; x < n; ++x)
        for (int y = 0; y < n; ++y)
            for (int z = 0; z < n; ++z) {
                // Taken before the three vertices are added, so it is the index of the first one;
                // the second triangle gets 3, 4, 5. No vertices are shared. A grid with n = 2 has
                // 8 triangles and 24 indices, n = 10 has 1000 and 3000.
                const uint32_t base = static_cast<uint32_t>(vertices.size());
                vertices.emplace_back(x + 0.1f, y + 0.1f, z + 0.1f);
                vertices.emplace_back(x + 0.5f, y + 0.1f, z + 0.1f);
                vertices.emplace_back(x + 0.1f, y + 0.5f, z + 0.5f);
                indices.insert(indices.end(), {base, base + 1, base + 2});
            }
}

// Totals over a subtree. They start at zero and collect() only adds to them, so each tree needs a
// fresh object.
struct TreeStats {
    uint32_t nodes = 0;
    uint32_t indices = 0;
    uint32_t maxDepth = 0;
};

// Visits the node and then its existing children. A triangle is stored in one node only, so the
// summed index count has to match the input; a higher sum would show duplicates, a lower one
// losses.
void collect(const OctreeNode& node, TreeStats& stats) {
    ++stats.nodes;
    stats.indices += node.getIndexCount();
    if (node.getDepth() > stats.maxDepth) stats.maxDepth = node.getDepth();
    for (int i = 0; i < 8; ++i)
        if (node.getChild(i)) collect(*node.getChild(i), stats);
}

// Records the walk and answers as configured.
class RecordingIntersector : public IIntersector {
public:
    // The buffer is recorded before the answer is worked out, so the one that gets false is
    // counted too. With falseAtBuffer = 2 the sizes are 1 and then 2, and the second call answers
    // false; 0 never matches, because the size is at least 1 here.
    bool visitMeshBuffer(MeshBuffer3D& buffer) override {
        visitedBuffers.push_back(&buffer);
        return visitedBuffers.size() != falseAtBuffer;
    }
    bool visitOctreeNode(OctreeNode& node) override {
        visitedNodes.push_back(&node);
        return true;
    }
    bool intersectsBox(const BoundingBox&) override {
        ++boxTests;
        return acceptBoxes;
    }
    // The default of 1000 is far above the number of buffers in these tests, so a walk ends early
    // only where a test lowers it.
    bool isFinished() override { return visitedBuffers.size() >= finishedAfter; }

    std::vector<MeshBuffer3D*> visitedBuffers;
    std::vector<OctreeNode*> visitedNodes;
    size_t falseAtBuffer = 0;  // 1-based; 0 never
    size_t finishedAfter = 1000;
    bool acceptBoxes = true;
    int boxTests = 0;
};

// A mesh of several buffers.
class MultiBufferMesh : public TriangleMesh {
public:
    // The base class accepts one buffer, so the first goes through its constructor and the rest
    // are added to the inherited list. An empty vector passes a null pointer, which leaves the
    // mesh without buffers.
    MultiBufferMesh(const std::vector<IntrusivePointer<MeshBuffer3D>>& buffers, int vertexType = 0)
        : TriangleMesh(buffers.empty() ? IntrusivePointer<MeshBuffer3D>() : buffers[0]), type(vertexType) {
        for (size_t i = 1; i < buffers.size(); ++i) meshBuffers.push_back(buffers[i]);
    }
    // Goes past TriangleMesh, which hands over only its first buffer, to the base walk over all of
    // them.
    bool intersect(IIntersector& intersector) override { return IMesh::intersect(intersector); }
    // A type other than 0 lets a test present vertices that the octree model refuses.
    int getVertexType() const override { return type; }
    int type;
};

}  // namespace

TEST(BoundingBoxTest, DefaultCornersAndContainment) {
    // A box built without corners is not empty: it spans -1 to 1 on each axis.
    BoundingBox def;
    EXPECT_EQ(def.minCorner, V(-1, -1, -1));
    EXPECT_EQ(def.maxCorner, V(1, 1, 1));

    const BoundingBox box(V(0, 0, 0), V(2, 4, 6));
    // The order follows from the index: 4 selects the upper x, 2 the upper z and 1 the upper y.
    // Corner 6 = 4 + 2 is therefore (2, 0, 6).
    const V expected[8] = {V(0, 0, 0), V(0, 4, 0), V(0, 0, 6), V(0, 4, 6),
                           V(2, 0, 0), V(2, 4, 0), V(2, 0, 6), V(2, 4, 6)};
    const auto corners = box.getCorners();
    for (int i = 0; i < 8; ++i) EXPECT_EQ(corners[i], expected[i]) << "corner " << i;

    struct Case {
        V p;
        bool inside;
    } cases[] = {{V(0, 0, 0), true},   {V(2, 4, 6), true},  {V(1, 2, 3), true},  {V(-1e-6f, 1, 1), false},
                 {V(1, 4.001f, 1), false}, {V(1, 1, 6.5f), false}, {V(NAN, 1, 1), false}};
    // Both limits belong to the box, with no tolerance: -1e-6 is already outside. Comparisons with
    // NaN are false, and such a point has to count as outside.
    for (const Case& c : cases) EXPECT_EQ(box.containsPoint(c.p), c.inside) << c.p.transpose();
}

TEST(BoundingBoxTest, GrowAndEmptiness) {
    BoundingBox box(V(1, 1, 1), V(1, 1, 1));
    EXPECT_TRUE(box.isEmpty());
    // An extent of about 5e-7 on one axis is still treated as empty, so the check has a tolerance.
    box.addInternalPoint(V(1, 1, 1 + 5e-7f));
    EXPECT_TRUE(box.isEmpty());
    box.addInternalPoint(V(-2, 3, 1));
    // The z extent is still tiny here, so one or two axes with a real extent are enough; a flat
    // box is not empty.
    EXPECT_FALSE(box.isEmpty());
    EXPECT_EQ(box.minCorner, V(-2, 1, 1));
    EXPECT_EQ(box.maxCorner, V(1, 3, 1 + 5e-7f));
}

TEST(MeshBufferTest, BoxRecalculationAndAppend) {
    MeshBuffer3D buffer;
    EXPECT_EQ(buffer.getBoundingBox(), BoundingBox());
    EXPECT_EQ(buffer.getExtension(), nullptr);
    // Without vertices the box collapses to the origin instead of keeping the default. That
    // matters for the appends below: they extend the existing box, and starting from -1 to 1 would
    // leave -1 in the result.
    buffer.recalculateBoundingBox();
    EXPECT_EQ(buffer.getBoundingBox(), BoundingBox(V::Zero(), V::Zero()));

    const V first[3] = {V(0, 0, 0), V(1, 0, 0), V(0, 1, 0)};
    const uint32_t tri[3] = {0, 1, 2};
    buffer.append(first, 3, tri, 3);
    const std::vector<V> second = {V(5, 5, 5), V(6, 5, 5), V(5, 6, -3)};
    // Indices are relative to the appended vertices, so they are shifted by the 3 already present:
    // 2, 1, 0 becomes 5, 4, 3.
    buffer.append(second, std::vector<uint32_t>{2, 1, 0});
    ASSERT_EQ(buffer.getVertexCount(), 6u);
    ASSERT_EQ(buffer.getIndexCount(), 6u);
    const std::vector<uint32_t> expectedIndices = {0, 1, 2, 5, 4, 3};
    EXPECT_EQ(buffer.getIndexArray(), expectedIndices);
    // Appending extends the box it had.
    EXPECT_EQ(buffer.getBoundingBox(), BoundingBox(V(0, 0, -3), V(6, 6, 5)));
    // Recalculating from the vertices must give the same box as growing it step by step.
    buffer.recalculateBoundingBox();
    EXPECT_EQ(buffer.getBoundingBox(), BoundingBox(V(0, 0, -3), V(6, 6, 5)));

    // The buffer's own storage: nothing happens.
    buffer.append(buffer);
    // Pointers to the start of its own arrays count as the buffer itself, even with smaller
    // counts, here 2 of 6 vertices and 3 of 6 indices.
    buffer.append(buffer.getVertices(), 2, buffer.getIndices(), 3);
    EXPECT_EQ(buffer.getVertexCount(), 6u);
    EXPECT_EQ(buffer.getIndexCount(), 6u);

    // A part of its own storage is copied before the storage grows.
    buffer.append(buffer.getVertices() + 3, 3, buffer.getIndices() + 3, 3);
    ASSERT_EQ(buffer.getVertexCount(), 9u);
    EXPECT_EQ(buffer.getVertices()[6], V(5, 5, 5));
    // Vertices 3 to 5 were copied to places 6 to 8. The indices are merely shifted by the old
    // vertex count of 6, so the copied 5, 4, 3 becomes 11, 10, 9.
    EXPECT_EQ(buffer.getVertices()[8], V(5, 6, -3));
    EXPECT_EQ(std::vector<uint32_t>(buffer.getIndices() + 6, buffer.getIndices() + 9),
              (std::vector<uint32_t>{11, 10, 9}));

    MeshBuffer3D other;
    // The same data through the overload that takes an untyped vertex pointer.
    other.append(static_cast<const void*>(first), 3, tri, 3);
    buffer.append(other);
    EXPECT_EQ(buffer.getVertexCount(), 12u);
    // The appended indices 0, 1, 2 are shifted by the 9 vertices already present, so the last one
    // is 11.
    EXPECT_EQ(buffer.getIndices()[buffer.getIndexCount() - 1], 11u);
}

TEST(TriangleMeshTest, BoundingBoxOverBuffers) {
    // The braces matter: with parentheses this would declare a function instead of an object. A
    // null buffer is not stored, which is why the count is 0.
    TriangleMesh empty{IntrusivePointer<MeshBuffer3D>()};
    EXPECT_EQ(empty.getMeshBufferCount(), 0u);
    EXPECT_EQ(empty.getBoundingBox(), BoundingBox());
    empty.recalculateBoundingBox();
    EXPECT_EQ(empty.getBoundingBox(), BoundingBox(V::Zero(), V::Zero()));
    // An index past the end gives a null pointer.
    EXPECT_FALSE(empty.getMeshBuffer(0));

    auto a = makeBuffer({V(0, 0, 0), V(1, 1, 1)}, {0, 1, 0});
    auto b = makeBuffer({V(-2, 0.5f, 0), V(0, 0.5f, 7)}, {0, 1, 1});
    MultiBufferMesh mesh({a, b});
    mesh.recalculateBoundingBox();
    // Union of (0, 0, 0)-(1, 1, 1) and (-2, 0.5, 0)-(0, 0.5, 7), taken axis by axis.
    EXPECT_EQ(mesh.getBoundingBox(), BoundingBox(V(-2, 0, 0), V(1, 1, 7)));
    EXPECT_EQ(mesh.getMeshBufferCount(), 2u);
    EXPECT_EQ(mesh.getMeshBuffer(1), b);
    EXPECT_EQ(a->getReferenceCount(), 2);  // the test's and the mesh's
}

// Two ways to end a walk early are told apart by the result: a false from the visitor is passed on
// to the caller, while a finished intersector ends the walk with true.
TEST(TriangleMeshTest, IntersectWalksBuffers) {
    auto a = makeBuffer({V(0, 0, 0)}, {0, 0, 0});
    auto b = makeBuffer({V(1, 0, 0)}, {0, 0, 0});
    auto c = makeBuffer({V(2, 0, 0)}, {0, 0, 0});
    struct Case {
        const char* name;
        size_t falseAt;
        size_t finishedAfter;
        bool result;
        // Includes the buffer at which the walk stopped.
        size_t visited;
    } cases[] = {
        {"all", 0, 1000, true, 3},
        {"false from the second stops", 2, 1000, false, 2},
        {"finished after the first stops", 0, 1, true, 1},
    };
    MultiBufferMesh mesh({a, b, c});
    for (const Case& k : cases) {
        RecordingIntersector rec;
        rec.falseAtBuffer = k.falseAt;
        rec.finishedAfter = k.finishedAfter;
        EXPECT_EQ(mesh.intersect(rec), k.result) << k.name;
        EXPECT_EQ(rec.visitedBuffers.size(), k.visited) << k.name;
    }
    // A triangle mesh hands over only its first buffer.
    TriangleMesh single(a);
    RecordingIntersector rec;
    rec.falseAtBuffer = 1;
    EXPECT_FALSE(single.intersect(rec));
    ASSERT_EQ(rec.visitedBuffers.size(), 1u);
    EXPECT_EQ(rec.visitedBuffers[0], a.get());

    TriangleModel model;
    EXPECT_EQ(model.getType(), TriangleModelType);
    // Used for both calls below. The first, on a model without a mesh, must record nothing, so the
    // single buffer seen afterwards comes from the second.
    RecordingIntersector none;
    EXPECT_TRUE(model.intersect(none));  // no mesh yet
    model.setMesh(IntrusivePointer<IMesh>(new TriangleMesh(b)));
    EXPECT_TRUE(model.intersect(none));
    ASSERT_EQ(none.visitedBuffers.size(), 1u);
    EXPECT_EQ(none.visitedBuffers[0], b.get());
}

// setMesh returns true only when an octree was built. A refusal can still change the model: a mesh
// without buffers is stored and its box taken over, but there is no tree.
TEST(OctreeModelTest, SetMeshRefusals) {
    OctreeModel model(256);
    EXPECT_EQ(model.getType(), OctreeModelType);
    EXPECT_EQ(model.getBoundingBox(), BoundingBox());
    EXPECT_FALSE(model.setMesh(IntrusivePointer<IMesh>()));
    EXPECT_FALSE(model.getMesh());

    // No buffers: the mesh and its box are kept, no octree.
    IntrusivePointer<TriangleMesh> noBuffers(new TriangleMesh(IntrusivePointer<MeshBuffer3D>()));
    // Set by hand and not recalculated, so finding these values in the model shows that the box
    // comes from the mesh itself.
    noBuffers->setBoundingBox(BoundingBox(V(1, 2, 3), V(4, 5, 6)));
    EXPECT_FALSE(model.setMesh(IntrusivePointer<IMesh>(noBuffers)));
    EXPECT_EQ(model.getMesh(), noBuffers);
    EXPECT_EQ(model.getBoundingBox(), BoundingBox(V(1, 2, 3), V(4, 5, 6)));
    EXPECT_FALSE(model.getOctree());

    auto buffer = makeBuffer({V(0, 0, 0), V(1, 0, 0), V(0, 1, 0)}, {0, 1, 2});
    IntrusivePointer<IMesh> otherType(new MultiBufferMesh({buffer}, 1));
    const int savedLevel = trelvo::getLogLevel();
    // There is no fixture here, so the level is raised for the message and put back by hand
    // afterwards.
    trelvo::setGlobalLogLevel(1);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(model.setMesh(otherType));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ERROR: ERROR: Unknown Vertex type to construct OctreeModel from.\n");
    trelvo::setGlobalLogLevel(savedLevel);
    EXPECT_FALSE(model.getOctree());

    // Buffers without vertices or without indices are skipped.
    auto noIndices = makeBuffer({V(0, 0, 0)}, {});
    auto noVertices = makeBuffer({}, {0, 0, 0});
    // The usable buffer sits between the two that are skipped, so neither a skipped first nor a
    // skipped last one may end the loop. One chunk results.
    IntrusivePointer<IMesh> mixed(new MultiBufferMesh({noIndices, buffer, noVertices}));
    EXPECT_TRUE(model.setMesh(mixed));
    ASSERT_EQ(model.getMeshChunks().size(), 1u);
    EXPECT_EQ(model.getMeshChunks()[0]->getVertexArray(), buffer->getVertexArray());
    EXPECT_EQ(model.getMeshChunks()[0]->getBoundingBox(), BoundingBox());  // a chunk keeps the default box
    ASSERT_TRUE(model.getOctree());
    EXPECT_EQ(model.getOctree()->getNodeCount(), 1u);

    model.clear();
    EXPECT_FALSE(model.getOctree());
    EXPECT_TRUE(model.getMeshChunks().empty());
}

// A node is divided only if it holds more indices than the limit and its box is not empty. 4 x 4 x
// 4 triangles are 192 indices, below 256; 10 x 10 x 10 are 3000 and split; 2 x 2 x 2 are 24, which
// splits at a limit of 3.
TEST(OctreeTest, SplittingRules) {
    struct Case {
        const char* name;
        int gridSize;        // cells per side of the triangle grid
        bool coincide;       // all vertices at one point
        int32_t minIndices;
        bool expectSplit;
    } cases[] = {
        {"256 indices or fewer stay one node", 4, false, 256, false},  // 64 triangles = 192 indices
        {"coincident vertices give an empty box", 10, true, 256, false},
        {"more indices split", 10, false, 256, true},
        {"small limit splits", 2, false, 3, true},
    };
    for (const Case& c : cases) {
        std::vector<V> vertices;
        std::vector<uint32_t> indices;
        addTriangleGrid(c.gridSize, vertices, indices);
        // The 3000 indices exceed the limit, but with all vertices at (3, 3, 3) the box has no
        // extent, and no division could separate the triangles.
        if (c.coincide)
            for (V& v : vertices) v = V(3, 3, 3);
        OctreeModel model(c.minIndices);
        ASSERT_TRUE(model.setMesh(IntrusivePointer<IMesh>(makeMesh(makeBuffer(vertices, indices))))) << c.name;
        const auto& tree = *model.getOctree();
        TreeStats stats;
        collect(*tree.getRoot(), stats);
        // The counter kept by the tree has to agree with the number of nodes reached from the
        // root.
        EXPECT_EQ(stats.nodes, tree.getNodeCount()) << c.name;
        EXPECT_EQ(stats.indices, indices.size()) << c.name;  // every triangle kept exactly once
        // Depth counts from 1 at the root, so its children have depth 2.
        EXPECT_EQ(tree.getRoot()->getDepth(), 1u) << c.name;
        EXPECT_EQ(!tree.getRoot()->isLeaf(), c.expectSplit) << c.name;
        EXPECT_EQ(stats.nodes > 1, c.expectSplit) << c.name;
    }
}

TEST(OctreeTest, TrianglePlacement) {
    // Root box (0,0,0)-(4,4,4) with centre (2,2,2); a limit of 3 lets one
    // triangle per node stay.
    std::vector<V> vertices = {
        V(0, 0, 0), V(4, 4, 4), V(0, 4, 0),              // spans the whole box: stays in the root
        V(0.5f, 0.5f, 0.5f), V(1, 0.5f, 0.5f), V(0.5f, 1, 0.5f),  // inside octant 0
        V(3, 3, 3), V(3.5f, 3, 3), V(3, 3.5f, 3),        // inside octant 7
        V(2, 0.5f, 0.5f), V(2, 1, 0.5f), V(2, 0.5f, 1),  // on the plane x = 2: octant 0 (not 4)
    };
    // 12 indices against a limit of 3 force the root to split.
    std::vector<uint32_t> indices = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    OctreeModel model(3);
    ASSERT_TRUE(model.setMesh(IntrusivePointer<IMesh>(makeMesh(makeBuffer(vertices, indices)))));
    const OctreeNode& root = *model.getOctree()->getRoot();
    EXPECT_EQ(root.getBoundingBox(), BoundingBox(V(0, 0, 0), V(4, 4, 4)));
    ASSERT_NE(root.getIndexData(), nullptr);
    // Entry 0 belongs to chunk 0, the only one here. The triangle across the whole box fits no
    // octant and stays in the root.
    EXPECT_EQ((*root.getIndexData())[0].indices, (std::vector<uint32_t>{0, 1, 2}));
    // Octants that receive no triangle get no node, so a walk has to check each child for null.
    for (int i = 1; i < 7; ++i) EXPECT_FALSE(root.getChild(i)) << i;
    ASSERT_TRUE(root.getChild(0));
    ASSERT_TRUE(root.getChild(7));
    const OctreeNode& low = *root.getChild(0);
    EXPECT_EQ(low.getDepth(), 2u);
    // Its box is recomputed from the triangles it received.
    EXPECT_EQ(low.getBoundingBox(), BoundingBox(V(0.5f, 0.5f, 0.5f), V(2, 1, 1)));
    TreeStats lowStats;
    collect(low, lowStats);
    // Two triangles went into octant 0. They are over the limit of 3 indices and may be spread
    // over deeper nodes, so the whole subtree is summed.
    EXPECT_EQ(lowStats.indices, 6u);
    EXPECT_EQ((*root.getChild(7)->getIndexData())[0].indices, (std::vector<uint32_t>{6, 7, 8}));
    // Nodes point to the chunk list of the tree and have no copy of it, so the tree must outlive
    // any use of its nodes.
    EXPECT_EQ(root.getChild(7)->getMeshChunks(), &model.getOctree()->getMeshChunks());
}

// Subdivision has to end even where halving a box makes no progress. Between neighbouring floats
// the middle rounds to one of the two ends, two corners near the float limit add up to infinity,
// and with NaN the comparisons fail.
TEST(OctreeTest, HostileCoordinatesAndIndicesTerminate) {
    const float big = 3.0e38f;
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        V a, b;  // each triangle has vertices a, b, b
    } cases[] = {
        {"coordinates near the float limit", V(big, big, big), V(3.4e38f, 3.4e38f, 3.4e38f)},
        {"infinite coordinate", V(0, 0, 0), V(inf, 1, 1)},
        {"neighbouring floats", V(1e30f, 0, 0), V(std::nextafter(1e30f, 2e30f), 0, 0)},
        {"not a number", V(NAN, 0, 0), V(1, 1, 1)},
    };
    for (const Case& c : cases) {
        std::vector<V> vertices;
        std::vector<uint32_t> indices;
        // 200 equal triangles are 600 indices. No division can separate them, so the count alone
        // would never drop to the limit of 3.
        for (uint32_t t = 0; t < 200; ++t) {
            vertices.push_back(c.a);
            vertices.push_back(c.b);
            indices.insert(indices.end(), {2 * t, 2 * t + 1, 2 * t + 1});
        }
        OctreeModel model(3);
        ASSERT_TRUE(model.setMesh(IntrusivePointer<IMesh>(makeMesh(makeBuffer(vertices, indices))))) << c.name;
        TreeStats stats;
        collect(*model.getOctree()->getRoot(), stats);
        EXPECT_EQ(stats.indices, indices.size()) << c.name;
        // An upper bound on the recursion, not an expected depth.
        EXPECT_LT(stats.maxDepth, 400u) << c.name;
    }

    // Triangles naming vertices the chunk does not have are left out.
    std::vector<uint32_t> bad = {0, 1, 2, 0, 1, 99, 2, 1};
    // The high limit keeps everything in the root, so its list shows exactly what was accepted.
    OctreeModel model(256);
    ASSERT_TRUE(model.setMesh(
        IntrusivePointer<IMesh>(makeMesh(makeBuffer({V(0, 0, 0), V(1, 0, 0), V(0, 1, 0)}, bad)))));
    EXPECT_EQ((*model.getOctree()->getRoot()->getIndexData())[0].indices, (std::vector<uint32_t>{0, 1, 2}));
}

TEST(OctreeTest, IntersectTestsTheRootBoxFirst) {
    std::vector<V> vertices;
    std::vector<uint32_t> indices;
    addTriangleGrid(2, vertices, indices);
    OctreeModel model(3);
    RecordingIntersector before;
    EXPECT_TRUE(model.intersect(before));  // no octree yet
    EXPECT_EQ(before.boxTests, 0);
    ASSERT_TRUE(model.setMesh(IntrusivePointer<IMesh>(makeMesh(makeBuffer(vertices, indices)))));

    RecordingIntersector miss;
    miss.acceptBoxes = false;
    // Missing the box is not a failure: the result is true after a single box test, and no node is
    // visited.
    EXPECT_TRUE(model.intersect(miss));
    EXPECT_EQ(miss.boxTests, 1);
    EXPECT_TRUE(miss.visitedNodes.empty());

    RecordingIntersector hit;
    EXPECT_TRUE(model.intersect(hit));
    // The tree has children, since 24 indices exceed the limit of 3, but only the root is handed
    // over. Going down into the children is left to the intersector.
    ASSERT_EQ(hit.visitedNodes.size(), 1u);
    EXPECT_EQ(hit.visitedNodes[0], model.getOctree()->getRoot().get());
}

// The part with z below -1 is kept; a vertex exactly at -1 counts as outside. From (0, 0, -2) to
// (2, 0, 0) the cut lies halfway, at (1, 0, -1). With one vertex inside, the cut points take the
// places of the outer vertices. With two inside, a four-sided rest remains and is returned as two
// triangles, 6 points.
TEST(TriangleClippingTest, ClipsAtDepth) {
    struct Case {
        const char* name;
        V a, b, c;
        std::vector<V> expected;
    } cases[] = {
        {"all inside", V(0, 0, -2), V(1, 0, -3), V(0, 1, -2), {V(0, 0, -2), V(1, 0, -3), V(0, 1, -2)}},
        {"none inside", V(0, 0, -1), V(1, 0, 0), V(0, 1, 2), {}},
        {"one inside", V(0, 0, -2), V(2, 0, 0), V(0, 4, 0), {V(0, 0, -2), V(1, 0, -1), V(0, 2, -1)}},
        {"one inside, the last", V(2, 0, 0), V(0, 4, 0), V(0, 0, -2), {V(1, 0, -1), V(0, 2, -1), V(0, 0, -2)}},
        {"two inside, c outside",
         V(0, 0, -2),
         V(2, 0, -2),
         V(0, 2, 0),
         {V(0, 0, -2), V(2, 0, -2), V(0, 1, -1), V(0, 1, -1), V(1, 1, -1), V(2, 0, -2)}},
        {"two inside, a outside",
         V(0, 2, 0),
         V(0, 0, -2),
         V(2, 0, -2),
         {V(0, 1, -1), V(0, 0, -2), V(2, 0, -2), V(0, 1, -1), V(1, 1, -1), V(2, 0, -2)}},
        {"two inside, b outside",
         V(0, 0, -2),
         V(0, 2, 0),
         V(2, 0, -2),
         {V(0, 0, -2), V(0, 1, -1), V(2, 0, -2), V(0, 1, -1), V(1, 1, -1), V(2, 0, -2)}},
    };
    for (Case& c : cases) {
        std::vector<V> out;
        // A fresh vector per case, so its size is the number of points this call produced.
        clipTriangleAtDepth(out, &c.a, &c.b, &c.c, -1.f);
        ASSERT_EQ(out.size(), c.expected.size()) << c.name;
        for (size_t i = 0; i < out.size(); ++i) EXPECT_TRUE(out[i].isApprox(c.expected[i])) << c.name << " " << i;
    }
}

TEST(TriangleClippingTest, ProjectionMatrix) {
    // Identity rotation, translation (1, 2, -10).
    const float pose[12] = {1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, -10};
    float P[12];
    buildProjectionMatrix(P, -300.f, -300.f, 160.f, 120.f, pose);
    // Camera matrix times pose. The last column mixes the translation with the image centre: -300
    // * 1 + 160 * -10 = -1900 and -300 * 2 + 120 * -10 = -1800.
    const float expected[12] = {-300, 0, 160, -300 - 1600, 0, -300, 120, -600 - 1200, 0, 0, 1, -10};
    for (int i = 0; i < 12; ++i) EXPECT_FLOAT_EQ(P[i], expected[i]) << i;
    // The camera's focal lengths are stored negated.
    trelvo::MobileCamera camera(300.f, 300.f, 160.f, 120.f, 320, 240);
    float fromCamera[12];
    buildProjectionMatrix(fromCamera, camera, pose);
    // Built with +300, the camera must still lead to the matrix made with -300 above.
    for (int i = 0; i < 12; ++i) EXPECT_FLOAT_EQ(fromCamera[i], expected[i]) << i;

    struct Case {
        V point;
        bool ok;
        float u, v;
    } cases[] = {
        {V(0, 0, 0), true, 160.f + 30.f, 120.f + 60.f},  // camera point (1, 2, -10)
        {V(0, 0, 10), false, 0, 0},                      // on the camera plane
        {V(0, 0, 20), false, 0, 0},                      // behind
        {V(0, 0, 10 - 2e-5f), true, 0, 0},
    };
    // The origin gives (-1900, -1800, -10), and dividing by the depth of -10 yields u = 190 and v
    // = 180. A point at z = 10 has depth 0 and is refused, as is one behind the camera; a depth of
    // about -2e-5 is still accepted.
    for (const Case& c : cases) {
        float u = 0, v = 0;
        EXPECT_EQ(projectPointWithMatrix(P, c.point, u, v), c.ok) << c.point.transpose();
        // An expected u of 0 means that only acceptance is checked: so close to the camera plane,
        // the division magnifies rounding too much for fixed values.
        if (c.ok && c.u != 0) {
            EXPECT_FLOAT_EQ(u, c.u);
            EXPECT_FLOAT_EQ(v, c.v);
        }
    }
}
