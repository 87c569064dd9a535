#include "Tracking/EdgeBased/Pose/HomographyPoseEstimator.h"
#include "Tracking/EdgeBased/Pose/PlanarPose.h"
#include "Tracking/EdgeBased/Pose/PoseRefiner.h"

#include "tests/support/SyntheticScene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

using namespace trelvo::testsupport;
using trelvo::MobileCamera;
using trelvo::optimization::PoseRefiner;
using trelvo::tracking::HomographyPoseEstimator;

namespace {

const float SIZE = 2.f;  // target side; model corners at (+-1, +-1)

bool finitePose(const float* p) {
    for (int i = 0; i < 16; ++i)
        if (!std::isfinite(p[i])) return false;
    return true;
}

// The four corners first, then the scene's points; reference = model / SIZE.
void fill(HomographyPoseEstimator& e, const SyntheticScene& s) {
    const float corners[4][3] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
    for (const auto& c : corners) {
        float xy[2], u, v;
        ASSERT_TRUE(projectNormalized(s.pose, c, xy));
        s.camera.normalizedToImage(xy[0], xy[1], &u, &v);
        e.addCorrespondence(u, v, c[0] / SIZE, c[1] / SIZE);
    }
    for (int i = 0; i < s.size(); ++i)
        e.addCorrespondence(s.pixels[2 * i], s.pixels[2 * i + 1], s.model[3 * i] / SIZE, s.model[3 * i + 1] / SIZE);
}

SceneOptions planar(int n, float noise = 0.f) {
    SceneOptions o;
    o.planar = true;
    o.numPoints = n;
    o.noisePixels = noise;
    return o;
}

TEST(HomographyPoseEstimator, CapacityDoublesAndKeepsThePairs) {
    HomographyPoseEstimator e;
    EXPECT_EQ(128, e.getCapacity());
    for (int i = 0; i < 128; ++i) EXPECT_EQ(i, e.addCorrespondence(float(i), float(2 * i), float(3 * i), float(-i)));
    EXPECT_EQ(128, e.getCapacity());
    EXPECT_EQ(128, e.addCorrespondence(1.f, 2.f, 3.f, 4.f));
    EXPECT_EQ(256, e.getCapacity());
    EXPECT_EQ(129, e.getCount());
    for (int i = 0; i < 128; ++i) {
        ASSERT_EQ(float(i), e.getImageX(i));
        ASSERT_EQ(float(2 * i), e.getImageY(i));
        ASSERT_EQ(float(3 * i), e.getRefX(i));
        ASSERT_EQ(float(-i), e.getRefY(i));
    }
    e.clear();
    EXPECT_EQ(0, e.getCount());
    EXPECT_EQ(256, e.getCapacity());
}

TEST(HomographyPoseEstimator, PlanePoseFromHomographyWithAndWithoutRefinement) {
    for (uint32_t seed = 1; seed <= 10; ++seed) {
        SyntheticScene s = makeScene(seed, planar(40));
        HomographyPoseEstimator e;
        fill(e, s);
        e.estimateHomography();
        ASSERT_TRUE(e.hasValidHomography());
        // The stored points are untouched by the normalisation.
        EXPECT_EQ(s.pixels[0], e.getImageX(4));

        // H^-1 maps reference points to their pixels.
        float u, v;
        const float rx = s.model[3] / SIZE, ry = s.model[4] / SIZE;
        e.transformPoints(1, &rx, &ry, &u, &v);
        EXPECT_NEAR(s.pixels[2], u, 2e-3f);
        EXPECT_NEAR(s.pixels[3], v, 2e-3f);

        MobileCamera raw = s.camera, refined = s.camera;
        e.setRefinement(false);
        e.computePose(raw, SIZE, true);
        e.setRefinement(true);
        e.computePose(refined, SIZE, true);
        const float* pr = raw.getPose().data;
        const float* pf = refined.getPose().data;
        EXPECT_LT(maxPoseDifference(pr, s.pose), 1e-3) << seed;
        EXPECT_LT(rotationErrorDegrees(pr, s.pose), 0.02) << seed;
        EXPECT_LT(maxPoseDifference(pf, s.pose), 1e-5) << seed;
        EXPECT_LT(rotationErrorDegrees(pf, s.pose), 1e-3) << seed;
    }
}

TEST(HomographyPoseEstimator, FailedEstimateKeepsHomographyAndPose) {
    SyntheticScene s = makeScene(3, planar(20));
    HomographyPoseEstimator e;
    fill(e, s);
    e.estimateHomography();
    ASSERT_TRUE(e.hasValidHomography());
    float H[9];
    std::memcpy(H, e.getHomography(), sizeof(H));

    // Every image point at one pixel: a rank-deficient system.
    e.clear();
    for (int i = 0; i < 6; ++i) e.addCorrespondence(100.f, 100.f, float(i), float(i * i));
    e.estimateHomography();
    EXPECT_EQ(1.f, e.getImageScale());  // coincident points keep scale 1
    if (!e.hasValidHomography()) {
        for (int i = 0; i < 9; ++i) EXPECT_EQ(H[i], e.getHomography()[i]);
    }
    MobileCamera cam = s.camera;
    float before[16];
    std::memcpy(before, cam.getPose().data, sizeof(before));
    e.computePose(cam, SIZE, true);
    EXPECT_TRUE(finitePose(cam.getPose().data));
    if (!e.hasValidHomography()) {
        for (int i = 0; i < 16; ++i) EXPECT_EQ(before[i], cam.getPose().data[i]);
    }

    // Fewer than four pairs never estimate.
    e.clear();
    for (int i = 0; i < 3; ++i) e.addCorrespondence(float(i), 1.f, float(i), 2.f);
    e.estimateHomography();
    EXPECT_FALSE(e.hasValidHomography());
    for (int i = 0; i < 9; ++i) EXPECT_EQ(H[i], e.getHomography()[i]);

    // NaN input is reported, not passed on.
    e.clear();
    fill(e, s);
    e.addCorrespondence(std::numeric_limits<float>::quiet_NaN(), 1.f, 0.f, 0.f);
    e.estimateHomography();
    EXPECT_FALSE(e.hasValidHomography());
}

TEST(HomographyPoseEstimator, PlanarPoseFromNormalisedPoints) {
    HomographyPoseEstimator e;
    for (uint32_t seed = 1; seed <= 10; ++seed) {
        SyntheticScene s = makeScene(seed, planar(30));
        float pose[16] = {0};
        e.estimatePlanarPose(s.normalized.data(), s.model.data(), s.size(), pose, 50);
        EXPECT_LT(maxPoseDifference(pose, s.pose), 1e-6) << seed;
    }
    // 0.7 px noise on a target of about 250 px at depth 4: the tilt is the
    // weakly determined part.
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        SyntheticScene s = makeScene(50 + seed, planar(60, 0.7f));
        float pose[16] = {0};
        e.estimatePlanarPose(s.normalized.data(), s.model.data(), s.size(), pose, 50);
        EXPECT_LT(rotationErrorDegrees(pose, s.pose), 2.0) << seed;
        EXPECT_LT(translationError(pose, s.pose), 0.02) << seed;
    }
}

