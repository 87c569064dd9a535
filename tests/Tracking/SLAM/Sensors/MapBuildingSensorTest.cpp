/*
 * Tests a sensor that turns one camera picture into a planar tracking configuration. Until mapping
 * is started it only draws a guide rectangle; after that, the next usable frame is cut to that
 * rectangle, embedded in XML and written to the path set by command. Most tests follow this order:
 * configure, saveTo, startMapping, processFrame, then ask for status and read the file back. With
 * gravity enabled the frame must also carry a recent enough reading. The last test runs the same
 * steps through the manager and loads the result.
 */
#include "Tracking/SLAM/Sensors/MapBuildingSensor.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "Common/Files/FileSystem.h"
#include "Common/System/Logging.h"
#include "Common/System/Timer.h"
#include "Common/Text/StringUtils.h"
#include "Common/Xml/Xml.h"
#include "Tracking/Framework/SensorFactory.h"
#include "Tracking/Framework/TrackingManager.h"
#include "tests/Tracking/Planar/PlanarTestSupport.h"
#include "tests/support/SyntheticTexture.h"

namespace trelvo {
namespace tracking {
namespace {

// Binary mode keeps the bytes unchanged, so the result can be compared directly with the sensor's
// own copy of the text. A file that cannot be opened gives an empty string.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string scratchFolder()
{
    char folder[] = "/tmp/trelvo-mapbuilding-XXXXXX";
    return mkdtemp(folder) ? std::string(folder) : std::string("/tmp");
}

// The embedded picture of a written configuration: width, height, pixels.
bool embeddedPicture(const std::string& text, int& w, int& h, std::string& pixels)
{
    // The lookup is plain text search and takes the first occurrence of each attribute, so it
    // suits configurations with one embedded picture.
    const size_t wAt = text.find("WidthPX=\"");
    const size_t hAt = text.find("HeightPX=\"");
    if (wAt == std::string::npos || hAt == std::string::npos)
        return false;
    // The offsets 9 and 10 are the lengths of WidthPX=" and HeightPX=", so atoi starts at the
    // first digit and stops at the closing quote.
    w = std::atoi(text.c_str() + wAt + 9);
    h = std::atoi(text.c_str() + hAt + 10);
    // The next '>' after the height closes the start tag, and the encoded pixels run from there to
    // the next '<'. If no '>' is found, the second search starts at npos and also fails, so one
    // check covers both.
    const size_t begin = text.find('>', hAt);
    const size_t end = text.find('<', begin);
    if (begin == std::string::npos || end == std::string::npos)
        return false;
    // White space is dropped so that line breaks in the element do not reach the decoder. The cast
    // is needed because isspace is undefined for negative char values.
    std::string encoded;
    for (size_t i = begin + 1; i < end; ++i)
        if (!std::isspace(static_cast<unsigned char>(text[i])))
            encoded += text[i];
    return common::base64Decode(encoded, pixels);
}

// Uses EXPECT because ASSERT returns without a value and cannot be used in a function that returns
// the sensor. After a failed expectation the caller still gets a sensor.
std::unique_ptr<MapBuildingSensor> configured(const std::string& parameters)
{
    std::unique_ptr<MapBuildingSensor> sensor(new MapBuildingSensor());
    std::unique_ptr<xml::IXml> xml(xml::createXml(false));
    const std::string text = "<Sensor><SensorID>M</SensorID><Parameters>" + parameters + "</Parameters></Sensor>";
    EXPECT_TRUE(xml->loadFromMemory(text.c_str(), static_cast<int>(text.size()), false));
    EXPECT_TRUE(sensor->readConfiguration(*xml, "/Sensor", Path()));
    sensor->setCamera(MobileCamera(500, 500, 320, 240, 640, 480));
    return sensor;
}

// The log level is global, so it is saved and put back around each test; some tests change it in
// order to see log lines.
class MapBuildingSensorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        level = getLogLevel();
        folder = scratchFolder();
        picture = testsupport::makeSyntheticTexture(640, 480, 3);
        // The upper-left origin fixes which stored row is the top of the picture, and the pixel
        // comparison further down depends on it.
        picture.setOriginIsUpperLeft(true);
    }
    void TearDown() override
    {
        common::removeDirectory(Path::fromUTF8(folder.c_str()));
        setGlobalLogLevel(level);
    }
    int level = 1;
    std::string folder;
    graphics::Image picture;
};

// In these cases the region is 60 percent of the shorter side, completed to 4:3 and centred. For
// 1280x720 the height is 0.6 * 720 = 432 and the width 432 * 4 / 3 = 576, giving 352 to 928. In
// portrait 480x640 the width is 288 and the height 288 * 3 / 4 = 216, giving 212 to 428.
TEST(MapBuildingRegion, CentredFourByThreeRegions)
{
    const struct {
        int w, h, left, top, right, bottom;
    } cases[] = {{640, 480, 128, 96, 512, 384},
                 {480, 640, 96, 212, 384, 428},
                 {300, 300, 30, 60, 270, 240},
                 {1280, 720, 352, 144, 928, 576}};
    for (const auto& c : cases) {
        const MapBuildingRegion r = mapBuildingRegion(c.w, c.h);
        EXPECT_EQ(r.left, c.left) << c.w << "x" << c.h;
        EXPECT_EQ(r.top, c.top) << c.w << "x" << c.h;
        EXPECT_EQ(r.right, c.right) << c.w << "x" << c.h;
        EXPECT_EQ(r.bottom, c.bottom) << c.w << "x" << c.h;
    }
}

// The guide is added to each new frame, and the status stays Pending however many frames pass,
// because nothing is captured before startMapping.
TEST_F(MapBuildingSensorTest, GuidesWithFourWhiteLinesUntilMappingStarts)
{
    std::unique_ptr<MapBuildingSensor> sensor = configured("");
    for (int k = 0; k < 3; ++k) {
        testsupport::PictureFrame f(picture, 1.0 + k);
        sensor->processFrame(&f.frame);
        const VisualizationLines& v = f.frame.getVisualization();
        ASSERT_EQ(v.lines.size(), 4u);
        const float corners[4][2] = {{128, 96}, {128, 384}, {512, 384}, {512, 96}};
        // The lines form a closed loop: line i runs from corner i to the next one, and the modulo
        // brings the last line back to the first corner.
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(v.lines[i].start.x, corners[i][0]);
            EXPECT_EQ(v.lines[i].start.y, corners[i][1]);
            EXPECT_EQ(v.lines[i].end.x, corners[(i + 1) % 4][0]);
            EXPECT_EQ(v.lines[i].end.y, corners[(i + 1) % 4][1]);
            EXPECT_EQ(v.lines[i].red, 255.0f);
            EXPECT_EQ(v.lines[i].green, 255.0f);
            EXPECT_EQ(v.lines[i].blue, 255.0f);
            EXPECT_EQ(v.lines[i].alpha, 255.0f);
        }
        EXPECT_EQ(sensor->sensorCommand("requestMapStatus", ""), "Pending");
    }
    EXPECT_EQ(sensor->getRequiredSensors(), 0);
    std::map<int, math::FMatrix> poses;
    // The sensor only prepares a configuration, so it has no pose to report.
    sensor->getPoses(poses);
    EXPECT_TRUE(poses.empty());
}

