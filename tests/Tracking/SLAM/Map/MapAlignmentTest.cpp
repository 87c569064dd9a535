/*
 * Checks the chain that moves a map into an upright frame centred on its points. The features
 * become a point matrix, a plane is fitted to it, and planeAlignmentTransform turns plane and
 * centroid into a rotation and a translation. gravityAlignmentTransform may then correct that
 * pair, and transformFeatures applies it to the points and viewing directions. R and t are passed
 * on from step to step, so the order of the calls matters.
 */
#include "Tracking/SLAM/Map/MapAlignment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include <trelvo/Rotation.h>

using trelvo::Vector3d;
using trelvo::Vector4d;
using trelvo::math::FMatrix;
using namespace trelvo::tracking;

namespace {

// All points share one viewing direction, so a test can predict how it turns under a known
// rotation.
MapFeatures makeFeatures(const std::vector<Vector3d>& points, const Vector3d& direction = Vector3d(0.0f, 0.0f, 1.0f))
{
    MapFeatures features(3, static_cast<int>(points.size()));
    for (const Vector3d& p : points) {
        auto it = features.add();
        it->second.x = p.x;
        it->second.y = p.y;
        it->second.z = p.z;
        it->second.setNormal(direction);
    }
    return features;
}

FMatrix identity3()
{
    FMatrix R(3, 3);
    R.setDiagonal(1.0f);
    return R;
}

// Rotation only, without a translation. It is written out by hand so that the expected values do
// not depend on the functions under test.
Vector3d apply(const FMatrix& R, const Vector3d& p)
{
    return Vector3d(R(0, 0) * p.x + R(0, 1) * p.y + R(0, 2) * p.z, R(1, 0) * p.x + R(1, 1) * p.y + R(1, 2) * p.z,
                    R(2, 0) * p.x + R(2, 1) * p.y + R(2, 2) * p.z);
}

// Expands along the first row. For an orthogonal matrix +1 means a rotation and -1 a mirroring,
// which a check of lengths alone would miss.
float determinant(const FMatrix& R)
{
    return R(0, 0) * (R(1, 1) * R(2, 2) - R(1, 2) * R(2, 1)) - R(0, 1) * (R(1, 0) * R(2, 2) - R(1, 2) * R(2, 0)) +
           R(0, 2) * (R(1, 0) * R(2, 1) - R(1, 1) * R(2, 0));
}

TEST(MapAlignment, PointsOnAPlaneAlignToZZeroAroundTheirCentroid)
{
    // The fixed seed gives the same points on each run.
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-2.0f, 2.0f);
    std::vector<Vector3d> points;
    for (int i = 0; i < 40; ++i) {
        // The shift by 5 moves the centroid away from the origin, so a translation that is left
        // out shows up.
        const float x = u(rng) + 5.0f;
        const float y = u(rng);
        // The points satisfy y + z = 2. Scaled to a unit normal this is -0.7071 y - 0.7071 z +
        // 1.4142 = 0, the plane expected below. The expected signs matter: the negated values
        // describe the same plane but would fail.
        points.emplace_back(x, y, 2.0f - y);
    }
    MapFeatures features = makeFeatures(points);
    FMatrix matrix;
    buildHomogeneousPointMatrix(features, matrix);
    ASSERT_EQ(matrix.rows, 40u);
    Vector4d plane;
    ASSERT_TRUE(estimatePlane(matrix, plane));
    EXPECT_NEAR(plane.x, 0.0f, 1e-4f);
    EXPECT_NEAR(plane.y, -0.70710677f, 1e-4f);
    EXPECT_NEAR(plane.z, -0.70710677f, 1e-4f);
    EXPECT_NEAR(plane.w, 1.4142135f, 1e-3f);

