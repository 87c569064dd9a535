/*
 * Tests how translation is estimated from the motion of image points once a known rotation is
 * taken out. The first tests pass point pairs straight to the solver, some with flow built from a
 * motion model whose translation is known. The later ones run the estimator class, with scripted
 * track maps in place of image tracking, to check which points of consecutive frames are paired.
 * Key order, a null frame and the camera settings are covered as well.
 */
#include "Tracking/IMU/GestureEstimator.h"

#include "Common/Types/Frame.h"
#include "Common/System/Logging.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;
using trelvo::Frame;
using trelvo::Vector2d;
using trelvo::Vector2di;
using trelvo::Vector3d;
using trelvo::tracking::estimateTranslationFromFlow;
using trelvo::tracking::GestureEstimator;
using trelvo::tracking::ImagePointTrack;
using trelvo::tracking::ImagePointTrackMap;

namespace {

// The flow of rotation rate w at image point (x, y), principal point at 0.
void rotationFlow(float x, float y, const Vector3d& w, float f, float& u, float& v)
{
    // At the principal point only the f terms remain: w = (0.01, -0.02, 0.005) and f = 500 give u
    // = 10 and v = 5 there. The squared and mixed terms grow with distance from it.
    u = y * w.z - f * w.y - x * x * w.y / f + x * y * w.x / f;
    v = f * w.x - x * w.z + y * y * w.x / f - x * y * w.y / f;
}

// Parallel lists: the same index in both is the same point.
struct Flow {
    std::vector<Vector2d> previous;
    std::vector<Vector2d> current;
};

// Current points on a grid around the principal point; previous points such
// that the motion is that of translation t (unit depth) plus rotation w.
Flow modelFlow(const Vector3d& t, const Vector3d& w, float cx, float cy, float f)
{
    Flow flow;
    for (int i = -2; i <= 2; ++i) {
        for (int j = -2; j <= 2; ++j) {
            // The small cross terms skew the grid so that no two points share an x or a y. x stays
            // within 80 and y within 62 of the principal point.
            const float x = 37.0f * i + 3.0f * j;
            const float y = 29.0f * j - 2.0f * i;
            float u, v;
            rotationFlow(x, y, w, f, u, v);
            // Without rotation, t.z = 0.02 moves the point (37, -2) by (0.74, -0.04), away from
            // the principal point.
            const float dx = -f * t.x + x * t.z + u;
            const float dy = -f * t.y + y * t.z + v;
            flow.current.push_back(Vector2d(x + cx, y + cy));
            // The flow was evaluated at the current point, so the previous one is found by going
            // back from it. The single-pair test below measures its coordinates from the current
            // point too (175 - 160 = 15).
            flow.previous.push_back(Vector2d(x - dx + cx, y - dy + cy));
        }
    }
    return flow;
}

Flow shifted(const std::vector<Vector2d>& points, float dx, float dy)
{
    Flow flow;
    flow.previous = points;
    for (const Vector2d& p : points)
        flow.current.push_back(Vector2d(p.x + dx, p.y + dy));
    return flow;
}

TEST(GestureTranslation, TranslationFromFlow)
{
    const std::vector<Vector2d> grid = {Vector2d(10, 20), Vector2d(200, 40), Vector2d(90, 170), Vector2d(300, 220)};
    struct Case {
        const char* name;
        Flow flow;
        Vector3d omega;
        float cx, cy, f;
        Vector3d expected;
    };
    // For shifted points with t.z = 0, x and y follow from -f * t = shift: 5 pixels at f = 500
    // give -0.01, and at f = -500 give 0.01. A focal length of 0 or -0.0009 is replaced by 1, so a
    // shift of 5 gives -5 and one of 3 gives -3.
    const Case cases[] = {
        {"noPairs", Flow(), Vector3d(0.1f, 0, 0), 160, 120, 500, Vector3d(0, 0, 0)},
        {"sideways", shifted(grid, 5, 0), Vector3d(), 160, 120, 500, Vector3d(-0.01f, 0, 0)},
        {"upwards", shifted(grid, 0, -10), Vector3d(), 160, 120, 500, Vector3d(0, 0.02f, 0)},
        {"zeroFocalLengthCountsAsOne", shifted(grid, 5, 0), Vector3d(), 160, 120, 0, Vector3d(-5, 0, 0)},
        {"tinyFocalLengthCountsAsOne", shifted(grid, 0, 3), Vector3d(), 160, 120, -0.0009f, Vector3d(0, -3, 0)},
        {"pureRotation", modelFlow(Vector3d(), Vector3d(0.01f, -0.02f, 0.005f), 160, 120, 500), Vector3d(0.01f, -0.02f, 0.005f),
         160, 120, 500, Vector3d(0, 0, 0)},
        {"forward", modelFlow(Vector3d(0, 0, 0.02f), Vector3d(), 160, 120, 500), Vector3d(), 160, 120, 500,
         Vector3d(0, 0, 0.02f)},
        {"allTogether", modelFlow(Vector3d(0.004f, -0.003f, 0.01f), Vector3d(-0.02f, 0.01f, 0.03f), 320, 240, 650),
         Vector3d(-0.02f, 0.01f, 0.03f), 320, 240, 650, Vector3d(0.004f, -0.003f, 0.01f)},
        {"negativeFocalLength", shifted(grid, 5, 0), Vector3d(), 160, 120, -500, Vector3d(0.01f, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Where the flow was modelled with a rotation, omega is that same rotation, so subtracting
        // it leaves only the translation.
        const Vector3d t = estimateTranslationFromFlow(c.flow.previous, c.flow.current, c.omega, c.cx, c.cy, c.f);
        EXPECT_NEAR(c.expected.x, t.x, 1e-5f);
        EXPECT_NEAR(c.expected.y, t.y, 1e-5f);
        EXPECT_NEAR(c.expected.z, t.z, 1e-5f);
    }
}

// One pair gives two equations for three unknowns, so many answers fit, such as (-0.01, -0.002,
// 0). The test accepts whichever comes back if a component is exactly zero and both equations
// hold.
TEST(GestureTranslation, SinglePairIsSolvedWithOneComponentZero)
{
    const std::vector<Vector2d> previous = {Vector2d(170, 140)};
    const std::vector<Vector2d> current = {Vector2d(175, 141)};
    const float f = 500;
    const Vector3d t = estimateTranslationFromFlow(previous, current, Vector3d(), 160, 120, f);
    const int zeros = (t.x == 0.0f) + (t.y == 0.0f) + (t.z == 0.0f);
    EXPECT_GE(zeros, 1);
    // Both equations hold: -f tx + x1 tz = 5, -f ty + y1 tz = 1 (x1 = 15, y1 = 21).
    EXPECT_NEAR(5.0f, -f * t.x + 15.0f * t.z, 1e-4f);
    EXPECT_NEAR(1.0f, -f * t.y + 21.0f * t.z, 1e-4f);
}

// Track maps scripted per call of trackImage.
class ScriptedEstimator : public GestureEstimator {
public:
    ScriptedEstimator() : GestureEstimator(0, 0, 500, 500) {}
    // Replaces the whole track map with the next scripted one and ignores the image, so an empty
    // Frame will do. at() throws when there are more calls than maps.
    void trackImage(const trelvo::graphics::Image*) override
    {
        tracks = script.at(calls);
        ++calls;
    }
    std::vector<ImagePointTrackMap> script;
    size_t calls = 0;
};

ImagePointTrackMap tracksOf(const std::vector<std::pair<Vector2di, ImagePointTrack>>& entries)
{
    ImagePointTrackMap map;
    for (const auto& e : entries)
        map[e.first] = e.second;
    return map;
}

// As unsigned, -1 is the largest value, so (-1, 0) follows (5, 0) and (0, -1) comes last. y
// decides first, which puts (9, 2) before (0, 3).
TEST(GestureTranslation, TrackKeysOrderByUnsignedYThenX)
{
    const ImagePointTrackMap map = tracksOf({{Vector2di(0, -1), ImagePointTrack()},
                                             {Vector2di(-1, 0), ImagePointTrack()},
                                             {Vector2di(5, 0), ImagePointTrack()},
                                             {Vector2di(0, 3), ImagePointTrack()},
                                             {Vector2di(9, 2), ImagePointTrack()}});
    const std::vector<Vector2di> expected = {Vector2di(5, 0), Vector2di(-1, 0), Vector2di(9, 2), Vector2di(0, 3),
                                             Vector2di(0, -1)};
    std::vector<Vector2di> order;
    for (const auto& entry : map)
        order.push_back(entry.first);
    EXPECT_EQ(expected, order);
}

TEST(GestureTranslation, PairsTheTracksOfConsecutiveFrames)
{
    ScriptedEstimator estimator;
    // Frame two loses key (0, 0) and gains (4, 4), so only the three shared keys form pairs, in
    // map order: (1, 0), (-1, 0), (2, 3). Frame three shares no key with frame two, and frame four
    // shares (7, 7) with frame three.
    estimator.script = {
        tracksOf({{Vector2di(0, 0), ImagePointTrack(1, 1)},
                  {Vector2di(1, 0), ImagePointTrack(2, 2)},
                  {Vector2di(-1, 0), ImagePointTrack(3, 3)},
                  {Vector2di(2, 3), ImagePointTrack(4, 4)}}),
        tracksOf({{Vector2di(1, 0), ImagePointTrack(12, 12)},
                  {Vector2di(-1, 0), ImagePointTrack(13, 13)},
                  {Vector2di(2, 3), ImagePointTrack(14, 14)},
                  {Vector2di(4, 4), ImagePointTrack(15, 15)}}),
        tracksOf({{Vector2di(7, 7), ImagePointTrack(20, 20)}}),
        tracksOf({{Vector2di(7, 7), ImagePointTrack(25, 20)}}),
    };
    struct Step {
        std::vector<float> previousX;
        std::vector<float> currentX;
    };
    const Step steps[] = {
        {{}, {}},  // first frame: nothing to pair
        {{2, 3, 4}, {12, 13, 14}},
        {{}, {}},  // every track was lost
        {{20}, {25}},
    };
    for (size_t i = 0; i < sizeof(steps) / sizeof(steps[0]); ++i) {
        SCOPED_TRACE(i);
        Frame frame;
        const Vector3d t = estimator.estimateTranslation(&frame, Vector3d());
        std::vector<float> previousX, currentX;
        for (const Vector2d& p : estimator.getPreviousPoints())
            previousX.push_back(p.x);
        for (const Vector2d& p : estimator.getCurrentPoints())
            currentX.push_back(p.x);
        EXPECT_EQ(steps[i].previousX, previousX);
        EXPECT_EQ(steps[i].currentX, currentX);
        // Previous points are scripted with y equal to x, so the x values serve to check y; a new
        // step has to keep to that.
        for (size_t k = 0; k < previousX.size(); ++k)
            EXPECT_EQ(estimator.getPreviousPoints()[k].y, previousX[k]);
        if (steps[i].previousX.empty()) {
            EXPECT_EQ(0.0f, t.x);
            EXPECT_EQ(0.0f, t.y);
            EXPECT_EQ(0.0f, t.z);
        }
    }
    // The last step moved one point by 5 pixels at f = 500.
    EXPECT_EQ(4u, estimator.calls);
}

TEST(GestureTranslation, WithoutFrameLogsAndKeepsTheResult)
{
    const int saved = trelvo::getLogLevel();
    trelvo::setGlobalLogLevel(1);
    // No script is set, so a call of trackImage would throw from at(). The third argument of
    // estimateTranslation is the value that must come back unchanged.
    ScriptedEstimator estimator;
    CaptureStderr();
    const Vector3d t = estimator.estimateTranslation(nullptr, Vector3d(), Vector3d(1, 2, 3));
    const std::string log = GetCapturedStderr();
    trelvo::setGlobalLogLevel(saved);
    EXPECT_NE(std::string::npos, log.find("ERROR: Frame not provided")) << log;
    EXPECT_EQ(0u, estimator.calls);
    EXPECT_EQ(1.0f, t.x);
    EXPECT_EQ(2.0f, t.y);
    EXPECT_EQ(3.0f, t.z);
}

TEST(GestureTranslation, IntrinsicsAndTrackerSettings)
{
    GestureEstimator estimator(0, 0, 0, 500);
    EXPECT_EQ(500, estimator.getMaxPoints());
    EXPECT_EQ(100.0f, estimator.getThreshold());
    // Three different values, so that two of them being swapped would show.
    estimator.setCameraIntrinsics(160, 120, 480);
    EXPECT_EQ(160.0f, estimator.getPrincipalPointX());
    EXPECT_EQ(120.0f, estimator.getPrincipalPointY());
    EXPECT_EQ(480.0f, estimator.getFocalLength());
}

}  // namespace
