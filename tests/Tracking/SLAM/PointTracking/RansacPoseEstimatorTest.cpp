/*
 * Checks a three-point sampling pose estimator on synthetic scenes, from its score function up to
 * full pose recovery. A correspondence pairs a pixel with a model point, and a pose's score adds
 * one table value per correspondence, chosen by the squared pixel residual scaled for the image
 * level. The score therefore runs from 0 to the number of correspondences. Tests that score or
 * search call init and setCamera before adding correspondences, then scorePose for a given pose or
 * estimatePose for a search. Those that search seed the shared random generator first, which keeps
 * their draws repeatable.
 */
#include "Tracking/EdgeBased/Pose/PoseOptimizer.h"
#include "Tracking/SLAM/PointTracking/RansacPoseEstimator.h"

#include "Common/Math/RandomUtils.h"
#include "tests/support/SyntheticScene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using trelvo::tracking::DummyCorrespondence;
using trelvo::tracking::RansacPoseEstimator;
using namespace trelvo::testsupport;

namespace {

// Reads two floats per point from pixels and three from model, and puts every point at level 0.
// Without weights each correspondence gets 1; a given vector needs at least s.size() entries
// because it is indexed unchecked.
void addScene(RansacPoseEstimator& e, const SyntheticScene& s, const std::vector<float>* weights = nullptr) {
    for (int i = 0; i < s.size(); ++i) {
        DummyCorrespondence c(s.pixels[2 * i], s.pixels[2 * i + 1], s.model[3 * i], s.model[3 * i + 1],
                              s.model[3 * i + 2], weights ? (*weights)[size_t(i)] : 1.f, 0);
        e.addCorrespondence(c);
    }
}

TEST(RansacPoseEstimator, ScoreTableAndLevelFactors) {
    RansacPoseEstimator e;
    e.init(400, 3.f);
    const auto& t = e.getScoreTable();
    ASSERT_EQ(100u, t.values.size());
    // Entry i holds exp(i * step), so the last one, entry 99, is exp(-4.95) or about 0.007. The
    // inverse step turns an exponent back into an index: -0.1 * -20 = 2.
    EXPECT_FLOAT_EQ(-0.05f, t.step);
    EXPECT_FLOAT_EQ(-20.f, t.inverseStep);
    EXPECT_EQ(1.f, t.values[0]);
    EXPECT_NEAR(std::exp(-0.1), t.values[2], 1e-6);
    EXPECT_NEAR(std::exp(-4.95), t.values[99], 1e-6);
    // The 3 passed to init enters squared, giving -0.5 / 9 at level 0, and each further level
    // divides by 1.5 squared, 2.25. Levels outside 0 to 3 take the factor of the nearest end.
    const float base = -0.5f / 9.f;
    const float ratios[4] = {1.f, 1.f / 2.25f, 1.f / 5.0625f, 1.f / 11.390625f};
    for (int l = 0; l < 4; ++l) EXPECT_FLOAT_EQ(base * ratios[l], e.getLevelFactor(l)) << l;
    EXPECT_FLOAT_EQ(base, e.getLevelFactor(-2));
    EXPECT_FLOAT_EQ(base * ratios[3], e.getLevelFactor(8));
}

// One correspondence, its image point moved by a known residual.
TEST(RansacPoseEstimator, ScoresResidualsThroughTheTable) {
    SceneOptions o;
    o.numPoints = 1;
    SyntheticScene s = makeScene(4, o);
    // The index is the exponent times -20 plus 0.5, truncated. For 3 pixels at level 2 the
    // exponent is 9 * (-0.5 / 9) / 5.0625 = -0.0988, and 1.975 + 0.5 truncates to 2. For 30 pixels
    // at level 0 the index is 1000, far beyond the 100 entries.
    struct Case {
        float residual;
        int32_t level;
        float expected;
    } cases[] = {
        {0.f, 0, 1.f},
        {3.f, 2, float(std::exp(-0.1))},           // a = -0.0988: index 2
        {3.f, 0, float(std::exp(-0.5))},           // index 10
        {30.f, 0, 0.f},                            // index past the table
        {3.f, 9, float(std::exp(-0.05))},          // level clamped to 3: index 1
        {std::numeric_limits<float>::quiet_NaN(), 0, 0.f},
    };
    for (const Case& c : cases) {
        RansacPoseEstimator e;
        e.init(400, 3.f);
        e.setCamera(s.camera);
        // Only x is shifted, so the residual is exactly the pixel distance from the true
        // projection.
        DummyCorrespondence d(s.pixels[0] + c.residual, s.pixels[1], s.model[0], s.model[1], s.model[2], 1.f, c.level);
        e.addCorrespondence(d);
        EXPECT_NEAR(c.expected, e.scorePose(s.pose), 1e-5f) << c.residual << " at level " << c.level;
    }
    // A point behind the camera scores 0.
    RansacPoseEstimator e;
    e.init(400, 3.f);
    e.setCamera(s.camera);
    float flipped[16];
    std::memcpy(flipped, s.pose, sizeof(flipped));
    // Negating the first three rows negates the point in camera space. The ratios x/z and y/z stay
    // the same, so the pixel would still fit and only the sign of the depth can bring the score to
    // 0.
    for (int i = 0; i < 12; ++i) flipped[i] = -flipped[i];
    e.addCorrespondence(DummyCorrespondence(s.pixels[0], s.pixels[1], s.model[0], s.model[1], s.model[2]));
    EXPECT_EQ(0.f, e.scorePose(flipped));
}

// The score is the sum of table terms of the camera's own projections.
TEST(RansacPoseEstimator, ScoreMatchesTheCameraProjection) {
    SceneOptions o;
    o.numPoints = 300;
    o.noisePixels = 2.f;
    o.outlierFraction = 0.3f;
    SyntheticScene s = makeScene(12, o);
    RansacPoseEstimator e;
    e.init(400, 3.f);
    e.setCamera(s.camera);
    for (int i = 0; i < s.size(); ++i)
        e.addCorrespondence(DummyCorrespondence(s.pixels[2 * i], s.pixels[2 * i + 1], s.model[3 * i],
                                                s.model[3 * i + 1], s.model[3 * i + 2], 1.f, i % 4));
    std::mt19937 rng(3);
    for (int trial = 0; trial < 5; ++trial) {
        float pose[16];
        // Trial 0 leaves the pose undisturbed; by trial 4 the two amounts reach 0.08 and 0.2, so
        // that both small and large residuals are scored.
        perturbPose(rng, s.pose, 0.02f * float(trial), 0.05f * float(trial), pose);
        float expected = 0.f;
        for (const auto& c : e.getCorrespondences()) {
            float u, v;
            if (!s.camera.projectWithPose(&u, &v, &c.X, &c.Y, &c.Z, pose)) continue;
            const float dx = u - c.imageX, dy = v - c.imageY;
            // Adding 0.5 before the truncation rounds to the nearest entry. The comparison below
            // keeps the lookup inside the table and is also false for NaN.
            const float index = (dx * dx + dy * dy) * e.getLevelFactor(c.level) * e.getScoreTable().inverseStep + 0.5f;
            if (index < 100.f) expected += e.getScoreTable().values[size_t(int64_t(index))];
        }
        // Exact equality needs the same float operations in the same order on both sides. Summing
        // in double or in another order inside scorePose can change the last bits and fail here.
        EXPECT_EQ(expected, e.scorePose(pose)) << trial;
    }
}

TEST(RansacPoseEstimator, TooFewCorrespondencesOrHypothesesGiveZero) {
    trelvo::seedSharedRandom(1);
    SceneOptions o;
    o.numPoints = 3;
    SyntheticScene s = makeScene(8, o);
    float pose[16];
    // The recognisable values 0 to 15 show whether a failed estimate wrote to the caller's pose.
    for (int i = 0; i < 16; ++i) pose[i] = float(i);

    RansacPoseEstimator e;
    e.init(400, 3.f);
    e.setCamera(s.camera);
    for (int i = 0; i < 2; ++i)
        e.addCorrespondence(DummyCorrespondence(s.pixels[2 * i], s.pixels[2 * i + 1], s.model[3 * i],
                                                s.model[3 * i + 1], s.model[3 * i + 2]));
    EXPECT_EQ(0.f, e.estimatePose(pose));
    for (int i = 0; i < 16; ++i) EXPECT_EQ(float(i), pose[i]);

    // 19 solved samples are not enough.
    RansacPoseEstimator few;
    few.init(19, 3.f);
    few.setCamera(s.camera);
    addScene(few, s);
    EXPECT_EQ(0.f, few.estimatePose(pose));
    for (int i = 0; i < 16; ++i) EXPECT_EQ(float(i), pose[i]);
}

// Coincident, collinear or non-finite matches: no pose, and never a
// non-finite one.
TEST(RansacPoseEstimator, DegenerateMatchesGiveNoPose) {
    trelvo::seedSharedRandom(6);
    SceneOptions o;
    o.numPoints = 30;
    SyntheticScene s = makeScene(13, o);
    float pose[16];
    for (int i = 0; i < 16; ++i) pose[i] = float(i);
    // The first set repeats one match 30 times, the second puts its model points on the line (i,
    // 2i, 1), and the third has NaN for every image x. None of them contains a usable sample of
    // three.
    RansacPoseEstimator same, line, broken;
    for (RansacPoseEstimator* e : {&same, &line, &broken}) {
        e->init(400, 3.f);
        e->setCamera(s.camera);
    }
    for (int i = 0; i < s.size(); ++i) {
        same.addCorrespondence(DummyCorrespondence(s.pixels[0], s.pixels[1], s.model[0], s.model[1], s.model[2]));
        line.addCorrespondence(DummyCorrespondence(s.pixels[2 * i], s.pixels[2 * i + 1], float(i), 2.f * float(i), 1.f));
        broken.addCorrespondence(DummyCorrespondence(std::numeric_limits<float>::quiet_NaN(), s.pixels[2 * i + 1],
                                                     s.model[3 * i], s.model[3 * i + 1], s.model[3 * i + 2]));
    }
    EXPECT_EQ(0.f, same.estimatePose(pose));
    EXPECT_EQ(0.f, line.estimatePose(pose));
    EXPECT_EQ(0.f, broken.estimatePose(pose));
    // One check after the three calls is enough, since a write by any of them would have replaced
    // some of these values.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(float(i), pose[i]);
}

TEST(RansacPoseEstimator, ThreeCorrespondencesUseAllThree) {
    trelvo::seedSharedRandom(2);
    int answered = 0;
    for (uint32_t seed = 20; seed < 30; ++seed) {
        SceneOptions o;
        o.numPoints = 3;
        SyntheticScene s = makeScene(seed, o);
        RansacPoseEstimator e;
        e.init(400, 3.f);
        e.setCamera(s.camera);
        addScene(e, s);
        float pose[16] = {0};
        const float score = e.estimatePose(pose);
        if (score == 0.f) continue;  // a refused quartic in every draw
        ++answered;
        // Every solution explains the three points it was made from.
        EXPECT_NEAR(3.f, score, 0.05f) << seed;
        EXPECT_EQ(1.f, pose[15]);
    }
    // A scene may go unanswered, but half of the ten must give a pose, otherwise the checks in the
    // loop could pass by never running.
    EXPECT_GE(answered, 5);
}

TEST(RansacPoseEstimator, SortsByAscendingWeight) {
    trelvo::seedSharedRandom(3);
    SceneOptions o;
    o.numPoints = 3;
    SyntheticScene s = makeScene(31, o);
    RansacPoseEstimator e;
    e.init(400, 3.f);
    e.setCamera(s.camera);
    std::vector<float> w = {0.2f, 0.1f, 0.3f};
    addScene(e, s, &w);
    float pose[16];
    e.estimatePose(pose);
    // The order is read after estimatePose has run. The smallest weight, 0.1, belongs to the
    // second scene point, whose X is s.model[3], so the last check shows that whole
    // correspondences move and not just their weights.
    const auto& c = e.getCorrespondences();
    ASSERT_EQ(3u, c.size());
    EXPECT_EQ(0.1f, c[0].weight);
    EXPECT_EQ(0.2f, c[1].weight);
    EXPECT_EQ(0.3f, c[2].weight);
    EXPECT_EQ(s.model[3], c[0].X);
}

// 100 matches, 1 px noise and 40 % outliers: sampled P3P, then the robust
// optimiser, recover the pose in at least 18 of 20 scenes.
TEST(RansacPoseEstimator, RecoversThePoseAmongOutliers) {
    trelvo::seedSharedRandom(4);
    int good = 0;
    for (uint32_t seed = 40; seed < 60; ++seed) {
        SceneOptions o;
        o.numPoints = 100;
        o.noisePixels = 1.f;
        o.outlierFraction = 0.4f;
        SyntheticScene s = makeScene(seed, o);
        RansacPoseEstimator e;
        e.init(400, 3.f);
        e.setCamera(s.camera);
        addScene(e, s);
        float pose[16];
        const float score = e.estimatePose(pose);
        // A low score counts as a miss, and the limit of 18 leaves room for two misses in the 20
        // scenes.
        if (score < 8.f) continue;
        trelvo::optimization::PoseOptimizer opt;
        opt.setCorrespondences2D3D(s.normalized.data(), s.model.data(), uint32_t(s.size()));
        // Centring works on the correspondences already set and adjusts the pose to match, so it
        // must come after them and before optimize. Without restoreTranslation at the end, the
        // pose would still refer to the centred points and the translation check would compare
        // different frames.
        opt.centerCorrespondences(pose);
        opt.optimize(pose, 20, 1e-6f);
        opt.restoreTranslation(pose);
        if (rotationErrorDegrees(pose, s.pose) < 0.3 && translationError(pose, s.pose) < 0.03) ++good;
    }
    EXPECT_GE(good, 18);
}

}  // namespace
