/*
 * Checks when a surface hides a point from the camera: the ray runs from the camera origin to the
 * point, and a triangle hit before its end makes the point invisible. A hand-made wall gives
 * results that can be worked out on paper, for single points, for runs sampled at a stride and for
 * a model that cannot be intersected. Random meshes are then compared with a plain loop over their
 * triangles. The tester holds models and pose as state, so both are set before the first query,
 * and removing a model changes the next answer.
 */
#include "Tracking/EdgeBased/Visibility/RayIntersection.h"
#include "Tracking/EdgeBased/Visibility/VisibilityTester.h"

#include "Common/System/Logging.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace trelvo::tracking;
using namespace trelvo::tracking::scene;
using trelvo::IntrusivePointer;
using trelvo::math::FMatrix;
using V = Eigen::Vector3f;

namespace {

// Takes a flat index list, three indices per triangle. The buffer's bounding box is computed
// first, then that of the mesh wrapped around it.
IntrusivePointer<TriangleMesh> meshOf(std::vector<V> vertices, std::vector<uint32_t> indices) {
    IntrusivePointer<MeshBuffer3D> buffer(new MeshBuffer3D(std::move(vertices), std::move(indices)));
    buffer->recalculateBoundingBox();
    IntrusivePointer<TriangleMesh> mesh(new TriangleMesh(buffer));
    mesh->recalculateBoundingBox();
    return mesh;
}

// Camera at (0, 0, 10); a wall at z = 5 covering x in [-1, 1].
struct Wall {
    IntrusivePointer<IModel> model;
    VisibilityTester tester;

