/*
 * Tests the components that deliver a single still image, one from memory and one from a file.
 * Both take their source in the constructor and have a frame ready for getNextFrame at once; a
 * source that cannot be used shows up as a message on stderr and as null from getNextFrame. The
 * messages are compared word for word, so a LogLevel has to exist before the capture of stderr
 * begins. After release, a frame obtained earlier no longer points to an image.
 */
#include "TrelvoSDK/Capture/ImageCaptureComponentFiles.h"
#include "TrelvoSDK/Capture/ImageCaptureComponentMemory.h"

#include "CaptureTestSupport.h"

#include "Common/Images/Image.h"
#include "Common/Images/ImageIO.h"
#include "Common/System/Logging.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using trelvo::Frame;
using trelvo::ImageStruct;
using trelvo::capture::IImageCaptureComponent;
using trelvo::capture::ImageCaptureComponentFiles;
using trelvo::capture::ImageCaptureComponentMemory;
namespace common = trelvo::common;
namespace graphics = trelvo::graphics;

namespace {

// Compared for equality, line end included, so the message must appear exactly once with nothing
// else around it.
const char* const kSetImageFailed =
    "ERROR: setImage failed, possibly unsupported color format or invalid stride\n";

// Pixels and a descriptor for them. The byte count is given separately from the dimensions, so a
// test can describe an image whose stride or format does not fit.
struct Buffer {
    std::vector<unsigned char> bytes;
    ImageStruct image;

    Buffer(int width, int height, common::ECOLOR_FORMAT format, int stride, size_t size)
    {
        bytes.resize(size);
        for (size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<unsigned char>((i * 31) >> 3);
        image.buffer = bytes.data();
        image.width = width;
        image.height = height;
        image.colorFormat = format;
        image.stride = stride;
        image.timestamp = 5.0;
    }
};

// Sets the global log level for one scope and puts the old one back in the destructor, which also
// runs when a failed ASSERT leaves the test early.
class LogLevel {
public:
    LogLevel() : m_saved(trelvo::getLogLevel()) { trelvo::setGlobalLogLevel(1); }
    ~LogLevel() { trelvo::setGlobalLogLevel(m_saved); }

private:
    int m_saved;
};

TEST(MemoryCapture, CopyPacksRowsOfStridedImage)
{
    // A BGR8 row needs 640 * 3 = 1920 bytes, so a stride of 2048 leaves 128 bytes of padding after
    // each row.
    Buffer b(640, 480, common::ECF_BGR8, 2048, 2048 * 480);
    ImageCaptureComponentMemory c(b.image, true, nullptr);
    const ImageStruct& own = c.getImage();
    ASSERT_NE(own.buffer, nullptr);
    EXPECT_NE(own.buffer, b.bytes.data());
    EXPECT_EQ(own.stride, 1920);
    EXPECT_EQ(own.getBufferSize(), 921600u);
    // Row y starts at 1920 * y in the copy but at 2048 * y in the source, so a copy that ignored
    // the stride would already differ in row 1. Only 1920 bytes are compared, because the padding
    // is not carried over.
    for (int y : {0, 1, 479})
        EXPECT_EQ(std::memcmp(own.buffer + 1920 * y, b.bytes.data() + 2048 * y, 1920), 0) << y;
    EXPECT_EQ(own.timestamp, 5.0);
    EXPECT_EQ(c.getCamera().resolution.x, 640);
    EXPECT_EQ(c.getCamera().resolution.y, 480);

    Frame* f = c.getNextFrame();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->capturedImage, &own);
    c.release();
    // The frame itself is still read after release, which clears the image pointer but must leave
    // the frame in existence.
    EXPECT_EQ(f->capturedImage, nullptr);
}

TEST(MemoryCapture, WithoutCopyUsesCallerBuffer)
{
    Buffer b(640, 480, common::ECF_BGR8, 2048, 2048 * 480);
    b.image.timestamp = 0.0;
    ImageCaptureComponentMemory c(b.image, false, nullptr);
    Frame* f = c.getNextFrame();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->capturedImage->buffer, b.bytes.data());
    EXPECT_EQ(f->capturedImage->stride, 2048);
    // A missing timestamp is taken from the clock.
    EXPECT_GT(f->capturedImage->timestamp, 1.0e9);
    c.release();
    EXPECT_EQ(b.image.buffer, b.bytes.data());
}

TEST(MemoryCapture, PlanarCopyKeepsWholeBuffer)
{
    // Starts with no bytes, since the size is known only once the plane padding is set: 64 * 48
    // bytes of luma and chroma plus 100 make 3172.
    Buffer b(64, 32, common::ECF_NV21, 0, 0);
    b.image.planePaddingOffset = 100;
    b.bytes.resize(b.image.getBufferSize());
    for (size_t i = 0; i < b.bytes.size(); ++i)
        b.bytes[i] = static_cast<unsigned char>(i * 13);
    // The resize may have moved the bytes, so the pointer taken in the constructor has to be
    // renewed.
    b.image.buffer = b.bytes.data();
    ASSERT_EQ(b.bytes.size(), 64u * 48u + 100u);
    ImageCaptureComponentMemory c(b.image, true, nullptr);
    const ImageStruct& own = c.getImage();
    ASSERT_NE(own.buffer, nullptr);
    EXPECT_EQ(own.planePaddingOffset, 100u);
    EXPECT_EQ(std::memcmp(own.buffer, b.bytes.data(), b.bytes.size()), 0);
}

