#include "TrackingManagerTestSupport.h"

#include "Common/Images/Image.h"
#include "Common/Camera/MobileCamera.h"
#include "Common/Camera/PoseHelpers.h"
#include "Tracking/Framework/TrackingManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace trelvo {
namespace tracking {
namespace {

using namespace testing_support;

typedef ManagerTest TrackingManagerFrameTest;

const std::string TWO_DUMMY_COS = dummyCos("First", 1, 2, 3) + dummyCos("Second", 0, 0, 50);

std::string connections(const std::string& cosElements)
{
    return "<Connections>" + cosElements + "</Connections>";
}

void expectTranslation(const TrackingValues& v, float x, float y, float z)
{
    EXPECT_NEAR(v.translation.x, x, 1e-4f);
    EXPECT_NEAR(v.translation.y, y, 1e-4f);
    EXPECT_NEAR(v.translation.z, z, 1e-4f);
}

TEST_F(TrackingManagerFrameTest, DummyPosesBecomeTrackingValues)
{
    const std::string offset =
        "<COSOffset><TranslationOffset><X>0</X><Y>0</Y><Z>10</Z></TranslationOffset>"
        "<RotationOffset><X>0</X><Y>0</Y><Z>0</Z><W>1</W></RotationOffset></COSOffset>";
    struct Case {
        const char* label;
        std::string connections;
        std::vector<std::string> names;
        std::vector<Vector3d> translations;
    };
    const Case cases[] = {
        {"with connections",
         connections(cosElement("Left", sourceElement("First")) + cosElement("Right", sourceElement("Second"))),
         {"Left", "Right"},
         {Vector3d(1, 2, 3), Vector3d(0, 0, 50)}},
        {"with an offset", connections(cosElement("Shifted", sourceElement("First", offset))), {"Shifted"},
         {Vector3d(1, 2, 13)}},
        // Automatic coordinate systems carry no name of their own.
        {"without connections", "", {"", ""}, {Vector3d(1, 2, 3), Vector3d(0, 0, 50)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TrackingManager manager;
        ASSERT_TRUE(manager.setTrackingConfiguration(dummyConfiguration(TWO_DUMMY_COS, c.connections).c_str()));
        for (int frameNumber = 1; frameNumber <= 2; ++frameNumber) {
            TimedFrame timed(10.5 * frameNumber);
            manager.processFrame(&timed.frame);
            const std::map<int32_t, TrackingValues>& values = timed.frame.getTrackingValues();
            ASSERT_EQ(values.size(), c.names.size());
            for (size_t i = 0; i < c.names.size(); ++i) {
                const int id = static_cast<int>(i) + 1;
                const TrackingValues& v = values.at(id);
                EXPECT_EQ(v.coordinateSystemID, id);
                EXPECT_EQ(v.state, frameNumber == 1 ? ETS_FOUND : ETS_TRACKING);
                EXPECT_FLOAT_EQ(v.quality, 1.0f);
                EXPECT_STREQ(v.cosName.c_str(), c.names[i].c_str());
                EXPECT_STREQ(v.sensor.c_str(), "DummySensorSource");
                EXPECT_DOUBLE_EQ(v.timestampInSeconds, 10.5 * frameNumber);
                EXPECT_GE(v.trackingTimeMs, 0.0);
                expectTranslation(v, c.translations[i].x, c.translations[i].y, c.translations[i].z);
                const Vector4d q = v.rotation.getQuaternion();
                EXPECT_NEAR(std::fabs(q.w), 1.0f, 1e-5f);
                // The manager's own copy is the same.
                EXPECT_FLOAT_EQ(manager.getTrackingValues(id).translation.z, v.translation.z);
            }
        }
        EXPECT_TRUE(manager.isTracking());
        EXPECT_EQ(manager.getNumberOfValidCoordinateSystems(), static_cast<int>(c.names.size()));
    }
}

TEST_F(TrackingManagerFrameTest, NoSensorGivesAnEmptyMap)
{
    TrackingManager manager;
    TimedFrame timed(1.0);
    timed.frame.getTrackingValues()[3] = TrackingValues();
    manager.processFrame(&timed.frame);
    EXPECT_TRUE(timed.frame.getTrackingValues().empty());
    EXPECT_FALSE(manager.isTracking());
    EXPECT_EQ(manager.getSensorType(), 0);
    EXPECT_EQ(manager.getSensorTypeName(), "");
    EXPECT_EQ(manager.getNumberOfValidCoordinateSystems(), 0);
    EXPECT_EQ(manager.getNumberOfDefinedCoordinateSystems(), 0);
    EXPECT_EQ(manager.getRequiredSensors(), 0);
    EXPECT_EQ(manager.getTrackingValues(1).coordinateSystemID, TrackingValues().coordinateSystemID);
    manager.processFrame(nullptr);
}

TEST_F(TrackingManagerFrameTest, ProbeQualitiesNamesAndUntrackedSources)
{
    probe().tracked = {2};
    probe().qualities = {{2, 0.3f}};
    probe().autoNames = {{2, "Auto2"}};

    TrackingManager manager;
    ASSERT_TRUE(manager.setTrackingConfiguration(probeConfiguration(2).c_str()));
    EXPECT_EQ(manager.copyTrackingValues().size(), 2u);

    TimedFrame timed(3.0);
    manager.processFrame(&timed.frame);
    // Both coordinate systems appear, also the one without a pose.
    const std::map<int32_t, TrackingValues>& values = timed.frame.getTrackingValues();
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values.at(1).state, ETS_NOT_TRACKING);
    const TrackingValues& v = values.at(2);
    EXPECT_FLOAT_EQ(v.quality, 0.3f);
    EXPECT_STREQ(v.cosName.c_str(), "Auto2");
    EXPECT_STREQ(v.additionalValues.c_str(), "extra2");
    EXPECT_DOUBLE_EQ(v.llaCoordinate.latitude, 48.0);
    expectTranslation(v, 0, 0, 200);
    EXPECT_EQ(manager.getCoordinateSystemName(1), "");
    EXPECT_EQ(manager.getCoordinateSystemName(2), "Auto2");
    EXPECT_EQ(manager.getCoordinateSystemID("Auto2"), 2);
    EXPECT_EQ(manager.getNumberOfDefinedCoordinateSystems(), 2);

    // A source whose sensor COS has no pose: quality 0, no pose, location or extras.
    probe().tracked.clear();
    TimedFrame lost(4.0);
    manager.processFrame(&lost.frame);
    const TrackingValues& l = lost.frame.getTrackingValues().at(2);
    EXPECT_EQ(l.state, ETS_LOST);
    EXPECT_FLOAT_EQ(l.quality, 0.0f);
    expectTranslation(l, 0, 0, 0);
    EXPECT_STREQ(l.additionalValues.c_str(), "");
    EXPECT_DOUBLE_EQ(l.llaCoordinate.latitude, 0.0);
    EXPECT_STREQ(l.cosName.c_str(), "Auto2");
    EXPECT_STREQ(l.sensor.c_str(), "RGBFaceAlignmentSensor");
    EXPECT_FALSE(manager.isTracking());
}

TEST_F(TrackingManagerFrameTest, MismatchedSensorCosIdOnlyWarns)
{
    probe().tracked = {1};
    TrackingManager manager;
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(manager.setTrackingConfiguration(
        probeConfiguration(1, connections(cosElement("C", sourceElement("p1")))).c_str()));
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("Warning: \nParsing error: <SensorCosID>: p1 is referenced in the <Connections>, but not "
                          "defined in <Sensors>\n"),
              std::string::npos)
        << errors;
    TimedFrame timed(1.0);
    manager.processFrame(&timed.frame);
    EXPECT_EQ(timed.frame.getTrackingValues().at(1).state, ETS_NOT_TRACKING);
}

TEST_F(TrackingManagerFrameTest, IsTrackingFollowsTheSensorType)
{
    struct Case {
        int type;
        bool trackedPose;
        bool expected;
    };
    const Case cases[] = {
        {7, false, true},  {16, false, true}, {18, false, true}, {22, false, true}, {4, true, false},
        {5, true, false},  {6, true, false},  {9, true, false},  {10, true, false}, {28, true, true},
        {28, false, false}, {1, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        probe().reportedType = c.type;
        probe().tracked.clear();
        if (c.trackedPose)
            probe().tracked.insert(1);
        TrackingManager manager;
        ASSERT_TRUE(manager.setTrackingConfiguration(probeConfiguration(1).c_str()));
        EXPECT_EQ(manager.getSensorType(), c.type);
        if (c.type == 7 || c.type == 16 || c.type == 18 || c.type == 22) {
            EXPECT_TRUE(manager.isTracking()) << "before any frame";
        }
        TimedFrame timed(1.0);
        manager.processFrame(&timed.frame);
        EXPECT_EQ(manager.isTracking(), c.expected);
    }
}

TEST_F(TrackingManagerFrameTest, GpuSensorWithoutContextSkipsTheFrame)
{
    probe().requiresGPU = true;
    probe().tracked = {1};
    TrackingManager manager;
    ASSERT_TRUE(manager.setTrackingConfiguration(probeConfiguration(1).c_str()));
    TimedFrame timed(1.0);
    timed.frame.getTrackingValues()[5] = TrackingValues();
    ::testing::internal::CaptureStderr();
    manager.processFrame(&timed.frame);
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(errors, "ERROR: This sensor requires a GPU context, but none exists. Is background processing enabled?\n");
    EXPECT_EQ(probe().framesProcessed, 0);
    ASSERT_EQ(timed.frame.getTrackingValues().size(), 1u);
    EXPECT_EQ(timed.frame.getTrackingValues().count(5), 1u);
}

TEST_F(TrackingManagerFrameTest, RelationsBetweenCoordinateSystems)
{
    TrackingManager manager;
    const std::string xml = dummyConfiguration(
        dummyCos("A", 1, 2, 3) + dummyCos("B", 0, 0, 50) + dummyCos("Never", 0, 0, 1),
        connections(cosElement("A", sourceElement("A")) + cosElement("B", sourceElement("B")) +
                    cosElement("N", sourceElement("Missing"))));
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(manager.setTrackingConfiguration(xml.c_str()));
    ::testing::internal::GetCapturedStderr();
    TimedFrame timed(1.0);
    manager.processFrame(&timed.frame);

    struct Case {
        int a;
        int b;
        bool result;
        float t[3];
    };
    const Case cases[] = {
        {1, 1, true, {0, 0, 0}},   {1, 2, true, {1, 2, -47}}, {2, 1, true, {-1, -2, 47}},
        {1, 3, false, {0, 0, 0}},  {3, 1, false, {0, 0, 0}},  {0, 1, false, {0, 0, 0}},
        {1, 9, false, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.a << " in " << c.b);
        math::FMatrix relation(4, 4);
        ASSERT_EQ(manager.getCosRelation(c.a, c.b, relation), c.result);
        if (!c.result)
            continue;
        for (int r = 0; r < 3; ++r) {
            EXPECT_NEAR(relation(r, 3), c.t[r], 1e-4f);
            for (int col = 0; col < 3; ++col)
                EXPECT_NEAR(relation(r, col), r == col ? 1.0f : 0.0f, 1e-5f);
        }
    }

    math::FMatrix pose(4, 4);
    std::string additional = "unchanged";
    EXPECT_TRUE(manager.getCosPose(2, pose, additional));
    EXPECT_FLOAT_EQ(pose(2, 3), 50.0f);
    EXPECT_FALSE(manager.getCosPose(3, pose, additional));
    additional = "unchanged";
    EXPECT_FALSE(manager.getCosPose(0, pose, additional));
    EXPECT_FALSE(manager.getCosPose(4, pose, additional));
    EXPECT_EQ(additional, "unchanged");
    EXPECT_EQ(manager.getNumberOfValidCoordinateSystems(), 2);
}

TEST_F(TrackingManagerFrameTest, CosOffsetsOnSingleAndFusedSources)
{
    TrackingManager manager;
    const std::string xml = dummyConfiguration(
        TWO_DUMMY_COS, connections(cosElement("One", sourceElement("First")) +
                                   cosElement("Both", sourceElement("First") + sourceElement("Second"))));
    ASSERT_TRUE(manager.setTrackingConfiguration(xml.c_str()));

    const std::string missing = "ERROR: \nWarning cos offset can not be applied to this cos. It does not exist.\n";
    const std::string fused = "ERROR: Warning setCosOffset was not successfully applied.Offset can not be applied "
                              "to fused poses from different <SensorSource>s\n";
    TrackingValues offset(0, 0, 5, 0, 0, 0, 1, 1, 0, "");
    struct Case {
        int index;
        const char* expectedLog;
    };
    const Case setCases[] = {{0, missing.c_str()}, {3, missing.c_str()}, {2, fused.c_str()}, {1, ""}};
    for (const Case& c : setCases) {
        SCOPED_TRACE(c.index);
        ::testing::internal::CaptureStderr();
        manager.setCosOffset(c.index, offset);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.expectedLog);
    }

    ::testing::internal::CaptureStderr();
    const TrackingValues single = manager.getCosOffset(1);
    const TrackingValues both = manager.getCosOffset(2);
    const TrackingValues none = manager.getCosOffset(5);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), missing);
    EXPECT_EQ(single.coordinateSystemID, 1);
    expectTranslation(single, 0, 0, 5);
    EXPECT_EQ(both.coordinateSystemID, 2);
    expectTranslation(both, 0, 0, 0);
    EXPECT_EQ(none.coordinateSystemID, TrackingValues().coordinateSystemID);

