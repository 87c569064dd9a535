/*
 * Drives the SDK facade with XML text, files and ZIP archives and checks what a configuration load
 * does to the sensor, the coordinate systems, the tracked values and the reported codes. The
 * string builders give one dummy configuration with fixed poses, so expected numbers can be worked
 * out by hand. The fixture wires fakes into the SDK and owns a temporary folder; tests that need
 * tracked values call trackDummy first. The last test does without the fixture and swaps
 * configurations while a second thread renders.
 */
#include "FacadeTestSupport.h"

#include "Common/Files/FileSystem.h"

#include <gtest/gtest.h>
#include <minizip/zip.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace trelvo {
namespace facadetest {
namespace {

// The rotation is the identity quaternion, so the translation given here reappears unchanged in
// the tracked values and expected results follow by plain arithmetic.
std::string dummyCos(const std::string& name, float tx, float ty, float tz)
{
    std::ostringstream out;
    out << "<SensorCOS><SensorCosID>" << name << "</SensorCosID><Parameters><Pose>"
        << "<Translation><X>" << tx << "</X><Y>" << ty << "</Y><Z>" << tz << "</Z></Translation>"
        << "<Rotation><X>0</X><Y>0</Y><Z>0</Z><W>1</W></Rotation></Pose></Parameters></SensorCOS>";
    return out.str();
}

// sensorCos has to equal the SensorCosID of a dummyCos element, which is how the name gets its
// pose: "First" refers to "A" at (1, 2, 3). The order of these elements gives the ids, counted
// from 1, so "First" is 1 and "Second" is 2.
std::string cosElement(const std::string& name, const std::string& sensorCos)
{
    return "<COS><Name>" + name + "</Name><Fuser Type=\"Fuser\"><Parameters/></Fuser><SensorSource><SensorCosID>" +
           sensorCos + "</SensorCosID></SensorSource></COS>";
}

// Two tracked coordinate systems: "First" at (1, 2, 3), "Second" at (10, 0, 0).
std::string dummyConfiguration()
{
    return "<?xml version=\"1.0\"?><TrackingData><Sensors><Sensor Type=\"DummySensorSource\">"
           "<SensorID>Dummy1</SensorID><Parameters/>" +
           dummyCos("A", 1, 2, 3) + dummyCos("B", 10, 0, 0) + "</Sensor></Sensors><Connections>" +
           cosElement("First", "A") + cosElement("Second", "B") + "</Connections></TrackingData>";
}

class InstantCallback : public RecordingCallback {
public:
    void onInstantTrackingEvent(bool success, const Path& file) override
    {
        // A null from asUTF8 is stored as empty text, because building a std::string from null is
        // undefined. The copy also keeps the path readable after the callback has returned.
        instantEvents.emplace_back(success, file.asUTF8() ? file.asUTF8() : "");
    }
    std::vector<std::pair<bool, std::string>> instantEvents;
};

void writeText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// A ZIP archive with the members (name, content); names may hold folders.
void writeZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& members)
{
    zipFile zip = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
    // The ASSERT macros return from the enclosing function, so it has to be void; a failure ends
    // this helper, not the calling test.
    ASSERT_NE(zip, nullptr);
    for (const auto& member : members) {
        // minizip writes one member at a time, hence open, write and close per entry. Members land
        // in vector order, which lets a test place a decoy ahead of the right file.
        ASSERT_EQ(zipOpenNewFileInZip(zip, member.first.c_str(), nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                      Z_DEFAULT_COMPRESSION),
                  ZIP_OK);
        ASSERT_EQ(zipWriteInFileInZip(zip, member.second.data(), static_cast<unsigned>(member.second.size())),
                  ZIP_OK);
        ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
    }
    // zipClose writes the central directory; without it a reader finds no members.
    ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
}

class FacadeTrackingConfigurationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setGlobalLogLevel(1);
        log = std::make_shared<EventLog>();
        capture = new FakeCapture(log);
        sdk.install(capture);
        sdk.installRenderer(new RecordingRenderer(log));
        sdk.registerCallback(&callback);
        // mkdtemp replaces the X characters in place, so the pattern has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/facade-tracking-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        // The trailing slash lets tests append a bare file name. If mkdtemp fails, this line is
        // not reached and folder stays empty.
        folder = std::string(pattern) + "/";
    }
    void TearDown() override
    {
        // TearDown runs even when SetUp stopped at a failed assertion; folder is then empty and
        // there is nothing to remove.
        if (!folder.empty()) {
            const std::string command = "rm -rf '" + folder + "'";
            EXPECT_EQ(std::system(command.c_str()), 0);
        }
    }

    // Loads the dummy configuration and renders until the SDK is ready and
    // the values are tracked.
    void trackDummy()
    {
        ASSERT_TRUE(sdk.setTrackingConfiguration(stlcompat::String(dummyConfiguration().c_str()), false));
        // Loading alone does not make values readable: they stay at their defaults until
        // STATE_READY_SIGNALLED, which the frames rendered here bring about.
        for (int i = 0; i < 3; ++i)
            sdk.render();
        ASSERT_EQ(sdk.getState(), TrelvoSDKBase::STATE_READY_SIGNALLED);
    }

    LogLevelGuard guard;
    std::shared_ptr<EventLog> log;
    FakeCapture* capture;
    TestSDK sdk;
    InstantCallback callback;
    std::string folder;
};