TEST(MemoryCapture, UnusableImagesAreRefused)
{
    struct Case {
        const char* name;
        common::ECOLOR_FORMAT format;
        int width;
        int height;
        int stride;
        bool nullBuffer;
    };
    // Each row breaks one rule and keeps the rest plausible. A 16-pixel RGBA8 row needs 64 bytes,
    // for example, so a stride of 60 is just too short.
    const Case cases[] = {
        {"depth format as colour", common::ECF_D16, 16, 16, 0, false},
        {"unknown format", common::ECF_UNKNOWN, 16, 16, 0, false},
        {"stride shorter than a row", common::ECF_RGBA8, 16, 16, 60, false},
        {"negative stride", common::ECF_GRAY8, 16, 16, -16, false},
        {"no buffer", common::ECF_GRAY8, 16, 16, 0, true},
        {"no width", common::ECF_GRAY8, 0, 16, 0, false},
        {"no height", common::ECF_NV21, 16, 0, 0, false},
    };
    LogLevel level;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Buffer b(k.width, k.height, k.format, k.stride, 16 * 16 * 4);
        if (k.nullBuffer)
            b.image.buffer = nullptr;
        testing::internal::CaptureStderr();
        ImageCaptureComponentMemory c(b.image, true, nullptr);
        // Reading the text also ends the capture, so whatever resume prints below does not enter
        // the comparison.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), kSetImageFailed);
        EXPECT_EQ(c.getNextFrame(), nullptr);
        EXPECT_FALSE(c.resume());
        EXPECT_EQ(c.getNextFrame(), nullptr);
    }
}

TEST(MemoryCapture, DepthImageGoesWithFirstDeliveryOnly)
{
    for (bool copy : {true, false}) {
        SCOPED_TRACE(copy);
        Buffer colour(8, 4, common::ECF_GRAY8, 0, 32);
        // Two bytes for each D16 pixel. Without a copy the component goes on using these bytes, so
        // they are declared before it and outlive it.
        std::vector<unsigned char> depthBytes(8 * 4 * 2, 7);
        ImageStruct depth(depthBytes.data(), 8, 4, common::ECF_D16, true, 1.0, nullptr, 0);
        ImageCaptureComponentMemory c(colour.image, copy, &depth);
        Frame* f = c.getNextFrame();
        ASSERT_NE(f, nullptr);
        // The depth image is not the captured image; it is found among the frame's converted
        // images under its own format.
        graphics::Image* d = f->getConvertedImage(common::ECF_D16, 1);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->getWidth(), 8);
        EXPECT_FALSE(d->isOriginUpperLeft());
        EXPECT_EQ(d->getData() == depthBytes.data(), !copy);
        EXPECT_EQ(d->getData()[3], 7);
        c.doneWithFrame(f->index, IImageCaptureComponent::THREAD_MASK_ALL);

        // False does not mean that nothing follows: the next call delivers the colour image again,
        // this time without depth. For a refused image resume returns false too, but no frame
        // comes.
        EXPECT_FALSE(c.resume());
        f = c.getNextFrame();
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->capturedImage, &c.getImage());
        EXPECT_FALSE(f->hasConvertedImage(common::ECF_D16, 1));
    }
}

TEST(FileCapture, MissingFileDeliversNothing)
{
    capture_test::ScratchFolder dir;
    ASSERT_TRUE(dir.ok());
    LogLevel level;
    const trelvo::Path missing = dir.path("none.png");
    testing::internal::CaptureStderr();
    ImageCaptureComponentFiles c(missing);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: Could not load image " + dir.file("none.png") + "\n");
    EXPECT_EQ(c.getNextFrame(), nullptr);
    // Captured only to keep the output quiet; the result of initialize is what counts.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(c.initialize(trelvo::Camera()));
    testing::internal::GetCapturedStderr();
}

TEST(FileCapture, LoadsAsRgbaAndReportsSize)
{
    capture_test::ScratchFolder dir;
    ASSERT_TRUE(dir.ok());
    graphics::Image picture(5, 3, common::ECF_RGB8);
    picture.fill(0);
    picture.getData()[0] = 200;
    picture.setOriginIsUpperLeft(true);
    ASSERT_TRUE(trelvo::ImageIO::saveImage(picture, dir.path("still.png")));

    ImageCaptureComponentFiles c(dir.path("still.png"));
    EXPECT_EQ(c.getCamera().resolution.x, 5);
    EXPECT_EQ(c.getCamera().resolution.y, 3);
    EXPECT_EQ(c.getCamera().fps.x, 1.0f);
    EXPECT_TRUE(c.start());
    Frame* f = c.getNextFrame();
    ASSERT_NE(f, nullptr);
    ASSERT_NE(f->capturedImage, nullptr);
    EXPECT_EQ(f->capturedImage->colorFormat, common::ECF_RGBA8);
    EXPECT_EQ(f->capturedImage->width, 5);
    EXPECT_GT(f->capturedImage->timestamp, 1.0e9);
    EXPECT_EQ(f->getComponentImage(), nullptr);

    // Freed when both sides are done; initialize delivers the file again.
    EXPECT_FALSE(c.doneWithFrame(f->index, IImageCaptureComponent::THREAD_MASK_RENDERING));
    // The image stays in place as long as tracking holds the frame, and is cleared by the release
    // that frees the slot.
    EXPECT_NE(f->capturedImage, nullptr);
    EXPECT_EQ(c.getNextFrame(), nullptr);
    EXPECT_TRUE(c.doneWithFrame(f->index, IImageCaptureComponent::THREAD_MASK_TRACKING));
    EXPECT_EQ(f->capturedImage, nullptr);
    EXPECT_TRUE(c.initialize(trelvo::Camera()));
    f = c.getNextFrame();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->capturedImage->height, 3);
    c.release();
    EXPECT_EQ(f->capturedImage, nullptr);
}

}  // namespace
