/*
 * Compares orientation binning with an independent restatement of its arithmetic. The angle table
 * and Gaussian kernels are checked entry by entry first, because the histogram is built from both.
 * Later tests run computeOrientation on ramps, hard edges and textures, and the last one rebuilds
 * the whole histogram here and expects the same bin. Bins are 10 degrees wide, numbered 0 to 35,
 * with y growing downwards, so bin 9 points down the image.
 */
#include "Tracking/Features/FeatureExtractor.h"
#include "Tracking/Features/OrientationTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

#include "Common/Images/Image.h"
#include "Common/Camera/MobileCamera.h"
#include "tests/support/SyntheticTexture.h"

using namespace trelvo;
using namespace trelvo::tracking;

namespace {

// The grey value is 128 at the centre and changes by gx and gy per pixel. The slope must stay
// small, since the cast to uint8_t wraps: with 64 pixels and gx = 2 the values run from 64 to 190.
graphics::Image rampImage(int w, int h, int gx, int gy)
{
    graphics::Image image(w, h, common::ECF_GRAY8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.getData()[y * image.getStride() + x] = static_cast<uint8_t>(128 + gx * (x - w / 2) + gy * (y - h / 2));
    return image;
}

uint8_t orient(FeatureExtractor& fx, const graphics::const_Image& image, int x, int y, int level, int32_t mode,
               int8_t vx = 0, int8_t vy = 0)
{
    // 255 lies outside the bins 0 to 35, so a call that never writes its result fails the
    // comparison instead of passing by luck.
    uint8_t bin = 255;
    fx.computeOrientation(image, x, y, vx, vy, level, bin, &mode);
    return bin;
}

}  // namespace

TEST(FeatureOrientationTest, TableEqualsTheRuleEntryByEntry)
{
    FeatureExtractor fx(3, 0);
    const int32_t* table = fx.orientationTable();
    // Differences of two 8-bit pixels span -255 to 255; the loops also cover 256, giving 512
    // entries per axis.
    for (int dy = -255; dy <= 256; ++dy)
        for (int dx = -255; dx <= 256; ++dx) {
            const float a = static_cast<float>(std::atan2(static_cast<double>(dy), static_cast<double>(dx)));
            // atan2 is negative for the upper half of the image plane, so a full turn is added
            // there to bring the fraction into 0 to 1. For dy = -1, dx = 0 this is -0.25 + 1 =
            // 0.75, and 0.75 * 73728 = 55296.
            const float f = dy >= 0 ? a / 6.2831855f : a / 6.2831855f + 1.0f;
            // 73728 is 36 * 2048: the bin sits above the low 11 bits and the position inside the
            // bin is in them.
            const int32_t expected = static_cast<int32_t>(73728.0f * f);
            ASSERT_EQ(orientationLookup(table, dy, dx), expected) << dy << "," << dx;
            ASSERT_GE(expected, 0);
            ASSERT_LT(expected, 73728);
        }
    struct Pinned {
        int dy, dx, value;
    };
    for (const Pinned& p : {Pinned{0, -1, 36864}, Pinned{1, 0, 18432}, Pinned{-1, 0, 55296}, Pinned{0, 0, 0},
                            Pinned{0, 5, 0}})
        EXPECT_EQ(orientationLookup(table, p.dy, p.dx), p.value) << p.dy << "," << p.dx;
}

TEST(FeatureOrientationTest, KernelsAreGaussiansInFixedPoint)
{
    FeatureExtractor fx(3, 0);
    for (int level = 0; level < 4; ++level) {
        const int32_t* k = fx.orientationKernel(level);
        // Kernels are 15 x 15, row by row, so the centre is entry 112. A weight of 1.0 is stored
        // as 2048.
        EXPECT_EQ(k[7 * 15 + 7], 2048);
        for (int i = -7; i <= 7; ++i)
            for (int j = -7; j <= 7; ++j) {
                // The variance is 3 * (level + 1), so coarser levels weigh a wider area. One pixel
                // from the centre at level 0 gives 2048 * exp(-1/6) = 1733.6, stored as 1734.
                const double v = 2048.0 * std::exp(-(i * i + j * j) / (6.0 * (level + 1)));
                ASSERT_EQ(k[(i + 7) * 15 + j + 7], static_cast<int32_t>(std::round(v))) << level << ": " << i << "," << j;
            }
    }
}

TEST(FeatureOrientationTest, RampsGiveTheirGradientBin)
{
    FeatureExtractor fx(3, 0);
    struct Case {
        int gx, gy;
        uint8_t bin;
    };
    for (const Case& c : {Case{2, 0, 0}, Case{0, 2, 9}, Case{0, -2, 27}, Case{-2, 0, 18}})
        for (int level = 0; level < 4; ++level)
            EXPECT_EQ(orient(fx, rampImage(64, 64, c.gx, c.gy), 32, 32, level, 0), c.bin)
                << c.gx << "," << c.gy << " level " << level;
    // Modes 3, 4 and unknown modes orient by the histogram too.
    for (int32_t mode : {3, 4, 17})
        EXPECT_EQ(orient(fx, rampImage(64, 64, 0, 2), 32, 32, 0, mode), 9);
    // Without any gradient the histogram stays empty, and the tie between empty bins resolves to
    // bin 0.
    graphics::Image flat(64, 64, common::ECF_GRAY8);
    flat.fill(90);
    EXPECT_EQ(orient(fx, flat, 32, 32, 0, 0), 0);
}

TEST(FeatureOrientationTest, FullContrastEdgeOnTheCoarsestLevelDoesNotOverflow)
{
    // Large weights and 255-step gradients sum beyond 32 bits here.
    FeatureExtractor fx(3, 0);
    for (int dir = 0; dir < 4; ++dir) {
        graphics::Image image(64, 64, common::ECF_GRAY8);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                const bool high = dir == 0 ? x >= 32 : dir == 1 ? x < 32 : dir == 2 ? y >= 32 : y < 32;
                image.getData()[y * image.getStride() + x] = high ? 255 : 0;
            }
        // The gradient points to the bright side: right, left, below, above. At full weight one
        // edge pixel adds up to 65025 * 2048 = 133,171,200, so 17 of them already exceed a signed
        // 32-bit sum.
        const uint8_t expected[] = {0, 18, 9, 27};
        EXPECT_EQ(orient(fx, image, 32, 32, 3, 0), expected[dir]) << dir;
    }
}

