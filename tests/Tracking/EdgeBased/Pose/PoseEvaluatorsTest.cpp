/*
 * Checks how poses of a box are scored and searched, along with the image-noise estimate and the
 * gravity rotation that support this. The fixture renders a box at a known pose, and the tests
 * then evaluate that pose and deliberately displaced ones on the same image. The sampler and the
 * edge search must hold the camera used for rendering, because the evaluators work through
 * pointers to them. Most limits compare a true pose with a wrong one, while the noise tests
 * compute their expected values independently from raw pixels.
 */
#include "Tracking/EdgeBased/Pose/PoseQualityEvaluator.h"
#include "Tracking/EdgeBased/Pose/PoseRangeEvaluator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>
#include <string>
#include <unistd.h>

#include "Common/Files/FileReader.h"
#include "Common/Math/RandomUtils.h"
#include "Common/System/Logging.h"
#include "Tracking/EdgeBased/Snapping/EdgeImageHelpers.h"
#include "Tracking/EdgeBased/Model/ObjModelLoader.h"
#include "Tracking/IMU/GravityRotation.h"
#include "tests/support/EdgeBoxScene.h"
#include "tests/support/ScratchDir.h"

using namespace trelvo;
using namespace trelvo::tracking;
using namespace trelvo::testsupport;

namespace {

TEST(PoseQualityEvaluator, GoodPoseRulesAndThresholdBounds) {
    GeometryBasedPoseQualityEvaluator q;
    struct Case {
        int metric;
        float t, score, ratio;
        bool good;
    };
    // In the third row the product 0.63 lies below the threshold 0.65 and the pose still passes,
    // so the AND metric goes by its own two limits and not by the adjustable threshold. The rows
    // with -1 and 2 have both values outside [0, 1].
    const Case cases[] = {
        {KX_SCORE_X_RATIO, 0.6f, 0.9f, 0.7f, true},     // 0.63 > 0.6
        {KX_SCORE_X_RATIO, 0.65f, 0.9f, 0.7f, false},   // 0.63 < 0.65
        {KX_SCORE_AND_RATIO, 0.65f, 0.9f, 0.7f, true},  // 0.9 > 0.8, 0.7 > 0.6
        {KX_SCORE_AND_RATIO, 0.65f, 0.9f, 0.5f, false},
        {KX_SCORE_X_RATIO, 0.f, -1.f, 2.f, false},
        {KX_SCORE_AND_RATIO, 0.f, -1.f, 2.f, false},
        {KX_SCORE_X_RATIO, 0.1f, 2.f, 0.5f, true},  // one value in [0, 1] suffices
    };
    for (const Case& c : cases) {
        q.setMetric(c.metric);
        q.setThreshold(c.t);
        EXPECT_EQ(q.isGoodPose(c.score, c.ratio), c.good) << c.metric << " " << c.score << " " << c.ratio;
    }
    // 0.65 is both the reset value and the ceiling, so a raising call leaves it there. Repeated
    // lowering stops at 0.45, and one raise from there gives 0.45 * 1.05 = 0.4725. A threshold of
    // 1.5 is ignored and the previous value stays.
    q.resetThreshold();
    EXPECT_FLOAT_EQ(q.getThreshold(), 0.65f);
    q.adaptThreshold(true);
    EXPECT_FLOAT_EQ(q.getThreshold(), 0.65f);
    for (int i = 0; i < 20; ++i) q.adaptThreshold(false);
    EXPECT_FLOAT_EQ(q.getThreshold(), 0.45f);
    q.adaptThreshold(true);
    EXPECT_FLOAT_EQ(q.getThreshold(), 0.45f * 1.05f);
    q.setThreshold(1.5f);
    EXPECT_FLOAT_EQ(q.getThreshold(), 0.45f * 1.05f);

    // The log level is global, so it is saved here and put back before the expectations run. Level
    // 1 lets the error messages through to the captured stderr.
    const int saved = getLogLevel();
    setGlobalLogLevel(1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(qualityMetricFromInt(7), KX_SCORE_X_RATIO);
    EXPECT_EQ(stringToVariationEvaluationMethod("most"), EVEM_NUM_CORR);
    // Both outputs start at 1 so that the reset of the score to 0 is visible. No sampler has been
    // set, so evaluate has to report that and return without using the empty image or the null
    // pose.
    float score = 1, ratio = 1;
    q.evaluate(graphics::Image(), nullptr, &score, &ratio);
    const std::string log = testing::internal::GetCapturedStderr();
    setGlobalLogLevel(saved);
    EXPECT_NE(log.find("ERROR: Pose quality metric '7' unknown. Default to KX_SCORE_X_RATIO.\n"), std::string::npos);
    EXPECT_NE(log.find("ERROR: ERROR: Variation evaluation method 'most' unknown."), std::string::npos);
    EXPECT_NE(log.find("ControlPointManager is not set."), std::string::npos);
    EXPECT_EQ(score, 0.f);
    EXPECT_EQ(stringToVariationEvaluationMethod("Score_X_Ratio"), EVEM_SCORE_X_RATIO);
}

// Gravity exactly along z leaves no x or y component to take a heading from, so both signs are
// tried to show that the result is still a full rotation.
TEST(GravityRotation, DeviceLyingFlatGivesARotation) {
    for (float gz : {-9.81f, 9.81f}) {
        math::FMatrix out(4, 4);
        rotationFromGravity(0.f, 0.f, gz, 30.f, out);
        // Orthonormal with determinant 1.
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) {
                // Dot product of columns a and b, which is 1 for a column with itself and 0 for
                // two different ones.
                float d = 0.f;
                for (int r = 0; r < 3; ++r) d += out(r, a) * out(r, b);
                EXPECT_NEAR(d, a == b ? 1.f : 0.f, 1e-5f);
            }
        EXPECT_NEAR(out(2, 2), gz < 0 ? 1.f : -1.f, 1e-6f);
    }
    // An acceleration of length 0.05 is too short to give a direction, so the matrix must keep its
    // fill value of 7.
    math::FMatrix untouched(4, 4, 7.f);
    rotationFromGravity(0.f, 0.05f, 0.f, 0.f, untouched);
    EXPECT_EQ(untouched(0, 0), 7.f);
}

// Each test gets a fresh fixture. The evaluators in the test bodies receive the addresses of
// sampler and search, which outlive them as fixture members.
class BoxEvaluation : public testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs on a scene that
        // was only partly loaded.
        ASSERT_TRUE(dir.ok());
        writeEdgeBoxLines(box, dir.file("box.txt"));
        writeEdgeBoxObj(box, dir.file("box.obj"));
        sampler.setCamera(edgeBoxCamera());
        search.setCamera(edgeBoxCamera());
        ASSERT_TRUE(sampler.getLineModel().loadText(Path::fromUTF8(dir.file("box.txt").c_str())));
        scene::ObjModelLoader loader(true);
        sampler.setSurfaceModel(loader.load(createArchiveFileReader(Path::fromUTF8(dir.file("box.obj").c_str()))));
        sampler.getVisibilityTester().setMethod(EVTM_RAY);
        edgeBoxPose(truth);
        frame = renderEdgeBox(box, truth, edgeBoxCamera());
        // Reseeding before each test keeps the random sequence independent of which tests ran
        // earlier.
        seedSharedRandom(5);
    }
    EdgeBox box;
    ControlPointSampler sampler;
    EdgeCorrespondenceSearch search;
    float truth[16];
    graphics::Image frame;
    ScratchDir dir{"trelvo-evaluators"};
};

