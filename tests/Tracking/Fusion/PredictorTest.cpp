/*
 * Checks a predictor that keeps a smoothed level and a trend per component and extrapolates k
 * steps as level + k * trend, optionally scaled to unit length. Table cases feed a whole sequence
 * through update() and then compare level, trend and prediction. Separate tests cover reset() and
 * input of zero length, where the internal state must not carry over or turn into NaN.
 */
#include "Tracking/Fusion/DoubleExponentialPredictor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace trelvo {
namespace tracking {
namespace {

// Level and trend are the values expected after the last input, and k is the number of steps to
// predict from there. The inputs and the expected vectors must each have as many elements as the
// dimension says, because the test indexes them up to it.
struct SequenceCase {
    // Becomes part of the generated test name, so googletest needs it to be unique and made of
    // letters, digits or underscores only.
    const char* name;
    int dimension;
    float alpha;
    float beta;
    bool normalise;
    std::vector<std::vector<float>> inputs;
    std::vector<float> level;
    std::vector<float> trend;
    int k;
    std::vector<float> prediction;
};

class PredictorSequenceTest : public testing::TestWithParam<SequenceCase> {};

TEST_P(PredictorSequenceTest, LevelTrendAndPrediction)
{
    const SequenceCase& c = GetParam();
    DoubleExponentialPredictor predictor(c.dimension, c.alpha, c.beta, c.normalise);
    for (const auto& v : c.inputs)
        predictor.update(v.data());
    EXPECT_EQ(predictor.getCount(), static_cast<int>(c.inputs.size()));
    // Filled with a value that no case expects, so a component that predict() leaves unwritten
    // shows up as a failure.
    std::vector<float> out(c.dimension, -99.0f);
    predictor.predict(c.k, out.data());
    for (int i = 0; i < c.dimension; ++i) {
        EXPECT_NEAR(predictor.getLevel()[i], c.level[i], 1e-5f) << "level " << i;
        EXPECT_NEAR(predictor.getTrend()[i], c.trend[i], 1e-5f) << "trend " << i;
        EXPECT_NEAR(out[i], c.prediction[i], 1e-5f) << "prediction " << i;
    }
}

// Failure messages name the case instead of printing its bytes.
void PrintTo(const SequenceCase& c, std::ostream* os) { *os << c.name; }

// The second value is not smoothed: after 1 and 3 the level is 3 and the trend 2, so k = 2 gives
// 7. In the Holt case, 4 then gives level 0.5 * 4 + 0.5 * (3 + 2) = 4.5 and trend 0.5 * (4.5 - 3)
// + 0.5 * 2 = 1.75. In the quaternion case, level plus trend is (0, 0, 1.2, 0.6), which is divided
// by its length of about 1.342.
INSTANTIATE_TEST_SUITE_P(
    Sequences, PredictorSequenceTest,
    testing::Values(
        // One value: the trend is 0, every k gives the value.
        SequenceCase{"single", 2, 0.5f, 0.5f, false, {{3.0f, 4.0f}}, {3.0f, 4.0f}, {0.0f, 0.0f}, 5, {3.0f, 4.0f}},
        SequenceCase{"singleNormalised", 2, 0.5f, 0.5f, true, {{3.0f, 4.0f}}, {0.6f, 0.8f}, {0.0f, 0.0f}, 3,
                     {0.6f, 0.8f}},
        SequenceCase{"twoValues", 1, 0.5f, 0.5f, false, {{1.0f}, {3.0f}}, {3.0f}, {2.0f}, 2, {7.0f}},
        // Holt smoothing with alpha = beta = 0.5 on 1, 3, 4, 8:
        // level 4.5 then 7.125, trend 1.75 then 2.1875.
        SequenceCase{"holt", 1, 0.5f, 0.5f, false, {{1.0f}, {3.0f}, {4.0f}, {8.0f}}, {7.125f}, {2.1875f}, 2,
                     {11.5f}},
        SequenceCase{"holtLevelOnly", 1, 0.5f, 0.5f, false, {{1.0f}, {3.0f}, {4.0f}, {8.0f}}, {7.125f}, {2.1875f}, 0,
                     {7.125f}},
        // alpha = beta = 1 follows the input: level the last value, trend the last step.
        SequenceCase{"follows", 2, 1.0f, 1.0f, false, {{1.0f, 0.0f}, {3.0f, -1.0f}, {6.0f, -3.0f}, {10.0f, -6.0f}},
                     {10.0f, -6.0f}, {4.0f, -3.0f}, 1, {14.0f, -9.0f}},
        // Unit quaternions turning about z; the prediction stays unit length.
        SequenceCase{"quaternion", 4, 1.0f, 1.0f, true,
                     {{0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.6f, 0.8f}},
                     {0.0f, 0.0f, 0.6f, 0.8f}, {0.0f, 0.0f, 0.6f, -0.2f}, 1,
                     {0.0f, 0.0f, 0.89442719f, 0.44721360f}}),
    [](const testing::TestParamInfo<SequenceCase>& info) { return std::string(info.param.name); });

TEST(DoubleExponentialPredictor, ResetStartsAfreshButKeepsLevelReadable)
{
    DoubleExponentialPredictor predictor(1, 0.5f, 0.5f, false);
    const float values[] = {1.0f, 3.0f, 4.0f};
    for (float v : values)
        predictor.update(&v);
    predictor.reset();
    EXPECT_EQ(predictor.getCount(), 0);
    // The old level stays available after a reset although the count is 0.
    EXPECT_FLOAT_EQ(predictor.getLevel()[0], 4.5f);

    const float fresh = -2.0f;
    // This value must be treated as the first one. If the trend of 1.75 from before the reset were
    // still in use, ten steps ahead would give 15.5 instead of -2.
    predictor.update(&fresh);
    float out = 0.0f;
    predictor.predict(10, &out);
    EXPECT_FLOAT_EQ(predictor.getLevel()[0], -2.0f);
    EXPECT_FLOAT_EQ(predictor.getTrend()[0], 0.0f);
    EXPECT_FLOAT_EQ(out, -2.0f);
}

// Before any value, and with zero-length input, a normalising predictor
// keeps zeros instead of dividing by a zero length.
TEST(DoubleExponentialPredictor, ZeroLengthStaysZeroAndFinite)
{
    for (bool normalise : {false, true}) {
        DoubleExponentialPredictor predictor(3, 0.5f, 0.5f, normalise);
        // Starts non-zero so that the zeros checked below must have been written by predict().
        float out[3] = {7.0f, 7.0f, 7.0f};
        predictor.predict(2, out);
        for (float v : out)
            EXPECT_EQ(v, 0.0f) << "normalise " << normalise;

        const float zero[3] = {0.0f, 0.0f, 0.0f};
        predictor.update(zero);
        // A second update is needed to reach the step that computes a trend, which the first value
        // does not.
        predictor.update(zero);
        predictor.predict(1, out);
        for (int i = 0; i < 3; ++i) {
            // An exact comparison with 0 also fails for NaN, which is what a division by a zero
            // length would leave.
            EXPECT_EQ(predictor.getLevel()[i], 0.0f);
            EXPECT_EQ(out[i], 0.0f);
        }
    }
}

}  // namespace
}  // namespace tracking
}  // namespace trelvo
