// Saved maps carried into another coordinate system: feature maps (.f3b) and
// SLAM map files, and maps that cannot be read are left as they are.

#include "Tracking/Calibration/MapSimilarityRewrite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <Eigen/Dense>

#include "Common/Files/FileReader.h"
#include "Common/System/Logging.h"
#include "Tracking/Features/FeatureMapFile.h"
#include "Tracking/SLAM/Map/FeatureMapSaving.h"
#include "tests/Tracking/SLAM/SlamMapFileFixtures.h"
#include "tests/support/ScratchDir.h"

using namespace trelvo;
using namespace trelvo::tracking;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;
namespace scratch = trelvo::testsupport;
namespace slamfiles = trelvo::tracking::testsupport;

namespace {

// 40 degrees about the axis (1, 2, 2) / 3, translation (5, -3, 12), scale 2.5.
const float kScale = 2.5f;

// Kept in double precision for the expected values, while the code being tested receives the float
// copy from offsetMatrix(). The axis is none of the coordinate axes, so a transposed or permuted
// matrix gives visibly different points.
Eigen::Matrix3d rotation()
{
    return Eigen::AngleAxisd(40.0 * M_PI / 180.0, Eigen::Vector3d(1, 2, 2).normalized()).toRotationMatrix();
}

// Rotation and translation only: the scale is not multiplied in but passed beside the matrix as
// kScale.
math::FMatrix offsetMatrix()
{
    const Eigen::Matrix3d R = rotation();
    const double t[3] = {5, -3, 12};
    math::FMatrix M(4, 4);
    // Needed for the 1 in the bottom right corner; the loop overwrites the other three diagonal
    // entries.
    M.setDiagonal(1.f);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            M(r, c) = static_cast<float>(R(r, c));
        M(r, 3) = static_cast<float>(t[r]);
    }
    return M;
}

// The expected image of a point: scaled first, then rotated, then shifted. The translation is not
// scaled, so the origin goes to (5, -3, 12) for any scale.
Eigen::Vector3d carried(const Eigen::Vector3d& x)
{
    return rotation() * (kScale * x) + Eigen::Vector3d(5, -3, 12);
}

// The loader's result is not checked here, so callers have to check the size of the map they get.
UniqueFeatureContainer<Feature3D> loadMap(const std::string& path)
{
    UniqueFeatureContainer<Feature3D> map(3, 0);
    loadFeatureMap3D(map, createArchiveFileReader(Path::fromUTF8(path.c_str())));
    return map;
}

}  // namespace

TEST(MapSimilarityRewrite, CarriesFeaturePositionsAndTurnsViewingDirections)
{
    const scratch::ScratchDir dir("h50c-f3b");
    const std::string file = dir.file("map0.f3b");
    UniqueFeatureContainer<Feature3D> map(3, 10);
    // The third point is the origin, which must come out as the bare translation (5, -3, 12).
    const float points[3][3] = {{1.5f, -2.f, 3.25f}, {100.f, 0.125f, -7.f}, {0.f, 0.f, 0.f}};
    for (int i = 0; i < 3; ++i) {
        Feature3D& f = map.add()->second;
        f.x = points[i][0];
        f.y = points[i][1];
        f.z = points[i][2];
        // Both directions have unit length (0.6 and 0.8 give 1), and the third feature
        // deliberately gets none.
        if (i < 2)
            f.setNormal(i == 0 ? Vector3d(0.f, 0.f, 1.f) : Vector3d(0.6f, 0.8f, 0.f));
        // The first descriptor byte numbers the features 10, 11 and 12, so that each can be
        // recognised after the rewrite.
        f.descriptor->data()[0] = static_cast<std::uint8_t>(10 + i);
    }
    ASSERT_TRUE(saveFeatureMapFile(Path::fromUTF8(file.c_str()), map));

    ASSERT_TRUE(transformFeatureMapFile(Path::fromUTF8(file.c_str()), offsetMatrix(), kScale));
    const UniqueFeatureContainer<Feature3D> out = loadMap(file);
    ASSERT_EQ(3, out.size());
    // Counts along with the map's iteration and relies on the features coming back in the order
    // they were added; the descriptor check below would show a change of order.
    int i = 0;
    for (const auto& entry : out.features) {
        const Feature3D& f = entry.second;
        const Eigen::Vector3d want = carried(Eigen::Vector3d(points[i][0], points[i][1], points[i][2]));
        EXPECT_NEAR(want.x(), f.x, 1e-3) << i;
        EXPECT_NEAR(want.y(), f.y, 1e-3) << i;
        EXPECT_NEAR(want.z(), f.z, 1e-3) << i;
        EXPECT_EQ(10 + i, f.descriptor->data()[0]) << i;
        // A feature without a viewing direction keeps none (and loads again).
        EXPECT_EQ(i < 2, f.hasNormal) << i;
        if (i < 2) {
            // A direction is only rotated. If scale or translation were applied too, the normal
            // would lose its unit length and miss these values.
            const Eigen::Vector3d n = rotation() * (i == 0 ? Eigen::Vector3d(0, 0, 1) : Eigen::Vector3d(0.6, 0.8, 0));
            EXPECT_NEAR(n.x(), f.normal.x, 1e-5) << i;
            EXPECT_NEAR(n.y(), f.normal.y, 1e-5) << i;
            EXPECT_NEAR(n.z(), f.normal.z, 1e-5) << i;
        }
        ++i;
    }
}

