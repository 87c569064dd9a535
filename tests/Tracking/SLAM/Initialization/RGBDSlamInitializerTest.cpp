/*
 * Tests RGBDSlamInitializer, which builds a first keyframe and map points from one grey frame with
 * a depth image. Part of the tests write synthetic 16-bit depth pixel by pixel to control exactly
 * which features get a depth and which samples reach the plane fit. The others render depth from
 * the same pose as the grey picture and compare the points with rays cast into the scene. The
 * choice of coordinate origin decides what is compared: camera-frame positions for FIRST_CAMERA,
 * heights over a plane for the other two.
 */
#include "Tracking/SLAM/Initialization/RGBDSlamInitializer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "Common/Images/ImagePyramid.h"
#include "Common/System/Logging.h"
#include "Tracking/Features/FeatureExtractor.h"
#include "tests/support/SlamSceneGenerator.h"

namespace trelvo {
namespace tracking {
namespace {

using trelvo::testsupport::SceneFrame;
using trelvo::testsupport::SlamSceneGenerator;
using trelvo::testsupport::SlamSceneOptions;

// Searched for as a substring of the captured stderr, so it must match the logged text exactly.
const char* const kPlaneWarning = "Warning: Could not estimate plane from RGBD initialization";

// Makes a 16-bit depth image with the same value everywhere; 0 means no depth. The caller owns the
// result and normally hands it to a DepthSceneFrame.
graphics::Image* depthImage(int width, int height, uint16_t value)
{
    auto* depth = new graphics::Image(width, height, common::ECF_D16);
    depth->setOriginIsUpperLeft(false);
    // Rows are found through the stride, which counts bytes, and each pixel takes two bytes.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            std::memcpy(depth->getData() + y * depth->getStride() + 2 * x, &value, 2);
    return depth;
}

// Overwrites one pixel. There is no bounds check, so x and y must lie inside the image.
void setDepth(graphics::Image& depth, int x, int y, uint16_t value)
{
    std::memcpy(depth.getData() + y * depth.getStride() + 2 * x, &value, 2);
}

// A rendered frame with a depth image (owned by the frame).
struct DepthSceneFrame {
    DepthSceneFrame(const graphics::Image& grey, graphics::Image* depth, double timestamp) : scene(grey, timestamp)
    {
        // From here on the frame owns the depth image. Tests may go on reading it through their
        // own pointer, but only while this object lives.
        scene.frame.addConvertedImage(common::ECF_D16, 1, depth);
    }
    SceneFrame scene;
    Frame* frame() { return &scene.frame; }
};

// The features the initializer detects in the picture.
std::vector<Feature2D> detectedFeatures(const graphics::Image& grey)
{
    // Pyramid and extractor settings have to match what the initializer uses itself: the lifting
    // test places depth at exactly these features and expects an exact number of points.
    graphics::ImagePyramid pyramid(grey.getWidth(), grey.getHeight(), 4, 1.5f, graphics::ImagePyramid::BUILD_DOWNSCALE);
    pyramid.build(grey);
    FeatureExtractor extractor(3, 0);
    FeatureContainer<Feature2D> features(3, RGBDSlamInitializer::kDetectedFeatures);
    extractor.extractFeaturesPerLevel(pyramid, features, RGBDSlamInitializer::kDetectedFeatures, nullptr, 0.0f, 1);
    return features.features;
}

// World point of a camera-frame point under a row-major world -> camera pose.
void toWorld(const float* pose, const float* p, float* world)
{
    // Inverts the rigid pose as R^T (p - t): the translation sits at indices 3, 7 and 11, and
    // pose[i], pose[4 + i], pose[8 + i] is column i of the rotation. `world` must not overlap `p`,
    // which is read again for each i.
    for (int i = 0; i < 3; ++i)
        world[i] = pose[i] * (p[0] - pose[3]) + pose[4 + i] * (p[1] - pose[7]) + pose[8 + i] * (p[2] - pose[11]);
}

class RGBDSlamInitializerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        scene = new SlamSceneGenerator();
        picture = new graphics::Image();
        if (scene->ready())
            scene->renderFrame(0, *picture);
    }
    static void TearDownTestSuite()
    {
        delete picture;
        delete scene;
    }
    void SetUp() override
    {
        ASSERT_TRUE(scene->ready()) << scene->error();
        camera = scene->camera();
        // Grey and depth images share one camera, so a feature's depth is found at the feature's
        // own pixel.
        initializer.setCameras(camera, camera);
        // The lifting test depends on this number: it tries 50 and 51 lifted points.
        initializer.setMinNumberOfPoints(50);
    }

