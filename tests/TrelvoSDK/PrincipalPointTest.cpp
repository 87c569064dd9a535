// One principal point for every path: a camera whose principal point lies
// off the image centre (and off the half pixel) is given to the SDK as
// docs/conventions.md says, and points come back where OpenCV put them:
// through the marker tracker on prints warped by OpenCV, through
// getCameraImageCoordinatesFrom3DPosition, and through the renderer's
// screenshot.
#include "FacadeTestSupport.h"

#ifdef TRELVO_TESTS_WITH_OPENCV
#include "FacadePbuffer.h"
#include "Rendering/Renderer/EngineRenderer.h"
#include "platform/egl/EglContext.h"

#include <trelvo/IGeometry.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace trelvo {
namespace facadetest {
namespace {

// The true camera in OpenCV's terms: x right, y down, z forward; pixel
// centres at whole coordinates, rows counted from the top.
const int W = 640, H = 480;
const double F = 700.0, CV_CX = 331.3, CV_CY = 228.6;
// The same principal point as the SDK reads it: rows counted upwards from
// the bottom row's centre.
const float SDK_CX = static_cast<float>(CV_CX), SDK_CY = static_cast<float>(H - 1 - CV_CY);
const double MARKER_MM = 100.0;

// A point of a target's frame (x right, y up) under the pose (R row-major,
// t) of our camera frame (looking along -z), projected by the true camera.
cv::Point2d project(const float* R, const Vector3d& t, double x, double y, double z)
{
    const double cx = R[0] * x + R[1] * y + R[2] * z + t.x;
    const double cy = R[3] * x + R[4] * y + R[5] * z + t.y;
    const double cz = R[6] * x + R[7] * y + R[8] * z + t.z;
    // Our frame to OpenCV's: y and z turn round.
    return cv::Point2d(F * cx / -cz + CV_CX, F * -cy / -cz + CV_CY);
}

// Rotation of an axis-angle vector (Rodrigues' formula).
cv::Matx33d rotationOf(const cv::Vec3d& r)
{
    const double a = cv::norm(r);
    if (a == 0)
        return cv::Matx33d::eye();
    const cv::Vec3d k = r / a;
    const cv::Matx33d K(0, -k[2], k[1], k[2], 0, -k[0], -k[1], k[0], 0);
    return cv::Matx33d::eye() + std::sin(a) * K + (1 - std::cos(a)) * (K * K);
}

// The shipped print of ID marker 3 (its black square 144 of 192 pixels)
// under the pose (rvec, tvec in mm; OpenCV's frame with the print's rows
// along x and its columns down y), drawn at twice the size and averaged
// down, with blur and noise.
cv::Mat markerView(const cv::Mat& print, const cv::Vec3d& rvec, const cv::Vec3d& tvec, unsigned seed)
{
    const cv::Matx33d R = rotationOf(rvec);
    const double s = MARKER_MM / 144.0, c0 = (print.cols - 1) / 2.0;
    const cv::Matx33d A(s, 0, -c0 * s, 0, s, -c0 * s, 0, 0, 1);
    const cv::Matx33d Rt(R(0, 0), R(0, 1), tvec[0], R(1, 0), R(1, 1), tvec[1], R(2, 0), R(2, 1), tvec[2]);
    // At twice the resolution pixel centres map as 2 x + 0.5.
    const cv::Matx33d K2(2 * F, 0, 2 * CV_CX + 0.5, 0, 2 * F, 2 * CV_CY + 0.5, 0, 0, 1);
    cv::Mat big, small;
    cv::warpPerspective(print, big, cv::Mat(K2 * Rt * A), cv::Size(2 * W, 2 * H), cv::INTER_LINEAR,
                        cv::BORDER_CONSTANT, cv::Scalar(200));
    cv::resize(big, small, cv::Size(W, H), 0, 0, cv::INTER_AREA);
    cv::GaussianBlur(small, small, cv::Size(0, 0), 0.6);
    cv::Mat noise(H, W, CV_16SC1), out;
    cv::theRNG().state = seed;
    cv::randn(noise, 0, 2.0);
    small.convertTo(out, CV_16SC1);
    out += noise;
    out.convertTo(out, CV_8UC1);
    return out;
}

void giveCamera(ITrelvoSDK& sdk)
{
    sdk.setCameraParameters(Vector2di(W, H), Vector2d(static_cast<float>(F), static_cast<float>(F)),
                            Vector2d(SDK_CX, SDK_CY), Vector4d(0, 0, 0, 0), ECT_ALL);
}

class PrincipalPointTest : public ::testing::Test {
protected:
    void SetUp() override { setGlobalLogLevel(1); }
    LogLevelGuard guard;
};

// The tracker measures in the camera's pixels and the helper answers in
// them: the marker's corners and centre come back where OpenCV drew them,
// with no bias in either direction, and the pose has none in depth-scaled
// millimetres either.
TEST_F(PrincipalPointTest, TrackedMarkerCornersComeBackWhereTheyWereDrawn)
{
    const cv::Mat print = cv::imread(sourceDir() + "/docs/images/marker-id-3.png", cv::IMREAD_GRAYSCALE);
    ASSERT_EQ(print.cols, 192) << "docs/images/marker-id-3.png is missing";
    const double deg = 3.14159265358979 / 180.0;
    const struct {
        cv::Vec3d r, t;
    } views[] = {
        {cv::Vec3d(0, 0, 0), cv::Vec3d(0, 0, 700)},
        {cv::Vec3d(0, 0, 0), cv::Vec3d(60, -40, 700)},
        {cv::Vec3d(25 * deg, 0, 0), cv::Vec3d(-50, 30, 650)},
        {cv::Vec3d(0, -25 * deg, 10 * deg), cv::Vec3d(40, 50, 600)},
        {cv::Vec3d(-20 * deg, 20 * deg, -30 * deg), cv::Vec3d(-30, -45, 720)},
    };
    const double corners[5][2] = {{-50, 50}, {50, 50}, {50, -50}, {-50, -50}, {0, 0}};
    double sumX = 0, sumY = 0, sumTy = 0, worst = 0, worstHelper = 0;
    int n = 0;
    unsigned seed = 1;
    for (const auto& v : views) {
        SCOPED_TRACE(testing::Message() << "view at " << v.t);
        TestSDK sdk;
        giveCamera(sdk);
        ASSERT_TRUE(sdk.setTrackingConfiguration(stlcompat::String("MARKER ID=3 SIZE=100"), false));
        cv::Mat frame = markerView(print, v.r, v.t, seed++);
        ImageStruct image(frame.data, W, H, common::ECF_GRAY8, true, 1.0, nullptr, W);
        sdk.setImage(image, true);
        for (int i = 0; i < 3; ++i)
            sdk.render();
        const TrackingValues values = sdk.getTrackingValues(1);
        ASSERT_TRUE(values.isTrackingState());
        float R[9];
        values.rotation.getRotationMatrix(R);
        const cv::Matx33d Rtrue = rotationOf(v.r);
        for (const auto& c : corners) {
            // The print's y runs down in OpenCV's frame.
            const cv::Vec3d p = Rtrue * cv::Vec3d(c[0], -c[1], 0) + v.t;
            const cv::Point2d truth(F * p[0] / p[2] + CV_CX, F * p[1] / p[2] + CV_CY);
            const Vector2d got = sdk.getCameraImageCoordinatesFrom3DPosition(
                1, Vector3d(static_cast<float>(c[0]), static_cast<float>(c[1]), 0));
            // The helper is the true camera applied to the tracked pose.
            const cv::Point2d mine = project(R, values.translation, c[0], c[1], 0);
            worstHelper = std::max(worstHelper, std::hypot(got.x - mine.x, got.y - mine.y));
            sumX += got.x - truth.x;
            sumY += got.y - truth.y;
            worst = std::max(worst, std::hypot(got.x - truth.x, got.y - truth.y));
            ++n;
        }
        // Our y is OpenCV's -y.
        sumTy += values.translation.y + v.t[1];
    }
    const double biasX = sumX / n, biasY = sumY / n, biasTy = sumTy / 5;
    RecordProperty("bias_x_px", std::to_string(biasX));
    RecordProperty("bias_y_px", std::to_string(biasY));
    RecordProperty("worst_px", std::to_string(worst));
    RecordProperty("bias_ty_mm", std::to_string(biasTy));
    EXPECT_LT(worstHelper, 0.01);
    EXPECT_LT(std::fabs(biasX), 0.25) << biasX;
    EXPECT_LT(std::fabs(biasY), 0.25) << biasY;
    EXPECT_LT(worst, 0.6);
    // One pixel at 700 mm is one millimetre here.
    EXPECT_LT(std::fabs(biasTy), 0.3) << biasTy;
}

// The renderer draws with the same camera: a square model face on to the
// camera at a known place of the camera frame (the screen's coordinate
// system) lands with its centre where OpenCV projects it, in the
// screenshot's pixels (top row first).
TEST_F(PrincipalPointTest, TheScreenshotShowsModelsWhereTheCameraProjectsThem)
{
    platform::egl::PbufferContext context;
    if (!createPbuffer(context, W, H))
        GTEST_SKIP() << "no EGL pbuffer";
    char folder[] = "/tmp/trelvo-principal-point-XXXXXX";
    ASSERT_TRUE(mkdtemp(folder));
    const std::string model = std::string(folder) + "/square.obj";
    {
        // A square of 40 mm turned by 20 degrees in its plane, so that its
        // edges cross pixel centres at every fraction.
        std::ofstream obj(model);
        obj << "mtllib square.mtl\n";
        const double a = 20.0 * 3.14159265358979 / 180.0, r = 20.0 * std::sqrt(2.0);
        for (int k = 0; k < 4; ++k) {
            const double q = a + 3.14159265358979 / 4 + k * 3.14159265358979 / 2;
            obj << "v " << r * std::cos(q) << ' ' << r * std::sin(q) << " 0\n";
        }
        obj << "vn 0 0 1\nusemtl white\nf 1//1 2//1 3//1\nf 1//1 3//1 4//1\n";
        std::ofstream(std::string(folder) + "/square.mtl") << "newmtl white\nKa 1 1 1\nKd 1 1 1\nd 1\n";
    }
    const Vector3d places[] = {Vector3d(0, 0, -700), Vector3d(83.3f, -41.7f, -650), Vector3d(-121.4f, 66.2f, -800)};
    {
        TestSDK sdk;
        sdk.initializeRenderer(W, H, ESCREEN_ROTATION_0, ERENDER_SYSTEM_OPENGL_EXTERNAL);
        ASSERT_TRUE(dynamic_cast<EngineRenderer*>(sdk.currentRenderer()));
        giveCamera(sdk);
        sdk.currentRenderer()->setClearColor(0, 0, 0, 255);
        IGeometry* square = sdk.createGeometry(Path::fromUTF8(model.c_str()));
        ASSERT_NE(square, nullptr);
        square->setCoordinateSystemID(0);
        // The screen's coordinate system is the camera frame.
        const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        double worst = 0;
        for (const Vector3d& t : places) {
            SCOPED_TRACE(testing::Message() << "square at " << t.x << ", " << t.y << ", " << t.z);
            square->setTranslation(t);
            sdk.render();
            sdk.render();
            std::unique_ptr<ImageStruct, void (*)(ImageStruct*)> shot(sdk.currentRenderer()->getScreenshot(0, 0),
                                                                      [](ImageStruct* s) {
                                                                          if (s)
                                                                              s->release();
                                                                          delete s;
                                                                      });
            ASSERT_TRUE(shot);
            ASSERT_EQ(shot->width, W);
            ASSERT_EQ(shot->height, H);
            ASSERT_TRUE(shot->originIsUpperLeft);
            const int bytes = shot->colorFormat == common::ECF_RGB8 || shot->colorFormat == common::ECF_BGR8 ? 3 : 4;
            double sx = 0, sy = 0, count = 0;
            for (int row = 0; row < H; ++row)
                for (int column = 0; column < W; ++column) {
                    const unsigned char* p = shot->buffer + (static_cast<size_t>(row) * W + column) * bytes;
                    if (p[0] + p[1] + p[2] > 3 * 128) {
                        sx += column;
                        sy += row;
                        ++count;
                    }
                }
            ASSERT_GT(count, 100);
            const cv::Point2d truth = project(identity, t, 0, 0, 0);
            worst = std::max(worst, std::hypot(sx / count - truth.x, sy / count - truth.y));
            EXPECT_NEAR(sx / count, truth.x, 0.25);
            EXPECT_NEAR(sy / count, truth.y, 0.25);
        }
        RecordProperty("worst_centre_px", std::to_string(worst));
    }
    context.release();
    std::remove(model.c_str());
    std::remove((std::string(folder) + "/square.mtl").c_str());
    rmdir(folder);
}

}  // namespace
}  // namespace facadetest
}  // namespace trelvo
#endif
