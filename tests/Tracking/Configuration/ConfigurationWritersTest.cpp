/*
 * Checks the XML that the configuration writers produce, character by character, so a changed tag,
 * line break or number format fails. Shared constants and builder functions hold the repeated
 * parts of the expected documents, and the tests join them with the parts that depend on the
 * arguments. Instant tracking is covered first, then single elements, the map parameter block and
 * the documents built around that block. Complete documents are mostly parsed as well, which
 * guards against an expected text that is itself malformed.
 */
#include "Tracking/Configuration/MapConfigurationWriters.h"

#include "Common/Images/Image.h"
#include "Common/Xml/Xml.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>

using trelvo::Path;
using trelvo::Vector3d;
using namespace trelvo::tracking;

namespace {

// Fills the buffer with 1, 2, 3 and so on, so that a lost or swapped byte shows up in the Base64
// text. A 2 x 2 picture holds 1, 2, 3, 4, which encodes as "AQIDBA==". The cast wraps to 0 at the
// 256th byte; the pictures used here are smaller.
trelvo::graphics::Image greyPicture(int width, int height)
{
    trelvo::graphics::Image picture(width, height, trelvo::common::ECF_GRAY8);
    for (int i = 0; i < picture.getBufferLength(); ++i)
        picture.getData()[i] = static_cast<unsigned char>(i + 1);
    return picture;
}

// The text parses as XML (case-insensitively, as configurations are loaded).
void expectWellFormed(const std::string& text)
{
    // The text is attached to the failure message, since a parse error alone would not show which
    // document was rejected.
    std::unique_ptr<trelvo::xml::IXml> xml(trelvo::xml::createXml(true));
    EXPECT_TRUE(xml->loadFromMemory(text.c_str(), static_cast<int>(text.size()), true)) << text;
}

// Begins after the sensors and ends with the closing TrackingData tag, so it forms a document only
// when appended to a head that opened that tag. The SLAM test derives its own variant from it by
// changing the frame count.
const std::string kSmoothingConnections1000 =
    "<Connections>\n"
    "\t<COS>\n"
    "\t\t<Name>InstantTracker</Name>\n"
    "\t\t<Fuser type=\"SmoothingFuser\">\n"
    "\t\t\t<Parameters>\n"
    "\t\t\t\t<ContinueLostTrackingWithOrientationSensor>true</ContinueLostTrackingWithOrientationSensor>\n"
    "\t\t\t\t<KeepPoseForNumberOfFrames>1000</KeepPoseForNumberOfFrames>\n"
    "\t\t\t</Parameters>\n"
    "\t\t</Fuser>\n"
    "\t\t<SensorSource>\n"
    "\t\t\t<SensorID>InstantTrackingSensor</SensorID>\n"
    "\t\t\t<SensorCosID>InstantTracker</SensorCosID>\n"
    "\t\t</SensorSource>\n"
    "\t</COS>\n"
    "</Connections>\n"
    "</TrackingData>";

// The counterpart without smoothing. It fits the same heads, and only the fuser type and its empty
// parameters differ.
const std::string kBestQualityConnections =
    "<Connections>\n"
    "\t<COS>\n"
    "\t\t<Name>InstantTracker</Name>\n"
    "\t\t<Fuser type=\"BestQualityFuser\">\n"
    "\t\t\t<Parameters/>\n"
    "\t\t</Fuser>\n"
    "\t\t<SensorSource>\n"
    "\t\t\t<SensorID>InstantTrackingSensor</SensorID>\n"
    "\t\t\t<SensorCosID>InstantTracker</SensorCosID>\n"
    "\t\t</SensorSource>\n"
    "\t</COS>\n"
    "</Connections>\n"
    "</TrackingData>";

// Gives everything up to the closing Sensors tag and leaves TrackingData open for the connections
// part. The image data ends with a newline of its own, followed by an empty line before the
// closing tag; both belong to the expected text.
std::string instant2DHead(const char* subtype)
{
    return std::string("<TrackingData>\n"
                       "<Sensors>\n"
                       "\t<Sensor Type=\"FeatureBasedSensorSource\" Subtype=\"") +
           subtype +
           "\">\n"
           "\t\t<SensorID>InstantTrackingSensor</SensorID>\n"
           "\t\t<SensorCOS>\n"
           "\t\t\t<SensorCosID>InstantTracker</SensorCosID>\n"
           "\t\t\t<Parameters>\n"
           "\t\t\t\t<ReferenceImage Type=\"base64Binary\" Format=\"pgm\" WidthPX=\"2\" HeightPX=\"2\" "
           "BytesPerPixel=\"1\">\n"
           "AQIDBA==\n"
           "\n"
           "</ReferenceImage>\n"
           "\t\t\t</Parameters>\n"
           "\t\t</SensorCOS>\n"
           "\t</Sensor>\n"
           "</Sensors>\n";
}

TEST(InstantTrackingWriters, TwoDimensionalConfiguration)
{
    struct Case {
        bool robust;
        bool smoothing;
        std::string expected;
    };
    // Two cases are enough to show both values of each flag: robust selects the subtype in the
    // head, and smoothing selects the fuser in the connections. Since the flags are set
    // oppositely, swapping them in the writer would fail both cases.
    const Case cases[] = {
        {false, true, instant2DHead("fast") + kSmoothingConnections1000},
        {true, false, instant2DHead("robust") + kBestQualityConnections},
    };
    const trelvo::graphics::Image picture = greyPicture(2, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.robust);
        std::ostringstream out;
        writeInstantTracking2DConfiguration(picture, out, c.robust, c.smoothing);
        EXPECT_EQ(c.expected, out.str());
        expectWellFormed(out.str());
    }
}