    static SlamSceneGenerator* scene;
    static graphics::Image* picture;
    MobileCamera camera;
    RGBDSlamInitializer initializer;
    std::vector<InitialKeyframe> keyframes;
    std::vector<InitialMapPoint> points;
};

SlamSceneGenerator* RGBDSlamInitializerTest::scene = nullptr;
graphics::Image* RGBDSlamInitializerTest::picture = nullptr;

TEST_F(RGBDSlamInitializerTest, OriginNamesAndDefaults)
{
    EXPECT_EQ(RGBDSlamInitializer().coordinateSystemOrigin(), RGBDSlamInitializer::DEPTH_IMAGE_CENTER);
    // Names are matched without regard to case, and an unknown name gives -1 instead of falling
    // back to a default.
    EXPECT_EQ(RGBDSlamInitializer::originFromName("DominantPlane"), 0);
    EXPECT_EQ(RGBDSlamInitializer::originFromName("firstcamera"), 1);
    EXPECT_EQ(RGBDSlamInitializer::originFromName("depthimagecenter"), 2);
    EXPECT_EQ(RGBDSlamInitializer::originFromName("centre"), -1);
    EXPECT_TRUE(RGBDSlamInitializer().isUsable());
}

TEST_F(RGBDSlamInitializerTest, NeedsCamerasAndADepthImage)
{
    RGBDSlamInitializer bare;
    DepthSceneFrame withDepth(*picture, depthImage(640, 480, 700), 1.0);
    // Three separate reasons to refuse: no cameras set, no depth image in the frame, no frame at
    // all. In each case the output vectors must stay empty.
    EXPECT_FALSE(bare.initialize(1, withDepth.frame(), keyframes, points));
    SceneFrame withoutDepth(*picture, 1.0);
    EXPECT_FALSE(initializer.initialize(1, &withoutDepth.frame, keyframes, points));
    EXPECT_FALSE(initializer.initialize(1, nullptr, keyframes, points));
    EXPECT_TRUE(keyframes.empty());
    EXPECT_TRUE(points.empty());
}

TEST_F(RGBDSlamInitializerTest, LiftsOnlyFeaturesWithDepthAndNeedsMoreThanTheMinimum)
{
    const std::vector<Feature2D> features = detectedFeatures(*picture);
    ASSERT_GT(features.size(), 120u);
    std::map<std::pair<int, int>, int> perPixel;
    // Features from different pyramid levels can fall on the same pixel. Giving that pixel a depth
    // lifts them together, so they are counted per pixel.
    for (const Feature2D& f : features)
        ++perPixel[{static_cast<int>(f.x), static_cast<int>(f.y)}];

    initializer.setCoordinateSystemOrigin(RGBDSlamInitializer::FIRST_CAMERA);
    for (int wanted : {50, 51, 80}) {
        // Depth at just enough feature pixels for the wanted number of points.
        graphics::Image* depth = depthImage(640, 480, 0);
        int lifted = 0;
        for (const auto& entry : perPixel) {
            // A pixel that would overshoot is skipped and a later one with fewer features fills
            // the gap. With 49 lifted and 50 wanted, a pixel holding two features is passed over
            // and the next one holding a single feature is taken.
            if (lifted + entry.second > wanted)
                continue;
            // The running count makes the depth differ from pixel to pixel, 600 for the first, so
            // a point that took its depth from the wrong pixel is noticed below.
            setDepth(*depth, entry.first.first, entry.first.second, static_cast<uint16_t>(600 + lifted));
            lifted += entry.second;
        }
        ASSERT_EQ(lifted, wanted);
        DepthSceneFrame frame(*picture, depth, 3.0);
        keyframes.clear();
        points.clear();
        const bool done = initializer.initialize(7, frame.frame(), keyframes, points);
        // The minimum is exclusive: 50 points with a minimum of 50 are refused, 51 are enough.
        EXPECT_EQ(done, wanted > 50) << wanted;
        if (!done) {
            EXPECT_TRUE(points.empty());
            continue;
        }
        ASSERT_EQ(points.size(), static_cast<size_t>(wanted));
        ASSERT_EQ(keyframes.size(), 1u);
        const InitialKeyframe& k = keyframes[0];
        EXPECT_EQ(k.frameNumber, 7);
        EXPECT_DOUBLE_EQ(k.timestamp, 3.0);
        // Indices 0, 5, 10 and 15 are the diagonal, so this expects the identity: with
        // FIRST_CAMERA the world frame is the camera frame.
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(k.pose[i], (i % 5 == 0) ? 1.f : 0.f);
        ASSERT_TRUE(k.image);
        EXPECT_EQ(k.image->width, 640);
        EXPECT_EQ(k.image->stride, 640);
        ASSERT_EQ(k.observations.size(), points.size());
        for (size_t i = 0; i < points.size(); ++i) {
            // Consecutive ids: features without depth take none.
            EXPECT_EQ(points[i].id, static_cast<int>(i));
            const InitialObservation& o = k.observations[i];
            EXPECT_EQ(o.pointId, static_cast<int>(i));
            // The camera looks along negative z, so the depth is the negated z coordinate.
            const float d = -points[i].position[2];
            // The small offset keeps truncation from slipping a pixel: a coordinate stored as
            // 199.9999 would become 199 without it and is 200 with it.
            const float depthHere = static_cast<float>(
                *reinterpret_cast<const uint16_t*>(depth->getData() +
                                                   static_cast<int>(o.position[1] + 1e-3f) * depth->getStride() +
                                                   2 * static_cast<int>(o.position[0] + 1e-3f)));
            // Exact comparison works because a 16-bit integer has an exact float representation
            // and the depth is used unscaled.
            EXPECT_EQ(d, depthHere);
            float x, y;
            ASSERT_TRUE(camera.imageToNormalized(&o.position[0], &o.position[1], &x, &y));
            // x and y are the normalised coordinates times z, and z is -d. The tolerance is 0.1%
            // of the depth, 0.6 units at depth 600.
            EXPECT_NEAR(points[i].position[0], -d * x, 1e-3f * d);
            EXPECT_NEAR(points[i].position[1], -d * y, 1e-3f * d);
        }
    }
}

TEST_F(RGBDSlamInitializerTest, AHoleAtTheDepthImageCentreFailsThePlaneFit)
{
    // Depth 700 everywhere but the 16 x 16 sampling window, where only some
    // samples keep a value.
    struct Case {
        int validSamples;
        bool done;
        bool warned;
    };
    // Below three valid samples the call fails without the warning. With exactly three it still
    // fails, but now warns that no plane could be estimated. Four samples at the grid's corners
    // are enough.
    const Case cases[] = {{0, false, false}, {2, false, false}, {3, false, true}, {4, true, false}, {64, true, false}};
    setGlobalLogLevel(1);
    initializer.setCoordinateSystemOrigin(RGBDSlamInitializer::DEPTH_IMAGE_CENTER);
    for (const Case& c : cases) {
        graphics::Image* depth = depthImage(640, 480, 700);
        // Clears columns 312 to 327 and rows 232 to 247. Features elsewhere keep depth 700, so a
        // failure comes from the plane fit and not from a lack of points.
        for (int y = 240 - 8; y < 240 + 8; ++y)
            for (int x = 320 - 8; x < 320 + 8; ++x)
                setDepth(*depth, x, y, 0);
        // Corners of the sampling grid first, so that four samples span a plane.
        const int order[4][2] = {{0, 0}, {7, 0}, {0, 7}, {7, 7}};
        for (int s = 0; s < c.validSamples; ++s) {
            // Samples lie two pixels apart, so grid index 7 is column 312 + 14 = 326, still inside
            // the window. From the fifth sample on, s is read as row s / 8 and column s % 8.
            const int gx = s < 4 ? order[s][0] : s % 8, gy = s < 4 ? order[s][1] : s / 8;
            setDepth(*depth, 312 + 2 * gx, 232 + 2 * gy, 700);
        }
        DepthSceneFrame frame(*picture, depth, 1.0);
        keyframes.clear();
        points.clear();
        // Capture must be closed by GetCapturedStderr before the loop comes round, because
        // googletest allows only one stderr capture at a time. It encloses just the call under
        // test.
        testing::internal::CaptureStderr();
        const bool done = initializer.initialize(1, frame.frame(), keyframes, points);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(done, c.done) << c.validSamples;
        EXPECT_EQ(err.find(kPlaneWarning) != std::string::npos, c.warned) << c.validSamples << ": " << err;
        if (done) {
            // The plane z = -700 of the camera becomes z = 0, the camera 700 above it.
            for (const InitialMapPoint& p : points)
                EXPECT_NEAR(p.position[2], 0.f, 0.5f);
            const float* P = keyframes[0].pose;
            const float centreZ = -(P[2] * P[12] + P[6] * P[13] + P[10] * P[14]);
            EXPECT_NEAR(centreZ, 700.f, 0.5f);
        }
    }
}

TEST_F(RGBDSlamInitializerTest, TheRegionOfInterestLimitsDetection)
{
    initializer.setCoordinateSystemOrigin(RGBDSlamInitializer::FIRST_CAMERA);
    // The left half, y counted from the bottom edge.
    initializer.setRegionOfInterest({0, 0, 320, 480});
    DepthSceneFrame frame(*picture, depthImage(640, 480, 700), 1.0);
    ASSERT_TRUE(initializer.initialize(1, frame.frame(), keyframes, points));
    // One pixel of slack is allowed past the region's right edge at 320.
    for (const InitialObservation& o : keyframes[0].observations)
        EXPECT_LT(o.position[0], 320.f + 1.f);
    initializer.clearRegionOfInterest();
    // The same frame is run again into new vectors, so that index 0 is this run's keyframe.
    // Finding more than 50 features right of x = 330 shows that the region, and not the picture,
    // kept them out before.
    std::vector<InitialKeyframe> all;
    std::vector<InitialMapPoint> allPoints;
    ASSERT_TRUE(initializer.initialize(2, frame.frame(), all, allPoints));
    int right = 0;
    for (const InitialObservation& o : all[0].observations)
        right += o.position[0] > 330.f ? 1 : 0;
    EXPECT_GT(right, 50);
}

// --- Rendered depth -------------------------------------------------------------------

TEST_F(RGBDSlamInitializerTest, FirstCameraPointsLieOnTheRenderedSurfaces)
{
    float pose[16];
    // The shared picture is frame 0 of the path, so the depth must be rendered from pose 0 as well
    // or the two images would not line up.
    scene->pathPose(0, pose);
    graphics::Image* depth = new graphics::Image();
    scene->renderDepth(pose, *depth);
    DepthSceneFrame frame(*picture, depth, 1.0);
    initializer.setCoordinateSystemOrigin(RGBDSlamInitializer::FIRST_CAMERA);
    ASSERT_TRUE(initializer.initialize(1, frame.frame(), keyframes, points));
    ASSERT_GT(points.size(), 150u);
    int close = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        const InitialObservation& o = keyframes[0].observations[i];
        float truth[3], d;
        ASSERT_TRUE(scene->castRay(pose, o.position[0], o.position[1], truth, &d));
        float world[3];
        // FIRST_CAMERA leaves the points in the camera frame; the true pose takes them to the
        // scene, where the ray through the same feature gives the expected position.
        toWorld(pose, points[i].position, world);
        const float error = std::sqrt((world[0] - truth[0]) * (world[0] - truth[0]) +
                                      (world[1] - truth[1]) * (world[1] - truth[1]) +
                                      (world[2] - truth[2]) * (world[2] - truth[2]));
        // Counts points within 1% of their depth, 5 units at depth 500. More than nine tenths must
        // pass.
        close += error < 0.01f * d ? 1 : 0;
    }
    // Corners on box edges may take the depth of the other side of the edge.
    EXPECT_GT(close, static_cast<int>(0.9 * points.size())) << close << " of " << points.size();
}

