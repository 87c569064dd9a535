// The scale and offset calibration: its configuration and commands, "saveMap:"
// with a nested 3D feature-map configuration, and the calibration of a map at
// half scale against a marker on frames OpenCV draws (a sheet with ID marker 1
// as the reference and ID marker 2, 200 mm away and turned by 30 degrees,
// configured at half its printed size as the map).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <Eigen/Dense>

#include "Common/Camera/MobileCamera.h"
#include "Common/Files/FileReader.h"
#include "Common/System/Logging.h"
#include "Common/Types/Frame.h"
#include "Common/Xml/Xml.h"
#include "Tracking/Calibration/ScaleOffsetCalibrationSensor.h"
#include "Tracking/Features/FeatureMapFile.h"
#include "Tracking/Framework/SensorFactory.h"
#include "Tracking/Framework/TrackingManager.h"
#include "Tracking/SLAM/Map/FeatureMapSaving.h"
#include "tests/Tracking/SLAM/SlamMapFileFixtures.h"
#include "tests/support/ScratchDir.h"

#ifdef TRELVO_TEST_WITH_OPENCV_FRAMES
#include "tests/support/OpenCvMarkerSheet.h"
#include "tests/support/OpenCvPlanarFrames.h"
#endif

using namespace trelvo;
using namespace trelvo::tracking;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;
namespace scratch = trelvo::testsupport;
namespace slamfiles = trelvo::tracking::testsupport;

namespace {

// The index is 1-based, as in the error texts below that quote "Sensor[1]"; calibrationDocument()
// writes exactly one Sensor, so this path finds it.
const char* const SENSOR_PATH = "/TrackingData/Sensors/Sensor[1]";

// Both texts are pasted in unescaped, so they must not contain characters such as "<" or "&". The
// order of the two SensorCOS blocks matters: the reference comes first and the map second, and the
// expected errors count them as SensorCOS[1] and SensorCOS[2].
std::string calibrationDocument(const std::string& reference, const std::string& map)
{
    return "<?xml version=\"1.0\"?><TrackingData><Sensors><Sensor Type=\"ScaleOffsetCalibration\">"
           "<SensorID>ScaleOffset</SensorID>"
           "<SensorCOS><SensorCosID>Reference</SensorCosID><Parameters><TrackingConfiguration>" +
           reference +
           "</TrackingConfiguration></Parameters></SensorCOS>"
           "<SensorCOS><SensorCosID>Map</SensorCosID><Parameters><TrackingConfiguration>" +
           map +
           "</TrackingConfiguration></Parameters></SensorCOS></Sensor></Sensors><Connections><COS><Name>COS1"
           "</Name><Fuser Type=\"BestQualityFuser\"/><SensorSource><SensorID>ScaleOffset</SensorID><SensorCosID>"
           "Reference</SensorCosID></SensorSource></COS></Connections></TrackingData>";
}

// Members are destroyed in reverse order of declaration, so the sensor goes before the document it
// was configured from.
struct Loaded {
    std::unique_ptr<xml::IXml> xml;
    std::unique_ptr<ScaleOffsetCalibrationSensor> sensor;
    bool result = false;
    std::string log;
};

// Fills a struct passed by the caller because ASSERT_TRUE can only be used in a function returning
// void. A failed assertion leaves load() but not the calling test, which is why callers that go on
// to use the sensor check l.result themselves.
void load(Loaded& l, const std::string& text, const std::string& base = std::string())
{
    l.xml.reset(xml::createXml(true));
    ASSERT_TRUE(l.xml->loadFromMemory(text.data(), static_cast<int>(text.size()), false));
    l.sensor.reset(new ScaleOffsetCalibrationSensor());
    const int level = getLogLevel();
    setGlobalLogLevel(1);
    // Only one capture of stderr may be active at a time, so each one is closed by
    // GetCapturedStderr() before the next starts. The log level is put back afterwards so that the
    // raised level does not leak into other tests.
    CaptureStderr();
    l.result = l.sensor->readConfiguration(*l.xml, SENSOR_PATH, Path::fromUTF8(base.c_str()));
    l.log = GetCapturedStderr();
    setGlobalLogLevel(level);
}

// A command's answer and what it logged.
std::string command(ISensor& sensor, const std::string& name, const std::string& parameter, std::string* log)
{
    const int level = getLogLevel();
    setGlobalLogLevel(1);
    CaptureStderr();
    // The caller's log string is replaced by the output of this one command, so a later check
    // never sees text from an earlier call.
    const std::string answer = sensor.sensorCommand(name, parameter);
    *log = GetCapturedStderr();
    setGlobalLogLevel(level);
    return answer;
}

// A small type-3 feature map with viewing directions.
UniqueFeatureContainer<Feature3D> sampleFeatureMap()
{
    // Twelve features with distinct positions and descriptors. Feature 5, for example, lies at
    // (10, 3, -2.5), and the descriptors start with 0, 7, 14 and so on modulo 50, which gives
    // twelve different first bytes.
    UniqueFeatureContainer<Feature3D> map(3, 20);
    for (int i = 0; i < 12; ++i) {
        Feature3D& f = map.add()->second;
        f.x = 10.f * i - 40.f;
        f.y = 3.f * (i % 4);
        f.z = -0.5f * i;
        f.setNormal(Vector3d(0.f, 0.f, 1.f));
        for (int k = 0; k < f.descriptor->length(); ++k)
            f.descriptor->data()[k] = static_cast<std::uint8_t>((7 * i + k) % 50);
    }
    return map;
}

// Returns x, y, z of each feature one after the other, in the container's own order, so entry 3 *
// n + k is coordinate k of feature n. A file that does not load gives an empty vector.
std::vector<float> positionsOf(const std::string& file)
{
    UniqueFeatureContainer<Feature3D> map(3, 0);
    std::vector<float> out;
    if (loadFeatureMap3D(map, createArchiveFileReader(Path::fromUTF8(file.c_str()))) == 0)
        return out;
    for (const auto& e : map.features) {
        out.push_back(e.second.x);
        out.push_back(e.second.y);
        out.push_back(e.second.z);
    }
    return out;
}

}  // namespace