    // From the next frame on the offset applies.
    TimedFrame timed(1.0);
    manager.processFrame(&timed.frame);
    expectTranslation(timed.frame.getTrackingValues().at(1), 1, 2, 8);
}

TEST_F(TrackingManagerFrameTest, RenderingImageSizeAdaptsTheCamera)
{
    TrackingManager manager;
    ASSERT_TRUE(manager.setTrackingConfiguration(probeConfiguration(1).c_str()));
    ASSERT_EQ(probe().cameraWidths, std::vector<unsigned>({320}));

    struct Case {
        int width;  // 0: no rendering image
        std::vector<unsigned> widths;
    };
    const Case cases[] = {
        {0, {320}}, {320, {320}}, {640, {320, 640}}, {640, {320, 640}}, {1280, {320, 640, 1280}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        TimedFrame timed(1.0);
        if (c.width > 0)
            timed.frame.setRenderingImage(new graphics::Image(c.width, c.width * 3 / 4, common::ECF_R8G8B8));
        manager.processFrame(&timed.frame);
        EXPECT_EQ(probe().cameraWidths, c.widths);
        timed.frame.release();
    }
    MobileCamera camera;
    camera.setDefault();
    manager.setCamera(camera);
    EXPECT_EQ(probe().cameraWidths.back(), 320u);
}

TEST_F(TrackingManagerFrameTest, QueriesAndCommandsWhileFramesRun)
{
    TrackingManager manager;
    ASSERT_TRUE(manager.setTrackingConfiguration(dummyConfiguration(TWO_DUMMY_COS).c_str()));
    std::atomic<bool> done(false);
    std::thread frames([&]() {
        for (int i = 1; i <= 300; ++i) {
            TimedFrame timed(i * 0.033);
            manager.processFrame(&timed.frame);
            if (i % 50 == 0) {
                manager.sensorCommand("translateWorldByIndex", "0 0 1 1");
            }
            if (i == 150) {
                ASSERT_TRUE(manager.setTrackingConfiguration(dummyConfiguration(TWO_DUMMY_COS).c_str()));
            }
        }
        done = true;
    });
    int reads = 0;
    while (!done || reads < 100) {
        const TrackingValues v = manager.getTrackingValues(2);
        EXPECT_TRUE(v.coordinateSystemID == 2 || v.coordinateSystemID == TrackingValues().coordinateSystemID);
        EXPECT_LE(manager.copyTrackingValues().size(), 2u);
        manager.isTracking();
        manager.getCoordinateSystemName(1);
        math::FMatrix relation(4, 4);
        manager.getCosRelation(1, 2, relation);
        ++reads;
    }
    frames.join();
    TimedFrame last(20.0);
    manager.processFrame(&last.frame);
    // The reload at frame 150 restored z = 50; three moves of 1 along z followed.
    expectTranslation(last.frame.getTrackingValues().at(2), 0, 0, 53);
}

}  // namespace
}  // namespace tracking
}  // namespace trelvo
