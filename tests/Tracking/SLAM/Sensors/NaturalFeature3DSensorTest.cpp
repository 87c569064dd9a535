#include "Tracking/SLAM/Sensors/NaturalFeature3DSensor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "Common/Files/FileReader.h"
#include "Common/Files/FileSystem.h"
#include "Common/Images/ImagePyramid.h"
#include "Common/Xml/Xml.h"
#include "Tracking/Features/FeatureExtractor.h"
#include "Tracking/Features/FeatureMapFile.h"
#include "tests/support/SlamSceneGenerator.h"

namespace trelvo {
namespace tracking {
namespace {

using testsupport::SceneFrame;

std::string scratchFolder()
{
    char folder[] = "/tmp/trelvo-nf3d-XXXXXX";
    return mkdtemp(folder) ? std::string(folder) : std::string("/tmp");
}

size_t poseCount(NaturalFeature3DSensor& sensor)
{
    std::map<int, math::FMatrix> poses;
    sensor.getPoses(poses);
    return poses.size();
}

// Stands for a frame in which the map was tracked.
class SeededSensor : public NaturalFeature3DSensor {
public:
    void seedPose()
    {
        poses[1] = math::FMatrix(4, 4);
        qualities[1] = 1.0f;
    }
};

class NaturalFeature3DSensorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = scratchFolder();
        UniqueFeatureContainer<Feature3D> map(3, 10);
        for (int i = 0; i < 2; ++i) {
            auto f = map.add();
            f->second.x = static_cast<float>(i);
            f->second.y = 2.0f;
            f->second.z = -1.0f;
        }
        ASSERT_TRUE(saveFeatureMap3D(map, createSimpleFileWriter(Path::fromUTF8((folder + "/a.f3b").c_str()))));
        // A header of a version-9 map (another descriptor kind).
        const int32_t header[2] = {kFeatureMap3DMagic, 9};
        std::ofstream(folder + "/other.f3b", std::ios::binary)
            .write(reinterpret_cast<const char*>(header), sizeof(header));
    }
    void TearDown() override { common::removeDirectory(Path::fromUTF8(folder.c_str())); }

    static std::string cos(const std::string& name, const std::string& map, const std::string& extra = "")
    {
        return "<SensorCOS><SensorCosID>" + name + "</SensorCosID><Parameters><Map>" + map + "</Map>" + extra +
               "</Parameters></SensorCOS>";
    }

    bool configure(NaturalFeature3DSensor& sensor, const std::string& parameters, const std::string& coses)
    {
        std::unique_ptr<xml::IXml> xml(xml::createXml(true));
        const std::string text = "<Sensor Type=\"FeatureBased3DSensorSource\" Subtype=\"ML3D\"><SensorID>S</SensorID>"
                                 "<Parameters>" +
                                 parameters + "</Parameters>" + coses + "</Sensor>";
        EXPECT_TRUE(xml->loadFromMemory(text.c_str(), static_cast<int>(text.size()), true));
        const bool ok = sensor.readConfiguration(*xml, "/Sensor", Path::fromUTF8(folder.c_str()));
        sensor.setCamera(MobileCamera(600.0f, 600.0f, 160.0f, 120.0f, 320, 240));
        return ok;
    }

    static void blankFrame(NaturalFeature3DSensor& sensor, double timestamp, bool gravity = false)
    {
        graphics::Image grey(320, 240, common::ECF_GRAY8);
        grey.fill(128);
        SceneFrame f(grey, timestamp);
        if (gravity) {
            f.frame.sensorValues.gravity = Vector3d(0, -1, 0);
            f.frame.sensorValues.gravityTimestamp = timestamp;
        }
        sensor.processFrame(&f.frame);
    }