TEST(ScaleOffsetCalibrationSensor, IsMadeByTheFactoryAsTypeThirteen)
{
    std::unique_ptr<ISensor> s(createSensor("ScaleOffsetCalibration", ""));
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(13, s->getSensorType());
    EXPECT_EQ(2, s->getRequiredSensors());
    EXPECT_NE(nullptr, dynamic_cast<ScaleOffsetCalibrationSensor*>(s.get()));
}

// Each row names a text the log must contain and one it must not. For the valid pair the wanted
// text is empty, which find() locates in any string, so that row is decided by the absence of
// "ERROR".
TEST(ScaleOffsetCalibrationSensor, ReadsBothNestedConfigurationsAndNamesItsCoordinateSystems)
{
    const std::string marker = "MARKER ID=1 SIZE=100";
    const std::string bad = "NoSuchKeywordOrFile.xml";
    const std::string prefix = "ERROR: Parsing error: /TrackingData/Sensors/Sensor[1]/SensorCOS[";
    // The map row searches for "reference tracking" as the absent text, not just "reference",
    // because this suffix itself contains "reference a valid" and is logged for either side.
    const std::string suffix = "]/Parameters/TrackingConfiguration does not reference a valid tracking configuration";
    struct Case {
        std::string reference, map;
        bool result;
        std::string log;
        const char* absent;
    } cases[] = {
        {marker, marker, true, "", "ERROR"},
        {bad, marker, false,
         prefix + "1" + suffix + "\nERROR: ScaleOffsetCalibrationSensor: unable to load reference tracking configuration",
         "SensorCOS[2]"},
        {marker, bad, false,
         prefix + "2" + suffix + "\nERROR: ScaleOffsetCalibrationSensor: unable to load 3dmap tracking configuration",
         "reference tracking"},
    };
    // A bad reference must end the reading before the map is looked at: its row demands that
    // "SensorCOS[2]" never shows up in the log.
    for (const Case& c : cases) {
        Loaded l;
        load(l, calibrationDocument(c.reference, c.map));
        EXPECT_EQ(c.result, l.result) << c.reference << " / " << c.map;
        EXPECT_NE(std::string::npos, l.log.find(c.log)) << l.log;
        EXPECT_EQ(std::string::npos, l.log.find(c.absent)) << l.log;
    }

    Loaded l;
    load(l, calibrationDocument(marker, marker));
    // Identifiers start at 1. The first two take their names from the SensorCosID elements, while
    // the third, which gets a pose only once an estimate exists, has an empty name.
    ASSERT_EQ(3, l.sensor->getNumberOfCoordinateSystems());
    EXPECT_EQ("Reference", l.sensor->getCoordinateSystemName(1));
    EXPECT_EQ("Map", l.sensor->getCoordinateSystemName(2));
    EXPECT_EQ("", l.sensor->getCoordinateSystemName(3));
    EXPECT_EQ("ScaleOffset", l.sensor->getSensorID());
}