    Wall() {
        IntrusivePointer<TriangleModel> m(new TriangleModel());
        // The temporary returned by meshOf lives until the end of this statement, so the mesh
        // stays alive while the second pointer, made from the raw address, takes its own
        // reference.
        m->setMesh(IntrusivePointer<IMesh>(meshOf({V(-1, -10, 5), V(1, -10, 5), V(1, 10, 5), V(-1, 10, 5)},
                                                  {0, 1, 2, 0, 2, 3})
                                               .get()));
        model = m;
        tester.addSurfaceModel(model);
        FMatrix rotation(3, 3), cameraToModel(4, 4);
        rotation.setDiagonal(1.f);
        cameraToModel.setDiagonal(1.f);
        // Element 11 of a row-major 4 x 4 matrix is row 2, column 3, the z translation: 2 * 4 + 3
        // = 11.
        cameraToModel.data[11] = 10.f;
        tester.setPose(rotation, cameraToModel);
    }
};

TEST(VisibilityTester, OccludedOnlyBeforeThePoint) {
    Wall w;
    EXPECT_EQ(10.f, w.tester.getOrigin()[2]);
    // Along the ray t is 0 at the camera and 1 at the point. For behind, the wall is met at t = 5
    // / 10 = 0.5; for inFront at 5 / 3, past the point; for aside the ray is at x = 1.5 when it
    // reaches z = 5, beside the wall.
    const float behind[3] = {0, 0, 0}, inFront[3] = {0, 0, 7}, aside[3] = {3, 0, 0};
    EXPECT_FALSE(w.tester.isVisible(behind));
    EXPECT_TRUE(w.tester.isVisible(inFront));
    EXPECT_TRUE(w.tester.isVisible(aside));
    // A hit exactly at the point (t = 1) does not occlude; at t = 0.9 it does.
    const float onWall[3] = {0, 0, 5};
    EXPECT_TRUE(w.tester.isVisible(onWall));
    const float justBehind[3] = {0, 0, 10.f - 5.f / 0.9f};
    EXPECT_FALSE(w.tester.isVisible(justBehind));
    // The tolerance scales t before the comparison with 1: 0.9 * 1.5 = 1.35 is no longer below 1,
    // so the same point counts as visible.
    w.tester.setTolerance(1.5f);
    EXPECT_TRUE(w.tester.isVisible(justBehind));
}

TEST(VisibilityTester, RunTestsInterpolateBetweenStrides) {
    Wall w;
    // Points along x at z = 0: the wall hides |x| <= 2.
    std::vector<float> pts;
    const float xs[] = {-6.f, -5.f, -4.5f, -1.f, 0.f, 1.f, 4.5f, 5.f, 6.f};
    for (float x : xs) {
        pts.push_back(x);
        pts.push_back(0.f);
        pts.push_back(0.f);
    }
    const int n = 9;
    // Tested are the indices 0, stride, 2 * stride and so on, plus the last point. The others copy
    // the nearer tested neighbour, and a tie goes to the earlier one: with stride 4, index 2
    // copies 0 and index 6 copies 4. Stride 20 therefore reports even the hidden middle points as
    // visible.
    struct Case {
        int stride;
        int tests;
        std::vector<int32_t> states;
    } cases[] = {
        {1, 9, {1, 1, 1, 0, 0, 0, 1, 1, 1}},
        {4, 3, {1, 1, 1, 0, 0, 0, 0, 1, 1}},   // 0, 4, 8 tested
        {20, 2, {1, 1, 1, 1, 1, 1, 1, 1, 1}},  // 0 and 8
        {3, 4, {1, 1, 0, 0, 0, 1, 1, 1, 1}},   // 0, 3, 6, 8
    };
    for (const Case& c : cases) {
        // The start value -1 is no valid state, so an entry the run leaves unwritten fails the
        // comparison.
        std::vector<int32_t> states(size_t(n), -1);
        int32_t tests = 0;
        std::vector<float> p2(2 * size_t(n), 0.f);
        std::vector<std::pair<const float*, VisibilityTester::EVISIBILITY_STATE>> out;
        const int32_t visible =
            w.tester.testRunWithStates(pts.data(), p2.data(), n, c.stride, states.data(), &tests, &out);
        EXPECT_EQ(c.tests, tests) << c.stride;
        EXPECT_EQ(c.states, states) << c.stride;
        int expectedVisible = 0;
        // States are 0 or 1, so their sum is the number of visible points that the run returns.
        for (int32_t s : c.states) expectedVisible += s;
        EXPECT_EQ(expectedVisible, visible);
        ASSERT_EQ(size_t(n), out.size());
        int tested = 0;
        for (int i = 0; i < n; ++i) {
            // Each output entry points into p2, two floats per point and in input order, which
            // lets a caller match a state to its image point.
            EXPECT_EQ(&p2[2 * size_t(i)], out[size_t(i)].first);
            const auto k = out[size_t(i)].second;
            // Interpolated states have their own enum values, so counting the two plain ones gives
            // the tests really made.
            if (k == VisibilityTester::EVS_VISIBLE || k == VisibilityTester::EVS_INVISIBLE) ++tested;
            EXPECT_EQ(states[size_t(i)] == 1,
                      k == VisibilityTester::EVS_VISIBLE || k == VisibilityTester::EVS_VISIBLE_INTERPOLATED);
        }
        EXPECT_EQ(c.tests, tested);
    }
    std::vector<int32_t> one(1, -1);
    int32_t tests = 0;
    // In a run of one point the first and the last point are the same, and it is tested once, not
    // twice.
    EXPECT_EQ(1, w.tester.testRun(pts.data(), 1, 5, one.data(), &tests));
    EXPECT_EQ(1, tests);
}

class OtherModel : public IModel {
public:
    EModelType getType() const override { return EModelType(7); }
};

TEST(VisibilityTester, NonIntersectableModelsTakeNoPart) {
    trelvo::setGlobalLogLevel(1);
    Wall w;
    IntrusivePointer<IModel> other(new OtherModel());
    testing::internal::CaptureStderr();
    w.tester.addSurfaceModel(other);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos,
              err.find("ERROR: ERROR: VisibilityTester::addSurfaceModel(): Attempt to add a non-intersectable surface "
                       "model."));
    // The refused model is still registered and counted, but it is left out of the intersectable
    // ones and so hides nothing.
    EXPECT_EQ(2u, w.tester.getModelCount());
    EXPECT_EQ(1u, w.tester.getIntersectableCount());
    const float behind[3] = {0, 0, 0};
    EXPECT_FALSE(w.tester.isVisible(behind));
    EXPECT_TRUE(w.tester.removeSurfaceModel(w.model));
    // A second removal of the same model reports false instead of failing. With the wall gone, the
    // point behind it becomes visible.
    EXPECT_FALSE(w.tester.removeSurfaceModel(w.model));
    EXPECT_TRUE(w.tester.isVisible(behind));
}

