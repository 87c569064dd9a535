/*
 * Exercises an iterative pose solver on synthetic scenes whose true pose is known. Correspondences
 * are loaded first, and optimize then updates a row-major 4x4 pose in place. Callers that centre
 * the correspondences must restore the translation on the same optimizer after solving, since the
 * pose refers to shifted points in between. The other tests cover too few or corrupt points,
 * outliers, the limit of the rotation increment and the conversion from pixels.
 */
#include "Tracking/EdgeBased/Pose/PoseOptimizer.h"

#include "tests/support/SyntheticScene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

using trelvo::optimization::PoseOptimizer;
using namespace trelvo::testsupport;

namespace {

// Compares exactly, without a tolerance, because the callers expect a pose that was not written to
// or was only rewritten with identical values.
void expectSamePose(const float* a, const float* b) {
    for (int i = 0; i < 16; ++i) EXPECT_EQ(a[i], b[i]) << i;
}

TEST(PoseOptimizer, NeedsFourCorrespondencesAndHonoursZeroIterations) {
    SceneOptions o;
    o.numPoints = 4;
    SyntheticScene s = makeScene(3, o);
    std::mt19937 rng(1);
    float start[16], pose[16];
    perturbPose(rng, s.pose, 0.05f, 0.1f, start);

    PoseOptimizer opt;
    // The arrays hold four points but only three are announced, which is one below the minimum.
    // The call must fail and leave the pose alone.
    opt.setCorrespondences2D3D(s.normalized.data(), s.model.data(), 3);
    std::memcpy(pose, start, sizeof(pose));
    EXPECT_FALSE(opt.optimize(pose, 20, 1e-6f));
    expectSamePose(start, pose);

    opt.setCorrespondences2D3D(s.normalized.data(), s.model.data(), 4);
    // Zero iterations count as success, unlike too few points, although the pose is unchanged in
    // both cases.
    EXPECT_TRUE(opt.optimize(pose, 0, 1e-6f));
    expectSamePose(start, pose);
    EXPECT_TRUE(opt.optimize(pose, 20, 1e-6f));
    // Shows that the solver does move this start pose, so the unchanged poses above are not simply
    // the result of a start that is already optimal.
    EXPECT_GT(maxPoseDifference(start, pose), 1e-4);
}

TEST(PoseOptimizer, CenteringAndRestoringKeepsTheTranslation) {
    SyntheticScene s = makeScene(5, SceneOptions());
    PoseOptimizer opt;
    opt.setCorrespondences2D3D(s.normalized.data(), s.model.data(), uint32_t(s.size()));
    float pose[16];
    std::memcpy(pose, s.pose, sizeof(pose));
    // Moves the translation t into the points: x becomes x + R^T t, so R x' equals R x + t and the
    // pose's own translation can be zero.
    opt.centerCorrespondences(pose);
    EXPECT_EQ(0.f, pose[3]);
    EXPECT_EQ(0.f, pose[7]);
    EXPECT_EQ(0.f, pose[11]);
    // The projections are unchanged by centring.
    float a[2], b[2];
    const auto& c = opt.getCorrespondences()[7];
    const float centred[3] = {c.X, c.Y, c.Z};
    ASSERT_TRUE(projectNormalized(pose, centred, a));
    // Offset 21 is 3 * 7, the original model point of correspondence 7 used above.
    ASSERT_TRUE(projectNormalized(s.pose, &s.model[21], b));
    EXPECT_NEAR(a[0], b[0], 1e-5f);
    EXPECT_NEAR(a[1], b[1], 1e-5f);
    opt.restoreTranslation(pose);
    EXPECT_LT(maxPoseDifference(pose, s.pose), 1e-6);
}

// Noise-free matches from a perturbed start converge to the truth.
TEST(PoseOptimizer, RecoversTheExactPoseWithoutNoise) {
    std::mt19937 rng(7);
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        SyntheticScene s = makeScene(seed, SceneOptions());
        float pose[16];
        perturbPose(rng, s.pose, 0.1f, 0.3f, pose);
        PoseOptimizer opt;
        opt.setCorrespondences2D3D(s.normalized.data(), s.model.data(), uint32_t(s.size()));
        opt.centerCorrespondences(pose);
        ASSERT_TRUE(opt.optimize(pose, 20, 1e-12f));
        // Without this step the pose would still refer to the shifted points and could not be
        // compared with s.pose.
        opt.restoreTranslation(pose);
        EXPECT_LT(rotationErrorDegrees(pose, s.pose), 1e-4) << seed;
        EXPECT_LT(maxPoseDifference(pose, s.pose), 1e-6) << seed;
    }
}

