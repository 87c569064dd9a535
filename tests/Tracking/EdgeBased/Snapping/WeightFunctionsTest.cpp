/*
 * Checks how residuals become weights in the robust weight functions: a scale is taken from the
 * data, a cut-off is derived from it, and each deviation is weighted against that cut-off. The
 * expected values are worked out by hand from one sample size, so most cases share the same count
 * and parameter number. The steps are tested first one by one and then through the calls that
 * combine them, on signed residuals and on magnitudes. The last cases cover creating a fresh
 * function of the same kind and the fixed weights per level.
 */
#include "Tracking/EdgeBased/Pose/PoseOptimizer.h"
#include "Tracking/EdgeBased/Snapping/WeightFunctions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace trelvo::tracking;

namespace {

// count 16 with 6 parameters: the small-sample factor is 1 + 5 / 10 = 1.5.
const int32_t COUNT = 16;
// The divisor 10 is COUNT - PARAMS, so changing either constant changes the 1.5 written into the
// expected cut-offs below.
const int32_t PARAMS = 6;

// One robust kind with its tuning constant. The constant also identifies the kind later, when the
// test picks the checks that fit only Tukey or Huber.
struct KindCase {
    const char* name;
    std::unique_ptr<RobustWeightFunction> function;
    float constant;
    // Weights at d = 0, c / 2, c and 2c.
    float expected[4];
};

// With x = d / c the expected weights follow from (1 - x * x)^2 for Tukey, 1 / x beyond the
// cut-off for Huber and 1 / (1 + x * x) for Cauchy. At x = 0.5 that is 0.75^2 = 0.5625, 1 and 1 /
// 1.25 = 0.8.
std::vector<KindCase> kinds() {
    std::vector<KindCase> k;
    k.push_back({"tukey", std::make_unique<RobustWeightFunction>(), 6.9461293f, {1.f, 0.5625f, 0.f, 0.f}});
    k.push_back({"huber", std::make_unique<HuberWeightFunction>(), 1.994097f, {1.f, 1.f, 1.f, 0.5f}});
    k.push_back({"cauchy", std::make_unique<CauchyWeightFunction>(), 3.535853f, {1.f, 0.8f, 0.5f, 0.2f}});
    return k;
}

TEST(WeightFunctions, CutOffsAndWeightsThere) {
    for (KindCase& k : kinds()) {
        const float scale = 2.f;
        // For Tukey this is 2 * 1.5 * 6.946, about 20.8.
        const float c = scale * 1.5f * k.constant;
        EXPECT_FLOAT_EQ(c, k.function->cutOff(scale, COUNT, PARAMS, k.constant)) << k.name;
        std::vector<float> d(COUNT, 0.f);
        d[1] = 0.5f * c;
        d[2] = c;
        d[3] = 2.f * c;
        // -1 is no valid weight, so an entry the call leaves unwritten cannot match an expected
        // value.
        std::vector<float> w(COUNT, -1.f);
        k.function->weightsFromScale(d.data(), COUNT, scale, PARAMS, w.data());
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(k.expected[i], w[i], 1e-5f) << k.name << " at " << i;
        // Just past the cut-off Tukey drops to 0 and Huber below 1.
        d[2] = c * 1.0001f;
        k.function->weightsFromScale(d.data(), COUNT, scale, PARAMS, w.data());
        // Exact float comparison: the literal in kinds() must equal the class constant, otherwise
        // this check is skipped without failing.
        if (k.constant == RobustWeightFunction::TUKEY_CONSTANT) {
            EXPECT_EQ(0.f, w[2]);
        }
        if (k.constant == HuberWeightFunction::HUBER_CONSTANT) {
            EXPECT_LT(w[2], 1.f);
        }
    }
}

TEST(WeightFunctions, MedianAbsoluteDeviationGivesTheScale) {
    // Residuals 0..15: median rank 8 -> 8; deviations |r - 8| have 4 at rank 8.
    std::vector<float> r(COUNT), w(COUNT);
    for (int i = 0; i < COUNT; ++i) r[i] = float(i);
    RobustWeightFunction tukey;
    tukey.computeWeights(PARAMS, COUNT, r.data(), w.data());
    // The cut-off is about 41.7 while the largest deviation is 8, so the Tukey formula below needs
    // no branch for values outside.
    const float c = 4.f * 1.5f * RobustWeightFunction::TUKEY_CONSTANT;
    for (int i = 0; i < COUNT; ++i) {
        const float d = std::fabs(float(i) - 8.f);
        EXPECT_FLOAT_EQ(d, r[i]);  // buffer holds the deviations
        const float t = 1.f - d * d / (c * c);
        EXPECT_NEAR(t * t, w[i], 1e-6f);
    }
}

TEST(WeightFunctions, SettingsChangeRankScaleAndLimit) {
    std::vector<float> r(COUNT), w(COUNT);
    // Without MAD and with medianCutOff 0.5 the scale is the value of rank 4,
    // used as the cut-off itself.
    HuberWeightFunction huber;
    huber.useMedianAbsoluteDeviation = false;
    huber.medianCutOff = 0.5f;
    for (int i = 0; i < COUNT; ++i) r[i] = float(i);
    huber.computeWeights(PARAMS, COUNT, r.data(), w.data());
    EXPECT_EQ(1.f, w[4]);
    // Rank 4 holds the value 4, so residual 8 gets 4 / 8 = 0.5; neither the factor 1.5 nor the
    // Huber constant enters.
    EXPECT_FLOAT_EQ(4.f / 8.f, w[8]);
    EXPECT_FLOAT_EQ(8.f, r[8]);  // residuals untouched

    // A positive maxCutOff below the computed cut-off replaces it; 0 does not.
    HuberWeightFunction limited;
    // 2 * 1.5 * 1.994 is about 5.98: a limit of 1 replaces it, a limit of 100 leaves it.
    EXPECT_FLOAT_EQ(3.f * HuberWeightFunction::HUBER_CONSTANT, limited.cutOff(2.f, COUNT, PARAMS, limited.HUBER_CONSTANT));
    limited.maxCutOff = 1.f;
    EXPECT_FLOAT_EQ(1.f, limited.cutOff(2.f, COUNT, PARAMS, limited.HUBER_CONSTANT));
    limited.maxCutOff = 100.f;
    EXPECT_FLOAT_EQ(3.f * HuberWeightFunction::HUBER_CONSTANT, limited.cutOff(2.f, COUNT, PARAMS, limited.HUBER_CONSTANT));
}

// Five residuals cannot determine six parameters, so no scale is estimated and even the residual
// 100 keeps weight 1.
TEST(WeightFunctions, FewResidualsTinyScaleAndPlainLeastSquares) {
    std::vector<float> r = {5.f, -3.f, 100.f, 0.f, 2.f};
    std::vector<float> w(5, 0.f);
    RobustWeightFunction tukey;
    tukey.computeWeights(6, 5, r.data(), w.data());
    for (float v : w) EXPECT_EQ(1.f, v);

    // A scale below float epsilon makes q = 0: weights 1 up to the cut-off.
    std::vector<float> d(COUNT, 0.f), ww(COUNT, -1.f);
    tukey.weightsFromScale(d.data(), COUNT, 1e-9f, PARAMS, ww.data());
    for (float v : ww) EXPECT_EQ(1.f, v);
    // A deviation of 1 lies far beyond the cut-off of about 5e-9, yet Cauchy is expected to give
    // 1, since it has no hard cut.
    d[0] = 1.f;
    CauchyWeightFunction cauchy;
    cauchy.weightsFromScale(d.data(), COUNT, 1e-9f, PARAMS, ww.data());
    EXPECT_EQ(1.f, ww[0]);

    L2WeightFunction l2;
    // 40 residuals are well above 6 parameters, so the unit weights come from the function itself
    // and not from the small-sample rule.
    std::vector<float> many(40, 7.f), w2(40, 0.f);
    l2.computeWeights(6, 40, many.data(), w2.data());
    for (float v : w2) EXPECT_EQ(1.f, v);
}

TEST(WeightFunctions, MagnitudesAreDeviationsFromZero) {
    // Magnitudes 1..16: rank 8 holds 9, the scale itself (no re-centring);
    // the buffer is left alone.
    std::vector<float> m(COUNT), w(COUNT);
    // Descending order puts magnitude d at index COUNT - d, which the index expressions further
    // down rely on.
    for (int i = 0; i < COUNT; ++i) m[i] = float(COUNT - i);
    struct Case {
        const char* name;
        std::unique_ptr<IWeightFunction> function;
        bool mad;
        float cutOff;
    };
    std::vector<Case> cases;
    cases.push_back({"tukey", std::make_unique<RobustWeightFunction>(), true, 9.f * 1.5f * RobustWeightFunction::TUKEY_CONSTANT});
    // Without MAD the cut-off is the ranked value 9 itself, so magnitudes 10 to 16 get weight 0.
    cases.push_back({"tukey without MAD", std::make_unique<RobustWeightFunction>(), false, 9.f});
    for (Case& c : cases) {
        c.function->useMedianAbsoluteDeviation = c.mad;
        c.function->computeMagnitudeWeights(PARAMS, COUNT, m.data(), w.data());
        for (int i = 0; i < COUNT; ++i) {
            // Unlike computeWeights with MAD on, which overwrites its residuals with deviations,
            // this call must not change its input.
            EXPECT_EQ(float(COUNT - i), m[i]) << c.name;
            const float d = m[i];
            const float t = 1.f - d * d / (c.cutOff * c.cutOff);
            EXPECT_NEAR(d <= c.cutOff ? t * t : 0.f, w[i], 1e-6f) << c.name << " at " << d;
        }
    }
    // medianCutOff 0.5 selects rank 4 (magnitude 5).
    HuberWeightFunction huber;
    huber.medianCutOff = 0.5f;
    huber.useMedianAbsoluteDeviation = false;
    huber.computeMagnitudeWeights(PARAMS, COUNT, m.data(), w.data());
    EXPECT_EQ(1.f, w[COUNT - 5]);
    EXPECT_FLOAT_EQ(5.f / 10.f, w[COUNT - 10]);
    // Fewer magnitudes than parameters, and plain least squares: all 1.
    RobustWeightFunction tukey;
    // These five entries still hold Huber weights below 1 (5 / 16 up to 5 / 12), so reading 1
    // shows they were rewritten.
    tukey.computeMagnitudeWeights(PARAMS, 5, m.data(), w.data());
    for (int i = 0; i < 5; ++i) EXPECT_EQ(1.f, w[i]);
    L2WeightFunction l2;
    l2.computeMagnitudeWeights(PARAMS, COUNT, m.data(), w.data());
    for (float v : w) EXPECT_EQ(1.f, v);
}

TEST(WeightFunctions, CreateNewGivesTheSameKindWithDefaults) {
    HuberWeightFunction huber;
    huber.maxCutOff = 3.f;
    // createNew returns a raw pointer that the caller owns, hence the unique_ptr. The limit of 3
    // set above must not carry over.
    std::unique_ptr<IWeightFunction> made(huber.createNew());
    EXPECT_NE(nullptr, dynamic_cast<HuberWeightFunction*>(made.get()));
    EXPECT_EQ(0.f, made->maxCutOff);
    EXPECT_TRUE(made->useMedianAbsoluteDeviation);
    EXPECT_EQ(1.f, made->medianCutOff);
    std::unique_ptr<IWeightFunction> c(CauchyWeightFunction().createNew());
    EXPECT_NE(nullptr, dynamic_cast<CauchyWeightFunction*>(c.get()));
    std::unique_ptr<IWeightFunction> l(L2WeightFunction().createNew());
    EXPECT_NE(nullptr, dynamic_cast<L2WeightFunction*>(l.get()));
}

// Each level divides the weight by 2.25: 1, 0.4444, 0.1975, 0.0878. Levels are clamped to 0..3, so
// -1 counts as 0 and 99 as 3.
TEST(WeightFunctions, LevelWeightsFallByTheVarianceRatio) {
    using trelvo::optimization::PoseOptimizer;
    struct { int32_t level; float weight; } cases[] = {
        {0, 1.f}, {1, 0.44444f}, {2, 0.19753f}, {3, 0.087791f}, {-1, 1.f}, {4, 0.087791f}, {99, 0.087791f},
    };
    for (auto& c : cases) EXPECT_NEAR(c.weight, PoseOptimizer::levelWeight(c.level), 1e-5f) << c.level;
}

}  // namespace
