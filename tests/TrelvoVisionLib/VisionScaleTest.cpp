/*
 * Checks the 8-bit and 16-bit scalers and the two pyramid functions against slow per-pixel
 * reference functions and hand-computed pixels. A test fills a Gray, which owns its pixels and
 * lends them out through its image member, scales it and compares the destination with a reference
 * read from the same source. Tests that cover the vector paths run with CPU extensions allowed and
 * then refused, and allow them again at the end. Return codes are compared as plain numbers: for
 * scaleImage, 0 is success, 1 an unknown method, 2 a size, scale or scratch buffer that does not
 * fit, and 4 missing pixels.
 */
#include "TrelvoVisionLib/VisionCpu.h"
#include "TrelvoVisionLib/VisionScale.h"

#include "VisionTestUtil.h"

#include <gtest/gtest.h>

#include <vector>

using namespace trelvo::vision;
using visiontest::Gray;

namespace {

// Straightforward forms of the methods, used to check the vector paths.
uint8_t twoThirdsRef(const Gray& s, int x, int y)
{
    // A 3 x 3 source block becomes 2 x 2 outputs: c and r pick the block, the parity of x and y
    // the pixel in it. Even positions keep the block's first column or row, odd ones average the
    // other two. For example x = 5, y = 2 gives c = 2, r = 1 and averages source pixels (7, 3) and
    // (8, 3).
    const int c = x / 2, r = y / 2;
    auto S = [&](int dx, int dy) { return static_cast<int>(s.at(3 * c + dx, 3 * r + dy)); };
    if (!(x & 1) && !(y & 1))
        return static_cast<uint8_t>(S(0, 0));
    if ((x & 1) && !(y & 1))
        return static_cast<uint8_t>((S(1, 0) + S(2, 0)) >> 1);
    if (!(x & 1))
        return static_cast<uint8_t>((S(0, 1) + S(0, 2)) >> 1);
    // All four pixels are summed before the one shift, so the fraction is dropped once. Averaging
    // in two steps can come out lower: 1, 0, 1, 2 gives 4 >> 2 = 1, but 0 and 1 from the pairs
    // average to 0.
    return static_cast<uint8_t>((S(1, 1) + S(2, 1) + S(1, 2) + S(2, 2)) >> 2);
}

Gray blurRef(const Gray& s)
{
    const int w = s.image.width, h = s.image.height;
    Gray out(w, h);
    // A one-pixel-wide (or high) image mirrors onto its only column (row).
    auto mx = [&](int x) { return x < 0 ? (w > 1 ? 1 : 0) : (x >= w ? (w > 1 ? w - 2 : 0) : x); };
    // Mirroring skips the edge itself: with h = 5, row -1 reads row 1 and row 5 reads row 3.
    auto my = [&](int y) { return y < 0 ? (h > 1 ? 1 : 0) : (y >= h ? (h > 1 ? h - 2 : 0) : y); };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int sum = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    sum += s.at(mx(x + dx), my(y + dy));
            // The sum reaches at most 9 x 255 = 2295, and the division truncates, so a sum of 17
            // gives 1.
            out.at(x, y) = static_cast<uint8_t>(sum / 9);
        }
    return out;
}

uint8_t box2Ref(const Gray& s, int x, int y)
{
    // n and m count the full pairs of columns and rows; positions at or past them use the last
    // source column or row. With w = 5, n is 2: x = 0 and 1 average columns 0-1 and 2-3, while x =
    // 2 and beyond read column 4 alone.
    const int w = s.image.width, h = s.image.height, n = w / 2, m = h / 2;
    if (x < n && y < m)
        return static_cast<uint8_t>(
            (s.at(2 * x, 2 * y) + s.at(2 * x + 1, 2 * y) + s.at(2 * x, 2 * y + 1) + s.at(2 * x + 1, 2 * y + 1)) >> 2);
    // Past the last column pair the two rows are still averaged. With an even width this is not
    // the same as repeating the last output pixel, because the left column of the last pair is
    // left out.
    if (y < m)
        return static_cast<uint8_t>((s.at(w - 1, 2 * y) + s.at(w - 1, 2 * y + 1)) >> 1);
    if (x < n)
        return static_cast<uint8_t>((s.at(2 * x, h - 1) + s.at(2 * x + 1, h - 1)) >> 1);
    return s.at(w - 1, h - 1);
}