TEST(MapSimilarityRewrite, AMapThatCannotBeReadIsNeverReplaced)
{
    const scratch::ScratchDir dir("h50c-bad");
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
        bool slam;
    } cases[] = {
        {"garbage.f3b", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, false},
        {"empty.f3b", {}, false},
        {"garbage.slam", {9, 8, 7, 6, 5, 4, 3, 2, 1}, true},
    };
    // The log level is global to the process: it is set so that the error text reaches stderr, and
    // put back at the end for the tests that follow.
    const int level = getLogLevel();
    setGlobalLogLevel(1);
    for (const Case& c : cases) {
        const std::string file = dir.file(c.name);
        slamfiles::writeBytes(file, c.bytes);
        CaptureStderr();
        // The SLAM function takes a name and the base folder, here with its trailing slash, while
        // the feature map function takes the whole path.
        const bool ok = c.slam ? transformSlamMapFile(Path::fromUTF8(c.name), Path::fromUTF8((dir.path + "/").c_str()),
                                                      offsetMatrix(), kScale)
                               : transformFeatureMapFile(Path::fromUTF8(file.c_str()), offsetMatrix(), kScale);
        const std::string log = GetCapturedStderr();
        EXPECT_FALSE(ok) << c.name;
        EXPECT_NE(std::string::npos, log.find("could not be read")) << c.name << ": " << log;
        // Comparing all bytes shows that a failed read leaves the file as it was, neither
        // truncated nor rewritten.
        EXPECT_EQ(c.bytes, slamfiles::readBytes(file)) << c.name;
    }
    // A missing file stays missing.
    CaptureStderr();
    EXPECT_FALSE(transformFeatureMapFile(Path::fromUTF8(dir.file("none.f3b").c_str()), offsetMatrix(), kScale));
    // Ends the capture, since only one can be active at a time; the text itself is not checked
    // here.
    GetCapturedStderr();
    EXPECT_TRUE(slamfiles::readBytes(dir.file("none.f3b")).empty());
    setGlobalLogLevel(level);
}

