/*
 * Feeds small in-memory XML documents to a SensorCOSParameterParser and checks what its getters
 * and loaders return, including the fallbacks for missing, zero or unreadable values. Most
 * documents come from the fixture's parse(), which wraps the given elements in one SensorCOS node
 * and hands back a parser bound to that node. The mesh, map and image loaders also take a base
 * folder, so their input files are written to a temporary folder that the whole suite shares.
 * Where messages matter, stderr is captured around the call and compared.
 */
#include "Tracking/Configuration/SensorCOSParameterParser.h"

#include "Common/Files/FileReader.h"
#include "Common/Images/Image.h"
#include "Tracking/Features/FeatureMapFile.h"
#include "Common/Xml/Xml.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

using testing::HasSubstr;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;
using trelvo::Path;
using trelvo::Vector3d;
using trelvo::tracking::SensorCOSParameterParser;

namespace {

// Indices in these paths start at 1. parse() has to build a document that contains this node,
// because the parsers it creates are bound to it.
const std::string COS_PATH = "/TrackingData/Sensors/Sensor[1]/SensorCOS[1]";

class SensorCOSParameterParserTest : public testing::Test {
protected:
    // Runs once before the first test, so the files written by one test stay visible to the later
    // ones.
    static void SetUpTestSuite()
    {
        // mkdtemp overwrites the six X characters in place, so this has to be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/trelvo-cosparser-XXXXXX";
        const char* dir = mkdtemp(pattern);
        // Building a std::string from a null pointer is undefined, so a failed mkdtemp has to end
        // the set-up here.
        ASSERT_NE(nullptr, dir);
        // The trailing slash lets tests append a bare file name, and it is part of the path
        // expected in the mesh error message.
        folder = std::string(dir) + "/";
    }

    static void TearDownTestSuite()
    {
        // The folder still holds the files of the tests, so it needs a recursive removal. The
        // quotes keep the path one shell word.
        const std::string command = "rm -rf '" + folder + "'";
        (void)std::system(command.c_str());
    }

    // Replaces the document and the parser of the previous call, so a returned reference is valid
    // only until the next parse(). The extra text lands beside the Parameters element, not inside
    // it. A document that does not load is recorded as a failure, but the parser is still created.
    SensorCOSParameterParser& parse(const std::string& parameters, const std::string& extra = "")
    {
        const std::string text = "<TrackingData><Sensors><Sensor><SensorCOS><SensorCosID>COS1</SensorCosID>" + extra +
                                 "<Parameters>" + parameters + "</Parameters></SensorCOS></Sensor></Sensors>"
                                 "</TrackingData>";
        xml.reset(trelvo::xml::createXml(true));
        EXPECT_TRUE(xml->loadFromMemory(text.data(), static_cast<int>(text.size()), true));
        parser.reset(new SensorCOSParameterParser(*xml, COS_PATH));
        return *parser;
    }

    // Binary mode keeps the bytes on disk equal to the string. The stream closes when the function
    // returns, so the file is complete before a parser opens it.
    static void writeFile(const std::string& name, const std::string& bytes)
    {
        std::ofstream out(folder + name, std::ios::binary);
        out << bytes;
    }