TEST_F(FacadeTrackingConfigurationTest, ConfigurationSourcesLoadOrFail)
{
    const std::string file = folder + "dummy.xml";
    writeText(file, dummyConfiguration());
    const struct {
        const char* label;
        std::string text;
        bool readFromFile;
        bool loaded;
        const char* sensorType;
        int definedCos;
    } cases[] = {
        {"file", file, true, true, "DummySensorSource", 2},
        {"xml text", dummyConfiguration(), false, true, "DummySensorSource", 2},
        {"GPS keyword", "GPS", false, true, "GPSCompassSensorSource", 1},
        {"ORIENTATION keyword", "ORIENTATION", false, true, "GPSCompassSensorSource", 1},
        {"empty unloads", "", false, true, "", 0},
        // A failed load keeps the running configuration.
        {"missing file", folder + "absent.xml", true, false, "DummySensorSource", 2},
        {"broken xml", "<TrackingData><Sensors>", false, false, "DummySensorSource", 2},
    };
    for (const auto& c : cases) {
        // Each row starts from the dummy configuration, which is why the failing rows expect
        // DummySensorSource and 2 coordinate systems. Clearing errors afterwards leaves just the
        // codes from the load under test.
        sdk.setTrackingConfiguration(stlcompat::String(dummyConfiguration().c_str()), false);
        callback.errors.clear();
        EXPECT_EQ(sdk.setTrackingConfiguration(stlcompat::String(c.text.c_str()), c.readFromFile), c.loaded)
            << c.label;
        EXPECT_EQ(std::string(sdk.getSensorType().c_str()), c.sensorType) << c.label;
        EXPECT_EQ(sdk.getNumberOfDefinedCoordinateSystems(), c.definedCos) << c.label;
        if (c.loaded) {
            // Keywords needing device sensors may add 0x301 without a sensors component.
            for (int code : callback.errors)
                EXPECT_EQ(code, 0x301) << c.label;
            EXPECT_TRUE(sdk.isTrackingConfigurationLoaded()) << c.label;
        } else {
            ASSERT_FALSE(callback.errors.empty()) << c.label;
            EXPECT_EQ(callback.errors.back(), 0x300) << c.label;
            // The message repeats the argument as passed, so the missing file row expects the full
            // path and the broken xml row the markup.
            EXPECT_EQ(callback.lastText, "Could not load " + c.text) << c.label;
        }
    }
}

