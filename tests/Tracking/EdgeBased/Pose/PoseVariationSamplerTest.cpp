/*
 * Drains pose variation samplers into lists of six-float vectors and compares these with
 * hand-worked or independently computed sequences. Two helpers carry the grid and random tests:
 * one builds a sampler from step counts and step sizes, the other resets it and collects
 * variations until it ends or a limit is hit. Grid patterns are checked for exact order, random
 * ones for range and count, and the Gaussian one against a second generator with the same seed.
 * The last test covers the parsing of names and the effect of one variation on a 4x4 pose in three
 * coordinate systems.
 */
#include "Tracking/EdgeBased/Pose/PoseVariationSampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "Common/Math/RandomUtils.h"
#include "Common/System/Logging.h"

using namespace trelvo;
using namespace trelvo::tracking;

namespace {

// The size test comes before next(), so a full list costs no extra call to the sampler. A result
// as long as the limit therefore says nothing about whether the pattern had ended. The reset lets
// one sampler be run repeatedly.
std::vector<std::vector<float>> run(PoseVariationSampler& s, int limit = 100) {
    std::vector<std::vector<float>> out;
    s.reset();
    while (int(out.size()) < limit && s.next()) out.emplace_back(s.getVariation(), s.getVariation() + 6);
    return out;
}

// Both lists need six entries, one per degree of freedom in the order of getVariation(). A count R
// gives the values -R to R times the step size in the uniform grid, and 0 pins that component.
PoseVariationSampler sampler(int type, std::vector<int32_t> counts, std::vector<float> steps = {1, 1, 1, 1, 1, 1}) {
    PoseVariationSampler s(type);
    s.setStepSizes(steps.data());
    s.setStepCounts(counts.data());
    return s;
}

TEST(PoseVariationSampler, GridPatterns) {
    PoseVariationSampler none = sampler(EVT_UNIFORM, {0, 0, 0, 0, 0, 0});
    EXPECT_EQ(run(none).size(), 1u) << "uniform with no steps: the zero variation";
    for (int type : {EVT_CENTRAL, EVT_SPIRAL}) {
        PoseVariationSampler s = sampler(type, {0, 0, 0, 0, 0, 0});
        EXPECT_TRUE(run(s).empty()) << type;
    }
    PoseVariationSampler z = sampler(EVT_UNIFORM, {0, 0, 1, 0, 0, 0}, {0, 0, 2.5f, 0, 0, 0});
    const auto zs = run(z);
    ASSERT_EQ(zs.size(), 3u);
    EXPECT_EQ(zs[0][2], -2.5f);
    EXPECT_EQ(zs[1][2], 0.f);
    EXPECT_EQ(zs[2][2], 2.5f);
    // Uniform: product of (2R + 1), Compass before XRotation in the odometer.
    PoseVariationSampler grid = sampler(EVT_UNIFORM, {1, 0, 0, 1, 1, 0});
    const auto g = run(grid);
    ASSERT_EQ(g.size(), 27u);
    // Three components have a count of 1, hence 3 * 3 * 3 = 27 entries. The walk starts at the
    // negative end of each of them.
    EXPECT_EQ(g[0], (std::vector<float>{-1, 0, 0, -1, -1, 0}));
    EXPECT_EQ(g[1], (std::vector<float>{0, 0, 0, -1, -1, 0}));
    // After three values X starts over and component 4 moves from -1 to 0, while component 3 still
    // holds -1. Component 3 first changes at index 9.
    EXPECT_EQ(g[3], (std::vector<float>{-1, 0, 0, -1, 0, 0}));

    PoseVariationSampler central = sampler(EVT_CENTRAL, {0, 0, 0, 0, 1, 1});
    const auto c = run(central);
    // The central pattern takes each component in the order 0, -1, 1 and moves the last component
    // fastest, whereas the uniform grid moves X fastest.
    const float expected[9][2] = {{0, 0}, {0, -1}, {0, 1}, {-1, 0}, {-1, -1}, {-1, 1}, {1, 0}, {1, -1}, {1, 1}};
    ASSERT_EQ(c.size(), 9u);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(c[size_t(i)][4], expected[i][0]) << i;
        EXPECT_EQ(c[size_t(i)][5], expected[i][1]) << i;
    }

