/*
 * Checks how a feature budget is split over image levels and how a detection threshold is chosen
 * from a stored model. The tests treat the expected corner count at threshold t as m * exp(-k *
 * t), with m in thresholdScale and k in thresholdSlope, one pair per level index. Each call starts
 * from that pair if the stored width and height still match the image, and otherwise from values
 * computed from the image size. A tolerance of 1e9 accepts the first detection, so the tests can
 * compare it with a plain Fast run at a known threshold.
 */
#include "Tracking/Features/FeatureExtractor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "Common/Images/Image.h"
#include "tests/support/SyntheticTexture.h"

using namespace trelvo;
using namespace trelvo::tracking;

TEST(AdaptiveThresholdTest, DistributeFeatureCount)
{
    struct Case {
        int32_t total, levels, mode;
        std::vector<int32_t> expected;
    };
    // In mode 1 each level gets two thirds of the one before, cut to an integer at every step:
    // 415, 276, 184, 122. The sum, 997, may therefore fall short of the total. Mode 0 gives each
    // level a quarter of the total whatever the number of levels, and -7 / 4 truncates toward zero
    // to -1. Other modes and level counts below one give an empty result.
    const Case cases[] = {
        {1000, 4, 1, {415, 276, 184, 122}},
        {1000, 3, 1, {473, 315, 210}},
        {1000, 2, 1, {600, 400}},
        {1000, 1, 1, {1000}},
        {1000, 3, 0, {250, 250, 250}},
        {1000, 4, 0, {250, 250, 250, 250}},
        {100, 4, 0, {25, 25, 25, 25}},
        {1000, 6, 0, {250, 250, 250, 250, 250, 250}},
        {-7, 2, 0, {-1, -1}},
        {1000, 4, 2, {}},
        {1000, 4, -1, {}},
        {1000, 0, 0, {}},
        {1000, -3, 1, {}},
    };
    for (const Case& c : cases) {
        const FeatureExtractor::LevelCounts counts = FeatureExtractor::distributeFeatureCount(c.total, c.levels, c.mode);
        std::vector<int32_t> got;
        for (const auto& e : counts) {
            // Keys must be the level indices 0, 1, 2 and so on, in iteration order.
            EXPECT_EQ(e.first, static_cast<int32_t>(got.size()));
            got.push_back(e.second);
        }
        EXPECT_EQ(got, c.expected) << c.total << " over " << c.levels << " in mode " << c.mode;
    }
}

TEST(AdaptiveThresholdTest, FirstCallStartsFromTheInitialModel)
{
    const float k0 = std::sqrt(640.0f * 480.0f) / 3000.0f;
    EXPECT_NEAR(k0, 0.18475, 1e-5);
    const float m0 = 465.0f * 625.0f / 20.0f;
    EXPECT_FLOAT_EQ(m0, 14531.25f);
    // Solves 250 = m0 * exp(-k0 * t) for t: ln(58.125) / 0.18475 is about 21.99, which rounds to
    // 22. The factors of m0 are the image sides less 15.
    const float t0 = -std::log(250.0f / m0) / k0;
    ASSERT_EQ(static_cast<int>(t0 + 0.5f), 22);

    // Nothing is found on a flat level: the first step keeps m and refits k
    // through (t0, 0.1); a huge tolerance stops after it.
    FeatureExtractor fx(3, 0);
    graphics::Image flat(640, 480, common::ECF_GRAY8);
    flat.fill(100);
    const FastCorner* corners = nullptr;
    // Starts at -1 so that a zero afterwards proves the call wrote it.
    int32_t count = -1;
    fx.detectWithAdaptiveThreshold(flat, nullptr, 250, 0, corners, count, 1e9f);
    EXPECT_EQ(count, 0);
    EXPECT_FLOAT_EQ(fx.thresholdScale[0], 14531.25f);
    EXPECT_FLOAT_EQ(fx.thresholdSlope[0], -std::log(0.1f / m0) / t0);
    EXPECT_EQ(fx.modelWidth[0], 640);
    EXPECT_EQ(fx.modelHeight[0], 480);

    // On texture the single detection is the one at threshold 22.
    const graphics::Image image = testsupport::makeSyntheticTexture(640, 480, 21);
    FeatureExtractor fresh(3, 0);
    fresh.detectWithAdaptiveThreshold(image, nullptr, 250, 0, corners, count, 1e9f);
    Fast fast;
    int32_t direct = 0;
    const FastCorner* expected = fast.detect(image, 22, direct, nullptr);
    ASSERT_EQ(count, direct);
    for (int32_t i = 0; i < count; ++i) {
        EXPECT_EQ(corners[i].x, expected[i].x);
        EXPECT_EQ(corners[i].y, expected[i].y);
    }
}

