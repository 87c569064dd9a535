// Camera calibration collector: which views are kept, when it is ready, and
// the sample file.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <unistd.h>

#include "Tracking/Calibration/CameraCalibrationCollector.h"
#include "tests/support/CalibrationGrid.h"

using namespace trelvo::tracking;

namespace {

// n points on a 4-wide grid, shifted by (dx, dy) pixels.
CalibrationView view(size_t n, float dx, float dy = 0.f)
{
    CalibrationView v;
    for (size_t i = 0; i < n; ++i) {
        const float X = 20.f * static_cast<float>(i % 4), Y = 20.f * static_cast<float>(i / 4);
        v.push_back({100.f + 2.f * X + dx, 80.f + 2.f * Y + dy, X, Y, 0.f});
    }
    return v;
}

std::string tempFile(const std::string& name)
{
    return ::testing::TempDir() + "h50a_" + std::to_string(getpid()) + "_" + name;
}

}  // namespace

TEST(CameraCalibrationCollector, StartsEmptyWithoutResult)
{
    CameraCalibrationCollector c;
    EXPECT_EQ(0, c.getSampleCount());
    EXPECT_FLOAT_EQ(0.f, c.getMinSampleDifference());
    EXPECT_EQ(std::numeric_limits<float>::max(), c.getMaxCornerMotion());
    EXPECT_EQ(0u, c.getCalibration().rows);
    EXPECT_FLOAT_EQ(0.f, c.getResidual());
    EXPECT_FALSE(c.isReady());
}

TEST(CameraCalibrationCollector, KeepsStillAndDistinctViews)
{
    struct Case {
        const char* what;
        CalibrationView previous;  // offered first (empty: none)
        CalibrationView offered;
        bool kept;
    };
    const Case cases[] = {
        {"7 points are refused", {}, view(7, 0.f), false},
        {"8 points are enough for the first view", {}, view(8, 0.f), true},
        {"a corner moved 2.0 px is still", view(9, 200.f), view(9, 202.f), true},
        {"a corner moved 2.01 px is not", view(9, 200.f), view(9, 202.01f), false},
        {"another point count always passes the stillness test", view(10, 200.f), view(9, 250.f), true},
    };
    for (const Case& k : cases) {
        CameraCalibrationCollector c;
        c.setMinSampleDifference(30.f);
        c.setMaxCornerMotion(2.f);
        if (!k.previous.empty()) {
            // The previous view is refused for being too close to a kept one
            // 29 px away, so it is only the stillness reference.
            CalibrationView kept = k.previous;
            for (CalibrationPoint& p : kept)
                p.x -= 29.f;
            ASSERT_TRUE(c.addSample(kept));
            ASSERT_FALSE(c.addSample(k.previous)) << k.what;
        }
        const int before = c.getSampleCount();
        EXPECT_EQ(k.kept, c.addSample(k.offered)) << k.what;
        EXPECT_EQ(before + (k.kept ? 1 : 0), c.getSampleCount()) << k.what;
    }
}

TEST(CameraCalibrationCollector, ARefusedMovingViewBecomesThePreviousView)
{
    CameraCalibrationCollector c;
    c.setMinSampleDifference(30.f);
    c.setMaxCornerMotion(2.f);
    ASSERT_TRUE(c.addSample(view(8, 0.f)));
    EXPECT_FALSE(c.addSample(view(8, 40.f)));  // moved 40 px since the last frame
    EXPECT_TRUE(c.addSample(view(8, 40.f)));   // held still: kept
    // A view of 7 points does not become the previous view.
    EXPECT_FALSE(c.addSample(view(7, 90.f)));
    EXPECT_FALSE(c.addSample(view(8, 80.f)));  // 40 px from the previous 8-point view
    EXPECT_EQ(2, c.getSampleCount());
}

TEST(CameraCalibrationCollector, ViewsCloseToAnyKeptViewAreRefused)
{
    CameraCalibrationCollector c;
    c.setMinSampleDifference(30.f);
    ASSERT_TRUE(c.addSample(view(8, 0.f)));
    EXPECT_FALSE(c.addSample(view(8, 0.f)));  // identical: distance 0
    ASSERT_TRUE(c.addSample(view(8, 100.f)));
    EXPECT_FALSE(c.addSample(view(8, 129.9f)));  // 29.9 px from the newest, far from the first
    EXPECT_FALSE(c.addSample(view(8, 70.1f, 0.f)));
    EXPECT_TRUE(c.addSample(view(8, 50.f)));  // 50 px from both
    EXPECT_FLOAT_EQ(30.f, CameraCalibrationCollector::meanPointDistance(view(8, 0.f, 0.f), view(8, 18.f, 24.f)));
    EXPECT_EQ(std::numeric_limits<float>::max(),
              CameraCalibrationCollector::meanPointDistance(view(8, 0.f), view(9, 0.f)));
}

TEST(CameraCalibrationCollector, ReadinessNeedsThreeViewsAndASuccessfulSolve)
{
    CameraCalibrationCollector c;
    ASSERT_TRUE(c.addSample(view(12, 0.f)));
    ASSERT_TRUE(c.addSample(view(12, 50.f)));
    EXPECT_FALSE(c.isReady());
    // No solve ran: the residual says so.
    EXPECT_FLOAT_EQ(-1.f, c.getResidual());
    EXPECT_EQ(0u, c.getCalibration().rows);
    const std::vector<CalibrationView> grid = trelvo::testsupport::gridViews({-500.f, -500.f, 320.f, 240.f}, 0.2f, 5);
    CameraCalibrationCollector d;
    for (size_t i = 0; i < 3; ++i)
        ASSERT_TRUE(d.addSample(grid[i])) << i;
    EXPECT_TRUE(d.isReady());
    ASSERT_EQ(3u, d.getCalibration().rows);
    EXPECT_NEAR(-500.f, d.getCalibration()(0, 0), 10.f);
    // RMS per point of the 0.2 px noise in x and y.
    EXPECT_GT(d.getResidual(), 0.05f);
    EXPECT_LT(d.getResidual(), 0.4f);
}

TEST(CameraCalibrationCollector, WritesOneLinePerKeptPointWithTenDigits)
{
    CameraCalibrationCollector c;
    CalibrationView first = view(8, 0.f);
    first[0].x = 123.456789012f;
    first[0].Z = 1.f / 3.f;
    ASSERT_TRUE(c.addSample(first));
    ASSERT_TRUE(c.addSample(view(8, 50.f)));
    ASSERT_TRUE(c.addSample(view(8, 100.f)));
    const std::string file = tempFile("samples.txt");
    {
        std::ofstream old(file);
        old << "old content that is replaced\n";
    }
    ASSERT_TRUE(c.writeSamples(file));
    std::ifstream in(file);
    std::string line;
    std::vector<std::string> lines;
    while (std::getline(in, line))
        lines.push_back(line);
    ASSERT_EQ(24u, lines.size());
    std::ostringstream expected;
    expected.precision(10);
    expected << 0 << ' ' << first[0].x << ' ' << first[0].y << ' ' << 0.f << ' ' << 0.f << ' ' << first[0].Z;
    EXPECT_EQ(expected.str(), lines[0]);
    EXPECT_EQ("123.4567871 80 0 0 0.3333333433", lines[0].substr(2));
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(std::to_string(i / 8), lines[i].substr(0, 1));
    std::remove(file.c_str());
    EXPECT_FALSE(c.writeSamples(tempFile("no/such/folder/samples.txt")));
}