// The steps share one sensor, so their order matters. An empty saveTo and the differently cased
// SaveTo both leave the earlier path in place, and getMapPath ignores its parameter. startMapping
// alone does not change the status, because the work needs a frame.
TEST_F(MapBuildingSensorTest, CommandsAnswerAsDocumented)
{
    std::unique_ptr<MapBuildingSensor> sensor = configured("");
    const struct {
        const char* command;
        const char* parameter;
        const char* answer;
    } steps[] = {{"getMapPath", "", ""},
                 {"saveTo", "/a/b.xml", " "},
                 {"getMapPath", "", "/a/b.xml"},
                 {"saveTo", "", " "},
                 {"getMapPath", "x", "/a/b.xml"},
                 {"SaveTo", "/c.xml", " "},
                 {"getMapPath", "", "/a/b.xml"},
                 {"requestMapStatus", "", "Pending"},
                 {"requestErrorStatus", "", " "},
                 {"somethingElse", "1", " "},
                 {"startMapping", "", " "},
                 {"requestMapStatus", "", "Pending"}};
    for (const auto& s : steps)
        EXPECT_EQ(sensor->sensorCommand(s.command, s.parameter), s.answer) << s.command << " " << s.parameter;
    EXPECT_TRUE(sensor->mappingStarted);
}

