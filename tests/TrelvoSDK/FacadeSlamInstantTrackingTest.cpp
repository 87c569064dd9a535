// Instant tracking through the facade on frames the engine renderer draws:
// the map-building sensor cuts the guide region and writes a configuration
// that then tracks; the SLAM initialisation sensor builds and writes its map.

#include "FacadeTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "Common/Files/FileSystem.h"
#include "tests/support/SlamSceneGenerator.h"

namespace trelvo {
namespace facadetest {
namespace {

class InstantEvents : public RecordingCallback {
public:
    void onInstantTrackingEvent(bool success, const Path& file) override
    {
        events.emplace_back(success, file.asUTF8() ? file.asUTF8() : "");
    }
    void onTrackingEvent(const stlcompat::Vector<TrackingValues>& values) override
    {
        RecordingCallback::onTrackingEvent(values);
        for (unsigned long i = 0; i < values.size(); ++i)
            states.emplace_back(values[i].state, std::string(values[i].cosName.c_str()));
    }
    std::vector<std::pair<bool, std::string>> events;
    std::vector<std::pair<ETRACKING_STATE, std::string>> states;
};

bool exists(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return static_cast<bool>(in);
}

class FacadeSlamInstantTracking : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scene.ready()) << scene.error();
        char dir[] = "/tmp/trelvo-facade-instant-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        folder = dir;
        const MobileCamera camera = scene.camera();
        sdk.setCameraParameters(Vector2di(640, 480), Vector2d(camera.calibFx, camera.calibFy),
                                Vector2d(camera.cx, camera.cy), Vector4d(0, 0, 0, 0));
        sdk.registerCallback(&callback);
    }
    void TearDown() override
    {
        sdk.registerCallback(nullptr);
        common::removeDirectory(Path::fromUTF8(folder.c_str()));
    }
    // Hands the rendered frame of path index k to the SDK and runs one frame.
    void feed(int k, double timestamp)
    {
        graphics::Image gray;
        ASSERT_TRUE(scene.renderFrame(k, gray));
        sdk.setImage(ImageStruct(gray.getData(), 640, 480, common::ECF_GRAY8, false, timestamp, nullptr,
                                 gray.getStride()),
                     true);
        sdk.render();
    }

    testsupport::SlamSceneGenerator scene;
    TestSDK sdk;
    InstantEvents callback;
    std::string folder;
};

TEST_F(FacadeSlamInstantTracking, MapBuildingGivesAConfigurationThatTracksTheFollowingFrames)
{
    const std::string output = folder + "/instant.xml";
    sdk.startInstantTracking(stlcompat::String("INSTANT_2D"), Path::fromUTF8(output.c_str()));
    EXPECT_EQ(std::string(sdk.getSensorType().c_str()), "MapBuildingSensorSource");
    EXPECT_TRUE(callback.events.empty());
    feed(10, 1.0);
    ASSERT_EQ(callback.events.size(), 1u);
    EXPECT_TRUE(callback.events[0].first);
    EXPECT_EQ(callback.events[0].second, output);
    ASSERT_TRUE(exists(output));

    // The application loads the written configuration.
    ASSERT_TRUE(sdk.setTrackingConfiguration(Path::fromUTF8(output.c_str())));
    EXPECT_EQ(std::string(sdk.getSensorType().c_str()), "FeatureBasedSensorSource");

    // The view the picture was cut from: the picture faces the camera at the
    // distance where one of its pixels covers one image pixel.
    int tracked = 0;
    float previousX = 0.0f;
    for (int k = 10; k < 30; ++k) {
        feed(k, 2.0 + k / 30.0);
        const TrackingValues v = sdk.getTrackingValues(1);
        if (!v.isTrackingState())
            continue;
        ++tracked;
        if (tracked == 1) {
            EXPECT_EQ(k, 10) << "the first frame after loading is not tracked";
        }
        if (k == 10) {
            EXPECT_NEAR(v.translation.x, 0.0f, 6.0f);
            EXPECT_NEAR(v.translation.y, 0.0f, 6.0f);
            EXPECT_NEAR(v.translation.z, -612.2f, 0.03f * 612.2f);
            EXPECT_LT(v.rotation.getAngleToRotation(Rotation()), 2.0f / 57.29578f);
        } else if (tracked > 1) {
            // The camera moves right: the target moves left.
            EXPECT_LT(v.translation.x, previousX + 1.0f) << k;
        }
        previousX = v.translation.x;
    }
    EXPECT_GE(tracked, 18);
}