    std::string folder;
};

TEST_F(NaturalFeature3DSensorTest, ConfigurationsWithoutAndWithMaps)
{
    NaturalFeature3DSensor none;
    EXPECT_TRUE(configure(none, "", ""));
    EXPECT_EQ(none.getDescriptorType(), 3u);
    EXPECT_TRUE(none.getTargets().empty());
    ASSERT_NE(none.getTracker(), nullptr);
    blankFrame(none, 1.0);
    EXPECT_EQ(none.getRequiredSensors(), 10);
    EXPECT_EQ(none.getSensorType(), 15);

    NaturalFeature3DSensor two;
    ASSERT_TRUE(configure(two, "<MaxObjectsToDetectPerFrame>3</MaxObjectsToDetectPerFrame>",
                          cos("First", "a.f3b") +
                              cos("Second", "a.f3b",
                                  "<MinMatches>7</MinMatches><NumExtensibleFeatures>3</NumExtensibleFeatures>"
                                  "<GravityVector><X>0</X><Y>-1</Y><Z>0</Z></GravityVector>")));
    ASSERT_EQ(two.getTargets().size(), 2u);
    EXPECT_EQ(two.getMaxObjectsToDetectPerFrame(), 3);
    const auto& first = *two.getTargets()[0];
    const auto& second = *two.getTargets()[1];
    EXPECT_EQ(first.cosId, 1u);
    EXPECT_EQ(second.cosId, 2u);
    EXPECT_EQ(first.minMatches, 15);
    EXPECT_EQ(second.minMatches, 7);
    EXPECT_EQ(first.navigationTracker->getFeatureContainer().size(), 2);
    EXPECT_EQ(first.navigationTracker->getFeatureContainer().capacity, 502);
    EXPECT_EQ(second.navigationTracker->getFeatureContainer().capacity, 5);
    EXPECT_EQ(first.navigationTracker->getInlierThreshold(), 9.0f);
    EXPECT_EQ(first.navigationTracker->getMinTriangulationAngle(), 6.0f);
    EXPECT_FALSE(first.hasGravity);
    EXPECT_TRUE(second.hasGravity);
    EXPECT_NEAR(second.gravityCosine, 0.9396926f, 1e-6f);
    EXPECT_EQ(first.extensionMethod, NaturalFeature3DSensor::EXTEND_NO_MESH);
    EXPECT_EQ(two.getCoordinateSystemName(2), "Second");
    EXPECT_EQ((*two.getAutoConnectionNames())[1], "First");
}

TEST_F(NaturalFeature3DSensorTest, MapsOfDifferentKindsOrMissingMapsFail)
{
    NaturalFeature3DSensor sensor;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(configure(sensor, "", cos("A", "a.f3b") + cos("B", "other.f3b")));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("ERROR: Tracking configuration having 3D maps with different versions cannot be loaded.Make "
                       "sure to recorded all 3D maps with the same version of the Kalvat or SDK\n"),
              std::string::npos)
        << log;
    NaturalFeature3DSensor missing;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(configure(missing, "", cos("A", "nothing.f3b")));
    testing::internal::GetCapturedStderr();
}

TEST_F(NaturalFeature3DSensorTest, UntrackedTargetsAreTriedInTurnAndTheCursorWrapsWhenTheyGetFewer)
{
    NaturalFeature3DSensor sensor;
    ASSERT_TRUE(configure(sensor, "", cos("A", "a.f3b") + cos("B", "a.f3b") + cos("C", "a.f3b")));
    std::vector<uint32_t> tried;
    for (int k = 0; k < 4; ++k) {
        blankFrame(sensor, 1.0 + k);
        ASSERT_EQ(sensor.getSteppedTargets().size(), 1u);
        tried.push_back(sensor.getSteppedTargets()[0]);
    }
    EXPECT_EQ(tried, (std::vector<uint32_t>{2, 3, 1, 2}));
    blankFrame(sensor, 5.0);
    EXPECT_EQ(sensor.getDetectionCursor(), 2u);
    // Two untracked targets left: the cursor passes their count and wraps.
    EXPECT_EQ(sensor.sensorCommand("unloadCOS", "1"), "1");
    blankFrame(sensor, 6.0);
    EXPECT_EQ(sensor.getDetectionCursor(), 0u);
    ASSERT_EQ(sensor.getSteppedTargets().size(), 1u);
    EXPECT_EQ(sensor.getSteppedTargets()[0], sensor.getTargets()[0]->cosId);
    EXPECT_EQ(poseCount(sensor), 0u);
}

