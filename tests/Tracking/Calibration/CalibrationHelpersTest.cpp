// Gravity-in-COS calibrator, ray bundle and similarity transform.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include <Eigen/Geometry>

#include "Common/Math/FloatArray.h"
#include "Tracking/Calibration/GravityInCosCalibrator.h"
#include "Tracking/Calibration/RayBundle.h"
#include "Tracking/Calibration/SimilarityTransform.h"

using namespace trelvo;
using namespace trelvo::tracking;

TEST(GravityInCosCalibrator, RefusesRowsOutsideTheTableAndGravityOfTheWrongLength)
{
    GravityInCosCalibrator c(2);
    const Rotation identity;
    struct Case {
        int row;
        float length;
        bool accepted;
    } cases[] = {
        {0, 1.f, true},  {2, 1.f, true},   {3, 1.f, false},   {-1, 1.f, false},
        {1, 1.04f, true}, {1, 1.05f, false}, {1, 0.95f, true}, {1, 0.94f, false},
    };
    for (const Case& k : cases)
        EXPECT_EQ(k.accepted, c.addSample(k.row, Vector3d(0.f, 0.f, -k.length), identity)) << k.row << " " << k.length;
    // The sevens are a marker value: if a refused read wrote to its output, x would no longer be 7
    // at the end.
    Vector3d out(7.f, 7.f, 7.f);
    EXPECT_FALSE(c.getGravity(-1, out));
    EXPECT_FALSE(c.getGravity(3, out));
    // Row 1 exists here but holds no sample, which must be refused just like a row outside the
    // table.
    GravityInCosCalibrator empty(1);
    EXPECT_FALSE(empty.getGravity(1, out));
    EXPECT_FLOAT_EQ(7.f, out.x);
}

// The expected value is built by hand with the same inverse rotation, then the row is filled to
// its limit of 20 samples to show that it no longer changes.
TEST(GravityInCosCalibrator, AveragesInTheCoordinateSystemFrameAndFreezesWhenFull)
{
    GravityInCosCalibrator c(1);
    // The camera is turned 90 degrees about x: gravity seen along -z by the
    // device is along the coordinate system's y axis.
    const Rotation turned(Vector3d(1.5707963f, 0.f, 0.f));
    // The x parts 0.1 and -0.1 cancel, so the mean lies along one axis. The tilted vectors have
    // length 1.00001, well inside the accepted band.
    const Vector3d g[3] = {Vector3d(0.f, 0.f, -1.f), Vector3d(0.1f, 0.f, -0.995f), Vector3d(-0.1f, 0.f, -0.995f)};
    Vector3d sum(0.f, 0.f, 0.f);
    for (const Vector3d& v : g) {
        ASSERT_TRUE(c.addSample(1, v, turned));
        sum = sum + turned.inverse().rotatePoint(v);
    }
    Vector3d out;
    ASSERT_TRUE(c.getGravity(1, out));
    // The three vectors add up to a length of about 2.99, so the sum is normalized before it is
    // compared with the unit vector that getGravity returns.
    const float n = std::sqrt(sum.x * sum.x + sum.y * sum.y + sum.z * sum.z);
    EXPECT_NEAR(sum.x / n, out.x, 1e-6f);
    EXPECT_NEAR(sum.y / n, out.y, 1e-6f);
    EXPECT_NEAR(sum.z / n, out.z, 1e-6f);
    EXPECT_NEAR(1.f, std::fabs(out.y), 1e-5f);

    // Counting starts at 3 because three samples are already in the row; 17 more make 20.
    for (int i = 3; i < 20; ++i)
        ASSERT_TRUE(c.addSample(1, Vector3d(0.f, 0.f, -1.f), turned)) << i;
    Vector3d frozen;
    ASSERT_TRUE(c.getGravity(1, frozen));
    // This sample has a valid row and unit length, so only the full row can be the reason for
    // refusing it. It points sideways, so taking it in would visibly shift the mean.
    EXPECT_FALSE(c.addSample(1, Vector3d(1.f, 0.f, 0.f), turned));
    Vector3d again;
    ASSERT_TRUE(c.getGravity(1, again));
    EXPECT_EQ(frozen.x, again.x);
    EXPECT_EQ(frozen.y, again.y);
    EXPECT_EQ(frozen.z, again.z);
    EXPECT_EQ(20, c.getSampleCount(1));
}

// The constructor argument acts as a cosine limit: 0.99 is about 8.1 degrees, and a ray closer
// than that to a kept direction is dropped, wherever it starts.
TEST(RayBundle, KeepsOnlyDistinctDirectionsAndIntersectsThem)
{
    RayBundle bundle(0.99f);
    const Eigen::Vector3f target(10.f, -20.f, -300.f);
    float out[3] = {0, 0, 0};
    const Vector3d o1(0.f, 0.f, 0.f);
    const Eigen::Vector3f d1 = (target - Eigen::Vector3f::Zero()).normalized();
    bundle.addRay(o1, Vector3d(d1.x(), d1.y(), d1.z()));
    bundle.addRay(Vector3d(5.f, 5.f, 5.f), Vector3d(d1.x(), d1.y(), d1.z()));  // same direction
    EXPECT_EQ(1u, bundle.getRayCount());
    // One ray leaves the depth along it open, so there is no closest point yet.
    EXPECT_FALSE(bundle.closestPoint(out));
    // About 5.7 degrees away from the first: still too close.
    const Eigen::Vector3f o2(30.f, 0.f, 0.f);
    const Eigen::Vector3f d2 = (target - o2).normalized();
    bundle.addRay(Vector3d(o2.x(), o2.y(), o2.z()), Vector3d(d2.x(), d2.y(), d2.z()));
    EXPECT_EQ(1u, bundle.getRayCount());
    // These two directions are about 19 and 25 degrees from the first and 31 degrees from each
    // other, so both are kept and the count goes from 1 to 3.
    for (const Eigen::Vector3f& o : {Eigen::Vector3f(100.f, 0.f, 0.f), Eigen::Vector3f(0.f, 120.f, -50.f)}) {
        const Eigen::Vector3f d = (target - o).normalized();
        bundle.addRay(Vector3d(o.x(), o.y(), o.z()), Vector3d(d.x(), d.y(), d.z()));
    }
    EXPECT_EQ(3u, bundle.getRayCount());
    ASSERT_TRUE(bundle.closestPoint(out));
    EXPECT_NEAR(target.x(), out[0], 0.05f);
    EXPECT_NEAR(target.y(), out[1], 0.05f);
    EXPECT_NEAR(target.z(), out[2], 0.05f);
}

