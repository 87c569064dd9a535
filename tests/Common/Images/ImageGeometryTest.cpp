/*
 * Pins the exact bytes that the flip, mirror, transpose, crop, subsample, resize, scale and warp
 * functions write for mostly tiny images. makeImage turns a literal byte list into an image, the
 * function under test runs, and bytesOf flattens the result, so plane order, row order and
 * rounding all count. Many tests loop over a table of cases. Destinations are often prefilled with
 * 0 or 0xEE, so a pixel wrongly written or wrongly left alone shows up in the comparison.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Common/Images/ImageGeometry.h"

using namespace trelvo;
using namespace trelvo::common;
using namespace trelvo::graphics;
using Bytes = std::vector<unsigned char>;

namespace {

// An owned image holding the given bytes (natural stride, chroma included).
Image makeImage(int w, int h, ECOLOR_FORMAT format, const Bytes& bytes)
{
    Image image(w, h, format);
    // The list must cover the whole buffer, chroma included: a 2 x 4 NV21 image takes 8 luma and 4
    // chroma bytes, 12 in all. EXPECT is used because the ASSERT macros can only return from void
    // functions.
    EXPECT_EQ(static_cast<std::size_t>(image.getBufferLength()), bytes.size());
    if (!bytes.empty())
        std::memcpy(image.getData(), bytes.data(), bytes.size());
    return image;
}

Bytes bytesOf(const Image& image)
{
    return Bytes(image.getData(), image.getData() + image.getBufferLength());
}

Bytes iota(int n, int start = 1)
{
    Bytes b(n);
    for (int i = 0; i < n; ++i)
        b[i] = static_cast<unsigned char>(start + i);
    return b;
}

Bytes u16(std::initializer_list<uint16_t> values)
{
    Bytes b(values.size() * 2);
    std::memcpy(b.data(), values.begin(), b.size());
    return b;
}

Bytes f32(std::initializer_list<float> values)
{
    Bytes b(values.size() * 4);
    std::memcpy(b.data(), values.begin(), b.size());
    return b;
}

// The field before fills the source and after is the expected result. For planar formats the
// resize test lists just the leading luma bytes in after.
struct LayoutCase {
    const char* name;
    int w, h;
    ECOLOR_FORMAT format;
    Bytes before;
    Bytes after;
};

}  // namespace

// Rows change places within their own plane. In the YV12 case the V rows 30 31 and 32 33 swap, and
// so do the U rows 40 41 and 42 43, while V stays ahead of U.
TEST(ImageGeometryTest, FlipRowsReversesEveryPlane)
{
    const LayoutCase cases[] = {
        {"grey, odd height", 2, 3, ECF_GRAY8, {1, 2, 3, 4, 5, 6}, {5, 6, 3, 4, 1, 2}},
        {"one row", 3, 1, ECF_RGB8, iota(9), iota(9)},
        {"RGB", 1, 2, ECF_RGB8, {1, 2, 3, 4, 5, 6}, {4, 5, 6, 1, 2, 3}},
        {"YUY2", 2, 2, ECF_YUY2, {1, 2, 3, 4, 5, 6, 7, 8}, {5, 6, 7, 8, 1, 2, 3, 4}},
        {"D16", 1, 2, ECF_D16, {1, 2, 3, 4}, {3, 4, 1, 2}},
        // Y rows, then the two chroma rows.
        {"NV21",
         2,
         4,
         ECF_NV21,
         {1, 2, 3, 4, 5, 6, 7, 8, 20, 21, 22, 23},
         {7, 8, 5, 6, 3, 4, 1, 2, 22, 23, 20, 21}},
        // Y 4 x 4, then V (2 rows of 2 at stride 2), then U.
        {"YV12",
         4,
         4,
         ECF_YV12,
         [] {
             Bytes b = iota(16);
             Bytes c = {30, 31, 32, 33, 40, 41, 42, 43};
             b.insert(b.end(), c.begin(), c.end());
             return b;
         }(),
         [] {
             Bytes b = {13, 14, 15, 16, 9, 10, 11, 12, 5, 6, 7, 8, 1, 2, 3, 4};
             Bytes c = {32, 33, 30, 31, 42, 43, 40, 41};
             b.insert(b.end(), c.begin(), c.end());
             return b;
         }()},
    };
    for (const LayoutCase& c : cases) {
        Image image = makeImage(c.w, c.h, c.format, c.before);
        // makeImage leaves this flag false, so setting it shows that flipRows moves pixels without
        // touching the flag, unlike flipVertically, which toggles it.
        image.setOriginIsUpperLeft(true);
        flipRows(image);
        EXPECT_EQ(bytesOf(image), c.after) << c.name;
        EXPECT_TRUE(image.isOriginUpperLeft()) << c.name;
    }
}

TEST(ImageGeometryTest, FlipVerticallyTwiceRestoresPixelsAndFlag)
{
    Image image = makeImage(3, 3, ECF_RGB8, iota(27));
    flipVertically(image);
    EXPECT_TRUE(image.isOriginUpperLeft());
    // Rows are 9 bytes, so the last of the three rows starts with 19 and must now come first.
    EXPECT_EQ(image.getData()[0], 19);
    flipVertically(image);
    EXPECT_FALSE(image.isOriginUpperLeft());
    EXPECT_EQ(bytesOf(image), iota(27));
}

// The unit that moves depends on the format: 1 byte for grey, 4 for RGBA, 8 for UV32 and a 4-byte
// macro-pixel for YUY2. Inside a YUY2 macro-pixel the two Y values swap as well, while U and V
// keep their positions, since both pixels share them.
TEST(ImageGeometryTest, MirrorReversesPixelsOfEveryRow)
{
    const LayoutCase cases[] = {
        {"grey", 3, 2, ECF_GRAY8, {1, 2, 3, 4, 5, 6}, {3, 2, 1, 6, 5, 4}},
        {"RGBA", 2, 1, ECF_RGBA8, {1, 2, 3, 4, 5, 6, 7, 8}, {5, 6, 7, 8, 1, 2, 3, 4}},
        {"UV32", 2, 1, ECF_UV32, iota(16), [] {
             Bytes b = iota(8, 9);
             Bytes a = iota(8, 1);
             b.insert(b.end(), a.begin(), a.end());
             return b;
         }()},
        // Y0 U0 Y1 V0 Y2 U1 Y3 V1 gives Y3 U1 Y2 V1 Y1 U0 Y0 V0.
        {"YUY2", 4, 1, ECF_YUY2, {10, 20, 11, 30, 12, 21, 13, 31}, {13, 21, 12, 31, 11, 20, 10, 30}},
        // Three macro-pixels: the middle one swaps its Y values too.
        {"YUY2, odd pair count",
         6,
         1,
         ECF_YUY2,
         {10, 20, 11, 30, 12, 21, 13, 31, 14, 22, 15, 32},
         {15, 22, 14, 32, 13, 21, 12, 31, 11, 20, 10, 30}},
        // Y rows mirrored bytewise, the chroma row by V, U pairs.
        {"NV21", 4, 2, ECF_NV21, {1, 2, 3, 4, 5, 6, 7, 8, 20, 21, 22, 23}, {4, 3, 2, 1, 8, 7, 6, 5, 22, 23, 20, 21}},
        {"YV12", 4, 2, ECF_YV12, {1, 2, 3, 4, 5, 6, 7, 8, 30, 31, 40, 41}, {4, 3, 2, 1, 8, 7, 6, 5, 31, 30, 41, 40}},
        {"unknown format", 2, 1, static_cast<ECOLOR_FORMAT>(7), {}, {}},
    };
    for (const LayoutCase& c : cases) {
        Image image = makeImage(c.w, c.h, c.format, c.before);
        mirrorHorizontally(image);
        EXPECT_EQ(bytesOf(image), c.after) << c.name;
    }
}

TEST(ImageGeometryTest, TransposeSwapsRowsAndColumnsPerPlane)
{
    // Source rows are 1 to 9 and 10 to 18. Pixel (x, y) moves to (y, x) with its three bytes in
    // order, so the first destination row joins 1 2 3 and 10 11 12.
    Image rgb = makeImage(3, 2, ECF_RGB8, iota(18));
    Image rgbT(2, 3, ECF_RGB8);
    transposeImage(rgb, rgbT);
    EXPECT_EQ(bytesOf(rgbT), (Bytes{1, 2, 3, 10, 11, 12, 4, 5, 6, 13, 14, 15, 7, 8, 9, 16, 17, 18}));

    // NV12 4 x 2 into 2 x 4: Y transposed, the single chroma row of two pairs becomes a column.
    Image nv = makeImage(4, 2, ECF_NV12, {1, 2, 3, 4, 5, 6, 7, 8, 20, 21, 22, 23});
    Image nvT(2, 4, ECF_NV12);
    transposeImage(nv, nvT);
    EXPECT_EQ(bytesOf(nvT), (Bytes{1, 5, 2, 6, 3, 7, 4, 8, 20, 21, 22, 23}));

    // YUY2 and wrongly sized destinations stay untouched.
    Image yuy = makeImage(2, 2, ECF_YUY2, iota(8));
    // A 2 x 2 image keeps its size when transposed, so the format alone is the reason nothing is
    // written.
    Image yuyT = makeImage(2, 2, ECF_YUY2, Bytes(8, 0));
    transposeImage(yuy, yuyT);
    EXPECT_EQ(bytesOf(yuyT), Bytes(8, 0));
    // This has the 18 bytes of a correct destination but is 3 x 2 instead of 2 x 3, so the
    // dimensions must be compared, not the length.
    Image wrong = makeImage(3, 2, ECF_RGB8, Bytes(18, 0));
    transposeImage(rgb, wrong);
    EXPECT_EQ(bytesOf(wrong), Bytes(18, 0));
}

TEST(ImageGeometryTest, CropCopiesTheRectangleClippedToBothImages)
{
    Image src = makeImage(4, 3, ECF_GRAY8, iota(12));
    // The rectangle is x, y, width, height. It is clipped first, and what remains goes to the
    // destination's top left corner: with x = -1 and width 2 just column 0 is left, and its value
    // 1 lands at (0, 0), not (1, 0). A rectangle starting at x = 4 copies nothing.
    struct Case {
        Rect rect;
        Bytes expected;  // 2 x 2 destination, initially 0
    } cases[] = {
        {{1, 1, 2, 2}, {6, 7, 10, 11}},
        {{3, 2, 2, 2}, {12, 0, 0, 0}},
        {{-1, 0, 2, 1}, {1, 0, 0, 0}},
        {{0, 0, 4, 3}, {1, 2, 5, 6}},
        {{4, 0, 1, 1}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        Image dst = makeImage(2, 2, ECF_GRAY8, Bytes(4, 0));
        cropImage(src, dst, c.rect);
        EXPECT_EQ(bytesOf(dst), c.expected) << c.rect.x << "," << c.rect.y;
    }
}

TEST(ImageGeometryTest, SubsampleTakesEveryNthPixel)
{
    Image src = makeImage(5, 5, ECF_GRAY8, iota(25));
    Image dst = makeImage(3, 3, ECF_GRAY8, Bytes(9, 0));
    subsampleImage(src, dst, 2);
    EXPECT_EQ(bytesOf(dst), (Bytes{1, 3, 5, 11, 13, 15, 21, 23, 25}));
    // A destination larger than the source's samples keeps the rest.
    Image wide = makeImage(4, 1, ECF_GRAY8, Bytes(4, 0));
    subsampleImage(src, wide, 2);
    EXPECT_EQ(bytesOf(wide), (Bytes{1, 3, 5, 0}));
    // A step of 0 must copy nothing. The assignment inside the call first replaces dst with a
    // zeroed image, and the call then works on that object.
    subsampleImage(src, dst = makeImage(3, 3, ECF_GRAY8, Bytes(9, 0)), 0);
    EXPECT_EQ(bytesOf(dst), Bytes(9, 0));
}

TEST(ImageGeometryTest, SubsampleToGrayReadsTheFirstPlane)
{
    // Luma is 1 to 16 and chroma 17 to 24, so a value above 16 in the result would mean chroma had
    // been read.
    Image nv = makeImage(4, 4, ECF_NV21, iota(24));
    // Top-down takes rows 0 and 2. Bottom-up starts at the last row and steps upwards, taking rows
    // 3 and 1, so it is not the top-down result with its rows swapped.
    struct Case {
        bool bottomUp;
        Bytes expected;
    } cases[] = {{false, {1, 3, 9, 11}}, {true, {13, 15, 5, 7}}};
    for (const Case& c : cases) {
        Image grey = makeImage(2, 2, ECF_GRAY8, Bytes(4, 0));
        subsampleToGray(nv, grey, 2, c.bottomUp);
        EXPECT_EQ(bytesOf(grey), c.expected) << c.bottomUp;
    }
}

TEST(ImageGeometryTest, ResizeGreyChoosesHalvingBoxesOrAreaAverage)
{
    // Averages are truncated. Exact halving gives (1 + 2 + 5 + 6) / 4 = 3 and (3 + 4 + 7 + 9) / 4
    // = 5. The 4 x 4 box adds 100 to 115 up to 1720, and 1720 / 16 = 107.5 becomes 107. In the odd
    // case the last column gives (3 + 6) / 2 = 4 and the last row (7 + 8) / 2 = 7.
    struct Case {
        const char* name;
        ECOLOR_FORMAT format;
        int sw, sh;
        Bytes src;
        int dw, dh;
        Bytes expected;
    } cases[] = {
        {"exact halving", ECF_GRAY8, 4, 2, {1, 2, 3, 4, 5, 6, 7, 9}, 2, 1, {3, 5}},
        // Odd sizes: the last column and row average two pixels, the corner is copied.
        {"odd halving", ECF_GRAY8, 3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 10}, 2, 2, {3, 4, 7, 10}},
        {"thermal halving", ECF_FLIR8, 4, 2, {1, 2, 3, 4, 5, 6, 7, 9}, 2, 1, {3, 5}},
        {"4 x 4 box", ECF_GRAY8, 4, 4, iota(16, 100), 1, 1, {107}},
        {"8 x 8 box", ECF_GRAY8, 8, 8, Bytes(64, 9), 1, 1, {9}},
        {"same size", ECF_GRAY8, 2, 2, {1, 2, 3, 4}, 2, 2, {1, 2, 3, 4}},
        // sx = 2.5, sy = 1.5: columns [0, 3) and [3, 5); rows [0, 2) and [2, 3).
        {"area average",
         ECF_GRAY8,
         5,
         3,
         {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140},
         2,
         2,
         {(0 + 10 + 20 + 50 + 60 + 70) / 6, (30 + 40 + 80 + 90) / 4, (100 + 110 + 120) / 3, (130 + 140) / 2}},
        // 3 is not a power of two: the area average divides by 9.
        {"3 x 3 cells", ECF_GRAY8, 3, 3, {1, 1, 1, 1, 1, 1, 1, 1, 2}, 1, 1, {1}},
    };
    for (const Case& c : cases) {
        Image src = makeImage(c.sw, c.sh, c.format, c.src);
        // 0xEE is 238, above all the expected values, so a pixel left unwritten cannot pass.
        Image dst = makeImage(c.dw, c.dh, c.format, Bytes(c.dw * c.dh, 0xEE));
        resizeImage(src, dst);
        EXPECT_EQ(bytesOf(dst), c.expected) << c.name;
    }
}

TEST(ImageGeometryTest, ResizeLargeGreyImagesByPath)
{
    // Pixel (x, y) holds (x + 3 y) mod 256.
    auto make = [](int w, int h) {
        Image image(w, h, ECF_GRAY8);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                image.getData()[y * w + x] = static_cast<unsigned char>((x + 3 * y) % 256);
        return image;
    };
    Image src = make(640, 480);
    Image half(320, 240, ECF_GRAY8);
    resizeImage(src, half);
    EXPECT_EQ(half.getData()[0], (0 + 1 + 3 + 4) >> 2);
    // Half-size pixel (5, 10) covers source columns 10 and 11 in rows 20 and 21, whose row terms
    // are 60 and 63: (70 + 71 + 73 + 74) / 4 = 72.
    EXPECT_EQ(half.getData()[10 * 320 + 5], (((10 + 60) % 256) + ((11 + 60) % 256) + ((10 + 63) % 256) +
                                            ((11 + 63) % 256)) >> 2);
    Image quarter(160, 120, ECF_GRAY8);
    resizeImage(src, quarter);
    int sum = 0;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            sum += (x + 3 * y) % 256;
    EXPECT_EQ(quarter.getData()[0], sum >> 4);

    Image odd = make(641, 481);
    Image oddHalf(321, 241, ECF_GRAY8);
    resizeImage(odd, oddHalf);
    const unsigned char* o = odd.getData();
    // Column 640 has no right-hand neighbour, so just the two pixels above each other count: 128
    // and 131 give 129. The last row averages two side by side, and the corner is a plain copy.
    EXPECT_EQ(oddHalf.getData()[320], (o[640] + o[641 + 640]) >> 1);
    EXPECT_EQ(oddHalf.getData()[240 * 321], (o[480 * 641] + o[480 * 641 + 1]) >> 1);
    EXPECT_EQ(oddHalf.getData()[240 * 321 + 320], o[480 * 641 + 640]);

    Image area(300, 200, ECF_GRAY8);
    resizeImage(src, area);
    // Cell (0, 0): columns [0, 2), rows [0, 2) (sx = 2.1333, sy = 2.4).
    EXPECT_EQ(area.getData()[0], (0 + 1 + 3 + 4) / 4);
}

TEST(ImageGeometryTest, ResizeColourAndYuvPerChannel)
{
    // Channels are averaged separately and truncated, so alpha 255 and 0 give 127. In YUY2 the Y
    // values pair up as (10 + 20) / 2 = 15 and (30 + 40) / 2 = 35, while U comes from 100 and 110
    // and V from 200 and 210.
    const LayoutCase cases[] = {
        {"RGB", 2, 1, ECF_RGB8, {10, 20, 30, 21, 41, 61}, {15, 30, 45}},
        {"BGRA", 2, 1, ECF_BGRA8, {10, 20, 30, 255, 20, 40, 60, 0}, {15, 30, 45, 127}},
        // Luma averaged per pixel, U and V per macro-pixel: 4 x 1 into 2 x 1.
        {"YUY2", 4, 1, ECF_YUY2, {10, 100, 20, 200, 30, 110, 40, 210}, {15, 105, 35, 205}},
        // Planar 4 x 2 into 2 x 2: the luma plane (chroma checked below).
        {"NV12", 4, 2, ECF_NV12, {1, 3, 5, 7, 11, 13, 15, 17, 100, 200, 110, 210}, {2, 6, 12, 16}},
        {"YV12", 4, 2, ECF_YV12, {1, 3, 5, 7, 11, 13, 15, 17, 30, 40, 50, 60}, {2, 6, 12, 16}},
    };
    // Destination sizes for the cases above, in the same order; a new case needs an entry in both
    // arrays.
    const int dw[] = {1, 1, 2, 2, 2};
    const int dh[] = {1, 1, 1, 2, 2};
    for (std::size_t k = 0; k < sizeof(cases) / sizeof(cases[0]); ++k) {
        const LayoutCase& c = cases[k];
        Image src = makeImage(c.w, c.h, c.format, c.before);
        Image dst(dw[k], dh[k], c.format);
        dst.fill(0xEE);
        resizeImage(src, dst);
        Bytes got = bytesOf(dst);
        // A 2 x 2 planar result has 6 bytes and after lists 4, so the chroma bytes are cut off
        // before comparing.
        got.resize(c.after.size());
        EXPECT_EQ(got, c.after) << c.name;
    }
    // Chroma of the 2 x 2 NV12 result: the pair average of (100, 200) and (110, 210).
    Image nv = makeImage(4, 2, ECF_NV12, {1, 3, 5, 7, 11, 13, 15, 17, 100, 200, 110, 210});
    Image small(2, 2, ECF_NV12);
    resizeImage(nv, small);
    EXPECT_EQ(small.getData()[4], 105);
    EXPECT_EQ(small.getData()[5], 205);
    Image yv = makeImage(4, 2, ECF_YV12, {1, 3, 5, 7, 11, 13, 15, 17, 30, 40, 50, 60});
    Image yvSmall(2, 2, ECF_YV12);
    resizeImage(yv, yvSmall);
    EXPECT_EQ(yvSmall.getData()[4], 35);
    EXPECT_EQ(yvSmall.getData()[5], 55);
}

TEST(ImageGeometryTest, ResizeDepthAveragesMeasuredValuesWhenHalving)
{
    // Halving treats 0 as no measurement and averages the rest: 0, 100, 200, 0 gives 300 / 2 =
    // 150, and four zeros stay 0. The 65535 case needs a sum wider than 16 bits, as 4 * 65535 is
    // 262140.
    struct Case {
        const char* name;
        int sw, sh;
        Bytes src;
        int dw;
        Bytes expected;
    } cases[] = {
        {"two measured", 2, 2, u16({0, 100, 200, 0}), 1, u16({150})},
        {"none measured", 2, 2, u16({0, 0, 0, 0}), 1, u16({0})},
        {"all measured", 2, 2, u16({100, 200, 300, 401}), 1, u16({250})},
        {"one measured", 2, 2, u16({0, 0, 7, 0}), 1, u16({7})},
        {"large values", 2, 2, u16({65535, 65535, 65535, 65535}), 1, u16({65535})},
        // Not a halving: zeros count as values.
        {"area average", 4, 1, u16({0, 100, 200, 0}), 2, u16({50, 100})},
    };
    for (const Case& c : cases) {
        Image src = makeImage(c.sw, c.sh, ECF_D16, c.src);
        // The one-row source keeps its height, so it is not halved in both directions and gets the
        // area average, where (0 + 100) / 2 = 50.
        Image dst(c.dw, c.sh == 2 ? 1 : c.sh, ECF_D16);
        resizeImage(src, dst);
        EXPECT_EQ(bytesOf(dst), c.expected) << c.name;
    }
}

TEST(ImageGeometryTest, ResizeUvAveragesFloats)
{
    Image src = makeImage(2, 1, ECF_UV32, f32({1.0f, 2.0f, 2.0f, 5.0f}));
    Image dst(1, 1, ECF_UV32);
    resizeImage(src, dst);
    EXPECT_EQ(bytesOf(dst), f32({1.5f, 3.5f}));
}

TEST(ImageGeometryTest, ResizeIntoALargerImageReadsOnlyTheSource)
{
    Image src = makeImage(2, 1, ECF_RGB8, {1, 2, 3, 4, 5, 6});
    Image dst(4, 2, ECF_RGB8);
    resizeImage(src, dst);
    for (int i = 0; i < 8; ++i) {
        const unsigned char* p = dst.getData() + 3 * i;
        // Which source pixel is chosen is left open, but it must not be blended: the first byte is
        // 1 or 4 and the second is one higher.
        EXPECT_TRUE(p[0] == 1 || p[0] == 4) << i;
        EXPECT_EQ(p[1], p[0] + 1);
    }
}

TEST(ImageGeometryTest, ScaleImageByMode)
{
    Image src = makeImage(2, 2, ECF_GRAY8, {0, 100, 0, 100});
    // Destination x reads source column x * 2 / 4, so 0, 0.5, 1 and 1.5. The bilinear modes turn
    // these into 0, 50, 100 and, held at the last column, 100; the nearest modes round down.
    // Shrinking in mode 3 averages the four pixels to 50.
    struct Case {
        const char* name;
        int mode;
        int dw, dh;
        Bytes expected;
    } cases[] = {
        // Larger destination: mode 3 behaves as bilinear mode 4.
        {"mode 3 enlarging", 3, 4, 2, {0, 50, 100, 100, 0, 50, 100, 100}},
        {"mode 4", 4, 4, 2, {0, 50, 100, 100, 0, 50, 100, 100}},
        {"mode 1 nearest", 1, 4, 2, {0, 0, 100, 100, 0, 0, 100, 100}},
        {"mode 2 nearest", 2, 4, 2, {0, 0, 100, 100, 0, 0, 100, 100}},
        {"mode 3 shrinking", 3, 1, 1, {50}},
        {"mode 5 does nothing", 5, 4, 2, Bytes(8, 0xEE)},
        {"mode 0 does nothing", 0, 4, 2, Bytes(8, 0xEE)},
    };
    for (const Case& c : cases) {
        Image dst = makeImage(c.dw, c.dh, ECF_GRAY8, Bytes(c.dw * c.dh, 0xEE));
        scaleImage(src, dst, c.mode);
        EXPECT_EQ(bytesOf(dst), c.expected) << c.name;
    }
}

TEST(ImageGeometryTest, ScaleToFitSetsTheLongerSide)
{
    // The shorter side is scaled by the same factor and truncated: 480 * 320 / 640 = 240, while 1
    // * 2 / 3 gives 0. A zero side still yields an image, not null.
    struct Case {
        int w, h, length;
        int rw, rh;
    } cases[] = {{640, 480, 320, 320, 240}, {480, 640, 320, 240, 320}, {500, 500, 320, 320, 320}, {3, 1, 2, 2, 0}};
    for (const Case& c : cases) {
        Image src(c.w, c.h, ECF_RGBA8);
        src.fill(8);
        src.setOriginIsUpperLeft(true);
        std::unique_ptr<Image> fit(scaleToFit(src, c.length, 3));
        ASSERT_NE(fit, nullptr);
        EXPECT_EQ(fit->getWidth(), c.rw);
        EXPECT_EQ(fit->getHeight(), c.rh);
        EXPECT_EQ(fit->getColorFormat(), ECF_RGBA8);
        EXPECT_TRUE(fit->isOriginUpperLeft());
        if (c.rh > 0) {
            EXPECT_EQ(fit->getData()[0], 8);
        }
    }
    EXPECT_EQ(scaleToFit(Image(), 320, 3), nullptr);
    EXPECT_EQ(scaleToFit(Image(4, 4, ECF_GRAY8), 0, 3), nullptr);
}

TEST(ImageGeometryTest, WarpImageInvertsUnlessToldOtherwise)
{
    Image src = makeImage(3, 1, ECF_RGB8, iota(9));
    math::FMatrix shift(3, 3, 0.0f);
    shift(0, 0) = shift(1, 1) = shift(2, 2) = 1.0f;
    shift(0, 2) = 1.0f;
    // With false the matrix maps source to destination and is inverted, so the row moves right and
    // the uncovered first pixel becomes 0. With true, destination x reads source x + 1, so the row
    // moves left. A whole-pixel shift gives the same bytes for kinds 2 and 4; kind 3 leaves the
    // destination as it was.
    struct Case {
        bool mapsDestinationToSource;
        int kind;
        Bytes expected;
    } cases[] = {
        {false, 2, {0, 0, 0, 1, 2, 3, 4, 5, 6}},
        {true, 2, {4, 5, 6, 7, 8, 9, 0, 0, 0}},
        {false, 4, {0, 0, 0, 1, 2, 3, 4, 5, 6}},
        {true, 3, Bytes(9, 0xEE)},
    };
    for (const Case& c : cases) {
        Image dst = makeImage(3, 1, ECF_RGB8, Bytes(9, 0xEE));
        warpImage(dst, src, shift, c.mapsDestinationToSource, 0, c.kind);
        EXPECT_EQ(bytesOf(dst), c.expected) << c.mapsDestinationToSource << " kind " << c.kind;
    }
    // Pixel sizes must agree; planar and 2-byte images are not warped.
    Image grey = makeImage(3, 1, ECF_GRAY8, Bytes(3, 0xEE));
    warpImage(grey, src, shift, true, 0, 2);
    EXPECT_EQ(bytesOf(grey), Bytes(3, 0xEE));
    Image depth = makeImage(1, 1, ECF_D16, Bytes(2, 0xEE));
    warpImage(depth, makeImage(1, 1, ECF_D16, Bytes(2, 1)), shift, true, 0, 2);
    EXPECT_EQ(bytesOf(depth), Bytes(2, 0xEE));
}

TEST(ImageGeometryTest, WarpImageAddressesRowsByStride)
{
    // 2 x 2 grey source and destination with rows padded to 4 bytes.
    Bytes srcBytes = {1, 2, 0xAA, 0xAA, 3, 4, 0xAA, 0xAA};
    Bytes dstBytes(8, 0xEE);
    Image src = Image::view(srcBytes.data(), 2, 2, 4, ECF_GRAY8);
    Image dst = Image::view(dstBytes.data(), 2, 2, 4, ECF_GRAY8);
    math::FMatrix identity(3, 3, 0.0f);
    identity(0, 0) = identity(1, 1) = identity(2, 2) = 1.0f;
    for (int kind : {1, 4}) {
        // The views point into these vectors, so the bytes are reset in place and the destination
        // keeps its storage between passes.
        std::fill(dstBytes.begin(), dstBytes.end(), 0xEE);
        warpImage(dst, src, identity, true, 0, kind);
        EXPECT_EQ(dstBytes, (Bytes{1, 2, 0xEE, 0xEE, 3, 4, 0xEE, 0xEE})) << kind;
    }
}

TEST(ImageGeometryTest, PlaneViewAtReadsByStride)
{
    Image image = Image::view(nullptr, 0, 0, 0, ECF_GRAY8);
    Bytes bytes = {1, 2, 9, 3, 4, 9};
    Image view = Image::view(bytes.data(), 2, 2, 3, ECF_GRAY8);
    const vision::ImageU8 plane = view.toPlaneView();
    EXPECT_EQ(at(plane, 1, 0), 2);
    // Stride 3 puts the second row at byte 3, past the padding value 9; stepping by the width of 2
    // would read that 9.
    EXPECT_EQ(at(plane, 0, 1), 3);
    EXPECT_EQ(image.getData(), nullptr);
}