// 1 px noise with 40 % outliers: the robust weights hold the pose.
TEST(PoseOptimizer, RobustToNoiseAndOutliers) {
    std::mt19937 rng(11);
    int good = 0;
    const int trials = 40;
    for (int t = 0; t < trials; ++t) {
        SceneOptions o;
        o.numPoints = 200;
        o.noisePixels = 1.f;
        o.outlierFraction = 0.4f;
        SyntheticScene s = makeScene(100 + t, o);
        float pose[16];
        perturbPose(rng, s.pose, 0.04f, 0.1f, pose);
        PoseOptimizer opt;
        std::vector<int32_t> levels(size_t(s.size()));
        // Cycles through levels 0 to 3, so each level gets 50 of the 200 points.
        for (size_t i = 0; i < levels.size(); ++i) levels[i] = int32_t(i % 4);
        opt.setCorrespondencesWithLevels(s.normalized.data(), s.model.data(), levels.data(), uint32_t(s.size()));
        opt.centerCorrespondences(pose);
        ASSERT_TRUE(opt.optimize(pose, 20, 1e-6f));
        opt.restoreTranslation(pose);
        if (rotationErrorDegrees(pose, s.pose) < 0.5 && translationError(pose, s.pose) < 0.05) ++good;
    }
    // 40 * 95 / 100 is 38, so at most two trials may miss the limits.
    EXPECT_GE(good, trials * 95 / 100);
}

// A point at camera depth 0, a non-finite model point and levels outside
// 0..3 neither break the solve nor poison the pose.
TEST(PoseOptimizer, DegenerateCorrespondencesStayHarmless) {
    SyntheticScene s = makeScene(21, SceneOptions());
    const int n = s.size();
    std::vector<float> image = s.normalized, model = s.model;
    std::vector<int32_t> levels(size_t(n), 0);
    levels[0] = -3;
    levels[1] = 12;
    // Point 2 moved into the camera's z = 0 plane.
    const float* R = s.pose;
    // The point is wanted at (0.3, -0.2, 0) in the camera frame, so the translation is subtracted
    // here and the loop applies the transposed rotation: x = R^T (p - t). Its depth is zero at the
    // true pose, so the solver approaches the singular case as it converges.
    const float pc[3] = {0.3f - R[3], -0.2f - R[7], 0.f - R[11]};
    for (int j = 0; j < 3; ++j) model[6 + j] = R[j] * pc[0] + R[4 + j] * pc[1] + R[8 + j] * pc[2];
    // Index 9 is the x of model point 3, and image index 8 is the x of image point 4. These are
    // the two correspondences whose weights must end at 0.
    model[9] = std::numeric_limits<float>::quiet_NaN();
    image[8] = std::numeric_limits<float>::infinity();

    std::mt19937 rng(5);
    float pose[16];
    perturbPose(rng, s.pose, 0.05f, 0.1f, pose);
    PoseOptimizer opt;
    opt.setCorrespondencesWithLevels(image.data(), model.data(), levels.data(), uint32_t(n));
    ASSERT_TRUE(opt.optimize(pose, 30, 1e-10f));
    for (int i = 0; i < 16; ++i) ASSERT_TRUE(std::isfinite(pose[i]));
    EXPECT_LT(rotationErrorDegrees(pose, s.pose), 1e-2);
    EXPECT_EQ(0.f, opt.getWeight(3));
    EXPECT_EQ(0.f, opt.getWeight(4));
}

TEST(PoseOptimizer, IncrementIsARotationUpToItsLimit) {
    float inc[16];
    // The first three entries are the translation, copied unchanged into the last column, and the
    // other three describe the rotation.
    const float small[6] = {1.f, 2.f, 3.f, 0.1f, -0.2f, 0.3f};
    ASSERT_TRUE(PoseOptimizer::incrementToMatrix(small, inc));
    EXPECT_EQ(1.f, inc[3]);
    EXPECT_EQ(2.f, inc[7]);
    EXPECT_EQ(3.f, inc[11]);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            float d = 0.f;
            for (int k = 0; k < 3; ++k) d += inc[4 * i + k] * inc[4 * j + k];
            EXPECT_NEAR(i == j ? 1.f : 0.f, d, 1e-6f);
        }
    // The squared rotation part is 1 + 1 = 2 here and is still accepted, while 2.01 below is
    // refused. Callers must check the return value before using the matrix.
    const float limit[6] = {0.f, 0.f, 0.f, 1.f, 1.f, 0.f};
    EXPECT_TRUE(PoseOptimizer::incrementToMatrix(limit, inc));
    const float beyond[6] = {0.f, 0.f, 0.f, 1.f, 1.f, 0.1f};
    EXPECT_FALSE(PoseOptimizer::incrementToMatrix(beyond, inc));
}

TEST(PoseOptimizer, AddsNormalizedCorrespondencesFromPixels) {
    trelvo::MobileCamera cam = makeTestCamera();
    trelvo::tracking::DummyCorrespondence c(419.5f, 139.5f, 1.f, 2.f, 3.f, 0.25f, 2);
    PoseOptimizer opt;
    // Only the image position goes through the camera; the model point, weight and level are
    // carried over as given.
    ASSERT_TRUE(opt.addNormalizedCorrespondence(c, cam));
    ASSERT_EQ(1u, opt.getNumCorrespondences());
    const auto& d = opt.getCorrespondences()[0];
    EXPECT_FLOAT_EQ(-0.2f, d.imageX);  // focal lengths are stored negated
    EXPECT_FLOAT_EQ(0.2f, d.imageY);
    EXPECT_EQ(3.f, d.Z);
    EXPECT_EQ(0.25f, d.weight);
    EXPECT_EQ(2, d.level);
    opt.clearCorrespondences();
    EXPECT_EQ(0u, opt.getNumCorrespondences());
}

}  // namespace
