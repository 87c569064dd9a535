/*
 * Checks the homography solvers by mapping points and by comparing matrix entries, then the
 * conversions between pixels and centred metric units. A homography is fixed only up to a common
 * factor, so matrices are normalised to a last entry of 1 before their entries are compared.
 */
#include "Tracking/Features/Homography.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace trelvo::tracking;

namespace {

// Points are flat x, y pairs. Comparing mapped points works without normalising H, since the
// projective division cancels its scale.
void expectMaps(const float* H, const float* src, const float* dst, int n, float tol) {
    for (int i = 0; i < n; ++i) {
        float x, y;
        applyHomography(src[2 * i], src[2 * i + 1], &x, &y, H);
        EXPECT_NEAR(dst[2 * i], x, tol) << i;
        EXPECT_NEAR(dst[2 * i + 1], y, tol) << i;
    }
}

TEST(Homography, FourPointsIdentityAndScale) {
    const float square[8] = {0, 0, 2, 0, 2, 2, 0, 2};
    float H[9];
    ASSERT_TRUE(computeHomography(square, square, 4, H));
    normalizeHomography(H);
    const float id[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(id[i], H[i], 1e-6f) << i;

    // The square grows from side 2 to side 6, so the two diagonal scale entries become 3.
    const float scaled[8] = {0, 0, 6, 0, 6, 6, 0, 6};
    ASSERT_TRUE(computeHomographyFourPoints(square, scaled, H));
    normalizeHomography(H);
    EXPECT_NEAR(3.f, H[0], 1e-5f);
    EXPECT_NEAR(3.f, H[4], 1e-5f);
    for (int i : {1, 2, 3, 5, 6, 7}) EXPECT_NEAR(0.f, H[i], 1e-5f) << i;
    EXPECT_EQ(1.f, H[8]);
}

TEST(Homography, FourPointsMapsGeneralQuadsAndRejectsDegenerateOnes) {
    const float src[8] = {10, 20, 300, 15, 320, 260, 5, 240};
    const float dst[8] = {-1, -1, 1.2f, -0.9f, 1, 1.1f, -0.8f, 0.9f};
    float H[9];
    ASSERT_TRUE(computeHomographyFourPoints(src, dst, H));
    expectMaps(H, src, dst, 4, 1e-5f);
    // All four corners at one point: every reciprocal is NaN.
    const float same[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    EXPECT_FALSE(computeHomographyFourPoints(same, dst, H));
    // Coinciding points are rejected on the target side too.
    EXPECT_FALSE(computeHomographyFourPoints(src, same, H));
}

TEST(Homography, LeastSquaresReproducesAConsistentHomography) {
    // The last entry is 1, so the normalised result can be compared directly. For coordinates
    // within 2 of zero the divisor stays between 0.994 and 1.006, far from zero.
    const float truth[9] = {1.2f, 0.1f, 5.f, -0.05f, 0.9f, -3.f, 0.001f, 0.002f, 1.f};
    std::mt19937 rng(4);
    std::uniform_real_distribution<float> u(-1.f, 1.f);
    // Both counts exceed four, so the system has more equations than unknowns.
    for (int n : {5, 12}) {
        std::vector<float> src(2 * n), dst(2 * n);
        for (int i = 0; i < n; ++i) {
            src[2 * i] = 2.f * u(rng);
            src[2 * i + 1] = 2.f * u(rng);
            applyHomography(src[2 * i], src[2 * i + 1], &dst[2 * i], &dst[2 * i + 1], truth);
        }
        float H[9];
        ASSERT_TRUE(computeHomography(src.data(), dst.data(), n, H));
        normalizeHomography(H);
        for (int i = 0; i < 9; ++i) EXPECT_NEAR(truth[i], H[i], 2e-4f) << n << " " << i;
    }
}

TEST(Homography, NormalisationKeepsTheLastEntryExactlyOne) {
    float H[9] = {1, 2, 3, 4, 5, 6, 7, 8, 3.f};
    normalizeHomography(H);
    EXPECT_EQ(1.f, H[8]);
    EXPECT_FLOAT_EQ(1.f / 3.f, H[0]);
}

TEST(Homography, ReferenceImageUnits) {
    // Pixel centres lie on whole numbers, so the middle of 640 columns is (640 - 1) / 2 = 319.5.
    const trelvo::Vector2d c = imageCenter(640, 480);
    EXPECT_EQ(319.5f, c.x);
    EXPECT_EQ(239.5f, c.y);
    const trelvo::Vector2d upp = unitsPerPixel(200, 100, 100, 50);
    const trelvo::Vector2d ppu = pixelsPerUnit(200, 100, 100, 50);
    const trelvo::Vector2d o = metricOrigin(200, 100, 100, 50);
    EXPECT_FLOAT_EQ(0.5f, upp.x);
    EXPECT_FLOAT_EQ(0.5f, upp.y);
    EXPECT_FLOAT_EQ(2.f, ppu.x);
    EXPECT_FLOAT_EQ(2.f, ppu.y);
    EXPECT_FLOAT_EQ(-49.75f, o.x);
    EXPECT_FLOAT_EQ(-24.75f, o.y);
    // The central pixel must land on metric zero: 99.5 * 0.5 - 49.75 = 0.
    EXPECT_FLOAT_EQ(0.f, 99.5f * upp.x + o.x);
    EXPECT_FLOAT_EQ(0.f, 49.5f * upp.y + o.y);
}

}  // namespace