TEST(ScaleOffsetCalibrationSensor, AnswersCommandsBeforeAnEstimate)
{
    Loaded l;
    load(l, calibrationDocument("MARKER ID=1 SIZE=100", "MARKER ID=2 SIZE=50"));
    ASSERT_TRUE(l.result) << l.log;
    // A manager that knows the reference marker alone supplies the expected sizes, so the
    // calibration sensor must answer "getCosSize" just as its reference configuration would, with
    // no trace of the map.
    TrackingManager plain;
    ASSERT_TRUE(plain.setTrackingConfiguration(PathOrString("MARKER ID=1 SIZE=100")));
    struct Case {
        const char* command;
        const char* parameter;
        std::string answer;
    } cases[] = {
        {"getCosOffset", "", "false"},
        {"getCosSize", "1", plain.sensorCommand("getCosSize", "1")},
        {"getCosSize", "all", plain.sensorCommand("getCosSize", "all")},
        {"somethingElse", "x", ""},
    };
    for (const Case& c : cases) {
        std::string log;
        EXPECT_EQ(c.answer, command(*l.sensor, c.command, c.parameter, &log)) << c.command;
    }
    // A scale of 0 stands for "no estimate yet"; the calibration test below relies on the same
    // meaning.
    EXPECT_EQ(0.f, l.sensor->getScale());
    // A frame without a picture changes nothing.
    Frame empty;
    l.sensor->processFrame(&empty);
    l.sensor->processFrame(nullptr);
    std::map<int, math::FMatrix> poses;
    l.sensor->getPoses(poses);
    EXPECT_TRUE(poses.empty());
}

TEST(ScaleOffsetCalibrationSensor, WithoutAnEstimateSaveMapLeavesTheNestedSensorsMapAsWritten)
{
    const scratch::ScratchDir dir("h50c-savemap");
    ASSERT_TRUE(dir.ok());
    ASSERT_TRUE(saveFeatureMapFile(Path::fromUTF8(dir.file("source.f3b").c_str()), sampleFeatureMap()));
    // The configuration names the map file without a folder, and the calibration document names
    // this file the same way; both are found through the scratch folder that load() receives as
    // base.
    std::ofstream(dir.file("ml3d.xml")) << savedMapsConfiguration({"source.f3b"}, 0, Vector3d(0, 0, 0));
    ASSERT_TRUE(std::filesystem::create_directories(dir.file("calibrated")));
    ASSERT_TRUE(std::filesystem::create_directories(dir.file("plain")));

    Loaded l;
    load(l, calibrationDocument("MARKER ID=1 SIZE=100", "ml3d.xml"), dir.path + "/");
    ASSERT_TRUE(l.result) << l.log;
    std::string log;
    // The target folder is part of the command name, after the colon. The answer is empty even
    // though an error is logged, so a caller cannot tell from the answer whether the calibration
    // was applied; the nested sensor's file is written all the same.
    EXPECT_EQ("", command(*l.sensor, "saveMap:" + dir.file("calibrated"), "DoNotSaveXML", &log));
    EXPECT_NE(std::string::npos, log.find("ERROR: No scale and offset estimated yet")) << log;

    // The nested sensor's own file, byte for byte.
    TrackingManager plain;
    // The control: the same nested configuration, run without the calibration sensor, writes the
    // file that the other folder must match.
    ASSERT_TRUE(plain.setTrackingConfiguration(PathOrString(Path::fromUTF8(dir.file("ml3d.xml").c_str()))));
    plain.sensorCommand("saveMap:" + dir.file("plain"), "DoNotSaveXML");
    const std::vector<unsigned char> expected = slamfiles::readBytes(dir.file("plain/map0.f3b"));
    // Without this check the comparison below could succeed on two files that hold nothing.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(expected, slamfiles::readBytes(dir.file("calibrated/map0.f3b")));
    EXPECT_EQ(positionsOf(dir.file("source.f3b")), positionsOf(dir.file("calibrated/map0.f3b")));

    // "saveMap" without an estimate leaves a SLAM map file alone too.
    const std::vector<unsigned char> slam = {3, 1, 4, 1, 5, 9, 2, 6};
    slamfiles::writeBytes(dir.file("room.slam"), slam);
    // Without a colon the command takes a file name as its parameter, relative to the
    // configuration's folder. The eight bytes are no real map; they only have to survive
    // unchanged.
    EXPECT_EQ("", command(*l.sensor, "saveMap", "room.slam", &log));
    EXPECT_NE(std::string::npos, log.find("ERROR: No scale and offset estimated yet")) << log;
    EXPECT_EQ(slam, slamfiles::readBytes(dir.file("room.slam")));
}