    // Static because the suite-wide set-up and tear-down are static and have no fixture object to
    // work on.
    static std::string folder;
    // Declared before the parser so that it is destroyed after it; the parser is constructed on a
    // reference to this document.
    std::unique_ptr<trelvo::xml::IXml> xml;
    std::unique_ptr<SensorCOSParameterParser> parser;
};

std::string SensorCOSParameterParserTest::folder;

// The path is written in mixed case yet finds elements in lower or upper case, and the blanks
// around Mixed are trimmed. An index past the last SensorCOS gives an empty ID.
TEST_F(SensorCOSParameterParserTest, SensorCosIDInAnyCase)
{
    EXPECT_EQ("COS1", parse("").getSensorCosID());
    const std::string text = "<trackingdata><sensors><sensor><sensorcos><SENSORCOSID> Mixed </SENSORCOSID>"
                             "</sensorcos></sensor></sensors></trackingdata>";
    std::unique_ptr<trelvo::xml::IXml> doc(trelvo::xml::createXml(true));
    ASSERT_TRUE(doc->loadFromMemory(text.data(), static_cast<int>(text.size()), true));
    EXPECT_EQ("Mixed", SensorCOSParameterParser(*doc, COS_PATH).getSensorCosID());
    EXPECT_EQ("", SensorCOSParameterParser(*doc, "/TrackingData/Sensors/Sensor[1]/SensorCOS[2]").getSensorCosID());
}

// Two reading rules are at work. All three getters take the word true in any case and with blanks
// around it, but only getDrawFeatures() also takes 1. Everything else, including yes and a missing
// element, is false.
TEST_F(SensorCOSParameterParserTest, BooleanParameters)
{
    const struct {
        const char* text;  // null: element missing
        bool drawFeatures;
        // Expected from the two getters that do not accept 1.
        bool strictlyTrue;
    } cases[] = {
        {"true", true, true}, {"TRUE", true, true}, {"True", true, true}, {"1", true, false},
        {"yes", false, false}, {"false", false, false}, {"no", false, false}, {" true ", true, true},
        {"", false, false}, {nullptr, false, false},
    };
    for (const auto& c : cases) {
        // Replaces the null text, so that the failure output below always has a string to print.
        const std::string value = c.text ? c.text : "";
        const std::string params =
            c.text ? "<DrawFeatures>" + value + "</DrawFeatures><OptimizeReferenceImageFeatures>" + value +
                         "</OptimizeReferenceImageFeatures><InitializeAsynchronously>" + value +
                         "</InitializeAsynchronously>"
                   : "";
        SensorCOSParameterParser& p = parse(params);
        EXPECT_EQ(c.drawFeatures, p.getDrawFeatures()) << value;
        EXPECT_EQ(c.strictlyTrue, p.getOptimizeReferenceImageFeatures()) << value;
        EXPECT_EQ(c.strictlyTrue, p.getInitializeAsynchronously()) << value;
    }
}

// For the first three getters a zero counts as not set and gives the default: MinMatches 0 returns
// 20. NumExtensibleFeatures keeps a zero and uses its default of 300 only when the element is
// missing. Text such as many reads as zero, hence 20 for one getter and 0 for the other. Negative
// numbers pass through, as -3 does.
TEST_F(SensorCOSParameterParserTest, NumbersAndTheirDefaults)
{
    const struct {
        const char* parameters;
        int minMatches;
        float minTriangulationAngle;
        float inlierThreshold;
        int numExtensibleFeatures;
    } cases[] = {
        {"", 20, 1.5f, 2.5f, 300},
        {"<MinMatches>0</MinMatches><MinTriangulationAngle>0</MinTriangulationAngle>"
         "<InlierThreshold>0</InlierThreshold><NumExtensibleFeatures>0</NumExtensibleFeatures>",
         20, 1.5f, 2.5f, 0},
        {"<MinMatches>35</MinMatches><MinTriangulationAngle>4.25</MinTriangulationAngle>"
         "<InlierThreshold>0.75</InlierThreshold><NumExtensibleFeatures>120</NumExtensibleFeatures>",
         35, 4.25f, 0.75f, 120},
        {"<MinMatches>many</MinMatches><InlierThreshold>x</InlierThreshold>"
         "<NumExtensibleFeatures>many</NumExtensibleFeatures>",
         20, 1.5f, 2.5f, 0},
        {"<minmatches>-3</minmatches>", -3, 1.5f, 2.5f, 300},
    };
    for (const auto& c : cases) {
        SensorCOSParameterParser& p = parse(c.parameters);
        EXPECT_EQ(c.minMatches, p.getMinMatches(20)) << c.parameters;
        EXPECT_FLOAT_EQ(c.minTriangulationAngle, p.getMinTriangulationAngle(1.5f)) << c.parameters;
        EXPECT_FLOAT_EQ(c.inlierThreshold, p.getInlierThreshold(2.5f)) << c.parameters;
        EXPECT_EQ(c.numExtensibleFeatures, p.getNumExtensibleFeatures(300)) << c.parameters;
    }
}

TEST_F(SensorCOSParameterParserTest, TextParameters)
{
    // Both reads through p have to come before the next parse(), which destroys the parser it
    // refers to.
    SensorCOSParameterParser& p = parse("<MapExtensionMethod> Mesh </MapExtensionMethod>"
                                        "<MeshBasedMapExtensionMethod>Fast</MeshBasedMapExtensionMethod>");
    EXPECT_EQ("Mesh", p.getMapExtensionMethod());
    EXPECT_EQ("Fast", p.getMeshBasedMapExtensionMethod());
    EXPECT_EQ("", parse("").getMapExtensionMethod());
}

// The tolerance is given in degrees and returned as a cosine: 60 gives 0.5 and 90 gives 0. A
// missing or zero angle falls back to 20 degrees, about 0.94. An empty GravityVector still counts
// as found, and components that are left out read as 0.
TEST_F(SensorCOSParameterParserTest, GravityVector)
{
    const struct {
        const char* parameters;
        bool found;
        Vector3d gravity;
        float cosTolerance;
    } cases[] = {
        {"", false, Vector3d(7, 7, 7), 7.0f},
        {"<GravityVector/>", true, Vector3d(0, 0, 0), std::cos(20.0f * 3.14159265f / 180.0f)},
        {"<GravityVector><X>0</X><Y>-2</Y><Z>0.5</Z></GravityVector>", true, Vector3d(0, -2, 0.5f),
         std::cos(20.0f * 3.14159265f / 180.0f)},
        {"<GravityVector><Z>1</Z></GravityVector><GravityToleranceAngle>90</GravityToleranceAngle>", true,
         Vector3d(0, 0, 1), 0.0f},
        {"<GravityVector><Y>1</Y></GravityVector><GravityToleranceAngle>0</GravityToleranceAngle>", true,
         Vector3d(0, 1, 0), std::cos(20.0f * 3.14159265f / 180.0f)},
        {"<GravityVector/><GravityToleranceAngle>60</GravityToleranceAngle>", true, Vector3d(0, 0, 0), 0.5f},
    };
    for (const auto& c : cases) {
        // No row with a found vector expects 7, so the first row proves that a false result leaves
        // both outputs untouched.
        Vector3d gravity(7, 7, 7);
        float cosTolerance = 7.0f;
        EXPECT_EQ(c.found, parse(c.parameters).getGravityVector(gravity, cosTolerance)) << c.parameters;
        EXPECT_EQ(c.gravity.x, gravity.x) << c.parameters;
        EXPECT_EQ(c.gravity.y, gravity.y) << c.parameters;
        EXPECT_EQ(c.gravity.z, gravity.z) << c.parameters;
        // The cosine of 90 degrees, worked out from a rounded pi, is not exactly zero, so this
        // comparison needs a tolerance.
        EXPECT_NEAR(c.cosTolerance, cosTolerance, 1e-6f) << c.parameters;
    }
}

// An empty or missing element means that no mesh is wanted and fails silently. A named file that
// cannot be opened or understood fails with a message.
TEST_F(SensorCOSParameterParserTest, TriangleMesh)
{
    // A unit square made of two triangles that share the diagonal from vertex 1 to vertex 3; face
    // indices in OBJ files start at 1.
    writeFile("square.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3\nf 1 3 4\n");
    const Path base = Path::fromUTF8(folder.c_str());

    // One capture spans both calls, so the empty text shows that neither of them printed anything.
    CaptureStderr();
    EXPECT_FALSE(parse("<TriangleMesh></TriangleMesh>").loadTriangleMesh(base));
    EXPECT_FALSE(parse("").loadTriangleMesh(base));
    EXPECT_EQ("", GetCapturedStderr());

    EXPECT_TRUE(parse("<TriangleMesh>square.obj</TriangleMesh>").loadTriangleMesh(base));

    CaptureStderr();
    EXPECT_FALSE(parse("<TriangleMesh>missing.obj</TriangleMesh>").loadTriangleMesh(base));
    EXPECT_THAT(GetCapturedStderr(),
                HasSubstr("ERROR: Loading failed, could not open file '" + folder + "missing.obj'"));

    // This file opens but has no vertex or face lines, which leads to a different message than a
    // missing file.
    writeFile("broken.obj", "this is not a model\n");
    CaptureStderr();
    EXPECT_FALSE(parse("<TriangleMesh>broken.obj</TriangleMesh>").loadTriangleMesh(base));
    EXPECT_THAT(GetCapturedStderr(), HasSubstr("ERROR: Unable to load surface model!"));
}

// getMapVersion() answers 0 whenever no version can be read, and the message tells the reasons
// apart: no usable Map parameter, or a file that does not exist.
TEST_F(SensorCOSParameterParserTest, MapWithoutReadableFile)
{
    const Path base = Path::fromUTF8(folder.c_str());
    trelvo::tracking::UniqueFeatureContainer<trelvo::tracking::Feature3D> container(1, 0);

    CaptureStderr();
    EXPECT_EQ(0, parse("<Map Type=\"base64Binary\"></Map>").getMapVersion(base));
    EXPECT_THAT(GetCapturedStderr(),
                HasSubstr("Warning: Error parsing tracking configuration, missing or invalid <Map> parameter"));

    CaptureStderr();
    EXPECT_EQ(0, parse("<Map>nothing.f3b</Map>").getMapVersion(base));
    EXPECT_THAT(GetCapturedStderr(), HasSubstr("ERROR: Error parsing tracking configuration, reference file not found: "));

    // The same missing file is reported in other words when the features are loaded instead of the
    // version.
    CaptureStderr();
    EXPECT_FALSE(parse("<Map>nothing.f3b</Map>").loadMapFeatures(base, container));
    EXPECT_THAT(GetCapturedStderr(),
                HasSubstr("ERROR: Error parsing tracking configuration, feature map could not be loaded"));

    writeFile("garbage.f3b", "not a feature map at all");
    CaptureStderr();
    EXPECT_EQ(0, parse("<Map>garbage.f3b</Map>").getMapVersion(base));
    // The wording for a file with foreign content is left open here. The call is still needed to
    // end the capture, since gtest allows only one stderr capture at a time.
    GetCapturedStderr();
}

// A map saved without any features is still a valid file. Its version, 3, is the first constructor
// argument of the saved container.
TEST_F(SensorCOSParameterParserTest, MapFileIsReadRelativeToTheBaseFolder)
{
    using trelvo::tracking::Feature3D;
    using trelvo::tracking::UniqueFeatureContainer;
    const UniqueFeatureContainer<Feature3D> saved(3, 1);
    ASSERT_TRUE(trelvo::tracking::saveFeatureMap3D(
        saved, trelvo::createSimpleFileWriter(Path::fromUTF8((folder + "empty.f3b").c_str()))));
    const Path base = Path::fromUTF8(folder.c_str());
    EXPECT_EQ(3, parse("<Map>empty.f3b</Map>").getMapVersion(base));
    UniqueFeatureContainer<Feature3D> loaded(3, 1);
    // No test writes other.f3b, so success here shows that a second Map element does not spoil the
    // load of the first.
    EXPECT_TRUE(parse("<Map>empty.f3b</Map><Map>other.f3b</Map>").loadMapFeatures(base, loaded));
}

// With one attribute, the other side follows from the 640 by 480 aspect ratio: a width of 200
// gives 200 * 480 / 640 = 150, and a height of 120 gives 160. With both, the values are taken as
// they are, even if the ratio changes. With none, or with unreadable text, the pixel size is
// returned.
TEST_F(SensorCOSParameterParserTest, ReferenceImageSize)
{
    // 640 x 480 grey picture.
    writeFile("reference.pgm", "P5\n640 480\n255\n" + std::string(640 * 480, '\x80'));
    const Path base = Path::fromUTF8(folder.c_str());
    const struct {
        const char* attributes;
        float width;
        float height;
    } cases[] = {
        {"", 640.0f, 480.0f},
        {" WidthMM=\"200\"", 200.0f, 150.0f},
        {" HeightMM=\"120\"", 160.0f, 120.0f},
        {" WidthMM=\"100\" HeightMM=\"100\"", 100.0f, 100.0f},
        {" widthmm=\"320\"", 320.0f, 240.0f},
        {" WidthMM=\"abc\"", 640.0f, 480.0f},
    };
    for (const auto& c : cases) {
        SensorCOSParameterParser& p =
            parse(std::string("<ReferenceImage") + c.attributes + ">reference.pgm</ReferenceImage>");
        float width = -1.0f;
        float height = -1.0f;
        // The loader returns a raw pointer that the caller takes over, so it goes straight into a
        // unique_ptr.
        std::unique_ptr<trelvo::graphics::Image> image(p.loadReferenceImage(base, width, height));
        ASSERT_NE(nullptr, image) << c.attributes;
        // The attributes change only the reported size; the picture keeps its pixels.
        EXPECT_EQ(640, image->getWidth());
        EXPECT_FLOAT_EQ(c.width, width) << c.attributes;
        EXPECT_FLOAT_EQ(c.height, height) << c.attributes;
    }

    // Set to -1 again to show that a failed load does not write to the two outputs.
    float width = -1.0f;
    float height = -1.0f;
    CaptureStderr();
    EXPECT_EQ(nullptr, parse("<ReferenceImage>absent.png</ReferenceImage>").loadReferenceImage(base, width, height));
    GetCapturedStderr();
    EXPECT_EQ(-1.0f, width);
    EXPECT_EQ(-1.0f, height);
}

}  // namespace