TEST(MapSimilarityRewrite, CarriesSlamKeyframesAndPointsKeepingEveryMeasurement)
{
    const scratch::ScratchDir dir("h50c-slam");
    slamfiles::MapWithTables original;
    slamfiles::buildSampleMap(original);
    ASSERT_TRUE(original.save(dir.file("room.slam")));
    // Read back from the file instead of using the original directly, so that both compared maps
    // have gone through saving and loading. It must happen before the transform, which replaces
    // the same file.
    slamfiles::MapWithTables before;
    ASSERT_TRUE(before.load(dir.file("room.slam")));

    // Relative to the base folder.
    ASSERT_TRUE(transformSlamMapFile(Path::fromUTF8("room.slam"), Path::fromUTF8((dir.path + "/").c_str()),
                                     offsetMatrix(), kScale));
    slamfiles::MapWithTables after;
    ASSERT_TRUE(after.load(dir.file("room.slam")));

    const ObservationGraph& a = before.map.graph();
    const ObservationGraph& b = after.map.graph();
    ASSERT_EQ(a.getNumberOfFrames(), b.getNumberOfFrames());
    ASSERT_EQ(a.getNumberOfReferences(), b.getNumberOfReferences());
    // A load lists nodes newest first, so nodes are matched by timestamp and position.
    for (int f = a.firstFrame(); f != -1; f = a.nextFrame(f)) {
        // Walks the list until the timestamp matches or -1 marks its end. This needs timestamps
        // that are unique within the sample map.
        int g = b.firstFrame();
        while (g != -1 && b.getFrameTimestamp(g) != a.getFrameTimestamp(f))
            g = b.nextFrame(g);
        ASSERT_NE(-1, g) << a.getFrameTimestamp(f);
        EXPECT_EQ(before.fixedFrames[f], after.fixedFrames[g]);
        // The camera centre is carried like a point; the rotation turns by R.
        const Eigen::Matrix4d K = a.getFramePose(f), K2 = b.getFramePose(g);
        // A pose maps world to camera as x_c = R x + t, so the centre, where x_c is zero, is -R^-1
        // t.
        const Eigen::Vector3d c = -K.topLeftCorner<3, 3>().inverse() * K.topRightCorner<3, 1>();
        const Eigen::Vector3d c2 = -K2.topLeftCorner<3, 3>().inverse() * K2.topRightCorner<3, 1>();
        EXPECT_LT((carried(c) - c2).norm(), 1e-4);
        // Carried points are turned by R, so the camera rotation has to undo that first: K R^T.
        // The scale must not show up in this block.
        EXPECT_LT((K.topLeftCorner<3, 3>() * rotation().transpose() - K2.topLeftCorner<3, 3>()).norm(), 1e-5);
    }
    for (int r = a.firstReference(); r != -1; r = a.nextReference(r)) {
        int s = b.firstReference();
        // References are matched by where they should have gone, so the sample points must lie
        // further apart than the 1e-4 tolerance.
        while (s != -1 && (carried(a.getReferencePosition(r)) - b.getReferencePosition(s)).norm() > 1e-4)
            s = b.nextReference(s);
        ASSERT_NE(-1, s) << "no carried point for reference " << r;
        EXPECT_EQ(before.fixedReferences[r], after.fixedReferences[s]);
        // With equal counts and a partner found for each observation below, a lost or an added one
        // would be noticed.
        EXPECT_EQ(a.getObservationCount(r), b.getObservationCount(s));
        // Every observation keeps its measurement, and the point projects into
        // its keyframe as it did before.
        for (int h = a.firstObservationOf(r); h != -1; h = a.nextObservationOf(h)) {
            const int f = a.observationFrameIndex(h);
            // Looks only among the observations of the matched point, again by frame timestamp, as
            // indices differ between the two maps.
            int k = b.firstObservationOf(s);
            while (k != -1 && b.getFrameTimestamp(b.observationFrameIndex(k)) != a.getFrameTimestamp(f))
                k = b.nextObservationOf(k);
            ASSERT_NE(-1, k);
            EXPECT_LT((a.getObservationMeasurement(h) - b.getObservationMeasurement(k)).norm(), 1e-6);
            // Camera coordinates grow with the scale, so only the ratios are compared: (1, 2, 4)
            // becomes (2.5, 5, 10), and both project to (0.25, 0.5).
            const Eigen::Vector4d p = a.getFramePose(f) * a.getReferencePosition(r).homogeneous();
            const Eigen::Vector4d q =
                b.getFramePose(b.observationFrameIndex(k)) * b.getReferencePosition(s).homogeneous();
            EXPECT_NEAR(p.x() / p.z(), q.x() / q.z(), 1e-6);
            EXPECT_NEAR(p.y() / p.z(), q.y() / q.z(), 1e-6);
        }
    }
}