TEST_F(FacadeTrackingConfigurationTest, PathOverloadLoadsAFile)
{
    const std::string file = folder + "dummy.xml";
    writeText(file, dummyConfiguration());
    EXPECT_TRUE(sdk.setTrackingConfiguration(Path::fromUTF8(file.c_str())));
    EXPECT_EQ(sdk.getNumberOfDefinedCoordinateSystems(), 2);
    EXPECT_EQ(sdk.getCoordinateSystemID("Second"), 2);
    EXPECT_EQ(std::string(sdk.getCoordinateSystemName(1).c_str()), "First");
}

TEST_F(FacadeTrackingConfigurationTest, MarkerKeywordLoadsTheMarkerSensor)
{
    EXPECT_TRUE(sdk.setTrackingConfiguration(stlcompat::String("MARKER ID=3 SIZE=60"), false));
    EXPECT_EQ(std::string(sdk.getSensorType().c_str()), "MarkerBasedSensorSource");
}

TEST_F(FacadeTrackingConfigurationTest, ArchiveMemberChoice)
{
    const std::string dummy = dummyConfiguration();
    const struct {
        const char* label;
        const char* archiveName;
        // Order matters in the first row: the broken tracking_markers.xml stands first, so taking
        // the first name that contains "tracking" would fail the load. sub/Tracking.XML must win,
        // which takes a match that ignores both folder and case.
        std::vector<std::pair<std::string, std::string>> members;
        bool loaded;
        // In c.zip, tracking_image.png holds the word but is no XML, so config.xml is used and
        // 0x101 warns of it. In d.zip the __MACOSX entry and map.xml are passed over although
        // their content would load, and 0x300 is reported as an error.
        std::vector<int> warnings;
        std::vector<int> errors;
    } cases[] = {
        {"exact name first", "a.zip",
         {{"tracking_markers.xml", "<broken"}, {"sub/Tracking.XML", dummy}},
         true,
         {},
         {}},
        {"name holding tracking", "b.zip", {{"image.png", "x"}, {"my_tracking.xml", dummy}}, true, {}, {}},
        {"fallback xml warns", "c.zip", {{"tracking_image.png", "x"}, {"config.xml", dummy}}, true, {0x101}, {}},
        {"only skipped members", "d.zip",
         {{"__MACOSX/x.xml", dummy}, {"map.xml", dummy}, {"image.png", "x"}},
         false,
         {},
         {0x300}},
        {"map archive, upper case", "MAP.3DMAP", {{"tracking.xml", dummy}}, true, {}, {}},
        {"lumora map", "m.lumora3dmap", {{"tracking.xml", dummy}}, true, {}, {}},
    };
    // The rows share one SDK, so d.zip, which fails, still shows the 2 coordinate systems loaded
    // from c.zip. A failing row could not come first, as SetUp loads nothing.
    for (const auto& c : cases) {
        const std::string path = folder + c.archiveName;
        writeZip(path, c.members);
        callback.warnings.clear();
        callback.errors.clear();
        EXPECT_EQ(sdk.setTrackingConfiguration(Path::fromUTF8(path.c_str())), c.loaded) << c.label;
        // A failed load keeps the one loaded before.
        EXPECT_EQ(sdk.getNumberOfDefinedCoordinateSystems(), 2) << c.label;
        EXPECT_EQ(callback.warnings, c.warnings) << c.label;
        EXPECT_EQ(callback.errors, c.errors) << c.label;
    }
}

TEST_F(FacadeTrackingConfigurationTest, ArchiveThatIsNoZipReportsNoFiles)
{
    const std::string path = folder + "fake.zip";
    writeText(path, "not a zip");
    EXPECT_FALSE(sdk.setTrackingConfiguration(Path::fromUTF8(path.c_str())));
    // Here 0x101 arrives as an error, ahead of 0x300, whereas the fallback in ArchiveMemberChoice
    // gets the same code as a warning.
    EXPECT_EQ(callback.errors, (std::vector<int>{0x101, 0x300}));
}