// INSTANT_3D: the event names the written configuration; while the map is
// being started the coordinate system the tracking event announced is there,
// named, in getTrackingValues and getCoordinateSystemName.
TEST_F(FacadeSlamInstantTracking, Instant3dNamesItsConfigurationAndKeepsItsCoordinateSystem)
{
    const std::string output = folder + "/instant3d.xml";
    sdk.startInstantTracking(stlcompat::String("INSTANT_3D"), Path::fromUTF8(output.c_str()));
    EXPECT_EQ(std::string(sdk.getSensorType().c_str()), "SLAMSensorSource");
    ASSERT_EQ(callback.events.size(), 1u);
    EXPECT_TRUE(callback.events[0].first);
    EXPECT_EQ(callback.events[0].second, output);
    ASSERT_TRUE(exists(output));
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        feed(k, 1.0 + k / 30.0);
        const stlcompat::Vector<TrackingValues> all = sdk.getTrackingValues();
        ASSERT_EQ(all.size(), 1u);
        EXPECT_EQ(all[0].coordinateSystemID, 1);
        EXPECT_STREQ(all[0].cosName.c_str(), "Map3D");
        EXPECT_EQ(std::string(sdk.getCoordinateSystemName(1).c_str()), "Map3D");
        EXPECT_EQ(sdk.getCoordinateSystemID("Map3D"), 1);
    }
    ASSERT_FALSE(callback.states.empty());
    EXPECT_EQ(callback.states[0].first, ETS_INITIALIZED);
    EXPECT_EQ(callback.states[0].second, "Map3D");
    // The written configuration loads the same sensor.
    EXPECT_TRUE(sdk.setTrackingConfiguration(Path::fromUTF8(output.c_str())));
    EXPECT_EQ(std::string(sdk.getSensorType().c_str()), "SLAMSensorSource");
}

TEST_F(FacadeSlamInstantTracking, TheInitialisationSensorBuildsAndWritesItsMap)
{
    const std::string output = folder + "/slam.xml";
    const std::string configuration =
        "<TrackingData><Sensors><Sensor Type=\"SLAMInitializationSensorSource\"><SensorID>Init</SensorID>"
        "<Parameters/><SensorCOS><SensorCosID>Map</SensorCosID></SensorCOS></Sensor></Sensors><Connections><COS>"
        "<Name>Map</Name><Fuser Type=\"Fuser\"><Parameters/></Fuser><SensorSource><SensorID>Init</SensorID>"
        "<SensorCosID>Map</SensorCosID></SensorSource></COS></Connections></TrackingData>";
    sdk.startInstantTracking(stlcompat::String(configuration.c_str()), Path::fromUTF8(output.c_str()));
    EXPECT_EQ(std::string(sdk.getSensorType().c_str()), "SLAMInitializationSensorSource");
    int k = 0;
    for (; k < 30 && callback.events.empty(); ++k)
        feed(k, 1.0 + k / 30.0);
    ASSERT_EQ(callback.events.size(), 1u) << "no map within the sweep";
    EXPECT_TRUE(callback.events[0].first);
    EXPECT_EQ(callback.events[0].second, output);
    EXPECT_GT(k, 5);
    EXPECT_TRUE(exists(output));
    EXPECT_TRUE(exists(folder + "/map0.f3b"));
}

}  // namespace
}  // namespace facadetest
}  // namespace trelvo
