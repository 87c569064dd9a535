/*
 * Checks the 3D line model from file to image: reading the text and OBJ formats, projecting
 * segments with clipping, measuring visible length and reprojection error, and taking pixels back
 * onto a segment. The fixture sets a camera with a 500 pixel focal length and writes each input
 * into a scratch folder, and a test loads the file before it asks for geometry. Expected numbers
 * follow from 5 pixels per mm at 100 mm depth. Poses are row-major with the translation in
 * elements 3, 7 and 11, and the camera looks along negative z.
 */
#include "Tracking/EdgeBased/Model/Line3dModel.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "Common/System/Logging.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/EdgeBoxScene.h"

using namespace trelvo;
using namespace trelvo::tracking;

namespace {

class Line3dModelFiles : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch.ok());
        dir = scratch.path;
        model.setCamera(MobileCamera(500.f, 500.f, 319.5f, 239.5f, 640, 480));
    }
    // Removes the file written by the previous call, so a test that loads several inputs keeps
    // only the latest one. Binary mode keeps line ends exactly as given, which the CR LF case
    // depends on.
    Path write(const std::string& name, const std::string& text) {
        std::remove(path.c_str());
        path = dir + "/" + name;
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
        return Path::fromUTF8(path.c_str());
    }

    testsupport::ScratchDir scratch{"trelvo-lines"};
    std::string dir, path;
    Line3dModel model;
};

TEST_F(Line3dModelFiles, TextFormat) {
    const std::string header = "# trelvo 3D lines version 0.1\n";
    struct Case {
        const char* name;
        std::string text;
        bool loads;
        int segments;
        size_t vertices;
    };
    // Equal end points are merged, so two segments that meet in (1, 0, 0) have 3 vertices rather
    // than 4. A line of six zeros or with too few numbers is passed over, and a file that yields
    // no segment at all fails to load. The header has to match up to and including its line feed.
    const Case cases[] = {
        {"plain", header + "0 0 0 1 0 0\n", true, 1, 2},
        {"shared end points", header + "0 0 0 1 0 0\n1 0 0 1 1 0\n", true, 2, 3},
        {"six zeros", header + "0 0 0 0 0 0\n", false, 0, 0},
        {"zeros skipped", header + "0 0 0 0 0 0\n0 0 0 0 5 0\n", true, 1, 2},
        {"short lines skipped", header + "\n1 2 3\n0 0 0 0 5 0\n", true, 1, 2},
        {"CR LF header", "# trelvo 3D lines version 0.1\r\n0 0 0 1 0 0\n", false, 0, 0},
        {"header without line feed", "# trelvo 3D lines version 0.1", false, 0, 0},
        {"other header", "# trelvo 3D lines version 0.2\n0 0 0 1 0 0\n", false, 0, 0},
    };
    // One model is reused for the whole table, so the zero counts after a failed load also show
    // that the segments of the case before are gone.
    for (const Case& c : cases) {
        EXPECT_EQ(model.loadText(write("m.txt", c.text)), c.loads) << c.name;
        EXPECT_EQ(model.getSegmentCount(), c.segments) << c.name;
        if (c.loads) {
            EXPECT_EQ(model.getVertices().size(), c.vertices) << c.name;
        }
    }
    EXPECT_FALSE(model.loadText(Path::fromUTF8((dir + "/missing.txt").c_str())));
}

