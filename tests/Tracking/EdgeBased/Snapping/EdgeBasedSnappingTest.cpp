/*
 * Checks the edge snapping, which pulls a start pose onto the edges found in a picture, and the
 * control point sampler it relies on. The fixture writes one box as a line file and as a surface
 * file and renders it at a known pose. Tests turn and shift that pose, snap from there and measure
 * how much error is left. The line model is needed throughout, the surface only where hidden edges
 * have to be sorted out. The last test works without pictures and covers setters, fallbacks and
 * option names.
 */
#include "Tracking/EdgeBased/Snapping/EdgeBasedSnapping.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "Common/Files/FileReader.h"
#include "Common/Math/RandomUtils.h"
#include "Common/System/Logging.h"
#include "Tracking/EdgeBased/Model/ObjModelLoader.h"
#include "Tracking/EdgeBased/Pose/PoseUpdate.h"
#include "Tracking/EdgeBased/Snapping/SnappingOptions.h"
#include "tests/support/EdgeBoxScene.h"
#include "tests/support/ScratchDir.h"

using namespace trelvo;
using namespace trelvo::tracking;
using namespace trelvo::testsupport;

namespace {

class EdgeBoxFrames : public testing::Test {
protected:
    // The order matters: the directory must exist before the files are written, and camera and
    // pose must be set before the picture is rendered. Seeding for each test keeps the results
    // independent of which tests ran before.
    void SetUp() override {
        ASSERT_TRUE(dir.ok());
        linesPath = dir.file("box.txt");
        objPath = dir.file("box.obj");
        writeEdgeBoxLines(box, linesPath);
        writeEdgeBoxObj(box, objPath);
        camera = edgeBoxCamera();
        edgeBoxPose(truth);
        frame = renderEdgeBox(box, truth, camera);
        seedSharedRandom(7);
    }
    // Loads the model anew on each call, so no two samplers share a surface. The flag selects
    // between an octree and a plain triangle surface.
    IntrusivePointer<scene::IModel> surface(bool octree) {
        scene::ObjModelLoader loader(octree);
        return loader.load(createArchiveFileReader(Path::fromUTF8(objPath.c_str())));
    }

    // Called by the tests themselves, unlike SetUp. The ASSERT inside leaves only this helper, so
    // if loading the lines fails, the test goes on with a snapping that has no surface.
    void setUp(EdgeBasedSnapping& snapping, bool visibility) {
        snapping.setCamera(camera);
        // Search lines of about 19 pixels at 400 mm; the run goes on until the
        // model moves by less than 0.05 pixels per pass.
        snapping.setNormalLength(15.f);
        snapping.setConvergenceThreshold(0.05f);
        snapping.setRefinementConvergenceThreshold(0.05f);
        snapping.getControlPointSampler().setNumDesiredControlPoints(200);
        ASSERT_TRUE(snapping.getControlPointSampler().getLineModel().loadText(Path::fromUTF8(linesPath.c_str())));
        // Without a surface and the ray method, edges on the back of the box count as visible too,
        // as the test of back edges shows.
        if (visibility) {
            snapping.getControlPointSampler().setSurfaceModel(surface(true));
            snapping.getControlPointSampler().getVisibilityTester().setMethod(EVTM_RAY);
        }
    }