TEST(InstantTrackingWriters, SlamConfiguration)
{
    const trelvo::graphics::Image picture = greyPicture(2, 2);
    // Unlike the two-dimensional head, this one starts with an XML declaration and is written
    // without indentation. The image data is followed by one newline here, not two, so the heads
    // can't share their image part.
    const std::string head =
        "<?xml version=\"1.0\"?><TrackingData><Sensors><Sensor Type=\"SLAMSensorSource\">"
        "<SensorID>InstantTrackingSensor</SensorID><Parameters><Initialization type=\"Markerless2D\">"
        "<BaseLineAngleThreshold>8.0</BaseLineAngleThreshold></Initialization>"
        "<ReferenceImage Type=\"base64Binary\" Format=\"pgm\" WidthPX=\"2\" HeightPX=\"2\" BytesPerPixel=\"1\">"
        "AQIDBA==\n</ReferenceImage>\n</Parameters><SensorCOS><SensorCosID>InstantTracker</SensorCosID>"
        "<Parameters><MinTriangulationAngle>4</MinTriangulationAngle></Parameters></SensorCOS></Sensor></Sensors>";
    std::string smoothing = kSmoothingConnections1000;
    // The number occurs once in the text, so replacing the first match is enough: SLAM keeps the
    // pose for 100 frames instead of 1000. If the constant lost that number, find() would return
    // npos and replace() would throw.
    smoothing.replace(smoothing.find("1000"), 4, "100");

    struct Case {
        bool smoothing;
        std::string expected;
    };
    const Case cases[] = {{true, head + smoothing}, {false, head + kBestQualityConnections}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.smoothing);
        std::ostringstream out;
        writeInstantTrackingSLAMConfiguration(picture, out, c.smoothing);
        EXPECT_EQ(c.expected, out.str());
        expectWellFormed(out.str());
    }
}

// A picture of four bytes fits on one Base64 line, so wrapping needs a larger one. 100 bytes make
// 34 groups of up to three bytes, with four characters each.
TEST(InstantTrackingWriters, EveryByteOfTheBufferInLinesOf64)
{
    // 100 x 1 pixels: 136 Base64 characters in lines of 64, 64 and 8.
    const trelvo::graphics::Image picture = greyPicture(100, 1);
    std::ostringstream out;
    writeInstantTracking2DConfiguration(picture, out, false, false);
    const std::string text = out.str();
    // Adding the marker's length moves the start from the marker to the first Base64 character.
    const size_t start = text.find("BytesPerPixel=\"1\">\n") + std::strlen("BytesPerPixel=\"1\">\n");
    const size_t end = text.find("</ReferenceImage>");
    const std::string content = text.substr(start, end - start);
    // The sum lists each line with its newline and then the extra one, 140 characters in all. It
    // is an ASSERT because the indexes used below rely on this length.
    ASSERT_EQ(64u + 1 + 64 + 1 + 8 + 1 + 1, content.size()) << content;
    EXPECT_EQ('\n', content[64]);
    // The second line break follows 64 characters, one newline and 64 more characters, so its
    // index is 129.
    EXPECT_EQ('\n', content[129]);
    EXPECT_EQ("\n\n", content.substr(content.size() - 2));
    // The unequal sides would reveal a swapped width and height, which the 2 x 2 picture can't.
    EXPECT_NE(std::string::npos, text.find("WidthPX=\"100\" HeightPX=\"1\""));
}