    PoseVariationSampler spiral = sampler(EVT_SPIRAL, {0, 0, 0, 0, 2, 0});
    const auto sp = run(spiral);
    ASSERT_EQ(sp.size(), 5u);
    const float compass[5] = {0, -1, 1, -2, 2};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(sp[size_t(i)][4], compass[i]) << i;
    // Five variations come out, and the sixth call is the one that returned false and ended the
    // loop in run().
    EXPECT_EQ(spiral.getNumVariations(), 6) << "the final call counts too";

    // The spiral visits the centred grid once, nearest shells first.
    PoseVariationSampler wide = sampler(EVT_SPIRAL, {1, 0, 2, 0, 0, 1});
    const auto w = run(wide, 1000);
    EXPECT_EQ(w.size(), size_t(3 * 5 * 3));
    std::vector<std::vector<float>> sorted = w;
    // std::unique only finds equal neighbours, so the list has to be sorted first. Getting the end
    // iterator back means that no variation occurred twice.
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::unique(sorted.begin(), sorted.end()), sorted.end());
    // The inner shells hold 3 * 3 * 3 = 27 of the 45 variations. The other 18 have component 2 at
    // -2 or 2 and must come later.
    for (size_t i = 0; i < 27; ++i) EXPECT_LE(std::fabs(w[i][2]), 1.f) << i;
}

TEST(PoseVariationSampler, RandomPatternsAndLimits) {
    PoseVariationSampler random = sampler(EVT_RANDOM, {0, 0, 3, 0, 0, 0});
    // The maximum of 20 lies below the limit of 100 in run(), so a list of 20 shows that the
    // sampler stopped by itself, without the limit flag being set.
    random.setMaxNumVariations(20);
    const auto r = run(random);
    ASSERT_EQ(r.size(), 20u);
    for (const auto& v : r) {
        EXPECT_LE(std::fabs(v[2]), 3.f);
        EXPECT_EQ(v[0], 0.f);
    }
    PoseVariationSampler grid = sampler(EVT_RANDOMGRID, {0, 2, 0, 0, 0, 0});
    grid.setMaxNumVariations(50);
    // The step size is 1, so grid values are whole numbers and can be compared exactly with their
    // rounded selves.
    for (const auto& v : run(grid)) EXPECT_EQ(v[1], std::round(v[1]));
    PoseVariationSampler mixed = sampler(EVT_SPIRAL_RANDOM, {0, 0, 0, 0, 4, 0});
    const auto m = run(mixed);
    ASSERT_GE(m.size(), 3u);
    EXPECT_EQ(m[0][4], 0.f);
    // The count is 4 with step 1, so the outer half starts at 2.
    EXPECT_GE(std::fabs(m[1][4]), 2.f) << "odd calls: the outer half of the range";
    // The limit flag stops every pattern at the maximum.
    PoseVariationSampler limited = sampler(EVT_UNIFORM, {1, 1, 1, 1, 1, 1});
    limited.setMaxNumVariations(10);
    // Six components with three values each give 3^6 = 729. The maximum of 10 has no effect on a
    // uniform grid while the flag is off, and the limit passed to run() must exceed 729 to show
    // this.
    EXPECT_EQ(run(limited, 1000).size(), 729u);
    limited.setLimitActive(true);
    EXPECT_EQ(run(limited, 1000).size(), 10u);
}