// Random meshes, triangle and octree models: the same decisions as testing
// every triangle.
TEST(VisibilityTester, AgreesWithBruteForceOnRandomMeshes) {
    // The fixed seed repeats the same meshes and points in each run.
    std::mt19937 rng(23);
    std::uniform_real_distribution<float> u(-1.f, 1.f), s(0.05f, 0.4f);
    for (int m = 0; m < 3; ++m) {
        std::vector<V> v;
        std::vector<uint32_t> idx;
        for (int i = 0; i < 200; ++i) {
            const V c(u(rng), u(rng), u(rng));
            for (int k = 0; k < 3; ++k) {
                // Triangles share no vertices; each has three corners scattered around its own
                // centre c, at most 0.4 away per axis.
                v.push_back(c + s(rng) * V(u(rng), u(rng), u(rng)));
                idx.push_back(uint32_t(v.size() - 1));
            }
        }
        IntrusivePointer<TriangleMesh> mesh = meshOf(v, idx);
        IntrusivePointer<TriangleModel> tri(new TriangleModel());
        tri->setMesh(IntrusivePointer<IMesh>(mesh.get()));
        IntrusivePointer<OctreeModel> oct(new OctreeModel(20));
        ASSERT_TRUE(oct->setMesh(IntrusivePointer<IMesh>(mesh.get())));
        VisibilityTester a, b;
        a.addSurfaceModel(IntrusivePointer<IModel>(tri.get()));
        b.addSurfaceModel(IntrusivePointer<IModel>(oct.get()));
        FMatrix rotation(3, 3), cameraToModel(4, 4);
        rotation.setDiagonal(1.f);
        cameraToModel.setDiagonal(1.f);
        // Corners stay within 1.4 per axis, less than 2.5 from the origin, so an eye at distance 4
        // is outside the mesh.
        const V eye = V(u(rng), u(rng), u(rng)).normalized() * 4.f;
        for (int i = 0; i < 3; ++i) cameraToModel.data[4 * i + 3] = eye[i];
        a.setPose(rotation, cameraToModel);
        b.setPose(rotation, cameraToModel);
        int occluded = 0;
        for (int k = 0; k < 300; ++k) {
            const float p[3] = {1.2f * u(rng), 1.2f * u(rng), 1.2f * u(rng)};
            // The direction is left unnormalised so that t = 1 falls exactly on the point.
            const V d = V(p[0], p[1], p[2]) - eye;
            bool expected = true;
            for (size_t t = 0; t + 2 < idx.size(); t += 3) {
                const float h = rayTriangleIntersection(eye, d, v[idx[t]], v[idx[t + 1]], v[idx[t + 2]], 0);
                // Hits at or behind the eye are dropped, and the factor just above 1 keeps a
                // surface through the point itself from hiding it.
                if (h > 1e-9f && h * 1.00001f < 1.f) expected = false;
            }
            if (!expected) ++occluded;
            EXPECT_EQ(expected, a.isVisible(p));
            EXPECT_EQ(expected, b.isVisible(p));
        }
        // Without enough hidden points, two testers that call everything visible would agree as
        // well.
        EXPECT_GT(occluded, 30);
    }
}

}  // namespace