TEST(FeatureOrientationTest, DominantBinTies)
{
    int64_t h[37] = {};
    EXPECT_EQ(FeatureExtractor::dominantBin(h), 0);
    // Among equal bins the higher index wins, except that bin 0 beats them all, as the next check
    // shows.
    h[5] = h[20] = 100;
    EXPECT_EQ(FeatureExtractor::dominantBin(h), 20);
    h[0] = 100;
    EXPECT_EQ(FeatureExtractor::dominantBin(h), 0);
    h[35] = 101;
    EXPECT_EQ(FeatureExtractor::dominantBin(h), 35);
    h[36] = 1000;  // the overflow bin is not a candidate
    EXPECT_EQ(FeatureExtractor::dominantBin(h), 35);
}

TEST(FeatureOrientationTest, UprightGravityAndFastModes)
{
    FeatureExtractor fx(3, 0);
    const graphics::Image image = testsupport::makeSyntheticTexture(160, 120, 5);
    // Mode 1 gives the upward direction, 270 degrees, whatever the image content.
    for (int x : {20, 60, 100})
        EXPECT_EQ(orient(fx, image, x, 50, 0, 1), 27);
    // No gravity set: bin 0 everywhere.
    EXPECT_EQ(orient(fx, image, 40, 40, 0, 2), 0);

    // The constructor is given 500 but the field holds -500; the assertion pins that sign before
    // the gravity cases use the camera.
    MobileCamera camera(500.0f, 500.0f, 320.0f, 240.0f, 640, 480);
    ASSERT_FLOAT_EQ(camera.fx, -500.0f);
    fx.setCamera(camera);
    struct Case {
        Vector3d g;
        uint8_t bin;
    };
    for (const Case& c : {Case{Vector3d(0, 1, 0), 9}, Case{Vector3d(1, 0, 0), 0}, Case{Vector3d(0, -1, 0), 27},
                          Case{Vector3d(-1, 0, 0), 18}}) {
        fx.setGravity(c.g);
        for (int level = 0; level < 4; ++level)
            for (int x : {20, 80})
                EXPECT_EQ(orient(fx, image, x, 30, level, 2), c.bin) << c.g.x << "," << c.g.y << " level " << level;
    }
    // Gravity along the optical axis: the bin points away from the principal point.
    fx.setGravity(Vector3d(0, 0, 1));
    EXPECT_EQ(orient(fx, image, 100, 80, 0, 2), 22);  // up and left of (320, 240): 216 degrees
    // Level 1 coordinates are scaled by 1.5 first: 280 * 1.5 = 420 and 160 * 1.5 = 240, which lies
    // directly right of the principal point.
    EXPECT_EQ(orient(fx, image, 280, 160, 1, 2), 0);  // (420, 240) at level 0
    EXPECT_EQ(orient(fx, image, 320, 340, 0, 2), 9);

    struct Vec {
        int8_t vx, vy;
        uint8_t bin;
    };
    // Mode 5 takes the direction from the vector passed in; a zero vector gives bin 0.
    for (const Vec& v : {Vec{0, -5, 27}, Vec{-5, 0, 18}, Vec{0, 0, 0}, Vec{5, 0, 0}, Vec{0, 5, 9}, Vec{5, 5, 4}})
        EXPECT_EQ(orient(fx, image, 40, 40, 0, 5, v.vx, v.vy), v.bin) << int(v.vx) << "," << int(v.vy);
    // The vertical component comes first: (-119, 119) is 315 degrees, or 31.5 bins, and the lower
    // bin is expected, just as (5, 5) gives 4.
    EXPECT_EQ(FeatureExtractor::orientationFromVector(-119, 119), 31);
}

