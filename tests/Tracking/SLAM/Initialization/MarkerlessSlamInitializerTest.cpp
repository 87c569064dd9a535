/*
 * Exercises MarkerlessSlamInitializer, which starts a map from a known flat picture, first with a
 * scripted matcher and then with the real one on rendered frames. With the fake, the tests control
 * pose, score, corners and tracking loss, and so pin on which frame the initializer becomes ready
 * and what it then writes. The last test runs detection, tracking and map creation together and
 * compares the pose and points with the scene's ground truth. Throughout, a run is one detection
 * followed by tracked frames, fed in order.
 */
#include "Tracking/SLAM/Initialization/MarkerlessSlamInitializer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "Common/Math/Quadrilateral.h"
#include "tests/support/SlamSceneGenerator.h"

namespace trelvo {
namespace tracking {
namespace {

using trelvo::testsupport::SceneFrame;
using trelvo::testsupport::SlamSceneGenerator;
using trelvo::testsupport::SlamSceneOptions;

// A matcher that finds the picture where the test says, with its score and
// corners; it counts its calls.
class FakeMatcher : public PlanarTargetMatcher
{
public:
    bool detect(const graphics::const_Image&, const FeatureContainer<Feature2D>& features, math::FMatrix& out) override
    {
        // Counted before the result is known, so failed attempts count too. The pose is written
        // even when `found` is false.
        ++detections;
        lastFeatureCount = features.size();
        out = pose;
        return found;
    }
    bool track(const graphics::const_Image&, math::FMatrix& out) override
    {
        ++tracks;
        // The counter has already gone up, so failTrackAt counts from 1: a value of 3 fails the
        // third call. The default -1 never matches. On failure `out` is left as it was.
        const bool ok = failTrackAt != tracks;
        if (ok)
            out = pose;
        return ok;
    }
    float getLastScore() const override { return score; }
    // Copies eight floats, four x, y pairs, so the caller's array must have room for them.
    void getProjectedCorners(float* out) const override { std::copy(corners, corners + 8, out); }

    math::FMatrix pose{4, 4};
    bool found = true;
    int failTrackAt = -1;
    float score = 0.95f;
    // Bottom-right, bottom-left, top-left, top-right (rows from the bottom).
    float corners[8] = {500.f, 80.f, 100.f, 80.f, 100.f, 400.f, 500.f, 400.f};
    int detections = 0;
    int tracks = 0;
    int lastFeatureCount = 0;
};

// Looking straight down on the plane z = 0 from 1000 above its origin.
math::FMatrix topDownPose()
{
    // A world to camera transform: the world origin lands at (0, 0, -1000) in the camera, which
    // looks along its negative z axis.
    math::FMatrix pose(4, 4);
    pose.setDiagonal(1.f);
    pose(2, 3) = -1000.f;
    return pose;
}

// Scene and picture are rendered once and shared by the suite, so tests must not change them. The
// initializer, keyframes and points belong to a single test.
class ImageInitializerPins : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        scene = new SlamSceneGenerator();
        picture = new graphics::Image();
        // If the scene is not ready the picture stays empty; the ASSERT in SetUp then stops each
        // test with the scene's error.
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
        // The initializer takes ownership below. The raw pointer is kept so that a test can still
        // alter the fake and read its counters; it is valid only while the initializer holds this
        // matcher.
        matcher = new FakeMatcher;
        matcher->pose = topDownPose();
        initializer.setDetector(std::unique_ptr<FeatureExtractor>(new FeatureExtractor(3, 0)));
        initializer.setTargetMatcher(std::unique_ptr<PlanarTargetMatcher>(matcher));
        initializer.setSimilarityThreshold(0.9f);
        initializer.setFeaturesPerDetection(300);
        initializer.setCameraModel(*camera.getCameraModel());
    }
    // Frames 0, 1, ... until ready; the frame it was ready at, or -1.
    int feed(int frames)
    {
        for (int k = 0; k < frames; ++k) {
            // Frame k carries timestamp 1.0 + k, so the frame that is ready at 5 has timestamp
            // 6.0.
            SceneFrame f(*picture, 1.0 + k);
            if (initializer.initialize(k, &f.frame, keyframes, points))
                return k;
        }
        return -1;
    }

