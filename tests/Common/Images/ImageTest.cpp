/*
 * Checks an image class on small buffers whose bytes can be worked out by hand: layout, ownership,
 * copying, conversion and the bridges to other image structs. Images that allocate get the natural
 * row size, while views wrap memory owned by the test and may have padded rows, padded planes or a
 * negative stride. Copy and conversion tests build a source, run the operation and compare raw
 * destination bytes, so a wrong offset shows up as a wrong value. The storage behind a view has to
 * outlive it and must not be reallocated while the view is in use.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Common/Images/Image.h"

using namespace trelvo;
using namespace trelvo::common;
using trelvo::graphics::Image;

namespace {

// Byte (x, y) of an image's first plane.
unsigned char px(const Image& image, int x, int y, int k = 0)
{
    // The stride is signed, so the same sum works for bottom-up views: with stride -1920, row 1
    // starts 1920 bytes before getData(). There is no bounds check, and k must stay below the
    // bytes per pixel.
    return image.getData()[y * image.getStride() + x * image.getBytesPerPixel() + k];
}

// Writes from getData() upwards, so the image must have a positive stride. Values wrap modulo 256
// (byte 36 is 255, byte 37 is 6) and repeat only after 256 bytes, so a copy that is off by a few
// bytes gives a mismatch.
void fillPattern(Image& image)
{
    const int bytes = image.getBufferLength();
    unsigned char* start = const_cast<unsigned char*>(image.getData());
    for (int i = 0; i < bytes; ++i)
        start[i] = static_cast<unsigned char>(i * 7 + 3);
}

}  // namespace

TEST(ImageTest, OwnedImageSizesFollowTheFormatLayout)
{
    // The planar 4:2:0 formats add height / 2 chroma rows, rounded down: 481 rows give 481 + 240 =
    // 721, and 3 rows give 3 + 1 = 4. The other formats need stride * height, such as 4 pixels * 8
    // bytes = 32 per UV32 row.
    struct Case {
        int w, h;
        ECOLOR_FORMAT format;
        int stride, length;
    } cases[] = {
        {640, 480, ECF_NV21, 640, 640 * 720}, {641, 481, ECF_YV12, 641, 641 * 721}, {5, 3, ECF_NV12, 5, 5 * 4},
        {4, 3, ECF_RGB8, 12, 36},            {4, 3, ECF_BGRA8, 16, 48},            {4, 3, ECF_YUY2, 8, 24},
        {4, 3, ECF_GRAY8, 4, 12},            {4, 3, ECF_D16, 8, 24},               {4, 3, ECF_UV32, 32, 96},
        {4, 3, ECF_FLIR8, 4, 12},
    };
    for (const Case& c : cases) {
        Image image(c.w, c.h, c.format);
        // Adds the format to the failure messages of this pass, since the expectations are shared
        // by the whole table.
        SCOPED_TRACE(c.format);
        EXPECT_EQ(image.getWidth(), c.w);
        EXPECT_EQ(image.getHeight(), c.h);
        EXPECT_EQ(image.getStride(), c.stride);
        EXPECT_EQ(image.getBufferLength(), c.length);
        EXPECT_EQ(image.getPlanePaddingOffset(), 0);
        EXPECT_FALSE(image.isOriginUpperLeft());
        EXPECT_NE(image.getData(), nullptr);
        EXPECT_EQ(Image::getRowSize(c.w, c.format), c.stride);
        // The size depends on the magnitude of the stride, so a bottom-up layout needs as many
        // bytes as a top-down one.
        EXPECT_EQ(Image::getImageBufferSize(-c.stride, c.h, c.format), c.length);
    }
}

TEST(ImageTest, ImagesWithoutPixelsHaveNoBuffer)
{
    Image empty;
    EXPECT_EQ(empty.getData(), nullptr);
    EXPECT_EQ(empty.getColorFormat(), ECF_UNKNOWN);
    EXPECT_EQ(empty.getWidth(), 0);
    // A format without a pixel size and sizes that cannot be allocated.
    EXPECT_EQ(Image(4, 4, ECF_UNKNOWN).getData(), nullptr);
    // A negative width must be turned down before it reaches a size calculation or an allocation.
    EXPECT_EQ(Image(-4, 4, ECF_GRAY8).getData(), nullptr);
    // 100000 * 100000 * 4 is 4e10 bytes, more than a 32-bit length can hold. The image must end up
    // empty, with width 0, and not keep a size that has no pixels behind it.
    Image huge(100000, 100000, ECF_RGBA8);
    EXPECT_EQ(huge.getData(), nullptr);
    EXPECT_EQ(huge.getWidth(), 0);
}

TEST(ImageTest, NegativeStrideViewStartsItsStorageAtTheLastRow)
{
    std::vector<unsigned char> block(1920 * 480);
    // Row 0 of the picture is the last of the 480 rows in memory, and later rows go down from
    // there in steps of 640 * 3 = 1920 bytes.
    unsigned char* row0 = block.data() + 479 * 1920;
    Image view = Image::view(row0, 640, 480, -1920, ECF_RGB8);
    EXPECT_EQ(view.getData(), row0);
    EXPECT_EQ(view.getStride(), -1920);
    EXPECT_EQ(view.getBufferLength(), 1920 * 480);
    // getData() points at the last memory row, so a fill that started there would run past the
    // block. It has to start 479 rows lower; the two checks below look at both ends of the
    // storage.
    view.fill(9);
    EXPECT_EQ(block.front(), 9);
    EXPECT_EQ(block.back(), 9);
    // Row 1 lies below row 0 in memory.
    row0[-1920] = 42;
    EXPECT_EQ(px(view, 0, 1), 42);
}

TEST(ImageTest, CopiesSharePixelsAndClonesDoNot)
{
    Image a(3, 2, ECF_GRAY8);
    a.fill(1);
    a.setOriginIsUpperLeft(true);
    Image b;
    // Assignment here and copy construction on the next line are separate paths, and both must
    // share the buffer. The clone has to be taken before the write of 77, or it would hold that
    // value too.
    b = a;
    Image c(a);
    Image d = a.clone();
    b.getData()[0] = 77;
    EXPECT_EQ(a.getData()[0], 77);
    EXPECT_EQ(c.getData()[0], 77);
    EXPECT_EQ(d.getData()[0], 1);
    // A clone takes over the origin flag along with the pixels.
    EXPECT_TRUE(d.isOriginUpperLeft());
    EXPECT_NE(d.getData(), a.getData());
    // The buffer survives its first owner.
    {
        Image owner(2, 2, ECF_GRAY8);
        owner.fill(5);
        // Reassigning b drops its share of the first buffer. Once the block ends, b is the one
        // remaining holder of the new buffer, so the read of its last byte below depends on shared
        // ownership.
        b = owner;
    }
    EXPECT_EQ(b.getData()[3], 5);
}

TEST(ImageTest, CloneOfAPaddedViewHasTheNaturalStride)
{
    // 3 x 2 grey pixels in rows of 8 bytes, and a padded NV21 frame.
    std::vector<unsigned char> grey = {1, 2, 3, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 4, 5, 6, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    Image view = Image::view(grey.data(), 3, 2, 8, ECF_GRAY8);
    Image copy = view.clone();
    // The clone packs its rows, 3 bytes instead of 8, so the 0xEE bytes are left behind. Code that
    // clones a view must read the stride again instead of reusing the old one.
    EXPECT_EQ(copy.getStride(), 3);
    EXPECT_EQ(std::vector<unsigned char>(copy.getData(), copy.getData() + 6),
              (std::vector<unsigned char>{1, 2, 3, 4, 5, 6}));

    // 4 x 2 NV21: Y rows of stride 6, 3 padding bytes, one chroma row.
    std::vector<unsigned char> nv = {10, 11, 12, 13, 0, 0, 14, 15, 16, 17, 0, 0, 0xAA, 0xAA, 0xAA, 20, 21, 22, 23, 0, 0};
    // The last argument is the gap between the luma and chroma planes. Chroma therefore starts at
    // 2 * 6 + 3 = 15, where the value 20 stands.
    Image yuv = Image::view(nv.data(), 4, 2, 6, ECF_NV21, 3);
    // Two luma rows and one chroma row of 6 bytes plus the gap make 21 bytes, the exact size of
    // the vector.
    EXPECT_EQ(yuv.getBufferLength(), 3 + 6 * 3);
    Image packed = yuv.clone();
    EXPECT_EQ(packed.getPlanePaddingOffset(), 0);
    // Both kinds of padding are gone: 8 luma bytes are followed directly by 4 chroma bytes, 4 * 3
    // = 12 in total.
    EXPECT_EQ(std::vector<unsigned char>(packed.getData(), packed.getData() + 12),
              (std::vector<unsigned char>{10, 11, 12, 13, 14, 15, 16, 17, 20, 21, 22, 23}));
}

TEST(ImageTest, YV12CopyMovesBothChromaPlanesAtHalfStride)
{
    // 4 x 2 YV12 with stride 6: Y 2 x 6, then V and U each 1 row of 2 bytes at stride 3.
    std::vector<unsigned char> src(6 * 3 + 2, 0);
    const unsigned char y[] = {1, 2, 3, 4, 0, 0, 5, 6, 7, 8, 0, 0};
    std::memcpy(src.data(), y, sizeof(y));
    src[12 + 2 + 0] = 30;  // V (after 2 padding bytes)
    src[12 + 2 + 1] = 31;
    src[12 + 2 + 3] = 40;  // U, one half-stride later
    src[12 + 2 + 4] = 41;
    std::vector<unsigned char> dst(4 * 3, 0);
    // The last two arguments are the plane gaps of source and destination, 2 and 0. In the
    // destination the chroma stride is 4 / 2 = 2, which puts V at byte 8 and U at byte 10.
    Image::copyPixels(4, 2, ECF_YV12, src.data(), 6, dst.data(), 4, 2, 0);
    EXPECT_EQ(dst, (std::vector<unsigned char>{1, 2, 3, 4, 5, 6, 7, 8, 30, 31, 40, 41}));
}

TEST(ImageTest, FillOnPaddedRowsKeepsThePadding)
{
    // A row holds 2 * 3 = 6 pixel bytes and 2 marker bytes. A fill that treated the view as one
    // block of stride * height would overwrite the markers.
    std::vector<unsigned char> bytes(2 * 8, 0xEE);
    Image view = Image::view(bytes.data(), 2, 2, 8, ECF_RGB8);
    view.fill(3);
    EXPECT_EQ(bytes, (std::vector<unsigned char>{3, 3, 3, 3, 3, 3, 0xEE, 0xEE, 3, 3, 3, 3, 3, 3, 0xEE, 0xEE}));
}

TEST(ImageTest, ImageStructBridgeViewsThePixels)
{
    std::vector<unsigned char> bytes(4 * 3 + 2 + 4 * 1, 0);
    ImageStruct s(bytes.data(), 4, 2, ECF_NV12, true, 1.5, nullptr, 4);
    // The gap is set as a field after construction, and must reach the view and the struct made
    // from it below.
    s.planePaddingOffset = 2;
    Image view = Image::fromImageStruct(s);
    EXPECT_EQ(view.getData(), bytes.data());
    EXPECT_EQ(view.getStride(), 4);
    EXPECT_EQ(view.getPlanePaddingOffset(), 2);
    EXPECT_EQ(view.getColorFormat(), ECF_NV12);
    EXPECT_TRUE(view.isOriginUpperLeft());

    ImageStruct back = view.toImageStruct();
    // The struct points at the same bytes as the view and the vector, so the round trip copies no
    // pixels.
    EXPECT_EQ(back.buffer, bytes.data());
    EXPECT_EQ(back.width, 4);
    EXPECT_EQ(back.height, 2);
    EXPECT_EQ(back.stride, 4);
    EXPECT_EQ(back.planePaddingOffset, 2u);
    EXPECT_EQ(back.colorFormat, ECF_NV12);
    EXPECT_TRUE(back.originIsUpperLeft);
    // The returned struct has timestamp 0 and null user data, so a caller that needs either has to
    // set it afterwards.
    EXPECT_EQ(back.timestamp, 0.0);
    EXPECT_EQ(back.userData, nullptr);

    // A struct stride of 0 stands for the natural row size.
    ImageStruct natural(bytes.data(), 2, 2, ECF_RGB8, false, 0, nullptr, 0);
    // Written directly, so the field is 0 whatever the constructor does with its last argument.
    // The view must then use 2 * 3 = 6.
    natural.stride = 0;
    EXPECT_EQ(Image::fromImageStruct(natural).getStride(), 6);
}

TEST(ImageTest, PictureDescriptorsCarryTheVisionFormatIds)
{
    // The ids are compared as plain integers, so renumbering the vision enum fails here. D16, UV32
    // and FLIR8 share the id 999, which means that a descriptor's format cannot always be mapped
    // back to one colour format.
    const struct {
        ECOLOR_FORMAT format;
        int id;
    } cases[] = {{ECF_RGB8, 0},  {ECF_RGBA8, 1}, {ECF_GRAY8, 2}, {ECF_NV12, 5},   {ECF_NV21, 6},   {ECF_YV12, 7},
                 {ECF_YUY2, 8},  {ECF_BGR8, 9},  {ECF_BGRA8, 10}, {ECF_D16, 999}, {ECF_UV32, 999}, {ECF_FLIR8, 999}};
    for (const auto& c : cases) {
        Image image(4, 2, c.format);
        // The descriptor and the plane view below hold the image's own pointer and stride, so the
        // image must live as long as they are used.
        const vision::Image d = image.toPictureDescriptor();
        EXPECT_EQ(static_cast<int>(d.format), c.id) << c.format;
        EXPECT_EQ(d.data, image.getData());
        EXPECT_EQ(d.width, 4);
        EXPECT_EQ(d.height, 2);
        EXPECT_EQ(d.stride, image.getStride());
        const vision::ImageU8 v = image.toPlaneView();
        EXPECT_EQ(v.data, image.getData());
        EXPECT_EQ(v.stride, image.getStride());
    }
}

TEST(ImageTest, FormatNamesParseExactly)
{
    // The match is on the whole qualified name: a missing prefix or a trailing space gives
    // ECF_UNKNOWN. Names also differ from the enumerators: ECF_GRAY parses but ECF_GRAY8 does not,
    // and ECF_YUV420SP is a second name for NV21.
    const struct {
        const char* name;
        ECOLOR_FORMAT format;
    } cases[] = {
        {"trelvo::common::ECF_R8G8B8", ECF_RGB8},    {"trelvo::common::ECF_B8G8R8", ECF_BGR8},
        {"trelvo::common::ECF_A8R8G8B8", ECF_RGBA8}, {"trelvo::common::ECF_A8B8G8R8", ECF_BGRA8},
        {"trelvo::common::ECF_YV12", ECF_YV12},      {"trelvo::common::ECF_GRAY", ECF_GRAY8},
        {"trelvo::common::ECF_NV21", ECF_NV21},      {"trelvo::common::ECF_YUV420SP", ECF_NV21},
        {"trelvo::common::ECF_NV12", ECF_NV12},      {"trelvo::common::ECF_D16", ECF_D16},
        {"trelvo::common::ECF_U32V32", ECF_UV32},    {"trelvo::common::ECF_FLIR8", ECF_FLIR8},
        {"trelvo::common::ECF_UNKNOWN", ECF_UNKNOWN}, {"trelvo::common::ECF_GRAY8", ECF_UNKNOWN},
        {"ECF_NV21", ECF_UNKNOWN},                   {"trelvo::common::ECF_NV21 ", ECF_UNKNOWN},
        {"", ECF_UNKNOWN},                           {nullptr, ECF_UNKNOWN},
    };
    // A null name is replaced before it is streamed, because inserting a null char pointer into an
    // ostream is undefined.
    for (const auto& c : cases)
        EXPECT_EQ(graphics::colorFormatFromString(c.name), c.format) << (c.name ? c.name : "(null)");
}

TEST(ImageTest, ConvertPixelsUsesTheVisionFormulas)
{
    // RGB (100, 200, 40): 100/4 + 200/2 + 200/8 + 40/8 = 155.
    const unsigned char rgb[] = {100, 200, 40, 0, 0, 0};
    // Preset to 1, so that the 0 expected for the black pixel proves that it was written.
    unsigned char grey[2] = {1, 1};
    ASSERT_TRUE(Image::convertPixels(rgb, ECF_RGB8, 6, grey, ECF_GRAY8, 2, 2, 1, 0));
    EXPECT_EQ(grey[0], 155);
    EXPECT_EQ(grey[1], 0);

    // Grey to BGR has no direct routine and goes through RGBA.
    const unsigned char g[] = {7, 250};
    unsigned char bgr[6] = {};
    ASSERT_TRUE(Image::convertPixels(g, ECF_GRAY8, 2, bgr, ECF_BGR8, 6, 2, 1, 0));
    EXPECT_EQ(std::vector<unsigned char>(bgr, bgr + 6), (std::vector<unsigned char>{7, 7, 7, 250, 250, 250}));

    // NV21 2 x 2 with Y 81 and one V, U pair (200, 50).
    const unsigned char nv21[] = {81, 81, 81, 81, 200, 50};
    unsigned char rgba[16] = {};
    // The expected pixel agrees with video-range BT.601 weights: red is 1.164 * 65 + 1.596 * 72,
    // about 191, while blue comes out negative and is clamped to 0. Alpha is set to 255.
    ASSERT_TRUE(Image::convertPixels(nv21, ECF_NV21, 2, rgba, ECF_RGBA8, 8, 2, 2, 0));
    EXPECT_EQ(std::vector<unsigned char>(rgba, rgba + 4), (std::vector<unsigned char>{191, 48, 0, 255}));

    // Formats the vision layer does not know fail.
    unsigned char out[16] = {};
    const unsigned char depth[8] = {};
    for (ECOLOR_FORMAT to : {ECF_GRAY8, ECF_RGBA8, ECF_D16}) {
        // The last pass asks for D16 to D16 and must fail as well, so equal formats alone are not
        // enough for a plain copy.
        EXPECT_FALSE(Image::convertPixels(depth, ECF_D16, 4, out, to, 8, 2, 2, 0)) << to;
        EXPECT_FALSE(Image::convertPixels(depth, ECF_GRAY8, 2, out, ECF_UV32, 16, 2, 2, 0));
        EXPECT_FALSE(Image::convertPixels(depth, ECF_UNKNOWN, 2, out, ECF_GRAY8, 2, 2, 2, 0));
    }
    EXPECT_FALSE(Image::convertPixels(nullptr, ECF_RGB8, 6, out, ECF_GRAY8, 2, 2, 1, 0));
}

TEST(ImageTest, ConvertPixelsFindsPaddedChroma)
{
    // NV21 2 x 2, Y 81, three padding bytes, then V 200, U 50.
    const unsigned char nv21[] = {81, 81, 81, 81, 0xEE, 0xEE, 0xEE, 200, 50};
    unsigned char rgba[16] = {};
    // The final argument is the plane gap. It belongs to the YUV picture, which is the source here
    // and the destination in the second half of the test.
    ASSERT_TRUE(Image::convertPixels(nv21, ECF_NV21, 2, rgba, ECF_RGBA8, 8, 2, 2, 3));
    // Looks at pixel (1, 1), the last one, which shares the single chroma pair with the other
    // three.
    EXPECT_EQ(std::vector<unsigned char>(rgba + 12, rgba + 16), (std::vector<unsigned char>{191, 48, 0, 255}));

    // Into a padded planar picture: the chroma lands after the padding.
    const unsigned char colour[16] = {200, 30, 90, 255, 10, 220, 60, 255, 0, 0, 255, 255, 90, 90, 90, 255};
    unsigned char plain[6] = {};
    // The unpadded result serves as the reference for the padded one, so the test checks placement
    // without fixing the colour values.
    ASSERT_TRUE(Image::convertPixels(colour, ECF_RGBA8, 8, plain, ECF_NV12, 2, 2, 2, 0));
    unsigned char padded[8];
    // Marker bytes show that the gap at bytes 4 and 5 is skipped and not cleared.
    std::memset(padded, 0xEE, sizeof(padded));
    ASSERT_TRUE(Image::convertPixels(colour, ECF_RGBA8, 8, padded, ECF_NV12, 2, 2, 2, 2));
    EXPECT_EQ(std::vector<unsigned char>(padded, padded + 8),
              (std::vector<unsigned char>{plain[0], plain[1], plain[2], plain[3], 0xEE, 0xEE, plain[4], plain[5]}));
}

TEST(ImageTest, ConvertPixelsIntoTheSameFormatCopies)
{
    const unsigned char rgba[] = {1, 2, 3, 4, 5, 6, 7, 8};
    unsigned char out[8] = {};
    ASSERT_TRUE(Image::convertPixels(rgba, ECF_RGBA8, 8, out, ECF_RGBA8, 8, 2, 1, 0));
    EXPECT_EQ(std::vector<unsigned char>(out, out + 8), std::vector<unsigned char>(rgba, rgba + 8));
}

TEST(ImageTest, ConvertPixelsHandlesBottomUpRows)
{
    // Two RGB rows stored bottom-up: row 0 is the second row in memory
    // (white gives 63 + 127 + 31 + 31 = 252).
    const unsigned char rows[] = {0, 0, 0, 100, 200, 40, 255, 255, 255, 8, 8, 8};
    unsigned char grey[4] = {};
    // Starting at rows + 6 with stride -6 reads the white row first. Each term is truncated before
    // the sum, which is why white gives 252 and not 255.
    ASSERT_TRUE(Image::convertPixels(rows + 6, ECF_RGB8, -6, grey, ECF_GRAY8, 2, 2, 2, 0));
    EXPECT_EQ(std::vector<unsigned char>(grey, grey + 4), (std::vector<unsigned char>{252, 8, 0, 155}));
}

TEST(ImageTest, ConvertImageUsesTheDestinationSize)
{
    Image src(4, 2, ECF_RGB8);
    src.fill(40);
    Image dst(2, 2, ECF_GRAY8);
    // A source wider than the destination is accepted: the destination's 2 x 2 decides how many
    // pixels are converted.
    ASSERT_TRUE(Image::convertImage(src, dst));
    EXPECT_EQ(px(dst, 1, 1), 10 + 20 + 5 + 5);
    Image large(8, 2, ECF_GRAY8);
    large.fill(1);
    // A destination wider than the source fails, and its pixels must stay as they were.
    EXPECT_FALSE(Image::convertImage(src, large));
    EXPECT_EQ(px(large, 7, 1), 1);
}

TEST(ImageTest, ConvertToGrayKeepsOrFlipsTheRowOrder)
{
    // 1 x 3 RGB image with equal channels: the grey weights keep these values.
    Image rgb(1, 3, ECF_RGB8);
    for (int y = 0; y < 3; ++y)
        std::memset(rgb.getData() + y * rgb.getStride(), 40 * (y + 1), 3);
    rgb.setOriginIsUpperLeft(true);
    // 40 -> 10 + 20 + 5 + 5 = 40; 80 -> 80; 120 -> 30 + 60 + 15 + 15 = 120.
    struct Case {
        bool flip;
        // Expected origin after the call. A flip reverses the rows and clears the flag together,
        // so the picture still means the same.
        bool upperLeft;
        std::vector<unsigned char> rows;
    } cases[] = {{false, true, {40, 80, 120}}, {true, false, {120, 80, 40}}};
    for (const Case& c : cases) {
        Image grey;
        grey.convertToGray(rgb, c.flip);
        EXPECT_EQ(grey.getColorFormat(), ECF_GRAY8);
        EXPECT_EQ(grey.getStride(), 1);
        EXPECT_EQ(grey.isOriginUpperLeft(), c.upperLeft);
        EXPECT_EQ(std::vector<unsigned char>(grey.getData(), grey.getData() + 3), c.rows);
    }
    // A lower-left source is never flipped.
    rgb.setOriginIsUpperLeft(false);
    // The flip request is ignored here: row 0 stays first and the origin remains lower left.
    Image grey;
    grey.convertToGray(rgb, true);
    EXPECT_EQ(grey.getData()[0], 40);
    EXPECT_FALSE(grey.isOriginUpperLeft());
}

TEST(ImageTest, ConvertToGrayReplacesTheOldBufferAndMayReadItself)
{
    Image shared(2, 2, ECF_RGBA8);
    shared.fill(80);
    Image other = shared;
    // Source and destination are the same object, so the new grey buffer has to be filled before
    // the old one is released or the format changes.
    shared.convertToGray(shared, false);
    EXPECT_EQ(shared.getColorFormat(), ECF_GRAY8);
    EXPECT_EQ(std::vector<unsigned char>(shared.getData(), shared.getData() + 4),
              (std::vector<unsigned char>{80, 80, 80, 80}));
    // The other holder keeps the colour pixels.
    EXPECT_EQ(other.getColorFormat(), ECF_RGBA8);
    EXPECT_EQ(other.getData()[15], 80);
}

TEST(ImageTest, ConvertToGrayOfFormatsWithoutGreyGivesBlack)
{
    for (ECOLOR_FORMAT format : {ECF_D16, ECF_UV32, ECF_FLIR8}) {
        Image src(3, 2, format);
        // A non-zero source makes sure that the zeros checked below come from the conversion.
        src.fill(200);
        Image grey;
        grey.convertToGray(src, false);
        ASSERT_NE(grey.getData(), nullptr);
        EXPECT_EQ(grey.getWidth(), 3);
        EXPECT_EQ(std::vector<unsigned char>(grey.getData(), grey.getData() + 6), std::vector<unsigned char>(6, 0))
            << format;
    }
}

TEST(ImageTest, ConvertToGrayOfYuvCopiesTheLuma)
{
    Image nv(4, 2, ECF_NV12);
    // Distinct bytes tell luma from chroma, which starts at byte 8. A weighted or shifted read
    // would not reproduce the first 8 bytes.
    fillPattern(nv);
    Image grey;
    grey.convertToGray(nv, false);
    EXPECT_EQ(std::vector<unsigned char>(grey.getData(), grey.getData() + 8),
              std::vector<unsigned char>(nv.getData(), nv.getData() + 8));
}

TEST(ImageTest, CopyToGivesTheOriginAndSkipsMismatchedImages)
{
    Image src(2, 2, ECF_GRAY8);
    src.fill(9);
    src.setOriginIsUpperLeft(true);
    Image dst(2, 2, ECF_GRAY8);
    dst.fill(0);
    src.copyTo(dst);
    EXPECT_EQ(px(dst, 1, 1), 9);
    EXPECT_TRUE(dst.isOriginUpperLeft());
    Image small(1, 2, ECF_GRAY8);
    small.fill(0);
    // copyTo() returns nothing that is checked here, so a size mismatch is seen only by looking at
    // the destination: pixels and origin flag both stay unchanged.
    src.copyTo(small);
    EXPECT_EQ(px(small, 0, 1), 0);
    EXPECT_FALSE(small.isOriginUpperLeft());
}
