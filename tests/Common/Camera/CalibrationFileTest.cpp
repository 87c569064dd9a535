/*
 * Pins down how camera calibration XML is read into a MobileCamera and written back, for the
 * pinhole and Scaramuzza models. Small builders produce document variants, which go through the
 * text or file readers, and the tests then compare the camera's fields and its attached model.
 * Much of this is about failure: some bad documents leave the target as it was, others reset or
 * partly fill it before false is returned. The writing tests inspect the XML with XPath and read
 * it back expecting identical floats. Files live in a TempDir that removes them at the end of the
 * test.
 */
#include "Common/Camera/CameraCalibration.h"
#include "Common/Camera/CameraModel.h"
#include "Common/Camera/MobileCamera.h"
#include "Common/Xml/Xml.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using trelvo::MobileCamera;
using trelvo::Path;
using trelvo::PinholeCameraModel;
using trelvo::ScaramuzzaCameraModel;
using trelvo::Vector4d;

namespace {

// A private folder for the files of one test.
class TempDir {
public:
    // mkdtemp replaces the X characters in place, so the pattern has to be a writable array and
    // not a string literal. If no folder could be made, the path stays empty and the destructor
    // skips rmdir.
    TempDir()
    {
        char pattern[] = "/tmp/trelvo-calibtest-XXXXXX";
        const char* made = mkdtemp(pattern);
        m_path = made ? made : "";
    }
    // Files go first because rmdir only removes an empty folder. Names that were handed out but
    // never created, or listed twice, just make remove fail, and that result is ignored.
    ~TempDir()
    {
        for (const std::string& file : m_files)
            std::remove(file.c_str());
        if (!m_path.empty())
            rmdir(m_path.c_str());
    }
    // Only builds the path and notes it for cleanup; nothing is created on disk, so a test can
    // also use it for a file that should be missing.
    std::string file(const std::string& name)
    {
        m_files.push_back(m_path + "/" + name);
        return m_files.back();
    }
    std::string write(const std::string& name, const std::string& content)
    {
        const std::string path = file(name);
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the path is returned.
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

private:
    std::string m_path;
    std::vector<std::string> m_files;
};

// X and Y values differ throughout, so a swap of axes would show up in expectPinhole().
const char* kPinhole =
    "<?xml version=\"1.0\"?>\n"
    "<Camera>\n"
    "  <Name>Test</Name>\n"
    "  <CalibrationResolution><X>640</X><Y>480</Y></CalibrationResolution>\n"
    "  <FocalLength><X>520.5</X><Y>518.25</Y></FocalLength>\n"
    "  <PrincipalPoint><X>318.5</X><Y>241.75</Y></PrincipalPoint>\n"
    "  <Distortion><K1>0.125</K1><K2>-0.25</K2><P1>0.001</P1><P2>-0.002</P2></Distortion>\n"
    "</Camera>\n";

// Checks the values of kPinhole after reading. The file's positive focal length 520.5 is kept as
// calibFx but appears negated, as -520.5, in camera.fx and in the model; the principal point keeps
// its sign.
void expectPinhole(const MobileCamera& camera)
{
    EXPECT_EQ(640u, camera.calibWidth);
    EXPECT_EQ(480u, camera.height);
    EXPECT_EQ(520.5f, camera.calibFx);
    EXPECT_EQ(-520.5f, camera.fx);
    EXPECT_EQ(-518.25f, camera.fy);
    EXPECT_EQ(318.5f, camera.cx);
    EXPECT_EQ(241.75f, camera.cy);
    const Vector4d d = camera.getDistortion();
    EXPECT_EQ(0.125f, d.x);
    EXPECT_EQ(-0.25f, d.y);
    EXPECT_EQ(0.001f, d.z);
    EXPECT_EQ(-0.002f, d.w);
    // Type 2 is the pinhole model. The check must come before the static_cast, which would be
    // invalid for another model type; on failure it leaves this helper only.
    ASSERT_EQ(2, camera.getCameraModel()->getType());
    const PinholeCameraModel& model = static_cast<const PinholeCameraModel&>(*camera.getCameraModel());
    EXPECT_EQ(-520.5f, model.fx);
    EXPECT_EQ(-518.25f, model.fy);
    EXPECT_EQ(318.5f, model.cx);
    EXPECT_EQ(640, model.width);
    EXPECT_EQ(480, model.height);
}

// The document with its element names in capitals or in small letters.
std::string recase(std::string text, bool toUpper)
{
    // True between an opening bracket and the next closing bracket or question mark. The XML
    // declaration is therefore left alone, since its question mark ends the name at once, while
    // FocalLength becomes FOCALLENGTH or focallength. Values between tags keep their case.
    // Attributes inside a tag would be changed as well, but kPinhole has none on its elements.
    bool inName = false;
    for (char& c : text) {
        if (c == '<')
            inName = true;
        else if (c == '>' || c == '?')
            inName = false;
        else if (inName)
            c = static_cast<char>(toUpper ? std::toupper(static_cast<unsigned char>(c))
                                          : std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// Puts an attribute into the root tag by replacing its 8 characters. The text must contain the
// plain Camera tag in exactly this spelling; otherwise find gives npos and replace throws.
std::string withRootAttribute(const std::string& text, const std::string& attribute)
{
    std::string out = text;
    const std::size_t at = out.find("<Camera>");
    out.replace(at, 8, "<Camera " + attribute + ">");
    return out;
}

// Builds a document with the given type attribute, and places extra inside the
// ScaramuzzaParameters element. There is no FocalLength, which this model does not need. The
// inverse polynomial has five coefficients against four, so it does not trigger the warning about
// a shorter inverse.
std::string scaramuzza(const std::string& type, const std::string& extra)
{
    return "<Camera Type=\"" + type +
           "\">"
           "<CalibrationResolution><X>1280</X><Y>960</Y></CalibrationResolution>"
           "<PrincipalPoint><X>641.5</X><Y>479.25</Y></PrincipalPoint>"
           "<ScaramuzzaParameters><C>1.001</C><D>0.002</D><E>-0.003</E>"
           "<Cam2world>-350.5 0 0.0011 -2e-07</Cam2world>"
           "<World2cam>520 310.25 -12.5 4.5 0.75</World2cam>" +
           extra + "</ScaramuzzaParameters></Camera>";
}

// Element names, the attribute name and the type value are matched without regard to case. A
// missing type and an empty one both mean pinhole.
TEST(CalibrationFileTest, PinholeInAnyLetterCase)
{
    const std::string texts[] = {
        kPinhole,
        recase(kPinhole, true),
        recase(kPinhole, false),
        withRootAttribute(kPinhole, "Type=\"pinhole\""),
        withRootAttribute(kPinhole, "type=\"PinHole\""),
        withRootAttribute(kPinhole, "TYPE=\"\""),
    };
    for (const std::string& text : texts) {
        MobileCamera camera;
        ASSERT_TRUE(trelvo::readCameraCalibrationXML(text, &camera)) << text;
        expectPinhole(camera);
    }
}

// The distance limit is stored squared: 450.5 becomes 202950.25. A missing limit and a limit of 0
// both give 1e20, which in effect is no limit.
TEST(CalibrationFileTest, ScaramuzzaDocument)
{
    struct Case {
        std::string type;
        std::string extra;
        float maxDistanceSquared;
    } cases[] = {
        {"scaramuzza", "", 1e20f},
        {"Scaramuzza", "<MaxToleratedDistanceFromCenter>0</MaxToleratedDistanceFromCenter>", 1e20f},
        {"SCARAMUZZA", "<MaxToleratedDistanceFromCenter>450.5</MaxToleratedDistanceFromCenter>", 450.5f * 450.5f},
    };
    for (const Case& c : cases) {
        MobileCamera camera;
        // Starts from filled-in defaults, so a value the reader failed to replace would show up
        // below.
        camera.setDefault();
        ASSERT_TRUE(trelvo::readCameraCalibrationXML(scaramuzza(c.type, c.extra), &camera)) << c.type;
        // Placeholder intrinsics, the real ones live in the model.
        EXPECT_EQ(1.0f, camera.calibFx);
        // The placeholder focal length of 1 is negated in the same way as a real one.
        EXPECT_EQ(-1.0f, camera.fx);
        EXPECT_EQ(-1.0f, camera.fy);
        EXPECT_EQ(0.0f, camera.cx);
        EXPECT_EQ(1280u, camera.width);
        EXPECT_EQ(960u, camera.calibHeight);
        EXPECT_EQ(0.0f, camera.getDistortion().x);
        // Type 3 is the Scaramuzza model; checked before the cast below.
        ASSERT_EQ(3, camera.getCameraModel()->getType());
        const ScaramuzzaCameraModel& model = static_cast<const ScaramuzzaCameraModel&>(*camera.getCameraModel());
        EXPECT_EQ(1.001f, model.C);
        EXPECT_EQ(0.002f, model.D);
        EXPECT_EQ(-0.003f, model.E);
        EXPECT_EQ(641.5f, model.cx);
        EXPECT_EQ(479.25f, model.cy);
        EXPECT_EQ(std::vector<float>({-350.5f, 0.0f, 0.0011f, -2e-07f}), model.cam2world);
        EXPECT_EQ(std::vector<float>({520.0f, 310.25f, -12.5f, 4.5f, 0.75f}), model.world2cam);
        EXPECT_EQ(c.maxDistanceSquared, model.maxDistanceSquared);
        EXPECT_EQ(1280, model.width);
        EXPECT_EQ(960, model.height);
    }
}

// One polynomial is missing and the other holds only blanks. Both read as a single coefficient 0,
// not as an empty list, and the document is still accepted.
TEST(CalibrationFileTest, ScaramuzzaWithBlankPolynomialsStillReads)
{
    const std::string text =
        "<camera type='scaramuzza'><scaramuzzaparameters><world2cam>   </world2cam></scaramuzzaparameters></camera>";
    MobileCamera camera;
    ASSERT_TRUE(trelvo::readCameraCalibrationXML(text, &camera));
    const ScaramuzzaCameraModel& model = static_cast<const ScaramuzzaCameraModel&>(*camera.getCameraModel());
    EXPECT_EQ(std::vector<float>({0.0f}), model.cam2world);
    EXPECT_EQ(std::vector<float>({0.0f}), model.world2cam);
}

// World2cam has two coefficients and Cam2world three. That only prints a warning; the call still
// returns true and the model is set.
TEST(CalibrationFileTest, ShorterInverseGivesWarningOnly)
{
    const std::string text = "<Camera Type='scaramuzza'><ScaramuzzaParameters><C>1</C><Cam2world>-100 0 1</Cam2world>"
                             "<World2cam>50 60</World2cam></ScaramuzzaParameters></Camera>";
    MobileCamera camera;
    // Only one stderr capture can be active at a time, so each must be ended with
    // GetCapturedStderr before the next begins.
    testing::internal::CaptureStderr();
    EXPECT_TRUE(trelvo::readCameraCalibrationXML(text, &camera));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos,
              err.find("Warning: Inverse polynomial is shorter than the original? Please check if these are not "
                       "accidentally switched.\n"))
        << err;
    EXPECT_EQ(3, camera.getCameraModel()->getType());
}

// An unknown type returns false but does change the target: the defaults, with fx at -306.1 and
// width 320, are replaced by zeros and a pinhole model. The message shows the type in small
// letters, so "FishEye" is reported as 'fisheye'.
TEST(CalibrationFileTest, UnsupportedTypeResetsTarget)
{
    MobileCamera camera;
    camera.setDefault();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(trelvo::readCameraCalibrationXML(withRootAttribute(kPinhole, "Type=\"FishEye\""), &camera));
    EXPECT_EQ("ERROR: Camera model of type 'fisheye' not supported.\n", testing::internal::GetCapturedStderr());
    EXPECT_EQ(0.0f, camera.fx);
    EXPECT_EQ(0u, camera.width);
    EXPECT_EQ(2, camera.getCameraModel()->getType());
}

// Camera must be the root element: the second text has a valid-looking Camera below Root and is
// still refused. Unlike an unsupported type, these texts leave the defaults in place, as do empty
// input and text that is not XML.
TEST(CalibrationFileTest, DocumentsThatAreNotCalibrationsLeaveTargetUntouched)
{
    const std::string texts[] = {
        "<Other><FocalLength><X>1</X></FocalLength></Other>",
        "<Root><Camera><FocalLength><X>500</X><Y>500</Y></FocalLength></Camera></Root>",
        "",
        "not xml at all",
    };
    for (const std::string& text : texts) {
        MobileCamera camera;
        camera.setDefault();
        testing::internal::CaptureStderr();
        EXPECT_FALSE(trelvo::readCameraCalibrationXML(text, &camera)) << text;
        // The output is not checked here; the call is needed to end the capture.
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(-306.1f, camera.fx) << text;
        EXPECT_EQ(320u, camera.width) << text;
    }
    EXPECT_FALSE(trelvo::readCameraCalibrationXML(kPinhole, nullptr));
}

// Without a focal length the result is false, yet the rest is still read: size 800 by 600, centre
// 400 and K1 0.5 arrive in the camera. A false result therefore does not promise an unchanged
// target.
TEST(CalibrationFileTest, MissingFocalLengthFailsAfterReset)
{
    const std::string text = "<Camera><CalibrationResolution><X>800</X><Y>600</Y></CalibrationResolution>"
                             "<PrincipalPoint><X>400</X><Y>300</Y></PrincipalPoint>"
                             "<Distortion><k1>0.5</k1></Distortion></Camera>";
    MobileCamera camera;
    camera.setDefault();
    EXPECT_FALSE(trelvo::readCameraCalibrationXML(text, &camera));
    EXPECT_EQ(800u, camera.width);
    EXPECT_EQ(600u, camera.calibHeight);
    EXPECT_EQ(400.0f, camera.cx);
    EXPECT_EQ(0.5f, camera.getDistortion().x);
    ASSERT_EQ(2, camera.getCameraModel()->getType());
    EXPECT_EQ(0.0f, static_cast<const PinholeCameraModel&>(*camera.getCameraModel()).fx);
}

// Only the focal length is required. A number is read as far as it goes, so "500abc" gives 500,
// while "abc" and absent elements give 0.
TEST(CalibrationFileTest, MissingElementsReadAsZero)
{
    const std::string text = "<Camera><FocalLength><X>500abc</X><Y>400</Y></FocalLength>"
                             "<PrincipalPoint><X>abc</X></PrincipalPoint></Camera>";
    MobileCamera camera;
    ASSERT_TRUE(trelvo::readCameraCalibrationXML(text, &camera));
    EXPECT_EQ(-500.0f, camera.fx);
    EXPECT_EQ(-400.0f, camera.fy);
    EXPECT_EQ(0.0f, camera.cx);
    EXPECT_EQ(0.0f, camera.cy);
    EXPECT_EQ(0u, camera.width);
    EXPECT_EQ(0u, camera.height);
    EXPECT_EQ(0.0f, camera.getDistortion().w);
}

// Shows the sign rule from the other side. A positive 520.5 ends as -520.5 in both camera and
// model, but a negative -500 stays -500 in the camera and becomes +500 in the model.
TEST(CalibrationFileTest, NegativeFocalLengthInFile)
{
    const std::string text = "<Camera><FocalLength><X>-500</X><Y>-450</Y></FocalLength>"
                             "<PrincipalPoint><X>320</X><Y>240</Y></PrincipalPoint></Camera>";
    MobileCamera camera;
    ASSERT_TRUE(trelvo::readCameraCalibrationXML(text, &camera));
    // The camera keeps the file's values, the model gets them negated.
    EXPECT_EQ(-500.0f, camera.fx);
    EXPECT_EQ(-450.0f, camera.fy);
    const PinholeCameraModel& model = static_cast<const PinholeCameraModel&>(*camera.getCameraModel());
    EXPECT_EQ(500.0f, model.fx);
    EXPECT_EQ(450.0f, model.fy);
}

// Only the space character separates numbers, and a run of spaces counts as one break. A tab or
// line break does not separate, so "1\t2 3" has two parts: the first reads as 1 and stops at the
// tab, the second is 3. A trailing space leaves an empty last part that reads as 0, so "1 2 "
// gives three values. Unreadable parts and overflow such as 1e999 also give 0.
TEST(CalibrationFileTest, ParseFloatList)
{
    struct Case {
        std::string text;
        std::vector<float> values;
    } cases[] = {
        {"1 2 3", {1, 2, 3}},
        {"1  2", {1, 2}},
        {"  -1.5e2 0.25", {-150, 0.25f}},
        {"", {0}},
        {"   ", {0}},
        {"1 2 ", {1, 2, 0}},
        {"1.0\n2.0", {1}},
        {"1\t2 3", {1, 3}},
        {"1 abc 3", {1, 0, 3}},
        {"1.5xyz", {1.5f}},
        {"1e999 2", {0, 2}},
    };
    for (const Case& c : cases) {
        // Filled beforehand to show that the parser replaces the old content instead of appending
        // to it.
        std::vector<float> out = {42.0f};
        trelvo::parseFloatList(c.text, out);
        EXPECT_EQ(c.values, out) << "'" << c.text << "'";
    }
}

// Parses the written text again and checks its structure. The root has no attributes, so the type
// is left out; the reader takes that as pinhole.
TEST(CalibrationFileTest, WrittenDocument)
{
    MobileCamera camera(500, 480, 319.5f, 239.25f, 640, 480);
    camera.setDistortion(Vector4d(0.1f, -0.2f, 0.003f, -0.004f));
    std::string text;
    ASSERT_TRUE(trelvo::writeCameraCalibrationXMLString(camera, &text));
    std::unique_ptr<trelvo::xml::IXml> xml(trelvo::xml::createXml(false));
    ASSERT_TRUE(xml->loadFromMemory(text.data(), static_cast<int>(text.size()), false)) << text;
    EXPECT_EQ(1, xml->getNodeCount("/Camera"));
    EXPECT_EQ(0, xml->getNodeCount("/Camera/@*"));
    EXPECT_EQ(0, xml->getNodeCount("//ScaramuzzaParameters"));
    EXPECT_EQ("Unnamed camera", xml->getString("/Camera/Name"));
    EXPECT_EQ("Intrinsic calibration exported from trelvoSDK", xml->getString("/Camera/Info"));
    EXPECT_EQ("640", xml->getString("/Camera/CalibrationResolution/X"));
    EXPECT_EQ("480", xml->getString("/Camera/CalibrationResolution/Y"));
    EXPECT_EQ("500", xml->getString("/Camera/FocalLength/X"));
    EXPECT_EQ("480", xml->getString("/Camera/FocalLength/Y"));
    EXPECT_EQ("319.5", xml->getString("/Camera/PrincipalPoint/X"));
    // Compared as floats because 0.1 has no exact binary form, so the written text may carry more
    // digits than "0.1".
    EXPECT_EQ(0.1f, xml->getFloat("/Camera/Distortion/K1"));
    EXPECT_EQ(-0.004f, xml->getFloat("/Camera/Distortion/P2"));
    const char* order[] = {"Name", "Info", "CalibrationResolution", "FocalLength", "PrincipalPoint", "Distortion"};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(1, xml->getNodeCount("/Camera/*[" + std::to_string(i + 1) + "][self::" + order[i] + "]")) << i;

    EXPECT_FALSE(trelvo::writeCameraCalibrationXMLString(camera, nullptr));
}

// Writes and reads back through a file and through a string, and expects the same floats bit for
// bit in value, without a tolerance. The writer must therefore put out enough digits for values
// such as 1234.5678 or -1e-7.
TEST(CalibrationFileTest, RoundTripsThroughFileAndText)
{
    TempDir dir;
    struct Case {
        float fx, fy, cx, cy;
        int w, h;
        uint32_t runW, runH;
    } cases[] = {
        {306.1f, 306.1f, 160, 120, 320, 240, 0, 0},
        {-500, -500, 320, 240, 640, 480, 0, 0},
        {1234.5678f, 987.654321f, 639.123f, 359.987f, 1280, 720, 0, 0},
        {306.1f, 306.1f, 160, 120, 320, 240, 640, 360},  // written at the size in use
    };
    for (const Case& c : cases) {
        MobileCamera camera(c.fx, c.fy, c.cx, c.cy, c.w, c.h);
        camera.setDistortion(Vector4d(0.1234567f, -1e-7f, 3.3333333f, -0.000123f));
        // A runW of 0 means the camera is used at its calibration size.
        if (c.runW) {
            ASSERT_TRUE(camera.setResolution(c.runW, c.runH));
        }

        // The same name is used in each turn, so from the second on this also covers overwriting
        // an existing file.
        const std::string file = dir.file("calib.xml");
        ASSERT_TRUE(trelvo::writeCameraCalibrationXML(camera, Path::fromUTF8(file.c_str())));
        std::string text;
        ASSERT_TRUE(trelvo::writeCameraCalibrationXMLString(camera, &text));

        MobileCamera fromFile;
        MobileCamera fromText;
        ASSERT_TRUE(trelvo::readCameraCalibrationXMLFile(Path::fromUTF8(file.c_str()), &fromFile));
        ASSERT_TRUE(trelvo::readCameraCalibrationXML(text, &fromText));
        for (const MobileCamera* read : {&fromFile, &fromText}) {
            EXPECT_EQ(camera.fx, read->fx) << c.fx;
            EXPECT_EQ(camera.fy, read->fy) << c.fy;
            EXPECT_EQ(camera.cx, read->cx);
            EXPECT_EQ(camera.cy, read->cy);
            EXPECT_EQ(camera.width, read->width);
            EXPECT_EQ(camera.height, read->height);
            // The size in use becomes the calibration size of the written document. In the last
            // case the camera was calibrated at 320 by 240 but runs at 640 by 360, so the reader
            // gets 640 here.
            EXPECT_EQ(camera.width, read->calibWidth);
            const Vector4d a = camera.getDistortion();
            const Vector4d b = read->getDistortion();
            EXPECT_EQ(a.x, b.x);
            EXPECT_EQ(a.y, b.y);
            EXPECT_EQ(a.z, b.z);
            EXPECT_EQ(a.w, b.w);
            EXPECT_EQ(2, read->getCameraModel()->getType());
        }
    }
}

// A null target, a missing file, an empty path and broken XML each return false. The single check
// of fx afterwards covers the failures that were given the camera, because it would show a reset
// by any of them.
TEST(CalibrationFileTest, FileErrors)
{
    TempDir dir;
    MobileCamera camera;
    camera.setDefault();
    const std::string good = dir.write("good.xml", kPinhole);
    const std::string broken = dir.write("broken.xml", "<Camera><FocalLength>");
    EXPECT_FALSE(trelvo::readCameraCalibrationXMLFile(Path::fromUTF8(good.c_str()), nullptr));
    EXPECT_FALSE(trelvo::readCameraCalibrationXMLFile(Path::fromUTF8(dir.file("missing.xml").c_str()), &camera));
    EXPECT_FALSE(trelvo::readCameraCalibrationXMLFile(Path(), &camera));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(trelvo::readCameraCalibrationXMLFile(Path::fromUTF8(broken.c_str()), &camera));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(-306.1f, camera.fx);

    // The same camera, still holding its defaults, is then filled from a good file, so the earlier
    // failures left nothing behind that disturbs a later read.
    ASSERT_TRUE(trelvo::readCameraCalibrationXMLFile(Path::fromUTF8(good.c_str()), &camera));
    expectPinhole(camera);

    testing::internal::CaptureStderr();
    // The writer does not create missing parent folders; it returns false and prints the error.
    EXPECT_FALSE(trelvo::writeCameraCalibrationXML(camera, Path::fromUTF8(dir.file("no/such/dir.xml").c_str())));
    EXPECT_EQ("ERROR: Error while writing XML file\n", testing::internal::GetCapturedStderr());
}

// The calibration can be added to an existing document: the Camera element goes below the given
// parent path.
TEST(CalibrationFileTest, WriteUnderAnotherParent)
{
    std::unique_ptr<trelvo::xml::IXml> xml(trelvo::xml::createXml(false));
    const std::string doc = "<Root><Sensor/></Root>";
    ASSERT_TRUE(xml->loadFromMemory(doc.data(), static_cast<int>(doc.size()), false));
    MobileCamera camera;
    camera.setDefault();
    EXPECT_TRUE(trelvo::writeCameraCalibrationDocument(camera, *xml, "/Root/Sensor"));
    EXPECT_EQ(1, xml->getNodeCount("/Root/Sensor/Camera"));
    // The written focal length is positive although setDefault leaves camera.fx at -306.1. The
    // digits are those of the float nearest to 306.1, and only the first 18 characters are
    // compared, so further digits do not matter.
    EXPECT_EQ("306.10000610351562", xml->getString("/Root/Sensor/Camera/FocalLength/X").substr(0, 18));
    EXPECT_EQ("320", xml->getString("/Root/Sensor/Camera/CalibrationResolution/X"));
}

}  // namespace
