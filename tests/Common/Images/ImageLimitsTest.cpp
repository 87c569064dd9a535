// Hostile image files through the image loader: the decoded pixel limit and
// the member size limit of packages, with bounded time and memory.
#include "Common/Files/FileReader.h"
#include "Common/Files/FileSystem.h"
#include "Common/Images/Image.h"
#include "Common/Images/ImageIO.h"
#include "tests/support/HostileFiles.h"

#include <gtest/gtest.h>

#include <minizip/zip.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>

namespace trelvo {
namespace {

using graphics::Image;

// Gives a test a working folder and the measurements of its latest load. Every load overwrites
// seconds, growth and log, so a test has to check them before it loads again.
class ImageLimitsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const Path temp = common::getTempDirectory();
        ASSERT_FALSE(temp.empty());
        folder = temp.joinUTF8Format("image-limits-%d/", static_cast<int>(getpid()));
        ASSERT_TRUE(common::createFolder(folder, true));
    }
    void TearDown() override { common::removeDirectory(folder); }

    Path path(const char* name) const { return folder.joinUTF8(name); }
    void writeFile(const char* name, const std::string& bytes) const
    {
        std::ofstream out(path(name).asUTF8(), std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    // Loads the file; the time, the peak memory growth and stderr go into the fields.
    Image* load(const Path& file)
    {
        testing::internal::CaptureStderr();
        // A peak does not fall again, so growth counts only what this load adds above the highest
        // use so far; an earlier large allocation in the same process would hide it.
        const long before = hostile::peakMemoryMiB();
        const auto start = std::chrono::steady_clock::now();
        Image* image = ImageIO::loadImage(file);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        growth = hostile::peakMemoryMiB() - before;
        log = testing::internal::GetCapturedStderr();
        // Returned as a raw pointer that the caller has to own; the tests hand it straight to a
        // unique_ptr.
        return image;
    }

    Path folder;
    double seconds = 0;
    long growth = 0;
    std::string log;
};

TEST_F(ImageLimitsTest, PngBombIsRefusedOnDiskAndInsideAPackage)
{
    // 16383 x 16384 is 268419072 pixels, about four times the limit of 67108864 (8192 x 8192).
    const std::string bomb = hostile::pngBomb(16383, 16384);
    // The file stays far below the 268435456 byte limit for image members, so the refusal has to
    // come from the pixel count, also inside the package.
    ASSERT_LT(bomb.size(), 1100000u);
    writeFile("bomb.png", bomb);

    std::unique_ptr<Image> image(load(path("bomb.png")));
    EXPECT_EQ(image, nullptr);
    EXPECT_LT(seconds, 0.5);
    // Even at one byte per pixel the decoded picture would need about 256 MiB, so growth below 32
    // MiB shows that no full pixel buffer was filled.
    EXPECT_LT(growth, 32);
    EXPECT_NE(log.find("Image of 16383 x 16384 pixels is larger than the limit of 67108864 pixels"),
              std::string::npos)
        << log;

    const Path zipPath = path("bomb.zip");
    zipFile zip = zipOpen(zipPath.asUTF8(), APPEND_STATUS_CREATE);
    ASSERT_NE(zip, nullptr);
    ASSERT_EQ(zipOpenNewFileInZip(zip, "pics/bomb.png", nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 1),
              ZIP_OK);
    ASSERT_EQ(zipWriteInFileInZip(zip, bomb.data(), static_cast<unsigned>(bomb.size())), ZIP_OK);
    ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
    // zipClose writes the central directory, without which the archive cannot be read, so mounting
    // comes after it.
    ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
    ASSERT_NE(mountArchive(zipPath), nullptr);
    image.reset(load(Path::fromUTF8("pics/bomb.png")));
    EXPECT_TRUE(unmountArchive(zipPath));
    EXPECT_EQ(image, nullptr);
    EXPECT_LT(seconds, 0.5);
    EXPECT_LT(growth, 32);
    EXPECT_NE(log.find("larger than the limit of 67108864 pixels"), std::string::npos) << log;
}

TEST_F(ImageLimitsTest, ImageMembersAboveTheImageFileLimitAreNotInflated)
{
    // A member that states (truly) 300 MiB of zeros: above the limit for image files.
    const Path zipPath = path("large.zip");
    zipFile zip = zipOpen(zipPath.asUTF8(), APPEND_STATUS_CREATE);
    ASSERT_NE(zip, nullptr);
    const std::string raw = hostile::deflateRepeated('\0', 300);
    zip_fileinfo info = {};
    // The last argument selects minizip's raw mode: the bytes are already deflated and are stored
    // as given.
    ASSERT_EQ(zipOpenNewFileInZip2(zip, "large.png", &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 9, 1),
              ZIP_OK);
    ASSERT_EQ(zipWriteInFileInZip(zip, raw.data(), static_cast<unsigned>(raw.size())), ZIP_OK);
    // In raw mode minizip cannot know the inflated size, so it is passed here: 300u << 20 is
    // 314572800 bytes, above the limit of 268435456.
    ASSERT_EQ(zipCloseFileInZipRaw(zip, 300u << 20, 0), ZIP_OK);
    ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
    ASSERT_NE(mountArchive(zipPath), nullptr);
    std::unique_ptr<Image> image(load(Path::fromUTF8("large.png")));
    EXPECT_TRUE(unmountArchive(zipPath));
    EXPECT_EQ(image, nullptr);
    EXPECT_LT(seconds, 0.5);
    EXPECT_LT(growth, 32);
    EXPECT_NE(log.find("Error decompressing large.png: larger than the limit of 268435456 bytes"), std::string::npos)
        << log;
}

TEST_F(ImageLimitsTest, ReadAllRefusesFilesAboveTheCallersLimit)
{
    writeFile("ten.bin", std::string(10, 'x'));
    std::vector<unsigned char> bytes;
    // The limit is inclusive: ten bytes pass with a limit of 10 and fail with 9.
    EXPECT_TRUE(readAll(path("ten.bin"), bytes, 10));
    EXPECT_EQ(bytes.size(), 10u);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(readAll(path("ten.bin"), bytes, 9));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("is larger than the limit of 9 bytes"), std::string::npos);
}

}  // namespace
}  // namespace trelvo