TEST_F(MapBuildingSensorTest, WritesTheRegionAsAPlanarConfigurationAfterStartMapping)
{
    // The flag is written in upper case here, so its value must be read without regard to case.
    std::unique_ptr<MapBuildingSensor> sensor = configured("<UseRobustTracking>TRUE</UseRobustTracking>");
    EXPECT_TRUE(sensor->useRobustTracking);
    const std::string path = folder + "/instant.xml";
    sensor->sensorCommand("saveTo", path);
    sensor->sensorCommand("startMapping", "");
    EXPECT_EQ(sensor->sensorCommand("requestMapStatus", ""), "Pending");
    {
        // A frame without a picture changes nothing.
        Frame empty;
        sensor->processFrame(&empty);
        EXPECT_EQ(sensor->sensorCommand("requestMapStatus", ""), "Pending");
    }
    testsupport::PictureFrame f(picture, 2.0);
    sensor->processFrame(&f.frame);
    // The frame that makes the map gets no guide lines.
    EXPECT_TRUE(f.frame.getVisualization().lines.empty());
    EXPECT_EQ(sensor->sensorCommand("requestMapStatus", ""), "Done");
    EXPECT_EQ(sensor->sensorCommand("getMapPath", ""), path);
    EXPECT_EQ(sensor->sensorCommand("requestErrorStatus", ""), " ");

    const std::string written = readFile(path);
    // The sensor keeps the same text in memory that it wrote to disk.
    EXPECT_EQ(written, sensor->trackingData);
    EXPECT_NE(written.find("Subtype=\"robust\""), std::string::npos);
    // The picture is the guide region of the frame (rows 96 to 384 counted
    // from the bottom), top row first.
    int w = 0, h = 0;
    std::string pixels;
    ASSERT_TRUE(embeddedPicture(written, w, h, pixels));
    EXPECT_EQ(w, 385);  // columns 128 to 512
    EXPECT_EQ(h, 289);  // rows 96 to 384
    // The decoded data may be longer than the picture, so only a lower bound is checked before
    // indexing.
    ASSERT_GE(pixels.size(), static_cast<size_t>(w * h));
    // Samples a sparse grid. The region's rows count from the bottom while the picture is stored
    // top row first, so region row 384 is stored row 479 - 384 = 95. Thus y = 0 reads row 95 and y
    // = 288 reads row 383, which is bottom row 96.
    for (int y = 0; y < h; y += 17)
        for (int x = 0; x < w; x += 13)
            ASSERT_EQ(static_cast<unsigned char>(pixels[y * w + x]),
                      picture.getData()[(479 - 384 + y) * picture.getStride() + 128 + x])
                << x << " " << y;

    // Done: later frames and a second start change nothing.
    const std::string before = sensor->trackingData;
    sensor->sensorCommand("startMapping", "");
    // Another texture seed is used so that an unwanted second capture would change the stored text
    // and be noticed.
    testsupport::PictureFrame g(testsupport::makeSyntheticTexture(640, 480, 9), 3.0);
    sensor->processFrame(&g.frame);
    EXPECT_EQ(sensor->trackingData, before);
}