// A typo in a configuration name does not stop tracking: nothing changes.
TEST_F(FacadeTrackingConfigurationTest, FailedLoadChangesNothing)
{
    trackDummy();
    // The argument type picks the overload: a bool returns the values of the tracked systems as a
    // vector, while an int such as 1 returns the values of that single id.
    ASSERT_EQ(sdk.getTrackingValues(false).size(), 2u);
    const TrackingValues before = sdk.getTrackingValues(1);
    for (const std::string& text : {std::string("<nope"), folder + "tpyo.xml"}) {
        SCOPED_TRACE(text);
        // The temporary folder starts with a slash, so the first character tells the path from the
        // markup and sets the read-from-file flag.
        EXPECT_FALSE(sdk.setTrackingConfiguration(stlcompat::String(text.c_str()), text[0] == '/'));
        EXPECT_EQ(std::string(sdk.getSensorType().c_str()), "DummySensorSource");
        EXPECT_EQ(std::string(sdk.getCoordinateSystemName(1).c_str()), "First");
        ASSERT_EQ(sdk.getTrackingValues(false).size(), 2u);
        sdk.render();
        EXPECT_EQ(sdk.getTrackingValues(1).state, before.state);
        EXPECT_EQ(sdk.getTrackingValues(1).translation.x, before.translation.x);
    }
}

TEST_F(FacadeTrackingConfigurationTest, SentinelPathIsRefusedAndChangesNothing)
{
    trackDummy();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(sdk.setTrackingConfiguration(INSTANT_3D_NOTICE_PATH));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Warning: Since SDK 6.0"), std::string::npos);
    EXPECT_EQ(std::string(sdk.getSensorType().c_str()), "DummySensorSource");
    // The refusal shows in the return value and on stderr; no error code reaches the callback.
    EXPECT_TRUE(callback.errors.empty());
}

TEST_F(FacadeTrackingConfigurationTest, DummySensorGivesValuesAndEvents)
{
    trackDummy();
    stlcompat::Vector<TrackingValues> all = sdk.getTrackingValues(false);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].coordinateSystemID, 1);
    EXPECT_EQ(all[1].coordinateSystemID, 2);
    EXPECT_TRUE(all[0].isTrackingState());
    EXPECT_FLOAT_EQ(all[0].translation.x, 1);
    EXPECT_FLOAT_EQ(all[0].translation.z, 3);
    EXPECT_FLOAT_EQ(all[1].translation.x, 10);
    EXPECT_EQ(std::string(all[0].cosName.c_str()), "First");

    const TrackingValues second = sdk.getTrackingValues(2, false);
    EXPECT_FLOAT_EQ(second.translation.x, 10);
    EXPECT_FALSE(sdk.getTrackingValues(7, false).isTrackingState());

    // The state change reached onTrackingEvent once, for both systems.
    ASSERT_FALSE(callback.trackingEvents.empty());
    EXPECT_EQ(callback.trackingEvents[0], (std::vector<int>{1, 2}));
    EXPECT_EQ(sdk.getNumberOfValidCoordinateSystems(), 2);
    EXPECT_EQ(sdk.getNumberOfDefinedCoordinateSystems(), 2);
}

TEST_F(FacadeTrackingConfigurationTest, SingleValuesAreDefaultBeforeReady)
{
    ASSERT_TRUE(sdk.setTrackingConfiguration(stlcompat::String(dummyConfiguration().c_str()), false));
    // A result with id 1 tracked is handed in, but nothing is rendered, so the SDK is not ready
    // and both getters must withhold it.
    sdk.pushResult(result({{1, ETS_TRACKING}}));
    EXPECT_NE(sdk.getState(), TrelvoSDKBase::STATE_READY_SIGNALLED);
    EXPECT_EQ(sdk.getTrackingValues(1, false).state, TrackingValues().state);
    // 42 is a marker: had the matrix been written, entry 0 would hold a rotation term between -1
    // and 1.
    float matrix[16];
    for (float& m : matrix)
        m = 42;
    sdk.getTrackingValues(1, matrix);
    EXPECT_EQ(matrix[0], 42);
}

