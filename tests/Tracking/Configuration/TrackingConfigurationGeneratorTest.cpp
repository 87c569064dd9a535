/*
 * Fixes the text of the tracking configurations that the create functions return, and the
 * behaviour of the helpers for numbers, blanks and XML escaping. Most tests are tables whose rows
 * hold the arguments and the varying part of the output; the loop adds the constant text around it
 * and compares the whole string. SLAM configurations are also parsed again, to show that the names
 * and paths survive the trip through XML. The marker test compares log output and so sets the
 * global log level through LogLevelScope.
 */
#include "Common/System/Logging.h"
#include "Common/Xml/Xml.h"
#include "Tracking/Configuration/StringHelpers.h"
#include "Tracking/Configuration/TrackingConfigurationPresets.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <limits>
#include <memory>
#include <string>

using namespace trelvo;
using namespace trelvo::tracking;

namespace {

// Changes the process-wide log level for as long as the object lives. The destructor puts the old
// level back even if an ASSERT leaves the test early. It needs a named local, since a temporary
// would restore the level at the end of its own statement.
class LogLevelScope {
public:
    // The initializer runs before the body, so m_previous holds the level from before the change.
    explicit LogLevelScope(int level) : m_previous(getLogLevel()) { setGlobalLogLevel(level); }
    ~LogLevelScope() { setGlobalLogLevel(m_previous); }

private:
    int m_previous;
};

// IDs from 1 to 512 and thresholds from 0 to 255 are accepted, both ends included. A rejected call
// returns an empty string and prints one message. The ID is checked first, so ID 0 with threshold
// 300 reports only the ID.
TEST(TrackingConfigurationGeneratorTest, IDMarkerRangeChecks)
{
    struct Case {
        unsigned int id;
        unsigned int threshold;
        bool accepted;
        const char* stderrText;
    };
    const Case cases[] = {
        {1, 110, true, ""},
        {512, 255, true, ""},
        {3, 0, true, ""},
        {0, 110, false, "ERROR: Invalid marker ID: 0 (valid IDs are 1 to 512)\n"},
        {513, 110, false, "ERROR: Invalid marker ID: 513 (valid IDs are 1 to 512)\n"},
        {0, 300, false, "ERROR: Invalid marker ID: 0 (valid IDs are 1 to 512)\n"},
        {5, 256, false, "ERROR: Invalid marker threshold: 256 (valid thresholds are 0 to 255)\n"},
    };
    // Error lines are compared below, so the level must not depend on what ran earlier in the
    // process.
    LogLevelScope level(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "id " << c.id << " threshold " << c.threshold);
        testing::internal::CaptureStderr();
        // The second and third arguments stay the same because the checks concern only the ID and
        // the threshold.
        const std::string text = createIDMarkerConfiguration(c.id, 60, false, c.threshold);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.stderrText);
        EXPECT_EQ(!text.empty(), c.accepted);
        // For accepted rows, only the two elements that carry the row's values are looked up; the
        // rest of the text is not fixed here.
        if (c.accepted) {
            EXPECT_NE(text.find("<thresholdOffset>" + std::to_string(c.threshold) + "</thresholdOffset>"),
                      std::string::npos);
            EXPECT_NE(text.find("<MatrixID>" + std::to_string(c.id) + "</MatrixID>"), std::string::npos);
        }
    }
}

// Coordinates are written with up to 20 significant digits, so the exact value of the double
// shows: 0.1 has no exact binary form and becomes 0.10000000000000000555, while 48.5 has one and
// stays short. Very small numbers switch to exponent form, as 1e-7 does.
TEST(TrackingConfigurationGeneratorTest, GPSOriginTexts)
{
    struct Case {
        double latitude;
        double longitude;
        const char* latitudeText;
        const char* longitudeText;
    };
    const Case cases[] = {
        {48.5, 11.25, "48.5", "11.25"},
        {0.1, -500.0, "0.10000000000000000555", "-500"},
        {0.0, 1e-7, "0", "9.9999999999999995475e-08"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.latitudeText);
        const std::string expected =
            std::string("<?xml version=\"1.0\"?><TrackingData><Sensors><Sensor type=\"GPSCompassSensorSource\">"
                        "<SensorID>GPS</SensorID><Parameters><IncludeTranslation>true</IncludeTranslation>"
                        "<OriginCoordinates><Latitude>") +
            c.latitudeText + "</Latitude><Longitude>" + c.longitudeText +
            "</Longitude></OriginCoordinates></Parameters><SensorCOS><SensorCosID>GPS1</SensorCosID></SensorCOS>"
            "</Sensor></Sensors></TrackingData>";
        EXPECT_EQ(createGPSOriginConfiguration(c.latitude, c.longitude), expected);
    }
}

