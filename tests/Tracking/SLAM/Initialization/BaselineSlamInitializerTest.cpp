/*
 * Tests how a first SLAM map is built from a camera sweep, using the generated XML configuration
 * and rendered frames whose true geometry is known. Frames go to initialize() one at a time until
 * it returns true; the first call also creates the private sensor, so sensor() is examined only
 * after it. The fixture renders the sweep once and shares it, while each of its tests gets a new
 * initializer. Results are compared with the scene in relative terms, because two views leave the
 * scale of the map free.
 */
#include "Tracking/SLAM/Initialization/BaselineSlamInitializer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include <Eigen/Dense>
#include <Eigen/Geometry>

#include "Common/Xml/Xml.h"
#include "Tracking/SLAM/Sensors/SLAMInitializationSensor.h"
#include "tests/support/SlamSceneGenerator.h"

namespace trelvo {
namespace tracking {
namespace {

using trelvo::testsupport::SceneFrame;
using trelvo::testsupport::SlamSceneGenerator;
using trelvo::testsupport::SlamSceneOptions;

TEST(BaselineSlamInitializer, GeneratesTheStereoInitializationConfiguration)
{
    // The two settings run opposite to each other: with the dominant plane as origin, egomotion
    // estimation is written as "false", and without it as "true".
    struct Case {
        bool dominantPlane;
        const char* egomotion;
    };
    for (const Case c : {Case{true, "false"}, Case{false, "true"}}) {
        // A new object for each case, as the default of isDominantPlaneOrigin() is checked before
        // it is switched off.
        BaselineSlamInitializer initializer;
        EXPECT_TRUE(initializer.isDominantPlaneOrigin());
        if (!c.dominantPlane)
            initializer.disableDominantPlaneOrigin();
        initializer.setReturnPoseDuringInitialization(false);
        const std::string text = initializer.generateSensorConfiguration();
        std::unique_ptr<xml::IXml> xml(xml::createXml(false));
        ASSERT_TRUE(xml->loadFromMemory(text.c_str(), static_cast<int>(text.size()), false)) << text;
        const std::string p = "/TrackingData/Sensors/Sensor/Parameters/";
        EXPECT_EQ(xml->getAttribute("/TrackingData/Sensors/Sensor", "Type"), "SLAMInitializationSensorSource");
        EXPECT_EQ(xml->getString("/TrackingData/Sensors/Sensor/SensorID"), "StereoInitialization1");
        EXPECT_EQ(xml->getInt((p + "BaseLineAngleThreshold").c_str()), 6);
        EXPECT_EQ(xml->getString((p + "UseEgomotionEstimation").c_str()), c.egomotion);
        EXPECT_EQ(xml->getString((p + "FeatureOrientationAssignment").c_str()), "gravity");
        EXPECT_EQ(xml->getInt((p + "NumExtensibleFeatures").c_str()), 500);
        EXPECT_EQ(xml->getString((p + "DrawFeatures").c_str()), "false");
        EXPECT_EQ(xml->getString((p + "ReturnPoseDuringInitialization").c_str()), "false");
        EXPECT_EQ(xml->getString((p + "MapName").c_str()), "slam.raw");
        EXPECT_EQ(xml->getString("/TrackingData/Sensors/Sensor/SensorCOS/SensorCosID"), "Map3D");

        // The private sensor is set up from it on the first frame, writing no files.
        Frame empty;
        // The frame carries no picture, so no map can come of it, yet the call must still create
        // the sensor. The false result here means "not done" and leaves the initializer usable,
        // unlike a sensor error.
        std::vector<InitialKeyframe> keyframes;
        std::vector<InitialMapPoint> points;
        EXPECT_FALSE(initializer.initialize(3, &empty, keyframes, points));
        ASSERT_NE(initializer.sensor(), nullptr);
        EXPECT_FALSE(initializer.sensor()->writeMapAndXMLConfig);
        EXPECT_FLOAT_EQ(initializer.sensor()->baseLineAngleThreshold, 6.f);
        EXPECT_EQ(initializer.sensor()->dominantPlaneAlignment, c.dominantPlane);
        EXPECT_EQ(initializer.sensor()->numExtensibleFeatures, 500);
        // The configuration text "gravity" arrives in the sensor as the value 2.
        EXPECT_EQ(initializer.sensor()->featureOrientationAssignment, 2);
        EXPECT_TRUE(initializer.isUsable());
    }
}

// Feeds a shared 40-frame sweep to an initializer that belongs to the single test. The tests just
// read the shared frames, so their order does not matter.
class BaselineOnRenderedSweep : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        SlamSceneOptions options;
        options.frames = 40;
        scene = new SlamSceneGenerator(options);
        frames = new std::vector<graphics::Image>();
        if (!scene->ready())
            return;
        // A frame that fails to render is taken out again, which would shift the later ones to
        // wrong indices. The size check in SetUp() stops the tests in that case.
        for (int k = 0; k < options.frames; ++k) {
            frames->emplace_back();
            if (!scene->renderFrame(k, frames->back()))
                frames->pop_back();
        }
    }
    static void TearDownTestSuite()
    {
        delete frames;
        delete scene;
    }
    // Problems of the shared setup are reported here, so that each test fails with the scene's own
    // message instead of working on absent frames.
    void SetUp() override
    {
        ASSERT_TRUE(scene->ready()) << scene->error();
        ASSERT_EQ(frames->size(), 40u);
        initializer.setCamera(scene->camera());
        initializer.setReturnPoseDuringInitialization(false);
    }