TEST_F(Line3dModelFiles, ObjFormat) {
    const int saved = getLogLevel();
    setGlobalLogLevel(1);
    testing::internal::CaptureStderr();
    // A bad entry costs only itself, not the whole load. A two-vertex "f" counts as a segment,
    // while the three-vertex one is refused with a message. "l 1 9" names a missing vertex and "l
    // 2 2" has no length, so neither adds a segment.
    const bool loaded = model.loadObj(write("m.obj",
                                            "v 0 0 0\n"
                                            "v 1 0 0\n"
                                            "v 1 1 0 \n"
                                            "v 0 1 0\n"
                                            "l 1 2\n"
                                            "f 2 3\n"
                                            "f 1 2 3\n"
                                            "l 1 9\n"
                                            "l 2 2\n"
                                            "# comment\n"));
    const std::string log = testing::internal::GetCapturedStderr();
    setGlobalLogLevel(saved);
    EXPECT_TRUE(loaded);
    // "l 1 2" and "f 2 3" (the trailing-space vertex was refused, so point 3 is (0, 1, 0)).
    EXPECT_EQ(model.getSegmentCount(), 2);
    EXPECT_EQ(model.getVertices().size(), 3u);
    EXPECT_NE(log.find("Vertex entry in line model file has illegal length: (line 3)"), std::string::npos) << log;
    EXPECT_NE(log.find("Primitive entry in line model file has illegal length (only 2 vertices are allowed): : (line 7)"),
              std::string::npos)
        << log;
    // Vertices without a single segment do not make a model.
    EXPECT_FALSE(model.loadObj(write("e.obj", "v 0 0 0\n")));
}

TEST_F(Line3dModelFiles, ProjectionClipsAtTheNearPlane) {
    ASSERT_TRUE(model.loadText(write("m.txt", "# trelvo 3D lines version 0.1\n"
                                              "0 0 1 0 0 -3\n"
                                              "0 0 -0.5 0 0 2\n"
                                              "-10 0 -100 10 0 -100\n")));
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Off-axis so that depth shows in the image.
    float pose[16];
    std::copy(identity, identity + 16, pose);
    // The shift moves points with x = 0 to x = 1. Without it, the first two segments would run
    // along the viewing axis and project to one pixel whatever their depth, hiding where the cut
    // was made.
    pose[3] = 1.f;
    model.projectLines(pose);
    // Each segment takes four floats: the projected start point, then the vector from it to the
    // end. That is why the second end is p[0] + p[2], and why p[10] is the third segment's width,
    // 20 mm * 5 = 100 pixels.
    const float* p = model.getProjectedSegments();
    // Cut at z = -1: the first end projects at x = 1 / 1, the second at 1 / 3.
    EXPECT_NEAR(p[0], 319.5f + 500.f, 1e-3f);
    EXPECT_NEAR(p[0] + p[2], 319.5f + 500.f / 3.f, 1e-3f);
    for (int i = 4; i < 8; ++i) EXPECT_EQ(p[i], 0.f) << "the in-front end at z = -0.5 leaves nothing";
    EXPECT_NEAR(p[8], 319.5f - 500.f * 9.f / 100.f, 1e-3f);
    EXPECT_NEAR(p[10], 100.f, 1e-3f);
}

