// The reference-point measurement of the robust planar sensor on a frame
// OpenCV warps from a real photo: a feature on a whole pixel of its level
// next to one of the reference's corners is moved onto the corner, on every
// level, and flat pictures or windows beyond the image give no measurement.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Common/Camera/MobileCamera.h"
#include "Common/Images/ImagePyramid.h"
#include "Tracking/Features/FeatureContainer.h"
#include "Tracking/Features/FeatureExtractor.h"
#include "Tracking/Planar/ReferencePatchAligner.h"
#include "tests/Tracking/Planar/PlanarTestSupport.h"

#ifdef TRELVO_TEST_WITH_OPENCV_FRAMES
#include <opencv2/imgproc.hpp>

#include "tests/support/OpenCvPlanarFrames.h"
#include "tests/support/OpenCvWarp.h"
#endif

using namespace trelvo;
using namespace trelvo::tracking;
namespace ts = trelvo::testsupport;

namespace {

#ifdef TRELVO_TEST_WITH_OPENCV_FRAMES

// A reference of 320 px across 320 mm seen from about 1 m, turned a little:
// the plane's pixels go to the frame through the homography of the camera's
// projection, and OpenCV draws the frame with it.
struct AlignmentScene {
    graphics::Image reference;
    MobileCamera camera{800.f, 800.f, 319.5f, 239.5f, 640, 480};
    math::FMatrix pose{4, 4};
    float sx = 1.f, sy = 1.f, ox = 0.f, oy = 0.f;
    graphics::Image frame;