TEST_F(FacadeTrackingConfigurationTest, ScreenRotationTurnsTrackedPoses)
{
    trackDummy();
    // (1, 2, 3) under each rotation: S t with the rows of S.
    const struct {
        ESCREEN_ROTATION rotation;
        float x, y;
    } cases[] = {
        {ESCREEN_ROTATION_0, 1, 2},
        {ESCREEN_ROTATION_90, -2, 1},
        {ESCREEN_ROTATION_180, -1, -2},
        {ESCREEN_ROTATION_270, 2, -1},
    };
    for (const auto& c : cases) {
        // Nothing is rendered between this change and the reads, so the turn has to take effect
        // when values are fetched. The stored pose stays (1, 2, 3); otherwise the turns would add
        // up from row to row.
        sdk.setScreenRotation(c.rotation);
        const TrackingValues single = sdk.getTrackingValues(1, true);
        EXPECT_NEAR(single.translation.x, c.x, 1e-5) << c.rotation;
        EXPECT_NEAR(single.translation.y, c.y, 1e-5) << c.rotation;
        EXPECT_NEAR(single.translation.z, 3, 1e-5) << c.rotation;
        const stlcompat::Vector<TrackingValues> all = sdk.getTrackingValues(true);
        ASSERT_EQ(all.size(), 2u);
        EXPECT_NEAR(all[0].translation.x, c.x, 1e-5) << c.rotation;
        // Without the flag the pose is unturned.
        EXPECT_NEAR(sdk.getTrackingValues(1, false).translation.x, 1, 1e-5) << c.rotation;
    }
}

TEST_F(FacadeTrackingConfigurationTest, MatrixFormHandednessAndPreMultiply)
{
    trackDummy();
    // Identity rotation, t = (1, 2, 3): mirroring negates t.x; the left-handed
    // pre-multiplication negates rows 0 and 2.
    const struct {
        // For left-handed output, the mirrored translation (-1, 2, 3) becomes (1, 2, -3) once rows
        // 0 and 2 are negated, and the diagonal becomes (-1, 1, -1). Right-handed output is the
        // same with or without preMultiply.
        bool preMultiply;
        bool rightHanded;
        float diagonal[3];
        float translation[3];
    } cases[] = {
        {false, true, {1, 1, 1}, {1, 2, 3}},
        {true, true, {1, 1, 1}, {1, 2, 3}},
        {false, false, {1, 1, 1}, {-1, 2, 3}},
        {true, false, {-1, 1, -1}, {1, 2, -3}},
    };
    for (const auto& c : cases) {
        float m[16];
        sdk.getTrackingValues(1, m, c.preMultiply, c.rightHanded);
        for (int i = 0; i < 3; ++i) {
            // The matrix is column-major: i * 5 gives the diagonal entries 0, 5 and 10, and
            // entries 12 to 14 hold the translation. Entry 3 belongs to the bottom row, so it is
            // 0.
            EXPECT_NEAR(m[i * 5], c.diagonal[i], 1e-5) << c.preMultiply << c.rightHanded << i;
            EXPECT_NEAR(m[12 + i], c.translation[i], 1e-5) << c.preMultiply << c.rightHanded << i;
        }
        EXPECT_NEAR(m[15], 1, 1e-6);
        EXPECT_NEAR(m[3], 0, 1e-6);
    }
    // A coordinate system without tracking leaves the matrix alone.
    float untouched[16];
    for (float& v : untouched)
        v = 7;
    sdk.getTrackingValues(9, untouched);
    for (float v : untouched)
        EXPECT_EQ(v, 7);
}

TEST_F(FacadeTrackingConfigurationTest, ClearingResultsEmptiesTheValues)
{
    trackDummy();
    sdk.pauseTracking(false);
    EXPECT_TRUE(sdk.getTrackingValues(true).empty());
    sdk.resumeTracking();
}

