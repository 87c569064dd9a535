// The library's own readers never wait on a named pipe or on standard input:
// reference images, classification data and shader files (through the file
// readers), camera calibrations, plain streams.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Common/Camera/CameraCalibration.h"
#include "Common/Camera/MobileCamera.h"
#include "Common/Files/FileReader.h"
#include "Common/Files/FileSystem.h"
#include "Common/Images/Image.h"
#include "Common/Images/ImageIO.h"
#include "tests/support/SpecialFiles.h"

namespace {

using trelvo::Path;

// mkdtemp replaces the Xs inside the buffer it is given, so the pattern has to be a writable array
// and not a string literal. The returned pointer points into that array, and the std::string
// result copies the name before the array goes away. A failure gives an empty string, which both
// tests assert against before they build paths from it.
std::string freshFolder()
{
    char pattern[] = "/tmp/trelvo-special-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    return made ? made : "";
}

TEST(SpecialFiles, ReadersRefusePipesAndStandardInputAtOnce)
{
    const struct {
        const char* what;
        std::function<bool(const Path&)> load;  // true when the load failed as it should
    } cases[] = {
        {"readAll (reference images)",
         [](const Path& p) {
             std::vector<unsigned char> bytes;
             return !trelvo::readAll(p, bytes);
         }},
        {"file reader (classification data, shader files)",
         [](const Path& p) {
             trelvo::RefCountedPtr<trelvo::IFileReader> reader = trelvo::createArchiveFileReader(p);
             // A refusal may show as a null reader or as a reader that is not open. The null test
             // comes first, so isOpen is not called on nothing.
             return !reader.get() || !reader->isOpen();
         }},
        {"image", [](const Path& p) { return std::unique_ptr<trelvo::graphics::Image>(trelvo::ImageIO::loadImage(p)) == nullptr; }},
        {"camera calibration",
         [](const Path& p) {
             trelvo::MobileCamera camera;
             return !trelvo::readCameraCalibrationXMLFile(p, &camera);
         }},
        {"stdio stream",
         [](const Path& p) {
             FILE* f = trelvo::common::openFile(p, "rb");
             // A stream that did open is closed again, so a failing case does not leave a
             // descriptor behind for the cases after it.
             if (f)
                 std::fclose(f);
             return f == nullptr;
         }},
        {"input stream",
         [](const Path& p) {
             std::ifstream in;
             trelvo::common::openInputFileStream(in, p, std::ios_base::binary);
             return !in.is_open() && in.fail();
         }},
    };
    const std::string folder = freshFolder();
    ASSERT_FALSE(folder.empty());
    special::Fifo fifo(folder + "/target.png");
    ASSERT_TRUE(fifo.made());
    for (const auto& c : cases) {
        for (const std::string& name : {fifo.path(), std::string("/dev/stdin")}) {
            SCOPED_TRACE(std::string(c.what) + " " + name);
            special::StdinPipe stdinPipe;
            // This assertion stands before the capture starts: it returns from the test when it
            // fails, and gtest allows only one stderr capture at a time, so a capture left running
            // would upset the next one.
            ASSERT_TRUE(stdinPipe.made());
            bool ok = false;
            testing::internal::CaptureStderr();
            // The load gets 2 seconds. The second callback releases both pipes, because a reader
            // stuck on one of them would otherwise have nothing to wake it. The load stores its
            // result through the captured reference, and ok is read only after this call.
            const bool inTime = special::finishesWithin(
                2.0, [&] { ok = c.load(Path::fromUTF8((name).c_str())); },
                [&] {
                    fifo.release();
                    stdinPipe.release();
                });
            const std::string errors = testing::internal::GetCapturedStderr();
            EXPECT_TRUE(inTime);
            EXPECT_TRUE(ok);
            EXPECT_NE(errors.find("is not a regular file"), std::string::npos) << errors;
        }
    }
    std::error_code ec;
    // The error_code overload reports trouble without throwing, so a failed clean-up does not fail
    // the test.
    std::filesystem::remove_all(folder, ec);
}

TEST(SpecialFiles, RegularFilesStillOpenAndFoldersStaySilent)
{
    const std::string folder = freshFolder();
    ASSERT_FALSE(folder.empty());
    { std::ofstream(folder + "/a.txt") << "abc"; }
    EXPECT_TRUE(trelvo::common::isRegularFile(Path::fromUTF8((folder + "/a.txt").c_str())));
    EXPECT_FALSE(trelvo::common::isSpecialFile(Path::fromUTF8((folder + "/a.txt").c_str())));
    std::vector<unsigned char> bytes;
    EXPECT_TRUE(trelvo::readAll(Path::fromUTF8((folder + "/a.txt").c_str()), bytes));
    EXPECT_EQ(bytes.size(), 3u);
    testing::internal::CaptureStderr();
    // On Linux plain fopen opens a folder for reading, so the null result has to come from
    // openFile itself. The empty capture below shows that a folder, unlike a pipe, is turned down
    // without a message.
    EXPECT_EQ(trelvo::common::openFile(Path::fromUTF8((folder).c_str()), "rb"), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

}  // namespace
