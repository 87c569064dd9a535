/*
 * Loads stereo hand-eye calibrations from XML files and reads the offsets back from the SDK. The
 * fixture first gives both eyes a known offset of 7, so a refused file can be told from one that
 * was partly applied. Each test writes its files through the fixture and runs them through load(),
 * which also returns what was printed. The last test repeats a load with an engine renderer in
 * place.
 */
#include "FacadeTestSupport.h"

#include "Rendering/Renderer/EngineRenderer.h"
#include "FacadePbuffer.h"
#include "platform/egl/EglContext.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace trelvo {
namespace {

using namespace facadetest;

// A complete file for both eyes. The left rotation is a unit quaternion (0.6² + 0.8² = 1), so it
// can be read back unchanged. The right eye leaves out Y and Z, which then load as 0, and the
// spaces around the device name must be gone in the printed message.
const char* const kPair =
    "<HandEyeCalibration><Metadata><Device>  Glasses X  </Device></Metadata>"
    "<Transform for='ECT_RENDERING_STEREO_LEFT'>"
    "<TranslationOffset><X>1</X><Y>2</Y><Z>3</Z></TranslationOffset>"
    "<RotationOffset><X>0</X><Y>0</Y><Z>0.6</Z><W>0.8</W></RotationOffset></Transform>"
    "<Transform for='ECT_RENDERING_STEREO_RIGHT'>"
    "<TranslationOffset><X>-1</X></TranslationOffset>"
    "<RotationOffset><W>1</W></RotationOffset></Transform></HandEyeCalibration>";

class FacadeHandEye : public testing::Test {
protected:
    void SetUp() override
    {
        setGlobalLogLevel(0);
        // mkdtemp fills in the name in the member array itself, so folder is the real path from
        // here on.
        ASSERT_TRUE(mkdtemp(folder));
        // A known offset on both eyes that a failed load must leave alone.
        sdk.setHandEyeCalibration(Vector3d(7, 7, 7), Rotation(Vector4d(0, 0, 0, 1)),
                                  ECT_RENDERING_STEREO_LEFT | ECT_RENDERING_STEREO_RIGHT);
    }
    void TearDown() override
    {
        // rmdir removes empty folders only, so the files recorded by write() have to go first.
        for (const std::string& f : files)
            std::remove(f.c_str());
        rmdir(folder);
    }
    Path write(const std::string& name, const std::string& text)
    {
        const std::string file = std::string(folder) + "/" + name;
        // The stream is a temporary: it is flushed and closed at the end of this statement, before
        // a load can read the file.
        std::ofstream(file) << text;
        files.push_back(file);
        return Path::fromUTF8(file.c_str());
    }
    Vector3d translation(int eye)
    {
        Vector3d t;
        Rotation r;
        sdk.getHandEyeCalibration(t, r, eye);
        return t;
    }
    // Runs a load, returning its result with standard error and output.
    bool load(const Path& file, std::string& err, std::string& out)
    {
        // Both streams are captured because success is announced on standard output and errors go
        // to standard error. Each capture must be ended before the next one starts, which is why
        // the two texts are fetched here and not by the tests.
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        const bool ok = sdk.setHandEyeCalibrationFromFile(file);
        out = testing::internal::GetCapturedStdout();
        err = testing::internal::GetCapturedStderr();
        return ok;
    }