#ifdef TRELVO_TEST_WITH_OPENCV_FRAMES
namespace {

namespace ts = trelvo::testsupport;

// Used both for drawing the pictures and for the sensor's camera. The two must agree, or the poses
// would not match the drawn views.
const float kFocal = 800.f;
const double kTurnDeg = 30.0;
// The position in this list, not the marker ID, is what markerInView() takes: 0 means marker 1 and
// 1 means marker 2.
const std::vector<ts::SheetMarker> kSheet = {{1, 0, 0, 0}, {2, 200, 0, kTurnDeg}};

Eigen::Matrix4d toEigen(const math::FMatrix& m) { return m.toEigen().cast<double>(); }

// Uses trace = 1 + 2 cos(angle). A turn of 30 degrees has trace 2.732, half of 1.732 is 0.866, and
// its arc cosine is 30 degrees. The clamp keeps rounding from pushing the cosine past 1, where
// acos() would return NaN. The result has no sign and lies between 0 and 180.
double angleDeg(const Eigen::Matrix3d& a)
{
    const double c = std::max(-1.0, std::min(1.0, 0.5 * (a.trace() - 1.0)));
    return std::acos(c) * 180.0 / M_PI;
}

void track(ScaleOffsetCalibrationSensor& sensor, const graphics::Image& image)
{
    ts::processSheetImage(image, [&](Frame* f) { sensor.processFrame(f); });
}

// Reading stops at the first token that is no number, so stray text in an answer shows up as too
// few values.
std::vector<double> numbers(const std::string& text)
{
    std::istringstream in(text);
    std::vector<double> out;
    double v;
    while (in >> v)
        out.push_back(v);
    return out;
}

}  // namespace