TEST_F(FacadeTrackingConfigurationTest, RelationOffsetAndInversion)
{
    trackDummy();
    TrackingValues relation;
    ASSERT_TRUE(sdk.getCosRelation(1, 2, relation));
    // Coordinates of 1 seen from 2: (1, 2, 3) - (10, 0, 0).
    EXPECT_NEAR(relation.translation.x, -9, 1e-4);
    EXPECT_NEAR(relation.translation.y, 2, 1e-4);
    EXPECT_NEAR(relation.translation.z, 3, 1e-4);
    TrackingValues untouched;
    untouched.translation = Vector3d(5, 5, 5);
    EXPECT_FALSE(sdk.getCosRelation(1, 8, untouched));
    EXPECT_FLOAT_EQ(untouched.translation.x, 5);

    TrackingValues offset;
    offset.translation = Vector3d(0, 0, 4);
    sdk.setCosOffset(1, offset);
    EXPECT_FLOAT_EQ(sdk.getCosOffset(1).translation.z, 4);

    TrackingValues pose;
    // A quaternion holds the half angle: sin 45° = cos 45° = sqrt(0.5) in z and w makes a turn of
    // 90° about z.
    pose.rotation = Rotation(Vector4d(0, 0, std::sqrt(0.5f), std::sqrt(0.5f)));
    pose.translation = Vector3d(1, 0, 0);
    pose.quality = 0.5f;
    pose.coordinateSystemID = 3;
    const TrackingValues inverse = sdk.invertPose(pose);
    // -R^T t with R a quarter turn about z: R^T (1, 0, 0) = (0, -1, 0).
    EXPECT_NEAR(inverse.translation.x, 0, 1e-5);
    EXPECT_NEAR(inverse.translation.y, 1, 1e-5);
    EXPECT_NEAR(inverse.translation.z, 0, 1e-5);
    EXPECT_FLOAT_EQ(inverse.quality, 0.5f);
    EXPECT_EQ(inverse.coordinateSystemID, 3);
    // Inverting twice must lead back to the start: the inverse has t = (0, 1, 0), the turn takes
    // that to (-1, 0, 0), and negating it gives (1, 0, 0).
    const TrackingValues back = sdk.invertPose(inverse);
    EXPECT_NEAR(back.translation.x, 1, 1e-5);
    EXPECT_NEAR(back.translation.y, 0, 1e-5);
}

TEST_F(FacadeTrackingConfigurationTest, ProjectionMatrixPerCameraType)
{
    sdk.setRendererClippingPlaneLimits(1, 100);
    const struct {
        int cameraType;
        bool valid;
    } cases[] = {{ECT_TRACKING, true}, {ECT_RENDERING_MONO, true}, {12345, false}};
    for (const auto& c : cases) {
        float m[16];
        for (float& v : m)
            v = 0;
        // An unknown camera type such as 12345 returns false but still fills the matrix, so a
        // caller has to go by the result, not by the contents.
        EXPECT_EQ(sdk.getProjectionMatrix(m, true, c.cameraType), c.valid) << c.cameraType;
        // Written in every case; right-handed gives w = -z.
        EXPECT_GT(m[0], 0) << c.cameraType;
        EXPECT_FLOAT_EQ(m[11], -1) << c.cameraType;
        sdk.getProjectionMatrix(m, false, c.cameraType);
        EXPECT_FLOAT_EQ(m[11], 1) << c.cameraType;
    }
}

TEST_F(FacadeTrackingConfigurationTest, FreezeKeepsTheRotationOfTheMoment)
{
    sdk.setScreenRotation(ESCREEN_ROTATION_90);
    sdk.setFreezeTracking(true);
    EXPECT_TRUE(sdk.getFreezeTracking());
    sdk.setFreezeTracking(false);
    EXPECT_FALSE(sdk.getFreezeTracking());
    EXPECT_EQ(sdk.getScreenRotation(), ESCREEN_ROTATION_90);
}