uint8_t decimateRef(const Gray& s, int x, int y)
{
    const int w = s.image.width, h = s.image.height;
    // Keeps the even source positions and then falls back to the last pixel: w = 5 gives columns
    // 0, 2, 4, while w = 4 gives 0, 2 and, for a third destination pixel, 3.
    return s.at(x < w / 2 ? 2 * x : w - 1, y < h / 2 ? 2 * y : h - 1);
}

TEST(VisionScale, SizeCheckAndMethods)
{
    Gray src(640, 480);
    // Two source planes are enough for the hungriest method, so a 2 in this table comes from a
    // size or a scale, not from the scratch buffer.
    std::vector<uint8_t> scratch(2 * 640 * 480);
    const struct {
        int32_t dw, dh;
        float scale;
        int32_t method;
        int expected;
    } cases[] = {
        {319, 240, 2.0f, SM_NEAREST, 2},      {319, 240, 2.0f, SM_DECIMATE, 2},  {319, 240, 2.0f, SM_BOX2, 2},
        {319, 240, 2.0f, SM_BLUR_DECIMATE, 2}, {320, 239, 2.0f, SM_BOX2, 2},      {426, 320, 1.5f, SM_TWO_THIRDS, 2},
        {427, 320, 1.5f, SM_TWO_THIRDS, 0},   {320, 240, 2.0f, SM_BOX2, 0},      {320, 240, 2.0f, 6, 1},
        {320, 240, 2.0f, -1, 1},              {320, 240, 0.0f, SM_NEAREST, 2},   {700, 700, -1.0f, SM_NEAREST, 2},
    };
    // The needed size is the source size divided by the scale plus 0.5, cut to an integer: 640 /
    // 1.5 + 0.5 = 427.17, so 427 is accepted and 426 is one column short. A scale of zero or below
    // gives 2 even for a 700 x 700 destination.
    for (const auto& c : cases) {
        Gray dst(c.dw, c.dh);
        EXPECT_EQ(scaleImage(&dst.image, &src.image, c.scale, c.method, scratch.data(), scratch.size()), c.expected)
            << c.dw << "x" << c.dh << " method " << c.method;
    }
    Gray dst(320, 240);
    // The sizes are sound and just the pixel pointer is null, so that is what gives the 4, first
    // for the source and then for the destination.
    ImageU8 none{nullptr, 640, 480, 640};
    EXPECT_EQ(scaleImage(&dst.image, &none, 2.0f, SM_BOX2, nullptr, 0), 4);
    EXPECT_EQ(scaleImage(&none, &src.image, 2.0f, SM_BOX2, nullptr, 0), 4);
}

TEST(VisionScale, BlurScratchSizes)
{
    Gray src(64, 48, 70);
    // Scratch is counted in source strides, not widths: a plane is 70 x 48 = 3360 bytes, where 64
    // x 48 would be 3072. The two-thirds blur needs two planes, 6720 bytes, the decimating blur
    // one, and a single byte less is refused.
    const size_t plane = 70 * 48;
    const struct {
        int32_t method;
        size_t size;
        bool null;
        int expected;
    } cases[] = {
        {SM_BLUR_TWO_THIRDS, plane, false, 2}, {SM_BLUR_TWO_THIRDS, 2 * plane - 1, false, 2},
        {SM_BLUR_TWO_THIRDS, 2 * plane, false, 0}, {SM_BLUR_TWO_THIRDS, 2 * plane, true, 2},
        {SM_BLUR_DECIMATE, plane - 1, false, 2}, {SM_BLUR_DECIMATE, plane, false, 0},
        {SM_BLUR_DECIMATE, plane, true, 2},
    };
    for (const auto& c : cases) {
        // The vector holds exactly c.size bytes, so the address sanitizer would see an accepted
        // call use more than it was offered.
        std::vector<uint8_t> scratch(c.size);
        // At 2.0 the 64 x 48 source needs 32 x 24, at 1.5 it needs 43 x 32. The destinations fit,
        // which leaves the scratch buffer to decide the result.
        Gray dst(c.method == SM_BLUR_DECIMATE ? 32 : 43, c.method == SM_BLUR_DECIMATE ? 24 : 32);
        // A null scratch buffer of sufficient stated size gives 2, not the 4 used for null pixels.
        EXPECT_EQ(scaleImage(&dst.image, &src.image, c.method == SM_BLUR_DECIMATE ? 2.0f : 1.5f, c.method,
                             c.null ? nullptr : scratch.data(), c.size),
                  c.expected)
            << c.method << " " << c.size;
    }
}