TEST_F(BoxEvaluation, QualityIsHighAtTheTruePose) {
    GeometryBasedPoseQualityEvaluator q;
    q.setControlPointSampler(&sampler);
    float score = 0, ratio = 0;
    q.evaluate(frame, truth, &score, &ratio);
    // Both limits together put the product above 0.81, well over the 0.65 that resetThreshold
    // gives.
    EXPECT_GT(score, 0.9f);
    EXPECT_GT(ratio, 0.9f);
    EXPECT_TRUE(q.isGoodPose(score, ratio));
    float off[16];
    const float axis[3] = {0, 1, 0}, offset[3] = {6, 0, 0};
    perturbEdgeBoxPose(truth, axis, 6.f, offset, off);
    float offScore = 0, offRatio = 0;
    q.evaluate(frame, off, &offScore, &offRatio);
    // The comparison is relative: with 0.95 for both values at the true pose, the displaced pose
    // must stay below about 0.45.
    EXPECT_LT(offScore * offRatio, 0.5f * score * ratio);
    EXPECT_FALSE(q.isGoodPose(offScore, offRatio));
}

TEST_F(BoxEvaluation, NoiseAloneDoesNotMakeAWrongPoseGood) {
    // The box with noise of deviation 20: with the fixed 10-grey-level
    // gradient floor nearly every point of a wrong pose has "an edge", with
    // random directions (score about 2 / pi).
    const graphics::Image noisy = renderEdgeBox(box, truth, edgeBoxCamera(), 0.7f, 20.f, 3);
    const float sigma = estimateNoiseSigma(noisy);
    EXPECT_NEAR(sigma, 20.f, 3.f);
    float far[16];
    const float axis[3] = {0, 1, 0}, offset[3] = {40, 25, 0};
    perturbEdgeBoxPose(truth, axis, 20.f, offset, far);
    GeometryBasedPoseQualityEvaluator q;
    q.setControlPointSampler(&sampler);
    // 0.45 is the lowest value that adaptThreshold reaches, so the wrong pose is judged at the
    // most lenient adapted setting.
    q.setThreshold(0.45f);
    float score = 0, ratio = 0;
    q.evaluate(noisy, far, &score, &ratio);
    // This first evaluation runs before setImageNoise and shows that the noise really does mislead
    // the score: 2 / pi is about 0.64, which passes 0.45 when the ratio is near 1.
    EXPECT_TRUE(q.isGoodPose(score, ratio)) << "without the noise floor " << score * ratio;
    q.setImageNoise(sigma);
    // For a sigma of 20 the floor becomes about 43 grey levels. It stays in force for the later
    // evaluations on q.
    EXPECT_NEAR(q.getEffectiveMinGradientMagnitude(), 2.5f * 0.866f * sigma, 0.01f);
    q.evaluate(noisy, far, &score, &ratio);
    EXPECT_FALSE(q.isGoodPose(score, ratio)) << score * ratio;
    // The true pose keeps a good quality.
    q.evaluate(noisy, truth, &score, &ratio);
    EXPECT_TRUE(q.isGoodPose(score, ratio)) << score * ratio;
    EXPECT_GT(score * ratio, 0.5f);
}

