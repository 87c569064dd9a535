#include "Tracking/SLAM/Sensors/NaturalFeature3DSensor.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "Common/Files/FileReader.h"
#include "Common/Files/FileSystem.h"
#include "Common/Xml/Xml.h"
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

}  // namespace
}  // namespace tracking
}  // namespace trelvo
