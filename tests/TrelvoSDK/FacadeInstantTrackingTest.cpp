#include "FacadeTestSupport.h"

#include "Common/Files/FileSystem.h"
#include "Tracking/Framework/Sensor.h"
#include "Tracking/Framework/SensorFactory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace trelvo {
namespace facadetest {
namespace {

// The sensor type the next probe reports and the commands probes received.
int g_probeType = 0;
// Global because the SDK builds and owns the probes, so a test has no pointer to ask; SetUp clears
// it between tests.
std::vector<std::pair<std::string, std::string>> g_commands;

class InstantProbe : public virtual tracking::Sensor {
public:
    // The type is copied here, at construction, so a later change of g_probeType does not reach a
    // probe that already exists.
    InstantProbe() { sensorType = g_probeType; }
    bool readConfiguration(xml::IXml& xml, const std::string& xpath, const Path& base) override
    {
        // The base class reads the XML first, then the probe adds system "A" itself; the name has
        // to match the SensorCosID in probeConfiguration, which the connection refers to.
        Sensor::readConfiguration(xml, xpath, base);
        addCoordinateSystem("A");
        return true;
    }
    void processFrame(Frame*) override {}
    void setCamera(const MobileCamera&) override {}
    std::string sensorCommand(const std::string& command, const std::string& parameter) override
    {
        g_commands.emplace_back(command, parameter);
        return std::string();
    }
};

tracking::ISensor* constructProbe()
{
    return new InstantProbe();
}

class InstantCallback : public RecordingCallback {
public:
    void onInstantTrackingEvent(bool success, const Path& file) override
    {
        // A null path text becomes "", since building a std::string from a null pointer is
        // undefined.
        events.emplace_back(success, file.asUTF8() ? file.asUTF8() : "");
    }
    std::vector<std::pair<bool, std::string>> events;
};

class FacadeInstantTrackingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setGlobalLogLevel(2);
        g_commands.clear();
        sdk.install(new FakeCapture(log));
        sdk.installRenderer(new RecordingRenderer(log));
        sdk.registerCallback(&callback);
        // Compared literally with the saveTo parameter, so it must equal the path the SDK builds;
        // the name is appended without a separator, which the temp directory has to end with.
        defaultOutput = std::string(common::getTempDirectory().asUTF8()) + "TrackingConfig_Instant.xml";
        // A file left by an earlier run would make symlink() fail in the link test and could pass
        // for fresh output in the others.
        unlink(defaultOutput.c_str());
    }
    void TearDown() override
    {
        sdk.setTrackingConfiguration(stlcompat::String(""), false);
        // Registration goes through free functions and outlives the fixture, so without this later
        // tests would still get probes.
        for (const auto& previous : saved)
            tracking::registerSensorType(previous.first, previous.second);
        unlink(defaultOutput.c_str());
    }
    // Configurations of type name "name" build a probe reporting "type".
    std::string probeConfiguration(int type, const char* name)
    {
        // The old constructor has to be fetched before the next line replaces it. Call this once
        // per type in a test: a second call would save constructProbe as the one to restore.
        saved.emplace_back(type, tracking::findSensorConstructor(type));
        tracking::registerSensorType(type, &constructProbe);
        g_probeType = type;
        return std::string("<TrackingData><Sensors><Sensor Type=\"") + name +
               "\"><SensorID>P</SensorID><Parameters/><SensorCOS><SensorCosID>A</SensorCosID></SensorCOS></Sensor>"
               "</Sensors><Connections><COS><Name>A</Name><Fuser Type=\"Fuser\"><Parameters/></Fuser><SensorSource>"
               "<SensorCosID>A</SensorCosID></SensorSource></COS></Connections></TrackingData>";
    }

    LogLevelGuard guard;
    std::shared_ptr<EventLog> log = std::make_shared<EventLog>();
    TestSDK sdk;
    InstantCallback callback;
    std::string defaultOutput;
    std::vector<std::pair<int, tracking::SensorConstructor>> saved;
};