TEST(ConfigurationElements, ValuesPathsAndStates)
{
    // The element functions take pointers so that a missing value differs from an empty one. A
    // null pointer leaves the element out, whereas an empty string writes an open and a close tag
    // with nothing between.
    const std::string value = "abc";
    const std::string empty;
    // Contains the four characters that must be replaced by entities. The ampersand has to be
    // handled without touching the entities made for the others, or "&lt;" would turn into
    // "&amp;lt;".
    const std::string markup = "a<b & \"c\">";
    const Path path = Path::fromUTF8("maps/map 1.f3b");
    struct Case {
        std::string actual;
        std::string expected;
    };
    // For the tracking state, the flag drops the element for state 6 only: 7 and 42 are written
    // although it is set. A number without a known name, such as 42, still gives an element, with
    // ETS_UNKNOWN in it.
    const Case cases[] = {
        {createXmlElement("Name", &value), "<Name>abc</Name>"},
        {createXmlElement("Name", &empty), "<Name></Name>"},
        {createXmlElement("Name", nullptr), ""},
        {createXmlElement("Name", &markup), "<Name>a&lt;b &amp; &quot;c&quot;&gt;</Name>"},
        {createPathXmlElement("Map", &path), "<Map>maps/map 1.f3b</Map>"},
        {createPathXmlElement("Map", nullptr), ""},
        {createInitialTrackingStateElement(6, true), ""},
        {createInitialTrackingStateElement(6, false), "<InitialTrackingState>ETS_INITIALIZED</InitialTrackingState>"},
        {createInitialTrackingStateElement(7, true), "<InitialTrackingState>ETS_REGISTERED</InitialTrackingState>"},
        {createInitialTrackingStateElement(42, true), "<InitialTrackingState>ETS_UNKNOWN</InitialTrackingState>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, c.actual);
}

// Expected directly in front of the MapExtensionMethod element. The cases that pass no method
// expect neither the element nor this comment.
const char* const kExtensionComment =
    "<!-- Specifies the map building strategy for Markerless 3D tracking following a successful Edge Based "
    "Initialization: narrow: limited tracking range, higher accuracy, wide: wide tracking range, lower accuracy -->";

// Covers which parameters may vanish from the block and the fixed order of those that remain.
TEST(MapConfiguration, SensorCOSParameterBlock)
{
    const std::string wide = "wide";
    const std::string source = "EdgeSensor";
    const Path mesh = Path::fromUTF8("model.obj");
    struct Case {
        const char* name;
        std::string actual;
        std::string expected;
    };
    // A zero match count, an empty map path, null pointers and a short gravity vector leave their
    // elements out, while the feature count and the angle are written even when they are 0.
    // Gravity of length 0.1 is written and 0.09 is not. Numbers carry at most six significant
    // digits without trailing zeros, so 0.333333343 becomes 0.333333 and 4.0 becomes 4.
    const Case cases[] = {
        {"minimal", createMapSensorCOSParameters(Path(), 0, 0, 0.0f, nullptr, Vector3d(0, 0, 0), nullptr, nullptr),
         "<NumExtensibleFeatures>0</NumExtensibleFeatures><MinTriangulationAngle>0</MinTriangulationAngle>"},
        {"everything",
         createMapSensorCOSParameters(Path::fromUTF8("map.raw"), 20, 3000, 6.5f, &wide, Vector3d(0, 0, -0.1f),
                                      &source, &mesh),
         std::string(kExtensionComment) +
             "<MapExtensionMethod>wide</MapExtensionMethod><SourceSensorID>EdgeSensor</SourceSensorID>"
             "<MinMatches>20</MinMatches><NumExtensibleFeatures>3000</NumExtensibleFeatures>"
             "<MinTriangulationAngle>6.5</MinTriangulationAngle><Map>map.raw</Map>"
             "<TriangleMesh>model.obj</TriangleMesh><GravityVector><X>0</X><Y>0</Y><Z>-0.1</Z></GravityVector>"},
        {"shortGravityLeftOut",
         createMapSensorCOSParameters(Path::fromUTF8("map0.f3b"), 0, 5, 0.333333343f, nullptr,
                                      Vector3d(0, 0, -0.09f), nullptr, nullptr),
         "<NumExtensibleFeatures>5</NumExtensibleFeatures><MinTriangulationAngle>0.333333</MinTriangulationAngle>"
         "<Map>map0.f3b</Map>"},
        {"unitGravity",
         createMapSensorCOSParameters(Path(), 0, 0, 4.0f, nullptr, Vector3d(0.5f, -0.25f, 1.0f), nullptr, nullptr),
         "<NumExtensibleFeatures>0</NumExtensibleFeatures><MinTriangulationAngle>4</MinTriangulationAngle>"
         "<GravityVector><X>0.5</X><Y>-0.25</Y><Z>1</Z></GravityVector>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, c.actual) << c.name;
}

// Expected wherever a test passes no fuser of its own. It keeps a lost pose for a single frame,
// unlike the instant tracking fuser above.
const std::string kDefaultFuser =
    "<Fuser Type=\"SmoothingFuser\"><Parameters><AlphaRotation>0.5</AlphaRotation>"
    "<AlphaTranslation>0.8</AlphaTranslation><GammaRotation>0.5</GammaRotation>"
    "<GammaTranslation>0.8</GammaTranslation><KeepPoseForNumberOfFrames>1</KeepPoseForNumberOfFrames>"
    "</Parameters></Fuser>";

// Builds the expected document around a parameter block. The sensorCosID goes in twice, under the
// sensor and in the connection's source, because the two must agree for the connection to refer to
// that coordinate system. Arguments are inserted as they are, so callers pass names already
// escaped.
std::string ml3d(const std::string& state, const std::string& orientation, const std::string& sensorCosID,
                 const std::string& cosName, const std::string& block, const std::string& fuser)
{
    return "<?xml version=\"1.0\"?><TrackingData>" + state +
           "<Sensors><Sensor Type=\"FeatureBasedSensorSource\" Subtype=\"ML3D\"><SensorID>InstantTracker</SensorID>"
           "<Parameters><FeatureOrientationAssignment>" +
           orientation + "</FeatureOrientationAssignment></Parameters><SensorCOS><SensorCosID>" + sensorCosID +
           "</SensorCosID><Parameters>" + block + "</Parameters></SensorCOS></Sensor></Sensors><Connections><COS><Name>" +
           cosName + "</Name>" + fuser + "<SensorSource><SensorID>InstantTracker</SensorID><SensorCosID>" +
           sensorCosID + "</SensorCosID></SensorSource></COS></Connections></TrackingData>";
}

TEST(MapConfiguration, ML3DConfiguration)
{
    const std::string fuser = "<Fuser Type=\"BestQualityFuser\"><Parameters/></Fuser>";
    // Mixes lower-case tags with one that is already spelled correctly and must stay as it is. One
    // long tag ends in the name of a shorter one, so a replacement that ignored where the tag name
    // starts would leave "meshbasedMapExtensionMethod".
    const std::string lower = "<minmatches>20</minmatches><map>map.raw</map><MinMatches>3</MinMatches>"
                              "<meshbasedmapextensionmethod>wide</meshbasedmapextensionmethod>"
                              "<mapextensionmethod>narrow</mapextensionmethod>";
    const std::string restored = "<MinMatches>20</MinMatches><Map>map.raw</Map><MinMatches>3</MinMatches>"
                                 "<MeshBasedMapExtensionMethod>wide</MeshBasedMapExtensionMethod>"
                                 "<MapExtensionMethod>narrow</MapExtensionMethod>";
    struct Case {
        const char* name;
        std::string actual;
        std::string expected;
    };
    // An empty name gives two different defaults, "Map3D" for the sensor's coordinate system and
    // "InstantTracker" for the connection, while a given name is used for both. The fifth argument
    // turns the restoring of tag names on; without it the lower-case block goes through unchanged.
    // State 6 adds no state element here.
    const Case cases[] = {
        {"emptyNameDefaultFuser", createML3DTrackingConfiguration("<A>1</A>", "regular", 6, nullptr, false, ""),
         ml3d("", "regular", "Map3D", "InstantTracker", "<A>1</A>", kDefaultFuser)},
        {"namedWithFuserAndState",
         createML3DTrackingConfiguration("<A>1</A>", "gravity", 7, &fuser, false, "TrackingPose"),
         ml3d("<InitialTrackingState>ETS_REGISTERED</InitialTrackingState>", "gravity", "TrackingPose",
              "TrackingPose", "<A>1</A>", fuser)},
        {"restoredNames", createML3DTrackingConfiguration(lower, "regular", 6, nullptr, true, ""),
         ml3d("", "regular", "Map3D", "InstantTracker", restored, kDefaultFuser)},
        {"lowerCaseKeptWithoutRestore", createML3DTrackingConfiguration(lower, "regular", 6, nullptr, false, ""),
         ml3d("", "regular", "Map3D", "InstantTracker", lower, kDefaultFuser)},
        {"nameEscaped", createML3DTrackingConfiguration("", "regular", 6, nullptr, false, "A&B <1>"),
         ml3d("", "regular", "A&amp;B &lt;1&gt;", "A&amp;B &lt;1&gt;", "", kDefaultFuser)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, c.actual) << c.name;
        // Comparing alone would accept a mistake made in both texts, so the result is parsed as
        // well. This matters most for the escaped name, where a bare "&" or "<" would break the
        // document.
        expectWellFormed(c.actual);
    }
}

// Runs the parameter block and the surrounding document together, through the function that
// returns the text and the one that writes it into a string.
TEST(MapConfiguration, MapTrackingConfigurations)
{
    const std::string fuser = "<Fuser Type=\"SmoothingFuser\"><Parameters/></Fuser>";
    const Path mesh = Path::fromUTF8("edges & lines.obj");
    const std::string source = "Edge";
    std::string written;
    // The writer fills its string argument, so both calls must come before the table that copies
    // the results. Passing true selects the "gravity" orientation and false "regular"; this is
    // separate from the gravity vector, which has its own element.
    writeMapTrackingConfiguration(Path::fromUTF8("map0.f3b"), written, true, 500, 6.0f, Vector3d(0, -1, 0), 6, "");
    std::string writtenRegular;
    writeMapTrackingConfiguration(Path::fromUTF8("map0.f3b"), writtenRegular, false, 0, 2.5f, Vector3d(0, 0, 0), 7,
                                  "Cos");
    struct Case {
        const char* name;
        std::string actual;
        std::string expected;
    };
    // The first case passes its own fuser, sensor, mesh and name but no extension method, so that
    // element is absent. The two written ones get the default fuser. With an empty name and state
    // 6 the first of them falls back to the default names and has no state element, while "Cos"
    // and state 7 appear in the other. Its zero gravity vector is left out.
    const Case cases[] = {
        {"edgeBasedSave",
         createMapTrackingConfiguration(Path::fromUTF8("map.raw"), "regular", 20, 3000, 0.0f, Vector3d(0, 0, 0), 7,
                                        nullptr, &source, &mesh, &fuser, "TrackingPose"),
         ml3d("<InitialTrackingState>ETS_REGISTERED</InitialTrackingState>", "regular", "TrackingPose",
              "TrackingPose",
              "<SourceSensorID>Edge</SourceSensorID><MinMatches>20</MinMatches>"
              "<NumExtensibleFeatures>3000</NumExtensibleFeatures><MinTriangulationAngle>0</MinTriangulationAngle>"
              "<Map>map.raw</Map><TriangleMesh>edges &amp; lines.obj</TriangleMesh>",
              fuser)},
        {"writeGravityOrientation", written,
         ml3d("", "gravity", "Map3D", "InstantTracker",
              "<NumExtensibleFeatures>500</NumExtensibleFeatures><MinTriangulationAngle>6</MinTriangulationAngle>"
              "<Map>map0.f3b</Map><GravityVector><X>0</X><Y>-1</Y><Z>0</Z></GravityVector>",
              kDefaultFuser)},
        {"writeRegularOrientation", writtenRegular,
         ml3d("<InitialTrackingState>ETS_REGISTERED</InitialTrackingState>", "regular", "Cos", "Cos",
              "<NumExtensibleFeatures>0</NumExtensibleFeatures><MinTriangulationAngle>2.5</MinTriangulationAngle>"
              "<Map>map0.f3b</Map>",
              kDefaultFuser)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, c.actual) << c.name;
        expectWellFormed(c.actual);
    }
}

}  // namespace
