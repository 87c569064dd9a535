/*
 * Checks how control points are spread over projected 3D lines, how far each point searches, and
 * which points survive back-projection, then checks the settings of the visibility tester. The
 * sampler tests write a small line file, load it into the sampler's own line model and sample it
 * with a 500 pixel focal length, so 1 mm at 100 mm depth covers 5 pixels. Results are read through
 * references into the sampler, which later calls update. The visibility test needs no files and
 * goes through one tester's states in order, from off to ray casting and back.
 */
#include "Tracking/EdgeBased/Model/ControlPointSampler.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "Common/Math/RandomUtils.h"
#include "Common/System/Logging.h"
#include "tests/support/ScratchDir.h"
#include "Tracking/EdgeBased/Pose/PoseUpdate.h"

using namespace trelvo;
using namespace trelvo::tracking;

namespace {

// Row-major, with the translation in elements 3, 7 and 11. As a pose it puts the camera at the
// origin looking along negative z, which is why the test lines lie at z = -100.
const float IDENTITY[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

class SamplerLines : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch.ok());
        dir = scratch.path;
        sampler.setCamera(MobileCamera(500.f, 500.f, 319.5f, 239.5f, 640, 480));
    }
    // Each segment line holds six numbers, the two end points in mm. The file is opened in binary
    // mode so that the header keeps its bare line feed, which the loader insists on.
    void load(const std::string& segments) {
        path = dir + "/m.txt";
        FILE* f = std::fopen(path.c_str(), "wb");
        const std::string text = "# trelvo 3D lines version 0.1\n" + segments;
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
        ASSERT_TRUE(sampler.getLineModel().loadText(Path::fromUTF8(path.c_str())));
    }
    testsupport::ScratchDir scratch{"trelvo-sampler"};
    std::string dir, path;
    ControlPointSampler sampler;
};

TEST_F(SamplerLines, DistributionFollowsTheSpacing) {
    // At 100 mm depth: 200, 70 and 40 pixels long; the third lies outside.
    load("-20 0 -100 20 0 -100\n0 -7 -100 0 7 -100\n500 0 -100 508 0 -100\n");
    // With no wanted number, the spacing alone decides the counts: 10 points on 200 pixels and 4
    // on 70.
    sampler.setNumDesiredControlPoints(0);
    EXPECT_EQ(sampler.sampleVisibleControlPoints(IDENTITY, IDENTITY, 0), 10 + 4);
    const std::vector<int32_t>& counts = sampler.getPointCounts();
    EXPECT_EQ(counts[0], 10);
    EXPECT_EQ(counts[1], 4);
    EXPECT_EQ(counts[2], 0) << "a segment outside the image gets no point";
    const ControlPointSet& points = sampler.getControlPoints();
    // Ten points cut the segment into eleven equal gaps, so neither end point is sampled. The
    // first one lies 200 / 11 = 18.2 pixels from the left end, at u = 237.7, which is x = -16.4 mm
    // on the 3D line.
    ASSERT_EQ(points.size(), 14);
    // Points of a segment are consecutive, evenly inside it, on the 3D line.
    EXPECT_NEAR(points.points2D[0], 319.5f - 100.f + 200.f / 11.f, 1e-3f);
    EXPECT_NEAR(points.points3D[0], -20.f + 40.f / 11.f, 1e-3f);
    EXPECT_EQ(points.lineIndices[10], 1);
    // A horizontal line has a vertical normal; which of the two ways it points is left open, hence
    // the absolute value.
    EXPECT_NEAR(std::fabs(points.normals[1]), 1.f, 1e-6f);

    // 14 wanted: the first pass already gives 14, no random adjustment.
    seedSharedRandom(11);
    EXPECT_EQ(sampler.sampleControlPoints(IDENTITY, IDENTITY, 14), 14);
    // This draw matches the first draw after reseeding only if the sampling in between took
    // nothing from the shared generator.
    const int next = sharedRandom();
    seedSharedRandom(11);
    EXPECT_EQ(next, sharedRandom());
    // 30 wanted: the spacing shrinks and the counts are topped up to 30.
    EXPECT_EQ(sampler.sampleControlPoints(IDENTITY, IDENTITY, 30), 30);
    EXPECT_EQ(sampler.getPointCounts()[0] + sampler.getPointCounts()[1], 30);
    // A split by length gives about 22 and 8 points (30 * 200 / 270 and 30 * 70 / 270). Only the
    // rough ratio is checked, since topping up may shift single points.
    EXPECT_GT(sampler.getPointCounts()[0], 2 * sampler.getPointCounts()[1]);
}

TEST_F(SamplerLines, SearchRangesWithinTheLimits) {
    load("-20 0 -100 20 0 -100\n");
    float pose[16];
    std::copy(IDENTITY, IDENTITY + 16, pose);
    // The range in pixels is the focal length times this distance, divided by the point's distance
    // from the camera. At 1 mm, a point at x = -16 gets 500 / 101.3 = 4.9 pixels. The other two
    // values give far less than 2 and far more than 320, so they land on the limits; 320 is half
    // of the 640 passed in.
    for (float distance : {1e-4f, 1.f, 1e9f}) {
        sampler.sampleWithStoredSettings(pose, IDENTITY, 640.f, distance);
        const ControlPointSet& points = sampler.getControlPoints();
        ASSERT_GT(points.size(), 0);
        for (int32_t i = 0; i < points.size(); ++i) {
            EXPECT_GE(points.searchRanges[size_t(i)], 2.f);
            EXPECT_LE(points.searchRanges[size_t(i)], 320.f);
            EXPECT_EQ(points.searchDirections[2 * size_t(i)], points.normals[2 * size_t(i)]);
        }
        if (distance > 1e8f) {
            EXPECT_EQ(points.searchRanges[0], 320.f);
        }
        if (distance < 1e-3f) {
            EXPECT_EQ(points.searchRanges[0], 2.f);
        }
        if (distance == 1.f) {
            EXPECT_NEAR(points.searchRanges[0], 500.f / std::hypot(points.points3D[0], 100.f), 1e-3f);
        }
    }
    // A hidden point gets range 0.
    ControlPointSet& points = sampler.getControlPoints();
    // The limits passed below start at 0 and a visible point would get about 5 pixels, so a range
    // of 0 can only come from this flag.
    points.visible[0] = 0;
    sampler.computeSearchRanges(pose, 1.f, FloatRange(0.f, FLT_MAX));
    EXPECT_EQ(points.searchRanges[0], 0.f);
}

