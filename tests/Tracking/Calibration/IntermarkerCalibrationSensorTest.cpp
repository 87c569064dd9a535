// The intermarker calibration sensor: its configuration, commands, the result
// file with its backup and one-COS-per-marker variant, and a result file that
// cannot be written.
#include "Common/System/Logging.h"
#include "Common/Xml/Xml.h"
#include "Tracking/Calibration/IntermarkerCalibrationSensor.h"
#include "Tracking/Framework/SensorFactory.h"
#include "tests/support/SyntheticMarkerObservations.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>

using namespace trelvo;
using namespace trelvo::tracking;
namespace ts = trelvo::testsupport;
namespace fs = std::filesystem;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

namespace {

// Matches the single Sensor element that calibrationConfiguration() builds, which is where
// readConfiguration() is told to start.
const char* const XPATH = "/TrackingData/Sensors/Sensor";

// Builds one SensorCOS per id, named "Marker" plus the id, with the same id as MatrixID and a size
// of 100. Later checks depend on these values: the COS names reappear in the result files, and the
// size comes back as "1:100.000000" from getCosSize. An empty list gives a well-formed
// configuration without markers, which one error case needs.
std::string markerConfiguration(const std::vector<int>& ids)
{
    std::string cos;
    for (int id : ids)
        cos += "<SensorCOS><SensorCosID>Marker" + std::to_string(id) +
               "</SensorCosID><Parameters><MarkerParameters><Size>100</Size><MatrixID>" + std::to_string(id) +
               "</MatrixID></MarkerParameters></Parameters></SensorCOS>";
    return "<?xml version=\"1.0\"?><TrackingData><Sensors><Sensor Type=\"MarkerBasedSensorSource\">"
           "<SensorID>Markers</SensorID><Parameters><MarkerTrackingParameters><TrackingQuality>robust"
           "</TrackingQuality></MarkerTrackingParameters></Parameters>" +
           cos + "</Sensor></Sensors></TrackingData>";
}

// The parameter text is pasted in unescaped, so callers must pass well-formed XML elements; an
// empty string leaves an empty Parameters element.
std::string calibrationConfiguration(const std::string& parameters)
{
    return "<?xml version=\"1.0\"?><TrackingData><Sensors><Sensor Type=\"IntermarkerCalibration\">"
           "<SensorID>Calib</SensorID><Parameters>" +
           parameters + "</Parameters></Sensor></Sensors></TrackingData>";
}

// A file that cannot be opened gives an empty string rather than an exception, so a missing result
// shows up as failed text searches in the caller.
std::string readFile(const fs::path& p)
{
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A scratch folder for one configuration and its results. The base class is constructed before
// dir, so path is already set when dir copies it. The stream in write() is a temporary that closes
// at the end of the statement, so the text is on disk before anything reads it.
struct Folder : ts::ScratchDir {
    Folder() : ts::ScratchDir("intermarker"), dir(path) {}
    fs::path dir;
    void write(const std::string& name, const std::string& text) const { std::ofstream(dir / name) << text; }
    Path base() const { return Path::fromUTF8((path + "/").c_str()); }
};

// Outcome of one load. It owns the sensor, so a test can go on sending commands after the XML
// document used for loading is gone. The Folder has to outlive those commands, because "calibrate"
// writes into it.
struct Loaded {
    std::unique_ptr<IntermarkerCalibrationSensor> sensor{new IntermarkerCalibrationSensor()};
    bool result = false;
    std::string log;
};

// Always writes markers.xml, even when the parameters name another file, then runs
// readConfiguration() and keeps its return value and stderr output. Global log level and stderr
// capture are both process-wide, so each is put back before returning; an early return in between
// would leak them into the following tests.
Loaded load(const Folder& folder, const std::vector<int>& ids, const std::string& parameters)
{
    folder.write("markers.xml", markerConfiguration(ids));
    const std::string text = calibrationConfiguration(parameters);
    std::unique_ptr<xml::IXml> xml(xml::createXml(true));
    EXPECT_TRUE(xml->loadFromMemory(text.data(), static_cast<int>(text.size()), true));
    Loaded l;
    const int level = getLogLevel();
    // The level is fixed because ConfigurationErrors compares the whole log, including expecting
    // an empty one on success.
    setGlobalLogLevel(1);
    CaptureStderr();
    l.result = l.sensor->readConfiguration(*xml, XPATH, folder.base());
    l.log = GetCapturedStderr();
    setGlobalLogLevel(level);
    return l;
}

// A std::string rather than a char pointer, so that the tables below can join it to string
// literals with +.
const std::string kTracker = "<TrackerConfigXML>markers.xml</TrackerConfigXML>";

const math::FMatrix M1 = ts::rigidPose(0, 0, 0, 1, 0, 0, 0);
const math::FMatrix M3 = ts::rigidPose(30, 0, 0, 1, 0, 150, 0);

// Steps 72 degrees round a circle of radius 100, so k = 0 to 4 give five distinct views and k = 5
// would repeat k = 0. Neighbours lie about 118 apart at a distance of 600, roughly 11 degrees,
// which clears the default threshold of 5 degrees.
math::FMatrix view(int k)
{
    const float a = 72.f * k * 3.14159265f / 180.f;
    return ts::sheetCamera(100.f * std::cos(a), 100.f * std::sin(a), 600.f, 5.f, 0.f);
}

// Links marker 3 to the reference 1 by five views; marker 2 stays unlinked.
void linkThirdMarker(IntermarkerCalibrationSensor& s)
{
    // Five views are exactly the default minimum per marker, so one fewer would leave marker 3 not
    // good. The frames go straight to the calibration object, not through the sensor.
    for (int k = 0; k < 5; ++k)
        s.getCalibration().addFrame({ts::observeMarker(1, view(k), M1), ts::observeMarker(3, view(k), M3)});
}

}  // namespace

TEST(IntermarkerCalibrationSensor, ConfigurationErrors)
{
    struct Case {
        std::string parameters;
        std::vector<int> ids;
        bool result;
        std::string log;
    };
    // Logs are compared character by character, so prefix, spelling and line ends in this table
    // must equal what the sensor prints.
    const std::string invalid = "ERROR: ERROR Intermarker calibration XML configuration is invalid: ";
    // Attribute and node values are not all treated alike: "TRUE" is refused for CreateBackup but
    // loads silently for CreateSeparateCosXML, and "yes" is refused for the trigger. The case
    // without markers expects two lines, the specific cause first and the general failure after
    // it.
    const Case cases[] = {
        {"<OutputXML CreateBackup=\"TRUE\">r.xml</OutputXML>" + kTracker, {1, 2}, false,
         invalid + "CreateBackup XML attribute contains an invalid value.\n"},
        {"<OutputXML CreateSeparateCosXML=\"TRUE\">r.xml</OutputXML><UseAutomaticTrigger>false</UseAutomaticTrigger>" +
             kTracker,
         {1, 2}, true, ""},
        {"<UseAutomaticTrigger>yes</UseAutomaticTrigger>" + kTracker, {1, 2}, false,
         invalid + "UseAutomicTrigger XML node contains an invalid value.\n"},
        {"", {1, 2}, false, "ERROR: ERROR Could not read tracking configuration for intermarker calibration\n"},
        {kTracker, {}, false,
         "ERROR: ERROR No markers are defined in tracking config.\n"
         "ERROR: ERROR Tracking configuration could not be read from marker tracking\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parameters);
        Folder folder;
        const Loaded l = load(folder, c.ids, c.parameters);
        EXPECT_EQ(c.result, l.result);
        EXPECT_EQ(c.log, l.log);
    }
    // A nested file that does not exist.
    Folder folder;
    Loaded l = load(folder, {1, 2}, "<TrackerConfigXML>missing.xml</TrackerConfigXML>");
    EXPECT_FALSE(l.result);
    // Only a substring is looked for here, so other lines about the missing file may stand in the
    // log as well.
    EXPECT_NE(std::string::npos, l.log.find("ERROR: ERROR Tracking configuration could not be read from marker tracking"));
}

TEST(IntermarkerCalibrationSensor, ParametersReachTheCalibration)
{
    struct Case {
        std::string parameters;
        int iterations, samples;
        float cosAngle, distance;
        bool trigger;
    };
    // The angle threshold is read back as a cosine, so the expected values are cosines too: 5
    // degrees gives about 0.9962.
    const float cos5 = std::cos(5.f * 0.017453293005625408f);
    // Zero or negative numbers fall back to the defaults 15, 5 and 100000 without failing the
    // load, and the trigger accepts 1 and 0. In the last case 0.5 radian gives a cosine of about
    // 0.878, clearly apart from the 0.985 of 10 degrees, so the check shows which value was used.
    const Case cases[] = {
        {"", 15, 5, cos5, 100000.f, true},
        {"<NumOptimizationIterations>0</NumOptimizationIterations><MinNumSamplesPerMarker>-2</MinNumSamplesPerMarker>"
         "<MinViewDistanceDifferenceInMM>0</MinViewDistanceDifferenceInMM><UseAutomaticTrigger>1</UseAutomaticTrigger>",
         15, 5, cos5, 100000.f, true},
        {"<NumOptimizationIterations>7</NumOptimizationIterations><MinNumSamplesPerMarker>3</MinNumSamplesPerMarker>"
         "<MinViewAngleDifferenceInDegree>10</MinViewAngleDifferenceInDegree>"
         "<MinViewDistanceDifferenceInMM>25</MinViewDistanceDifferenceInMM><UseAutomaticTrigger>0</UseAutomaticTrigger>",
         7, 3, std::cos(10.f * 0.017453293005625408f), 25.f, false},
        // The radian value wins over the degree value.
        {"<MinViewAngleDifferenceInDegree>10</MinViewAngleDifferenceInDegree>"
         "<MinViewAngleDifferenceInRadian>0.5</MinViewAngleDifferenceInRadian>",
         15, 5, std::cos(0.5f), 100000.f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parameters);
        Folder folder;
        Loaded l = load(folder, {1, 2}, c.parameters + kTracker);
        ASSERT_TRUE(l.result) << l.log;
        IntermarkerCalibrationParameters& p = l.sensor->getCalibration();
        EXPECT_EQ(c.iterations, p.getNumOptimizationIterations());
        EXPECT_EQ(c.samples, p.getMinNumSamplesPerMarker());
        EXPECT_FLOAT_EQ(c.cosAngle, p.getCosMinViewAngle());
        EXPECT_FLOAT_EQ(c.distance, p.getMinViewDistanceDifferenceInMM());
        EXPECT_EQ(c.trigger, p.getUseAutomaticTrigger());
    }
    // A failing trigger value leaves every parameter unchanged.
    Folder folder;
    Loaded l = load(folder, {1, 2}, "<NumOptimizationIterations>9</NumOptimizationIterations>"
                                    "<UseAutomaticTrigger>on</UseAutomaticTrigger>" + kTracker);
    EXPECT_FALSE(l.result);
    // The 9 was valid and stood before the bad trigger, yet the default 15 remains. Values
    // therefore must not be applied one by one while reading.
    EXPECT_EQ(15, l.sensor->getCalibration().getNumOptimizationIterations());
}

TEST(IntermarkerCalibrationSensor, CommandsWhileCollectingAndAfterCalibrate)
{
    Folder folder;
    Loaded l = load(folder, {1, 2, 3}, "<UseAutomaticTrigger>false</UseAutomaticTrigger>" + kTracker);
    ASSERT_TRUE(l.result) << l.log;
    IntermarkerCalibrationSensor& s = *l.sensor;
    struct Case {
        const char* command;
        const char* parameter;
        const char* answer;
    };
    // An unrecognised request answers a single space, distinct from "false": a trailing blank, an
    // unexpected parameter or different letter case is enough. Marker 1 is good without any frame
    // because it is the reference. The "calibrate" in this table must leave the state untouched,
    // since collection continues below.
    const Case before[] = {
        {"getNumConfiguredMarkers", "", "3"}, {"getGoodMarkers", "", "1"},
        {"isCalibrationDone", "", "false"},   {"isCalibrationReady", "", "false"},
        {"calibrate", "", "false"},           {"isCalibrationReady ", "", " "},
        {"calibrate", "now", " "},            {"iscalibrationdone", "", " "},
        {"getCosSize", "1", "1:100.000000"},
    };
    for (const Case& c : before)
        EXPECT_EQ(c.answer, s.sensorCommand(c.command, c.parameter)) << c.command << " / " << c.parameter;
    linkThirdMarker(s);
    EXPECT_EQ("1 3", s.sensorCommand("getGoodMarkers", ""));
    // Marker 2 has no views yet, and one configured marker that is not good is enough to refuse.
    EXPECT_EQ("false", s.sensorCommand("calibrate", ""));
    // Marker 2 linked as well: ready, and "calibrate" finishes.
    const math::FMatrix M2 = ts::rigidPose(0, 0, 0, 1, 200, 0, 0);
    for (int k = 0; k < 5; ++k)
        s.getCalibration().addFrame({ts::observeMarker(1, view(k), M1), ts::observeMarker(2, view(k), M2)});
    EXPECT_EQ("1 2 3", s.sensorCommand("getGoodMarkers", ""));
    EXPECT_EQ("true", s.sensorCommand("isCalibrationReady", ""));
    EXPECT_EQ("true", s.sensorCommand("calibrate", ""));
    EXPECT_EQ("true", s.sensorCommand("isCalibrationDone", ""));
    // Once finished, a further "calibrate" is refused rather than writing the result again.
    EXPECT_EQ("false", s.sensorCommand("calibrate", ""));
    // No OutputXML was configured, so the result goes to the default file name.
    EXPECT_TRUE(fs::exists(folder.dir / "InterMarkerCalibrationResult.xml"));
}

// A lone marker is its own reference and needs no views, so with the trigger on by default the
// load itself finishes the calibration and writes the file.
TEST(IntermarkerCalibrationSensor, ASingleMarkerIsWrittenAtConfigurationWithADatedBackup)
{
    Folder folder;
    Loaded l = load(folder, {4}, "<OutputXML>calib.xml</OutputXML>" + kTracker);
    ASSERT_TRUE(l.result) << l.log;
    EXPECT_EQ("true", l.sensor->sensorCommand("isCalibrationDone", ""));
    EXPECT_EQ("true", l.sensor->sensorCommand("isCalibrationReady", ""));
    EXPECT_EQ("false", l.sensor->sensorCommand("calibrate", ""));
    const std::string text = readFile(folder.dir / "calib.xml");
    // This is a search in the raw text, so letter case counts: the tags are expected in lower
    // case.
    EXPECT_NE(std::string::npos, text.find("<trackingdata>")) << text;
    EXPECT_NE(std::string::npos, text.find("<name>COS1</name>"));
    EXPECT_NE(std::string::npos, text.find("<fuser type=\"BestQualityFuser\">"));
    EXPECT_NE(std::string::npos, text.find("<sensorcosid>Marker4</sensorcosid>"));
    // The pattern has no room for a sign, so a value printed as negative zero would not match and
    // the count of six would fail.
    const std::regex zero("<[xyz]>0\\.0000000000</[xyz]>");
    // Translation X, Y, Z and quaternion X, Y, Z.
    EXPECT_EQ(6, static_cast<int>(std::distance(std::sregex_iterator(text.begin(), text.end(), zero),
                                                std::sregex_iterator())));
    EXPECT_NE(std::string::npos, text.find("<w>1.0000000000</w>"));
    int backups = 0;
    for (const auto& entry : fs::directory_iterator(folder.dir)) {
        const std::string name = entry.path().filename().string();
        // regex_match must cover the whole name, so calib.xml itself is not counted. The backup is
        // made although CreateBackup was not given.
        if (std::regex_match(name, std::regex("calib_\\d{4}_\\d{2}_\\d{2}_\\d{2}_\\d{2}_\\d{2}\\.xml"))) {
            ++backups;
            EXPECT_EQ(text, readFile(entry.path()));
        }
    }
    EXPECT_EQ(1, backups);

    // With the trigger exactly "false" nothing is written at configuration.
    Folder other;
    Loaded off = load(other, {4}, "<UseAutomaticTrigger>false</UseAutomaticTrigger>" + kTracker);
    ASSERT_TRUE(off.result);
    EXPECT_EQ("false", off.sensor->sensorCommand("isCalibrationDone", ""));
    EXPECT_FALSE(fs::exists(other.dir / "InterMarkerCalibrationResult.xml"));
    // The command succeeds without a single frame, as the only marker is the reference.
    EXPECT_EQ("true", off.sensor->sensorCommand("calibrate", ""));
    EXPECT_TRUE(fs::exists(other.dir / "InterMarkerCalibrationResult.xml"));
}

TEST(IntermarkerCalibrationSensor, SeparateCosVariantHasOneCoordinateSystemPerMarker)
{
    Folder folder;
    Loaded l = load(folder,
                    {1, 2, 3},
                    "<OutputXML CreateBackup=\"false\" CreateSeparateCosXML=\"true\">out.xml</OutputXML>"
                    "<UseAutomaticTrigger>false</UseAutomaticTrigger>" + kTracker);
    ASSERT_TRUE(l.result) << l.log;
    linkThirdMarker(*l.sensor);
    const math::FMatrix M2 = ts::rigidPose(0, 0, 0, 1, 200, 0, 0);
    for (int k = 0; k < 5; ++k)
        l.sensor->getCalibration().addFrame({ts::observeMarker(1, view(k), M1), ts::observeMarker(2, view(k), M2)});
    ASSERT_EQ("true", l.sensor->sensorCommand("calibrate", ""));
    std::unique_ptr<xml::IXml> x(xml::createXml(true));
    // The variant's name is the configured one with "SeparateCos" put before the extension:
    // out.xml becomes outSeparateCos.xml.
    ASSERT_TRUE(x->loadFromFile(Path::fromUTF8((folder.dir / "outSeparateCos.xml").c_str()), true));
    EXPECT_EQ(3, x->getNodeCount("/TrackingData/Connections/COS"));
    // XPath positions start at 1, and ids 1, 2, 3 were configured in that order, so one n serves
    // as position, COS number and marker id.
    for (int n = 1; n <= 3; ++n) {
        const std::string cos = "/TrackingData/Connections/COS[" + std::to_string(n) + "]";
        EXPECT_EQ("COS" + std::to_string(n), x->getString(cos, "/Name/text()"));
        EXPECT_EQ(1, x->getNodeCount(cos + "/SensorSource"));
        EXPECT_EQ("Marker" + std::to_string(n), x->getString(cos, "/SensorSource[1]/SensorCosID/text()"));
    }
    // Marker 2 sits at +200 from the reference, but the stored offset is the inverse pose, hence
    // -200.
    EXPECT_NEAR(-200.f, x->getFloat("/TrackingData/Connections/COS[2]/SensorSource/COSOffset/TranslationOffset/X/text()"),
                0.05f);
    // Without backup only the two files.
    int files = 0;
    // A backup would also end in .xml and raise this count.
    for (const auto& entry : fs::directory_iterator(folder.dir))
        files += entry.path().extension() == ".xml" ? 1 : 0;
    EXPECT_EQ(3, files);  // markers.xml, out.xml, outSeparateCos.xml

    // The main file: three sources in configuration order, no trigger attribute.
    std::unique_ptr<xml::IXml> main(xml::createXml(true));
    ASSERT_TRUE(main->loadFromFile(Path::fromUTF8((folder.dir / "out.xml").c_str()), true));
    EXPECT_EQ(3, main->getNodeCount("/TrackingData/Connections/COS/SensorSource"));
    // Marker 3 received its views before marker 2 and still comes third, so the order does not
    // follow the linking.
    EXPECT_EQ("Marker3", main->getString("/TrackingData/Connections/COS/SensorSource[3]/SensorCosID/text()"));
    EXPECT_EQ("Markers", main->getString("/TrackingData/Connections/COS/SensorSource[1]/SensorID/text()"));
    EXPECT_EQ(0, main->getNodeCount("/TrackingData/Connections/COS/SensorSource/@trigger"));
    EXPECT_EQ("MarkerBasedSensorSource", main->getString("/TrackingData/Sensors/Sensor/@Type"));
}

TEST(IntermarkerCalibrationSensor, AResultThatCannotBeWrittenIsNotDoneAndCalibrateRetries)
{
    Folder folder;
    // A plain file where the output folder should be.
    folder.write("blocked", "x");
    Loaded l = load(folder, {5}, "<OutputXML CreateBackup=\"false\">blocked/result.xml</OutputXML>" + kTracker);
    // The configuration itself is valid, so loading succeeds; the failed write shows only in the
    // log and in the state "not done".
    EXPECT_TRUE(l.result);
    EXPECT_NE(std::string::npos, l.log.find("ERROR: Intermarker calibration result could not be written")) << l.log;
    EXPECT_EQ("false", l.sensor->sensorCommand("isCalibrationDone", ""));
    const int level = getLogLevel();
    setGlobalLogLevel(5);
    EXPECT_EQ("false", l.sensor->sensorCommand("calibrate", ""));
    setGlobalLogLevel(level);
    // The plain file has to go first, because a directory cannot be created under a name that is
    // taken.
    fs::remove(folder.dir / "blocked");
    fs::create_directory(folder.dir / "blocked");
    // The retry needs no new load and no new frames; a failed write must therefore leave the
    // sensor able to calibrate again.
    EXPECT_EQ("true", l.sensor->sensorCommand("calibrate", ""));
    EXPECT_EQ("true", l.sensor->sensorCommand("isCalibrationDone", ""));
    EXPECT_TRUE(fs::exists(folder.dir / "blocked" / "result.xml"));
}

TEST(IntermarkerCalibrationSensor, TheFactoryCreatesItForItsTypeNumber)
{
    SensorConstructor make = findSensorConstructor(14);
    // ASSERT stops the test here, since calling a null constructor pointer on the next line would
    // crash the whole run.
    ASSERT_NE(nullptr, make);
    std::unique_ptr<ISensor> sensor(make());
    EXPECT_NE(nullptr, dynamic_cast<IntermarkerCalibrationSensor*>(sensor.get()));
}
