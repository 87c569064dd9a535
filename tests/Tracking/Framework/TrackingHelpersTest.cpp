/*
 * Tests the free helper functions of the tracking code: loading reference images from a
 * configuration, cropping grey images, reading depth values, and projecting and drawing boxes.
 * Inputs are built in memory, apart from one small picture file in a temporary folder. Much of the
 * checking concerns row order, because images may be stored from the top or from the bottom and
 * the helpers treat this differently. Bad input is expected to give null, 0 or false, with an
 * exact error text where one is compared.
 */
#include "Common/Images/Image.h"
#include "Common/System/Logging.h"
#include "Common/Math/Matrix.h"
#include "Common/Types/VisualizationLines.h"
#include "Common/Xml/Xml.h"
#include "Tracking/Framework/TrackingHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

using namespace trelvo;
using namespace trelvo::tracking;

namespace {

// Sets the log level for one block and puts the old one back, also when an ASSERT leaves the test
// early. The level is global, so without the reset it would carry over into later tests.
class LogLevelScope {
public:
    // The old level is read in the initialiser, which runs before the body changes it.
    explicit LogLevelScope(int level) : m_previous(getLogLevel()) { setGlobalLogLevel(level); }
    ~LogLevelScope() { setGlobalLogLevel(m_previous); }

private:
    int m_previous;
};

std::unique_ptr<xml::IXml> parse(const std::string& text)
{
    std::unique_ptr<xml::IXml> doc(xml::createXml(true));
    EXPECT_TRUE(doc->loadFromMemory(text.data(), static_cast<int>(text.size()), true));
    return doc;
}

// Builds the document that kElement points into; the two have to be changed together.
std::string configuration(const std::string& attributes, const std::string& text)
{
    return "<TrackingData><SensorCOS><Parameters><ReferenceImage " + attributes + ">" + text +
           "</ReferenceImage></Parameters></SensorCOS></TrackingData>";
}

const char* const kElement = "/TrackingData/SensorCOS/Parameters/ReferenceImage/";

// Copies the pixels without the padding at the end of each row, so that images with different
// strides compare equal. Rows come out in memory order, whatever the origin of the image is.
std::vector<unsigned char> pixelsOf(const graphics::const_Image& image)
{
    std::vector<unsigned char> out;
    const int rowBytes = image.getWidth() * image.getBytesPerPixel();
    for (int y = 0; y < image.getHeight(); ++y) {
        const unsigned char* row = image.getData() + static_cast<long>(y) * image.getStride();
        out.insert(out.end(), row, row + rowBytes);
    }
    return out;
}

TEST(ReferenceImageTest, EmbeddedImagesAreDecoded)
{
    struct Case {
        const char* name;
        std::string attributes;
        std::string data;
        int width;
        int height;
        common::ECOLOR_FORMAT format;
        std::vector<unsigned char> pixels;
    };
    // In the "bin" format a byte carries seven pixels, from bit 6 down to bit 0, and bit 7 is not
    // used. "QUA=" decodes to 0x41 0x40: the first byte gives 1000001, the second starts with 1,
    // which makes the eight pixels 255 0 0 0 0 0 255 255. Rows are not padded: 0x7F from "fw=="
    // fills the first row of five and two pixels of the next.
    const Case cases[] = {
        {"packed bits", "Type=\"base64Binary\" WidthPX=\"8\" HeightPX=\"1\" Format=\"bin\"", "QUA=", 8, 1,
         common::ECF_GRAY, {255, 0, 0, 0, 0, 0, 255, 255}},
        {"packed bits over two rows, short data", "Type=\"base64Binary\" WidthPX=\"5\" HeightPX=\"4\" Format=\"bin\"",
         "fw==", 5, 4, common::ECF_GRAY, {255, 255, 255, 255, 255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"grey bytes", "Type=\"base64Binary\" WidthPX=\"2\" HeightPX=\"2\" BytesPerPixel=\"1\"", "AQIDBA==", 2, 2,
         common::ECF_GRAY, {1, 2, 3, 4}},
        {"grey bytes in MIME lines", "Type=\"base64Binary\" WidthPX=\"2\" HeightPX=\"2\" BytesPerPixel=\"1\"",
         "\r\n  AQ\r\nID\nBA==\n", 2, 2, common::ECF_GRAY, {1, 2, 3, 4}},
        {"grey without padding", "Type=\"base64Binary\" WidthPX=\"2\" HeightPX=\"2\" BytesPerPixel=\"1\"", "AQIDBA", 2,
         2, common::ECF_GRAY, {1, 2, 3, 4}},
        {"four bytes per pixel means RGB", "Type=\"base64Binary\" WidthPX=\"1\" HeightPX=\"1\" BytesPerPixel=\"4\"",
         "ChQe", 1, 1, common::ECF_R8G8B8, {10, 20, 30}},
        {"no pixel size means RGB", "Type=\"base64Binary\" WidthPX=\"2\" HeightPX=\"1\" Format=\"raw\"", "AQIDBAUG",
         2, 1, common::ECF_R8G8B8, {1, 2, 3, 4, 5, 6}},
        {"short data leaves zeros", "Type=\"base64Binary\" WidthPX=\"3\" HeightPX=\"1\" BytesPerPixel=\"1\"", "CQ==",
         3, 1, common::ECF_GRAY, {9, 0, 0}},
        {"extra data is dropped", "Type=\"base64Binary\" WidthPX=\"1\" HeightPX=\"2\" BytesPerPixel=\"1\"",
         "AQIDBAUG", 1, 2, common::ECF_GRAY, {1, 2}},
        {"attribute names in any case", "type=\"base64Binary\" widthpx=\"2\" HEIGHTPX=\"1\" bytesPerPixel=\"1\"",
         "Bwg=", 2, 1, common::ECF_GRAY, {7, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = parse(configuration(c.attributes, c.data));
        // The loader returns a new image that the caller owns.
        std::unique_ptr<graphics::Image> image(loadReferenceImageFromXml(*doc, Path(), kElement));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->getWidth(), c.width);
        EXPECT_EQ(image->getHeight(), c.height);
        EXPECT_EQ(image->getColorFormat(), c.format);
        EXPECT_TRUE(image->isOriginUpperLeft());
        EXPECT_EQ(pixelsOf(*image), c.pixels);
    }
}

TEST(ReferenceImageTest, BadEmbeddedImagesAreRefused)
{
    struct Case {
        std::string attributes;
        std::string data;
        const char* stderrText;
    };
    // Empty data is refused without a message. A missing WidthPX counts as 0. The size has to be
    // checked before memory is reserved: 2147483647 x 2147483647 does not fit an int, and 16384 x
    // 16384 is already 268435456 pixels. The last case has a valid size but a character outside
    // the base64 alphabet.
    const Case cases[] = {
        {"Type=\"base64Binary\" WidthPX=\"2\" HeightPX=\"2\"", "", ""},
        {"Type=\"base64Binary\" HeightPX=\"2\"", "AQIDBA==", "ERROR: Invalid size of embedded reference image: 0 x 2\n"},
        {"Type=\"base64Binary\" WidthPX=\"4\" HeightPX=\"-1\"", "AQIDBA==",
         "ERROR: Invalid size of embedded reference image: 4 x -1\n"},
        {"Type=\"base64Binary\" WidthPX=\"2147483647\" HeightPX=\"2147483647\"", "AQIDBA==",
         "ERROR: Invalid size of embedded reference image: 2147483647 x 2147483647\n"},
        {"Type=\"base64Binary\" WidthPX=\"16384\" HeightPX=\"16384\" Format=\"bin\"", "AQIDBA==",
         "ERROR: Invalid size of embedded reference image: 16384 x 16384\n"},
        {"Type=\"base64Binary\" WidthPX=\"2\" HeightPX=\"2\" BytesPerPixel=\"1\"", "A*ID",
         "ERROR: Could not decode embedded reference image\n"},
    };
    // The error texts are compared exactly, so the level must not depend on what ran before.
    LogLevelScope level(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes + " " + c.data);
        auto doc = parse(configuration(c.attributes, c.data));
        testing::internal::CaptureStderr();
        std::unique_ptr<graphics::Image> image(loadReferenceImageFromXml(*doc, Path(), kElement));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.stderrText);
        EXPECT_FALSE(image);
    }
}

// Gives each test a fresh folder with one small picture in it, so that relative and absolute file
// names can be tried.
class ReferenceImageFileTest : public testing::Test {
protected:
    void SetUp() override
    {
        const char* tmp = std::getenv("TMPDIR");
        // mkdtemp replaces the six X in place with a unique ending, so it needs a writable buffer
        // and the pattern must end with them.
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/trelvo-refimage-XXXXXX";
        ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
        m_dir = pattern;
        // 3 x 2 RGB picture; the top-left pixel is (200, 10, 20).
        std::ofstream out(m_dir + "/ref.ppm", std::ios::binary);
        // 3 x 2 pixels of three bytes make 18. The remaining values count up, so a swapped row or
        // channel would be noticed.
        const unsigned char pixels[18] = {200, 10, 20, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
        // Binary PPM header: format mark, width and height, largest value. Exactly one whitespace
        // character may stand between it and the pixels.
        out << "P6\n3 2\n255\n";
        out.write(reinterpret_cast<const char*>(pixels), sizeof(pixels));
    }
    void TearDown() override
    {
        // rmdir removes only an empty folder, so the picture has to go first. A test that writes
        // further files must delete them here too.
        std::remove((m_dir + "/ref.ppm").c_str());
        rmdir(m_dir.c_str());
    }

    std::string m_dir;
};

TEST_F(ReferenceImageFileTest, FileNamesResolveAgainstTheConfigurationFolder)
{
    struct Case {
        std::string attributes;
        std::string text;
        std::string basePath;
        bool found;
        std::string stderrText;
    };
    // Blanks around the name are trimmed, a slash at the end of the folder makes no difference,
    // and an absolute name ignores the folder. In the last case the value "base64binary" is not
    // spelled exactly as "base64Binary", so the data is taken for a file name.
    const std::vector<Case> cases = {
        {"", " ref.ppm\n", m_dir, true, ""},
        {"Type=\"file\"", "ref.ppm", m_dir + "/", true, ""},
        {"", m_dir + "/ref.ppm", "/nonexistent", true, ""},
        {"", "missing.ppm", m_dir, false,
         "ERROR: Could not read image 'missing.ppm' ('" + m_dir + "/missing.ppm')\n"},
        {"Type=\"base64binary\" WidthPX=\"8\" HeightPX=\"1\" Format=\"bin\"", "QUA=", m_dir, false,
         "ERROR: Could not read image 'QUA=' ('" + m_dir + "/QUA=')\n"},
    };
    LogLevelScope level(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes + " " + c.text);
        auto doc = parse(configuration(c.attributes, c.text));
        testing::internal::CaptureStderr();
        std::unique_ptr<graphics::Image> image(
            loadReferenceImageFromXml(*doc, Path::fromUTF8(c.basePath.c_str()), kElement));
        // Only the end of the captured text is compared. For the cases that succeed the expected
        // text is empty and matches any output.
        const std::string err = testing::internal::GetCapturedStderr();
        // The picture loader may add lines of its own before ours.
        EXPECT_TRUE(err.size() >= c.stderrText.size() &&
                    err.compare(err.size() - c.stderrText.size(), std::string::npos, c.stderrText) == 0)
            << err;
        ASSERT_EQ(static_cast<bool>(image), c.found);
        if (!image)
            continue;
        EXPECT_EQ(image->getWidth(), 3);
        EXPECT_EQ(image->getHeight(), 2);
        EXPECT_EQ(image->getColorFormat(), common::ECF_R8G8B8);
        // The loader may deliver either row order. With two rows, the top one is row 0 or row 1 in
        // memory.
        const int topRow = image->isOriginUpperLeft() ? 0 : 1;
        const unsigned char* topLeft = image->getData() + topRow * image->getStride();
        EXPECT_EQ(topLeft[0], 200);
        EXPECT_EQ(topLeft[1], 10);
        EXPECT_EQ(topLeft[2], 20);
    }
}

// Source pixel (x, y) holds (x + 7 * y) mod 256.
graphics::Image makeGrey(int width, int height)
{
    // Neighbours differ by 1 along a row and by 7 between rows, so a crop that is shifted or has
    // its rows in the wrong order gives other values.
    graphics::Image image(width, height, common::ECF_GRAY);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.getData()[y * image.getStride() + x] = static_cast<unsigned char>((x + 7 * y) % 256);
    return image;
}

TEST(CropImageTest, RectanglesAreNormalisedAlignedAndClamped)
{
    struct Case {
        const char* name;
        int width, height;
        int x1, y1, x2, y2, blockSize;
        int minX, minY, maxX, maxY;
    };
    // Corners are inclusive, so 2 to 8 is a width of 7. With block size 4 it grows to 2 to 9; at
    // the right edge 3 to 9 grows to the left instead, and without room on either side it stays. A
    // width of 5 shrinks: 1 to 5 becomes 1 to 4. The height follows the same pattern: 2 to 12 is
    // 11 rows and becomes 2 to 13.
    const Case cases[] = {
        {"corners in any order", 12, 24, 10, 20, 3, 5, 0, 3, 5, 10, 20},
        {"width 7 grows on the right", 20, 4, 2, 0, 8, 3, 4, 2, 0, 9, 3},
        {"width 7 grows on the left at the edge", 10, 4, 3, 0, 9, 3, 4, 2, 0, 9, 3},
        {"no room on either side", 7, 4, 0, 0, 6, 3, 4, 0, 0, 6, 3},
        {"width 5 shrinks to 4", 20, 4, 1, 0, 5, 3, 4, 1, 0, 4, 3},
        {"height aligned, width of 6 left as it is", 6, 30, 0, 2, 5, 12, 4, 0, 2, 5, 13},
        {"negative block size ignored", 12, 24, 1, 1, 3, 3, -4, 1, 1, 3, 3},
        {"clamped to the image", 12, 24, -5, -5, 100, 100, 0, 0, 0, 11, 23},
        {"single pixel", 12, 24, 4, 4, 4, 4, 0, 4, 4, 4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const graphics::Image source = makeGrey(c.width, c.height);
        // cropImage writes the adjusted rectangle back into its arguments, so it gets copies and
        // the expected values stay untouched.
        int x1 = c.x1, y1 = c.y1, x2 = c.x2, y2 = c.y2;
        std::unique_ptr<graphics::Image> crop(cropImage(source, x1, y1, x2, y2, c.blockSize));
        ASSERT_TRUE(crop);
        EXPECT_EQ(x1, c.minX);
        EXPECT_EQ(y1, c.minY);
        EXPECT_EQ(x2, c.maxX);
        EXPECT_EQ(y2, c.maxY);
        ASSERT_EQ(crop->getWidth(), c.maxX - c.minX + 1);
        ASSERT_EQ(crop->getHeight(), c.maxY - c.minY + 1);
        EXPECT_EQ(crop->getColorFormat(), common::ECF_GRAY);
        for (int i = 0; i < crop->getHeight(); ++i) {
            for (int x = 0; x < crop->getWidth(); ++x) {
                // The crop is upside down relative to the source in memory: its row 0 comes from
                // maxY, its last row from minY.
                const unsigned char expected = source.getData()[(c.maxY - i) * source.getStride() + c.minX + x];
                ASSERT_EQ(crop->getData()[i * crop->getStride() + x], expected) << "row " << i << " column " << x;
            }
        }
    }
}

TEST(CropImageTest, RefusesOtherFormatsAndRectanglesOutside)
{
    LogLevelScope level(1);
    const graphics::Image grey = makeGrey(8, 8);
    // Starts at column 9 of an image whose last column is 7. Nothing is left after clamping, which
    // gives null instead of a crop of the border.
    int x1 = 9, y1 = 0, x2 = 20, y2 = 4;
    EXPECT_EQ(cropImage(grey, x1, y1, x2, y2, 0), nullptr);
    x1 = -10, y1 = -10, x2 = -1, y2 = 3;
    EXPECT_EQ(cropImage(grey, x1, y1, x2, y2, 0), nullptr);

    graphics::Image rgb(8, 8, common::ECF_R8G8B8);
    rgb.fill(1);
    x1 = 0, y1 = 0, x2 = 3, y2 = 3;
    testing::internal::CaptureStderr();
    EXPECT_EQ(cropImage(rgb, x1, y1, x2, y2, 0), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: Cannot crop an image that is not an 8-bit grey image\n");
    // Captured only to keep the output quiet; for an empty image no particular text is required.
    testing::internal::CaptureStderr();
    EXPECT_EQ(cropImage(graphics::Image(), x1, y1, x2, y2, 0), nullptr);
    testing::internal::GetCapturedStderr();
}

// Expects width * height values and copies them row by row, since the stride may be larger than
// the row. The origin flag changes only how the rows are to be read; the memory layout stays the
// same.
graphics::Image makeDepth(int width, int height, const std::vector<uint16_t>& rowsInMemory, bool upperLeft)
{
    graphics::Image image(width, height, common::ECF_D16);
    for (int y = 0; y < height; ++y)
        std::memcpy(image.getData() + y * image.getStride(), &rowsInMemory[static_cast<size_t>(y * width)],
                    static_cast<size_t>(width) * 2);
    image.setOriginIsUpperLeft(upperLeft);
    return image;
}

// Each map pixel is a pair of floats, x then y, which makes 8 bytes per pixel.
graphics::Image makeMap(int width, int height, const std::vector<float>& xy)
{
    graphics::Image image(width, height, common::ECF_UV32);
    for (int y = 0; y < height; ++y)
        std::memcpy(image.getData() + y * image.getStride(), &xy[static_cast<size_t>(y * width * 2)],
                    static_cast<size_t>(width) * 8);
    return image;
}

TEST(DepthValueTest, ReadsThroughOriginAndCoordinateMap)
{
    // Memory rows: row 0 = 1 2 3, row 1 = 4 5 6.
    const graphics::Image bottomUp = makeDepth(3, 2, {1, 2, 3, 4, 5, 6}, false);
    // Same memory as bottomUp but the other origin. Rows are counted from the bottom, so (0, 0) is
    // memory row 1 and gives 4, while (1, 1) is memory row 0 and gives 2.
    const graphics::Image topDown = makeDepth(3, 2, {1, 2, 3, 4, 5, 6}, true);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Map grid 2 x 1: (0,0) -> (2.7, 1.2); (1,0) -> (-0.5, 0.9).
    const graphics::Image map = makeMap(2, 1, {2.7f, 1.2f, -0.5f, 0.9f});
    // x = 3.0 is just past the last column of the depth image, and NaN has no valid conversion to
    // an integer, so it must be caught before the cast.
    const graphics::Image badMap = makeMap(2, 1, {3.0f, 0.f, nan, 0.f});

    struct Case {
        const char* name;
        const graphics::Image* depth;
        int column, row;
        const graphics::Image* map;
        uint16_t expected;
    };
    // With a map, column and row select a map pixel, and its content is cut toward zero to give
    // the depth pixel: (2.7, 1.2) becomes (2, 1) and reads 6. (-0.5, 0.9) becomes (0, 0) and reads
    // 1; rounding down would have put it outside. 0 is the answer for anything that cannot be
    // read.
    const Case cases[] = {
        {"bottom-up first row", &bottomUp, 0, 0, nullptr, 1},
        {"bottom-up second row", &bottomUp, 2, 1, nullptr, 6},
        {"top-down (0, 0) is the bottom-left pixel", &topDown, 0, 0, nullptr, 4},
        {"top-down (1, 1)", &topDown, 1, 1, nullptr, 2},
        {"column outside", &bottomUp, 3, 0, nullptr, 0},
        {"negative row", &bottomUp, 0, -1, nullptr, 0},
        {"mapped and truncated", &bottomUp, 0, 0, &map, 6},
        {"mapped toward zero", &bottomUp, 1, 0, &map, 1},
        {"outside the map grid", &bottomUp, 0, 1, &map, 0},
        {"mapped outside the depth image", &bottomUp, 0, 0, &badMap, 0},
        {"mapped to NaN", &bottomUp, 1, 0, &badMap, 0},
        {"map of the wrong format", &bottomUp, 0, 0, &topDown, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(getDepthValue(*c.depth, c.column, c.row, c.map), c.expected);
    }
    const graphics::Image grey = makeGrey(3, 2);
    EXPECT_EQ(getDepthValue(grey, 0, 0, nullptr), 0);
    EXPECT_EQ(getDepthValue(graphics::Image(), 0, 0, nullptr), 0);
}

TEST(DepthValueTest, MeanInWindowRejectsHolesAndEdges)
{
    struct Case {
        const char* name;
        std::vector<uint16_t> values;  // 4 x 4, memory rows
        int column, row, radius;
        uint16_t expected;
    };
    const std::vector<uint16_t> flat(16, 100);
    std::vector<uint16_t> raisedCentre = flat;
    // Index is row * 4 + column; the raised value is the centre of the windows around (1, 1).
    raisedCentre[1 * 4 + 1] = 104;
    std::vector<uint16_t> hole = flat;
    hole[2 * 4 + 2] = 0;
    std::vector<uint16_t> edge = flat;
    edge[0] = 111;
    std::vector<uint16_t> tenPercent = flat;
    tenPercent[0] = 110;
    // The centre is added twice and the divisor is one higher to match. For the raised centre that
    // is (8 * 100 + 2 * 104) / 10 = 100.8, cut to 100. With 110 in a corner it is (7 * 100 + 110 +
    // 2 * 100) / 10 = 101. A neighbour may differ from the centre by ten percent at most: 110
    // passes, 111 gives 0. The huge radius would overflow an int if it were simply added to the
    // column.
    const Case cases[] = {
        {"flat", flat, 1, 1, 1, 100},
        {"centre counted twice, mean truncated", raisedCentre, 1, 1, 1, 100},
        {"radius 0 gives the centre", raisedCentre, 1, 1, 0, 104},
        {"a hole in the window", hole, 1, 1, 1, 0},
        {"hole at the centre", hole, 2, 2, 0, 0},
        {"more than ten percent", edge, 1, 1, 1, 0},
        {"exactly ten percent", tenPercent, 1, 1, 1, 101},
        {"window crosses the border", flat, 0, 1, 1, 0},
        {"huge radius", flat, 1, 1, 2147483647, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const graphics::Image depth = makeDepth(4, 4, c.values, false);
        EXPECT_EQ(getMeanDepthInWindow(depth, c.column, c.row, nullptr, c.radius), c.expected);
    }
}

TEST(SegmentTest, BoxEdgesInOrder)
{
    BoundingBox box;
    box.min = Vector3d(0, 1, 2);
    box.max = Vector3d(3, 4, 5);
    // Starts with three entries to show that the function sets the size itself and does not
    // append.
    std::vector<Segment3D> segments(3);
    boxToSegments(segments, box);
    // The order is part of the contract: three edges from the minimum corner, three from the
    // maximum corner, then the other six. The six bounds are all different, so a mixed-up axis
    // cannot go unnoticed.
    const float expected[12][6] = {
        {0, 1, 2, 3, 1, 2}, {0, 1, 2, 0, 4, 2}, {0, 1, 2, 0, 1, 5}, {3, 4, 5, 0, 4, 5},
        {3, 4, 5, 3, 1, 5}, {3, 4, 5, 3, 4, 2}, {3, 1, 2, 3, 1, 5}, {3, 1, 2, 3, 4, 2},
        {0, 4, 2, 0, 4, 5}, {0, 4, 2, 3, 4, 2}, {0, 1, 5, 0, 4, 5}, {0, 1, 5, 3, 1, 5},
    };
    ASSERT_EQ(segments.size(), 12u);
    for (size_t i = 0; i < 12; ++i) {
        const Segment3D& s = segments[i];
        const float got[6] = {s.start.x, s.start.y, s.start.z, s.end.x, s.end.y, s.end.z};
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(got[k], expected[i][k]) << "edge " << i << " value " << k;
    }
}

// Keeps x, y and z as they are, so w equals z and points with negative z are in front of the
// camera. It relies on a new FMatrix being filled with zeros.
math::FMatrix cameraProjection()
{
    math::FMatrix A(3, 4);
    A(0, 0) = 1;
    A(1, 1) = 1;
    A(2, 2) = 1;
    return A;
}

math::FMatrix identityPose()
{
    math::FMatrix B(4, 4);
    B.setDiagonal(1.f);
    return B;
}

TEST(SegmentTest, ProjectionClipsAtTheNearPlane)
{
    struct Case {
        const char* name;
        Segment3D segment;
        bool visible;
        Segment2D expected;
    };
    // (1, 2, -0.5) divides by w = -0.5 and gives (-2, -4). The plane w = -1 matters only when one
    // end is behind the camera: from (2, 4, -2) to (-1, 1, 1) it is met after a third of the way,
    // at (1, 3, -1), which projects to (-1, -3). If the front end is itself at w = -0.5, no part
    // lies beyond that plane and the segment is dropped, although a segment with both ends there
    // is kept.
    const Case cases[] = {
        {"both in front", {Vector3d(1, 2, -0.5f), Vector3d(3, 4, -0.5f)}, true, {-2, -4, -6, -8}},
        {"end behind is clipped at w = -1", {Vector3d(2, 4, -2), Vector3d(-1, 1, 1)}, true, {-1, -2, -1, -3}},
        {"start behind is clipped at w = -1", {Vector3d(-1, 1, 1), Vector3d(2, 4, -2)}, true, {-1, -3, -1, -2}},
        {"front end beyond the near plane", {Vector3d(1, 1, -0.5f), Vector3d(1, 1, 1)}, false, {}},
        {"both behind, equal w", {Vector3d(1, 1, 2), Vector3d(5, 1, 2)}, false, {}},
        {"both behind", {Vector3d(1, 1, 2), Vector3d(5, 1, 3)}, false, {}},
        {"on the camera plane", {Vector3d(1, 1, 0), Vector3d(5, 1, 0)}, false, {}},
    };
    const math::FMatrix A = cameraProjection();
    const math::FMatrix B = identityPose();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Segment2D out{};
        // ASSERT, since the coordinates are meaningful only for a visible segment.
        ASSERT_EQ(projectAndClipSegment(c.segment, A, B, out), c.visible);
        if (!c.visible)
            continue;
        EXPECT_FLOAT_EQ(out.x1, c.expected.x1);
        EXPECT_FLOAT_EQ(out.y1, c.expected.y1);
        EXPECT_FLOAT_EQ(out.x2, c.expected.x2);
        EXPECT_FLOAT_EQ(out.y2, c.expected.y2);
    }
    Segment2D out{};
    // The projection has to be 3 x 4; other sizes are refused before an element is read.
    EXPECT_FALSE(projectAndClipSegment(cases[0].segment, math::FMatrix(3, 3), B, out));
    EXPECT_FALSE(projectAndClipSegment(cases[0].segment, math::FMatrix(2, 4), B, out));

    std::vector<Segment3D> segments;
    for (const Case& c : cases)
        segments.push_back(c.segment);
    // Five entries shrink to three: hidden segments are left out and the old content is replaced.
    // The visible ones keep their order, but an index no longer matches the input list.
    std::vector<Segment2D> projected(5);
    projectSegments(segments, projected, A, B);
    ASSERT_EQ(projected.size(), 3u);
    EXPECT_FLOAT_EQ(projected[1].y2, -3);
    EXPECT_FLOAT_EQ(projected[2].x1, -1);
}

TEST(SegmentTest, BoundingBoxIsDrawnAsLines)
{
    BoundingBox box;
    // The box lies fully in front of the camera, with w from -6 to -4, so none of the twelve edges
    // is dropped or clipped.
    box.min = Vector3d(-1, -1, -6);
    box.max = Vector3d(1, 1, -4);
    math::FMatrix pose = identityPose();
    pose(0, 3) = 1.f;  // moves the box one unit along x
    VisualizationLines lines;
    drawBoundingBox(box, cameraProjection(), pose, lines, Vector4d(255, 128, 0, 200));
    ASSERT_EQ(lines.lines.size(), 12u);
    // The first line is the edge along x from the minimum corner, which depends on the edge order
    // of boxToSegments.
    const VisualizationLines::Line& first = lines.lines[0];
    // (-1, -1, -6) -> (0, -1, -6) -> (0, 1/6); (1, -1, -6) -> (2, -1, -6) -> (-1/3, 1/6).
    EXPECT_FLOAT_EQ(first.start.x, 0.f);
    EXPECT_FLOAT_EQ(first.start.y, 1.f / 6.f);
    EXPECT_FLOAT_EQ(first.end.x, -1.f / 3.f);
    EXPECT_FLOAT_EQ(first.end.y, 1.f / 6.f);
    // The four colour values arrive as red, green, blue and alpha, unscaled. The points are
    // already projected, so z stays 0.
    for (const VisualizationLines::Line& line : lines.lines) {
        EXPECT_EQ(line.red, 255.f);
        EXPECT_EQ(line.green, 128.f);
        EXPECT_EQ(line.blue, 0.f);
        EXPECT_EQ(line.alpha, 200.f);
        EXPECT_EQ(line.style, 0);
        EXPECT_EQ(line.start.z, 0.f);
        EXPECT_EQ(line.end.z, 0.f);
    }
}

}  // namespace