    // Feeds the sweep from frame 0; the frame the map was done at, or -1.
    int run()
    {
        // Frame number 100 + k and time 1 + k let a test trace a keyframe back to its place in the
        // sweep. On success the map is left in keyframes and points.
        for (int k = 0; k < 40; ++k) {
            SceneFrame f((*frames)[static_cast<size_t>(k)], 1.0 + k);
            if (initializer.initialize(100 + k, &f.frame, keyframes, points))
                return k;
        }
        return -1;
    }

    // True points in the first camera's frame for the map's points (ray cast
    // through the first keyframe's observations).
    bool truthInFirstCamera(Eigen::Matrix3Xd& estimated, Eigen::Matrix3Xd& truth, std::vector<bool>* ground = nullptr)
    {
        // The rays start from the true pose of sweep frame 0, so the result is meaningful only if
        // the first keyframe is that frame.
        float pose[16];
        scene->pathPose(0, pose);
        const auto& obs = keyframes[0].observations;
        estimated.resize(3, static_cast<Eigen::Index>(obs.size()));
        truth.resize(3, static_cast<Eigen::Index>(obs.size()));
        Eigen::Index n = 0;
        for (size_t i = 0; i < obs.size(); ++i) {
            float world[3], depth;
            // Rays that hit nothing are skipped. n counts the kept pairs, so column n of both
            // matrices belongs to the same point.
            if (!scene->castRay(pose, obs[i].position[0], obs[i].position[1], world, &depth))
                continue;
            // pointId is used directly as an index, which requires that ids equal positions in
            // points; the calling test asserts this first.
            const InitialMapPoint& p = points[static_cast<size_t>(obs[i].pointId)];
            estimated.col(n) = Eigen::Vector3d(p.position[0], p.position[1], p.position[2]);
            // The scene's pose is stored row by row, with the translation in elements 3, 7 and 11.
            // Keyframe poses differ: theirs is in elements 12 to 14.
            for (int r = 0; r < 3; ++r)
                truth(r, n) = pose[4 * r] * world[0] + pose[4 * r + 1] * world[1] + pose[4 * r + 2] * world[2] +
                              pose[4 * r + 3];
            if (ground)
                ground->push_back(scene->onGround(world));
            ++n;
        }
        // The conservative form keeps the columns already filled; a plain resize could discard
        // them.
        estimated.conservativeResize(3, n);
        truth.conservativeResize(3, n);
        return n > 0;
    }