TEST_F(Line3dModelFiles, VisibleLengthAndReprojectionError) {
    testing::internal::CaptureStderr();
    // A negative value marks the failed call, as a real mean error cannot be below 0. Capturing
    // stderr keeps any message out of the test output.
    EXPECT_EQ(model.computeMeanReprojectionError(nullptr, nullptr), -1.f);
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(model.loadText(write("m.txt", "# trelvo 3D lines version 0.1\n-10 0 -100 10 0 -100\n")));
    float pose[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    EXPECT_FLOAT_EQ(model.computeVisibleLength(pose), 1.f);
    pose[3] = 60.f;  // from u = 569.5 to 669.5: clipped at the right border, 640
    // The result is a share of the projected length: 70.5 of 100 pixels remain inside the image,
    // so 0.705.
    EXPECT_NEAR(model.computeVisibleLength(pose), (640.f - 569.5f) / 100.f, 1e-3f);
    pose[3] = 1000.f;
    EXPECT_EQ(model.computeVisibleLength(pose), 0.f);
    float other[16] = {1, 0, 0, 2, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    pose[3] = 0.f;
    // The poses differ by 2 mm sideways, which is 10 pixels at 100 mm depth for both vertices.
    EXPECT_NEAR(model.computeMeanReprojectionError(pose, other), 10.f, 1e-3f);
    // The vertices move to z = 400. With nothing left to compare, the error is the largest float
    // rather than 0, even though both poses are the same, so such a pose cannot pass for a perfect
    // match.
    pose[11] = 500.f;  // every vertex behind the camera
    EXPECT_EQ(model.computeMeanReprojectionError(pose, pose), FLT_MAX);
}

TEST_F(Line3dModelFiles, ZeroLengthProjectionHasNoVisibleRatio) {
    // A segment along the viewing axis through the principal point projects
    // to a single point: no NaN.
    ASSERT_TRUE(model.loadText(write("m.txt", "# trelvo 3D lines version 0.1\n0 0 -100 0 0 -200\n")));
    // With the centre on whole pixels, both ends project to exactly (320, 240). The projected
    // length is then 0, and dividing by it would give NaN instead of the expected 0.
    MobileCamera centred(500.f, 500.f, 320.f, 240.f, 640, 480);
    model.setCamera(centred);
    const float pose[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    EXPECT_EQ(model.computeVisibleLength(pose), 0.f);
}

TEST_F(Line3dModelFiles, BackProjectionOntoTheSegment) {
    ASSERT_TRUE(model.loadText(write("m.txt", "# trelvo 3D lines version 0.1\n-10 0 -100 10 0 -100\n")));
    const float cameraToModel[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Pixels of x = 0, x = 5 and x = 40 (beyond the end) on the segment's line.
    const float pixels[6] = {319.5f, 239.5f, 319.5f + 25.f, 239.5f, 319.5f + 200.f, 239.5f};
    float out2D[6], out3D[9];
    // The ray through each pixel is met with the segment's line: 25 pixels to the right is 5 mm,
    // 200 pixels is 40 mm. The last is held at the end point x = 10, but its 2D output keeps the
    // original pixel, so the two outputs no longer describe the same place.
    const int n = model.backProjectPoints(pixels, 3, cameraToModel, model.getSegments3D(), out2D, out3D);
    ASSERT_EQ(n, 3);
    EXPECT_NEAR(out3D[0], 0.f, 1e-3f);
    EXPECT_NEAR(out3D[3], 5.f, 1e-3f);
    EXPECT_EQ(out3D[6], 10.f) << "beyond the end: the end point";
    EXPECT_EQ(out2D[4], pixels[4]);
    const float degenerate[6] = {1, 1, 1, 1, 1, 1};
    // A segment whose ends coincide has no direction to meet a ray with, so no point is returned.
    EXPECT_EQ(model.backProjectPoints(pixels, 3, cameraToModel, degenerate, out2D, out3D), 0);
}

TEST_F(Line3dModelFiles, BoundingBoxAndDrawing) {
    // Before any load the box is zero rather than an inverted or undefined one.
    EXPECT_EQ(model.getBoundingBox().maxCorner, Eigen::Vector3f::Zero());
    testsupport::EdgeBox box;
    testsupport::writeEdgeBoxLines(box, dir + "/box.txt");
    path = dir + "/box.txt";
    ASSERT_TRUE(model.loadText(Path::fromUTF8(path.c_str())));
    EXPECT_EQ(model.getSegmentCount(), 12);
    // The 12 edges have 24 ends, and three edges meet in each corner, which leaves 8 vertices
    // after merging.
    EXPECT_EQ(model.getVertices().size(), 8u);
    EXPECT_EQ(model.getBoundingBox().maxCorner, Eigen::Vector3f(50, 30, 20));
    float pose[16];
    testsupport::edgeBoxPose(pose);
    VisualizationLines lines;
    model.visualize(pose, lines, Vector4d(1, 2, 3, 4));
    ASSERT_EQ(lines.lines.size(), 12u);
    // The colour's third component ends up as blue, and each of the 12 segments becomes one drawn
    // line.
    EXPECT_EQ(lines.lines[0].blue, 3.f);
}

}  // namespace