TEST(ScaleOffsetCalibrationSensor, CalibratesAMapAtHalfScaleAgainstAMarker)
{
    const std::string samples = ts::openCvSampleDirectory();
    if (samples.empty())
        GTEST_SKIP() << "OpenCV's sample pictures (Debian's opencv-doc) are not installed";
    const ts::MarkerSheetScene scene(samples + "/home.jpg", kSheet, 100.0, kFocal);
    ASSERT_TRUE(scene.valid());
    const scratch::ScratchDir dir("h50c-halfscale");
    Loaded l;
    // The sheet prints both markers at 100, but the map is told 50. Map coordinates are therefore
    // half as large as they should be, and the expected scale is 100 / 50 = 2.
    load(l, calibrationDocument("MARKER ID=1 SIZE=100", "MARKER ID=2 SIZE=50"), dir.path + "/");
    ASSERT_TRUE(l.result) << l.log;
    ScaleOffsetCalibrationSensor& sensor = *l.sensor;
    // The principal point is the middle of the pixel grid: (640 - 1) / 2 = 319.5 and (480 - 1) / 2
    // = 239.5.
    sensor.setCamera(MobileCamera(kFocal, kFocal, 319.5f, 239.5f, 640, 480));
    // Counts up with each picture, so no two share a seed while every run draws the same sequence.
    uint32_t seed = 1;

    // Two views 2 degrees apart: one ray per point, no estimate yet.
    for (double tilt : {10.0, 12.0})
        track(sensor, scene.render(ts::lookAtSheet(100, 0, 800, tilt, 0, 0), 0.7f, 2.f, seed++));
    // The loop over rays below would pass on an empty list, so the number of correspondences is
    // asserted first.
    ASSERT_GE(sensor.getCorrespondences().size(), 8u);
    for (const auto& c : sensor.getCorrespondences())
        EXPECT_EQ(1u, c.rays.getRayCount());
    EXPECT_EQ("false", sensor.sensorCommand("getCosOffset", ""));
    std::map<int, math::FMatrix> poses;
    sensor.getPoses(poses);
    // The two tracked poses are passed on before any calibration; only pose 3 has to wait for the
    // estimate.
    EXPECT_EQ(1u, poses.count(1));
    EXPECT_EQ(1u, poses.count(2));
    EXPECT_EQ(0u, poses.count(3));

    // Views from around the sheet.
    for (int k = 0; k < 12; ++k)
        track(sensor, scene.render(ts::lookAtSheet(100, 0, 750 + 20 * (k % 3), 25.0 + 5 * (k % 2), 30.0 * k, 11.0 * k),
                                   0.7f, 2.f, seed++));
    // The twelve views go once round the sheet in steps of 30 degrees, aimed at (100, 0), halfway
    // between the marker centres. Distance cycles through 750, 770 and 790 and tilt alternates
    // between 25 and 30, so the points are seen along clearly different rays.
    ASSERT_NE(0.f, sensor.getScale());
    EXPECT_NEAR(2.0, sensor.getScale(), 0.01);

    // The answer: M row by row, then s, each number followed by one blank.
    const std::string answer = sensor.sensorCommand("getCosOffset", "");
    const std::vector<double> values = numbers(answer);
    // Sixteen matrix entries and the scale make 17 numbers, with 16 blanks between them and none
    // after the scale.
    ASSERT_EQ(17u, values.size()) << answer;
    EXPECT_EQ(16, std::count(answer.begin(), answer.end(), ' ')) << answer;
    EXPECT_NE(' ', answer.back());
    std::ostringstream s;
    // Default stream formatting gives six significant digits, and the last number of the answer
    // must be spelled exactly that way.
    s << sensor.getScale();
    EXPECT_EQ(s.str(), answer.substr(answer.rfind(' ') + 1));
    const Eigen::Matrix4d M = toEigen(sensor.getOffset());
    // Index 7, for example, is row 1, column 3. The tolerance grows with the value, about 0.02 for
    // an entry of 200, to allow for digits lost in the text.
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(M(i / 4, i % 4), values[i], 1e-4 * (1 + std::fabs(values[i]))) << i;
    // Marker 2's centre lies at (200, 0, 0) on the sheet, turned by 30 degrees about the normal.
    EXPECT_NEAR(200.0, M(0, 3), 1.5);
    EXPECT_NEAR(0.0, M(1, 3), 1.5);
    EXPECT_NEAR(0.0, M(2, 3), 1.5);
    EXPECT_NEAR(kTurnDeg, angleDeg(M.topLeftCorner<3, 3>()), 0.5);
    EXPECT_NEAR(1.0, std::fabs(M(2, 2)), 0.01);
    // The bottom row is compared exactly: it belongs to the form of a rigid transform and is not a
    // measured quantity.
    EXPECT_EQ(0.0, M(3, 0));
    EXPECT_EQ(1.0, M(3, 3));

    // Coordinate system 3 follows the camera in sheet coordinates.
    const ts::SheetPose view = ts::lookAtSheet(120, 20, 800, 18, 200, 40);
    track(sensor, scene.render(view, 0.7f, 2.f, seed++));
    sensor.getPoses(poses);
    ASSERT_EQ(1u, poses.count(3));
    const Eigen::Matrix4d truth = toEigen(ts::sheetPoseMatrix(view)), P3 = toEigen(poses[3]);
    // A rotation times the transpose of the true one is what remains between them, so its angle is
    // the error whatever the axis.
    EXPECT_LT(angleDeg(P3.topLeftCorner<3, 3>() * truth.topLeftCorner<3, 3>().transpose()), 0.5);
    EXPECT_LT((P3.topRightCorner<3, 1>() - truth.topRightCorner<3, 1>()).norm(), 3.0);

    // Only the map in view: poses 2 and 3, no pose 1; the estimate stays.
    const float scale = sensor.getScale();
    // Seen straight on from 500, half the picture width covers about 319.5 / 800 * 500 = 200 on
    // the sheet, so the view spans x from 60 to 460. Marker 1 ends at x = 50 and drops out, while
    // marker 2 around x = 200 stays inside.
    const ts::SheetPose mapOnly = ts::lookAtSheet(260, 0, 500, 0, 0, 0);
    ASSERT_FALSE(scene.markerInView(mapOnly, 0, 0.0));
    ASSERT_TRUE(scene.markerInView(mapOnly, 1, 10.0));
    track(sensor, scene.render(mapOnly, 0.7f, 2.f, seed++));
    // The map still holds the poses of the previous view, so the missing pose 1 below also shows
    // that getPoses() drops old entries.
    sensor.getPoses(poses);
    EXPECT_EQ(0u, poses.count(1));
    ASSERT_EQ(1u, poses.count(2));
    // With the reference out of sight, pose 3 has to come from the map's pose and the stored
    // estimate.
    ASSERT_EQ(1u, poses.count(3));
    // Exact equality is meant: a frame without the reference must not touch the scale at all.
    EXPECT_EQ(scale, sensor.getScale());
    const Eigen::Matrix4d truth2 = toEigen(ts::sheetPoseMatrix(mapOnly)), P3b = toEigen(poses[3]);
    EXPECT_LT(angleDeg(P3b.topLeftCorner<3, 3>() * truth2.topLeftCorner<3, 3>().transpose()), 0.5);
    EXPECT_LT((P3b.topRightCorner<3, 1>() - truth2.topRightCorner<3, 1>()).norm(), 3.0);

    // "saveMap:" rewrites map0.f3b of the folder into sheet coordinates (the
    // nested marker sensor writes none of its own).
    const UniqueFeatureContainer<Feature3D> map = sampleFeatureMap();
    ASSERT_TRUE(saveFeatureMapFile(Path::fromUTF8(dir.file("map0.f3b").c_str()), map));
    std::string log;
    EXPECT_EQ("", command(sensor, "saveMap:" + dir.path, "", &log));
    const Eigen::Matrix4d latest = toEigen(sensor.getOffset());
    const std::vector<float> rewritten = positionsOf(dir.file("map0.f3b"));
    ASSERT_EQ(3u * map.size(), rewritten.size());
    int i = 0;
    // Relies on the file keeping the container's order, since features are paired by position
    // alone.
    for (const auto& e : map.features) {
        // The scale is applied before the offset. Feature 4 at (0, 0, -2) becomes about (0, 0, -4)
        // and then lands near x = 200, y = 0, the centre of marker 2; the other order would scale
        // the 200 as well.
        const Eigen::Vector4d x(scale * e.second.x, scale * e.second.y, scale * e.second.z, 1.0);
        const Eigen::Vector4d want = latest * x;
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(want[k], rewritten[3 * i + k], 1e-3 * (1 + std::fabs(want[k])));
        ++i;
    }

    // "saveMap" rewrites a SLAM map file named relative to the configuration's folder.
    slamfiles::MapWithTables slam;
    slamfiles::buildSampleMap(slam);
    ASSERT_TRUE(slam.save(dir.file("room.slam")));
    const std::vector<unsigned char> before = slamfiles::readBytes(dir.file("room.slam"));
    // The file must change on disk and still load afterwards with the same number of references,
    // so the rewrite moves the map without losing any of them.
    EXPECT_EQ("", command(sensor, "saveMap", "room.slam", &log));
    EXPECT_NE(before, slamfiles::readBytes(dir.file("room.slam"))) << log;
    slamfiles::MapWithTables reloaded;
    ASSERT_TRUE(reloaded.load(dir.file("room.slam")));
    const ObservationGraph& g = reloaded.map.graph();
    ASSERT_EQ(slam.map.graph().getNumberOfReferences(), g.getNumberOfReferences());
}
#endif
