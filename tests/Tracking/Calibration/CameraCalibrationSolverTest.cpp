// Camera calibration solver: closed-form start and refinement on views of a
// planar grid, checked against the true camera and against OpenCV's
// calibrateCamera on the same correspondences.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "Tracking/Calibration/CameraCalibrationSolver.h"
#include "tests/support/CalibrationGrid.h"

#ifdef TRELVO_TEST_WITH_OPENCV_FRAMES
#include <opencv2/calib3d.hpp>
#endif

using namespace trelvo;
using namespace trelvo::tracking;
using trelvo::testsupport::TrueCamera;
using trelvo::testsupport::gridViews;

namespace {

void expectIntrinsics(const math::FMatrix& K, const TrueCamera& k, float relative)
{
    ASSERT_EQ(3u, K.rows);
    ASSERT_EQ(3u, K.cols);
    EXPECT_NEAR(k.fx, K(0, 0), std::fabs(k.fx) * relative);
    EXPECT_NEAR(k.fy, K(1, 1), std::fabs(k.fy) * relative);
    EXPECT_NEAR(k.cx, K(0, 2), k.cx * relative);
    EXPECT_NEAR(k.cy, K(1, 2), k.cy * relative);
    EXPECT_FLOAT_EQ(0.f, K(0, 1));
    EXPECT_FLOAT_EQ(0.f, K(2, 0));
    EXPECT_FLOAT_EQ(0.f, K(2, 1));
    EXPECT_FLOAT_EQ(1.f, K(2, 2));
}

}  // namespace

// A residual of -1 together with an empty matrix means that there is no result, both before the
// first solve and after one with too few scenes.
TEST(CameraCalibrationSolver, BeforeAnySolveAndWithTooFewScenesThereIsNoResult)
{
    const TrueCamera k{-500.f, -500.f, 320.f, 240.f};
    CameraCalibrationSolver solver;
    EXPECT_FLOAT_EQ(-1.f, solver.getLastResidual());
    EXPECT_EQ(0u, solver.getIntrinsicMatrix().rows);
    EXPECT_EQ(0, solver.getPointCount());
    const std::vector<CalibrationView> v = gridViews(k, 0.f, 1);
    // Each pass solves first and adds a scene afterwards, so solve runs with 0, 1 and 2 scenes.
    // The third scene goes in on the last pass and is only counted.
    for (int scenes = 0; scenes < 3; ++scenes) {
        EXPECT_FLOAT_EQ(-1.f, solver.solve()) << scenes << " scenes";
        EXPECT_FLOAT_EQ(-1.f, solver.getLastResidual());
        EXPECT_EQ(0u, solver.getIntrinsicMatrix().rows);
        solver.addScene(v[static_cast<size_t>(scenes)]);
    }
    // Points are counted as scenes are added, without a successful solve: three views of 35 points
    // each make 105.
    EXPECT_EQ(3 * 35, solver.getPointCount());
}