TEST(AdaptiveThresholdTest, ModelCarriesOverWhileTheSizeStays)
{
    const graphics::Image image = testsupport::makeSyntheticTexture(320, 240, 22);
    FeatureExtractor fx(3, 0);
    const FastCorner* corners = nullptr;
    int32_t count = 0;
    // This call stores the size 320 by 240 for level 1. Without it the model written below would
    // be dropped as belonging to another size.
    fx.detectWithAdaptiveThreshold(image, nullptr, 100, 1, corners, count, 1e9f);
    // A stored model that asks for threshold 40 is used as it stands.
    fx.thresholdSlope[1] = 0.05f;
    // Inverts the model for a request of 100 at threshold 40: 100 * e^2, about 738.9.
    fx.thresholdScale[1] = 100.0f * std::exp(0.05f * 40.0f);
    fx.detectWithAdaptiveThreshold(image, nullptr, 100, 1, corners, count, 1e9f);
    Fast fast;
    int32_t at40 = 0;
    fast.detect(image, 40, at40, nullptr);
    EXPECT_EQ(count, at40);
    // Another size starts again from the initial model.
    fx.thresholdSlope[1] = 0.05f;
    fx.thresholdScale[1] = 100.0f * std::exp(0.05f * 40.0f);
    fx.modelWidth[1] = 321;
    fx.detectWithAdaptiveThreshold(image, nullptr, 100, 1, corners, count, 1e9f);
    EXPECT_EQ(fx.modelWidth[1], 320);
    const float k0 = std::sqrt(320.0f * 240.0f) / 3000.0f;
    const float m0 = 225.0f * 305.0f / 20.0f;
    int32_t initial = 0;
    // For this size the initial threshold is ln(34.3125) / 0.09238, about 38.3, so 38 rather than
    // the 40 the stored pair asks for.
    fast.detect(image, static_cast<int>(-std::log(100.0f / m0) / k0 + 0.5f), initial, nullptr);
    EXPECT_EQ(count, initial);
}

TEST(AdaptiveThresholdTest, SearchConvergesNearTheRequest)
{
    const graphics::Image image = testsupport::makeSyntheticTexture(640, 480, 23);
    FeatureExtractor fx(3, 0);
    const FastCorner* corners = nullptr;
    // One extractor serves all requests, so each call after the first starts from the model its
    // predecessor left.
    for (int32_t n : {50, 250, 600}) {
        int32_t count = 0;
        fx.detectWithAdaptiveThreshold(image, nullptr, n, 0, corners, count, 0.1f);
        EXPECT_NEAR(count, n, 0.35 * n) << n;
        int32_t again = 0;
        fx.detectWithAdaptiveThreshold(image, nullptr, n, 0, corners, again, 0.1f);
        EXPECT_NEAR(again, n, 0.35 * n) << n;
    }
}

TEST(AdaptiveThresholdTest, EmptyRequestsAndTinyImagesFindNothing)
{
    const graphics::Image image = testsupport::makeSyntheticTexture(200, 150, 24);
    graphics::Image tiny(30, 30, common::ECF_GRAY8);
    tiny.fill(7);
    for (int32_t n : {0, -5, -2147483647})
        for (float tolerance : {0.0f, 0.2f}) {
            FeatureExtractor fx(3, 0);
            const FastCorner* corners = nullptr;
            int32_t count = -1;
            fx.detectWithAdaptiveThreshold(image, nullptr, n, 0, corners, count, tolerance);
            EXPECT_EQ(count, 0) << n;
            fx.detectWithAdaptiveThreshold(tiny, nullptr, 100, 2, corners, count, tolerance);
            EXPECT_EQ(count, 0);
            // The slope outlives the call, so an infinity or NaN left by a detection without
            // corners would reach the next call for this level.
            EXPECT_TRUE(std::isfinite(fx.thresholdSlope[2]));
        }
}
