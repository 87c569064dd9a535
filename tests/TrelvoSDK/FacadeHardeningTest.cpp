// The facade with hostile input: a package whose configuration inflates
// enormously, numbers that are not finite, images that do not decode, and a
// temp folder that cannot be used.
#include "FacadeTestSupport.h"

#include "Common/Files/FileSystem.h"
#include "tests/support/HostileFiles.h"

#include <gtest/gtest.h>
#include <minizip/zip.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include <unistd.h>

namespace trelvo {
namespace facadetest {
namespace {

namespace fs = std::filesystem;

// A package whose tracking.xml is 1 GiB of spaces (about 1 MB deflated); the
// directory states statedSize.
void writeConfigurationBomb(const std::string& path, unsigned long statedSize)
{
    // The entry is opened in raw mode (the final 1), so minizip stores the deflated bytes as they
    // are and takes the size and checksum from the close call. That is how the directory can state
    // a size that does not match the data.
    zipFile zip = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zip, nullptr);
    const std::string raw = hostile::deflateRepeated(' ', 1024);
    zip_fileinfo info = {};
    ASSERT_EQ(zipOpenNewFileInZip2(zip, "tracking.xml", &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 9, 1),
              ZIP_OK);
    ASSERT_EQ(zipWriteInFileInZip(zip, raw.data(), static_cast<unsigned>(raw.size())), ZIP_OK);
    ASSERT_EQ(zipCloseFileInZipRaw(zip, statedSize, 0), ZIP_OK);
    ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
}

class FacadeHardeningTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setGlobalLogLevel(1);
        log = std::make_shared<EventLog>();
        sdk.install(new FakeCapture(log));
        sdk.installRenderer(new RecordingRenderer(log));
        sdk.registerCallback(&callback);
        char pattern[] = "/tmp/facade-hardening-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        // The trailing slash lets the tests append a file name directly.
        folder = std::string(pattern) + "/";
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    LogLevelGuard guard;
    std::shared_ptr<EventLog> log;
    TestSDK sdk;
    RecordingCallback callback;
    std::string folder;
};

TEST_F(FacadeHardeningTest, PackageWhoseConfigurationInflatesToAGigabyteFailsFast)
{
    // Stating the real size, and stating a small false one.
    for (unsigned long stated : {1UL << 30, 4000UL}) {
        SCOPED_TRACE(stated);
        // The stated size is part of the name, so the two rounds write separate packages.
        const std::string package = folder + "bomb" + std::to_string(stated) + ".zip";
        writeConfigurationBomb(package, stated);
        ASSERT_LT(fs::file_size(package), 1200000u);
        testing::internal::CaptureStderr();
        // Read after the package has been written, so the memory used to build it is already in
        // the peak and does not count against the load.
        const long before = hostile::peakMemoryMiB();
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(sdk.setTrackingConfiguration(Path::fromUTF8(package.c_str())));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const std::string text = testing::internal::GetCapturedStderr();
        // Inflating the whole entry would need about 1024 MiB. The limits of one second and 64 MiB
        // show that the load gives up early, also when the directory states 4000 bytes and the
        // excess appears only while inflating.
        EXPECT_LT(seconds, 1.0);
        EXPECT_LT(hostile::peakMemoryMiB() - before, 64);
        EXPECT_NE(text.find("Error decompressing tracking.xml"), std::string::npos) << text;
    }
}

TEST_F(FacadeHardeningTest, ProjectionMatrixIsNeverValidWhenNotFinite)
{
    float m[16];
    // Finite limits first, to show that the same call succeeds before the far plane alone is
    // changed to infinity.
    sdk.setRendererClippingPlaneLimits(1, 100);
    EXPECT_TRUE(sdk.getProjectionMatrix(m, true));
    sdk.setRendererClippingPlaneLimits(1, std::numeric_limits<float>::infinity());
    testing::internal::CaptureStderr();
    EXPECT_FALSE(sdk.getProjectionMatrix(m, true));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("The projection matrix is not finite"), std::string::npos);
}

