#include "Tracking/EdgeBased/Snapping/AmbiguousControlPoints.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace trelvo::tracking;

namespace {

struct LineSpec {
    float x, y, dx, dy;
    int points;
    bool visible;
};

// Points spread over each line as the sampler spreads them (k / (c + 1)),
// with the line model's normal and a search range of 12 pixels.
ControlPointSet makeSet(const std::vector<LineSpec>& lines) {
    int total = 0;
    for (const LineSpec& l : lines) total += l.points;
    ControlPointSet set(total);
    set.resize(total);
    int i = 0;
    for (size_t li = 0; li < lines.size(); ++li) {
        const LineSpec& l = lines[li];
        const float length = std::sqrt(l.dx * l.dx + l.dy * l.dy);
        for (int k = 1; k <= l.points; ++k, ++i) {
            const float t = float(k) / float(l.points + 1);
            const size_t p = size_t(i);
            set.points2D[2 * p] = l.x + t * l.dx;
            set.points2D[2 * p + 1] = l.y + t * l.dy;
            const float s[4] = {l.x, l.y, l.dx, l.dy};
            for (int j = 0; j < 4; ++j) set.segments[4 * p + size_t(j)] = s[j];
            set.normals[2 * p] = l.dy / length;
            set.normals[2 * p + 1] = -l.dx / length;
            set.searchDirections[2 * p] = set.normals[2 * p];
            set.searchDirections[2 * p + 1] = set.normals[2 * p + 1];
            set.lineIndices[p] = int32_t(li);
            set.visible[p] = l.visible ? 1 : 0;
            set.searchRanges[p] = l.visible ? 12.f : 0.f;
        }
    }
    return set;
}

const float ANGLE = 0.26f;  // the snapping's default angle threshold

// A horizontal line of 10 points from (100, 100) to (200, 100), beside a
// second line: the ranges the first line's middle point and the second
// line's points end up with.
struct Case {
    const char* what;
    LineSpec other;
    float firstMiddleRange;  // the first line's fifth point (x = 145.5)
    int leftOut;
};

TEST(AmbiguousControlPoints, SearchStopsHalfwayToANearbyLineOfTheSameDirection) {
    const Case cases[] = {
        {"parallel 4 px away: halfway", {100.f, 104.f, 100.f, 0.f, 10, true}, 4.f, 0},
        {"parallel 8 px away: beyond the search", {100.f, 108.f, 100.f, 0.f, 10, true}, 12.f, 0},
        {"parallel 2 px away: too close, left out", {100.f, 102.f, 100.f, 0.f, 10, true}, 0.f, 20},
        {"parallel but hidden", {100.f, 104.f, 100.f, 0.f, 10, false}, 12.f, 0},
        {"parallel beside, not below", {260.f, 104.f, 100.f, 0.f, 10, true}, 12.f, 0},
        {"crossing at a right angle", {150.f, 80.f, 0.f, 40.f, 10, true}, 12.f, 0},
        {"turned by 20 degrees (beyond the angle)", {130.f, 100.f - 24.5f * 0.36397f, 100.f, 36.397f, 10, true},
         12.f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ControlPointSet set = makeSet({{100.f, 100.f, 100.f, 0.f, 10, true}, c.other});
        AmbiguousControlPoints test;
        EXPECT_EQ(test.limit(set, ANGLE, 3.f), c.leftOut);
        EXPECT_NEAR(set.searchRanges[4], c.firstMiddleRange, 1e-3f);
        // The visibility flags stay as they were.
        for (int i = 0; i < 10; ++i) EXPECT_EQ(set.visible[size_t(i)], 1);
    }
}

TEST(AmbiguousControlPoints, NearlyParallelLinesShortenOnlyWhereTheyComeClose) {
    // The second line climbs 10 px over 100 px (5.7 degrees) from 2 px below
    // the first: close to its start the first line's points are left out,
    // further on they search to halfway, beyond 6 px the full range.
    ControlPointSet set = makeSet({{100.f, 100.f, 100.f, 0.f, 10, true}, {100.f, 102.f, 100.f, 10.f, 10, true}});
    AmbiguousControlPoints test;
    const int leftOut = test.limit(set, ANGLE, 3.f);
    EXPECT_GT(leftOut, 0);
    EXPECT_GT(test.getShortenedCount(), 0);
    for (int k = 1; k <= 10; ++k) {
        const float x = 100.f + 100.f * float(k) / 11.f;
        const float gap = 2.f + 0.1f * (x - 100.f);
        const float r = set.searchRanges[size_t(k - 1)];
        SCOPED_TRACE(k);
        if (gap < 3.f)
            EXPECT_EQ(r, 0.f);
        else if (gap <= 6.f)
            EXPECT_NEAR(r, gap, 0.05f);
        else
            EXPECT_EQ(r, 12.f);
    }
}

TEST(AmbiguousControlPoints, EmptyOrSingleLinesAreLeftAlone) {
    ControlPointSet empty;
    AmbiguousControlPoints test;
    EXPECT_EQ(test.limit(empty, ANGLE, 3.f), 0);
    ControlPointSet one = makeSet({{100.f, 100.f, 100.f, 0.f, 10, true}});
    EXPECT_EQ(test.limit(one, ANGLE, 3.f), 0);
    EXPECT_EQ(test.getShortenedCount(), 0);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(one.searchRanges[size_t(i)], 12.f);
}

}  // namespace