    EdgeBox box;
    MobileCamera camera;
    // Pose at which frame is rendered, and so the result a snap on frame should reach.
    float truth[16];
    graphics::Image frame;
    ScratchDir dir{"trelvo-edgebox"};
    std::string linesPath, objPath;
};

// Full runs with default method and weighting from four different starts. Each has to end within a
// quarter pixel, half a degree and 1 mm of the true pose.
TEST_F(EdgeBoxFrames, SnapConvergesFromPerturbedStarts) {
    // A 3 degree turn about the box centre and 5 mm off, in several directions.
    const float axes[4][3] = {{1, 0, 0}, {0, 1, 0}, {0.3f, -0.5f, 1}, {-1, 1, 0.4f}};
    // The first three offsets are 5 mm long, the last sqrt(9 + 9 + 4.84), about 4.8 mm.
    const float offsets[4][3] = {{5, 0, 0}, {0, -3, 4}, {0, 0, 5}, {-3, 3, -2.2f}};
    // Drawn 8 x 8 supersampled: the faces spread 1/16 pixel beyond their
    // outline (1/8 at the default 4 x 4, which costs about 1 mm of depth).
    const graphics::Image fine = renderEdgeBox(box, truth, camera, 0.7f, 0.f, 1, 8);
    for (int k = 0; k < 4; ++k) {
        EdgeBasedSnapping snapping;
        setUp(snapping, true);
        snapping.setOptimizationMethod(0);
        snapping.setWeightingFunction(0);
        snapping.setMaxIterations(30);
        float start[16];
        perturbEdgeBoxPose(truth, axes[k], 3.f, offsets[k], start);
        // Makes sure that the start really is 3 degrees off; otherwise a snap that does nothing
        // could pass.
        ASSERT_NEAR(poseRotationErrorDegrees(start, truth), 3.0, 1e-3);
        math::FMatrix pose(4, 4);
        pose.setFromArray(start);
        snapping.snap(fine, pose, false);
        // Compares the model's lines under both poses in pixels, which shows the fit in the
        // picture apart from the errors in degrees and millimetres.
        const float imageError = snapping.getControlPointSampler().getLineModel().computeMeanReprojectionError(pose.data, truth);
        EXPECT_LT(imageError, 0.25f) << "start " << k;
        EXPECT_LT(poseRotationErrorDegrees(pose.data, truth), 0.5) << "start " << k;
        EXPECT_LT(poseTranslationError(pose.data, truth), 1.0) << "start " << k;
        // Seven is one more than the six that the next test shows to be too few.
        EXPECT_GE(snapping.getCorrespondenceCount(), 7);
        EXPECT_TRUE(snapping.foundEnoughEdges());
        EXPECT_FALSE(snapping.turnedTooFar());
        EXPECT_GE(snapping.getIterationCount(), 2);
        std::printf("start %d: %d passes, %.3f px, %.3f deg, %.3f mm\n", k, snapping.getIterationCount(), imageError,
                    poseRotationErrorDegrees(pose.data, truth), poseTranslationError(pose.data, truth));
    }
}

// When there are too few matches, the snap must give up before its first pass: pose unchanged, no
// iteration counted, residual median 0 and foundEnoughEdges false.
TEST_F(EdgeBoxFrames, TooFewCandidatesLeaveThePoseUnchanged) {
    EdgeBasedSnapping snapping;
    setUp(snapping, false);
    // Six control points in all: six model points with candidates at most.
    snapping.getControlPointSampler().setNumDesiredControlPoints(6);
    float start[16];
    const float axis[3] = {0, 1, 0}, offset[3] = {2, 0, 0};
    perturbEdgeBoxPose(truth, axis, 2.f, offset, start);
    math::FMatrix pose(4, 4);
    pose.setFromArray(start);
    snapping.snap(frame, pose, false);
    EXPECT_LE(snapping.getCorrespondenceCount(), 6);
    // The caller must not take the untouched start for an aligned pose.
    EXPECT_FALSE(snapping.foundEnoughEdges());
    EXPECT_EQ(snapping.getResidualMedian(), 0.f);
    // Compared exactly, because the pose must not have been written with even slightly different
    // values.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(pose.data[i], start[i]) << i;
    EXPECT_EQ(snapping.getIterationCount(), 0);
}

TEST_F(EdgeBoxFrames, FortyDegreeTurnStopsAsDegenerate) {
    // Edges drawn 40 degrees turned from the start: the first pass pulls the
    // pose there, the second pass finds it beyond the 35 degree limit.
    float turned[16];
    const float axis[3] = {0, 0, 1}, none[3] = {0, 0, 0};
    perturbEdgeBoxPose(truth, axis, 40.f, none, turned);
    const graphics::Image turnedFrame = renderEdgeBox(box, turned, camera);
    EdgeBasedSnapping snapping;
    setUp(snapping, false);
    math::FMatrix pose(4, 4);
    float start[16];
    // The start is turned by 30 degrees and the drawn edges by 40, both about the same axis, so
    // the snap has 10 degrees to go.
    perturbEdgeBoxPose(truth, axis, 30.f, none, start);
    pose.setFromArray(start);
    // The limit is given in radians and counts from the start pose. Set to 5 degrees, it is
    // exceeded on the way to edges that are 10 degrees off.
    snapping.setDegeneratePoseAngle(5.f * float(M_PI) / 180.f);
    snapping.snap(turnedFrame, pose, false);
    // The run stops at the second pass with the pose it reached.
    EXPECT_EQ(snapping.getIterationCount(), 2);
    EXPECT_GT(poseRotationErrorDegrees(pose.data, start), 5.0);
    EXPECT_TRUE(snapping.turnedTooFar());
    // The next snap starts afresh.
    snapping.setDegeneratePoseAngle(60.f * float(M_PI) / 180.f);
    pose.setFromArray(start);
    snapping.snap(turnedFrame, pose, false);
    EXPECT_FALSE(snapping.turnedTooFar());
}

// Uses the sampler alone, once without and once with a surface, and compares its flags with
// edgeBoxEdgeSeen. Only with the surface may the points on back edges disappear.
TEST_F(EdgeBoxFrames, BackEdgesAreExcludedByTheVisibilityTest) {
    for (bool visibility : {false, true}) {
        ControlPointSampler sampler;
        sampler.setCamera(camera);
        ASSERT_TRUE(sampler.getLineModel().loadText(Path::fromUTF8(linesPath.c_str())));
        if (visibility) {
            sampler.setSurfaceModel(surface(false));
            sampler.getVisibilityTester().setMethod(EVTM_RAY);
        }
        float inverse[16];
        // The sampler takes the pose together with its inverse, so the two must belong to the same
        // pose.
        invertRigidPose(truth, inverse);
        const int32_t visible = sampler.sampleVisibleControlPoints(truth, inverse, 0);
        const ControlPointSet& points = sampler.getControlPoints();
        int hiddenEdgePoints = 0, seenEdgePoints = 0, hiddenFlagged = 0;
        for (int32_t i = 0; i < points.size(); ++i) {
            // lineIndices leads from a control point back to the edge it was sampled on, which
            // gives the expected visibility.
            const bool seen = edgeBoxEdgeSeen(box, truth, points.lineIndices[size_t(i)]);
            if (!seen && points.visible[size_t(i)]) ++hiddenEdgePoints;
            if (seen && points.visible[size_t(i)]) ++seenEdgePoints;
            // Counts points on seen edges that were wrongly flagged as hidden. This must be 0 in
            // both runs, so the test also catches a surface that hides its own front edges.
            if (seen && !points.visible[size_t(i)]) ++hiddenFlagged;
        }
        EXPECT_GT(seenEdgePoints, 30);
        EXPECT_EQ(hiddenFlagged, 0) << "points on seen edges stay visible";
        if (visibility)
            EXPECT_EQ(hiddenEdgePoints, 0);
        else
            EXPECT_GT(hiddenEdgePoints, 5);
        EXPECT_EQ(visible, seenEdgePoints + hiddenEdgePoints);
    }
}

// The octree is only another way to search the same triangles, so each point must get the same
// flag from both surfaces. Twelve poses, from three axes and four angles, show the box from
// different sides.
TEST_F(EdgeBoxFrames, OctreeAndTriangleSurfacesDecideAlike) {
    const float axes[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (const auto& axis : axes)
        for (float angle : {0.f, 60.f, 120.f, 200.f}) {
            float pose[16], inverse[16];
            const float none[3] = {0, 0, 0};
            perturbEdgeBoxPose(truth, axis, angle, none, pose);
            invertRigidPose(pose, inverse);
            ControlPointSampler a, b;
            for (ControlPointSampler* s : {&a, &b}) {
                s->setCamera(camera);
                ASSERT_TRUE(s->getLineModel().loadText(Path::fromUTF8(linesPath.c_str())));
                // Only sampler b gets the octree; all other settings are equal.
                s->setSurfaceModel(surface(s == &b));
                s->getVisibilityTester().setMethod(EVTM_RAY);
            }
            a.sampleVisibleControlPoints(pose, inverse, 0);
            b.sampleVisibleControlPoints(pose, inverse, 0);
            // The point counts must match first, or the flags compared below would not belong to
            // the same points.
            ASSERT_EQ(a.getControlPoints().size(), b.getControlPoints().size());
            ASSERT_GT(a.getControlPoints().size(), 0);
            EXPECT_EQ(a.getControlPoints().visible, b.getControlPoints().visible);
            EXPECT_LT(a.getVisibleCount(), a.getSampledCount()) << "some edges are always hidden";
        }
}

// A limit of one pass must be kept to, and that single pass has to halve the error at least.
// Weighting 1 is no_weighting.
TEST_F(EdgeBoxFrames, OneIterationRunsOnePass) {
    EdgeBasedSnapping snapping;
    setUp(snapping, true);
    snapping.setMaxIterations(1);
    snapping.setWeightingFunction(1);
    float start[16];
    const float axis[3] = {0, 1, 0}, offset[3] = {2, 0, 0};
    perturbEdgeBoxPose(truth, axis, 2.f, offset, start);
    math::FMatrix pose(4, 4);
    pose.setFromArray(start);
    snapping.snap(frame, pose, false);
    EXPECT_EQ(snapping.getIterationCount(), 1);
    const Line3dModel& model = snapping.getControlPointSampler().getLineModel();
    EXPECT_LT(model.computeMeanReprojectionError(pose.data, truth), 0.5f * model.computeMeanReprojectionError(start, truth));
}

// Tries other optimisation methods, other weightings and the 4-DoF mode. The start needs to
// improve to a tenth of its error or less, and to less than 0.4 px.
TEST_F(EdgeBoxFrames, OtherMethodsAndFourDoFImproveTheStart) {
    struct Case {
        int method;
        int weighting;
        bool fourDoF;
    };
    // Each case changes one setting and leaves the others at 0, 0 and false, so a failure points
    // to the setting responsible.
    const Case cases[] = {{1, 0, false}, {2, 0, false}, {0, 2, false}, {0, 3, false}, {0, 1, false}, {0, 0, true}};
    for (const Case& c : cases) {
        EdgeBasedSnapping snapping;
        setUp(snapping, true);
        snapping.setOptimizationMethod(c.method);
        snapping.setWeightingFunction(c.weighting);
        float start[16];
        // 4-DoF turns about the model's z axis only.
        float axis[3] = {0.2f, 1, 0};
        // Elements 2, 6 and 10 are the third column of the rotation, the model's z axis in camera
        // coordinates. A start turned about another axis could not be corrected with 4 degrees of
        // freedom.
        if (c.fourDoF) {
            axis[0] = truth[2];
            axis[1] = truth[6];
            axis[2] = truth[10];
        }
        const float offset[3] = {3, -2, 2};
        perturbEdgeBoxPose(truth, axis, 2.f, offset, start);
        math::FMatrix pose(4, 4);
        pose.setFromArray(start);
        snapping.snap(frame, pose, c.fourDoF);
        const Line3dModel& model = snapping.getControlPointSampler().getLineModel();
        const float before = model.computeMeanReprojectionError(start, truth);
        const float after = model.computeMeanReprojectionError(pose.data, truth);
        EXPECT_LT(after, 0.1f * before) << c.method << " " << c.weighting;
        EXPECT_LT(after, 0.4f) << c.method << " " << c.weighting;
        std::printf("method %d weighting %d 4dof %d: %.3f -> %.3f px, %.3f deg, %.3f mm\n", c.method, c.weighting,
                    int(c.fourDoF), before, after, poseRotationErrorDegrees(pose.data, truth),
                    poseTranslationError(pose.data, truth));
    }
}

// Starts at the true pose, so matches are plentiful, and checks that the requested flags lead to
// lines of the expected colours. The octree flag is added to the named value with a bitwise or.
TEST_F(EdgeBoxFrames, DebugOutputDrawsWhatTheFlagsAsk) {
    EdgeBasedSnapping snapping;
    setUp(snapping, true);
    math::FMatrix pose(4, 4);
    pose.setFromArray(truth);
    const int32_t flags = stringToDebugRendering("normals_and_matches") | KX_DEBUG_DRAW_OCTREE_BOXES;
    VisualizationLines lines;
    snapping.snap(frame, pose, false, &flags, &lines);
    EXPECT_GT(lines.points.size(), 7u);
    size_t white = 0, yellow = 0;
    for (const auto& l : lines.lines) {
        if (l.red == 255 && l.green == 255 && l.blue == 255) ++white;
        if (l.red == 255 && l.green == 255 && l.blue == 0) ++yellow;
    }
    EXPECT_GE(white, 9u);
    EXPECT_GE(yellow, 9u);
}

// Checks how setters treat values out of range and how option names turn into numbers and back.
// Unknown names have to fall back to a default and leave a message in the log.
TEST(EdgeBasedSnapping, SettersAndOptionNames) {
    EdgeBasedSnapping snapping;
    snapping.setGradientThreshold(0.5f);
    snapping.setGradientThreshold(255.f);
    // After 0.5 and then 255 the threshold reads 10, whereas 254 is taken as given.
    EXPECT_EQ(snapping.getGradientThreshold(), 10.f);
    snapping.setGradientThreshold(254.f);
    EXPECT_EQ(snapping.getGradientThreshold(), 254.f);
    snapping.setOptimizationMethod(9);
    // The unknown method 9 ends up as method 0.
    EXPECT_EQ(snapping.getOptimizationMethod(), 0);
    snapping.setOptimizationMethod(7);
    EXPECT_EQ(snapping.getOptimizationMethod(), 7);
    // The method number must also exchange the estimator object and not just be stored; the cast
    // yields null if the estimator is of another type.
    EXPECT_NE(dynamic_cast<CorrespondenceCostEstimatorSingle3dMultiple2dPntTo3dLinePlane*>(snapping.getCostEstimator()),
              nullptr);

    // The log level is global, so it is kept here and restored below; otherwise later tests would
    // run with the changed level.
    const int saved = getLogLevel();
    setGlobalLogLevel(1);
    testing::internal::CaptureStderr();
    snapping.setWeightingFunction(4);
    snapping.setNormalLength(-2.f);
    EXPECT_EQ(stringToOptimizationMethod("nope"), 0);
    // The fallback for matching is 1, not 0 as for the other two.
    EXPECT_EQ(stringToMatchingMethod("nope"), 1);
    EXPECT_EQ(stringToDebugRendering("nope"), 0);
    const std::string log = testing::internal::GetCapturedStderr();
    setGlobalLogLevel(saved);
    // The messages are matched word for word, including the doubled prefix, so any change of
    // wording shows up here.
    EXPECT_NE(log.find("ERROR: ERROR: Unknown weighting function '4'"), std::string::npos) << log;
    EXPECT_NE(log.find("Warning: Normal length set to a value smaller than 0."), std::string::npos);
    EXPECT_NE(log.find("Optimization method 'nope' unknown. Default to KX_EBS_OPT_P2P.\n"), std::string::npos);
    EXPECT_NE(log.find("ERROR: Matching method 'nope' unknown."), std::string::npos);
    // The unknown weighting 4 became 0, and the negative length -2 became 0.
    EXPECT_EQ(snapping.getWeightingMethod(), 0);
    EXPECT_EQ(snapping.getNormalLength(), 0.f);

    struct Name {
        const char* text;
        int32_t index;
    };
    // Names are given in upper, lower and mixed case across these tables, and each must be
    // recognised regardless of case.
    for (const Name& n : {Name{"P2P_BDIR", 1}, Name{"p23dl_arho_bdir", 7}, Name{"p23dl_sdxdy", 4}})
        EXPECT_EQ(stringToOptimizationMethod(n.text), n.index) << n.text;
    for (const Name& n : {Name{"Huber", 2}, Name{"no_weighting", 1}, Name{"cauchy", 3}})
        EXPECT_EQ(stringToWeightingMethod(n.text), n.index) << n.text;
    for (const Name& n : {Name{"default", 0}, Name{"point_angle_based", 1}, Name{"POINT_MAGNITUDE_ANGLE_BASED", 2}})
        EXPECT_EQ(stringToMatchingMethod(n.text), n.index) << n.text;
    // These values are sums of bits, for example 7 = 4 + 2 + 1 and 49 = 32 + 16 + 1. Each one is
    // also turned back into its name, so both directions have to agree.
    for (const Name& n : {Name{"off", 0}, Name{"model", 1}, Name{"normals_and_matches", 7}, Name{"normals", 11},
                          Name{"points", 17}, Name{"points_tested", 49}, Name{"bounding_boxes", 65}}) {
        EXPECT_EQ(stringToDebugRendering(n.text), n.index) << n.text;
        EXPECT_EQ(debugRenderingToString(n.index), n.text);
    }
    // The way back from number to name yields lower case.
    EXPECT_EQ(optimizationMethodToString(5), "p23dl_sdxdy_2dl");
    EXPECT_EQ(weightingMethodToString(0), "beaton_tukey");
}

}  // namespace
