/*
 * Tests the image helpers: validation, allocation, views, copying, subsampling and summing. Most
 * tests run a table of cases through one function and compare the return code, then check the
 * output fields or pixels of the successful cases. The tables also pin down which check wins when
 * several apply. Pixel storage comes from Gray and Buffer, or from g_pixel where only the header
 * fields matter.
 */
#include "TrelvoVisionLib/VisionImage.h"

#include "VisionTestUtil.h"

#include <gtest/gtest.h>

using namespace trelvo::vision;
using visiontest::Gray;

namespace {

// Gives headers a non-null data pointer. The header checks and the sum of an empty image do not
// depend on its contents.
uint8_t g_pixel[64];

TEST(VisionImage, BytesPerPixel)
{
    const struct {
        int32_t format;
        int bpp;
    } cases[] = {{0, 3}, {1, 4}, {2, 1}, {3, -1}, {4, -1}, {5, 2}, {6, 2}, {7, 2}, {8, 2},
                 {9, 3}, {10, 4}, {11, 2}, {12, 2}, {13, 4}, {14, -1}, {999, -1}, {-1, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(bytesPerPixel(c.format), c.bpp) << "format " << c.format;
}

TEST(VisionImage, ValidateImage)
{
    // Expected codes are 4 for missing data, 5 for an unknown format, 3 for a broken planar rule
    // and 6 for bad dimensions or stride. Planar images need only stride >= width, so NV12 passes
    // with 4, while RGBA32 needs 4 * 4 = 16. Format 3 has pixel size -1 and passes with stride 0.
    const struct {
        const char* what;
        bool nullData;
        int32_t width, height, stride, format;
        int expected;
    } cases[] = {
        {"null data", true, 4, 4, 16, PF_RGBA32, 4},
        {"zero width", false, 0, 4, 16, PF_RGBA32, 6},
        {"negative height", false, 4, -1, 16, PF_RGBA32, 6},
        {"unknown format wins over stride", false, 4, 4, 1, PF_UNKNOWN, 5},
        {"NV21 odd height", false, 4, 5, 4, PF_NV21, 3},
        {"YV12 odd stride", false, 4, 4, 5, PF_YV12, 3},
        {"NV12 stride equals width", false, 4, 4, 4, PF_NV12, 0},
        {"NV12 odd stride is fine", false, 4, 4, 5, PF_NV12, 0},
        {"planar stride below width", false, 4, 4, 3, PF_NV12, 6},
        {"RGBA stride too small", false, 4, 4, 15, PF_RGBA32, 6},
        {"RGBA stride exact", false, 4, 4, 16, PF_RGBA32, 0},
        {"RGB stride exact", false, 5, 1, 15, PF_RGB24, 0},
        {"format 3 passes any stride", false, 4, 4, 0, 3, 0},
        {"format 13 needs 4 bytes", false, 4, 4, 15, 13, 6},
        {"grey", false, 4, 4, 4, PF_GRAY8, 0},
    };
    for (const auto& c : cases) {
        // The cast lets the table use format numbers that have no PF_ name in it, such as 3 and
        // 13.
        Image im{c.nullData ? nullptr : g_pixel, c.width, c.height, c.stride, static_cast<PixelFormat>(c.format), 0, 0};
        EXPECT_EQ(validateImage(&im), c.expected) << c.what;
    }
    EXPECT_EQ(validateImage(nullptr), 4);
}

TEST(VisionImage, ValidateGreyAndSixteenBit)
{
    // Strides count bytes, not samples: four columns need 4 bytes in ImageU8 but 8 in ImageU16,
    // which is why stride 4 gives 0 and 6.
    const struct {
        bool nullData;
        int32_t width, height, stride;
        int u8, u16;
    } cases[] = {
        {true, 4, 4, 8, 4, 4}, {false, 0, 4, 8, 6, 6}, {false, 4, 0, 8, 6, 6},
        {false, 4, 4, 3, 6, 6}, {false, 4, 4, 4, 0, 6}, {false, 4, 4, 8, 0, 0},
    };
    for (const auto& c : cases) {
        ImageU8 a{c.nullData ? nullptr : g_pixel, c.width, c.height, c.stride};
        ImageU16 b{c.nullData ? nullptr : reinterpret_cast<uint16_t*>(g_pixel), c.width, c.height, c.stride};
        EXPECT_EQ(validateImageU8(&a), c.u8) << c.width << "x" << c.height << " stride " << c.stride;
        EXPECT_EQ(validateImageU16(&b), c.u16) << c.width << "x" << c.height << " stride " << c.stride;
    }
    EXPECT_EQ(validateImageU8(nullptr), 4);
    EXPECT_EQ(validateImageU16(nullptr), 4);
    EXPECT_EQ(ImageU8::format, 2);
    EXPECT_EQ(ImageU16::format, 11);
}

TEST(VisionImage, CreateImageStridesAndFailures)
{
    // Strides are rounded up to a multiple of 16: 641 * 4 = 2564 becomes 2576, and 3 * 3 = 9
    // becomes 16. rows counts the stride-long rows in the allocation, so planar images have height
    // * 3 / 2, as in 480 giving 720.
    const struct {
        int32_t width, height, format;
        int expected;
        int32_t stride;
        size_t rows;
    } cases[] = {
        {641, 480, PF_RGBA32, 0, 2576, 480},
        {640, 480, PF_NV12, 0, 1280, 720},  // planar rows use the two-byte size too
        {7, 4, PF_YV12, 0, 16, 6},
        {3, 3, PF_RGB24, 0, 16, 3},
        {1, 1, PF_GRAY8, 0, 16, 1},
        {640, 481, PF_NV12, 2, 0, 0},  // odd planar height fails validation
        {4, 4, 3, 2, 0, 0},            // unknown pixel size
        {4, 4, PF_UNKNOWN, 2, 0, 0},
        {0, 4, PF_GRAY8, 2, 0, 0},
        {4, -4, PF_GRAY8, 2, 0, 0},
        {0x7fffffff, 1, PF_RGBA32, 2, 0, 0},  // row size does not fit
    };
    for (const auto& c : cases) {
        Image im{};
        EXPECT_EQ(createImage(&im, c.width, c.height, c.format, 11, 22), c.expected) << c.width << "x" << c.height;
        if (c.expected == 0) {
            ASSERT_NE(im.data, nullptr);
            EXPECT_EQ(im.stride, c.stride);
            EXPECT_EQ(im.width, c.width);
            EXPECT_EQ(im.height, c.height);
            EXPECT_EQ(im.format, c.format);
            // The last two arguments arrive crossed over: the fifth (11) lands in aux2 and the
            // sixth (22) in aux1.
            EXPECT_EQ(im.aux1, 22);
            EXPECT_EQ(im.aux2, 11);
            // The whole buffer is writable (the sanitizer checks the size).
            im.data[static_cast<size_t>(c.stride) * c.rows - 1] = 1;
            freeImage(&im);
            EXPECT_EQ(im.data, nullptr);
        } else {
            EXPECT_EQ(im.data, nullptr);
        }
    }
    EXPECT_EQ(createImage(nullptr, 4, 4, PF_GRAY8, 0, 0), 2);
    freeImage(nullptr);
}

TEST(VisionImage, Buffers)
{
    void* p = nullptr;
    ASSERT_EQ(allocBuffer(&p, 1000), 0);
    ASSERT_NE(p, nullptr);
    // Writing the last byte shows that the full 1000 bytes are usable.
    static_cast<uint8_t*>(p)[999] = 7;
    freeBuffer(&p);
    EXPECT_EQ(p, nullptr);
    freeBuffer(&p);  // releasing nothing is harmless
    EXPECT_EQ(allocBuffer(nullptr, 10), 1);
#if !defined(__SANITIZE_ADDRESS__)  // the sanitizer's allocator aborts instead of failing
    // Half the address range cannot be allocated, so this must report 1 and leave the pointer
    // null.
    EXPECT_EQ(allocBuffer(&p, static_cast<size_t>(-1) / 2), 1);
    EXPECT_EQ(p, nullptr);
#endif
}

TEST(VisionImage, MakeImageView)
{
    Gray src(10, 8, 12);
    // The right and bottom edges are exclusive for the view's size, yet must not exceed width - 1
    // and height - 1. In a 10 x 8 image the largest view is therefore 9 x 7, and x1 = 10 gives 6.
    // Code 1 marks an empty or inverted rectangle that lies inside the image.
    const struct {
        Rect rect;
        int expected;
    } cases[] = {
        {{2, 3, 7, 6}, 0}, {{0, 0, 9, 7}, 0}, {{0, 0, 10, 7}, 6}, {{0, 0, 9, 8}, 6}, {{-1, 0, 5, 5}, 6},
        {{3, 3, 3, 5}, 1}, {{3, 5, 6, 5}, 1}, {{6, 2, 3, 5}, 1},
    };
    for (const auto& c : cases) {
        ImageU8 view{nullptr, -1, -1, -1};
        EXPECT_EQ(makeImageView(&view, &src.image, &c.rect), c.expected)
            << c.rect.x0 << "," << c.rect.y0 << "," << c.rect.x1 << "," << c.rect.y1;
        if (c.expected == 0) {
            // A view shares the source's pixels and keeps its stride of 12, so it must not outlive
            // the source.
            EXPECT_EQ(view.data, &src.at(c.rect.x0, c.rect.y0));
            EXPECT_EQ(view.width, c.rect.x1 - c.rect.x0);
            EXPECT_EQ(view.height, c.rect.y1 - c.rect.y0);
            EXPECT_EQ(view.stride, 12);
        }
    }
    ImageU8 view{};
    EXPECT_EQ(makeImageView(&view, &src.image, nullptr), 4);
    ImageU8 bad{nullptr, 10, 8, 12};
    const Rect r{0, 0, 1, 1};
    EXPECT_EQ(makeImageView(&view, &bad, &r), 4);
}

TEST(VisionImage, CopyAndExtractUseEachStride)
{
    Gray src(9, 7, 13);
    src.randomise(1);
    Gray dst(9, 7, 11, 0xEE);
    copyImage(&dst.image, &src.image);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 11; ++x) {
            // Padding is compared for rows 0 to 5 only; beyond column 8 of the last row nothing is
            // read.
            if (x < 9) {
                EXPECT_EQ(dst.at(x, y), src.at(x, y));
            } else if (y < 6) {
                EXPECT_EQ(dst.at(x, y), 0xEE) << "padding touched";
            }
        }
    Gray block(4, 3, 6, 0xEE);
    // The block size comes from the destination. Starting at (5, 4), 4 x 3 pixels reach column 8
    // and row 6, the very last ones, which a view could not include.
    extractSubImage(&block.image, &src.image, 5, 4);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(block.at(x, y), src.at(5 + x, 4 + y));
}

TEST(VisionImage, SubsampleImage)
{
    visiontest::Buffer src(640, 480, PF_GRAY8, 640);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            src.row(y)[x] = static_cast<uint8_t>(x * 7 + y * 13);
    // In these cases a dimension is filled completely when its size times step equals the source
    // size; otherwise it stops at source / step - 1 or at the destination's own size. So 321 at
    // step 2 yields 319 columns and 213 at step 3 yields 212, while 100 stays 100.
    const struct {
        int32_t dw, dh, step;
        bool bottomUp;
        int expected;
        int32_t cols, rows;
    } cases[] = {
        {320, 240, 2, false, 0, 320, 240},
        {321, 240, 2, false, 0, 319, 240},
        {320, 241, 2, false, 0, 320, 239},
        {320, 240, 2, true, 0, 320, 240},
        {213, 160, 3, true, 0, 212, 160},
        {640, 480, 1, false, 0, 640, 480},
        {100, 50, 2, false, 0, 100, 50},  // never past the destination
        {320, 240, 0, false, 2, 0, 0},
        {320, 240, -1, false, 2, 0, 0},
    };
    for (const auto& c : cases) {
        visiontest::Buffer dst(c.dw, c.dh, PF_GRAY8, c.dw, 0xEE);
        ASSERT_EQ(subsampleImage(&dst.image, &src.image, c.step, c.bottomUp), c.expected) << c.dw << "x" << c.dh;
        if (c.expected != 0)
            continue;
        for (int r = 0; r < c.dh; ++r)
            for (int col = 0; col < c.dw; ++col) {
                const uint8_t got = dst.row(r)[col];
                if (r < c.rows && col < c.cols) {
                    // Bottom-up starts at the last row of the sampled area, not at the last
                    // multiple of step. With 240 rows and step 2, output row 0 reads source row
                    // 479 and row 239 reads row 1.
                    const int sr = c.bottomUp ? c.rows * c.step - 1 - r * c.step : r * c.step;
                    ASSERT_EQ(got, src.row(sr)[col * c.step]) << col << "," << r;
                } else {
                    ASSERT_EQ(got, 0xEE) << "unexpected write at " << col << "," << r;
                }
            }
    }
    Image bad{nullptr, 4, 4, 4, PF_GRAY8, 0, 0};
    visiontest::Buffer dst(4, 4, PF_GRAY8, 4);
    EXPECT_EQ(subsampleImage(&dst.image, &bad, 1, false), 4);
    EXPECT_EQ(subsampleImage(&bad, &src.image, 1, false), 4);
}

TEST(VisionImage, ImageSum)
{
    Gray white(4, 3, 7, 255);
    white.bytes.assign(white.bytes.size(), 255);
    // Only the first two rows get marked padding. Counting it would add 6 to the expected 4 * 3 *
    // 255 = 3060.
    for (int y = 0; y < 2; ++y)
        for (int x = 4; x < 7; ++x)
            white.at(x, y) = 1;  // padding is not counted
    uint32_t sum = 0;
    EXPECT_EQ(imageSum(&sum, &white.image), 0);
    EXPECT_EQ(sum, 3060u);
    ImageU8 empty{g_pixel, 4, 0, 4};
    sum = 99;
    // An empty image is accepted here, although validateImageU8 rejects height 0 with 6. The
    // preset 99 proves that the sum is written and not just left alone.
    EXPECT_EQ(imageSum(&sum, &empty), 0);
    EXPECT_EQ(sum, 0u);
    // Wraps at 32 bits: 255 * 4096 * 4200 > 2^32.
    std::vector<uint8_t> big(4096 * 4200, 255);
    ImageU8 bigImage{big.data(), 4096, 4200, 4096};
    EXPECT_EQ(imageSum(&sum, &bigImage), 0);
    // The true total 4386816000 exceeds 2^32 by 91848704, which is the value expected after
    // wrapping. The ull suffix keeps the multiplication from overflowing int.
    EXPECT_EQ(sum, static_cast<uint32_t>(255ull * 4096 * 4200));
}

}  // namespace