TEST(VisionScale, BoxBlurMirrorsWithoutRepeatingTheEdge)
{
    // With a single pixel of 90, a blurred value is 10 times the number of times its 3 x 3 window
    // reads that pixel.
    Gray src(6, 5);
    src.at(1, 0) = 90;
    // The two-thirds method leaves the blurred picture in its scratch buffer;
    // the decimating one computes only the pixels it keeps.
    std::vector<uint8_t> scratch(2 * 6 * 5);
    Gray third(4, 3);
    ASSERT_EQ(scaleImage(&third.image, &src.image, 1.5f, SM_BLUR_TWO_THIRDS, scratch.data(), scratch.size()), 0);
    Gray dst(3, 3);
    ASSERT_EQ(scaleImage(&dst.image, &src.image, 2.0f, SM_BLUR_DECIMATE, scratch.data(), 6 * 5), 0);
    // Blurred rows lie one source stride, 6 bytes, apart. The buffer is read after both calls, so
    // the checked pixels must also survive the decimating call, which was given the same buffer.
    auto blurred = [&](int x, int y) { return scratch[y * 6 + x]; };
    EXPECT_EQ(blurred(0, 0), 20);  // column -1 reads column 1, row -1 reads row 1
    EXPECT_EQ(blurred(1, 1), 10);
    // The window reads rows 1, 0, 1, so the 90 counts once. Repeating the top row would count it
    // twice and give 20; this value tells mirroring from edge repetition.
    EXPECT_EQ(blurred(1, 0), 10);
    EXPECT_EQ(blurred(2, 0), 10);
    EXPECT_EQ(blurred(3, 0), 0);
    EXPECT_EQ(blurred(0, 2), 0);
    EXPECT_EQ(dst.at(0, 0), 20);  // decimation of the blurred image
    // Destination column 1 takes blurred column 2, whose window still reaches source column 1.
    EXPECT_EQ(dst.at(1, 0), 10);
}

TEST(VisionScale, BlurredMethodsMatchReference)
{
    for (bool extensions : {true, false}) {
        // Both passes are held to the same reference, so the plain and the vector code must agree
        // to the last bit.
        allowCpuExtensions(extensions);
        for (int w : {1, 2, 3, 5, 16, 17, 31, 40, 64, 77}) {
            for (int h : {1, 2, 3, 7}) {
                // randomise also fills the three padding bytes between rows, so a blur that takes
                // padding for pixels gets noise in its sums.
                Gray src(w, h, w + 3);
                src.randomise(static_cast<uint32_t>(w * 10 + h));
                const Gray ref = blurRef(src);
                std::vector<uint8_t> scratch(2 * static_cast<size_t>(w + 3) * h);
                // The same rounding as in the size check: w = 5 gives 3.83, so 3, and w = 1 gives
                // 1.17, so the destination is never empty.
                const int dw = static_cast<int>(w / 1.5f + 0.5), dh = static_cast<int>(h / 1.5f + 0.5);
                Gray small(dw, dh);
                ASSERT_EQ(scaleImage(&small.image, &src.image, 1.5f, SM_BLUR_TWO_THIRDS, scratch.data(), scratch.size()), 0);
                // The first plane of the scratch buffer must hold the finished blurred picture at
                // the source stride. Checking it before the scaled result tells a blur error from
                // a scaling error.
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                        ASSERT_EQ(scratch[y * (w + 3) + x], ref.at(x, y)) << w << "x" << h << " at " << x << "," << y;
                for (int y = 0; y < dh; ++y)
                    for (int x = 0; x < dw; ++x)
                        ASSERT_EQ(small.at(x, y), twoThirdsRef(ref, x, y)) << w << "x" << h << " at " << x << "," << y;
            }
        }
    }
    // Restores the setting for tests that run later in the same process.
    allowCpuExtensions(true);
}

