/*
 * Checks the basic 8-bit picture operations on small pictures: allocation, absolute difference,
 * scaling, 3 x 3 filtering and text formatting. Expected values are worked out by hand or
 * recomputed from the source pixels. Output buffers are often filled with a marker value first,
 * which shows both what an operation writes and where it must stop. Violated preconditions are run
 * in death tests, whereas a failed pixel allocation only prints an error line and is checked
 * within the process.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "tests/support/VqaSelection.h"
#include "vqa/VqaPicture.h"

using namespace vqa;

namespace {

// Owns one picture whose row step is a multiple of 4. The constructor does not look at the
// outcome, so a test must check Pel itself if the allocation may fail.
struct OwnedPic {
    tPic p{};
    OwnedPic(int32_t dx, int32_t dy) { picAllocAligned4(&p, dx, dy); }
    ~OwnedPic() { picFree(&p); }
    // The row offset is computed in ptrdiff_t, so the product of row and step cannot overflow 32
    // bits on a 64-bit platform.
    uint8_t& at(int32_t x, int32_t y) { return p.Pel[ptrdiff_t(y) * p.S + x]; }
};

}  // namespace

TEST(VqaPicture, AllocationRoundsTheRowStepToFourAndZeroFills)
{
    struct Case {
        int32_t dx, s;
    } cases[] = {{1, 4}, {4, 4}, {5, 8}, {427, 428}, {8192, 8192}};
    for (const Case& c : cases) {
        OwnedPic pic(c.dx, 3);
        ASSERT_NE(nullptr, pic.p.Pel) << c.dx;
        EXPECT_EQ(c.s, pic.p.S) << c.dx;
        EXPECT_EQ(c.dx, pic.p.Dx);
        EXPECT_EQ(3, pic.p.Dy);
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(pic.p.Pel) % 4);
        // Runs over 3 * S bytes and so includes the padding at the end of each row.
        for (int32_t i = 0; i < 3 * c.s; ++i) ASSERT_EQ(0, pic.p.Pel[i]);
    }
}

TEST(VqaPictureDeathTest, AllocationRefusesWidthsOutsideOneTo8192)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    tPic p{};
    EXPECT_VQA_REPORT(picAllocAligned4(&p, 0, 1), "pic:[0-9]+: dx=0 not in \\[1,8192\\]=\\[1,8192\\]");
    EXPECT_VQA_REPORT(picAllocAligned4(&p, 8193, 1), "dx=8193 not in \\[1,8192\\]=\\[1,8192\\]");
}

TEST(VqaPicture, AFailedAllocationIsAnErrorLineAndNoPixels)
{
    tPic p{};
    testing::internal::CaptureStderr();
    // The width 8192 is allowed, so the range check passes and the allocation itself has to fail:
    // 8192 * INT_MAX is close to 2^44 bytes.
    picAllocAligned4(&p, 8192, INT_MAX);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(nullptr, p.Pel);
    EXPECT_NE(std::string::npos, err.find("ERROR: assertion of (pThat->Pel) failed!")) << err;
}

TEST(VqaPicture, AbsDiffSaturatesAndSumsOverTheOutputArea)
{
    OwnedPic a(6, 4), b(6, 4), d(5, 2);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 6; ++x) a.at(x, y) = b.at(x, y) = uint8_t(10 * x + y);
    EXPECT_EQ(0, picAbsDiff(&d.p, &a.p, &b.p, 10));
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 5; ++x) EXPECT_EQ(0, d.at(x, y));
    a.at(1, 0) = uint8_t(b.at(1, 0) + 25);
    a.at(2, 1) = uint8_t(b.at(2, 1) + 26);
    a.at(5, 3) = 200;  // outside the output area
    // The sum takes the differences before scaling and saturation: 25 + 26 = 51. The output holds
    // them times 10, so 25 gives 250 and 26 gives 260, limited to 255. The change at (5,3) lies
    // outside the 5 x 2 output and counts for nothing.
    EXPECT_EQ(51, picAbsDiff(&d.p, &a.p, &b.p, 10));
    EXPECT_EQ(250, d.at(1, 0));
    EXPECT_EQ(255, d.at(2, 1));
}

TEST(VqaPictureDeathTest, AbsDiffRefusesAnOutputLargerThanAnInput)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    OwnedPic a(6, 4), b(5, 4), d(6, 4);
    EXPECT_VQA_REPORT(picAbsDiff(&d.p, &a.p, &b.p, 1), "pThat->Dx>pB->Dx: pThat->Dx=6, pB->Dx=5");
}

TEST(VqaPicture, ScaleRowCopiesAtUnitStepAndBlendsRows)
{
    const uint8_t row0[6] = {10, 20, 30, 40, 50, 60};
    const uint8_t row255[6] = {255, 255, 255, 255, 255, 255};
    const uint8_t zeros[6] = {0, 0, 0, 0, 0, 0};
    uint8_t dst[6];
    std::memset(dst, 7, sizeof(dst));
    // A step of 256 moves exactly one source pixel per output pixel. Only 5 pixels are asked for,
    // so the sixth byte must keep its marker 7.
    scaleRow(dst, 6, row0, row0, 5, 256, 0);
    EXPECT_EQ(std::vector<uint8_t>({10, 20, 30, 40, 50, 7}), std::vector<uint8_t>(dst, dst + 6));
    std::memset(dst, 7, sizeof(dst));
    // A row weight of 128 is half of 256. Halfway between 0 and 255 lies 127.5, which is rounded
    // up to 128.
    scaleRow(dst, 6, zeros, row255, 5, 256, 128);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(128, dst[i]) << i;
}

TEST(VqaPicture, ScalePicAtOneAndAHalfWrites426By320)
{
    OwnedPic src(640, 480), dst(640, 480);
    for (int32_t y = 0; y < 480; ++y)
        for (int32_t x = 0; x < 640; ++x) src.at(x, y) = uint8_t(x * 7 + y * 3 + 1);
    std::memset(dst.p.Pel, 0xEE, size_t(dst.p.S) * 480);
    // 384 / 256 is a step of 1.5 source pixels: 480 / 1.5 = 320 rows, and 640 / 1.5 = 426.67, cut
    // to 426 columns.
    scalePic(&dst.p, &src.p, 384, 384);
    int32_t cols = 0, rows = 0;
    // Keeps the last row that differs from the marker, so a scaled pixel that happens to equal
    // 0xEE further up does not end the count early.
    for (int32_t y = 0; y < 480; ++y)
        if (dst.at(0, y) != 0xEE) rows = y + 1;
    for (int32_t x = 0; x < 640; ++x)
        if (dst.at(x, 0) != 0xEE) cols = x + 1;
    EXPECT_EQ(426, cols);
    EXPECT_EQ(320, rows);
    EXPECT_EQ(0xEE, dst.at(426, 5));
    EXPECT_EQ(0xEE, dst.at(5, 320));
    // Pixel (1, 1) lies at source (1.5, 1.5).
    const int top = (src.at(1, 1) + src.at(2, 1)) * 128, bot = (src.at(1, 2) + src.at(2, 2)) * 128;
    // The rows are blended at 8 extra bits of precision. Two branches keep the shifted difference
    // non-negative, so the blend is always cut towards the upper row's value; only the final step
    // rounds to nearest.
    const int v = top < bot ? top + ((128 * (bot - top)) >> 8) : top - ((128 * (top - bot)) >> 8);
    EXPECT_EQ((v + 128) >> 8, dst.at(1, 1));
}

TEST(VqaPicture, BinomialFilterAveragesInnerPixelsAndZeroesTheRowEnds)
{
    const int8_t k[9] = {1, 2, 1, 2, 4, 2, 1, 2, 1};
    std::vector<uint8_t> c(10, 200), out(10, 9);
    // The weights add up to 16, so a constant 200 comes back unchanged. The two end pixels lack a
    // neighbour and are written as zero over the marker 9.
    filterRow(out.data(), 10, k, c.data(), c.data(), c.data());
    EXPECT_EQ(0, out[0]);
    for (int i = 1; i < 9; ++i) EXPECT_EQ(200, out[i]);
    EXPECT_EQ(0, out[9]);

    // A whole picture: rows 0 and Dy - 1 keep their contents; rounding is down.
    OwnedPic src(5, 4), dst(5, 4);
    std::memset(dst.p.Pel, 77, size_t(dst.p.S) * 4);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 5; ++x) src.at(x, y) = uint8_t(x == 2 && y == 1 ? 255 : 0);
    // The source comes first here, unlike in scalePic, which takes its destination first.
    filter3x3(&src.p, &dst.p, k);
    EXPECT_EQ(77, dst.at(2, 0));
    EXPECT_EQ(77, dst.at(2, 3));
    EXPECT_EQ(63, dst.at(2, 1));  // 255 * 4 / 16, rounded down
    // Beside the bright pixel the weight is 2: 255 * 2 / 16 = 31.9, cut to 31. Diagonally it is 1:
    // 15.9, cut to 15.
    EXPECT_EQ(31, dst.at(1, 1));
    EXPECT_EQ(15, dst.at(1, 2));
    EXPECT_EQ(0, dst.at(0, 1));
}

TEST(VqaPictureDeathTest, FormattingBeyondTheBufferIsAFailedCheck)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string longText(1100, 'x');
    EXPECT_STREQ("a 1", strFormat("a %d", 1));
    EXPECT_VQA_REPORT(strFormat("%s", longText.c_str()),
                      "strmem:[0-9]+: assertion of \\(strlen\\(buffer\\)<sizeof\\(buffer\\)\\) failed!");
}
