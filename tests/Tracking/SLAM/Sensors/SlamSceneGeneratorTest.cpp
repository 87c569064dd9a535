/*
 * Checks that the synthetic scene's pictures, poses, depths and points agree with each other,
 * since other code can use them as ground truth. A pose from lookAtPose or pathPose goes to render
 * for a picture and to castRay for the world point behind a pixel. The plane texture at that point
 * must then correlate with the grey value in the picture. Poses are 4 x 4 world-to-camera matrices
 * stored row by row, with the camera looking along its negative z axis.
 */
#include "tests/support/SlamSceneGenerator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace trelvo {
namespace testsupport {
namespace {

// ZNCC of two equally long value lists.
double correlation(const std::vector<float>& a, const std::vector<float>& b)
{
    // Subtracting the means and dividing by the spread makes the result independent of brightness
    // and contrast. Both lists need some variation, as a constant or empty one would divide 0 by
    // 0; the callers ask for more than 10 values first.
    double ma = 0, mb = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        ma += a[i];
        mb += b[i];
    }
    ma /= a.size();
    mb /= b.size();
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        ab += (a[i] - ma) * (b[i] - mb);
        aa += (a[i] - ma) * (a[i] - ma);
        bb += (b[i] - mb) * (b[i] - mb);
    }
    return ab / std::sqrt(aa * bb);
}

// Rendered grey values against the plane texture seen through the ray cast
// at the pixels, for ground pixels (the offsets shift the prediction).
double groundAgreement(SlamSceneGenerator& scene, const graphics::Image& gray, const float* pose, float offset, float offsetY,
                       int* groundCount = nullptr, int* boxCount = nullptr, double* boxAgreement = nullptr)
{
    // Samples every third pixel in each direction, 8 pixels clear of the border, and sorts them
    // into ground and box hits. The offsets move the ray but not the pixel read, which imitates a
    // picture shifted against its pose.
    std::vector<float> rendered, predicted, boxRendered, boxPredicted;
    for (int v = 8; v < gray.getHeight() - 8; v += 3)
        for (int u = 8; u < gray.getWidth() - 8; u += 3) {
            float p[3];
            float depth;
            if (!scene.castRay(pose, u + offset, v + offsetY, p, &depth))
                continue;
            const float value = gray.getData()[v * gray.getStride() + u];
            if (scene.onGround(p)) {
                rendered.push_back(value);
                predicted.push_back(scene.planeTextureAt(p[0], p[1]));
            } else if (p[2] > 1.0f) {
                // What the plane would show there without the box.
                float o[3] = {0, 0, 0};
                // The camera centre in world coordinates, minus the transposed rotation times the
                // translation; the translation is in elements 3, 7 and 11.
                const float c[3] = {-(pose[0] * pose[3] + pose[4] * pose[7] + pose[8] * pose[11]),
                                    -(pose[1] * pose[3] + pose[5] * pose[7] + pose[9] * pose[11]),
                                    -(pose[2] * pose[3] + pose[6] * pose[7] + pose[10] * pose[11])};
                // Extends the ray from the camera through the box point down to z = 0. With the
                // camera at 600 and a box top at 80, s = 600 / 520, about 1.15. The camera has to
                // be above the point.
                const float s = c[2] / (c[2] - p[2]);
                for (int i = 0; i < 3; ++i)
                    o[i] = c[i] + s * (p[i] - c[i]);
                boxRendered.push_back(value);
                boxPredicted.push_back(scene.planeTextureAt(o[0], o[1]));
            }
        }
    if (groundCount)
        *groundCount = static_cast<int>(rendered.size());
    if (boxCount)
        *boxCount = static_cast<int>(boxRendered.size());
    if (boxAgreement)
        *boxAgreement = boxRendered.size() > 10 ? correlation(boxRendered, boxPredicted) : 0.0;
    // Too few samples count as no agreement. For the ground that fails the caller's check, but for
    // the boxes 0.0 would pass it, so the caller also checks the box count.
    return rendered.size() > 10 ? correlation(rendered, predicted) : 0.0;
}