    LogLevelGuard guard;
    TestSDK sdk;
    char folder[40] = "/tmp/trelvo-handeye-XXXXXX";
    std::vector<std::string> files;
};

TEST_F(FacadeHandEye, FileSetsBothEyesAndNamesTheDevice)
{
    std::string err, out;
    const Path file = write("pair.xml", kPair);
    ASSERT_TRUE(load(file, err, out)) << err;
    EXPECT_EQ(out, std::string("setHandEyeCalibrationFromFile: Applied stereo hand-eye calibration for device "
                               "'Glasses X', loaded from file '") +
                       file.asUTF8() + "'\n");
    Vector3d t;
    Rotation r;
    sdk.getHandEyeCalibration(t, r, ECT_RENDERING_STEREO_LEFT);
    EXPECT_FLOAT_EQ(t.x, 1);
    EXPECT_FLOAT_EQ(t.y, 2);
    EXPECT_FLOAT_EQ(t.z, 3);
    const Vector4d q = r.getQuaternion();
    EXPECT_NEAR(q.z, 0.6f, 1e-5f);
    EXPECT_NEAR(q.w, 0.8f, 1e-5f);
    sdk.getHandEyeCalibration(t, r, ECT_RENDERING_STEREO_RIGHT);
    EXPECT_FLOAT_EQ(t.x, -1);
    EXPECT_FLOAT_EQ(t.y, 0);
    // The mono eye is not named in the file and SetUp did not touch it either, so it still has no
    // offset.
    EXPECT_FLOAT_EQ(translation(ECT_RENDERING_MONO).x, 0);
}

TEST_F(FacadeHandEye, BadFilesChangeNothing)
{
    const std::string invalid = "ERROR: Invalid hand-eye calibration XML content in file '";
    const std::string missing = "ERROR: Missing element HandEyeCalibration/Transform or invalid content";
    std::string pair(kPair);
    // Cuts the text just before the right eye's element and closes the root again, so the result
    // is well-formed XML with one eye missing.
    const std::string left = pair.substr(0, pair.find("<Transform for='ECT_RENDERING_STEREO_RIGHT'>")) +
                             "</HandEyeCalibration>";
    std::string lowerFor = pair;
    // 26 is the length of the name being replaced. The element names stay as they are; only the
    // value of the attribute changes its case.
    lowerFor.replace(lowerFor.find("ECT_RENDERING_STEREO_RIGHT"), 26, "ect_rendering_stereo_right");
    std::string twiceLeft = pair;
    // Puts a second copy of the left element in front of the first. The file then holds left, left
    // and right: both eyes are present, and it is still refused.
    twiceLeft.insert(twiceLeft.find("<Transform"), pair.substr(pair.find("<Transform"),
                                                               pair.find("<Transform for='ECT_RENDERING_STEREO_RIGHT'>") -
                                                                   pair.find("<Transform")));
    struct Case {
        const char* name;
        std::string text;
        std::string message;
    } cases[] = {
        {"only left", left, missing},
        {"left twice", twiceLeft, missing},
        {"for in lower case", lowerFor, missing},
        {"not XML", "<HandEyeCalibration><Transform", "ERROR: Failed to read file '"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string err, out;
        EXPECT_FALSE(load(write(std::string(c.name) + ".xml", c.text), err, out));
        // Compared as a part of the output, because the messages that name a file go on with its
        // path.
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        if (c.message == missing) {
            EXPECT_NE(err.find(invalid), std::string::npos) << err;
        }
        EXPECT_EQ(out, "");
        // 7 is the offset from SetUp. For the files with a valid left element this shows that
        // nothing is applied until the whole file has been accepted; otherwise the left eye would
        // read 1.
        EXPECT_FLOAT_EQ(translation(ECT_RENDERING_STEREO_LEFT).x, 7);
        EXPECT_FLOAT_EQ(translation(ECT_RENDERING_STEREO_RIGHT).x, 7);
    }
    std::string err, out;
    EXPECT_FALSE(load(Path::fromUTF8((std::string(folder) + "/absent.xml").c_str()), err, out));
    // A missing file fails without printing an error, unlike a file that cannot be parsed.
    EXPECT_EQ(err, "");
    EXPECT_FALSE(sdk.setHandEyeCalibrationByDevice());
}

TEST_F(FacadeHandEye, NamesInAnyCaseAndNoMetadataLoad)
{
    // Element names are matched in any case, but the attribute values keep their capitals here,
    // since the lower-case form is refused in the test above. Without metadata the device is
    // printed as 'untitled device'.
    const std::string text =
        "<handeyecalibration><TRANSFORM for='ECT_RENDERING_STEREO_LEFT'><translationoffset><x>4</x>"
        "</translationoffset><rotationoffset><w>1</w></rotationoffset></TRANSFORM>"
        "<transform for='ECT_RENDERING_STEREO_RIGHT'><translationoffset><x>5</x></translationoffset>"
        "<rotationoffset><w>1</w></rotationoffset></transform></handeyecalibration>";
    std::string err, out;
    ASSERT_TRUE(load(write("lower.xml", text), err, out)) << err;
    EXPECT_NE(out.find("for device 'untitled device'"), std::string::npos) << out;
    EXPECT_FLOAT_EQ(translation(ECT_RENDERING_STEREO_LEFT).x, 4);
    EXPECT_FLOAT_EQ(translation(ECT_RENDERING_STEREO_RIGHT).x, 5);
}

// The engine renderer's stereo cameras take the file's offsets.
TEST_F(FacadeHandEye, EngineRendererEyesTakeTheFile)
{
    platform::egl::PbufferContext context;
    ASSERT_TRUE(createPbuffer(context, 32, 24, 0));
    setGlobalLogLevel(1);
    sdk.initializeRenderer(32, 24, ESCREEN_ROTATION_0, ERENDER_SYSTEM_OPENGL_EXTERNAL);
    // Makes sure that the real engine renderer is in place; with another renderer the checks below
    // would say nothing about its cameras.
    ASSERT_TRUE(dynamic_cast<EngineRenderer*>(sdk.currentRenderer()));
    std::string err, out;
    ASSERT_TRUE(load(write("engine.xml", kPair), err, out)) << err;
    EXPECT_FLOAT_EQ(translation(ECT_RENDERING_STEREO_LEFT).y, 2);
    EXPECT_FLOAT_EQ(translation(ECT_RENDERING_STEREO_RIGHT).x, -1);
    EXPECT_FLOAT_EQ(translation(ECT_RENDERING_MONO).x, 0);
}

}  // namespace
}  // namespace trelvo
