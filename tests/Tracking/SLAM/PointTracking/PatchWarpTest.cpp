/*
 * Checks how a patch warp turns two axes on a surface into motion in the image, for a pinhole and
 * an omnidirectional camera. The pinhole results are compared with values worked out by hand, the
 * omnidirectional ones with differences of the warp's own projection, so project and computeWarp
 * have to agree with each other. The last test covers how a camera model selects the warp class
 * and hands over its parameters.
 */
#include "Tracking/SLAM/PointTracking/PatchWarp.h"

#include "Common/Camera/CameraModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace trelvo::tracking;
using trelvo::Vector3d;

namespace {

const float IDENTITY[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

TEST(PatchWarp, EvaluatesPolynomialsWithARunningPower) {
    // The constant term comes first: 1 + 2 * 2 + 3 * 4 = 17. With a single coefficient the
    // argument has no effect.
    EXPECT_EQ(17.f, evaluatePolynomial(2.f, {1.f, 2.f, 3.f}));
    EXPECT_EQ(4.f, evaluatePolynomial(9.f, {4.f}));
}

TEST(PatchWarp, PinholeJacobians) {
    PinholePatchWarp warp(500.f, 500.f);
    float out[4];
    const float p[3] = {0.f, 0.f, 2.f};
    ASSERT_TRUE(warp.computeWarp(IDENTITY, p, Vector3d(1, 0, 0), Vector3d(0, 1, 0), out));
    // The first two entries are the pixel motion (x, y) along axis 1, the last two that along axis
    // 2. At depth 2 a unit step in x gives 500 / 2 = 250.
    EXPECT_FLOAT_EQ(250.f, out[0]);
    EXPECT_FLOAT_EQ(0.f, out[1]);
    EXPECT_FLOAT_EQ(0.f, out[2]);
    EXPECT_FLOAT_EQ(250.f, out[3]);
    const float q[3] = {1.f, 0.f, 2.f};
    ASSERT_TRUE(warp.computeWarp(IDENTITY, q, Vector3d(0, 0, 1), Vector3d(1, 0, 0), out));
    // A step in depth moves a point that is off the centre: the derivative of 500 * x / z by z is
    // -500 * 1 / (2 * 2) = -125.
    EXPECT_FLOAT_EQ(-125.f, out[0]);
    EXPECT_FLOAT_EQ(0.f, out[1]);
    EXPECT_FLOAT_EQ(250.f, out[2]);
    // A column-major pose: rotation 90 degrees about z, translation (0, 0, -4).
    const float pose[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, -4, 1};
    const float r[3] = {0.f, 0.f, 2.f};
    ASSERT_TRUE(warp.computeWarp(pose, r, Vector3d(1, 0, 0), Vector3d(0, 1, 0), out));
    // Camera point (0, 0, -2); axis 1 becomes (0, 1, 0), axis 2 (-1, 0, 0).
    EXPECT_FLOAT_EQ(0.f, out[0]);
    // The depth of -2 flips the sign: 500 * 1 / -2 = -250.
    EXPECT_FLOAT_EQ(-250.f, out[1]);
    EXPECT_FLOAT_EQ(250.f, out[2]);
    EXPECT_FLOAT_EQ(0.f, out[3]);
}

OmniPatchWarp makeOmni() {
    OmniPatchWarp w;
    w.affine[0] = 1.f;
    w.affine[1] = 0.01f;
    w.affine[2] = -0.02f;
    w.affine[3] = 0.98f;
    w.center[0] = 320.f;
    w.center[1] = 240.f;
    w.coefficients = {300.f, 120.f, -15.f, 4.f};
    return w;
}

// The analytic derivative against central differences of the projection.
TEST(PatchWarp, OmnidirectionalDerivativeMatchesDifferences) {
    OmniPatchWarp w = makeOmni();
    const float points[][3] = {{0.3f, -0.2f, -1.5f}, {-1.f, 0.5f, 0.7f}, {0.05f, 0.02f, -3.f}, {2.f, 1.f, 0.1f}};
    const Vector3d a1(0.7f, 0.2f, -0.1f), a2(-0.3f, 0.9f, 0.4f);
    for (const auto& p : points) {
        float out[4];
        ASSERT_TRUE(w.computeWarp(IDENTITY, p, a1, a2, out));
        const Vector3d axes[2] = {a1, a2};
        for (int k = 0; k < 2; ++k) {
            // Rounding errors of the float pixel values are divided by 2 * h = 0.002, so a much
            // smaller step would drown the derivative in noise.
            const float h = 1e-3f;
            const float plus[3] = {p[0] + h * axes[k].x, p[1] + h * axes[k].y, p[2] + h * axes[k].z};
            const float minus[3] = {p[0] - h * axes[k].x, p[1] - h * axes[k].y, p[2] - h * axes[k].z};
            float up[2], um[2];
            w.project(plus, up);
            w.project(minus, um);
            for (int c = 0; c < 2; ++c) {
                const float numeric = (up[c] - um[c]) / (2.f * h);
                // Two percent covers the error of the differences, the added 0.5 keeps derivatives
                // near zero from failing on rounding alone.
                EXPECT_NEAR(numeric, out[2 * k + c], 0.02f * std::fabs(numeric) + 0.5f) << k << " " << c;
            }
        }
    }
}

TEST(PatchWarp, OmnidirectionalOnTheAxisStaysFinite) {
    OmniPatchWarp w = makeOmni();
    // With x = y = 0 the distance from the optical axis is 0, and a formula that divides by it
    // would give NaN or infinity.
    const float p[3] = {0.f, 0.f, -2.f};
    float out[4];
    ASSERT_TRUE(w.computeWarp(IDENTITY, p, Vector3d(1, 0, 0), Vector3d(0, 1, 0), out));
    for (float v : out) EXPECT_TRUE(std::isfinite(v));
    float pixel[2];
    w.project(p, pixel);
    EXPECT_TRUE(std::isfinite(pixel[0]));
    EXPECT_TRUE(std::isfinite(pixel[1]));
}

TEST(PatchWarp, CreatesTheWarpOfTheModel) {
    trelvo::PinholeCameraModel pinhole;
    pinhole.init(-400.f, -410.f, 160.f, 120.f);
    std::unique_ptr<IPatchWarp> a(createPatchWarp(pinhole));
    auto* p = dynamic_cast<PinholePatchWarp*>(a.get());
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(pinhole.fx, p->fx);
    EXPECT_EQ(pinhole.fy, p->fy);
    trelvo::ScaramuzzaCameraModel omni;
    omni.world2cam = {1.f, 2.f};
    std::unique_ptr<IPatchWarp> b(createPatchWarp(omni));
    auto* o = dynamic_cast<OmniPatchWarp*>(b.get());
    ASSERT_NE(nullptr, o);
    EXPECT_EQ(omni.world2cam, o->coefficients);
    // The warp has to start on a 16-byte boundary, also when it is created on the heap.
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(o) % 16);
}

}  // namespace