    static SlamSceneGenerator* scene;
    static graphics::Image* picture;
    MobileCamera camera;
    FakeMatcher* matcher = nullptr;
    MarkerlessSlamInitializer initializer;
    std::vector<InitialKeyframe> keyframes;
    std::vector<InitialMapPoint> points;
};

SlamSceneGenerator* ImageInitializerPins::scene = nullptr;
graphics::Image* ImageInitializerPins::picture = nullptr;

TEST_F(ImageInitializerPins, ReadyOnTheFifthTrackedFrameWithAGoodScoreAndAllCornersInside)
{
    struct Case {
        const char* name;
        float score;
        float cornerX;  // the bottom-left corner's x
        int failTrackAt;
        int readyAt;
    };
    // Frame 0 detects and frames 1 to 5 track, hence ready at 5. The score threshold is inclusive,
    // while a corner must lie strictly beyond -0.5. With the third track call failing, frames 1
    // and 2 are lost, frame 4 detects again and frames 5 to 9 are the five tracked ones, hence
    // ready at 9.
    const Case cases[] = {
        {"good", 0.95f, 100.f, -1, 5},
        {"score at the threshold", 0.9f, 100.f, -1, 5},
        {"score below", 0.89f, 100.f, -1, -1},
        {"corner at x = -0.5", 0.95f, -0.5f, -1, -1},
        {"corner just inside", 0.95f, -0.49f, -1, 5},
        {"track lost on the 3rd tracked frame", 0.95f, 100.f, 3, 9},
    };
    for (const Case& c : cases) {
        // Run again for each case to get a new matcher with zeroed counters. The counts expected
        // below also need the initializer to start over from detection after this.
        SetUp();
        matcher->score = c.score;
        matcher->corners[2] = c.cornerX;
        matcher->failTrackAt = c.failTrackAt;
        EXPECT_EQ(feed(12), c.readyAt) << c.name;
        // One detection and five tracks hold only for an unbroken run; the case that loses the
        // track needs more of both.
        if (c.readyAt == 5) {
            EXPECT_EQ(matcher->detections, 1) << c.name;
            EXPECT_EQ(matcher->tracks, 5) << c.name;
            EXPECT_GT(matcher->lastFeatureCount, 200) << c.name;  // about the 300 asked for
        }
    }
}

TEST_F(ImageInitializerPins, TheReadyFrameGivesOneKeyframeAndPointsOnThePlaneInsideThePictureOnly)
{
    ASSERT_EQ(feed(12), 5);
    ASSERT_EQ(keyframes.size(), 1u);
    const InitialKeyframe& k = keyframes[0];
    EXPECT_EQ(k.frameNumber, 5);
    EXPECT_DOUBLE_EQ(k.timestamp, 6.0);
    EXPECT_EQ(k.pose[14], -1000.f);  // column-major translation
    ASSERT_TRUE(k.image);
    EXPECT_EQ(k.image->width, 640);
    ASSERT_EQ(k.image->pixels.size(), 640u * 480u);
    // The keyframe's copy is packed with 640 bytes per row, whereas the source row is found
    // through its own stride.
    EXPECT_EQ(k.image->pixels[100 * 640 + 200], picture->getData()[100 * picture->getStride() + 200]);

    ASSERT_GT(points.size(), 50u);
    // Observations and points run in parallel: entry i of one belongs to entry i of the other,
    // which the loop relies on.
    ASSERT_EQ(k.observations.size(), points.size());
    // The fake matcher's corners split into x and y, in the same order.
    const float xs[4] = {500.f, 100.f, 100.f, 500.f}, ys[4] = {80.f, 80.f, 400.f, 400.f};
    for (size_t i = 0; i < points.size(); ++i) {
        const InitialMapPoint& p = points[i];
        const InitialObservation& o = k.observations[i];
        EXPECT_EQ(p.id, static_cast<int>(i));
        EXPECT_EQ(o.pointId, p.id);
        EXPECT_EQ(p.position[2], 0.f);
        EXPECT_TRUE(math::isPointInQuadrilateral(xs, ys, o.position[0], o.position[1]));
        // The point projects back onto its feature.
        const Eigen::Vector3f inCamera(p.position[0], p.position[1], -1000.f);
        // The fake pose has no rotation and shifts only z, so a plane point (x, y, 0) is (x, y,
        // -1000) in the camera.
        Eigen::Vector2f pixel;
        camera.getCameraModel()->project(inCamera, pixel);
        EXPECT_NEAR(pixel.x(), o.position[0], 1e-2f);
        EXPECT_NEAR(pixel.y(), o.position[1], 1e-2f);
    }
    // Features outside the quadrilateral were detected but give nothing.
    EXPECT_LT(points.size(), static_cast<size_t>(matcher->lastFeatureCount));
}

TEST_F(ImageInitializerPins, ProvisionalOutputCarriesThePoseWhileNotReady)
{
    initializer.setProvisionalOutput(true);
    SceneFrame f(*picture, 1.0);
    // Frame 0 is the detection frame, so the pose reported here comes from detect(), before any
    // tracking.
    EXPECT_FALSE(initializer.initialize(0, &f.frame, keyframes, points));
    ASSERT_EQ(keyframes.size(), 1u);
    EXPECT_EQ(keyframes[0].pose[14], -1000.f);
    EXPECT_TRUE(keyframes[0].observations.empty());
    EXPECT_FALSE(keyframes[0].image);
    EXPECT_TRUE(points.empty());
}

TEST_F(ImageInitializerPins, AlignsTheZAxisWithGravityWhileTracking)
{
    initializer.setAlignZAxisWithGravity(true);
    // A slightly tilted gravity in the camera frame.
    const Vector3d g(0.f, -9.0f, -3.0f);
    for (int k = 0; k < 2; ++k) {
        // The first frame detects and the second tracks, so the pose read below is one from
        // tracking.
        SceneFrame f(*picture, 1.0 + k);
        f.frame.sensorValues.gravity = g;
        f.frame.sensorValues.gravityTimestamp = 1.0 + k;
        initializer.initialize(k, &f.frame, keyframes, points);
    }
    const math::FMatrix& P = initializer.currentPose();
    // Column 2 of the pose is the world z axis seen from the camera, and it must point against
    // gravity. Here n = sqrt(81 + 9) = 9.487, so the expected column is about (0, 0.949, 0.316).
    const float n = std::sqrt(g.x * g.x + g.y * g.y + g.z * g.z);
    for (int r = 0; r < 3; ++r)
        EXPECT_NEAR(P(r, 2), -(&g.x)[r] / n, 1e-5f) << r;
    // Turning the z axis must leave a proper rotation: column 0 stays perpendicular to column 2
    // and keeps length 1. `len` is the squared length, which needs no root when compared with 1.
    // The distance of -1000 must not change either.
    float dot = 0, len = 0;
    for (int r = 0; r < 3; ++r) {
        dot += P(r, 0) * P(r, 2);
        len += P(r, 0) * P(r, 0);
    }
    EXPECT_NEAR(dot, 0.f, 1e-5f);
    EXPECT_NEAR(len, 1.f, 1e-5f);
    EXPECT_EQ(P(2, 3), -1000.f);
}

TEST_F(ImageInitializerPins, NeverUnusableAndIgnoresMissingFrames)
{
    // Neither a null frame nor one without content may make it ready, and neither may make it
    // unusable.
    EXPECT_FALSE(initializer.initialize(0, nullptr, keyframes, points));
    Frame empty;
    EXPECT_FALSE(initializer.initialize(0, &empty, keyframes, points));
    EXPECT_TRUE(initializer.isUsable());
}

// --- A rendered picture -----------------------------------------------------------

// The plane texture at a quarter of its size (box average), upright.
graphics::Image quarterSize(const graphics::Image& texture)
{
    // Integer division drops up to three leftover columns and rows, so the 4 x 4 blocks read below
    // stay inside the texture.
    const int w = texture.getWidth() / 4, h = texture.getHeight() / 4;
    graphics::Image out(w, h, common::ECF_GRAY8);
    // Rows are copied in storage order, so the origin flag has to go along or the picture would
    // count as upside down.
    out.setOriginIsUpperLeft(texture.isOriginUpperLeft());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int sum = 0;
            for (int dy = 0; dy < 4; ++dy)
                for (int dx = 0; dx < 4; ++dx)
                    sum += texture.getData()[(4 * y + dy) * texture.getStride() + 4 * x + dx];
            // Sixteen bytes add up to at most 16 * 255 = 4080, so the quotient fits a byte; it is
            // rounded down.
            out.getData()[y * out.getStride() + x] = static_cast<unsigned char>(sum / 16);
        }
    return out;
}