    explicit AlignmentScene(const graphics::Image& picture) : reference(picture.clone())
    {
        const float a = 0.12f, b = -0.09f;
        const float R[9] = {std::cos(b), std::sin(a) * std::sin(b), std::cos(a) * std::sin(b), 0.f, std::cos(a),
                            -std::sin(a), -std::sin(b), std::sin(a) * std::cos(b), std::cos(a) * std::cos(b)};
        pose.setDiagonal(1.f);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                pose(r, c) = R[3 * r + c];
        pose(0, 3) = 12.f;
        pose(1, 3) = -8.f;
        pose(2, 3) = -1000.f;
        const float w = static_cast<float>(reference.getWidth()), h = static_cast<float>(reference.getHeight());
        sx = sy = 320.f / w;
        ox = -sx * (w - 1.f) / 2.f;
        oy = -sy * (h - 1.f) / 2.f;
        std::vector<cv::Point2f> from, to;
        for (float y : {0.f, h - 1.f})
            for (float x : {0.f, w - 1.f}) {
                float u, v;
                project(sx * x + ox, sy * y + oy, u, v);
                from.emplace_back(x, y);
                to.emplace_back(u, v);
            }
        const cv::Mat H = cv::getPerspectiveTransform(from, to);
        double h9[9];
        for (int i = 0; i < 9; ++i)
            h9[i] = H.at<double>(i / 3, i % 3);
        // Drawn at twice the size and reduced by area, with sensor noise.
        graphics::Image background(1280, 960, common::ECF_GRAY8);
        std::fill(background.getData(), background.getData() + background.getStride() * 960, uint8_t(60));
        frame = ts::warpOntoBackground(reference, h9, background, std::hypot(to[1].x - to[0].x, to[1].y - to[0].y),
                                       0.f, 1.f, 2.f, 11u);
    }
    bool project(float X, float Y, float& u, float& v) const
    {
        const float Z = 0.f;
        return camera.projectWithPose(&u, &v, &X, &Y, &Z, pose.data);
    }
};

TEST(ReferencePatchAligner, MovesAFeatureOnAWholePixelOfItsLevelOntoTheReferencePoint)
{
    const std::string dir = ts::openCvSampleDirectory();
    if (dir.empty())
        GTEST_SKIP() << "OpenCV's sample pictures (Debian's opencv-doc) are not installed";
    const ts::PosterScene poster(dir + "/graf1.png", dir + "/home.jpg", 320);
    ASSERT_TRUE(poster.valid());
    const AlignmentScene scene(poster.reference());
    ReferencePatchAligner aligner;
    ASSERT_TRUE(aligner.empty());
    aligner.setReference(scene.reference, scene.sx, scene.sy, scene.ox, scene.oy);
    ASSERT_FALSE(aligner.empty());
    graphics::ImagePyramid pyramid(640, 480, 4, 1.5f, graphics::ImagePyramid::BUILD_DOWNSCALE);
    pyramid.build(scene.frame);

    // The reference's own corners, as the sensor's map holds them.
    FeatureExtractor extractor(3, 0);
    FeatureContainer<Feature2D> corners(3, 2000);
    extractor.extractMultiViewFeatures(scene.reference, corners, 300, 0, 0.f, nullptr, false);
    ASSERT_GT(corners.size(), 100u);
    for (int level = 0; level < 4; ++level) {
        const float s = std::pow(1.5f, static_cast<float>(level));
        std::vector<double> before, after;
        int tried = 0;
        for (const Feature2D& corner : corners) {
            const float X = scene.sx * corner.x + scene.ox, Y = scene.sy * corner.y + scene.oy;
            float u, v;
            ASSERT_TRUE(scene.project(X, Y, u, v));
            // A feature up to one and a half pixels of its level away,
            // on a whole pixel of that level.
            const float x = std::floor((u + 1.1f * s * std::sin(X + Y)) / s + 0.5f) * s;
            const float y = std::floor((v + 1.1f * s * std::cos(X - Y)) / s + 0.5f) * s;
            ++tried;
            float dx = 0.f, dy = 0.f;
            if (!aligner.align(pyramid, scene.camera, scene.pose, X, Y, x, y, level, dx, dy))
                continue;
            before.push_back(std::hypot(x - u, y - v));
            after.push_back(std::hypot(x + dx - u, y + dy - v));
        }
        const double median = ts::percentile(after, 0.5), p90 = ts::percentile(after, 0.9);
        std::printf("level %d: %zu of %d measured, median %.3f px (feature %.3f), 90 %% %.3f px\n", level,
                    after.size(), tried, median, ts::percentile(before, 0.5), p90);
        EXPECT_GT(after.size(), static_cast<size_t>(tried) * 3 / 4) << "level " << level;
        EXPECT_LT(median, 0.15 * s) << "level " << level;
        EXPECT_LT(p90, 0.4 * s) << "level " << level;
    }
}

TEST(ReferencePatchAligner, FlatPicturesAndWindowsBeyondTheImageGiveNoMeasurement)
{
    const std::string dir = ts::openCvSampleDirectory();
    if (dir.empty())
        GTEST_SKIP() << "OpenCV's sample pictures (Debian's opencv-doc) are not installed";
    const ts::PosterScene poster(dir + "/graf1.png", dir + "/home.jpg", 320);
    ASSERT_TRUE(poster.valid());
    const AlignmentScene scene(poster.reference());
    graphics::ImagePyramid pyramid(640, 480, 4, 1.5f, graphics::ImagePyramid::BUILD_DOWNSCALE);
    pyramid.build(scene.frame);
    float u, v, dx = 7.f, dy = 7.f;
    ASSERT_TRUE(scene.project(0.f, 0.f, u, v));

    ReferencePatchAligner unset;
    EXPECT_FALSE(unset.align(pyramid, scene.camera, scene.pose, 0.f, 0.f, u, v, 0, dx, dy));

    // A flat reference has nothing to align.
    graphics::Image flat(scene.reference.getWidth(), scene.reference.getHeight(), common::ECF_GRAY8);
    std::fill(flat.getData(), flat.getData() + flat.getStride() * flat.getHeight(), uint8_t(128));
    ReferencePatchAligner flatAligner;
    flatAligner.setReference(flat, scene.sx, scene.sy, scene.ox, scene.oy);
    EXPECT_FALSE(flatAligner.align(pyramid, scene.camera, scene.pose, 0.f, 0.f, u, v, 0, dx, dy));

    ReferencePatchAligner aligner;
    aligner.setReference(scene.reference, scene.sx, scene.sy, scene.ox, scene.oy);
    ASSERT_TRUE(aligner.align(pyramid, scene.camera, scene.pose, 0.f, 0.f, u, v, 0, dx, dy));
    // A flat frame.
    graphics::Image grey(640, 480, common::ECF_GRAY8);
    std::fill(grey.getData(), grey.getData() + grey.getStride() * grey.getHeight(), uint8_t(90));
    graphics::ImagePyramid flatFrame(640, 480, 4, 1.5f, graphics::ImagePyramid::BUILD_DOWNSCALE);
    flatFrame.build(grey);
    EXPECT_FALSE(aligner.align(flatFrame, scene.camera, scene.pose, 0.f, 0.f, u, v, 0, dx, dy));
    // Search windows that leave the frame, and a point beyond the reference.
    EXPECT_FALSE(aligner.align(pyramid, scene.camera, scene.pose, 0.f, 0.f, 3.f, v, 0, dx, dy));
    EXPECT_FALSE(aligner.align(pyramid, scene.camera, scene.pose, 0.f, 0.f, u, 476.f, 0, dx, dy));
    EXPECT_FALSE(aligner.align(pyramid, scene.camera, scene.pose, 0.f, 0.f, u, v, 4, dx, dy));
    EXPECT_FALSE(aligner.align(pyramid, scene.camera, scene.pose, 400.f, 0.f, u, v, 0, dx, dy));
}

#else

TEST(ReferencePatchAligner, MovesAFeatureOnAWholePixelOfItsLevelOntoTheReferencePoint)
{
    GTEST_SKIP() << "built without OpenCV (libopencv-dev), which makes the frames";
}

TEST(ReferencePatchAligner, FlatPicturesAndWindowsBeyondTheImageGiveNoMeasurement)
{
    GTEST_SKIP() << "built without OpenCV (libopencv-dev), which makes the frames";
}

#endif

}  // namespace