TEST_F(RGBDSlamInitializerTest, DominantPlanePutsTheRenderedFloorAtZeroWithinOnePercentOfTheDepth)
{
    SlamSceneOptions options;
    // Without boxes the floor is the only surface, so each point has the same true height, 0, and
    // the check below can demand it of every one.
    options.boxes.clear();
    SlamSceneGenerator floor(options);
    ASSERT_TRUE(floor.ready()) << floor.error();
    float pose[16];
    floor.pathPose(3, pose);
    graphics::Image grey;
    // Grey image and depth are both rendered from pose 3. The initializer still has the fixture's
    // camera, so the changed options must not alter the camera.
    ASSERT_TRUE(floor.render(pose, grey));
    graphics::Image* depth = new graphics::Image();
    floor.renderDepth(pose, *depth);
    DepthSceneFrame frame(grey, depth, 1.0);
    initializer.setCoordinateSystemOrigin(RGBDSlamInitializer::DOMINANT_PLANE);
    ASSERT_TRUE(initializer.initialize(1, frame.frame(), keyframes, points));
    ASSERT_GT(points.size(), 150u);
    for (size_t i = 0; i < points.size(); ++i) {
        const InitialObservation& o = keyframes[0].observations[i];
        float truth[3], d;
        ASSERT_TRUE(floor.castRay(pose, o.position[0], o.position[1], truth, &d));
        // World z is the height over the fitted plane, so its size is the error itself. The ray is
        // cast only to get the depth that scales the limit.
        EXPECT_LT(std::fabs(points[i].position[2]), 0.01f * d) << i;
    }
    // The camera stands above the floor at its true height.
    const float* P = keyframes[0].pose;
    const float height = -(P[2] * P[12] + P[6] * P[13] + P[10] * P[14]);
    EXPECT_NEAR(height, options.startCenter[2], 0.01f * options.startCenter[2]);
}