TEST(HomographyPoseEstimator, PlanarPoseIsInFrontOfTheCamera) {
    // The outer corners of a 100 mm marker found 2.3 m away, 0.5 m off the
    // optical axis (pixels of a 640 x 480 image, rows from the bottom, focal
    // length 800), as the marker sensor met them: the optimiser stepped from
    // the initial pose onto the mirror image 2.3 m behind the camera.
    const MobileCamera camera(800.f, 800.f, 319.5f, 239.5f, 640, 480);
    const float pixels[8] = {173.5f, 95.3f, 178.6f, 123.8f, 212.5f, 116.1f, 207.5f, 87.6f};
    const float model[12] = {-50.f, -50.f, 0.f, -50.f, 50.f, 0.f, 50.f, 50.f, 0.f, 50.f, -50.f, 0.f};
    float normalized[8];
    for (int k = 0; k < 4; ++k)
        ASSERT_TRUE(camera.imageToNormalized(&pixels[2 * k], &pixels[2 * k + 1], &normalized[2 * k],
                                             &normalized[2 * k + 1]));
    HomographyPoseEstimator e;
    float pose[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    e.estimatePlanarPose(normalized, model, 4, pose, 50);
    EXPECT_LT(pose[11], -2000.f);
    EXPECT_GT(pose[11], -2700.f);
    // Each corner lies in front of the camera on its viewing ray.
    for (int k = 0; k < 4; ++k) {
        float xy[2];
        ASSERT_TRUE(projectNormalized(pose, &model[3 * k], xy)) << k;
        // Within 4 pixels.
        EXPECT_NEAR(xy[0], normalized[2 * k], 5e-3f) << k;
        EXPECT_NEAR(xy[1], normalized[2 * k + 1], 5e-3f) << k;
    }
}

TEST(HomographyPoseEstimator, PlanarPoseLeavesThePoseOnBadInput) {
    HomographyPoseEstimator e;
    SyntheticScene s = makeScene(9, planar(8));
    float pose[16];
    for (int i = 0; i < 16; ++i) pose[i] = float(i);
    e.estimatePlanarPose(s.normalized.data(), s.model.data(), 3, pose, 50);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(float(i), pose[i]);
    // Collinear model points and all-equal image points: never non-finite.
    std::vector<float> model = s.model, image(s.normalized.size(), 0.1f);
    for (int i = 0; i < s.size(); ++i) model[3 * i + 1] = model[3 * i];
    e.estimatePlanarPose(s.normalized.data(), model.data(), s.size(), pose, 50);
    EXPECT_TRUE(finitePose(pose));
    e.estimatePlanarPose(image.data(), s.model.data(), s.size(), pose, 50);
    EXPECT_TRUE(finitePose(pose));
}

TEST(PlanarPose, DecompositionPutsTheTargetInFrontAndOrthonormalises) {
    // M proportional to [r1 r2 t] with t_z < 0, given with a positive M22.
    const float M[9] = {-2.f, 0.f, 0.2f, 0.f, -2.f, -0.1f, 0.f, 0.f, 8.f};
    float pose[16];
    trelvo::tracking::poseFromHomography(M, pose);
    EXPECT_LT(pose[11], 0.f);
    EXPECT_NEAR(-4.f, pose[11], 1e-5f);
    float r1[3] = {1.f, 0.1f, 0.f}, r2[3] = {0.05f, 0.9f, 0.1f}, r3[3];
    trelvo::tracking::orthonormalizeRotationColumns(r1, r2, r3);
    auto dot = [](const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    EXPECT_NEAR(1.f, dot(r1, r1), 1e-6f);
    EXPECT_NEAR(1.f, dot(r2, r2), 1e-6f);
    EXPECT_NEAR(0.f, dot(r1, r2), 1e-6f);
    EXPECT_NEAR(0.f, dot(r1, r3), 1e-6f);
    EXPECT_NEAR(1.f, dot(r3, r3), 1e-6f);
}

TEST(PoseRefiner, SmallRotationUpdatesOnlyTranslate) {
    const float delta[6] = {0.1f, -0.2f, 0.3f, 5e-5f, 0.f, 0.f};
    float m[16];
    trelvo::optimization::exponentialMapIncrement(delta, m);
    const float expected[16] = {1, 0, 0, 0.1f, 0, 1, 0, -0.2f, 0, 0, 1, 0.3f, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(expected[i], m[i]) << i;
    // A quarter turn about z with V applied to the translation.
    const float quarter[6] = {1.f, 0.f, 0.f, 0.f, 0.f, float(M_PI / 2)};
    trelvo::optimization::exponentialMapIncrement(quarter, m);
    EXPECT_NEAR(0.f, m[0], 1e-6f);
    EXPECT_NEAR(-1.f, m[1], 1e-6f);
    EXPECT_NEAR(1.f, m[4], 1e-6f);
    EXPECT_NEAR(2.f / M_PI, m[3], 1e-6f);
    EXPECT_NEAR(2.f / M_PI, m[7], 1e-6f);
}

// Damping: every rejected step multiplies lambda by 10, every accepted one
// divides it by 10; a rejected step never makes the cost worse.
TEST(PoseRefiner, DampingFollowsAcceptedAndRejectedSteps) {
    std::mt19937 rng(2);
    int rejectedRuns = 0;
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        SyntheticScene s = makeScene(seed, planar(4));
        float pose[16];
        perturbPose(rng, s.pose, 0.9f, 1.5f, pose);
        float start[16];
        std::memcpy(start, pose, sizeof(pose));
        PoseRefiner r;
        r.init(s.normalized.data(), s.model.data(), 4);
        r.refine(pose, 50, 1e-6f);
        const int exponent = int(r.getRejectedSteps()) - int(r.getAcceptedSteps());
        EXPECT_NEAR(0.001 * std::pow(10.0, exponent), r.getLambda(), 1e-3 * 0.001 * std::pow(10.0, exponent));
        if (r.getRejectedSteps() > 0) ++rejectedRuns;
        EXPECT_TRUE(finitePose(pose));
    }
    EXPECT_GT(rejectedRuns, 0);
}

TEST(PoseRefiner, ConvergesOnFourCorners) {
    std::mt19937 rng(3);
    for (uint32_t seed = 1; seed <= 10; ++seed) {
        SyntheticScene s = makeScene(seed, planar(4));
        const float corners[12] = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
        float image[8];
        for (int k = 0; k < 4; ++k) ASSERT_TRUE(projectNormalized(s.pose, &corners[3 * k], &image[2 * k]));
        float pose[16];
        perturbPose(rng, s.pose, 0.05f, 0.05f, pose);
        PoseRefiner r;
        r.init(image, corners, 4);
        r.refine(pose, 50, 1e-12f);
        // Float residuals of four corners: the tilt of a small target ends
        // at the cost's rounding floor.
        EXPECT_LT(maxPoseDifference(pose, s.pose), 2e-4) << seed;
        EXPECT_LT(rotationErrorDegrees(pose, s.pose), 0.01) << seed;
    }
}

}  // namespace