// Done means that the attempt is over, not that it succeeded. After a failed write the path is
// empty and requestErrorStatus answers Error, while the generated text stays available in memory.
TEST_F(MapBuildingSensorTest, AFailedWriteIsDoneWithErrorAndNoPath)
{
    setGlobalLogLevel(1);
    std::unique_ptr<MapBuildingSensor> sensor = configured("<UseSLAM>true</UseSLAM>");
    // Below a plain file: no folder can be made there.
    std::ofstream(folder + "/plain") << "x";
    const std::string path = folder + "/plain/instant.xml";
    sensor->sensorCommand("saveTo", path);
    sensor->sensorCommand("startMapping", "");
    testsupport::PictureFrame f(picture, 2.0);
    testing::internal::CaptureStderr();
    sensor->processFrame(&f.frame);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("ERROR: Failed to save tracking data file '" + path + "'"), std::string::npos) << err;
    EXPECT_EQ(sensor->sensorCommand("requestMapStatus", ""), "Done");
    EXPECT_EQ(sensor->sensorCommand("getMapPath", ""), "");
    EXPECT_EQ(sensor->sensorCommand("requestErrorStatus", ""), "Error");
    EXPECT_NE(sensor->trackingData.find("SLAM"), std::string::npos);
    // No second attempt.
    testing::internal::CaptureStderr();
    // Processes the same frame again: a retry would fail on the same path and log again, so an
    // empty log shows that there was none.
    sensor->processFrame(&f.frame);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// The reading's own timestamp is compared with the time of configuration. Frames with no reading,
// or with one from before that time, leave the status Pending and can be followed by a good one.
TEST_F(MapBuildingSensorTest, WithGravityItWaitsForAReadingTakenAfterConfiguration)
{
    std::unique_ptr<MapBuildingSensor> sensor = configured("<UseGravity>true</UseGravity>");
    EXPECT_EQ(sensor->getRequiredSensors(), 2);
    EXPECT_GT(sensor->startTime, 0.0);
    const std::string path = folder + "/g.xml";
    sensor->sensorCommand("saveTo", path);

    // Gravity along the optical axis rectifies nothing: the guide stays.
    {
        testsupport::PictureFrame f(picture, 1.0);
        f.frame.sensorValues.gravity = Vector3d(0, 0, -1);
        f.frame.sensorValues.gravityTimestamp = sensor->startTime + 1;
        sensor->processFrame(&f.frame);
        ASSERT_EQ(f.frame.getVisualization().lines.size(), 4u);
        // A tolerance is used here, unlike in the test without gravity, because the corners now
        // pass through the rectification arithmetic.
        EXPECT_NEAR(f.frame.getVisualization().lines[0].start.x, 128.0f, 1e-3f);
        EXPECT_NEAR(f.frame.getVisualization().lines[0].end.y, 384.0f, 1e-3f);
    }
    sensor->sensorCommand("startMapping", "");
    {
        testsupport::PictureFrame f(picture, 2.0);  // no gravity
        sensor->processFrame(&f.frame);
        EXPECT_EQ(sensor->sensorCommand("requestMapStatus", ""), "Pending");
        // The first frame carried a recent reading, but it came before startMapping and is not
        // held over for the map.
        EXPECT_EQ(sensor->gravityTimestamp, 0.0);
    }
    {
        testsupport::PictureFrame f(picture, 3.0);
        f.frame.sensorValues.gravity = Vector3d(0, -1, -1);
        f.frame.sensorValues.gravityTimestamp = sensor->startTime - 1;  // too old
        sensor->processFrame(&f.frame);
        EXPECT_EQ(sensor->sensorCommand("requestMapStatus", ""), "Pending");
    }
    {
        testsupport::PictureFrame f(picture, 4.0);
        // A tilted direction, so the region really is rectified this time. The saved picture still
        // measures 385 by 289.
        f.frame.sensorValues.gravity = Vector3d(0.1f, -0.8f, -0.6f);
        f.frame.sensorValues.gravityTimestamp = common::getTimeSecondsPrecise() + 1;
        sensor->processFrame(&f.frame);
        EXPECT_EQ(sensor->sensorCommand("requestMapStatus", ""), "Done");
    }
    int w = 0, h = 0;
    std::string pixels;
    ASSERT_TRUE(embeddedPicture(readFile(path), w, h, pixels));
    EXPECT_EQ(w, 385);
    EXPECT_EQ(h, 289);
}