// The residual is a sum of squared pixel errors over all points, so it is divided by the point
// count before it meets the limit. With 0.3 px noise in x and y about 0.18 is expected per point,
// well under the 0.5 allowed.
TEST(CameraCalibrationSolver, GridViewsGiveTheCamera)
{
    const struct Case {
        const char* what;
        TrueCamera k;
        float noise;
        float maxResidualPerPoint;  // square pixels
        float tolerance;            // relative
    } cases[] = {
        {"noise-free, centred", {-500.f, -500.f, 320.f, 240.f}, 0.f, 1e-6f, 1e-3f},
        // About 2 x 0.3^2 per point.
        {"0.3 px noise, off centre", {-720.f, -690.f, 335.f, 228.f}, 0.3f, 0.5f, 0.02f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CameraCalibrationSolver solver;
        for (const CalibrationView& v : gridViews(c.k, c.noise, 7))
            solver.addScene(v);
        const float r = solver.solve();
        // A failed solve returns a negative value, which would pass the upper limit on the next
        // line, so it is ruled out first.
        ASSERT_GE(r, 0.f);
        EXPECT_LT(r / solver.getPointCount(), c.maxResidualPerPoint);
        EXPECT_FLOAT_EQ(r, solver.getLastResidual());
        expectIntrinsics(solver.getIntrinsicMatrix(), c.k, c.tolerance);
        // The closed form is close already; the refinement lands on the camera.
        if (c.noise == 0.f)
            expectIntrinsics(solver.getInitialIntrinsicMatrix(), c.k, 0.02f);
        // Poses come out in the camera's frame: the grid lies in front (z < 0).
        for (const CameraParameterCostFunction::Scene& s : solver.getRefinement().getScenes())
            EXPECT_LT(s.t[2], 0.f);
        // A second solve starts from scratch and gives the same answer.
        const math::FMatrix first = solver.getIntrinsicMatrix();
        EXPECT_FLOAT_EQ(r, solver.solve());
        EXPECT_FLOAT_EQ(first(0, 0), solver.getIntrinsicMatrix()(0, 0));
    }
}

TEST(CameraCalibrationSolver, RefinementThatCannotImproveStopsAfterOneIteration)
{
    // Pixels that the start parameters reproduce exactly: nothing can go below 0.
    math::FMatrix K(3, 3);
    // The two focal lengths differ, so mixing up x and y would show in the result.
    K(0, 0) = -500.f;
    K(1, 1) = -400.f;
    K(0, 2) = 320.f;
    K(1, 2) = 240.f;
    K(2, 2) = 1.f;
    std::vector<CameraParameterCostFunction::Scene> scenes(3);
    for (size_t i = 0; i < scenes.size(); ++i) {
        CameraParameterCostFunction::Scene& s = scenes[i];
        s.R.setDiagonal(1.f);
        s.t[2] = -2.f;  // model points at z 1, camera points at z -1
        s.n = 9;
        s.modelPoints = math::FMatrix(3, 9);
        s.imagePoints = math::FMatrix(2, 9);
        for (uint32_t j = 0; j < 9; ++j) {
            // Each scene shifts its 3 by 3 grid by one more unit in x, so the three views are not
            // the same.
            const float X = static_cast<float>(j % 3) - 1.f + static_cast<float>(i), Y = static_cast<float>(j / 3) - 1.f;
            s.modelPoints(0, j) = X;
            s.modelPoints(1, j) = Y;
            s.modelPoints(2, j) = 1.f;
            // The camera depth is 1 - 2 = -1, so X / Z is -X. For X = 1 the pixel is -500 * -1 +
            // 320 = 820, and for Y = 1 it is -400 * -1 + 240 = 640.
            s.imagePoints(0, j) = -500.f * -X + 320.f;
            s.imagePoints(1, j) = -400.f * -Y + 240.f;
        }
    }
    CameraParameterCostFunction f;
    f.setup(K, scenes);
    // Four intrinsic parameters plus six pose parameters for each of the three views give 22. The
    // residuals are an x and a y for each of 27 points, 54 in all.
    EXPECT_EQ(4 + 18, f.getParameterCount());
    EXPECT_EQ(2 * 27, f.getResidualCount());
    // The start is already the minimum, so the cost stays 0, one iteration is counted although 50
    // is passed in, and the start parameters come back unchanged.
    EXPECT_FLOAT_EQ(0.f, f.refine(50));
    EXPECT_EQ(1, f.getIterations());
    EXPECT_FLOAT_EQ(-500.f, f.getIntrinsicMatrix()(0, 0));
    EXPECT_FLOAT_EQ(240.f, f.getIntrinsicMatrix()(1, 2));
}

// A pixel error depends on the shared intrinsics and on the pose of its own view only. The block
// between two different poses is therefore exactly zero, not just small.
TEST(CameraCalibrationSolver, NormalEquationsDoNotCoupleTheViews)
{
    const TrueCamera k{-500.f, -500.f, 320.f, 240.f};
    CameraCalibrationSolver solver;
    for (const CalibrationView& v : gridViews(k, 0.5f, 3))
        solver.addScene(v);
    ASSERT_GE(solver.solve(), 0.f);
    // Works on a copy that starts from the solved parameters, so assembling here leaves the
    // solver's own state alone.
    CameraParameterCostFunction f = solver.getRefinement();
    f.assembleNormalEquations();
    const math::FMatrix& A = f.getNormalMatrix();
    ASSERT_EQ(4u + 6u * 4u, A.rows);
    for (uint32_t i = 0; i < 4; ++i)
        for (uint32_t j = 0; j < 4; ++j)
            if (i != j) {
                // The pose of view i starts at row 4 + 6 * i, after the four intrinsics. For views
                // 1 and 2 this checks rows 10 to 15 against columns 16 to 21.
                for (uint32_t a = 0; a < 6; ++a)
                    for (uint32_t b = 0; b < 6; ++b)
                        EXPECT_EQ(0.f, A(4 + 6 * i + a, 4 + 6 * j + b));
            }
    // Symmetry is checked relative to the entry's size; the added 1 keeps a tolerance of 0.001 for
    // entries that are zero.
    for (uint32_t i = 0; i < A.rows; ++i)
        for (uint32_t j = 0; j < A.cols; ++j)
            EXPECT_NEAR(A(i, j), A(j, i), 1e-3f * (std::fabs(A(i, j)) + 1.f));
}

#ifdef TRELVO_TEST_WITH_OPENCV_FRAMES
// OpenCV projects the grid (its camera looks along +z, y down) and calibrates
// on the same points; both must find the camera.
TEST(CameraCalibrationSolver, AgreesWithOpenCvCalibrateCameraOnTheSameCorrespondences)
{
    const double fx = 705, fy = 690, cx = 318, cy = 250;
    const cv::Matx33d Kcv(fx, 0, cx, 0, fy, cy, 0, 0, 1);
    std::mt19937 rng(11);
    std::normal_distribution<float> noise(0.f, 0.4f);
    // Rotation vectors in radians, tilted about different axes. Views parallel to the image plane
    // would not determine the focal lengths.
    const double rv[5][3] = {{0.7, 0.1, 0.0}, {-0.2, 0.7, 0.3}, {0.1, -0.7, -0.5}, {-0.7, -0.2, 1.0}, {0.5, 0.5, 2.0}};
    std::vector<std::vector<cv::Point3f>> objects;
    std::vector<std::vector<cv::Point2f>> images;
    CameraCalibrationSolver solver;
    const double tv[5][3] = {{10, -5, 600}, {-80, 40, 650}, {70, 60, 550}, {-40, -70, 700}, {60, -40, 620}};
    for (int v = 0; v < 5; ++v) {
        const double* r = rv[v];
        std::vector<cv::Point3f> grid;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 10; ++x)
                grid.emplace_back(30.f * (x - 4.5f), 30.f * (y - 3.5f), 0.f);
        std::vector<cv::Point2f> pixels;
        cv::projectPoints(grid, cv::Vec3d(r[0], r[1], r[2]), cv::Vec3d(tv[v][0], tv[v][1], tv[v][2]), Kcv, cv::noArray(), pixels);
        CalibrationView view;
        // The noise is written back into pixels before both sides take their copy, so OpenCV and
        // the solver see identical points.
        for (size_t i = 0; i < pixels.size(); ++i) {
            pixels[i].x += noise(rng);
            pixels[i].y += noise(rng);
            view.push_back({pixels[i].x, pixels[i].y, grid[i].x, grid[i].y, 0.f});
        }
        objects.push_back(grid);
        images.push_back(pixels);
        solver.addScene(view);
    }
    // The flags hold every distortion term at zero, so OpenCV fits the same pinhole model. Without
    // the flag for an intrinsic guess it computes its own start, and the true K passed in gives it
    // no advantage.
    cv::Mat K = cv::Mat(Kcv).clone(), dist;
    std::vector<cv::Mat> rvecs, tvecs;
    const double rms = cv::calibrateCamera(objects, images, cv::Size(640, 480), K, dist, rvecs, tvecs,
                                           cv::CALIB_ZERO_TANGENT_DIST | cv::CALIB_FIX_K1 | cv::CALIB_FIX_K2 |
                                               cv::CALIB_FIX_K3);
    const float r = solver.solve();
    ASSERT_GE(r, 0.f);
    const math::FMatrix ours = solver.getIntrinsicMatrix();
    // OpenCV's pixels with y down: the same focal lengths with the sign of
    // our convention (x' = fx X/Z with Z < 0 is x' = |fx| X/|Z|).
    const double truth[4] = {fx, fy, cx, cy};
    const double cvK[4] = {K.at<double>(0, 0), K.at<double>(1, 1), K.at<double>(0, 2), K.at<double>(1, 2)};
    const double got[4] = {std::fabs(ours(0, 0)), std::fabs(ours(1, 1)), ours(0, 2), ours(1, 2)};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(::testing::Message() << "ours " << got[i] << " OpenCV " << cvK[i] << " truth " << truth[i]);
        // Two percent of the true value, for example 14.1 pixels for fx = 705.
        EXPECT_NEAR(truth[i], got[i], 0.02 * truth[i]) << i;
        // Not worse than OpenCV by more than a pixel.
        EXPECT_LE(std::fabs(got[i] - truth[i]), std::fabs(cvK[i] - truth[i]) + 1.0) << i;
    }
    // The same optimum: the RMS errors agree.
    EXPECT_NEAR(rms, std::sqrt(r / solver.getPointCount()), 0.02);
}
#endif
