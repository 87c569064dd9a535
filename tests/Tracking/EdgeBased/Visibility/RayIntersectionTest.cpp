/*
 * Compares ray queries on a plain triangle list and on an octree with a brute-force loop over the
 * same mesh, using random rays from fixed seeds. Two queries are covered: counting hits with the
 * nearest distance, and deciding whether something lies within a limit along the ray. Distances
 * are ray parameters, measured in lengths of the unnormalised direction, so 1 means the ray's
 * target. Smaller cases with hand-placed geometry pin down culling, the box test, the model type
 * helpers and the projection of image features onto a mesh.
 */
#include "Tracking/EdgeBased/Visibility/RayIntersection.h"

#include "Common/System/Logging.h"
#include "Common/Camera/MobileCamera.h"
#include "Tracking/Features/FeatureContainer.h"
#include "tests/support/SyntheticScene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace trelvo::tracking::scene;
using trelvo::IntrusivePointer;
using V = Eigen::Vector3f;

namespace {

// Both bounding boxes are brought up to date here, the buffer's before the mesh's, so the tests
// receive a mesh that is ready to query.
IntrusivePointer<TriangleMesh> meshOf(std::vector<V> vertices, std::vector<uint32_t> indices) {
    IntrusivePointer<MeshBuffer3D> buffer(new MeshBuffer3D(std::move(vertices), std::move(indices)));
    buffer->recalculateBoundingBox();
    IntrusivePointer<TriangleMesh> mesh(new TriangleMesh(buffer));
    mesh->recalculateBoundingBox();
    return mesh;
}

// Builds separate triangles that share no vertices. Centres lie in [-1, 1] per axis and corners at
// most 0.4 away, so coordinates stay within 1.4. The order in which C++ evaluates the random
// arguments is unspecified, so one seed may give different meshes on different compilers; tests
// should compare against bruteForce rather than stored results.
IntrusivePointer<TriangleMesh> randomMesh(std::mt19937& rng, int triangles) {
    std::uniform_real_distribution<float> u(-1.f, 1.f), s(0.05f, 0.4f);
    std::vector<V> v;
    std::vector<uint32_t> idx;
    for (int i = 0; i < triangles; ++i) {
        const V c(u(rng), u(rng), u(rng));
        for (int k = 0; k < 3; ++k) {
            v.push_back(c + s(rng) * V(u(rng), u(rng), u(rng)));
            idx.push_back(uint32_t(v.size() - 1));
        }
    }
    return meshOf(v, idx);
}

// With no hit, nearest stays FLT_MAX, so comparing it with a limit of at most 1 gives "not
// occluded" without a special case.
struct Brute {
    int hits = 0;
    float nearest = FLT_MAX;
};

// Reference result: tests the triangles of the first mesh buffer one by one, with no early exit.
Brute bruteForce(const TriangleMesh& mesh, const Ray3& ray, int32_t cull) {
    Brute b;
    const auto& buffer = *mesh.getMeshBuffer(0);
    const auto& vs = buffer.getVertexArray();
    const auto& is = buffer.getIndexArray();
    for (size_t i = 0; i + 2 < is.size(); i += 3) {
        const float t = rayTriangleIntersection(ray.origin, ray.direction, vs[is[i]], vs[is[i + 1]], vs[is[i + 2]], cull);
        // Results at or below this threshold do not count, which drops triangles behind the origin
        // or touching it.
        if (t > 1e-9f) {
            ++b.hits;
            b.nearest = std::min(b.nearest, t);
        }
    }
    return b;
}

// Rays from outside the unit cube through it, their targets beyond it.
Ray3 randomRay(std::mt19937& rng) {
    std::uniform_real_distribution<float> u(-1.f, 1.f);
    V origin(u(rng), u(rng), u(rng));
    // At radius 3 the origin is outside every random mesh, whose corners reach at most 1.4 *
    // sqrt(3), about 2.42, from the centre.
    origin = origin.normalized() * 3.f;
    const V through(0.8f * u(rng), 0.8f * u(rng), 0.8f * u(rng));
    // The factor 3 places the point aimed at at parameter 1/3, so limits drawn from 0..1 fall
    // before, inside and behind the mesh.
    return Ray3(origin, 3.f * (through - origin));
}

TEST(RayIntersection, TriangleAndOctreeModelsAgreeWithBruteForce) {
    std::mt19937 rng(17);
    for (int m = 0; m < 4; ++m) {
        IntrusivePointer<TriangleMesh> mesh = randomMesh(rng, 300);
        IntrusivePointer<TriangleModel> triangles(new TriangleModel());
        // The reference count lives in the mesh itself, so a second pointer built from the raw one
        // shares ownership with the first.
        triangles->setMesh(IntrusivePointer<IMesh>(mesh.get()));
        IntrusivePointer<OctreeModel> octree(new OctreeModel(30));
        ASSERT_TRUE(octree->setMesh(IntrusivePointer<IMesh>(mesh.get())));
        // The tree must really have split; with a single node the octree run would exercise no
        // traversal.
        ASSERT_GT(octree->getOctree()->getNodeCount(), 1u);
        int hitRays = 0, occludedRays = 0;
        for (int r = 0; r < 300; ++r) {
            const Ray3 ray = randomRay(rng);
            for (int32_t cull : {0, 1}) {
                const Brute expected = bruteForce(*mesh, ray, cull);
                IntersectWithRay a(ray, cull), b(ray, cull);
                triangles->intersect(a);
                octree->intersect(b);
                EXPECT_EQ(expected.hits, a.hitCount);
                EXPECT_EQ(expected.hits, b.hitCount);
                // Exact equality is intended: the models must produce the same float as the
                // reference, not merely a close one.
                EXPECT_EQ(expected.nearest, a.nearestDistance);
                EXPECT_EQ(expected.nearest, b.nearestDistance);
                if (expected.hits) ++hitRays;
                // Occlusion up to a random parameter, on both models.
                const float limit = std::uniform_real_distribution<float>(0.f, 1.f)(rng);
                OcclusionTestWithRay oa(ray, cull, limit), ob(ray, cull, limit);
                triangles->intersect(oa);
                octree->intersect(ob);
                const bool occluded = expected.nearest <= limit;
                EXPECT_EQ(occluded, oa.isOccluded);
                EXPECT_EQ(occluded, ob.isOccluded);
                if (occluded) ++occludedRays;
                // The nearest parameter is compared only when nothing lies within the limit; for
                // an occluded ray just the decision is checked. A ray that hits nothing must
                // report FLT_MAX.
                if (!occluded) {
                    EXPECT_EQ(expected.nearest, oa.nearestParameter);
                    EXPECT_EQ(expected.nearest, ob.nearestParameter);
                }
            }
        }
        // Guards against a test that passes because its rays miss: 600 queries per mesh must give
        // over 100 hits and over 20 occlusions.
        EXPECT_GT(hitRays, 100);
        EXPECT_GT(occludedRays, 20);
    }
}

TEST(RayIntersection, OctreeOcclusionMatchesBruteForceOnLargeAndDegenerateMeshes) {
    std::mt19937 rng(23);
    // A large soup, and one with 3000 copies of a triangle among a few others
    // (no split separates them).
    IntrusivePointer<TriangleMesh> large = randomMesh(rng, 20000);
    std::vector<V> v = {V(-0.5f, -0.5f, 0.f), V(0.5f, -0.5f, 0.f), V(0.f, 0.5f, 0.f)};
    std::vector<uint32_t> idx;
    // The copies repeat the same three indices, so the triangles are identical and share their
    // vertices.
    for (int i = 0; i < 3000; ++i) idx.insert(idx.end(), {0, 1, 2});
    IntrusivePointer<TriangleMesh> soup = randomMesh(rng, 50);
    const MeshBuffer3D& extra = *soup->getMeshBuffer(0);
    for (uint32_t i = 0; i < extra.getVertexCount(); ++i) v.push_back(extra.getVertices()[i]);
    // The three vertices of the repeated triangle come first, so the appended indices move up by
    // 3: index 0 of the soup becomes 3.
    for (uint32_t i = 0; i < extra.getIndexCount(); ++i) idx.push_back(3 + extra.getIndices()[i]);
    IntrusivePointer<TriangleMesh> degenerate = meshOf(v, idx);
    for (const IntrusivePointer<TriangleMesh>& mesh : {large, degenerate}) {
        IntrusivePointer<OctreeModel> octree(new OctreeModel(30));
        ASSERT_TRUE(octree->setMesh(IntrusivePointer<IMesh>(mesh.get())));
        int occluded = 0;
        for (int r = 0; r < 400; ++r) {
            const Ray3 ray = randomRay(rng);
            // Odd rays cull, even rays do not, which covers both modes without doubling the
            // queries.
            const int32_t cull = r % 2;
            const Brute expected = bruteForce(*mesh, ray, cull);
            const float limit = std::uniform_real_distribution<float>(0.f, 1.f)(rng);
            const bool hidden = expected.nearest <= limit;
            OcclusionTestWithRay full(ray, cull, limit), decision(ray, cull, limit);
            // This query asks only for yes or no. When nothing is within the limit its
            // nearestParameter must stay FLT_MAX, while the full query still reports the nearest
            // hit beyond it.
            decision.wantsNearestBeyondLimit = false;
            octree->intersect(full);
            octree->intersect(decision);
            EXPECT_EQ(hidden, full.isOccluded) << r;
            EXPECT_EQ(hidden, decision.isOccluded) << r;
            if (!hidden) {
                EXPECT_EQ(expected.nearest, full.nearestParameter) << r;
                EXPECT_EQ(FLT_MAX, decision.nearestParameter) << r;
            } else {
                // Any occluder within the limit settles the decision, so the value found need not
                // be the nearest one.
                EXPECT_LE(decision.nearestParameter, limit) << r;
            }
            occluded += hidden ? 1 : 0;
        }
        EXPECT_GT(occluded, 40);
    }
}

TEST(RayIntersection, StackedBehindAndCulledTriangles) {
    // Two triangles in z = 0 and z = -1, facing +z (counter-clockwise from +z).
    IntrusivePointer<TriangleMesh> mesh = meshOf({V(-1, -1, 0), V(1, -1, 0), V(0, 1, 0), V(-1, -1, -1), V(1, -1, -1),
                                                  V(0, 1, -1)},
                                                 {0, 1, 2, 3, 4, 5});
    IntrusivePointer<TriangleModel> model(new TriangleModel());
    model->setMesh(IntrusivePointer<IMesh>(mesh.get()));
    // From z = 1 looking down, the triangles are met at parameters 1 and 2.
    IntersectWithRay down(V(0, 0, 1), V(0, 0, -1), 0);
    model->intersect(down);
    EXPECT_EQ(2, down.hitCount);
    EXPECT_FLOAT_EQ(1.f, down.nearestDistance);
    // From between the two: the one behind the origin does not count.
    IntersectWithRay between(V(0, 0, -0.5f), V(0, 0, -1), 0);
    model->intersect(between);
    EXPECT_EQ(1, between.hitCount);
    EXPECT_FLOAT_EQ(0.5f, between.nearestDistance);
    // Looking from below at their back sides.
    IntersectWithRay up(V(0, 0, -3), V(0, 0, 1), 1);
    model->intersect(up);
    EXPECT_EQ(0, up.hitCount);
    IntersectWithRay upNoCull(V(0, 0, -3), V(0, 0, 1), 0x100);  // only the low byte counts
    model->intersect(upNoCull);
    EXPECT_EQ(2, upNoCull.hitCount);
    // An occluder beyond the limit is recorded but does not occlude.
    OcclusionTestWithRay o(Ray3(V(0, 0, 1), V(0, 0, -1)), 0, 0.5f);
    model->intersect(o);
    EXPECT_FALSE(o.isOccluded);
    EXPECT_FLOAT_EQ(1.f, o.nearestParameter);
}

TEST(RayIntersection, BoxSlabTest) {
    const BoundingBox box(V(-1, -1, -1), V(1, 1, 1));
    float entry, exit;
    // x = -3 + 4t reaches -1 at t = 0.5 and 1 at t = 1.
    EXPECT_TRUE(rayIntersectsBox(box, Ray3(V(-3, 0, 0), V(4, 0, 0)), entry, exit));
    EXPECT_FLOAT_EQ(0.5f, entry);
    EXPECT_FLOAT_EQ(1.f, exit);
    // Target short of the box.
    EXPECT_FALSE(rayIntersectsBox(box, Ray3(V(-3, 0, 0), V(1, 0, 0))));
    // Zero direction components follow IEEE infinities.
    EXPECT_TRUE(rayIntersectsBox(box, Ray3(V(0, 0, -5), V(0, 0, 10))));
    // Here x stays at 2: -3 / 0 and -1 / 0 are both minus infinity, so the x slab is left before
    // the ray starts and the result is a miss.
    EXPECT_FALSE(rayIntersectsBox(box, Ray3(V(2, 0, -5), V(0, 0, 10))));
    // A box behind the origin still counts as met.
    EXPECT_TRUE(rayIntersectsBox(box, Ray3(V(3, 0, 0), V(1, 0, 0))));
}

// Reports a type value that the helpers do not know, to reach their error path; the 2 reappears in
// the expected messages.
class OtherModel : public IModel {
public:
    EModelType getType() const override { return EModelType(2); }
};

TEST(RayIntersection, ModelTypeHelpers) {
    trelvo::setGlobalLogLevel(1);
    IntrusivePointer<IModel> triangles(new TriangleModel());
    IntrusivePointer<IModel> octree(new OctreeModel(10));
    IntrusivePointer<IModel> other(new OtherModel());
    EXPECT_TRUE(isIntersectable(triangles));
    EXPECT_TRUE(isIntersectable(octree));
    EXPECT_NE(nullptr, getAsIntersectable(triangles));
    EXPECT_NE(nullptr, getAsIntersectable(octree));
    // Capture starts after the calls with known types, so the text checked below comes from the
    // two failing calls.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(isIntersectable(other));
    EXPECT_EQ(nullptr, getAsIntersectable(other));
    const std::string err = testing::internal::GetCapturedStderr();
    // The doubled prefix belongs to the expected text; changing how messages are prefixed breaks
    // these checks.
    EXPECT_NE(std::string::npos,
              err.find("ERROR: ERROR: IIntersectable::isIntersectable(EModelType): Unknown model type (2)."));
    EXPECT_NE(std::string::npos,
              err.find("ERROR: ERROR: IIntersectable::getAsIntersectable(IModel): Unknown model type (2)."));
}

TEST(RayIntersection, ProjectsFeaturesOntoTheMesh) {
    // A large square at model z = 0; the camera 4 units in front, looking at it.
    IntrusivePointer<TriangleMesh> mesh =
        meshOf({V(-5, -5, 0), V(5, -5, 0), V(5, 5, 0), V(-5, 5, 0)}, {0, 1, 2, 0, 2, 3});
    trelvo::MobileCamera camera = trelvo::testsupport::makeTestCamera();
    // Row-major 4x4 matrix from model to camera coordinates. The -4 puts the square at camera z =
    // -4, in front of a camera looking along -z.
    const float pose[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, -4, 0, 0, 0, 1};
    camera.setPose(pose);
    trelvo::tracking::UniqueFeatureContainer<trelvo::tracking::Feature3D> features(3, 10);
    auto a = features.add();
    a->second.x = 419.5f;  // normalised (-0.2, ...): model x = 0.8
    a->second.y = 239.5f;
    auto b = features.add();
    b->second.x = 100.f;
    b->second.y = 100.f;
    EXPECT_FALSE(mesh->projectFeaturesOntoMesh(camera, nullptr));
    ASSERT_TRUE(mesh->projectFeaturesOntoMesh(camera, &features));
    // The feature's position is replaced in place: pixel coordinates go in, model coordinates come
    // out. A normalised offset of 0.2 at distance 4 gives 0.8.
    EXPECT_NEAR(0.8f, a->second.x, 1e-5f);
    EXPECT_NEAR(0.f, a->second.y, 1e-5f);
    EXPECT_NEAR(0.f, a->second.z, 1e-5f);
    // A camera turned away: no ray meets the mesh, positions stay.
    const float away[16] = {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 4, 0, 0, 0, 1};
    camera.setPose(away);
    // The first projection overwrote this feature with model coordinates, so pixel input is set
    // again. The 7 in z would reveal an unwanted write.
    b->second.x = 100.f;
    b->second.y = 100.f;
    b->second.z = 7.f;
    // The call still succeeds when no ray meets the mesh; success does not mean that any feature
    // moved.
    ASSERT_TRUE(mesh->projectFeaturesOntoMesh(camera, &features));
    EXPECT_EQ(100.f, b->second.x);
    EXPECT_EQ(100.f, b->second.y);
    EXPECT_EQ(7.f, b->second.z);
}

}  // namespace