    // Owned by the suite: created in SetUpTestSuite() and deleted in TearDownTestSuite(). The
    // members below are new for each test, since gtest constructs the fixture anew.
    static SlamSceneGenerator* scene;
    static std::vector<graphics::Image>* frames;
    BaselineSlamInitializer initializer;
    std::vector<InitialKeyframe> keyframes;
    std::vector<InitialMapPoint> points;
};

SlamSceneGenerator* BaselineOnRenderedSweep::scene = nullptr;
std::vector<graphics::Image>* BaselineOnRenderedSweep::frames = nullptr;

TEST_F(BaselineOnRenderedSweep, FirstCameraOriginMapMatchesTheSceneUpToASimilarity)
{
    initializer.disableDominantPlaneOrigin();
    const int done = run();
    // This rejects both -1, no map at all, and 0, since a map needs a second view.
    ASSERT_GE(done, 1);
    ASSERT_EQ(keyframes.size(), 2u);
    EXPECT_EQ(keyframes[0].frameNumber, 100);
    EXPECT_EQ(keyframes[1].frameNumber, 100 + done);
    EXPECT_DOUBLE_EQ(keyframes[0].timestamp, 1.0);
    EXPECT_DOUBLE_EQ(keyframes[1].timestamp, 1.0 + done);
    // The first keyframe is the world origin.
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(keyframes[0].pose[i], (i % 5 == 0) ? 1.f : 0.f, 1e-6f);
    ASSERT_TRUE(keyframes[0].image && keyframes[1].image);
    EXPECT_EQ(keyframes[0].image->width, 640);
    ASSERT_GT(points.size(), 80u);
    for (size_t i = 0; i < points.size(); ++i)
        ASSERT_EQ(points[i].id, static_cast<int>(i));
    ASSERT_EQ(keyframes[0].observations.size(), points.size());
    ASSERT_EQ(keyframes[1].observations.size(), points.size());

    Eigen::Matrix3Xd estimated, truth;
    ASSERT_TRUE(truthInFirstCamera(estimated, truth));
    // With scaling switched on, umeyama gives the least-squares rotation, translation and scale
    // that take the estimate onto the truth. What remains afterwards is error in shape, not the
    // free choice of scale.
    const Eigen::Matrix4d S = Eigen::umeyama(estimated, truth, true);
    const Eigen::Matrix3Xd aligned = (S.topLeftCorner<3, 3>() * estimated).colwise() + S.topRightCorner<3, 1>();
    const double meanDepth = truth.row(2).cwiseAbs().mean();
    std::vector<double> errors;
    for (Eigen::Index i = 0; i < aligned.cols(); ++i)
        errors.push_back((aligned.col(i) - truth.col(i)).norm());
    std::sort(errors.begin(), errors.end());
    // For 100 points these are the sorted errors 50 and 90. Limits on them tolerate a few badly
    // triangulated points that would spoil a maximum.
    const double median = errors[errors.size() / 2];
    const double p90 = errors[errors.size() * 9 / 10];
    EXPECT_LT(median, 0.01 * meanDepth) << median << " mm at " << meanDepth;
    EXPECT_LT(p90, 0.03 * meanDepth) << p90 << " mm at " << meanDepth;

    // Later calls return the same map.
    std::vector<InitialKeyframe> again;
    std::vector<InitialMapPoint> againPoints;
    // A late frame with a new number and time must not alter the finished map, so the second
    // keyframe keeps its old number and the coordinates compare exactly equal.
    SceneFrame f((*frames)[39], 99.0);
    ASSERT_TRUE(initializer.initialize(999, &f.frame, again, againPoints));
    ASSERT_EQ(againPoints.size(), points.size());
    EXPECT_EQ(again[1].frameNumber, keyframes[1].frameNumber);
    EXPECT_EQ(againPoints[5].position[0], points[5].position[0]);
}

TEST(BaselineSlamInitializer, DominantPlaneOriginPutsARenderedFloorAtZero)
{
    SlamSceneOptions options;
    options.frames = 40;
    // Without boxes the floor is the only surface, so the height of any map point above zero is an
    // error.
    options.boxes.clear();
    SlamSceneGenerator floor(options);
    ASSERT_TRUE(floor.ready()) << floor.error();
    BaselineSlamInitializer initializer;
    initializer.setCamera(floor.camera());
    initializer.setReturnPoseDuringInitialization(false);
    std::vector<InitialKeyframe> keyframes;
    std::vector<InitialMapPoint> points;
    bool done = false;
    for (int k = 0; k < 40 && !done; ++k) {
        graphics::Image grey;
        ASSERT_TRUE(floor.renderFrame(k, grey));
        SceneFrame f(grey, 1.0 + k);
        done = initializer.initialize(k, &f.frame, keyframes, points);
    }
    ASSERT_TRUE(done);
    ASSERT_GT(points.size(), 80u);
    // Lengths in the map's own scale: the first camera's mean distance to the points.
    const float* P = keyframes[0].pose;
    // The camera centre is -R^T t. The pose is stored column by column, so P[0] to P[2] is the
    // first column of R and P[12] to P[14] is t.
    const Eigen::Vector3d centre(-(P[0] * P[12] + P[1] * P[13] + P[2] * P[14]),
                                 -(P[4] * P[12] + P[5] * P[13] + P[6] * P[14]),
                                 -(P[8] * P[12] + P[9] * P[13] + P[10] * P[14]));
    // The map has no known unit, so heights are judged as a fraction of this mean distance.
    double distance = 0;
    std::vector<double> heights;
    for (const InitialMapPoint& p : points) {
        distance += (Eigen::Vector3d(p.position[0], p.position[1], p.position[2]) - centre).norm();
        heights.push_back(std::fabs(p.position[2]));
    }
    distance /= static_cast<double>(points.size());
    std::sort(heights.begin(), heights.end());
    // Two-view triangulation scatters single points; the floor itself is flat.
    const double median = heights[heights.size() / 2], p90 = heights[heights.size() * 9 / 10];
    EXPECT_LT(median, 0.01 * distance) << median << " at " << distance;
    EXPECT_LT(p90, 0.02 * distance) << p90 << " at " << distance;
    EXPECT_LT(heights.back(), 0.05 * distance) << heights.back() << " at " << distance;
    // Seen from above: the true camera height over the true camera distance.
    const double height = options.startCenter[2];
    const double trueDistance = std::sqrt(height * height + 250.0 * 250.0);
    // A ratio of lengths does not depend on the map's scale. The sign of centre.z() counts too, so
    // the camera has to come out on the right side of the plane.
    EXPECT_NEAR(centre.z() / distance, height / trueDistance, 0.1);
}

TEST_F(BaselineOnRenderedSweep, AnErrorOfThePrivateSensorMakesItUnusableForGood)
{
    // One good frame first, so that the sensor exists and has keypoints to lose.
    SceneFrame start((*frames)[0], 1.0);
    EXPECT_FALSE(initializer.initialize(1, &start.frame, keyframes, points));
    SLAMInitializationSensor* sensor = initializer.sensor();
    ASSERT_NE(sensor, nullptr);
    // A blank picture loses every keypoint.
    graphics::Image blank((*frames)[0].getWidth(), (*frames)[0].getHeight(), common::ECF_GRAY8);
    // Filled row by row because the stride may exceed the width.
    for (int y = 0; y < blank.getHeight(); ++y)
        std::fill_n(blank.getData() + y * blank.getStride(), blank.getWidth(), static_cast<unsigned char>(90));
    SceneFrame lost(blank, 2.0);
    EXPECT_FALSE(initializer.initialize(2, &lost.frame, keyframes, points));
    EXPECT_EQ(sensor->sensorCommand("requestErrorStatus", ""), "Error");
    EXPECT_FALSE(initializer.isUsable());
    // Good frames change nothing now.
    for (int k = 0; k < 40; ++k) {
        SceneFrame f((*frames)[static_cast<size_t>(k)], 3.0 + k);
        EXPECT_FALSE(initializer.initialize(3 + k, &f.frame, keyframes, points));
    }
    EXPECT_FALSE(initializer.isUsable());
    // The same pointer shows that the failed sensor was not replaced by a new one.
    EXPECT_EQ(initializer.sensor(), sensor);
}

TEST_F(BaselineOnRenderedSweep, ProvisionalPosesWhileInitialising)
{
    initializer.setReturnPoseDuringInitialization(true);
    initializer.disableDominantPlaneOrigin();
    int provisional = 0;
    for (int k = 0; k < 40; ++k) {
        SceneFrame f((*frames)[static_cast<size_t>(k)], 1.0 + k);
        // Cleared before each call, so a filled vector must come from this frame and not from an
        // earlier one.
        keyframes.clear();
        if (initializer.initialize(k, &f.frame, keyframes, points))
            break;
        // A provisional result is a single keyframe with a pose but no observations, and
        // initialize() still returns false. A finished map returns true instead.
        if (!keyframes.empty()) {
            ASSERT_EQ(keyframes.size(), 1u);
            EXPECT_EQ(keyframes[0].frameNumber, k);
            EXPECT_TRUE(keyframes[0].observations.empty());
            ++provisional;
        }
    }
    // Without this the test would also pass if no provisional pose ever appeared.
    EXPECT_GT(provisional, 0);
}

}  // namespace
}  // namespace tracking
}  // namespace trelvo