TEST_F(NaturalFeature3DSensorTest, CommandsAnswerAsDocumented)
{
    NaturalFeature3DSensor sensor;
    ASSERT_TRUE(configure(sensor, "", cos("A", "a.f3b") + cos("B", "a.f3b") + cos("C", "a.f3b")));
    struct Case {
        const char* command;
        const char* parameter;
        const char* answer;
    } cases[] = {
        {"isDrawingFeatures", "", "false"},  {"drawFeatures", "", ""},         {"isDrawingFeatures", "", "true"},
        {"drawFeatures", "FALSE", ""},       {"isDrawingFeatures", "", "false"}, {"drawFeatures", "no", ""},
        {"isDrawingFeatures", "", "true"},   {"unloadCOS", "2", "2"},        {"unloadCOS", "2", ""},
        {"unloadCOS", "two", ""},            {"unloadCOS", "", ""},          {"setTurboMatcher", "TRUE", ""},
        {"disableTriangulation", "", ""},    {"unknownCommand", "x", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sensor.sensorCommand(c.command, c.parameter), c.answer) << c.command << " " << c.parameter;
    EXPECT_TRUE(sensor.isTurboMatcher());
    EXPECT_FALSE(sensor.isTriangulationEnabled());
    ASSERT_EQ(sensor.getTargets().size(), 2u);
    // The last target took the place of the removed one.
    EXPECT_EQ(sensor.getTargets()[1]->cosId, 3u);
    EXPECT_EQ(sensor.getCoordinateSystemName(2), "");
    EXPECT_EQ(sensor.sensorCommand("setTurboMatcher", "true "), "");
    EXPECT_FALSE(sensor.isTurboMatcher());
    EXPECT_EQ(sensor.sensorCommand("enableTriangulation", ""), "");
    EXPECT_EQ(sensor.getTargets()[0]->navigationTracker->getFeatureContainer().capacity, 100000);
    EXPECT_EQ(sensor.sensorCommand("getNewMapFeatures", ""), "0 2 -1 1 2 -1 ");
    EXPECT_EQ(sensor.sensorCommand("getNewMapFeatures", ""), " ");
    EXPECT_EQ(sensor.sensorCommand("unloadAllCOS", ""), "");
    EXPECT_TRUE(sensor.getTargets().empty());
    EXPECT_EQ(sensor.sensorCommand("getNewMapFeatures", ""), "");
}

TEST_F(NaturalFeature3DSensorTest, TurboMatcherLeavesNoRoomForNewFeaturesAtTheNextConfiguration)
{
    NaturalFeature3DSensor sensor;
    sensor.sensorCommand("setTurboMatcher", "true");
    ASSERT_TRUE(configure(sensor, "", cos("A", "a.f3b")));
    EXPECT_EQ(sensor.getTargets()[0]->navigationTracker->getFeatureContainer().capacity, 2);
}

TEST_F(NaturalFeature3DSensorTest, SaveMapWritesEveryMapAndOneConfigurationThatLoadsThemAll)
{
    NaturalFeature3DSensor sensor;
    ASSERT_TRUE(configure(sensor, "", cos("A", "a.f3b") + cos("B", "a.f3b")));
    const std::string out = folder + "/out";
    ASSERT_TRUE(common::createFolder(Path::fromUTF8(out.c_str()), false));
    EXPECT_EQ(sensor.sensorCommand("saveMap:" + out, ""), "");
    std::unique_ptr<xml::IXml> xml(xml::createXml(true));
    ASSERT_TRUE(xml->loadFromFile(Path::fromUTF8((out + "/TrackingData_ML3D.xml").c_str()), true));
    EXPECT_EQ(xml->getNodeCount("/TrackingData/Sensors/Sensor/SensorCOS"), 2);
    NaturalFeature3DSensor reloaded;
    ASSERT_TRUE(reloaded.readConfiguration(*xml, "/TrackingData/Sensors/Sensor", Path::fromUTF8(out.c_str())));
    ASSERT_EQ(reloaded.getTargets().size(), 2u);
    EXPECT_EQ(reloaded.getTargets()[1]->navigationTracker->getFeatureContainer().size(), 2);
    EXPECT_EQ(reloaded.getCoordinateSystemName(1), "Map3D");
}

TEST_F(NaturalFeature3DSensorTest, GravityModeWithoutGravityWarnsAndReportsNoPose)
{
    SeededSensor sensor;
    ASSERT_TRUE(configure(sensor, "<FeatureOrientationAssignment>gravity</FeatureOrientationAssignment>",
                          cos("A", "a.f3b")));
    blankFrame(sensor, 1.0, true);
    EXPECT_EQ(sensor.getSteppedTargets().size(), 1u);
    sensor.seedPose();
    testing::internal::CaptureStderr();
    blankFrame(sensor, 2.0, false);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log, "Warning: Unable to perform tracking. Device does not provide required gravity information. "
                   "(Loaded 3d map is gravity aligned)\n");
    EXPECT_TRUE(sensor.getSteppedTargets().empty());
    EXPECT_EQ(poseCount(sensor), 0u);
    EXPECT_TRUE(sensor.getQualities()->empty());
}

// A picture of grey blocks lying on the plane z = 0, 500 mm below a camera
// looking straight down, and its map: the picture's features with their
// points on the plane.
struct BlockPicture {
    BlockPicture() : grey(320, 240, common::ECF_GRAY8), pose(4, 4), map(3, 2000)
    {
        std::mt19937 draw(5);
        for (int y = 0; y < 240; ++y) {
            for (int x = 0; x < 320; ++x)
                grey.getData()[y * grey.getStride() + x] = 0;
        }
        for (int by = 0; by < 240; by += 6) {
            for (int bx = 0; bx < 320; bx += 6) {
                const uint8_t value = static_cast<uint8_t>(draw() % 256);
                for (int y = by; y < std::min(by + 6, 240); ++y) {
                    for (int x = bx; x < std::min(bx + 6, 320); ++x)
                        grey.getData()[y * grey.getStride() + x] = value;
                }
            }
        }
        pose.setDiagonal(1.0f);
        pose(2, 3) = -500.0f;
        graphics::ImagePyramid pyramid(320, 240, 4, 1.5f, graphics::ImagePyramid::BUILD_DOWNSCALE);
        pyramid.build(grey);
        FeatureExtractor extractor(3, 0);
        extractor.extractFeaturesPerLevel(pyramid, map, 200, nullptr, 0.6f, 0);
        const MobileCamera camera(600.0f, 600.0f, 160.0f, 120.0f, 320, 240);
        for (auto& entry : map) {
            Eigen::Vector3f p;
            EXPECT_TRUE(pixelToPlane(camera, entry.second.x, entry.second.y, pose, p));
            entry.second.x = p.x();
            entry.second.y = p.y();
            entry.second.z = 0.0f;
        }
    }
    graphics::Image grey;
    math::FMatrix pose;
    UniqueFeatureContainer<Feature3D> map;
};