// The one-pass blur and decimation against the blurred picture decimated:
// every width class of the vector loop, odd sizes, padded strides and
// destinations larger than half the source.
TEST(VisionScale, BlurDecimateEqualsBlurThenDecimate)
{
    for (bool extensions : {true, false}) {
        allowCpuExtensions(extensions);
        for (int w : {1, 2, 3, 5, 16, 17, 31, 32, 33, 40, 63, 64, 65, 77, 96, 129}) {
            for (int h : {1, 2, 3, 7, 8}) {
                Gray src(w, h, w + 5);
                src.randomise(static_cast<uint32_t>(w * 100 + h));
                const Gray ref = blurRef(src);
                std::vector<uint8_t> scratch(static_cast<size_t>(w + 5) * h);
                const int dw = static_cast<int>(w / 2.0f + 0.5), dh = static_cast<int>(h / 2.0f + 0.5);
                // With w = 16, dw is 8; an extra of 2 adds columns 8 and 9, which both repeat
                // blurred column 15.
                for (int extra : {0, 2}) {
                    // The 0xEE fill keeps a pixel the call leaves unwritten from passing as a
                    // black one.
                    Gray small(dw + extra, dh + extra, dw + extra + 3, 0xEE);
                    ASSERT_EQ(scaleImage(&small.image, &src.image, 2.0f, SM_BLUR_DECIMATE, scratch.data(),
                                         scratch.size()),
                              0);
                    for (int y = 0; y < dh + extra; ++y)
                        for (int x = 0; x < dw + extra; ++x)
                            ASSERT_EQ(small.at(x, y), decimateRef(ref, x, y))
                                << w << "x" << h << " +" << extra << " at " << x << "," << y;
                }
            }
        }
    }
    allowCpuExtensions(true);
}

TEST(VisionScale, TwoThirds)
{
    for (bool extensions : {true, false}) {
        allowCpuExtensions(extensions);
        Gray src(640, 480);
        src.randomise(3);
        Gray dst(427, 320, 430);
        // This method works without a scratch buffer, so null and 0 are accepted.
        ASSERT_EQ(scaleImage(&dst.image, &src.image, 1.5f, SM_TWO_THIRDS, nullptr, 0), 0);
        // 640 is 3 x 213 + 1, so block 213 has just its first column, 639, and output column 426
        // copies it.
        EXPECT_EQ(dst.at(426, 0), src.at(639, 0));
        EXPECT_EQ(dst.at(1, 0), (src.at(1, 0) + src.at(2, 0)) >> 1);
        for (int y = 0; y < 320; ++y)
            for (int x = 0; x < 427; ++x)
                ASSERT_EQ(dst.at(x, y), twoThirdsRef(src, x, y)) << x << "," << y;
        // Every width class of the vector loop and its tail.
        for (int w = 1; w <= 80; ++w) {
            // Four rows give 4 / 1.5 + 0.5 = 3.17, so three output rows: a kept row, an averaged
            // one, and the first row of an incomplete block.
            Gray s(w, 4);
            s.randomise(static_cast<uint32_t>(w));
            // For w = 5 this is 3, not 4: a fourth output column would average source columns 4
            // and 5, and column 5 does not exist.
            const int dw = static_cast<int>(w / 1.5f + 0.5);
            Gray d(dw, 3);
            ASSERT_EQ(scaleImage(&d.image, &s.image, 1.5f, SM_TWO_THIRDS, nullptr, 0), 0);
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < dw; ++x)
                    ASSERT_EQ(d.at(x, y), twoThirdsRef(s, x, y)) << "w " << w << " at " << x << "," << y;
        }
    }
    allowCpuExtensions(true);
}

TEST(VisionScale, TwoThirdsIntoLargerDestinationStaysInside)
{
    // 9 x 6 scales to 6 x 4; a 9 x 7 destination repeats the last column and row.
    Gray src(9, 6);
    src.randomise(9);
    Gray dst(9, 7);
    ASSERT_EQ(scaleImage(&dst.image, &src.image, 1.5f, SM_TWO_THIRDS, nullptr, 0), 0);
    // The reference has no bounds handling of its own, so its position is clamped to 6 x 4 here; x
    // = 6 would ask for source column 9 of a 9-wide image.
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x)
            EXPECT_EQ(dst.at(x, y), twoThirdsRef(src, x < 6 ? x : 5, y < 4 ? y : 3)) << x << "," << y;
}