TEST(NoiseEstimate, FollowsTheNoiseAndIgnoresSmoothContent) {
    struct Case {
        float sigma;
        bool ramp;
    };
    for (const Case c : {Case{0.f, false}, Case{0.f, true}, Case{3.f, true}, Case{10.f, false}, Case{20.f, true}}) {
        const int w = 320, h = 240;
        std::vector<unsigned char> pixels(size_t(w) * h);
        std::mt19937 rng(7);
        // The standard library requires a positive deviation, so sigma 0 gets a placeholder of 1
        // and the noise is skipped below.
        std::normal_distribution<float> noise(0.f, c.sigma > 0.f ? c.sigma : 1.f);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // The ramp runs from 40 to about 247, so it stays within the grey range until
                // noise is added.
                float v = c.ramp ? 40.f + 0.5f * float(x) + 0.2f * float(y) : 128.f;
                if (c.sigma > 0.f) v += noise(rng);
                // Clamping comes before the cast because converting a float outside the range of
                // unsigned char is undefined.
                pixels[size_t(y) * w + size_t(x)] = static_cast<unsigned char>(std::min(255.f, std::max(0.f, v)));
            }
        const graphics::Image image(pixels.data(), w, h, w, common::ECF_GRAY8, 0);
        // A ramp's rounding to whole grey levels is noise of deviation 0.29.
        EXPECT_NEAR(estimateNoiseSigma(image), c.sigma, 0.4f + 0.1f * c.sigma) << c.sigma << " ramp " << c.ramp;
    }
    EXPECT_EQ(estimateNoiseSigma(graphics::Image()), 0.f);
}