    Vector3d t;
    // t goes into planeAlignmentTransform as the centroid and comes out as the translation, so it
    // has to be filled first.
    computeCentroid(features, t);
    FMatrix R;
    planeAlignmentTransform(plane, R, t);
    EXPECT_NEAR(determinant(R), 1.0f, 1e-5f);
    transformFeatures(R, t, features);
    Vector3d centroid;
    computeCentroid(features, centroid);
    EXPECT_NEAR(centroid.x, 0.0f, 1e-4f);
    EXPECT_NEAR(centroid.y, 0.0f, 1e-4f);
    EXPECT_NEAR(centroid.z, 0.0f, 1e-4f);
    for (const auto& entry : features) {
        EXPECT_NEAR(entry.second.z, 0.0f, 1e-4f);
        EXPECT_NEAR(entry.second.getNormal().norm(), 1.0f, 1e-5f);
    }
}

TEST(MapAlignment, APlaneNeedsFourPointsOfFourColumns)
{
    FMatrix matrix;
    // Three points give three rows, one fewer than the fit asks for.
    buildHomogeneousPointMatrix(makeFeatures({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), matrix);
    Vector4d plane(9.0f, 9.0f, 9.0f, 9.0f);
    EXPECT_FALSE(estimatePlane(matrix, plane));
    // A failed fit leaves the output as it was, so the 9 from above must still be there.
    EXPECT_EQ(plane.x, 9.0f);
    // Enough rows, but only three columns: the homogeneous fourth one is missing.
    EXPECT_FALSE(estimatePlane(FMatrix(5, 3), plane));
}

// A normal along +z or -z has no in-plane direction from its x and y: the
// result is still a rotation that puts the normal on +z.
TEST(MapAlignment, NormalAlongZStillGivesARotation)
{
    for (float sign : {1.0f, -1.0f}) {
        FMatrix R;
        Vector3d t(1.0f, 2.0f, 3.0f);
        planeAlignmentTransform(Vector4d(0.0f, 0.0f, sign, 0.5f), R, t);
        EXPECT_NEAR(determinant(R), 1.0f, 1e-6f) << sign;
        // For the sign -1 the rotation has to turn the normal right over, from -z to +z.
        const Vector3d n = apply(R, Vector3d(0.0f, 0.0f, sign));
        EXPECT_NEAR(n.x, 0.0f, 1e-6f);
        EXPECT_NEAR(n.y, 0.0f, 1e-6f);
        EXPECT_NEAR(n.z, 1.0f, 1e-6f);
        EXPECT_FALSE(std::isnan(t.x) || std::isnan(t.y) || std::isnan(t.z));
    }
}

// The nine expected values are in row order: element i belongs to R(i / 3, i % 3), so i = 5 is row
// 1, column 2.
struct GravityCase {
    Vector3d g;
    float expected[9];
};

// Straight up and straight down gravity readings give fixed rotations, and
// t is re-expressed so that the origin stays at the centroid.
TEST(MapAlignment, GravityAlongZGivesFixedRotations)
{
    const GravityCase cases[] = {
        {Vector3d(0.0f, 0.0f, -9.81f), {1, 0, 0, 0, -1, 0, 0, 0, -1}},
        {Vector3d(0.0f, 0.0f, 9.81f), {1, 0, 0, 0, 1, 0, 0, 0, 1}},
    };
    const Vector3d c(1.0f, -2.0f, 0.5f);
    for (const GravityCase& gc : cases) {
        FMatrix R;
        Vector3d t = c;
        // A tilted plane comes first, so that R and t hold a real alignment that the gravity step
        // has to replace.
        planeAlignmentTransform(Vector4d(0.6f, 0.0f, 0.8f, 1.0f), R, t);
        gravityAlignmentTransform(gc.g, R, t);
        for (int i = 0; i < 9; ++i)
            EXPECT_NEAR(R(i / 3, i % 3), gc.expected[i], 1e-6f) << gc.g.z << " element " << i;
        // R * c + t = 0 keeps the centroid at the origin. For the first case R * c is (1, 2,
        // -0.5), so t must be (-1, -2, 0.5).
        const Vector3d expectedT = -apply(R, c);
        EXPECT_NEAR(t.x, expectedT.x, 1e-5f);
        EXPECT_NEAR(t.y, expectedT.y, 1e-5f);
        EXPECT_NEAR(t.z, expectedT.z, 1e-5f);
    }
}

// A tilted reading in m/s^2 is taken as a direction: gravity ends on -z,
// whatever its length.
TEST(MapAlignment, TiltedGravityEndsAlongMinusZAtAnyScale)
{
    const Vector3d g(1.5f, -2.0f, -9.5f);
    FMatrix first;
    // Scale 1 has to run first, because it stores the rotation that the 0.1 pass is compared with.
    for (float scale : {1.0f, 0.1f}) {
        FMatrix R = identity3();
        Vector3d t(0.0f, 0.0f, 0.0f);
        gravityAlignmentTransform(g * scale, R, t);
        const Vector3d down = apply(R, g.getNormalized());
        EXPECT_NEAR(down.x, 0.0f, 1e-5f);
        EXPECT_NEAR(down.y, 0.0f, 1e-5f);
        EXPECT_NEAR(down.z, -1.0f, 1e-5f);
        EXPECT_NEAR(determinant(R), 1.0f, 1e-5f);
        if (scale == 1.0f)
            first = R;
        else
            for (int i = 0; i < 9; ++i)
                EXPECT_NEAR(R(i / 3, i % 3), first(i / 3, i % 3), 1e-6f);
    }
}

TEST(MapAlignment, ZeroGravityKeepsThePlaneAlignment)
{
    FMatrix R;
    Vector3d t(1.0f, 2.0f, 3.0f);
    planeAlignmentTransform(Vector4d(0.0f, 0.6f, 0.8f, 1.0f), R, t);
    const FMatrix before = R;
    const Vector3d tBefore = t;
    // A zero vector has no direction to align to. R and t are compared exactly, since even a
    // recomputed, slightly rounded result would be a change.
    gravityAlignmentTransform(Vector3d(0.0f, 0.0f, 0.0f), R, t);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(R(i / 3, i % 3), before(i / 3, i % 3));
    EXPECT_EQ(t, tBefore);
}

TEST(MapAlignment, TransformFeaturesMovesPointsAndRotatesDirections)
{
    MapFeatures features = makeFeatures({{0, 0, 0}, {1, 2, 3}}, Vector3d(0.0f, 0.6f, 0.8f));
    // This feature never gets a normal, which makes it the case without a direction in the loop
    // below.
    auto blank = features.add();
    blank->second.x = 4.0f;
    transformFeatures(identity3(), Vector3d(1.0f, 0.0f, 0.0f), features);
    // The x values 0, 1 and 4 after a shift by 1. The loop relies on the features being visited in
    // the order they were added.
    const float xs[] = {1.0f, 2.0f, 5.0f};
    int i = 0;
    for (const auto& entry : features) {
        EXPECT_EQ(entry.second.x, xs[i]);
        if (i < 2) {
            // The translation must not touch a direction, so the value stays exactly equal.
            EXPECT_EQ(entry.second.getNormal(), Vector3d(0.0f, 0.6f, 0.8f));
        } else {
            // No viewing direction: stays zero instead of becoming NaN.
            EXPECT_EQ(entry.second.getNormal(), Vector3d(0.0f, 0.0f, 0.0f));
        }
        ++i;
    }

    FMatrix R(3, 3);
    // A quarter turn about z takes (x, y) to (-y, x), so the direction (0, 0.6, 0.8) becomes
    // (-0.6, 0, 0.8).
    const float quarterTurn[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};
    R.setFromArray(quarterTurn);
    transformFeatures(R, Vector3d(0.0f, 0.0f, 0.0f), features);
    const Vector3d d = features.begin()->second.getNormal();
    EXPECT_NEAR(d.x, -0.6f, 1e-6f);
    EXPECT_NEAR(d.y, 0.0f, 1e-6f);
    EXPECT_NEAR(d.z, 0.8f, 1e-6f);
}

TEST(MapAlignment, CentroidOfNothingIsZero)
{
    Vector3d c(5.0f, 5.0f, 5.0f);
    // The starting 5s must be overwritten: an empty set gives zero instead of a division by a
    // count of zero.
    computeCentroid(MapFeatures(3, 0), c);
    EXPECT_EQ(c, Vector3d(0.0f, 0.0f, 0.0f));
}

}  // namespace