TEST_F(RGBDSlamInitializerTest, DepthImageCentreFitsTheFloorUnderTheCentreAndKeepsBoxHeights)
{
    float pose[16];
    scene->pathPose(0, pose);
    graphics::Image* depth = new graphics::Image();
    scene->renderDepth(pose, *depth);
    DepthSceneFrame frame(*picture, depth, 1.0);
    // The plane is fitted around the middle of the depth image, so the heights agree with the
    // scene's only as long as the floor, not a box, is seen there in frame 0.
    initializer.setCoordinateSystemOrigin(RGBDSlamInitializer::DEPTH_IMAGE_CENTER);
    ASSERT_TRUE(initializer.initialize(1, frame.frame(), keyframes, points));
    int close = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        const InitialObservation& o = keyframes[0].observations[i];
        float truth[3], d;
        ASSERT_TRUE(scene->castRay(pose, o.position[0], o.position[1], truth, &d));
        // Only heights are compared, since the new frame's origin and directions within the plane
        // need not be the scene's. A point on top of a box must keep the box's height instead of
        // being flattened to 0.
        close += std::fabs(points[i].position[2] - truth[2]) < 0.01f * d ? 1 : 0;
    }
    EXPECT_GT(close, static_cast<int>(0.9 * points.size())) << close << " of " << points.size();
}

}  // namespace
}  // namespace tracking
}  // namespace trelvo