TEST(NoiseEstimate, EqualsTheMeanResponseOnEveryFourthRowAndThirdColumn) {
    // The mask's mean absolute response on rows 1, 5, 9, ... and columns 1,
    // 4, 7, ..., pixel by pixel, for widths around the eight-pixel blocks,
    // strides wider than the rows and extreme grey levels.
    struct Case {
        int w, h, stride;
        int levels;  // 2: only 0 and 255
    };
    const Case cases[] = {{3, 3, 3, 256},    {4, 5, 4, 256},   {9, 3, 9, 256},   {10, 6, 16, 256},
                          {17, 9, 17, 256},  {25, 7, 32, 256}, {33, 13, 40, 2},  {640, 480, 640, 2},
                          {641, 97, 648, 256}, {2000, 9, 2000, 2}, {2000, 11, 2003, 256}};
    std::mt19937 rng(3);
    for (const Case& c : cases) {
        std::vector<unsigned char> pixels(size_t(c.stride) * size_t(c.h));
        for (unsigned char& p : pixels) p = c.levels == 2 ? ((rng() & 1) ? 255 : 0) : static_cast<unsigned char>(rng());
        uint64_t sum = 0, count = 0;
        auto at = [&](int x, int y) { return int(pixels[size_t(y) * size_t(c.stride) + size_t(x)]); };
        for (int y = 1; y + 1 < c.h; y += 4)
            for (int x = 1; x + 1 < c.w; x += 3) {
                // The weights cancel on any linear ramp, so only deviations from a smooth surface
                // respond. With extreme levels one response can reach 8 * 255 = 2040, so 33 of
                // them already exceed 16 bits.
                const int r = at(x - 1, y - 1) - 2 * at(x, y - 1) + at(x + 1, y - 1) - 2 * at(x - 1, y) + 4 * at(x, y) -
                              2 * at(x + 1, y) + at(x - 1, y + 1) - 2 * at(x, y + 1) + at(x + 1, y + 1);
                sum += uint64_t(std::abs(r));
                ++count;
            }
        // The squared mask weights add up to 36, so independent noise of deviation s gives
        // responses of deviation 6s. Their mean absolute value is 6s * sqrt(2 / pi) for Gaussian
        // noise, and this factor turns it back into s.
        const float expected = float(double(sum) / double(count) * std::sqrt(M_PI / 2.0) / 6.0);
        const graphics::Image image(graphics::Image::View, pixels.data(), c.w, c.h, c.stride, common::ECF_GRAY8, 0);
        // Exact equality is reasonable because the sum is an integer and does not depend on the
        // order of addition.
        EXPECT_EQ(estimateNoiseSigma(image), expected) << c.w << " x " << c.h << " stride " << c.stride;
        // The same rows from the last one up: the sum runs over the same
        // triples of rows only when the row count leaves them in place.
        if ((c.h - 3) % 4 == 0) {
            // Starts at the last row with a negative stride. With 7 rows the sampled rows 1 and 5
            // swap places, and the mask is symmetric, so the sum is the same.
            const graphics::Image up(graphics::Image::View, pixels.data() + size_t(c.h - 1) * size_t(c.stride), c.w,
                                     c.h, -c.stride, common::ECF_GRAY8, 0);
            EXPECT_EQ(estimateNoiseSigma(up), expected) << c.w << " x " << c.h << " upwards";
        }
    }
}

TEST_F(BoxEvaluation, RangeEvaluatorFindsTheCompassTurn) {
    // Turned by 15 degrees about the model's up (z) axis: three 5 degree steps.
    float start[16];
    // The third column of the rotation is the model's z axis in camera coordinates. The zero
    // offset makes the start differ from the truth by a turn alone.
    const float up[3] = {truth[2], truth[6], truth[10]}, none[3] = {0, 0, 0};
    perturbEdgeBoxPose(truth, up, -15.f, none, start);
    for (int method : {EVEM_NUM_CORR, EVEM_RATIO, EVEM_SCORE_X_RATIO}) {
        GeometryBasedPoseRangeEvaluator range;
        range.setMethod(method);
        // Compass turns about the model's up axis through its origin.
        range.getVariationSampler().setCoordinateSystem(EVC_YR_WORLD_REST_CAMERA);
        range.setControlPointSampler(&sampler);
        range.setEdgeSearch(&search);
        float best[16];
        range.evaluate(frame, start, best);
        // Neighbouring steps are 5 degrees apart, so a limit of 0.05 accepts only the step that
        // undoes the turn.
        EXPECT_LT(poseRotationErrorDegrees(best, truth), 0.05) << method;
    }
    // Without a sampler the start pose comes back.
    GeometryBasedPoseRangeEvaluator lonely;
    float best[16];
    testing::internal::CaptureStderr();
    const int saved = getLogLevel();
    setGlobalLogLevel(1);
    lonely.evaluate(frame, start, best);
    setGlobalLogLevel(saved);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("ControlPointSampler object is not set."),
              std::string::npos);
    // best was never initialised, so equality shows that evaluate copied the start pose into it.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(best[i], start[i]);
}

TEST_F(BoxEvaluation, SupportRatioOfTrueAndWrongPoses) {
    GeometryBasedPoseRangeEvaluator range;
    range.setControlPointSampler(&sampler);
    range.setEdgeSearch(&search);
    int32_t count = 0;
    // The last argument is the least support required, and 0 switches that demand off.
    const float atTruth = range.ratio(frame, truth, &count, 0);
    EXPECT_GT(atTruth, 0.9f);
    EXPECT_GT(count, 20);
    float off[16];
    const float axis[3] = {1, 0, 0}, offset[3] = {20, 0, 0};
    perturbEdgeBoxPose(truth, axis, 10.f, offset, off);
    EXPECT_LT(range.ratio(frame, off, &count, 0), atTruth);
    // Asking for more support than the wrong pose can reach gives 0.
    EXPECT_EQ(range.ratio(frame, off, &count, 1000), 0.f);
    // The count is reset along with the ratio, so a caller does not see the number from the
    // preceding call.
    EXPECT_EQ(count, 0);
    EXPECT_GT(range.scoreTimesRatio(frame, truth), 0.8f);
    EXPECT_GT(range.getLastCorrespondenceCount(), 20);
}

}  // namespace