// Opening lines shared by all SLAM rows; the body of a row carries on with the SensorID.
const char* const kSLAMHead =
    "<?xml version=\"1.0\"?>\n"
    "<TrackingData>\n"
    "<Sensors>\n"
    "<Sensor Type=\"SLAMSensorSource\" Version=\"2\">\n";

// Closes the Parameters and SensorCOS elements opened in the body, then Sensor and Sensors from
// the head. TrackingData stays open because the connections may still follow inside it; the loop
// adds its end tag.
const char* const kSLAMTail =
    "</Parameters>\n"
    "</SensorCOS>\n"
    "</Sensor>\n"
    "</Sensors>\n";

// The rgbd flag decides first, then a map path; without either, the type is baseline. With a map,
// learning is off and neither the origin nor the angle is written. Otherwise learning is on, and
// an angle above zero is added there, for baseline in the initialization as well: 4.5 appears
// twice, while 5 with rgbd appears once.
TEST(TrackingConfigurationGeneratorTest, SLAMConfigurationTexts)
{
    struct Case {
        const char* name;
        // An empty path means that there is no map.
        const char* mapPath;
        bool alignZ;
        float angle;
        bool rgbd;
        // Chooses FirstCamera over DominantPlane as the origin. The map row shows no origin
        // element at all.
        bool firstCamera;
        // The DrawFeatures element appears only when this is false; with true nothing is written.
        bool draw;
        bool connections;
        const char* sensorID;
        const char* cosID;
        // Adds the Fuser element to the connection; the escaping row has a connection without
        // smoothing and so without a Fuser.
        bool smoothing;
        std::string body;  // between head and tail
        // Empty when no connections are requested; otherwise it sits between the end of Sensors
        // and the end of TrackingData.
        std::string connectionText;
    };
    const Case cases[] = {
        {"baseline", "", false, 0.f, false, false, true, false, "", "Map3D", false,
         "<SensorID>SLAM</SensorID>\n<Parameters>\n</Parameters>\n<SensorCOS>\n<SensorCosID>Map3D</SensorCosID>\n"
         "<Parameters>\n<Initialization Type=\"baseline\">\n"
         "<CoordinateSystemOrigin>DominantPlane</CoordinateSystemOrigin>\n</Initialization>\n"
         "<Tracking>\n<AlignZAxisWithGravity>false</AlignZAxisWithGravity>\n</Tracking>\n"
         "<Learning Enabled=\"true\">\n<MinNumberOfObservations>3</MinNumberOfObservations>\n</Learning>\n",
         ""},
        {"baseline with angle, no drawing", "", true, 4.5f, false, true, false, false, "MySLAM", "COS1", false,
         "<SensorID>MySLAM</SensorID>\n<Parameters>\n</Parameters>\n<SensorCOS>\n<SensorCosID>COS1</SensorCosID>\n"
         "<Parameters>\n<Initialization Type=\"baseline\">\n"
         "<CoordinateSystemOrigin>FirstCamera</CoordinateSystemOrigin>\n"
         "<MinTriangulationAngle>4.5</MinTriangulationAngle>\n"
         "<DrawFeatures>false</DrawFeatures></Initialization>\n"
         "<Tracking>\n<AlignZAxisWithGravity>true</AlignZAxisWithGravity>\n</Tracking>\n"
         "<Learning Enabled=\"true\">\n<MinNumberOfObservations>3</MinNumberOfObservations>\n"
         "<MinTriangulationAngle>4.5</MinTriangulationAngle>\n</Learning>\n",
         ""},
        {"map", "/data/maps/office.raw", false, 5.f, false, false, true, false, "", "Map3D", false,
         "<SensorID>SLAM</SensorID>\n<Parameters>\n</Parameters>\n<SensorCOS>\n<SensorCosID>Map3D</SensorCosID>\n"
         "<Parameters>\n<Initialization Type=\"map\">\n<Map>/data/maps/office.raw</Map>\n</Initialization>\n"
         "<Tracking>\n<AlignZAxisWithGravity>false</AlignZAxisWithGravity>\n</Tracking>\n"
         "<Learning Enabled=\"false\"/>\n",
         ""},
        {"rgbd with a map path", "map.raw", false, 5.f, true, true, true, false, "", "Map3D", false,
         "<SensorID>SLAM</SensorID>\n<Parameters>\n</Parameters>\n<SensorCOS>\n<SensorCosID>Map3D</SensorCosID>\n"
         "<Parameters>\n<Initialization Type=\"rgbd\">\n"
         "<CoordinateSystemOrigin>FirstCamera</CoordinateSystemOrigin>\n</Initialization>\n"
         "<Tracking>\n<AlignZAxisWithGravity>false</AlignZAxisWithGravity>\n</Tracking>\n"
         "<Learning Enabled=\"true\">\n<MinNumberOfObservations>3</MinNumberOfObservations>\n"
         "<MinTriangulationAngle>5</MinTriangulationAngle>\n</Learning>\n",
         ""},
        {"connections with empty sensor ID", "", false, 0.f, false, false, true, true, "", "Map3D", true,
         "<SensorID>SLAM</SensorID>\n<Parameters>\n</Parameters>\n<SensorCOS>\n<SensorCosID>Map3D</SensorCosID>\n"
         "<Parameters>\n<Initialization Type=\"baseline\">\n"
         "<CoordinateSystemOrigin>DominantPlane</CoordinateSystemOrigin>\n</Initialization>\n"
         "<Tracking>\n<AlignZAxisWithGravity>false</AlignZAxisWithGravity>\n</Tracking>\n"
         "<Learning Enabled=\"true\">\n<MinNumberOfObservations>3</MinNumberOfObservations>\n</Learning>\n",
         "<Connections><COS><Name></Name><Fuser Type=\"SmoothingFuser\"><Parameters><AlphaRotation>0.5</AlphaRotation>"
         "<AlphaTranslation>0.8</AlphaTranslation><GammaRotation>0.5</GammaRotation>"
         "<GammaTranslation>0.8</GammaTranslation><KeepPoseForNumberOfFrames>1</KeepPoseForNumberOfFrames>"
         "</Parameters></Fuser><SensorSource><SensorID></SensorID><SensorCosID>Map3D</SensorCosID></SensorSource>"
         "</COS></Connections>"},
        {"texts are escaped", "/maps/R&D <1>.raw", false, 0.f, false, false, true, true, "a\"b'c", "x<y>&z", false,
         "<SensorID>a&quot;b&apos;c</SensorID>\n<Parameters>\n</Parameters>\n<SensorCOS>\n"
         "<SensorCosID>x&lt;y&gt;&amp;z</SensorCosID>\n"
         "<Parameters>\n<Initialization Type=\"map\">\n<Map>/maps/R&amp;D &lt;1&gt;.raw</Map>\n</Initialization>\n"
         "<Tracking>\n<AlignZAxisWithGravity>false</AlignZAxisWithGravity>\n</Tracking>\n"
         "<Learning Enabled=\"false\"/>\n",
         "<Connections><COS><Name>a&quot;b&apos;c</Name><SensorSource><SensorID>a&quot;b&apos;c</SensorID>"
         "<SensorCosID>x&lt;y&gt;&amp;z</SensorCosID></SensorSource></COS></Connections>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text =
            createSLAMConfiguration(Path::fromUTF8(c.mapPath), c.alignZ, c.angle, c.rgbd, c.firstCamera, c.draw,
                                    c.connections, c.sensorID, c.cosID, c.smoothing);
        EXPECT_EQ(text, std::string(kSLAMHead) + c.body + kSLAMTail + c.connectionText + "</TrackingData>\n");

        // Parsing the text again proves that it is well formed and that the escaping can be
        // undone: the ampersands and angle brackets of the last row come back as they were passed
        // in.
        std::unique_ptr<xml::IXml> doc(xml::createXml(true));
        // The lookups below mean nothing on a document that did not load, so the test stops here.
        ASSERT_TRUE(doc->loadFromMemory(text.data(), static_cast<int>(text.size()), true));
        EXPECT_EQ(doc->getString("/TrackingData/Sensors/Sensor/SensorCOS/SensorCosID"), c.cosID);
        // A Map element exists only if a path was given and rgbd did not override it, so other
        // rows have nothing to look up.
        if (c.mapPath[0] && !c.rgbd) {
            EXPECT_EQ(doc->getString("/TrackingData/Sensors/Sensor/SensorCOS/Parameters/Initialization/Map"),
                      c.mapPath);
        }
    }
}

// The angle is written as a whole number followed by two tabs, and the remaining elements keep a
// fixed order. The feature count is written only when it is positive, so 0 and -3 leave the
// element out. Gravity adds an orientation element just before the map name.
TEST(TrackingConfigurationGeneratorTest, StereoInitializationTexts)
{
    struct Case {
        // Cut towards zero, not rounded: 8.9 gives 8 and -0.5 gives 0.
        float angle;
        bool gravity;
        int features;
        bool draw;
        bool returnPose;
        bool egomotion;
        const char* parameters;
    };
    // Casting NaN or 1e20 straight from float to int is undefined in C++. The last two rows
    // therefore fix the results: NaN becomes 0, and a value that is too large becomes the biggest
    // 32-bit int.
    const Case cases[] = {
        {8.f, false, 100000, true, false, false,
         "<BaseLineAngleThreshold>8\t\t</BaseLineAngleThreshold><DrawFeatures>true</DrawFeatures>"
         "<ReturnPoseDuringInitialization>false</ReturnPoseDuringInitialization>"
         "<UseEgomotionEstimation>false</UseEgomotionEstimation><NumExtensibleFeatures>100000</NumExtensibleFeatures>"
         "<MapName>slam.raw</MapName>"},
        {8.9f, true, 0, false, true, true,
         "<BaseLineAngleThreshold>8\t\t</BaseLineAngleThreshold><DrawFeatures>false</DrawFeatures>"
         "<ReturnPoseDuringInitialization>true</ReturnPoseDuringInitialization>"
         "<UseEgomotionEstimation>true</UseEgomotionEstimation>"
         "<FeatureOrientationAssignment>gravity</FeatureOrientationAssignment><MapName>slam.raw</MapName>"},
        {-0.5f, false, -3, true, false, false,
         "<BaseLineAngleThreshold>0\t\t</BaseLineAngleThreshold><DrawFeatures>true</DrawFeatures>"
         "<ReturnPoseDuringInitialization>false</ReturnPoseDuringInitialization>"
         "<UseEgomotionEstimation>false</UseEgomotionEstimation><MapName>slam.raw</MapName>"},
        {std::numeric_limits<float>::quiet_NaN(), false, 0, true, false, false,
         "<BaseLineAngleThreshold>0\t\t</BaseLineAngleThreshold><DrawFeatures>true</DrawFeatures>"
         "<ReturnPoseDuringInitialization>false</ReturnPoseDuringInitialization>"
         "<UseEgomotionEstimation>false</UseEgomotionEstimation><MapName>slam.raw</MapName>"},
        {1e20f, false, 0, true, false, false,
         "<BaseLineAngleThreshold>2147483647\t\t</BaseLineAngleThreshold><DrawFeatures>true</DrawFeatures>"
         "<ReturnPoseDuringInitialization>false</ReturnPoseDuringInitialization>"
         "<UseEgomotionEstimation>false</UseEgomotionEstimation><MapName>slam.raw</MapName>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parameters);
        // Sensor ID, SensorCosID and the surrounding elements do not depend on the arguments, so
        // they are added here once for all rows.
        const std::string expected =
            std::string("<?xml version=\"1.0\"?><TrackingData><Sensors>"
                        "<Sensor Type=\"SLAMInitializationSensorSource\"><SensorID>StereoInitialization1</SensorID>"
                        "<Parameters>") +
            c.parameters +
            "</Parameters><SensorCOS><SensorCosID>Map3D</SensorCosID></SensorCOS></Sensor></Sensors>"
            "</TrackingData>";
        EXPECT_EQ(createStereoInitializationConfiguration(c.angle, c.gravity, c.features, c.draw, c.returnPose,
                                                          c.egomotion),
                  expected);
    }
}

TEST(TrackingConfigurationGeneratorTest, SmoothingFuserAndOriginSnippets)
{
    // The five arguments all differ, so two swapped ones would show up in the text. They run
    // rotation before translation, alpha before gamma, then the frame count. 0.8f is written as
    // 0.8, without the digits of its binary rounding error, and 1.f as plain 1.
    EXPECT_EQ(createSmoothingFuserElement(0.5f, 0.8f, 0.25f, 1.f, 7),
              "<Fuser Type=\"SmoothingFuser\"><Parameters><AlphaRotation>0.5</AlphaRotation>"
              "<AlphaTranslation>0.8</AlphaTranslation><GammaRotation>0.25</GammaRotation>"
              "<GammaTranslation>1</GammaTranslation><KeepPoseForNumberOfFrames>7</KeepPoseForNumberOfFrames>"
              "</Parameters></Fuser>");
    // These are the two names that the SLAM texts above contain as CoordinateSystemOrigin.
    EXPECT_EQ(coordinateSystemOriginName(true), "FirstCamera");
    EXPECT_EQ(coordinateSystemOriginName(false), "DominantPlane");
}

TEST(TrackingConfigurationGeneratorTest, NumberTexts)
{
    EXPECT_EQ(intToString(0), "0");
    // The smallest 32-bit int, where negating the value would overflow. It is written as a
    // subtraction because 2147483648 does not fit an int, and so the minus sign would be applied
    // to a wider type.
    EXPECT_EQ(intToString(-2147483647 - 1), "-2147483648");
    struct Case {
        double value;
        // Counts significant digits when fixed is false and digits after the point when it is
        // true. With 1234567 this gives 1.23e+06 for 3 digits and 1234567.00 for 2 fixed ones. For
        // two thirds, both readings give 0.667.
        int precision;
        bool fixed;
        const char* expected;
    };
    // Without fixed, trailing zeros are dropped, so 48.5 stays 48.5 even at precision 20.
    const Case cases[] = {
        {48.5, 20, false, "48.5"},
        {0.1, 20, false, "0.10000000000000000555"},
        {2.0 / 3.0, 3, false, "0.667"},
        {2.0 / 3.0, 3, true, "0.667"},
        {1234567.0, 3, false, "1.23e+06"},
        {1234567.0, 2, true, "1234567.00"},
        {-0.5, 6, false, "-0.5"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(doubleToString(c.value, c.precision, c.fixed), c.expected) << c.value;
}

// Only the ends are trimmed and blanks between words stay. Text made of nothing but blanks becomes
// empty, and empty text is left as it is. Tab, newline, vertical tab and carriage return count as
// blanks too.
TEST(TrackingConfigurationGeneratorTest, TrimHelpers)
{
    struct Case {
        const char* text;
        const char* left;
        const char* right;
        const char* both;
    };
    const Case cases[] = {
        {"  a b \t\n", "a b \t\n", "  a b", "a b"},
        {"   ", "", "", ""},
        {"", "", "", ""},
        {"x", "x", "x", "x"},
        {"\v inner  text\r", "inner  text\r", "\v inner  text", "inner  text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The helpers change their argument in place, so each one needs its own copy of the text.
        std::string left = c.text, right = c.text, both = c.text;
        // isspace is defined only for unsigned char values and EOF; the rows stay within plain
        // ASCII.
        trimLeft(left, isspace);
        trimRight(right, isspace);
        trim(both, isspace);
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(right, c.right);
        EXPECT_EQ(both, c.both);
    }
}

// Five characters are replaced: the ampersand, both angle brackets and both kinds of quote.
// Ordinary names and paths pass through unchanged.
TEST(TrackingConfigurationGeneratorTest, EscapeXmlKeepsOrdinaryText)
{
    EXPECT_EQ(escapeXml("Map3D"), "Map3D");
    EXPECT_EQ(escapeXml("/home/user/maps/slam_1.raw"), "/home/user/maps/slam_1.raw");
    EXPECT_EQ(escapeXml("a&b<c>d\"e'f"), "a&amp;b&lt;c&gt;d&quot;e&apos;f");
    // Text that is already escaped is escaped again, since the function cannot tell it from raw
    // text. It therefore has to be applied exactly once to each value.
    EXPECT_EQ(escapeXml("&amp;"), "&amp;amp;");
}

}  // namespace