// The expected values are rebuilt with a separate generator. All components share one random
// stream, so the draws must be made in the sampler's order: component 0 before component 4 in each
// variation. Variations 1 and 3 draw new pairs, while 2 and 4 use up the cached halves.
TEST(PoseVariationSampler, GaussianIsReproducibleFromSeed5489) {
    const std::vector<float> steps = {2, 0, 0, 0, 0.1f, 0};
    PoseVariationSampler gauss = sampler(EVT_RANDOMGAUSS, {3, 0, 0, 0, 6, 0}, steps);
    gauss.setMaxNumVariations(4);
    const auto g = run(gauss);
    ASSERT_EQ(g.size(), 4u);
    // The polar method on MT19937(5489), one cached value per degree of freedom.
    std::mt19937 twister(5489u);
    double cached[6];
    bool has[6] = {false, false, false, false, false, false};
    auto normal = [&](int d) {
        if (has[d]) {
            has[d] = false;
            return cached[d];
        }
        double x1, x2, s;
        do {
            // The divisor is 2^32 + 1, so the quotient stays below 1 and x1 falls in [-1, 1). x1
            // and x2 are separate statements because swapping their draws would change the
            // sequence.
            x1 = 2.0 * (double(twister()) / 4294967297.0) - 1.0;
            x2 = 2.0 * (double(twister()) / 4294967297.0) - 1.0;
            // Points outside the unit circle are drawn again, and so is s = 0, for which the
            // logarithm and the division below are undefined.
            s = x1 * x1 + x2 * x2;
        } while (s >= 1.0 || s == 0.0);
        const double f = std::sqrt(-2.0 * std::log(s) / s);
        cached[d] = x2 * f;
        has[d] = true;
        return x1 * f;
    };
    for (const auto& v : g) {
        // The standard deviation is a third of the range: 3 * 2 / 3 = 2 here and 6 * 0.1 / 3 = 0.2
        // for component 4.
        EXPECT_NEAR(v[0], 3 * 2 / 3.0 * normal(0), 1e-5);
        EXPECT_NEAR(v[4], 6 * 0.1 / 3.0 * normal(4), 1e-5);
        // A component with count 0 stays at zero. A draw made for it would shift the shared stream
        // and upset the values expected for component 4.
        EXPECT_EQ(v[1], 0.f);
    }
}

TEST(PoseVariationSampler, NamesAndApplication) {
    EXPECT_EQ(stringToVariationType("RandomGauss"), EVT_RANDOMGAUSS);
    EXPECT_EQ(stringToVariationType(""), EVT_SPIRAL);
    EXPECT_EQ(stringToVariationCoS("World"), EVC_WORLD);
    // The level is changed for the whole process, so it is saved here and put back once the
    // messages have been captured.
    const int saved = getLogLevel();
    setGlobalLogLevel(1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(stringToVariationType("zigzag"), EVT_SPIRAL);
    EXPECT_EQ(stringToVariationCoS("moon"), EVC_CAMERA);
    const std::string log = testing::internal::GetCapturedStderr();
    setGlobalLogLevel(saved);
    EXPECT_NE(log.find("ERROR: Unknown variation type string zigzag. Use 'spiral' pose variation. "), std::string::npos);
    EXPECT_NE(log.find("ERROR: Variation CoS 'moon' unknown. Default to EVC_CAMERA.\n"), std::string::npos);

    // Up axis along the viewing axis: the camera frame leaves the pose.
    PoseVariationSampler s = sampler(EVT_UNIFORM, {1, 0, 0, 0, 0, 0});
    // The first uniform variation is X = -1, and the pose checks below build on it. Poses are
    // row-major, with the translation at indices 3, 7 and 11.
    s.reset();
    ASSERT_TRUE(s.next());
    const float facing[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, -400, 0, 0, 0, 1};
    float out[16];
    s.applyVariation(facing, out);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(out[i], facing[i]);
    // Model up axis = camera y: X moves along camera x (b = (-1, 0, 0) x ...).
    const float upright[16] = {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, -400, 0, 0, 0, 1};
    s.applyVariation(upright, out);
    EXPECT_NEAR(std::fabs(out[3]), 1.f, 1e-5f);
    EXPECT_NEAR(out[11], -400.f, 1e-5f);
    // World frame: X moves the model along its own x axis.
    s.setCoordinateSystem(EVC_WORLD);
    s.applyVariation(upright, out);
    // X is -1 but the model moves by +1, so the world frame applies the offset with the opposite
    // sign.
    EXPECT_NEAR(out[3], 1.f, 1e-4f);
    EXPECT_NEAR(out[7], 0.f, 1e-4f);
    // Compass in yr_world_rest_camera turns about the model's up axis through its origin.
    PoseVariationSampler compass = sampler(EVT_UNIFORM, {0, 0, 0, 0, 1, 0}, {0, 0, 0, 0, 0.5f, 0});
    compass.setCoordinateSystem(EVC_YR_WORLD_REST_CAMERA);
    compass.reset();
    ASSERT_TRUE(compass.next());
    compass.applyVariation(upright, out);
    EXPECT_NEAR(out[3], 0.f, 1e-4f);
    EXPECT_NEAR(out[11], -400.f, 1e-4f);
    // The first compass value is -0.5. The cosine is the same for both signs, so this check does
    // not depend on the direction of the turn.
    EXPECT_NEAR(out[0], std::cos(0.5f), 1e-5f);
}

}  // namespace
