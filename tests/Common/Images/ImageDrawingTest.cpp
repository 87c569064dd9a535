/*
 * Draws, fills, samples and warps very small images and compares the outcome with pixels worked
 * out by hand or by a simpler rule written out in the test. Many tests are tables of cases run
 * through one loop, with the case name or its inputs printed on failure. Line tests compare sets
 * of touched pixels, which works only on images cleared to 0 first, while the others mainly
 * compare bytes. Expected pixels are given by memory row, whereas drawing and sampling coordinates
 * count rows from the bottom, so the origin flag decides which memory row they reach. The test of
 * the vector paths changes a shared CPU switch and sets it back at its end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "Common/Images/ImageDrawing.h"
#include "TrelvoVisionLib/VisionCpu.h"

using namespace trelvo;
using namespace trelvo::common;
using namespace trelvo::graphics;

namespace {

using Pixels = std::set<std::pair<int, int>>;  // (column, memory row)

// Pixels whose first byte is not 0.
Pixels drawn(const Image& image)
{
    Pixels p;
    // A format that reports 0 bytes per pixel is stepped through byte by byte, since a step of 0
    // would read the same byte for the whole row.
    const int ps = std::max(1, image.getBytesPerPixel());
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getData()[y * image.getStride() + x * ps] != 0)
                p.insert({x, y});
    return p;
}

Image greyImage(int w, int h, bool upperLeft)
{
    Image image(w, h, ECF_GRAY8);
    // The image must start at 0 because drawn() takes any other value for a drawn pixel.
    image.fill(0);
    image.setOriginIsUpperLeft(upperLeft);
    return image;
}

// Grey image whose pixels hold value(x, y).
template <typename F>
Image patternImage(int w, int h, F value)
{
    Image image(w, h, ECF_GRAY8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.getData()[y * image.getStride() + x] = static_cast<unsigned char>(value(x, y));
    return image;
}

// Four bytes are enough for the largest pixel drawn here, and formats with smaller pixels read
// only the first ones.
const unsigned char kWhite[4] = {255, 255, 255, 255};

}  // namespace

TEST(ImageDrawingTest, DrawLineVisitsTheExpectedPixels)
{
    // The axis with the larger difference advances by one pixel per step, and the other coordinate
    // is rounded by adding 0.5 and cutting off. From (0,0) to (3,1) y grows by 1/3: 0.5, 0.83,
    // 1.17 and 1.5 give rows 0, 0, 1, 1. On a tie y leads. With the upper-left flag row y becomes
    // memory row 9 - y. Equal endpoints, NaN and infinity draw nothing.
    struct Case {
        const char* name;
        bool upperLeft;
        float x0, y0, x1, y1;
        // When false, the two points only define the line, which then runs on in both directions
        // to the edges of the image.
        bool segmentOnly;
        Pixels expected;
    } cases[] = {
        {"x major segment", false, 0, 0, 3, 1, true, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        {"x major whole line", false, 0, 0, 3, 1, false,
         {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 2}, {6, 2}, {7, 2}, {8, 3}, {9, 3}}},
        {"same segment on an upper-left image", true, 0, 0, 3, 1, true, {{0, 9}, {1, 9}, {2, 8}, {3, 8}}},
        {"y major segment", false, 1, 0, 2, 4, true, {{1, 0}, {1, 1}, {2, 2}, {2, 3}, {2, 4}}},
        {"diagonal is y major", false, 3, 3, 1, 1, true, {{3, 3}, {2, 2}, {1, 1}}},
        {"reversed direction", false, 3, 1, 0, 0, true, {{3, 1}, {2, 1}, {1, 0}, {0, 0}}},
        {"start snapped to a column", false, 0.4f, 2, 2.4f, 2, true, {{0, 2}, {1, 2}, {2, 2}}},
        {"segment leaving the image is clipped", false, 8, 5, 12, 5, true, {{8, 5}, {9, 5}}},
        {"vertical whole line", false, 4, 2, 4, 3, false,
         {{4, 0}, {4, 1}, {4, 2}, {4, 3}, {4, 4}, {4, 5}, {4, 6}, {4, 7}, {4, 8}, {4, 9}}},
        {"equal endpoints", false, 2, 2, 2, 2, true, {}},
        {"equal endpoints, whole line", false, 2, 2, 2, 2, false, {}},
        {"not a number", false, NAN, 0, 3, 1, true, {}},
        {"infinite", false, 0, 0, INFINITY, 1, false, {}},
        {"far away", false, -1e30f, -1e30f, 1e30f, -1e30f, true, {}},
        {"whole line through points far outside", false, -50, -50, 50, 50, false,
         {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8}, {9, 9}}},
        {"whole line from a million pixels away", false, -1e6f, 5, -999990.0f, 5, false,
         {{0, 5}, {1, 5}, {2, 5}, {3, 5}, {4, 5}, {5, 5}, {6, 5}, {7, 5}, {8, 5}, {9, 5}}},
        {"whole line through points 1e7 away", false, -1e7f, -1e7f, 1e7f, 1e7f, false,
         {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8}, {9, 9}}},
        {"whole line missing the image", false, -50, -50, 50, -40, false, {}},
    };
    for (const Case& c : cases) {
        Image image = greyImage(10, 10, c.upperLeft);
        drawLine(image, c.x0, c.y0, c.x1, c.y1, kWhite, c.segmentOnly);
        EXPECT_EQ(drawn(image), c.expected) << c.name;
    }
}

// Whole lines against the stepping rule applied over every step: lines whose
// points lie inside the image, near it, or hundreds of pixels away.
TEST(ImageDrawingTest, WholeLinesDrawEveryStepThatLandsInTheImage)
{
    // The fixed seed repeats the same sequence on each run, so a failing line can be reproduced.
    std::mt19937 gen(14);
    std::uniform_real_distribution<float> near(-3.0f, 13.0f);
    std::uniform_real_distribution<float> far(-400.0f, 400.0f);
    for (int k = 0; k < 400; ++k) {
        const bool farPoints = k % 2 == 1;
        float x0 = farPoints ? far(gen) : near(gen), y0 = farPoints ? far(gen) : near(gen);
        float x1 = farPoints ? far(gen) : near(gen), y1 = farPoints ? far(gen) : near(gen);
        // Width runs from 10 to 16 and height from 10 to 14, so most images are not square and
        // mixing up the two would show.
        const int w = 10 + k % 7, h = 10 + k % 5;
        Image image = greyImage(w, h, false);
        drawLine(image, x0, y0, x1, y1, kWhite, false);
        Pixels expected;
        const float dx = x1 - x0, dy = y1 - y0;
        const float sx = dx < 0 ? -1.0f : 1.0f, sy = dy < 0 ? -1.0f : 1.0f;
        float stepX, stepY, X, Y;
        // The comparison is strict, so a perfect diagonal goes to the other branch and steps along
        // y. That branch also takes dx = 0, and the division here is safe from zero because |dx|
        // is larger than |dy|.
        if (std::fabs(dy) < std::fabs(dx)) {
            stepX = sx;
            stepY = sy * std::fabs(dy) / std::fabs(dx);
            // The start snaps to a whole column, and Y then moves along the line by the same
            // shift. trunc cuts towards zero as a cast to int does: x0 = -2.7 gives -2, and Y
            // changes by 0.7 times the slope.
            X = std::trunc(x0 + 0.5f);
            Y = y0 + (dy / dx) * (X - x0);
        } else {
            stepX = sx * std::fabs(dx) / std::fabs(dy);
            stepY = sy;
            Y = std::trunc(y0 + 0.5f);
            X = x0 + (dx / dy) * (Y - y0);
        }
        // One step moves one whole pixel along the leading axis. Points lie at most 400 away and
        // images are at most 16 wide, so 3000 steps either way pass over the whole image.
        for (int i = -3000; i <= 3000; ++i) {
            // Each position is computed from the step index and not by repeated addition, so
            // rounding errors do not pile up along the line.
            const float cx = X + static_cast<float>(i) * stepX + 0.5f;
            const float cy = Y + static_cast<float>(i) * stepY + 0.5f;
            // The lower bound is -1 and not 0 because the cast to int cuts towards zero: cx = -0.6
            // still lands in column 0.
            if (cx > -1.0f && cx < static_cast<float>(w) && cy > -1.0f && cy < static_cast<float>(h))
                expected.insert({static_cast<int>(cx), static_cast<int>(cy)});
        }
        ASSERT_EQ(drawn(image), expected) << x0 << "," << y0 << " " << x1 << "," << y1;
    }
}

TEST(ImageDrawingTest, DrawLineWritesPixelBytesByFormatAndStride)
{
    const unsigned char colour[4] = {10, 20, 30, 40};
    // The expected bytes also show what must stay. For RGBA8 and BGRA8 the fourth byte keeps 0xEE,
    // so alpha is not written, and for NV21 and YV12 only the luma byte changes.
    struct Case {
        ECOLOR_FORMAT format;
        std::vector<unsigned char> pixel;  // bytes of pixel (1, 0) after drawing over 0xEE
    } cases[] = {
        {ECF_GRAY8, {10}},
        {ECF_RGB8, {10, 20, 30}},
        {ECF_RGBA8, {10, 20, 30, 0xEE}},
        {ECF_BGRA8, {10, 20, 30, 0xEE}},
        {ECF_D16, {10, 20}},
        {ECF_NV21, {10}},
        {ECF_YV12, {10}},
    };
    for (const Case& c : cases) {
        // Rows padded to 40 bytes so that a row pitch other than the stride shows.
        const int stride = 40;
        // Six rows for an image of height 4: the 4:2:0 formats need half as much again for chroma,
        // which is 2 more rows of 40 bytes.
        std::vector<unsigned char> bytes(stride * 6, 0xEE);
        Image image = Image::view(bytes.data(), 4, 4, stride, c.format);
        drawLine(image, 0, 2, 3, 2, colour, true);
        const int ps = static_cast<int>(c.pixel.size());
        // Points at pixel 1 of memory row 2. Counted from the other end, y = 2 would be row 1,
        // which the last check finds unchanged.
        const unsigned char* p = bytes.data() + 2 * stride + ps;
        EXPECT_EQ(std::vector<unsigned char>(p, p + ps), c.pixel) << c.format;
        // The next byte belongs to pixel 2 of the same row, and row 1 stays.
        EXPECT_EQ(bytes[2 * stride + 2 * ps], 10) << c.format;
        EXPECT_EQ(bytes[1 * stride + ps], 0xEE) << c.format;
    }
}

TEST(ImageDrawingTest, FillRectClipsToTheImage)
{
    // A rectangle is x, y, width and height. {-1, -1, 2, 2} covers columns and rows -1 and 0, so
    // only (0, 0) is left after clipping. In the last case x + width is 2147485000, more than an
    // int can hold, and the clipping must still come out empty.
    struct Case {
        Rect rect;
        Pixels expected;
    } cases[] = {
        {{1, 1, 2, 1}, {{1, 1}, {2, 1}}},
        {{-1, -1, 2, 2}, {{0, 0}}},
        {{3, 2, 5, 5}, {{3, 2}, {3, 3}}},
        {{4, 0, 1, 1}, {}},
        {{0, 0, 0, 3}, {}},
        {{2147483000, 0, 2000, 1}, {}},
    };
    for (const Case& c : cases) {
        Image image = greyImage(4, 4, false);
        fillRect(image, c.rect, kWhite);
        EXPECT_EQ(drawn(image), c.expected) << c.rect.x << "," << c.rect.y;
    }
}

TEST(ImageDrawingTest, FillRectCopiesTheColourIntoEveryPixel)
{
    std::vector<unsigned char> bytes(2 * 10, 0);
    Image image = Image::view(bytes.data(), 3, 2, 10, ECF_RGB8);
    const unsigned char colour[3] = {1, 2, 3};
    // Clipped to columns 1 and 2 of row 1, which are bytes 13 to 18. Byte 19 is row padding and
    // keeps its 0.
    fillRect(image, Rect{1, 1, 5, 5}, colour);
    EXPECT_EQ(bytes, (std::vector<unsigned char>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  //
                                                 0, 0, 0, 1, 2, 3, 1, 2, 3, 0}));
}

TEST(ImageDrawingTest, FillImageCoversRowsAndPlanesOnly)
{
    std::vector<unsigned char> rgb(2 * 8, 0);
    Image padded = Image::view(rgb.data(), 2, 2, 8, ECF_RGB8);
    // A row has 6 pixel bytes and 2 padding bytes. The padding must stay 0, so filling the buffer
    // in one go would not pass.
    fillImage(padded, 5);
    EXPECT_EQ(rgb, (std::vector<unsigned char>{5, 5, 5, 5, 5, 5, 0, 0, 5, 5, 5, 5, 5, 5, 0, 0}));

    // NV12 4 x 2 with 2 padding bytes: Y rows, then the chroma row.
    std::vector<unsigned char> nv(8 + 2 + 4, 0);
    Image yuv = Image::view(nv.data(), 4, 2, 4, ECF_NV12, 2);
    fillImage(yuv, 7);
    EXPECT_EQ(nv, (std::vector<unsigned char>{7, 7, 7, 7, 7, 7, 7, 7, 0, 0, 7, 7, 7, 7}));

    // One row: a planar image of height 1 has no chroma rows.
    Image oneRow(4, 1, ECF_NV21);
    fillImage(oneRow, 3);
    EXPECT_EQ(oneRow.getData()[3], 3);

    Image unknown;
    // There is nothing to compare for an image without pixels: the call only has to return.
    fillImage(unknown, 1);
}

TEST(ImageDrawingTest, SamplePointsOnSegmentDividesItEqually)
{
    const float segment[4] = {0, 0, 4, 8};
    float points[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    // Three points cut the segment into four equal parts, at 1/4, 1/2 and 3/4: (1,2), (2,4) and
    // (3,6). The endpoints are not among them. The result points behind the last float written, so
    // no points gives back the start, and the seventh float still holding -1 shows that the
    // writing stopped there.
    float* end = samplePointsOnSegment(segment, 3, points);
    EXPECT_EQ(end, points + 6);
    EXPECT_EQ(std::vector<float>(points, points + 7), (std::vector<float>{1, 2, 2, 4, 3, 6, -1}));
    EXPECT_EQ(samplePointsOnSegment(segment, 0, points), points);
}

TEST(ImageDrawingTest, SampleBilinearInterpolatesInsideTheImage)
{
    // The grey value equals the column, so the expected result is simply x, whatever the row.
    Image columns = patternImage(4, 4, [](int x, int) { return x; });
    // A point needs a neighbour to its right and one in the next row, so both coordinates must be
    // at least 0 and below 3 in this 4 x 4 image. 2.99 passes, while exactly 3 fails although
    // column 3 exists. NaN and huge values are refused as well.
    struct Case {
        float x, y;
        bool ok;
        float value;
    } cases[] = {
        {1.5f, 1.5f, true, 1.5f}, {2.5f, 1, true, 2.5f}, {0, 0, true, 0},     {2.99f, 2.99f, true, 2.99f},
        {3.2f, 1, false, 0},      {3, 1, false, 0},      {-0.1f, 1, false, 0}, {1, 3, false, 0},
        {1, -0.5f, false, 0},     {NAN, 1, false, 0},    {1, 1e30f, false, 0},
    };
    for (const Case& c : cases) {
        const float point[2] = {c.x, c.y};
        float value = -1;
        EXPECT_EQ(sampleBilinear(point, 1, columns, &value), c.ok) << c.x << "," << c.y;
        if (c.ok) {
            EXPECT_NEAR(value, c.value, 1e-5f) << c.x << "," << c.y;
        }
    }
}

TEST(ImageDrawingTest, SampleBilinearCountsRowsFromTheBottomAndUsesTheStride)
{
    // Memory row r holds 10 r; rows padded to 8 bytes.
    std::vector<unsigned char> bytes(8 * 4, 0xFF);
    // Only the 4 pixel bytes of a row are set. The padding keeps 0xFF, so a row step taken from
    // the width would read wrong values.
    for (int r = 0; r < 4; ++r)
        std::memset(bytes.data() + 8 * r, 10 * r, 4);
    Image image = Image::view(bytes.data(), 4, 4, 8, ECF_GRAY8);
    const float points[6] = {1, 0.5f, 1, 2, 5, 5};
    float values[3] = {-1, -1, -1};
    // The third point fails; the first two are written.
    EXPECT_FALSE(sampleBilinear(points, 3, image, values));
    EXPECT_FLOAT_EQ(values[0], 5);
    EXPECT_FLOAT_EQ(values[1], 20);
    EXPECT_FLOAT_EQ(values[2], -1);
    // With the flag set, y becomes memory row 3 - y, so the same points now read other rows.
    image.setOriginIsUpperLeft(true);
    EXPECT_TRUE(sampleBilinear(points, 2, image, values));
    EXPECT_FLOAT_EQ(values[0], 25);  // memory row 2.5
    EXPECT_FLOAT_EQ(values[1], 10);  // memory row 1

    Image rgb(4, 4, ECF_RGB8);
    rgb.fill(0);
    // The first point lies inside the image and worked above, so the refusal is due to the RGB
    // format.
    EXPECT_FALSE(sampleBilinear(points, 1, rgb, values));
}

TEST(ImageDrawingTest, BilinearWarpReproducesTheSourceUnderTheIdentity)
{
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int ps : {1, 3, 4}) {
        const int w = 5, h = 3;
        std::vector<unsigned char> src(w * ps * h);
        // Neighbouring bytes differ by 37 modulo 256 (11, 48, 85, ...), so swapped channels or a
        // shift by one pixel change the result.
        for (std::size_t i = 0; i < src.size(); ++i)
            src[i] = static_cast<unsigned char>(i * 37 + 11);
        std::vector<unsigned char> dst(src.size(), 0);
        if (ps == 1)
            warpBilinearGray(dst.data(), w, h, w, src.data(), w, h, w, identity, 9);
        else if (ps == 3)
            warpBilinearRGB(dst.data(), w, h, w * 3, src.data(), w, h, w * 3, identity, 9);
        else
            warpBilinearRGBA(dst.data(), w, h, w * 4, src.data(), w, h, w * 4, identity, 9);
        EXPECT_EQ(dst, src) << ps;
    }
}

TEST(ImageDrawingTest, BilinearWarpBlendsWithTheBorderOutside)
{
    Image src = patternImage(3, 2, [](int, int) { return 200; });
    // H is stored row by row and maps a destination pixel to its place in the source. A shift of
    // -0.5 puts column 0 at x = -0.5, halfway between the border 100 and the source 200, which
    // gives 150. Column 1 lies at 0.5 between two source pixels and stays 200. A zero denominator
    // or NaN gives plain border.
    struct Case {
        const char* name;
        float H[9];
        std::vector<unsigned char> row0;  // destination row 0, 3 pixels
    } cases[] = {
        // x = -0.5: half border, half column 0; the forced row weight ignores the row below.
        {"half a pixel left", {1, 0, -0.5f, 0, 1, 0, 0, 0, 1}, {150, 200, 200}},
        {"half a pixel up", {1, 0, 0, 0, 1, -0.5f, 0, 0, 1}, {150, 150, 150}},
        {"right of the source", {1, 0, 3, 0, 1, 0, 0, 0, 1}, {100, 100, 100}},
        {"singular", {0, 0, 0, 0, 0, 0, 0, 0, 0}, {100, 100, 100}},
        {"not a number", {NAN, 0, 0, 0, 1, 0, 0, 0, 1}, {100, 100, 100}},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> dst(3 * 2, 0);
        warpBilinearGray(dst.data(), 3, 2, 3, src.getData(), 3, 2, 3, c.H, 100);
        EXPECT_EQ(std::vector<unsigned char>(dst.begin(), dst.begin() + 3), c.row0) << c.name;
    }
}

// The grey warp's vector paths (AVX2, SSE2) against the per-pixel rule, run
// here by the RGB kernel on a picture whose three channels hold the same grey
// values: every byte must agree. Affine and perspective maps, maps that leave
// the source on every side, odd sizes and padded strides.
TEST(ImageDrawingTest, GreyWarpPathsEqualThePerPixelRule)
{
    struct Case {
        const char* name;
        float H[9];
    } cases[] = {
        {"identity", {1, 0, 0, 0, 1, 0, 0, 0, 1}},
        {"rotation and zoom", {0.9f, -0.17f, 4.3f, 0.17f, 0.9f, -2.1f, 0, 0, 1}},
        {"shrink with border all round", {1.7f, 0.2f, -9.5f, -0.1f, 1.6f, -7.25f, 0, 0, 1}},
        {"half-pixel shift", {1, 0, -0.5f, 0, 1, -0.5f, 0, 0, 1}},
        {"perspective", {1.1f, 0.05f, -3, 0.02f, 0.95f, 1.5f, 0.004f, -0.003f, 1.02f}},
        {"strong perspective", {0.8f, 0.3f, 2, -0.2f, 1.2f, -4, 0.03f, 0.02f, 0.7f}},
        {"mirror", {-1, 0, 36, 0, -1, 20, 0, 0, 1}},
        {"upscale", {0.31f, 0.02f, 1.3f, -0.01f, 0.29f, 0.7f, 0, 0, 1}},
        {"singular", {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"far off", {1, 0, 1e9f, 0, 1, 0, 0, 0, 1}},
        {"not a number", {NAN, 0, 0, 0, 1, 0, 0, 0, 1}},
    };
    // Each entry is source width and height, then destination width and height. Most destination
    // widths are not multiples of 16, so the end of a row falls outside full vector blocks. The 1
    // x 1 source has no inner pixel pair to blend at all.
    const int sizes[][4] = {{37, 21, 37, 21}, {37, 21, 40, 23}, {16, 16, 31, 9}, {5, 3, 64, 7}, {2, 2, 19, 5}, {1, 1, 9, 2}};
    std::mt19937 gen(7);
    for (bool extensions : {true, false}) {
        // The flag is tried both ways so that the two vector paths run on a CPU that has AVX2. On
        // a CPU without it both rounds can only use the narrower path.
        vision::allowCpuExtensions(extensions);
        for (const auto& size : sizes) {
            const int sw = size[0], sh = size[1], dw = size[2], dh = size[3];
            for (int pad : {0, 3}) {
                const int ss = sw + pad;
                // The last row has no padding, so the buffer ends exactly at the last source pixel
                // and a vector load beyond it would leave the allocation.
                std::vector<unsigned char> grey(static_cast<size_t>(ss) * (sh - 1) + sw);
                for (auto& v : grey)
                    v = static_cast<unsigned char>(gen());
                // The RGB copy is packed without padding even when the grey source is padded, so a
                // wrong use of the stride in the grey warp cannot hide behind the same error in
                // the reference.
                std::vector<unsigned char> rgb(static_cast<size_t>(sw) * sh * 3);
                for (int y = 0; y < sh; ++y)
                    for (int x = 0; x < sw; ++x)
                        for (int k = 0; k < 3; ++k)
                            rgb[(static_cast<size_t>(y) * sw + x) * 3 + k] = grey[static_cast<size_t>(y) * ss + x];
                for (const Case& c : cases) {
                    const int ds = dw + pad;
                    std::vector<unsigned char> out(static_cast<size_t>(ds) * dh, 0xEE);
                    std::vector<unsigned char> ref(static_cast<size_t>(dw) * dh * 3);
                    warpBilinearGray(out.data(), dw, dh, ds, grey.data(), sw, sh, ss, c.H, 77);
                    warpBilinearRGB(ref.data(), dw, dh, dw * 3, rgb.data(), sw, sh, sw * 3, c.H, 77);
                    for (int y = 0; y < dh; ++y) {
                        for (int x = 0; x < dw; ++x)
                            ASSERT_EQ(out[static_cast<size_t>(y) * ds + x], ref[(static_cast<size_t>(y) * dw + x) * 3])
                                << c.name << " " << sw << "x" << sh << " -> " << dw << "x" << dh << " pad " << pad
                                << " at " << x << "," << y << (extensions ? "" : " (SSE2)");
                        // The padding behind each destination row must keep its 0xEE: a vector
                        // store that writes a full block at the end of a row would change it.
                        for (int x = dw; x < ds; ++x)
                            ASSERT_EQ(out[static_cast<size_t>(y) * ds + x], 0xEE) << "wrote past the row";
                    }
                }
            }
        }
    }
    // The switch outlives this test, so it is turned on again for the tests that run afterwards.
    vision::allowCpuExtensions(true);
}

// Inside the source the warp is within one grey level of exact bilinear
// interpolation (rounded to nearest).
TEST(ImageDrawingTest, GreyWarpIsWithinOneLevelOfExactBilinear)
{
    const int w = 64, h = 48;
    std::mt19937 gen(3);
    std::vector<unsigned char> src(static_cast<size_t>(w) * h);
    for (auto& v : src)
        v = static_cast<unsigned char>(gen());
    const float H[9] = {0.93f, -0.21f, 9.7f, 0.19f, 0.91f, 2.3f, 0.0007f, -0.0004f, 1.01f};
    std::vector<unsigned char> out(static_cast<size_t>(w) * h);
    warpBilinearGray(out.data(), w, h, w, src.data(), w, h, w, H, 0);
    int checked = 0;
    for (int i = 0; i < h; ++i)
        for (int j = 0; j < w; ++j) {
            // The reference repeats the mapping in double. For pixel (0, 0) the denominator is
            // 1.01, so the source point is about (9.60, 2.28), blended from columns 9 and 10 and
            // rows 2 and 3.
            const double den = H[6] * double(j) + H[7] * double(i) + H[8];
            const double sx = (H[0] * double(j) + H[1] * double(i) + H[2]) / den;
            const double sy = (H[3] * double(j) + H[4] * double(i) + H[5]) / den;
            // The margin of 0.01 leaves out points so near the edge that float rounding could move
            // them across it and bring in the border. It also keeps x0 + 1 and y0 + 1 inside the
            // source. Written as a negated condition, it skips NaN too.
            if (!(sx >= 0.01 && sy >= 0.01 && sx < w - 1.01 && sy < h - 1.01))
                continue;
            const int x0 = int(sx), y0 = int(sy);
            const double fx = sx - x0, fy = sy - y0;
            auto p = [&](int x, int y) { return double(src[static_cast<size_t>(y) * w + x]); };
            const double exact = (1 - fy) * ((1 - fx) * p(x0, y0) + fx * p(x0 + 1, y0)) +
                                 fy * ((1 - fx) * p(x0, y0 + 1) + fx * p(x0 + 1, y0 + 1));
            EXPECT_LE(std::fabs(out[static_cast<size_t>(i) * w + j] - std::floor(exact + 0.5)), 1.0) << j << "," << i;
            ++checked;
        }
    // Without this the test would pass even if the margin had skipped all pixels. More than 1536
    // of the 3072 must have been compared.
    EXPECT_GT(checked, w * h / 2);
}

TEST(ImageDrawingTest, NearestWarpCopiesOrTakesTheBorder)
{
    // Source values run from 1 to 34 and never reach 0, so a 0 in the result can only be the
    // border.
    Image src = patternImage(4, 4, [](int x, int y) { return 10 * y + x + 1; });
    // In "every second pixel" destination (1,1) reads source (2,2), which is 23, while column 2
    // would read column 4 and takes the border. A zero denominator gives border as well. A NaN
    // entry behaves differently from the bilinear warp: both pixels take source column 0, value 1.
    struct Case {
        const char* name;
        float H[9];
        int dw, dh;
        std::vector<unsigned char> expected;
    } cases[] = {
        {"identity", {1, 0, 0, 0, 1, 0, 0, 0, 1}, 2, 2, {1, 2, 11, 12}},
        {"every second pixel", {2, 0, 0, 0, 2, 0, 0, 0, 1}, 3, 3, {1, 3, 0, 21, 23, 0, 0, 0, 0}},
        // 3000 x 1e6 x j exceeds 32 bits; only column 0 stays inside.
        {"large entries", {3000, 0, 0, 0, 1, 0, 0, 0, 1}, 4, 1, {1, 0, 0, 0}},
        {"zero denominator", {1, 0, 0, 0, 1, 0, 0, 0, 0}, 2, 1, {0, 0}},
        {"not a number", {NAN, 0, 0, 0, 1, 0, 0, 0, 1}, 2, 1, {1, 1}},
    };
    for (const Case& c : cases) {
        // The start value 77 appears neither in the source nor as the border, so a pixel the warp
        // skipped would show.
        std::vector<unsigned char> dst(c.dw * c.dh, 77);
        EXPECT_EQ(warpNearestGray(src.getData(), c.H, dst.data(), 4, 4, c.dw, c.dh, 0), 0) << c.name;
        EXPECT_EQ(dst, c.expected) << c.name;
    }
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    unsigned char out[12] = {};
    // A source width of 0 here and a destination height of 0 in the next call are refused with 1,
    // whereas a completed warp returns 0.
    EXPECT_EQ(warpNearestRGB(src.getData(), identity, out, 0, 4, 1, 1, 0), 1);
    EXPECT_EQ(warpNearestRGBA(src.getData(), identity, out, 1, 1, 1, 0, 0), 1);
    EXPECT_EQ(out[0], 0);
    const unsigned char rgb[6] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(warpNearestRGB(rgb, identity, out, 2, 1, 2, 1, 0), 0);
    EXPECT_EQ(std::vector<unsigned char>(out, out + 6), std::vector<unsigned char>(rgb, rgb + 6));
}

TEST(ImageDrawingTest, RectifyTowardsTheViewingDirectionIsTheIdentity)
{
    Image src = patternImage(5, 4, [](int x, int y) { return 30 * y + x; });
    const float n[3] = {0, 0, 1};
    float H[9] = {};
    // The caller owns the returned image, hence the unique_ptr. The 3 x 3 matrix is written into
    // H.
    std::unique_ptr<Image> out(rectifyImageToPlane(n, src, H));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(std::vector<float>(H, H + 9), (std::vector<float>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
    EXPECT_EQ(out->getWidth(), 5);
    EXPECT_EQ(out->getHeight(), 4);
    EXPECT_EQ(out->getColorFormat(), ECF_GRAY8);
    EXPECT_EQ(std::vector<unsigned char>(out->getData(), out->getData() + 20),
              std::vector<unsigned char>(src.getData(), src.getData() + 20));
}

TEST(ImageDrawingTest, RectifyTiltedPlaneShrinksTheTiltedAxis)
{
    Image src = patternImage(4, 4, [](int, int) { return 50; });
    // The normal has length sqrt 2 and is passed as it is, so callers need not normalise it.
    const float n[3] = {1, 0, 1};
    float H[9] = {};
    std::unique_ptr<Image> out(rectifyImageToPlane(n, src, H));
    ASSERT_NE(out, nullptr);
    // w = (1, 0, -1) / sqrt 2, u = (0, 1, 0): columns shrink by 1/sqrt 2.
    EXPECT_NEAR(H[0], std::sqrt(0.5f), 1e-6f);
    EXPECT_EQ(std::vector<float>(H + 1, H + 9), (std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1}));
    EXPECT_EQ(out->getWidth(), 3);  // (int)(3 / sqrt 2) + 1
    EXPECT_EQ(out->getHeight(), 4);
    EXPECT_EQ(out->getData()[0], 50);
}

TEST(ImageDrawingTest, RectifyRefusesWhatItCannotRectify)
{
    Image grey = patternImage(4, 4, [](int, int) { return 1; });
    Image rgb(4, 4, ECF_RGB8);
    rgb.fill(0);
    float H[9] = {7, 7, 7, 7, 7, 7, 7, 7, 7};
    const float zero[3] = {0, 0, 0};
    // This normal is at right angles to the viewing direction, so the plane is seen edge-on and
    // has no area to rectify. The zero vector gives no direction at all.
    const float alongY[3] = {0, 1, 0};
    const float z[3] = {0, 0, 1};
    EXPECT_EQ(rectifyImageToPlane(zero, grey, H), nullptr);
    EXPECT_EQ(rectifyImageToPlane(alongY, grey, H), nullptr);
    // The normal z is accepted with a grey image, so these two refusals come from the image: one
    // has the wrong format, the other is empty.
    EXPECT_EQ(rectifyImageToPlane(z, rgb, H), nullptr);
    EXPECT_EQ(rectifyImageToPlane(z, Image(), H), nullptr);
    // The refused calls leave the caller's matrix alone, as its start value of 7 shows.
    EXPECT_EQ(H[0], 7);
}

TEST(ImageDrawingTest, PyramidKindCodes)
{
    // For modes 0 and 1 the code is 2 * mode + 1 with factor 1.5 and 2 * mode + 2 with factor 2,
    // so mode 1 with 2.0 gives 4. Other pairs give 0. 1.5000001f is the next float above 1.5, so
    // the factor is compared exactly and not within a tolerance.
    const struct {
        int mode;
        float factor;
        int code;
    } cases[] = {{0, 1.5f, 1}, {0, 2.0f, 2}, {1, 1.5f, 3}, {1, 2.0f, 4},
                 {0, 1.75f, 0}, {2, 2.0f, 0}, {1, 1.5000001f, 0}, {-1, 1.5f, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(getPyramidKindCode(c.mode, c.factor), c.code) << c.mode << " " << c.factor;
}