// Waiting is told once; readings stamped on another clock are refused with a
// line (and waited past), a monotonic one then makes the map.
TEST_F(MapBuildingSensorTest, WaitingForGravityIsToldAndOtherClocksAreRefused)
{
    setGlobalLogLevel(1);
    std::unique_ptr<MapBuildingSensor> sensor = configured("<UseGravity>true</UseGravity>");
    sensor->sensorCommand("saveTo", folder + "/g.xml");
    sensor->sensorCommand("startMapping", "");
    // Unix time is far larger than seconds on the monotonic clock, so merely being later than the
    // start must not be enough to accept a reading.
    const double unixSeconds = common::getSystemTimeSeconds();
    // The table is built after the sensor is configured, so the monotonic time in its last row is
    // later than the sensor's start time. Built earlier, that row would count as too old and the
    // status would stay Pending.
    const struct {
        const char* label;
        double timestamp;  // 0: none
        const char* status;
        const char* logged;
    } frames[] = {
        {"no gravity", 0.0, "Pending", "Warning: Instant tracking waits for a gravity reading taken after"},
        {"no gravity again: told once", 0.0, "Pending", ""},
        {"Unix seconds", unixSeconds, "Pending",
         "ERROR: Gravity reading refused: its timestamp"},
        {"Unix seconds again: told once", unixSeconds + 1.0, "Pending", ""},
        {"milliseconds of the monotonic clock", common::getTimeSecondsPrecise() * 1000.0, "Pending", ""},
        {"monotonic, after the start", common::getTimeSecondsPrecise(), "Done", ""},
    };
    for (const auto& f : frames) {
        SCOPED_TRACE(f.label);
        testsupport::PictureFrame holder(picture, 1.0);
        // For a zero timestamp the frame's sensor values are left untouched, which stands for a
        // device that delivers no gravity.
        if (f.timestamp > 0.0) {
            holder.frame.sensorValues.gravity = Vector3d(0, 0, -1);
            holder.frame.sensorValues.gravityTimestamp = f.timestamp;
        }
        testing::internal::CaptureStderr();
        sensor->processFrame(&holder.frame);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(sensor->sensorCommand("requestMapStatus", ""), f.status);
        if (*f.logged) {
            // The message must be at the very start of the log, so another line printed before it
            // would fail the test. The milliseconds row expects silence because the refusal was
            // already reported for the Unix readings.
            EXPECT_EQ(0u, log.find(f.logged)) << log;
        } else {
            EXPECT_EQ("", log);
        }
    }
}

// The preset name goes in where a file or XML would, and commands reach the sensor through the
// manager. The type number changes from 18 for the preset to 25 for the written configuration, so
// the second manager does not simply get another map builder.
TEST_F(MapBuildingSensorTest, InstantPresetBuildsTheSensorThroughTheManager)
{
    TrackingManager manager;
    ASSERT_TRUE(manager.setTrackingConfiguration(PathOrString("INSTANT_2D")));
    EXPECT_EQ(manager.getSensorType(), 18);
    const std::string path = folder + "/preset.xml";
    EXPECT_EQ(manager.sensorCommand("saveTo", path), " ");
    EXPECT_EQ(manager.sensorCommand("startMapping", ""), " ");
    testsupport::PictureFrame f(picture, 2.0);
    manager.processFrame(&f.frame);
    EXPECT_EQ(manager.sensorCommand("requestMapStatus", ""), "Done");
    // The written configuration loads.
    TrackingManager next;
    EXPECT_TRUE(next.setTrackingConfiguration(PathOrString(Path::fromUTF8(path.c_str()))));
    EXPECT_EQ(next.getSensorType(), 25);
}

}  // namespace
}  // namespace tracking
}  // namespace trelvo