TEST(VisionScale, Box2EdgesOn641x481)
{
    // Both sizes are odd, so the last column, the last row and the corner take their own branches.
    // The destination follows from 641 / 2 + 0.5 = 321 and 481 / 2 + 0.5 = 241.
    Gray src(641, 481);
    src.randomise(7);
    Gray dst(321, 241);
    ASSERT_EQ(scaleImage(&dst.image, &src.image, 2.0f, SM_BOX2, nullptr, 0), 0);
    EXPECT_EQ(dst.at(0, 0), (src.at(0, 0) + src.at(1, 0) + src.at(0, 1) + src.at(1, 1)) >> 2);
    // The 320 full pairs cover columns 0 to 639; column 640 has no partner and is averaged over
    // rows 10 and 11 alone.
    EXPECT_EQ(dst.at(320, 5), (src.at(640, 10) + src.at(640, 11)) >> 1);
    EXPECT_EQ(dst.at(7, 240), (src.at(14, 480) + src.at(15, 480)) >> 1);
    EXPECT_EQ(dst.at(320, 240), src.at(640, 480));
    for (int y = 0; y < 241; ++y)
        for (int x = 0; x < 321; ++x)
            ASSERT_EQ(dst.at(x, y), box2Ref(src, x, y)) << x << "," << y;
}

TEST(VisionScale, Box2AndDecimateMatchReference)
{
    for (int w : {1, 2, 3, 31, 32, 33, 34, 63, 64, 65, 100}) {
        // h = 1 has no full pair of rows, so the box method can average across columns only.
        for (int h : {1, 2, 5}) {
            Gray src(w, h, w + 5);
            src.randomise(static_cast<uint32_t>(w + 1000 * h));
            // One column and row larger than needed: edge fill.
            const int dw = static_cast<int>(w / 2.0f + 0.5) + 1, dh = static_cast<int>(h / 2.0f + 0.5) + 1;
            // For w = 64, dw is 33; column 32 lies past the last pair and reads source column 63.
            Gray box(dw, dh), dec(dw, dh);
            ASSERT_EQ(scaleImage(&box.image, &src.image, 2.0f, SM_BOX2, nullptr, 0), 0);
            ASSERT_EQ(scaleImage(&dec.image, &src.image, 2.0f, SM_DECIMATE, nullptr, 0), 0);
            for (int y = 0; y < dh; ++y)
                for (int x = 0; x < dw; ++x) {
                    ASSERT_EQ(box.at(x, y), box2Ref(src, x, y)) << w << "x" << h << " at " << x << "," << y;
                    ASSERT_EQ(dec.at(x, y), decimateRef(src, x, y)) << w << "x" << h << " at " << x << "," << y;
                }
        }
    }
}

