/*
 * Checks the line and point overlay nodes of an engine renderer, both in the vertex data they
 * store and in the pixels they draw. The data tests call the nodes directly and read a list back
 * by its name, while the drawing tests fill lists through the engine, render a frame and sample
 * the screen. A list belongs to the screen or to a numbered coordinate system, whose matrix comes
 * from the tracking values. The final test has a second thread replace the visualization while
 * frames are being drawn.
 */
#include "tests/Rendering/EngineRendererTestSupport.h"

#include "Rendering/Overlays/LineRenderNode.h"
#include "Rendering/Overlays/PointRenderNode.h"

#include "Common/Types/VisualizationLines.h"

#include "engine/scene/manager/ISceneManager.h"

#include <atomic>
#include <cmath>
#include <thread>

namespace trelvo {
namespace {

using namespace rendertest;

// Colour channels are floats on a 0 to 255 scale and are stored unchecked, so a test can pass
// values outside that range.
VisualizationLines::Line line(double x1, double y1, double z1, double x2, double y2, double z2, float r, float g,
                              float b, float a, int style = 0)
{
    VisualizationLines::Line l;
    l.start = Vector3d(x1, y1, z1);
    l.end = Vector3d(x2, y2, z2);
    l.red = r;
    l.green = g;
    l.blue = b;
    l.alpha = a;
    l.style = style;
    return l;
}

VisualizationLines::Point point(double x, double y, float r, float g, float b, float a)
{
    VisualizationLines::Point p;
    p.position = Vector3d(x, y, 0);
    p.red = r;
    p.green = g;
    p.blue = b;
    p.alpha = a;
    return p;
}

class LinePointNodesTest : public EngineRendererTest {
protected:
    LineRenderNode& lines() { return *engine->getLineRenderNode(); }
    PointRenderNode& points() { return *engine->getPointRenderNode(); }
};

TEST_F(LinePointNodesTest, ColoursTruncateForLinesAndClampForPoints)
{
    // Lines keep the low byte of the whole number: 256 is 0x100 and becomes 0, -1 becomes 255.
    // Points are limited to 0..255 instead. 254.9 gives 254 in both, so neither rounds up.
    const struct {
        float value;
        unsigned lineByte;
        unsigned pointByte;
    } cases[] = {{256.0f, 0, 255}, {-1.0f, 255, 0}, {254.9f, 254, 254}, {0.0f, 0, 0}, {255.0f, 255, 255}};
    for (const auto& c : cases) {
        // Emptying both lists first makes vertices 0 and 1 belong to the current case.
        lines().clearList("colours");
        points().clearList("colours");
        lines().addLines("colours", {line(0, 0, 0, 1, 1, 0, c.value, 0, 0, 255)});
        points().addPoints("colours", {point(0, 0, c.value, 0, 0, 255)});
        EXPECT_EQ(lines().findList("colours")->vertices[0].Color.getRed(), c.lineByte) << c.value;
        EXPECT_EQ(lines().findList("colours")->vertices[1].Color.getRed(), c.lineByte) << c.value;
        EXPECT_EQ(points().findList("colours")->vertices[0].Color.getRed(), c.pointByte) << c.value;
    }
}

TEST_F(LinePointNodesTest, StippleCoordinatesFollowThePlanarLength)
{
    // The expected value is the length in x and y divided by 1024, at most 1, and only for style
    // 1. (300, 400, 9) has planar length 500 and gives about 0.488, the z difference being
    // ignored; 2048 would give 2 and is held at 1. Styles 0 and 2 stay at 0.
    const struct {
        VisualizationLines::Line l;
        float s;
    } cases[] = {
        {line(0, 0, 0, 0, 0, 500, 255, 255, 255, 255, 1), 0.0f},
        {line(0, 0, 0, 300, 400, 9, 255, 255, 255, 255, 1), 500.0f / 1024.0f},
        {line(0, 0, 0, 2048, 0, 0, 255, 255, 255, 255, 1), 1.0f},
        {line(0, 0, 0, 300, 400, 0, 255, 255, 255, 255, 2), 0.0f},
        {line(0, 0, 0, 300, 400, 0, 255, 255, 255, 255, 0), 0.0f},
    };
    for (const auto& c : cases) {
        lines().clearList("stipple");
        lines().addLines("stipple", {c.l});
        const LineList* list = lines().findList("stipple");
        EXPECT_EQ(list->vertices[0].TCoords.X, 0.0f);
        EXPECT_NEAR(list->vertices[1].TCoords.X, c.s, 1e-6f) << c.l.end.x << " " << c.l.style;
        EXPECT_EQ(list->indices[0], 0);
        EXPECT_EQ(list->indices[1], 1);
    }
}

TEST_F(LinePointNodesTest, ListsAreCreatedOnFirstUseAndKeepTheirContent)
{
    EXPECT_EQ(lines().getListCount(), 2u);  // "frame" and "geometries"
    // Clearing an unknown name does nothing; in particular it must not create the list.
    lines().clearList("never");
    EXPECT_FALSE(lines().findList("never"));
    lines().addLines("app", {line(0, 0, 0, 1, 1, 0, 1, 2, 3, 4)});
    // This pointer is kept through the createList call below, so that call has to change the list
    // in place rather than replace it.
    const LineList* app = lines().findList("app");
    ASSERT_TRUE(app);
    EXPECT_EQ(app->cosId, -1);
    EXPECT_EQ(app->width, 2.0f);
    EXPECT_TRUE(app->depthTest && app->depthWrite);
    // Creating a list that exists only changes its settings; the two vertices of the line added
    // before survive.
    lines().createList("app", 3, 4.0f, false, true);
    EXPECT_EQ(app->vertices.size(), 2u);
    EXPECT_EQ(app->cosId, 3);
    // Moving to system 3, which has no matrix yet, marks the list untracked. A matrix for that
    // system lifts the mark and a null one sets it again.
    EXPECT_TRUE(isUntrackedMatrix(app->matrix));
    const vela::core::CMatrix4 identity;
    lines().setCOSMatrix(3, &identity);
    EXPECT_FALSE(isUntrackedMatrix(app->matrix));
    lines().setCOSMatrix(3, nullptr);
    EXPECT_TRUE(isUntrackedMatrix(app->matrix));
    EXPECT_FLOAT_EQ(lines().findList("frame")->width, 96.0f / 160.0f);
    EXPECT_EQ(lines().findList("frame")->cosId, -2);
    EXPECT_EQ(points().findList("geometries")->cosId, -1);
}

TEST_F(LinePointNodesTest, ScreenAndCoordinateSystemListsDraw)
{
    renderer->setClearColor(0, 0, 0, 255);
    engine->createLineList("screen", -1, 1.0f, false, false);
    // Half coordinates hit pixel centres: y = 10.5 lies in the middle of row 10, so the sample
    // there is red and row 20 stays black.
    engine->addLinesToList("screen", {line(0, 10.5, 0, W, 10.5, 0, 255, 0, 0, 255)});
    engine->createPointList("dots", -1, false, false);
    engine->addPointsToList("dots", {point(40.5, 30.5, 0, 255, 0, 255)});
    frame();
    EXPECT_EQ(shot(20, 10).r, 255);
    EXPECT_EQ(shot(20, 20).r, 0);
    const Pixel dot = shot(40, 30);
    EXPECT_EQ(dot.g, 255);
    EXPECT_EQ(shot(40 + 9, 30).g, 0);  // beyond the sprite

    // A list in coordinate system 7 waits for its matrix.
    engine->clearLineList("screen");
    // Both screen lists are emptied so that only the blue line can light the samples that follow.
    engine->clearPointList("dots");
    engine->createLineList("cos", 7, 1.0f, false, false);
    engine->addLinesToList("cos", {line(-1000, 0, -500, 1000, 0, -500, 0, 0, 255, 255)});
    frame();
    EXPECT_EQ(shot(W / 2, H / 2).b, 0);
    std::map<int32_t, TrackingValues> values;
    TrackingValues v;
    v.state = ETS_TRACKING;
    values[7] = v;
    renderer->setTrackingValues(values, true);
    frame();
    // The line through the optical axis, 500 in front of the camera, crosses the image centre.
    std::unique_ptr<ImageStruct> image(renderer->getScreenshot(0, 0));
    // A hit in any of five rows is enough, so the test does not depend on how the projected line
    // rounds to a row.
    bool blue = false;
    for (int y = H / 2 - 2; y <= H / 2 + 2; ++y)
        blue = blue || pixelOf(*image, W / 2, y).b == 255;
    EXPECT_TRUE(blue);
    image->release();
}

TEST_F(LinePointNodesTest, LongListsDrawInChunksOf32768Lines)
{
    renderer->setClearColor(0, 0, 0, 255);
    // Black lines on the black clear colour cannot be seen, so a lit pixel can only come from the
    // last line.
    std::vector<VisualizationLines::Line> many(40000, line(0, 1.5, 0, 1, 1.5, 0, 0, 0, 0, 255));
    // The last line, far past 65536 vertices, is the one that shows.
    many.back() = line(0, 30.5, 0, W, 30.5, 0, 255, 255, 0, 255);
    engine->createLineList("many", -1, 1.0f, false, false);
    engine->addLinesToList("many", many);
    const LineList* list = lines().findList("many");
    // Indices restart at each chunk: 32768 lines use 65536 vertices, the most a 16-bit index can
    // address. The last line is number 7231 of the second chunk, so its end has index 2 * 7231 + 1
    // = 14463.
    EXPECT_EQ(list->indices[2 * 32768], 0);
    EXPECT_EQ(list->indices[2 * 39999 + 1], 2 * (39999 - 32768) + 1);
    frame();
    const Pixel p = shot(20, 30);
    EXPECT_EQ(p.r, 255);
    EXPECT_EQ(p.g, 255);
}

TEST_F(LinePointNodesTest, VisualizationFromAnotherThreadWhileFramesDraw)
{
    std::atomic<bool> stop(false);
    std::thread processing([&] {
        VisualizationLines v;
        v.addLine(0, 5, W, 5, 0, 255, 0, 255, 0, 0);
        v.addPoint(10, 10, 255, 0, 0, 255);
        // Every third pass, starting with the first, sends null, so lists are filled and emptied
        // in turn under the drawing thread.
        for (int i = 0; i < 200 && !stop; ++i)
            renderer->setVisualizationLines(i % 3 ? &v : nullptr);
    });
    for (int i = 0; i < 20; ++i)
        frame();
    stop = true;
    // The thread must have ended before the checks below, or a late call from it could change the
    // lists they read.
    processing.join();
    VisualizationLines v;
    v.addLine(0, 5, W, 5, 0, 255, 0, 255, 0, 0);
    renderer->setVisualizationLines(&v);
    // Exactly two vertices, one line's worth, show that the call replaces whatever the thread left
    // behind instead of adding to it.
    EXPECT_EQ(lines().findList("frame")->vertices.size(), 2u);
    renderer->setVisualizationLines(nullptr);
    EXPECT_TRUE(lines().findList("frame")->vertices.empty());
    EXPECT_TRUE(points().findList("frame")->vertices.empty());
}

}  // namespace
}  // namespace trelvo
