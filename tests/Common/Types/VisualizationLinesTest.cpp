/*
 * Checks the list of lines and points that is filled for drawing, then cleared or copied. Entries
 * must come back in the order they were added, with coordinates and colours stored as given.
 * Clearing must empty both lists but keep their memory for the next round, and a copy must not
 * change when its source is cleared.
 */
#include "Common/Types/VisualizationLines.h"

#include <gtest/gtest.h>

using trelvo::Vector3d;
using trelvo::VisualizationLines;

TEST(VisualizationLines, LinesAndPointsKeepInsertionOrder) {
    VisualizationLines v;
    struct LineCase {
        float x1, y1, x2, y2, r, g, b, a;
        int32_t style;
        float z;
    } lines[] = {
        {0, 0, 10, 0, 255, 255, 255, 125, 0, 0},
        {1.5f, 2.5f, 3.5f, 4.5f, 255, 0, 0, 255, 1, 0},
        {-5, -6, 700, 800, 0, 128, 255, 0, 1, 2.25f},
    };
    // One z serves both ends of a line. The third case has z = 2.25 and must show it in start and
    // end alike; addPoint takes no z and its points land at 0.
    for (const LineCase& c : lines) v.addLine(c.x1, c.y1, c.x2, c.y2, c.r, c.g, c.b, c.a, c.style, c.z);
    v.addPoint(10, 20, 0, 255, 0, 255);
    v.addPoint(-1, 0.5f, 1, 2, 3, 4);

    ASSERT_EQ(v.lines.size(), 3u);
    for (size_t i = 0; i < v.lines.size(); ++i) {
        const LineCase& c = lines[i];
        const VisualizationLines::Line& l = v.lines[i];
        EXPECT_EQ(l.start, Vector3d(c.x1, c.y1, c.z)) << i;
        EXPECT_EQ(l.end, Vector3d(c.x2, c.y2, c.z)) << i;
        // Colours are kept as floats on the scale the caller used: 255 stays 255 and is not
        // divided down to 1.
        EXPECT_EQ(l.red, c.r);
        EXPECT_EQ(l.green, c.g);
        EXPECT_EQ(l.blue, c.b);
        EXPECT_EQ(l.alpha, c.a);
        EXPECT_EQ(l.style, c.style);
    }

    ASSERT_EQ(v.points.size(), 2u);
    EXPECT_EQ(v.points[0].position, Vector3d(10, 20, 0));
    EXPECT_EQ(v.points[0].green, 255.0f);
    EXPECT_EQ(v.points[0].red, 0.0f);
    EXPECT_EQ(v.points[1].position, Vector3d(-1, 0.5f, 0));
    EXPECT_EQ(v.points[1].red, 1.0f);
    EXPECT_EQ(v.points[1].green, 2.0f);
    EXPECT_EQ(v.points[1].blue, 3.0f);
    EXPECT_EQ(v.points[1].alpha, 4.0f);
}

TEST(VisualizationLines, ClearKeepsCapacityAndIsHarmlessWhenEmpty) {
    VisualizationLines v;
    v.clear();
    EXPECT_TRUE(v.lines.empty());
    EXPECT_TRUE(v.points.empty());

    // Fifty entries make both vectors grow, so the capacities noted below are not zero and the
    // comparison after clear means something.
    for (int i = 0; i < 50; ++i) {
        v.addLine(0, 0, 1, 1, 1, 1, 1, 1, 0, 0);
        v.addPoint(i, i, 1, 1, 1, 1);
    }
    const size_t lineCapacity = v.lines.capacity();
    const size_t pointCapacity = v.points.capacity();
    v.clear();
    EXPECT_TRUE(v.lines.empty());
    EXPECT_TRUE(v.points.empty());
    EXPECT_EQ(v.lines.capacity(), lineCapacity);
    EXPECT_EQ(v.points.capacity(), pointCapacity);

    // Reused after clearing, as a frame's list is.
    v.addPoint(3, 4, 0, 0, 0, 0);
    ASSERT_EQ(v.points.size(), 1u);
    EXPECT_EQ(v.points[0].position, Vector3d(3, 4, 0));
}

TEST(VisualizationLines, CopyIsIndependent) {
    VisualizationLines frameList;
    frameList.addLine(0, 0, 5, 5, 255, 0, 0, 255, 1, 0);
    frameList.addPoint(1, 2, 0, 0, 255, 255);

    VisualizationLines rendererCopy(frameList);
    VisualizationLines assigned;
    // The target already holds a point, so the assignment has to replace the old content;
    // appending would leave two points.
    assigned.addPoint(9, 9, 9, 9, 9, 9);
    assigned = frameList;
    // Clearing the source before the checks exposes any storage shared with the copies.
    frameList.clear();

    for (const VisualizationLines* c : {&rendererCopy, &assigned}) {
        ASSERT_EQ(c->lines.size(), 1u);
        ASSERT_EQ(c->points.size(), 1u);
        EXPECT_EQ(c->lines[0].end, Vector3d(5, 5, 0));
        EXPECT_EQ(c->lines[0].style, 1);
        EXPECT_EQ(c->points[0].position, Vector3d(1, 2, 0));
    }
}
