/*
 * Checks the homography that rectifies a picture by the direction of gravity, and the image warp
 * that uses it. The matrix is compared with hand-worked cases, with a rescaled gravity and camera,
 * and with inputs that give no direction. The warp is then checked pixel by pixel: the homography
 * takes a destination pixel to the source position it is read from.
 */
#include "Tracking/SLAM/Initialization/GravityRectification.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace trelvo {
namespace tracking {
namespace {

math::FMatrix intrinsics(float f, float cx, float cy)
{
    math::FMatrix K(3, 3);
    const float k[9] = {f, 0, cx, 0, f, cy, 0, 0, 1};
    K.setFromArray(k);
    return K;
}

// Tells whether all elements are free of NaN and infinity.
bool finite(const math::FMatrix& m)
{
    for (uint32_t i = 0; i < m.rows * m.cols; ++i)
        if (!std::isfinite(m.data[i]))
            return false;
    return true;
}

TEST(GravityRectification, HomographiesOfHandWorkedGravities)
{
    // K = I gives H = Q.
    const math::FMatrix I = intrinsics(1, 0, 0);
    // The arrays are written row by row, so columns read downwards. In the last case cos = 0.8 and
    // sin = 0.6: the first column is 0.8 c1 + 0.6 c2 = (0.48, 0.36, 0.8), the second 0.8 c2 - 0.6
    // c1 = (0.64, 0.48, -0.6), and the third stays (0, 0, 1).
    const struct {
        Vector3d g;
        float Q[9];
    } cases[] = {
        // Along the optical axis: no in-plane turn; towards +z the first
        // column is mirrored, as the construction gives.
        {Vector3d(0, 0, -2), {1, 0, 0, 0, 1, 0, 0, 0, 1}},
        {Vector3d(0, 0, 2), {-1, 0, 0, 0, 1, 0, 0, 0, 1}},
        // c1 = (0, 0, 1), c2 = (0.8, 0.6, 0), then turned by atan2(0.6, 0.8).
        {Vector3d(0.6f, -0.8f, 0), {0.48f, 0.64f, 0, 0.36f, 0.48f, 0, 0.8f, -0.6f, 1}},
    };
    for (const auto& c : cases) {
        const math::FMatrix H = gravityRectificationHomography(c.g, I, 1);
        ASSERT_EQ(H.rows, 3u);
        for (int i = 0; i < 9; ++i)
            EXPECT_NEAR(H.data[i], c.Q[i], 1e-5f) << c.g.x << " " << c.g.y << " " << c.g.z << " [" << i << "]";
    }
}

TEST(GravityRectification, LengthOfGravityAndScaleOfTheCameraDoNotMatter)
{
    const math::FMatrix K = intrinsics(500, 320, 240);
    const Vector3d g(0.3f, -0.9f, -0.3f);
    const math::FMatrix H = gravityRectificationHomography(g, K, 1);
    const math::FMatrix H5 = gravityRectificationHomography(Vector3d(5 * g.x, 5 * g.y, 5 * g.z), K, 1);
    // The tolerance grows with the element, because a focal length of 500 makes the elements
    // differ widely in size.
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(H5.data[i], H.data[i], 1e-4f * (1 + std::fabs(H.data[i])));

    // The half-size camera rectifies the half-size picture the same way:
    // H_half = S H S^-1 with S = diag(0.5, 0.5, 1).
    const math::FMatrix Hh = gravityRectificationHomography(g, intrinsics(250, 160, 120), 1);
    const float p[2] = {400, 100};
    // Applies M to a pixel, including the division by w that a projective map needs.
    auto apply = [](const math::FMatrix& M, float x, float y, float* out) {
        const float w = M(2, 0) * x + M(2, 1) * y + M(2, 2);
        out[0] = (M(0, 0) * x + M(0, 1) * y + M(0, 2)) / w;
        out[1] = (M(1, 0) * x + M(1, 1) * y + M(1, 2)) / w;
    };
    float full[2], half[2];
    apply(H, p[0], p[1], full);
    // The pixel (400, 100) becomes (200, 50) in the half-size picture, and its image must be half
    // of the full-size one.
    apply(Hh, 0.5f * p[0], 0.5f * p[1], half);
    EXPECT_NEAR(half[0], 0.5f * full[0], 1e-2f);
    EXPECT_NEAR(half[1], 0.5f * full[1], 1e-2f);
}

TEST(GravityRectification, DirectionlessInputGivesTheIdentityNeverANonFiniteMatrix)
{
    const math::FMatrix K = intrinsics(500, 320, 240);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Gravity along y, either way, has no x or z part to take a direction from. The last vector
    // has such parts, but the square of 1e-30f underflows to zero in float, so a length computed
    // from them would vanish.
    const Vector3d inputs[] = {Vector3d(0, -1, 0), Vector3d(0, 9.81f, 0), Vector3d(0, 0, 0), Vector3d(nan, -1, 0),
                               Vector3d(0, -1, inf), Vector3d(1e-30f, -1, 1e-30f)};
    for (const Vector3d& g : inputs) {
        const math::FMatrix H = gravityRectificationHomography(g, K, 1);
        ASSERT_TRUE(finite(H)) << g.x << " " << g.y << " " << g.z;
        // Exact comparison is intended: the fallback is the identity itself, not a matrix close to
        // it.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(H(r, c), r == c ? 1.0f : 0.0f);
    }
    // A singular camera matrix and other modes as well.
    EXPECT_TRUE(finite(gravityRectificationHomography(Vector3d(0.3f, -0.9f, -0.3f), math::FMatrix(3, 3), 1)));
    EXPECT_EQ(gravityRectificationHomography(Vector3d(0.3f, -0.9f, -0.3f), K, 2)(0, 0), 1.0f);
}

TEST(GravityRectification, WarpsTheImageWithTheHomographyInPlaceOrNot)
{
    // A ramp picture: value = x + y.
    const int W = 120, Hh = 100;
    graphics::Image source(W, Hh, common::ECF_GRAY8);
    // The largest value is 119 + 99 = 218, so the ramp fits into a byte without wrapping.
    for (int y = 0; y < Hh; ++y)
        for (int x = 0; x < W; ++x)
            source.getData()[y * source.getStride() + x] = static_cast<unsigned char>(x + y);
    const math::FMatrix K = intrinsics(150, 60, 50);
    const Vector3d g(0.15f, -0.95f, -0.25f);
    math::FMatrix H;
    graphics::Image destination;
    const math::FMatrix returned = rectifyByGravity(H, source, destination, g, K, 1, 1.0f, false);
    ASSERT_EQ(destination.getWidth(), W);
    ASSERT_EQ(destination.getHeight(), Hh);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(returned.data[i], H.data[i]);
    int inside = 0, outside = 0;
    for (int y = 0; y < Hh; y += 5)
        for (int x = 0; x < W; x += 5) {
            // The expected source position of destination pixel (x, y). Linear interpolation
            // reproduces a linear ramp, so the pixel there should be sx + sy up to rounding.
            const float w = H(2, 0) * x + H(2, 1) * y + H(2, 2);
            const float sx = (H(0, 0) * x + H(0, 1) * y + H(0, 2)) / w;
            const float sy = (H(1, 0) * x + H(1, 1) * y + H(1, 2)) / w;
            const int value = destination.getData()[y * destination.getStride() + x];
            // Positions close to the border fall into neither branch, as picture and fill value
            // may mix there. Clearly outside, the fill value 127 is expected.
            if (sx >= 1 && sy >= 1 && sx <= W - 2 && sy <= Hh - 2) {
                EXPECT_NEAR(value, sx + sy, 1.0) << x << " " << y;
                ++inside;
            } else if (sx < -1 || sy < -1 || sx > W || sy > Hh) {
                EXPECT_EQ(value, 127) << x << " " << y;
                ++outside;
            }
        }
    // The grid has 24 * 20 = 480 samples; these limits make sure that both branches were really
    // exercised.
    EXPECT_GT(inside, 100);
    EXPECT_GT(outside, 10);

    // In place gives the same picture; skipWarp leaves the image alone.
    graphics::Image same = source.clone();
    // Source and destination are one image, so this fails if pixels are read after being
    // overwritten.
    rectifyByGravity(H, same, same, g, K, 1, 1.0f, false);
    for (int y = 0; y < Hh; ++y)
        for (int x = 0; x < W; ++x)
            ASSERT_EQ(same.getData()[y * same.getStride() + x], destination.getData()[y * destination.getStride() + x]);
    graphics::Image untouched = source.clone();
    rectifyByGravity(H, untouched, untouched, g, K, 1, 1.0f, true);
    EXPECT_EQ(untouched.getData()[5 * untouched.getStride() + 100], source.getData()[5 * source.getStride() + 100]);

    // Without a direction the picture is copied unchanged.
    graphics::Image copy;
    // The fallback homography is the identity, so the copy must match exactly, without any
    // interpolation error.
    rectifyByGravity(H, source, copy, Vector3d(0, -1, 0), K, 1, 1.0f, false);
    for (int y = 0; y < Hh; ++y)
        for (int x = 0; x < W; ++x)
            ASSERT_EQ(copy.getData()[y * copy.getStride() + x], source.getData()[y * source.getStride() + x]);
}

}  // namespace
}  // namespace tracking
}  // namespace trelvo