TEST_F(FacadeHardeningTest, RefusedCalibrationKeepsThePreviousCamera)
{
    const std::string good = "<Camera><CalibrationResolution><X>640</X><Y>480</Y></CalibrationResolution>"
                             "<FocalLength><X>500</X><Y>500</Y></FocalLength><PrincipalPoint><X>320</X><Y>240</Y>"
                             "</PrincipalPoint></Camera>";
    ASSERT_TRUE(sdk.setCameraParameters(stlcompat::String(good.c_str())));
    // Kept as text, so the comparison after each refused calibration covers all that
    // getCameraParameters returns and not just the focal length.
    const std::string before = sdk.getCameraParameters().c_str();
    // 3.4e38 still fits in a float, whose largest value is about 3.4028e38, so a test for a finite
    // number alone would let it through. The second text is not a number at all.
    for (const char* bad : {"<X>3.4e38</X><Y>500</Y></FocalLength>", "<X>nan</X><Y>500</Y></FocalLength>"}) {
        std::string text = good;
        const std::string focal = "<X>500</X><Y>500</Y></FocalLength>";
        // The closing tag is part of the searched text, so the replacement lands in the focal
        // length and leaves the other X and Y values alone.
        text.replace(text.find(focal), focal.size(), bad);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(sdk.setCameraParameters(stlcompat::String(text.c_str())));
        EXPECT_NE(testing::internal::GetCapturedStderr().find("Camera calibration refused"), std::string::npos);
        EXPECT_EQ(before, sdk.getCameraParameters().c_str());
    }
}

TEST_F(FacadeHardeningTest, ImageFileThatDoesNotDecodeReturnsZeroAndReportsTheError)
{
    const std::string broken = folder + "broken.png";
    std::ofstream(broken) << "not a picture";
    testing::internal::CaptureStderr();
    const Vector2di size = sdk.setImage(Path::fromUTF8(broken.c_str()));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(size.x, 0);
    EXPECT_EQ(size.y, 0);
    ASSERT_EQ(callback.errors, std::vector<int>({0x105}));
    // rfind with position 0 tests for a prefix; the rest of the message is left open.
    EXPECT_EQ(callback.lastText.rfind("ITrelvoSDK.setImage: Could not decode image ", 0), 0u) << callback.lastText;
}

TEST_F(FacadeHardeningTest, NothingGoesToTheCurrentFolderWithoutATempFolder)
{
    // TMPDIR names a file: the private temp folder cannot be made.
    const std::string blocker = folder + "not-a-folder";
    std::ofstream(blocker) << "x";
    const char* saved = std::getenv("TMPDIR");
    // Copied because setenv may invalidate the pointer that getenv returned. Afterwards, saved is
    // used only to tell whether the variable was set at all.
    const std::string savedTmp = saved ? saved : "";
    const fs::path savedCwd = fs::current_path();
    const std::string cwd = folder + "cwd";
    fs::create_directories(cwd);
    fs::current_path(cwd);
    ::setenv("TMPDIR", blocker.c_str(), 1);
    // The condition the test depends on: with a usable temp folder, the checks below would prove
    // nothing.
    ASSERT_TRUE(common::getTempDirectory().empty());

    testing::internal::CaptureStderr();
    // An empty path leaves the choice of place to the SDK. The requests are carried out while
    // rendering, so frames have to be rendered before the output is read.
    sdk.requestScreenshot(Path());
    sdk.requestCameraImage(Path(), 0, 0);
    sdk.render();
    sdk.render();
    const std::string text = testing::internal::GetCapturedStderr();

    // Environment and working directory belong to the whole process, so both are restored before
    // the checks. The directory also has to be left before TearDown removes the folder it lies in.
    if (saved)
        ::setenv("TMPDIR", savedTmp.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    fs::current_path(savedCwd);

    // The streamed part is evaluated only when the check fails. The folder then has an entry, so
    // the iterator can be dereferenced to name it.
    EXPECT_TRUE(fs::is_empty(cwd)) << fs::directory_iterator(cwd)->path();
    EXPECT_NE(text.find("Screenshot not saved: the private temp folder cannot be used"), std::string::npos) << text;
    // The application still gets its answer for the screenshot, with an empty path to say that
    // nothing was saved.
    EXPECT_EQ(callback.savedScreenshots, std::vector<std::string>({""}));
    EXPECT_NE(text.find("Camera image not saved: the private temp folder cannot be used"), std::string::npos) << text;
}

}  // namespace
}  // namespace facadetest
}  // namespace trelvo
