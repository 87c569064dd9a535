// The marker pose graph: averaging of the first views of a pair, chains to
// the reference found breadth-first, and transforms along them.
#include "Tracking/Calibration/MarkerPoseGraph.h"
#include "tests/support/SyntheticMarkerObservations.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace trelvo;
using namespace trelvo::tracking;

namespace {

const float kDeg = 3.14159265f / 180.f;

math::FMatrix rigid(float deg, float ax, float ay, float az, float tx, float ty, float tz)
{
    return trelvo::testsupport::rigidPose(deg, ax, ay, az, tx, ty, tz);
}

math::FMatrix identity()
{
    math::FMatrix m(4, 4);
    m.setDiagonal(1.f);
    return m;
}

float angleAboutZ(const math::FMatrix& m)
{
    return std::atan2(m(1, 0), m(0, 0)) / kDeg;
}

void expectNear(const math::FMatrix& a, const math::FMatrix& b, float tolerance)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(a(r, c), b(r, c), tolerance) << "(" << r << ", " << c << ")";
}

// The low marker at the camera's identity, the high marker at low * inverse(E)
// so that the view's transform low -> high is E.
void addView(MarkerPoseGraph& g, int low, int high, const math::FMatrix& E)
{
    const math::FMatrix Plow = rigid(0, 0, 0, 1, 10, 20, -500);
    g.addPair(low, Plow, high, Plow * E.inverse());
}

}  // namespace

TEST(MarkerPoseGraph, ViewsAverageWithTheirAxesAligned)
{
    // +30 degrees and -10 degrees about z average to +10 degrees.
    MarkerPoseGraph g;
    addView(g, 1, 2, rigid(30, 0, 0, 1, 100, 0, 0));
    EXPECT_NEAR(30.f, angleAboutZ(g.edgeTransform(1, 2)), 1e-3f);
    addView(g, 1, 2, rigid(-10, 0, 0, 1, 200, 0, 0));
    const math::FMatrix e = g.edgeTransform(1, 2);
    EXPECT_NEAR(10.f, angleAboutZ(e), 1e-3f);
    EXPECT_NEAR(1.f, e(2, 2), 1e-5f);
    EXPECT_NEAR(150.f, e(0, 3), 1e-3f);
    // The reverse direction is the rigid inverse.
    expectNear(g.edgeTransform(2, 1), e.inverse(), 1e-4f);
}

TEST(MarkerPoseGraph, OnlyTheFirstFiveViewsOfAPairCount)
{
    MarkerPoseGraph g;
    const float angles[7] = {10, 12, 14, 16, 18, 80, 90};
    for (float a : angles)
        addView(g, 2, 5, rigid(a, 1, 0, 0, a, 0, 0));
    const math::FMatrix e = g.edgeTransform(2, 5);
    EXPECT_NEAR(14.f, std::atan2(e(2, 1), e(1, 1)) / kDeg, 1e-3f);
    EXPECT_NEAR(14.f, e(0, 3), 1e-3f);
}

TEST(MarkerPoseGraph, AlignedMarkersGiveAFiniteIdentityRotation)
{
    // A rotation whose trace rounds above 3 must not give a NaN angle.
    MarkerPoseGraph g;
    math::FMatrix E = identity();
    E(0, 0) = E(1, 1) = E(2, 2) = 1.0000002f;
    E(0, 3) = 200.f;
    for (int k = 0; k < 3; ++k)
        addView(g, 1, 2, E);
    const math::FMatrix e = g.edgeTransform(1, 2);
    for (int i = 0; i < 16; ++i)
        ASSERT_TRUE(std::isfinite(e.data[i])) << i;
    EXPECT_NEAR(1.f, e(0, 0), 1e-5f);
    EXPECT_NEAR(200.f, e(0, 3), 1e-3f);
}

TEST(MarkerPoseGraph, ChainsAndTransforms)
{
    MarkerPoseGraph g;
    const math::FMatrix e12 = rigid(20, 0, 0, 1, 200, 0, 0);
    const math::FMatrix e24 = rigid(-35, 0, 1, 0, 0, 150, 0);
    const math::FMatrix e25 = rigid(5, 1, 0, 0, 10, 0, 0);
    const math::FMatrix e35 = rigid(7, 1, 0, 0, 0, 10, 0);
    const math::FMatrix e13 = rigid(3, 0, 0, 1, 0, 0, 10);
    addView(g, 1, 2, e12);
    addView(g, 2, 4, e24);
    addView(g, 2, 5, e25);
    addView(g, 3, 5, e35);
    addView(g, 1, 3, e13);

    struct Case {
        int from, to;
        std::vector<int> path;
    };
    const Case cases[] = {
        {5, 1, {5, 2, 1}},  // two shortest chains: the lower marker wins
        {4, 1, {4, 2, 1}}, {1, 4, {1, 2, 4}}, {3, 1, {3, 1}}, {1, 1, {1}}, {1, 9, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.path, g.path(c.from, c.to)) << c.from << " -> " << c.to;

    math::FMatrix T;
    ASSERT_TRUE(g.transform(4, 1, T));
    expectNear(T, e12.inverse() * e24.inverse(), 1e-3f);
    ASSERT_TRUE(g.transform(1, 4, T));
    expectNear(T, e24 * e12, 1e-3f);
    ASSERT_TRUE(g.transform(1, 1, T));
    expectNear(T, identity(), 0.f);

    // A direct edge beats the chain 3-5-2-1 and any other.
    ASSERT_TRUE(g.transform(3, 1, T));
    expectNear(T, e13.inverse(), 1e-4f);

    math::FMatrix untouched = rigid(1, 0, 0, 1, 1, 2, 3);
    EXPECT_FALSE(g.transform(1, 9, untouched));
    expectNear(untouched, rigid(1, 0, 0, 1, 1, 2, 3), 0.f);
}

TEST(MarkerPoseGraph, AFrameAddsEveryPairInKeyOrder)
{
    MarkerPoseGraph g;
    std::map<int, math::FMatrix> poses;
    poses[7] = rigid(10, 0, 0, 1, 0, 0, -600);
    poses[3] = rigid(0, 0, 0, 1, 100, 0, -600);
    poses[5] = rigid(-20, 0, 0, 1, 0, 100, -600);
    g.addFrame(poses);
    EXPECT_EQ(3u, g.getEdges().size());
    EXPECT_TRUE(g.hasEdge(7, 3));
    // x_high = E x_low: the origin of 3 seen from 7.
    expectNear(g.edgeTransform(3, 7), poses[7].inverse() * poses[3], 1e-3f);
}