// Fixes the conventions the other tests build on: the layout of the pose, the viewing direction,
// the image centre and the direction in which a moving camera shifts the picture.
TEST(SlamSceneGenerator, LookAtPosesFollowTheCameraFrame)
{
    // Straight down from 600 mm: camera axes are the world's.
    const float c[3] = {10, 20, 600};
    const float t[3] = {10, 20, 0};
    const float up[3] = {0, 1, 0};
    float pose[16];
    lookAtPose(c, t, up, pose);
    // Element 11 is -600: a point on the ground lies at negative z in front of the camera.
    const float expected[16] = {1, 0, 0, -10, 0, 1, 0, -20, 0, 0, 1, -600, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(pose[i], expected[i], 1e-5f) << i;

    SlamSceneOptions options;
    SlamSceneGenerator scene(options);
    ASSERT_TRUE(scene.ready()) << scene.error();
    EXPECT_NEAR(scene.pathLength(), 240.0f, 1e-3f);
    float first[16], last[16];
    scene.pathPose(0, first);
    scene.pathPose(scene.frameCount() - 1, last);
    // The target is in front: it projects to the image centre.
    float u, v;
    ASSERT_TRUE(scene.project(first, options.startTarget, &u, &v));
    EXPECT_NEAR(u, 320.0f, 1e-3f);
    EXPECT_NEAR(v, 240.0f, 1e-3f);
    // The camera moves along +x: a fixed world point moves left in the image.
    const float point[3] = {0, 0, 0};
    float u0, v0, u1, v1;
    ASSERT_TRUE(scene.project(first, point, &u0, &v0));
    ASSERT_TRUE(scene.project(last, point, &u1, &v1));
    // A point 600 away would move by 612.2 * 240 / 600, about 245 pixels, along the path, so a
    // shift of 100 is a loose bound. The row stays the same because the path has no part along y.
    EXPECT_LT(u1, u0 - 100.0f);
    EXPECT_NEAR(v1, v0, 1e-3f);
    const MobileCamera camera = scene.camera();
    EXPECT_EQ(camera.getWidth(), 640u);
    // Negative because points in front have negative z: the two signs cancel, and a point on the
    // right gets a larger u.
    EXPECT_FLOAT_EQ(camera.getFx(), -612.2f);
    EXPECT_FLOAT_EQ(camera.getCx(), 320.0f);
}

// Renders the two ends of the path and one oblique, slightly rolled view. In each, the prediction
// must fit best with no offset.
TEST(SlamSceneGenerator, RenderedFramesMatchTheRayCastGroundTruth)
{
    SlamSceneGenerator scene;
    ASSERT_TRUE(scene.ready()) << scene.error();
    float tilted[16];
    const float c[3] = {80, -420, 520};
    const float t[3] = {-30, 40, 0};
    const float up[3] = {0.2f, 1, 0};
    lookAtPose(c, t, up, tilted);
    std::vector<std::vector<float>> poses(3, std::vector<float>(16));
    scene.pathPose(0, poses[0].data());
    scene.pathPose(scene.frameCount() - 1, poses[1].data());
    poses[2].assign(tilted, tilted + 16);
    for (size_t k = 0; k < poses.size(); ++k) {
        graphics::Image gray;
        ASSERT_TRUE(scene.render(poses[k].data(), gray));
        ASSERT_EQ(gray.getWidth(), 640);
        ASSERT_EQ(gray.getHeight(), 480);
        EXPECT_EQ(gray.getColorFormat(), common::ECF_GRAY8);
        int ground = 0, box = 0;
        // Starts at a value that would fail the check below, so the result has to come from
        // groundAgreement.
        double boxAgreement = 1.0;
        const double agreement = groundAgreement(scene, gray, poses[k].data(), 0.0f, 0.0f, &ground, &box, &boxAgreement);
        // The grid has 208 x 155 = 32240 samples, so about a third must be ground.
        EXPECT_GT(ground, 10000) << k;
        EXPECT_GT(box, 300) << k;
        // The plane is where the pose puts it, within a fraction of a pixel:
        // half a pixel off either way the agreement drops.
        EXPECT_GT(agreement, 0.998) << k;
        for (const float d : {-0.5f, 0.5f}) {
            EXPECT_LT(groundAgreement(scene, gray, poses[k].data(), d, 0.0f), agreement - 0.003) << k;
            EXPECT_LT(groundAgreement(scene, gray, poses[k].data(), 0.0f, d), agreement - 0.003) << k;
        }
        // The boxes hide the plane where the ray cast says.
        EXPECT_LT(boxAgreement, 0.3) << k;
    }
}

// A single box 80 high under a camera at 600 makes the distances easy to work out by hand: 600 -
// 80 = 520 on the box and 600 beside it.
TEST(SlamSceneGenerator, DepthAndVisiblePointsComeFromTheSceneGeometry)
{
    SlamSceneOptions options;
    options.boxes = {{0.0f, 0.0f, 100.0f, 100.0f, 80.0f}};
    SlamSceneGenerator scene(options);
    ASSERT_TRUE(scene.ready()) << scene.error();
    const float c[3] = {0, 0, 600};
    const float t[3] = {0, 0, 0};
    const float up[3] = {0, 1, 0};
    float pose[16];
    lookAtPose(c, t, up, pose);
    float p[3], depth;
    ASSERT_TRUE(scene.castRay(pose, 320.0f, 240.0f, p, &depth));
    EXPECT_NEAR(depth, 520.0f, 1e-2f);  // the box top
    EXPECT_NEAR(p[2], 80.0f, 1e-3f);
    // 300 pixels left of the centre is about 294 units to the side on the ground, well off the
    // box. Depth is measured along the viewing axis: the ray itself is about 668 long, yet 600 is
    // expected.
    ASSERT_TRUE(scene.castRay(pose, 20.0f, 240.0f, p, &depth));
    EXPECT_NEAR(depth, 600.0f, 1e-2f);
    EXPECT_TRUE(scene.onGround(p));

    const std::vector<float> points = scene.visiblePoints(pose, 16, 8);
    // The points come as a flat list of x, y, z, hence the factor 3 here and the step of 3 below.
    ASSERT_GT(points.size(), 300u * 3);
    for (size_t i = 0; i < points.size(); i += 3) {
        float u, v;
        ASSERT_TRUE(scene.project(pose, &points[i], &u, &v));
        // The limits are 8 and 640 - 8 = 632, widened by 0.1 for rounding in the projection.
        EXPECT_GE(u, 7.9f);
        EXPECT_LE(u, 632.1f);
    }
}

}  // namespace
}  // namespace testsupport
}  // namespace trelvo