TEST(VisionScale, Nearest)
{
    Gray src(100, 100);
    // Values above 255 wrap in the cast, for example 97 + 2 x 97 = 291 becomes 35. The checks read
    // the wrapped source, so both sides agree.
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            src.at(x, y) = static_cast<uint8_t>(x + 2 * y);
    Gray dst(40, 40);
    ASSERT_EQ(scaleImage(&dst.image, &src.image, 2.5f, SM_NEAREST, nullptr, 0), 0);
    // The source index is the destination index times the scale, cut to an integer: 1 x 2.5 gives
    // 2 and 39 x 2.5 = 97.5 gives 97.
    EXPECT_EQ(dst.at(1, 1), src.at(2, 2));
    EXPECT_EQ(dst.at(39, 39), src.at(97, 97));

    Gray five(5, 5);
    // The tens digit is the row and the ones digit the column, so swapped axes show in the value:
    // 42 is row 4, column 2.
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            five.at(x, y) = static_cast<uint8_t>(10 * y + x);
    Gray three(3, 3);
    ASSERT_EQ(scaleImage(&three.image, &five.image, 2.0f, SM_NEAREST, nullptr, 0), 0);
    const uint8_t expected[3][3] = {{0, 2, 4}, {20, 22, 24}, {40, 42, 44}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(three.at(x, y), expected[y][x]) << x << "," << y;
}

TEST(VisionScale, SixteenBit)
{
    std::vector<uint16_t> s(5 * 3), d(3 * 2, 0xEEEE);
    for (int i = 0; i < 15; ++i)
        s[i] = static_cast<uint16_t>(60000 + i * 100);
    // Strides are in bytes: five 16-bit pixels take 10, three take 6.
    ImageU16 src{s.data(), 5, 3, 10};
    ImageU16 dst{d.data(), 3, 2, 6};
    // The 16-bit scaler refuses decimation with 1 and must leave the destination as it was filled.
    EXPECT_EQ(scaleImageU16(&dst, &src, 2.0f, SM_DECIMATE), 1);
    EXPECT_EQ(d[0], 0xEEEE);
    ASSERT_EQ(scaleImageU16(&dst, &src, 2.0f, SM_BOX2), 0);
    auto S = [&](int x, int y) { return static_cast<uint32_t>(s[y * 5 + x]); };
    // 60000 + 60100 + 60500 + 60600 = 241200, a quarter of which is 60300. In 16 bits the sum
    // would wrap to 44592 and give 11148.
    EXPECT_EQ(d[0], (S(0, 0) + S(1, 0) + S(0, 1) + S(1, 1)) >> 2);  // no 16-bit overflow
    EXPECT_EQ(d[1], (S(2, 0) + S(3, 0) + S(2, 1) + S(3, 1)) >> 2);
    EXPECT_EQ(d[2], (S(4, 0) + S(4, 1)) >> 1);
    EXPECT_EQ(d[3], (S(0, 2) + S(1, 2)) >> 1);
    EXPECT_EQ(d[5], S(4, 2));
    // Two columns where 5 / 2 + 0.5 = 3 are needed. The stride still fits three, so the width is
    // what is refused.
    ImageU16 tooSmall{d.data(), 2, 2, 6};
    EXPECT_EQ(scaleImageU16(&tooSmall, &src, 2.0f, SM_BOX2), 2);
}

TEST(VisionPyramid, Validate)
{
    std::vector<uint8_t> pixels(640 * 480);
    // The levels share one buffer sized for the largest of them, since no picture is compared
    // here.
    auto level = [&](int w, int h) { return ImageU8{pixels.data(), w, h, w}; };
    const struct {
        const char* what;
        std::vector<std::pair<int, int>> sizes;
        float scale;
        int32_t method;
        int expected;
    } cases[] = {
        {"factor 2", {{640, 480}, {320, 240}, {160, 120}, {80, 60}}, 2.0f, SM_DECIMATE, 0},
        {"factor 1.5", {{640, 480}, {427, 320}, {285, 213}, {190, 142}}, 1.5f, SM_TWO_THIRDS, 0},
        {"factor 1.5 blurred", {{640, 480}, {427, 320}}, 1.5f, SM_BLUR_TWO_THIRDS, 0},
        {"level too small", {{640, 480}, {426, 320}}, 1.5f, SM_TWO_THIRDS, 3},
        {"box method", {{640, 480}, {320, 240}}, 2.0f, SM_BOX2, 6},
        {"method 1 with 2.0", {{640, 480}, {320, 240}}, 2.0f, SM_TWO_THIRDS, 6},
        {"method 2 with 1.5", {{640, 480}, {427, 320}}, 1.5f, SM_DECIMATE, 6},
        {"nearest, any factor", {{640, 480}, {214, 160}}, 3.0f, SM_NEAREST, 0},
        {"nearest zero", {{640, 480}}, 0.0f, SM_NEAREST, 6},
        {"too many levels", {{16, 16}, {8, 8}, {4, 4}, {2, 2}, {1, 1}}, 2.0f, SM_DECIMATE, 3},
        {"four levels on 16", {{16, 16}, {8, 8}, {4, 4}, {2, 2}}, 2.0f, SM_DECIMATE, 0},
        {"no levels", {}, 2.0f, SM_DECIMATE, 6},
    };
    // The 1.5 sizes follow from the level above, rounded at each step: 427 / 1.5 + 0.5 = 285.17
    // gives 285, whereas 640 / 2.25 + 0.5 would give 284. A level may be larger than needed, as
    // 214 is for 640 / 3 + 0.5 = 213.83. Halving 16 x 16 passes with four levels and fails with
    // five, although the fifth size is an exact half.
    for (const auto& c : cases) {
        std::vector<ImageU8> levels;
        for (const auto& s : c.sizes)
            levels.push_back(level(s.first, s.second));
        // With no sizes the level pointer may be null too, yet 6 is expected, so the zero count
        // has to win over the null pointer.
        Pyramid p{levels.data(), static_cast<int32_t>(levels.size()), c.scale, c.method};
        EXPECT_EQ(validatePyramid(&p), c.expected) << c.what;
    }
    EXPECT_EQ(validatePyramid(nullptr), 4);
    // Level 0 is complete and level 1 has no pixels, so the pointers of lower levels are checked
    // as well.
    std::vector<ImageU8> bad{level(64, 64), ImageU8{nullptr, 32, 32, 32}};
    Pyramid p{bad.data(), 2, 2.0f, SM_DECIMATE};
    EXPECT_EQ(validatePyramid(&p), 4);
    Pyramid noLevels{nullptr, 3, 2.0f, SM_DECIMATE};
    EXPECT_EQ(validatePyramid(&noLevels), 4);
}

TEST(VisionPyramid, BuildLevelsFromTheLevelAbove)
{
    const struct {
        float scale;
        int32_t method;
        std::vector<std::pair<int, int>> sizes;
    } cases[] = {
        {2.0f, SM_DECIMATE, {{640, 480}, {320, 240}, {160, 120}, {80, 60}}},
        {2.0f, SM_BLUR_DECIMATE, {{640, 480}, {320, 240}, {160, 120}, {80, 60}}},
        {1.5f, SM_TWO_THIRDS, {{640, 480}, {427, 320}, {285, 213}, {190, 142}}},
        {1.5f, SM_BLUR_TWO_THIRDS, {{640, 480}, {427, 320}, {285, 213}, {190, 142}}},
    };
    Gray src(640, 480);
    src.randomise(11);
    std::vector<uint8_t> scratch(2 * 640 * 480);
    for (const auto& c : cases) {
        std::vector<Gray> store;
        for (const auto& s : c.sizes)
            store.emplace_back(s.first, s.second);
        std::vector<ImageU8> levels;
        // Growing store moves its elements, and a moved byte vector keeps its heap block, so the
        // data pointers copied here stay valid. A copied Gray would still point at the pixels of
        // the one it came from.
        for (auto& g : store)
            levels.push_back(g.image);
        Pyramid p{levels.data(), static_cast<int32_t>(levels.size()), c.scale, c.method};
        ASSERT_EQ(buildImagePyramid(&p, &src.image, scratch.data(), scratch.size()), 0) << c.method;
        EXPECT_EQ(store[0].bytes, src.bytes);
        for (size_t i = 1; i < store.size(); ++i) {
            // The expected picture is scaled from the built level above, not from level 0, so
            // rounding carries down as it does in the build.
            Gray expect(c.sizes[i].first, c.sizes[i].second);
            ASSERT_EQ(scaleImage(&expect.image, &store[i - 1].image, c.scale, c.method, scratch.data(), scratch.size()), 0);
            EXPECT_EQ(store[i].bytes, expect.bytes) << "method " << c.method << " level " << i;
        }
        // Building from level 0 itself skips the copy.
        ASSERT_EQ(buildImagePyramid(&p, &levels[0], scratch.data(), scratch.size()), 0);
    }
    // Failures: level 0 of another size or stride, a scratch buffer too small for a blurred level.
    Gray l0(640, 480, 640), l1(320, 240), wide(640, 480, 700);
    std::vector<ImageU8> levels{l0.image, l1.image};
    Pyramid p{levels.data(), 2, 2.0f, SM_BLUR_DECIMATE};
    Gray other(320, 480);
    EXPECT_EQ(buildImagePyramid(&p, &other.image, scratch.data(), scratch.size()), 2);
    // Width and height match level 0 here; the stride of 700 against 640 is enough to be refused.
    EXPECT_EQ(buildImagePyramid(&p, &wide.image, scratch.data(), scratch.size()), 2);
    // Blurring level 0 needs 640 x 480 = 307200 bytes, and 100 are offered.
    EXPECT_EQ(buildImagePyramid(&p, &src.image, scratch.data(), 100), 2);
    EXPECT_EQ(buildImagePyramid(&p, nullptr, scratch.data(), scratch.size()), 4);
}

}  // namespace