TEST_F(SamplerLines, DroppedBackProjectionsShrinkTheSet) {
    load("-20 0 -100 20 0 -100\n");
    // A camera-to-model transform that does not belong to the pose: rays from
    // (-10, 0, -50) meet the segment's line partly before its start.
    float wrong[16];
    std::copy(IDENTITY, IDENTITY + 16, wrong);
    // Rays now start at (-20, 0, -50) and have only 50 mm to go to the line, so a point sampled at
    // X comes back at -20 + X / 2. X = 16.4 gives -11.8 and stays; X = -16.4 gives -28.2, before
    // the start, and is dropped.
    wrong[3] = -20.f;
    wrong[11] = -50.f;
    sampler.setNumDesiredControlPoints(0);
    const int32_t written = sampler.sampleControlPoints(IDENTITY, wrong, 0);
    EXPECT_GT(written, 0);
    EXPECT_LT(written, 10);
    // The set and the count per segment must both shrink with the dropped points, or the
    // consecutive runs of points would no longer match their segments.
    EXPECT_EQ(sampler.getControlPoints().size(), written);
    EXPECT_EQ(sampler.getPointCounts()[0], written);
    for (int32_t i = 0; i < written; ++i) {
        const float x = sampler.getControlPoints().points3D[3 * size_t(i)];
        EXPECT_GE(x, -20.f);
        EXPECT_LE(x, 20.f);
    }
}

TEST(GeometryBasedVisibilityTester, MethodsModelsAndSettings) {
    GeometryBasedVisibilityTester tester;
    EXPECT_EQ(stringToVisibilityTestMethod("RAY_FAST"), EVTM_RAY_FAST);
    EXPECT_EQ(stringToVisibilityTestMethod("Ray"), EVTM_RAY);
    const int saved = getLogLevel();
    // The level is global to the process, so it is raised to let errors through to stderr and put
    // back before the checks.
    setGlobalLogLevel(1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(stringToVisibilityTestMethod("rays"), EVTM_OFF);
    // An undefined method switches the test off, so the model added below meets a tester holder
    // without a tester.
    tester.setMethod(7);
    const std::string log = testing::internal::GetCapturedStderr();
    setGlobalLogLevel(saved);
    EXPECT_NE(log.find("ERROR: Unknown visibility test method: 'rays'. Returning 'EVTM_OFF'."), std::string::npos);
    EXPECT_NE(log.find("ERROR: Visibility test method '7' undefined. Deactivating visibility test."), std::string::npos);
    EXPECT_STREQ(visibilityTestMethodToString(2), "ray_fast");
    EXPECT_STREQ(visibilityTestMethodToString(9), "off");

    IntrusivePointer<scene::IModel> model(new scene::TriangleModel());
    EXPECT_TRUE(tester.addSurfaceModel(model));
    EXPECT_FALSE(tester.addSurfaceModel(model));
    tester.setMethod(EVTM_RAY);
    VisibilityTester* first = tester.getVisibilityTester();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getModelCount(), 1u) << "a new tester gets the models kept while off";
    // Changing between the two ray methods keeps the tester object, so the pointer in first stays
    // usable until the method is set to off.
    tester.setMethod(EVTM_RAY_FAST);
    EXPECT_EQ(tester.getVisibilityTester(), first);
    tester.setTestRate(0);
    EXPECT_EQ(tester.getTestRate(), 1);
    // A negative bias is replaced by 1.0001, and the existing tester takes over the new value at
    // once.
    tester.setDepthBias(-1.f);
    EXPECT_FLOAT_EQ(tester.getDepthBias(), 1.0001f);
    EXPECT_FLOAT_EQ(first->getTolerance(), 1.0001f);
    tester.setDepthBias(1.01f);
    EXPECT_FLOAT_EQ(first->getTolerance(), 1.01f);
    EXPECT_TRUE(tester.removeSurfaceModel(model));
    EXPECT_FALSE(tester.removeSurfaceModel(model));
    EXPECT_EQ(first->getModelCount(), 0u);

    tester.setMethod(EVTM_OFF);
    EXPECT_EQ(tester.getVisibilityTester(), nullptr);
    const float points3D[9] = {0, 0, 0, 1, 1, 1, 2, 2, 2};
    const float points2D[6] = {1, 1, 2, 2, 3, 3};
    int32_t visible[3] = {0, 0, 0};
    int32_t tests = 42;
    VisualizationLines lines;
    // Without a tester the points count as visible: the flags go from 0 to 1, the return value is
    // the full 3, and three points are still drawn, in green.
    EXPECT_EQ(tester.testPoints(points3D, points2D, 3, visible, &tests, 0x10, &lines), 3);
    EXPECT_EQ(tests, 42) << "no tester: the test count stays";
    EXPECT_EQ(visible[0] + visible[1] + visible[2], 3);
    ASSERT_EQ(lines.points.size(), 3u);
    EXPECT_EQ(lines.points[0].green, 255.f);
}

}  // namespace