TEST(FeatureOrientationTest, ExtractorsComeAndGoOnSeveralThreads)
{
    const graphics::Image image = rampImage(64, 64, 0, 2);
    std::vector<std::thread> threads;
    // Sized before the threads start, with one slot per thread, so the counters need no lock. They
    // are read only after the joins.
    std::vector<int> wrong(6, 0);
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i) {
                FeatureExtractor fx(3, 0);
                wrong[t] += orient(fx, image, 32, 32, 0, 0) != 9;
            }
        });
    for (std::thread& th : threads)
        th.join();
    for (int w : wrong)
        EXPECT_EQ(w, 0);
}

TEST(FeatureOrientationTest, HistogramModeEqualsTheRuleOnTextures)
{
    FeatureExtractor fx(3, 0);
    const int32_t* table = fx.orientationTable();
    for (uint32_t seed = 0; seed < 3; ++seed) {
        const graphics::Image image = testsupport::makeSyntheticTexture(120, 90, 40 + seed);
        auto I = [&](int x, int y) { return static_cast<int>(image.getData()[y * image.getStride() + x]); };
        // The patch reaches 7 pixels out and its gradients one more, so sample points keep 8
        // pixels from each border.
        for (int level = 0; level < 4; ++level)
            for (int y = 8; y < 82; y += 5)
                for (int x = 8; x < 112; x += 3) {
                    int64_t h[37] = {};
                    for (int i = -7; i <= 7; ++i)
                        for (int j = -7; j <= 7; ++j) {
                            const int w = static_cast<int>(std::round(2048.0 * std::exp(-(i * i + j * j) / (6.0 * (level + 1)))));
                            const int dx = I(x + j + 1, y + i) - I(x + j - 1, y + i);
                            const int dy = I(x + j, y + i + 1) - I(x + j, y + i - 1);
                            const int g = (w * (dx * dx + dy * dy)) >> 11;
                            const int q = orientationLookup(table, dy, dx);
                            // Each gradient is shared between two neighbouring bins. At 45 degrees
                            // q is 9216 = 4 * 2048 + 1024, so bins 4 and 5 get half each.
                            h[q >> 11] += static_cast<int64_t>(2048 - (q & 2047)) * g;
                            h[(q >> 11) + 1] += static_cast<int64_t>(q & 2047) * g;
                        }
                    // Angles in bin 35 spill into slot 36, which is bin 0 after a full turn.
                    // Without this fold, directions just below 360 degrees would lose part of
                    // their weight.
                    h[0] += h[36];
                    int best = 0;
                    // Scanning down with a strict comparison reproduces the tie rule of
                    // dominantBin.
                    for (int b = 35; b >= 1; --b)
                        if (h[b] > h[best])
                            best = b;
                    ASSERT_EQ(orient(fx, image, x, y, level, 0), best) << x << "," << y << " level " << level;
                }
    }
}