TEST_F(FacadeTrackingConfigurationTest, InstantTrackingNeedsAnInstantConfiguration)
{
    testing::internal::CaptureStderr();
    sdk.startInstantTracking(stlcompat::String("<broken"));
    // The first text does not parse; the second loads through setTrackingConfiguration but is no
    // instant configuration. Each call must report its own failed event, and the two messages
    // differ.
    sdk.startInstantTracking(stlcompat::String(dummyConfiguration().c_str()));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("ERROR: Failed to start instant tracking"), std::string::npos);
    EXPECT_NE(err.find("ERROR: startInstantTracking called with invalid configuration"), std::string::npos);
    ASSERT_EQ(callback.instantEvents.size(), 2u);
    EXPECT_FALSE(callback.instantEvents[0].first);
    EXPECT_FALSE(callback.instantEvents[1].first);
    EXPECT_EQ(callback.instantEvents[1].second, "");
}

TEST_F(FacadeTrackingConfigurationTest, OutsideTextIsNeverAFormat)
{
    testing::internal::CaptureStderr();
    // Used as a printf format, this text would make %s read arguments that were never passed and
    // %n write through one. It has to come out unchanged, both on stderr and in the callback text.
    EXPECT_FALSE(sdk.setTrackingConfiguration(stlcompat::String("%s%n%s%n"), false));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Could not load %s%n%s%n"), std::string::npos) << err;
    EXPECT_EQ(callback.lastText, "Could not load %s%n%s%n");
}

}  // namespace
}  // namespace facadetest
}  // namespace trelvo

namespace trelvo {
namespace facadetest {
namespace {

TEST(FacadeConfigurationSwap, ConfigurationsSwapWhileTheProcessingThreadTracks)
{
    LogLevelGuard guard;
    setGlobalLogLevel(2);
    auto log = std::make_shared<EventLog>();
    TestSDK sdk;
    sdk.install(new FakeCapture(log));
    sdk.installRenderer(new RecordingRenderer(log));
    RecordingCallback callback;
    sdk.registerCallback(&callback);
    ASSERT_TRUE(sdk.enableBackgroundProcessing());

    // Written by this thread and read by the renderer, so it has to be atomic; a plain bool would
    // be a data race.
    std::atomic<bool> done(false);
    std::thread renderer([&] {
        while (!done) {
            sdk.render();
            sdk.getTrackingValues(true);
            float m[16];
            sdk.getTrackingValues(1, m);
        }
    });
    const std::string configurations[] = {dummyConfiguration(), "ORIENTATION", "", "<broken"};
    for (int round = 0; round < 20; ++round) {
        const std::string& text = configurations[round % 4];
        // The 20 rounds take the four texts in turn, five times each. Rounds 3, 7, 11, 15 and 19
        // use "<broken" and have to fail, while the others have to succeed.
        EXPECT_EQ(sdk.setTrackingConfiguration(stlcompat::String(text.c_str()), false), round % 4 != 3);
        sdk.getNumberOfValidCoordinateSystems();
    }
    // Round 19 ends on the broken text, so a good configuration is loaded again. The wait below
    // polls up to 200 times at 5 ms, about one second, and a timeout surfaces in the last check.
    ASSERT_TRUE(sdk.setTrackingConfiguration(stlcompat::String(dummyConfiguration().c_str()), false));
    // The new sensor's values arrive.
    for (int i = 0; i < 200 && sdk.getTrackingValues(false).size() != 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The lambda holds sdk and done by reference, so the thread is joined before either goes out
    // of scope. The values must outlast disabling background processing.
    done = true;
    renderer.join();
    sdk.disableBackgroundProcessing();
    EXPECT_EQ(sdk.getTrackingValues(false).size(), 2u);
}

}  // namespace
}  // namespace facadetest
}  // namespace trelvo