TEST(MarkerlessSlamInitializer, StartsAMapOfARenderedPictureWhereThePictureLies)
{
    SlamSceneOptions options;
    options.boxes.clear();
    options.planeWidth = 400.f;
    options.planeHeight = 300.f;
    const float start[3] = {-30.f, -170.f, 560.f}, end[3] = {30.f, -170.f, 560.f}, target[3] = {-30.f, 0.f, 0.f};
    std::copy(start, start + 3, options.startCenter);
    std::copy(end, end + 3, options.endCenter);
    std::copy(target, target + 3, options.startTarget);
    options.frames = 16;
    SlamSceneGenerator scene(options);
    ASSERT_TRUE(scene.ready()) << scene.error();
    const MobileCamera camera = scene.camera();

    FeatureExtractor referenceExtractor(3, 0);
    std::unique_ptr<PlanarTargetMatcher> matcher(new PlanarTargetMatcher());
    matcher->setCamera(camera);
    // The reference has a quarter of the pixels per side but is declared with the plane's full
    // size, 400 x 300, so that poses come out in scene units.
    ASSERT_TRUE(matcher->setReference(quarterSize(scene.planeTexture()), options.planeWidth, options.planeHeight,
                                      referenceExtractor));
    MarkerlessSlamInitializer initializer;
    initializer.setDetector(std::unique_ptr<FeatureExtractor>(new FeatureExtractor(3, 0)));
    // The matcher must be fully set up before this move; the local pointer is not to be used
    // afterwards.
    initializer.setTargetMatcher(std::move(matcher));
    initializer.setSimilarityThreshold(0.9f);
    initializer.setCameraModel(*camera.getCameraModel());

    std::vector<InitialKeyframe> keyframes;
    std::vector<InitialMapPoint> points;
    int ready = -1;
    for (int k = 0; k < options.frames && ready < 0; ++k) {
        graphics::Image grey;
        ASSERT_TRUE(scene.renderFrame(k, grey));
        SceneFrame f(grey, 1.0 + k);
        if (initializer.initialize(k, &f.frame, keyframes, points))
            ready = k;
    }
    // One detection and five tracked frames are the least a run can take, so 5 is the earliest
    // possible.
    ASSERT_GE(ready, 5);
    ASSERT_EQ(keyframes.size(), 1u);
    ASSERT_GT(points.size(), 60u);

    // The keyframe pose is the true pose (the picture's frame is the scene's).
    float truth[16];
    scene.pathPose(ready, truth);
    const float* P = keyframes[0].pose;
    double trace = 0;
    // P is column-major and truth row-major, so both indices name row k, column i. The sum is the
    // trace of one rotation's transpose times the other, which is 3 when they agree.
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            trace += P[4 * i + k] * truth[4 * k + i];
    // Rounding can lift the cosine slightly above 1, where acos gives NaN, hence the min. The
    // factor turns radians into degrees.
    const double angle = std::acos(std::min(1.0, (trace - 1) / 2)) * 57.29577951308232;
    EXPECT_LT(angle, 1.0);
    // The camera stands about sqrt(170^2 + 560^2) = 585 from its target, so each component may be
    // off by roughly 1% of that, 5.9 units.
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(P[12 + i], truth[4 * i + 3], 0.01f * 590.f) << i;

    // Every point lies where the scene's plane is seen through its feature.
    std::vector<float> errors;
    for (size_t i = 0; i < points.size(); ++i) {
        const InitialObservation& o = keyframes[0].observations[i];
        float world[3], depth;
        ASSERT_TRUE(scene.castRay(truth, o.position[0], o.position[1], world, &depth));
        // The in-plane distance is divided by depth so that near and far points share one limit.
        // The rays use the true pose, so an error in the estimated pose shows up here as well.
        errors.push_back(std::hypot(points[i].position[0] - world[0], points[i].position[1] - world[1]) / depth);
        EXPECT_EQ(points[i].position[2], 0.f);
        EXPECT_LT(std::fabs(world[0]), 0.5f * options.planeWidth + 1.f);
        EXPECT_LT(std::fabs(world[1]), 0.5f * options.planeHeight + 1.f);
    }
    // Sorted to read the median and the maximum. At a depth of 585 the limits are about 2.9 units
    // for the median and 11.7 for the worst point.
    std::sort(errors.begin(), errors.end());
    EXPECT_LT(errors[errors.size() / 2], 0.005f);
    EXPECT_LT(errors.back(), 0.02f);
}

}  // namespace
}  // namespace tracking
}  // namespace trelvo