namespace {

// Returns n points as x, y, z triples in one flat array, each coordinate between -50 and 50. A
// fixed seed gives the same points on each run.
std::vector<float> points(unsigned seed, int n)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-50.f, 50.f);
    std::vector<float> p(static_cast<size_t>(3 * n));
    for (float& v : p)
        v = u(rng);
    return p;
}

}  // namespace

TEST(SimilarityTransform, RecoversRotationScaleAndTranslation)
{
    const int n = 12;
    const std::vector<float> a = points(3, n);
    // 90 degrees about z, scale 2, shift (1, 2, 3).
    const float Rz[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};
    std::vector<float> b(a.size());
    // Matrices are row by row, so entry (r, c) is at 3 * r + c. The point (1, 0, 0) turns to (0,
    // 1, 0), doubles to (0, 2, 0) and shifts to (1, 4, 3).
    for (int i = 0; i < n; ++i)
        for (int r = 0; r < 3; ++r)
            b[static_cast<size_t>(3 * i + r)] =
                2.f * (Rz[3 * r] * a[3 * i] + Rz[3 * r + 1] * a[3 * i + 1] + Rz[3 * r + 2] * a[3 * i + 2]) +
                (r + 1.f);
    for (bool withScale : {true, false}) {
        float R[9], t[3], s = 0.f;
        ASSERT_EQ(0, estimateSimilarityTransform(n, a.data(), b.data(), R, t, &s, withScale));
        for (int i = 0; i < 9; ++i)
            EXPECT_NEAR(Rz[i], R[i], 1e-4f) << i;
        if (withScale) {
            EXPECT_NEAR(2.f, s, 1e-4f);
            EXPECT_NEAR(1.f, t[0], 1e-2f);
            EXPECT_NEAR(2.f, t[1], 1e-2f);
            EXPECT_NEAR(3.f, t[2], 1e-2f);
        } else {
            // With the scale held at 1 the rotation must still come out, but the shift is not
            // compared: a fit that cannot scale has no reason to land on (1, 2, 3).
            EXPECT_FLOAT_EQ(1.f, s);
        }
    }
}

TEST(SimilarityTransform, AMirrorImageGivesAProperRotationAndTooFewPointsFail)
{
    const int n = 10;
    const std::vector<float> a = points(5, n);
    std::vector<float> b = a;
    // Negating x alone is a reflection, which no rotation reproduces. The best orthogonal fit
    // would have determinant -1, so the estimate has to settle for a proper rotation with
    // determinant 1.
    for (int i = 0; i < n; ++i)
        b[static_cast<size_t>(3 * i)] = -b[static_cast<size_t>(3 * i)];
    float R[9], t[3], s = 0.f;
    ASSERT_EQ(0, estimateSimilarityTransform(n, a.data(), b.data(), R, t, &s, true));
    EXPECT_NEAR(1.f, math::determinant3x3(R), 1e-4f);

    // Points on a plane (rank 2) mapped by a turn: the turn itself.
    std::vector<float> flat = a, turned(a.size());
    for (int i = 0; i < n; ++i) {
        // Drops z and turns by 90 degrees about it: (3, 4, 0) becomes (-4, 3, 0). Flat points say
        // nothing about the sign of the third axis; the determinant check below fixes it.
        flat[static_cast<size_t>(3 * i + 2)] = 0.f;
        turned[static_cast<size_t>(3 * i)] = -flat[static_cast<size_t>(3 * i + 1)];
        turned[static_cast<size_t>(3 * i + 1)] = flat[static_cast<size_t>(3 * i)];
        turned[static_cast<size_t>(3 * i + 2)] = 0.f;
    }
    ASSERT_EQ(0, estimateSimilarityTransform(n, flat.data(), turned.data(), R, t, &s, true));
    EXPECT_NEAR(1.f, math::determinant3x3(R), 1e-4f);
    EXPECT_NEAR(-1.f, R[1], 1e-4f);
    EXPECT_NEAR(1.f, R[3], 1e-4f);
    EXPECT_NEAR(1.f, s, 1e-4f);

    float untouched[9] = {5, 5, 5, 5, 5, 5, 5, 5, 5};
    for (int few : {0, 1, 2})
        EXPECT_NE(0, estimateSimilarityTransform(few, a.data(), b.data(), untouched, t, &s, true)) << few;
    EXPECT_FLOAT_EQ(5.f, untouched[0]);
    // Three points are enough by count, but all of them are (4, 4, 4), so they have no spread from
    // which a rotation or scale could follow.
    const std::vector<float> same(9, 4.f);
    EXPECT_NE(0, estimateSimilarityTransform(3, same.data(), b.data(), R, t, &s, true));
}
