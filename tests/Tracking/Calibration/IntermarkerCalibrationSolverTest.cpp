// The intermarker calibration solver: offsets from the pose graph before the
// optimisation, camera poses through the graph, outer-only markers, frames
// without a link to the reference, and exact offsets from exact views.
#include "Tracking/Calibration/IntermarkerCalibrationSolver.h"
#include "tests/support/SyntheticMarkerObservations.h"

#include <gtest/gtest.h>

using namespace trelvo;
using namespace trelvo::tracking;
namespace ts = trelvo::testsupport;

namespace {

void expectNear(const math::FMatrix& a, const math::FMatrix& b, float rotation, float translation)
{
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(a(r, c), b(r, c), rotation) << "(" << r << ", " << c << ")";
        EXPECT_NEAR(a(r, 3), b(r, 3), translation) << "row " << r;
    }
}

// Marker 1 at the sheet origin, 2 at (200, 0), 3 at (0, 150) turned by 30 degrees.
const math::FMatrix M1 = ts::rigidPose(0, 0, 0, 1, 0, 0, 0);
const math::FMatrix M2 = ts::rigidPose(0, 0, 0, 1, 200, 0, 0);
const math::FMatrix M3 = ts::rigidPose(30, 0, 0, 1, 0, 150, 0);

math::FMatrix camera(int n)
{
    return ts::sheetCamera(100.f + 30.f * (n % 3), 60.f - 20.f * n, 700.f + 40.f * n, 10.f + 7.f * n, 70.f * n);
}

math::FMatrix offsetOf(const math::FMatrix& M)
{
    return M.inverse();
}

}  // namespace

TEST(IntermarkerCalibrationSolver, ExactViewsGiveTheTrueOffsets)
{
    IntermarkerCalibrationSolver s;
    for (int n = 0; n < 4; ++n)
        s.addFrame({ts::observeMarker(1, camera(n), M1), ts::observeMarker(2, camera(n), M2),
                    ts::observeMarker(3, camera(n), M3)});
    s.optimise();
    ASSERT_TRUE(s.isDone());
    EXPECT_EQ((std::set<int>{1, 2, 3}), s.getCompleteMarkers());
    math::FMatrix T;
    ASSERT_TRUE(s.getMarkerPose(1, T));
    expectNear(T, M1, 0.f, 0.f);
    ASSERT_TRUE(s.getMarkerPose(2, T));
    expectNear(T, offsetOf(M2), 1e-4f, 0.02f);
    ASSERT_TRUE(s.getMarkerPose(3, T));
    expectNear(T, offsetOf(M3), 1e-4f, 0.02f);
    EXPECT_FALSE(s.getMarkerPose(4, T));
}

TEST(IntermarkerCalibrationSolver, BeforeTheOptimisationOffsetsFollowTheGraphChain)
{
    IntermarkerCalibrationSolver s;
    s.addFrame({ts::observeMarker(1, camera(0), M1), ts::observeMarker(2, camera(0), M2)});
    s.addFrame({ts::observeMarker(2, camera(1), M2), ts::observeMarker(3, camera(1), M3)});
    EXPECT_EQ((std::vector<int>{3, 2, 1}), s.pathToReference(3));
    math::FMatrix T;
    ASSERT_TRUE(s.getMarkerPose(3, T));
    expectNear(T, s.getPoseGraph().edgeTransform(2, 3) * s.getPoseGraph().edgeTransform(1, 2), 0.f, 0.f);
    expectNear(T, offsetOf(M3), 1e-4f, 0.05f);
}

TEST(IntermarkerCalibrationSolver, ChainedCameraPosesOuterOnlyMarkersAndUnlinkedFrames)
{
    IntermarkerCalibrationSolver s;
    s.setReferenceMarker(1);
    s.addFrame({ts::observeMarker(1, camera(0), M1), ts::observeMarker(2, camera(0), M2)});
    s.addFrame({ts::observeMarker(1, camera(1), M1), ts::observeMarker(2, camera(1), M2)});
    // No link to the reference: dropped at the optimisation.
    s.addFrame({ts::observeMarker(7, camera(2), M1), ts::observeMarker(8, camera(2), M2)});
    // Only markers linked through the graph; marker 3 by its outer border alone.
    s.addFrame({ts::observeMarker(2, camera(3), M2), ts::observeMarker(3, camera(3), M3, true, false)});
    s.addFrame({ts::observeMarker(2, camera(4), M2), ts::observeMarker(3, camera(4), M3, true, false)});
    ASSERT_EQ(5, s.getFrameCount());
    s.optimise();
    EXPECT_EQ(4, s.getFrameCount());
    EXPECT_EQ((std::set<int>{3}), s.getOuterMarkers());
    EXPECT_EQ((std::set<int>{1, 2}), s.getCompleteMarkers());
    // The third remaining frame (camera 3) got its pose through marker 2.
    expectNear(s.getTables().frames.at(2).pose, camera(3), 1e-4f, 0.05f);
    EXPECT_EQ(0u, s.getTables().points.count(8 * 3 + 4));
    math::FMatrix T;
    ASSERT_TRUE(s.getMarkerPose(3, T));
    expectNear(T, offsetOf(M3), 1e-4f, 0.05f);
    EXPECT_FALSE(s.getMarkerPose(7, T));
}