TEST_F(FacadeInstantTrackingTest, MapBuildingStartsMappingIntoThePrivateTempFolder)
{
    const std::string text = probeConfiguration(18, "MapBuildingSensorSource");
    sdk.startInstantTracking(stlcompat::String(text.c_str()));
    // The whole list is compared, so order counts and an extra command fails: mapping starts
    // first, then the target is named.
    const std::vector<std::pair<std::string, std::string>> expected = {{"startMapping", ""},
                                                                       {"saveTo", defaultOutput}};
    EXPECT_EQ(g_commands, expected);
    struct stat info;
    // lstat looks at the entry itself, so a link would not count as a regular file. The probe only
    // records saveTo and writes nothing, so the file found here came from the start call.
    ASSERT_EQ(lstat(defaultOutput.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_TRUE(callback.events.empty());

    // A named output file is handed over as it is; skipMapping sends nothing.
    g_commands.clear();
    sdk.startInstantTracking(stlcompat::String(text.c_str()), Path::fromUTF8("/somewhere/map.xml"));
    EXPECT_EQ(g_commands.back(), std::make_pair(std::string("saveTo"), std::string("/somewhere/map.xml")));
    g_commands.clear();
    sdk.startInstantTracking(stlcompat::String(text.c_str()), Path(), true);
    EXPECT_TRUE(g_commands.empty());
}

TEST_F(FacadeInstantTrackingTest, DefaultOutputNeverFollowsALink)
{
    const std::string target = defaultOutput + ".target";
    {
        // Four bytes go into the target; a size of 4 at the end shows it was neither truncated nor
        // extended through the link.
        FILE* f = std::fopen(target.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("keep", f);
        std::fclose(f);
    }
    ASSERT_EQ(symlink(target.c_str(), defaultOutput.c_str()), 0);
    const std::string text = probeConfiguration(18, "MapBuildingSensorSource");
    sdk.startInstantTracking(stlcompat::String(text.c_str()));
    // The start is refused before the sensor hears anything, and the callback gets exactly one
    // failure event.
    EXPECT_TRUE(g_commands.empty());
    ASSERT_EQ(callback.events.size(), 1u);
    EXPECT_FALSE(callback.events[0].first);
    struct stat info;
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_size, 4);
    unlink(target.c_str());
}

// A SLAM start keeps running and names a copy of its configuration, which
// loads the same sensor again; empty (with the reason logged) when no copy
// can be written.
TEST_F(FacadeInstantTrackingTest, SlamNamesTheWrittenConfiguration)
{
    // SetUp's level 2 is lowered because the unwritable case expects an error line on stderr.
    setGlobalLogLevel(1);
    const std::string text = probeConfiguration(21, "SLAMSensorSource");
    const std::string named = std::string(common::getTempDirectory().asUTF8()) + "instant-slam.xml";
    unlink(named.c_str());
    const struct {
        const char* label;
        Path output;
        std::string expected;
    } cases[] = {
        {"default output", Path(), defaultOutput},
        {"named output", Path::fromUTF8(named.c_str()), named},
        {"unwritable output", Path::fromUTF8("/proc/no-such-folder/instant.xml"), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        callback.events.clear();
        testing::internal::CaptureStderr();
        sdk.startInstantTracking(stlcompat::String(text.c_str()), c.output);
        // This string hides the fixture's event log of the same name inside the loop.
        const std::string log = testing::internal::GetCapturedStderr();
        ASSERT_EQ(callback.events.size(), 1u);
        EXPECT_TRUE(callback.events[0].first);
        EXPECT_EQ(callback.events[0].second, c.expected);
        // Unlike map building, the SLAM type gets neither startMapping nor saveTo; the event is
        // the only sign of the start.
        EXPECT_TRUE(g_commands.empty());
        EXPECT_EQ(std::string(sdk.getSensorType().c_str()), "SLAMSensorSource");
        if (c.expected.empty()) {
            EXPECT_NE(log.find("ERROR: The instant-tracking configuration could not be written to "), std::string::npos)
                << log;
            // With no copy written there is no path to read or load, so the remaining checks do
            // not apply.
            continue;
        }
        std::ifstream in(c.expected);
        std::ostringstream written;
        written << in.rdbuf();
        EXPECT_EQ(written.str(), text);
        // The path loads the same configuration again.
        EXPECT_TRUE(sdk.setTrackingConfiguration(Path::fromUTF8(callback.events[0].second.c_str())));
        EXPECT_EQ(std::string(sdk.getSensorType().c_str()), "SLAMSensorSource");
    }
    // Only the named copy is removed here; TearDown removes the default one.
    unlink(named.c_str());
}

}  // namespace
}  // namespace facadetest
}  // namespace trelvo