float largestDifference(const math::FMatrix& a, const math::FMatrix& b, bool translation)
{
    float d = 0.0f;
    for (uint32_t r = 0; r < 3; ++r) {
        for (uint32_t c = 0; c < (translation ? 4u : 3u); ++c) {
            if (translation == (c == 3))
                d = std::max(d, std::fabs(a(r, c) - b(r, c)));
        }
    }
    return d;
}

TEST_F(NaturalFeature3DSensorTest, ReplacingATargetsMapForgetsItsTrackedStateItsPoseAndItsLinks)
{
    SeededSensor sensor;
    ASSERT_TRUE(configure(sensor, "", cos("A", "a.f3b") + cos("B", "a.f3b")));
    NaturalFeature3DSensor::TargetSpecificInformation& target = *sensor.getTargets()[0];
    const FeatureMap3D& old = target.navigationTracker->getFeatureContainer();
    target.tracked = true;
    target.pose(0, 3) = 42.0f;
    Feature2D image(3);
    target.navigationTracker->getCorrespondences().addCorrespondence(image, TrackedFeatureID(), old.begin()->second,
                                                                     old.begin()->first, 1.0f);
    sensor.seedPose();

    const BlockPicture picture;
    sensor.setTargetFeatures(picture.map, 1);
    EXPECT_EQ(target.navigationTracker->getFeatureContainer().size(), picture.map.size());
    EXPECT_FALSE(target.tracked);
    EXPECT_EQ(target.pose(0, 3), 0.0f);
    EXPECT_EQ(target.navigationTracker->getCorrespondences().size(), 0);
    EXPECT_EQ(poseCount(sensor), 0u);
    // The untracked target is detected again, not tracked from the old links.
    blankFrame(sensor, 1.0);
    EXPECT_FALSE(target.tracked);
    EXPECT_EQ(poseCount(sensor), 0u);
}

TEST_F(NaturalFeature3DSensorTest, AStartAtAKnownPoseTracksTheNewMapFromThatFrameOn)
{
    NaturalFeature3DSensor sensor;
    ASSERT_TRUE(configure(sensor, "", cos("A", "a.f3b", "<MinMatches>8</MinMatches>")));
    const BlockPicture picture;
    ASSERT_GT(picture.map.size(), 60);
    sensor.setTargetFeatures(picture.map, 1);
    const NaturalFeature3DSensor::TargetSpecificInformation& target = *sensor.getTargets()[0];

    // No start for a target that does not exist or without a frame.
    SceneFrame first(picture.grey, 1.0);
    EXPECT_FALSE(sensor.startTargetAt(2, picture.pose, &first.frame));
    EXPECT_FALSE(sensor.startTargetAt(1, picture.pose, nullptr));
    EXPECT_FALSE(target.tracked);

    // The tracker had not seen this frame: it follows it first.
    ASSERT_TRUE(sensor.startTargetAt(1, picture.pose, &first.frame));
    EXPECT_TRUE(target.tracked);
    EXPECT_GT(target.navigationTracker->getCorrespondences().size(), picture.map.size() / 2);
    math::FMatrix reported;
    ASSERT_TRUE(sensor.getPose(1, reported));
    EXPECT_EQ((*sensor.getQualities())[1], 1.0f);
    EXPECT_EQ(largestDifference(reported, picture.pose, false), 0.0f);
    EXPECT_EQ(largestDifference(reported, picture.pose, true), 0.0f);

    // The next frames are tracked, at the same pose.
    for (int k = 2; k <= 3; ++k) {
        SceneFrame next(picture.grey, double(k));
        sensor.processFrame(&next.frame);
        ASSERT_TRUE(sensor.getPose(1, reported)) << k;
        EXPECT_LT(largestDifference(reported, picture.pose, false), 0.002f) << k;
        EXPECT_LT(largestDifference(reported, picture.pose, true), 0.5f) << k;
    }
}

}  // namespace
}  // namespace tracking
}  // namespace trelvo
