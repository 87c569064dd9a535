/*
 * Tests the image pyramid from construction to painting: level sizes, copies, reallocation, build
 * modes, and the filling of quads and triangles. The build tests feed in a computed pattern or a
 * constant picture and compare levels byte by byte or at chosen pixels. For painting, the levels
 * start out filled with 9 and the result is turned into text, so that an expected mask reads like
 * a drawing. The last test leaves the pyramid aside and checks that copies of a plain level view
 * get an array of their own.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Common/Images/ImageGeometry.h"
#include "Common/Images/ImagePyramid.h"

using namespace trelvo;
using namespace trelvo::common;
using namespace trelvo::graphics;

namespace {

// Pixel (x, y) holds (5 x + 3 y) mod 256.
Image patternImage(int w, int h)
{
    Image image(w, h, ECF_GRAY8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.getData()[y * w + x] = static_cast<unsigned char>((5 * x + 3 * y) % 256);
    return image;
}

// Compares size and format, then only the visible bytes of each row. Each image is stepped by its
// own stride, so a padded picture can equal a tightly packed one and the padding never counts.
bool samePixels(const const_Image& a, const const_Image& b)
{
    if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight() || a.getColorFormat() != b.getColorFormat())
        return false;
    const int rowBytes = Image::getRowSize(a.getWidth(), a.getColorFormat());
    for (int y = 0; y < a.getHeight(); ++y)
        if (std::memcmp(a.getData() + y * a.getStride(), b.getData() + y * b.getStride(), rowBytes) != 0)
            return false;
    return true;
}

// Rows of a grey level as text: '#' 255, 'o' 50, '.' 9, '?' anything else.
std::vector<std::string> render(const const_Image& level)
{
    std::vector<std::string> rows;
    for (int y = 0; y < level.getHeight(); ++y) {
        std::string row;
        for (int x = 0; x < level.getWidth(); ++x) {
            const unsigned char v = level.getData()[y * level.getStride() + x];
            row += v == 255 ? '#' : v == 50 ? 'o' : v == 9 ? '.' : '?';
        }
        rows.push_back(row);
    }
    return rows;
}

using Mask = std::vector<std::string>;

// Three levels of 8 x 8, 4 x 4 and 2 x 2 set to 9.
ImagePyramid maskPyramid()
{
    ImagePyramid pyramid(8, 8, 3, 2.0f, 0);
    // Corners are given as four x values followed by four y values: here (-100, -100), (100,
    // -100), (100, 100) and (-100, 100), well beyond the 8 x 8 level.
    const float everything[8] = {-100, 100, 100, -100, -100, -100, 100, 100};
    // Inside and outside both get 9, which render() shows as '.', so pixels that a later fill
    // leaves alone stay recognisable.
    pyramid.fillQuad(everything, 9, 9, 0);
    return pyramid;
}

// Axis-aligned square from (2, 2) to (5, 5), counter-clockwise.
const float kSquare[8] = {2, 5, 5, 2, 2, 2, 5, 5};
// The same corners clockwise.
const float kSquareClockwise[8] = {2, 2, 5, 5, 2, 5, 5, 2};

}  // namespace

TEST(ImagePyramidTest, LevelSizesShrinkByTheFactor)
{
    // Each size comes from the rounded size above it, not from the base: with factor 1.5, 640
    // gives 427 and 427 / 1.5 = 284.67 gives 285, while 640 / 2.25 = 284.4 would give 284.
    struct Case {
        float factor;
        std::vector<std::pair<int, int>> sizes;
    } cases[] = {
        {2.0f, {{640, 480}, {320, 240}, {160, 120}, {80, 60}}},
        {1.5f, {{640, 480}, {427, 320}, {285, 213}, {190, 142}}},
    };
    for (const Case& c : cases) {
        ImagePyramid pyramid(640, 480, 4, c.factor, 0);
        ASSERT_EQ(pyramid.getNumberOfLevels(), 4);
        for (int i = 0; i < 4; ++i) {
            const const_Image* level = pyramid.getLevel(i);
            ASSERT_NE(level, nullptr);
            EXPECT_EQ(level->getWidth(), c.sizes[i].first) << c.factor << " level " << i;
            EXPECT_EQ(level->getHeight(), c.sizes[i].second) << c.factor << " level " << i;
            EXPECT_EQ(level->getColorFormat(), ECF_GRAY8);
            EXPECT_NE(level->getData(), nullptr);
        }
        EXPECT_EQ(pyramid.getLevel(4), nullptr);
        EXPECT_EQ(pyramid.getLevel(-1), nullptr);
    }
    EXPECT_EQ(ImagePyramid(10, 10, 0, 2.0f, 0).getNumberOfLevels(), 0);
    EXPECT_EQ(ImagePyramid::nextLevelSize(7, 0.0f), 0);
}

TEST(ImagePyramidTest, CopiesOwnTheirPixels)
{
    ImagePyramid pyramid(8, 8, 2, 2.0f, 2);
    pyramid.build(patternImage(8, 8));
    ImagePyramid copy(pyramid);
    ASSERT_EQ(copy.getNumberOfLevels(), 2);
    EXPECT_NE(copy.getLevel(1)->getData(), pyramid.getLevel(1)->getData());
    EXPECT_TRUE(samePixels(*copy.getLevel(1), *pyramid.getLevel(1)));
    EXPECT_EQ(copy.getScaleFactor(), 2.0f);
    EXPECT_EQ(copy.getBuildMode(), 2);
    ImagePyramid assigned(1, 1, 1, 1.5f, 0);
    assigned = pyramid;
    EXPECT_EQ(assigned.getNumberOfLevels(), 2);
    EXPECT_TRUE(samePixels(*assigned.getLevel(0), *pyramid.getLevel(0)));
}

TEST(ImagePyramidTest, ResizeLevelsReallocatesOnlyOnChange)
{
    ImagePyramid empty(0, 0, 0, 2.0f, 0);
    empty.resizeLevels(640, 480, ECF_GRAY8);
    EXPECT_EQ(empty.getNumberOfLevels(), 0);

    ImagePyramid pyramid(64, 48, 3, 2.0f, 2);
    // The buffer address tells whether the levels were reallocated: an unchanged size and format
    // must keep it.
    const unsigned char* before = pyramid.getLevel(2)->getData();
    pyramid.resizeLevels(64, 48, ECF_GRAY8);
    EXPECT_EQ(pyramid.getLevel(2)->getData(), before);
    pyramid.resizeLevels(30, 20, ECF_RGB8);
    ASSERT_EQ(pyramid.getNumberOfLevels(), 3);
    // 30 halves to 15, then 7.5 rounds up to 8; 20 gives 10, then 5.
    EXPECT_EQ(pyramid.getLevel(2)->getWidth(), 8);
    EXPECT_EQ(pyramid.getLevel(2)->getHeight(), 5);
    EXPECT_EQ(pyramid.getLevel(2)->getColorFormat(), ECF_RGB8);
}

TEST(ImagePyramidTest, AreaAverageModeResizesEveryLevelFromTheSource)
{
    Image source = patternImage(640, 480);
    ImagePyramid pyramid(640, 480, 3, 2.0f, ImagePyramid::BUILD_AREA_AVERAGE);
    const unsigned char* level1 = pyramid.getLevel(1)->getData();
    pyramid.build(source);
    EXPECT_TRUE(samePixels(*pyramid.getLevel(0), source));
    // Level 2 must equal the source resized in one step to 160 x 120; reducing level 1 again could
    // round differently.
    Image expected(160, 120, ECF_GRAY8);
    resizeImage(source, expected);
    EXPECT_TRUE(samePixels(*pyramid.getLevel(2), expected));
    // Same-sized sources reuse the buffers.
    pyramid.build(source);
    EXPECT_EQ(pyramid.getLevel(1)->getData(), level1);
}

TEST(ImagePyramidTest, ColourSourcesReformatTheLevels)
{
    Image rgb(8, 6, ECF_RGB8);
    rgb.fill(70);
    // The levels start out grey, so build() has to change their format to that of the source.
    ImagePyramid pyramid(8, 6, 2, 2.0f, ImagePyramid::BUILD_AREA_AVERAGE);
    pyramid.build(rgb);
    const const_Image* level1 = pyramid.getLevel(1);
    EXPECT_EQ(level1->getColorFormat(), ECF_RGB8);
    EXPECT_EQ(level1->getWidth(), 4);
    EXPECT_EQ(level1->getHeight(), 3);
    EXPECT_EQ(level1->getData()[3 * 4 * 3 - 1], 70);
}

TEST(ImagePyramidTest, VisionModesFilterLevelByLevel)
{
    Image source = patternImage(16, 16);
    {
        // Mode 0 with factor 2 decimates: level 1 (x, y) = level 0 (2x, 2y).
        ImagePyramid pyramid(16, 16, 3, 2.0f, ImagePyramid::BUILD_DOWNSCALE);
        pyramid.build(source);
        EXPECT_TRUE(samePixels(*pyramid.getLevel(0), source));
        const const_Image* l1 = pyramid.getLevel(1);
        const const_Image* l2 = pyramid.getLevel(2);
        // For example, level 1 (3, 2) must equal source (6, 4), which holds 5 * 6 + 3 * 4 = 42.
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                ASSERT_EQ(l1->getData()[y * 8 + x], source.getData()[2 * y * 16 + 2 * x]) << x << "," << y;
        // Decimating twice takes each fourth pixel: level 2 (1, 3) is source (4, 12), value 56.
        EXPECT_EQ(l2->getData()[3 * 4 + 1], source.getData()[12 * 16 + 4]);
    }
    {
        // Smoothing keeps a constant picture constant.
        Image flat(16, 16, ECF_GRAY8);
        // Filter weights that do not add up to one, or borders that mix in other values, would
        // move some pixel away from 77.
        flat.fill(77);
        for (float factor : {1.5f, 2.0f}) {
            ImagePyramid pyramid(16, 16, 2, factor, ImagePyramid::BUILD_SMOOTHED);
            pyramid.build(flat);
            const const_Image* l1 = pyramid.getLevel(1);
            for (int i = 0; i < l1->getWidth() * l1->getHeight(); ++i)
                ASSERT_EQ(l1->getData()[i], 77) << factor << " at " << i;
        }
    }
}

TEST(ImagePyramidTest, PaddedSourceRowsStillFillLevelZero)
{
    // 4 x 4 grey source in rows of 8 bytes.
    std::vector<unsigned char> bytes(8 * 4, 0xEE);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            bytes[y * 8 + x] = static_cast<unsigned char>(10 * y + x);
    // The 8 is the row step in bytes, twice the width. Bytes 4 to 7 of each row keep 0xEE and must
    // not reach level 0.
    Image source = Image::view(bytes.data(), 4, 4, 8, ECF_GRAY8);
    ImagePyramid pyramid(4, 4, 2, 2.0f, ImagePyramid::BUILD_DOWNSCALE);
    pyramid.build(source);
    EXPECT_TRUE(samePixels(*pyramid.getLevel(0), source));
    // Index 3 in the 2 x 2 level is (1, 1), taken from source (2, 2), which holds 10 * 2 + 2 = 22.
    EXPECT_EQ(pyramid.getLevel(1)->getData()[3], 22);
}

TEST(ImagePyramidTest, QuadMaskScalesWithEveryLevel)
{
    // Corners are scaled along with each level, and pixels on an edge count as inside. The square
    // from 2 to 5 covers pixels 2 to 5 on level 0, becomes 1 to 2.5 on level 1 (pixels 1 and 2)
    // and 0.5 to 1.25 on level 2 (pixel 1).
    struct Case {
        const char* name;
        const float* corners;
        // A value above 255, here 256 or 300, leaves the pixels of that side as they were.
        int inside, outside;
        // The margin is in pixels of each level and is not scaled down. With 1, level 0 keeps 3 to
        // 4, while 1 to 2.5 on level 1 shrinks to nothing.
        float margin;
        Mask level0, level1, level2;
    } cases[] = {
        {"inside only",
         kSquare,
         255,
         256,
         0,
         {"........", "........", "..####..", "..####..", "..####..", "..####..", "........", "........"},
         {"....", ".##.", ".##.", "...."},
         {"..", ".#"}},
        {"clockwise corners",
         kSquareClockwise,
         255,
         256,
         0,
         {"........", "........", "..####..", "..####..", "..####..", "..####..", "........", "........"},
         {"....", ".##.", ".##.", "...."},
         {"..", ".#"}},
        {"outside only",
         kSquare,
         300,
         50,
         0,
         {"oooooooo", "oooooooo", "oo....oo", "oo....oo", "oo....oo", "oo....oo", "oooooooo", "oooooooo"},
         {"oooo", "o..o", "o..o", "oooo"},
         {"oo", "o."}},
        {"both values set every pixel",
         kSquare,
         255,
         50,
         0,
         {"oooooooo", "oooooooo", "oo####oo", "oo####oo", "oo####oo", "oo####oo", "oooooooo", "oooooooo"},
         {"oooo", "o##o", "o##o", "oooo"},
         {"oo", "o#"}},
        {"margin shrinks the region",
         kSquare,
         255,
         256,
         1,
         {"........", "........", "........", "...##...", "...##...", "........", "........", "........"},
         {"....", "....", "....", "...."},
         {"..", ".."}},
    };
    for (const Case& c : cases) {
        ImagePyramid pyramid = maskPyramid();
        pyramid.fillQuad(c.corners, c.inside, c.outside, c.margin);
        EXPECT_EQ(render(*pyramid.getLevel(0)), c.level0) << c.name;
        EXPECT_EQ(render(*pyramid.getLevel(1)), c.level1) << c.name;
        EXPECT_EQ(render(*pyramid.getLevel(2)), c.level2) << c.name;
    }
}

TEST(ImagePyramidTest, QuadListPaintsEachQuad)
{
    ImagePyramid pyramid = maskPyramid();
    // The first quad covers x 0 to 2 and y 0 to 1. The second runs to 8, one past the last pixel,
    // and is cut off at 7.
    const std::vector<std::array<float, 8>> quads = {{0, 2, 2, 0, 0, 0, 1, 1}, {6, 8, 8, 6, 6, 6, 8, 8}};
    pyramid.fillQuads(quads, 255, 256, 0);
    EXPECT_EQ(render(*pyramid.getLevel(0)),
              (Mask{"###.....", "###.....", "........", "........", "........", "........", "......##", "......##"}));
}

TEST(ImagePyramidTest, TriangleVisitsOnlyTheRowsItSpans)
{
    // Right angle at (1, 1); the hypotenuse runs along x + y = 8.5.
    const float triangle[6] = {1, 7.5f, 1, 1, 1, 7.5f};
    // On row y the inside runs from 1 to 8.5 - y: row 1 reaches pixel 7, row 7 only pixel 1. Level
    // 1 halves the corners, so the limit for x + y becomes 4.25. When both values are painted, row
    // 0 is filled too.
    struct Case {
        const char* name;
        int inside, outside;
        Mask level0, level1;
    } cases[] = {
        {"inside only",
         255,
         256,
         {"........", ".#######", ".######.", ".#####..", ".####...", ".###....", ".##.....", ".#......"},
         {"....", ".###", ".##.", ".#.."}},
        // Row 0 lies outside the triangle's rows and keeps its pixels.
        {"outside only",
         256,
         50,
         {"........", "o.......", "o......o", "o.....oo", "o....ooo", "o...oooo", "o..ooooo", "o.oooooo"},
         {"....", "o...", "o..o", "o.oo"}},
        {"both values",
         255,
         50,
         {"oooooooo", "o#######", "o######o", "o#####oo", "o####ooo", "o###oooo", "o##ooooo", "o#oooooo"},
         {"oooo", "o###", "o##o", "o#oo"}},
    };
    for (const Case& c : cases) {
        ImagePyramid pyramid = maskPyramid();
        pyramid.fillTriangle(triangle, c.inside, c.outside, 0);
        EXPECT_EQ(render(*pyramid.getLevel(0)), c.level0) << c.name;
        EXPECT_EQ(render(*pyramid.getLevel(1)), c.level1) << c.name;
    }
}

TEST(ImagePyramidTest, DegenerateCornersPaintNothingOutsideTheLevels)
{
    ImagePyramid pyramid = maskPyramid();
    const float repeated[8] = {2, 2, 5, 5, 2, 2, 5, 2};  // corners 0 and 1 coincide
    pyramid.fillQuad(repeated, 255, 256, 0);
    const float nan[8] = {NAN, 1, 1, 0, 0, 0, 1, 1};
    pyramid.fillQuad(nan, 255, 256, 0);
    // These coordinates lie far outside the range of int; converting them without a clamp first is
    // undefined in C++.
    const float huge[6] = {-1e30f, 1e30f, 0, -1e30f, -1e30f, 1e30f};
    pyramid.fillTriangle(huge, 255, 256, 0);
    EXPECT_EQ(pyramid.getLevel(0)->getWidth(), 8);
}

TEST(ImagePyramidTest, PyramidViewCopiesItsArray)
{
    visionutil::PyramidView view(2);
    ASSERT_NE(view.levels, nullptr);
    // Copies duplicate the array of levels but not the pixels: data still points at this variable,
    // which has to outlive any use through the views.
    unsigned char pixel = 4;
    view.levels[0] = vision::ImageU8{&pixel, 1, 1, 1};
    view.levels[1] = vision::ImageU8{&pixel, 1, 1, 1};
    view.scaleFactor = 1.5f;
    view.filterKind = 3;
    visionutil::PyramidView copy(view);
    EXPECT_NE(copy.levels, view.levels);
    EXPECT_EQ(copy.levels[1].data, &pixel);
    EXPECT_EQ(copy.levelCount, 2);
    EXPECT_EQ(copy.scaleFactor, 1.5f);
    EXPECT_EQ(copy.filterKind, 3);
    visionutil::PyramidView other(0);
    other = view;
    EXPECT_EQ(other.levelCount, 2);
    EXPECT_EQ(other.levels[0].width, 1);
}
