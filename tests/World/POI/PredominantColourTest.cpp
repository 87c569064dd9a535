// Predominant colour classes of thumbnails.

#include "World/POI/TrelvoWorldPOIManager.h"

#include "Common/Images/Image.h"
#include "Common/Images/ImageIO.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace trelvo {
namespace {

using namespace world;
typedef TrelvoWorldPOIManager M;

// Joins the four-byte pixels into one contiguous RGBA buffer, because classifyPixels takes a raw
// pointer with a width and a height. Two pixels become 8 bytes, which the loop below passes on as
// an image 2 wide and 1 high.
std::vector<unsigned char> pixels(std::initializer_list<std::vector<unsigned char>> list)
{
    std::vector<unsigned char> out;
    for (const auto& p : list)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(PredominantColour, PixelClasses)
{
    // Value is the largest channel over 255, so 100 gives 0.392 and falls into the dark class. For
    // the double count, one blue pixel weighs 2 against one grey and wins, but loses against three
    // greys.
    const struct {
        std::vector<unsigned char> rgba;
        EPOI_PREDOMINANT_COLOR expected;
    } cases[] = {
        {pixels({{255, 0, 0, 255}}), EPPC_RED},
        {pixels({{128, 0, 0, 255}}), EPPC_RED},  // value 0.502 is not dark
        {pixels({{100, 0, 0, 255}}), EPPC_RED_DARK},
        {pixels({{128, 128, 128, 255}}), EPPC_DEFAULT},
        {pixels({{60, 60, 60, 255}}), EPPC_DEFAULT_DARK},
        {pixels({{255, 0, 0, 119}, {0, 0, 255, 0}}), EPPC_DEFAULT},  // nothing opaque enough
        // Coloured pixels count twice.
        {pixels({{0, 0, 255, 255}, {200, 200, 200, 255}}), EPPC_BLUE},
        {pixels({{0, 0, 255, 255}, {200, 200, 200, 255}, {200, 200, 200, 255}, {200, 200, 200, 255}}), EPPC_DEFAULT},
        // Ties go to the lower class.
        {pixels({{255, 0, 0, 255}, {0, 255, 0, 255}}), EPPC_RED},
        {pixels({{0, 255, 0, 255}, {0, 255, 255, 255}}), EPPC_GREEN},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, M::classifyPixels(c.rgba.data(), static_cast<int>(c.rgba.size() / 4), 1))
            << int(c.rgba[0]) << "," << int(c.rgba[1]) << "," << int(c.rgba[2]);
}

TEST(PredominantColour, HueBoundaries)
{
    // Each class begins at its lower bound: 25.99 is still red and 26 is already brown. Red lies
    // on both ends of the circle, from 317 up and again below 26.
    const struct {
        float hue;
        EPOI_PREDOMINANT_COLOR expected;
    } cases[] = {{0, EPPC_RED},      {25.99f, EPPC_RED},    {26, EPPC_BROWN},  {39.9f, EPPC_BROWN},
                 {40, EPPC_YELLOW},  {73, EPPC_GREEN},      {165, EPPC_CYAN},  {198, EPPC_BLUE},
                 {268, EPPC_PURPLE}, {316.9f, EPPC_PURPLE}, {317, EPPC_RED},   {359.9f, EPPC_RED}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.expected, M::colorClassForHSV(c.hue, 1, 1)) << c.hue;
        // A dark class directly follows its bright one in the enumeration, so lowering the value
        // to 0.4 must add exactly one. An enumerator put between the two would break this.
        EXPECT_EQ(c.expected + 1, M::colorClassForHSV(c.hue, 1, 0.4f)) << c.hue;
    }
    float h, s, v;
    M::rgbToHsv(255, 0, 255, &h, &s, &v);
    EXPECT_FLOAT_EQ(300, h);
    // A grey has no chroma and therefore no defined hue; hue and saturation are then both 0.
    M::rgbToHsv(10, 10, 10, &h, &s, &v);
    EXPECT_EQ(0, h);
    EXPECT_EQ(0, s);
}

TEST(PredominantColour, WorkingSizeAndFileCache)
{
    // A width of 400 comes down to 16 and the height follows by the same factor of 25. A width of
    // 10 is left alone even at a height of 400, so height by itself causes no reduction.
    EXPECT_EQ(16, M::predominantColorWorkingSize(400, 100).x);
    EXPECT_EQ(4, M::predominantColorWorkingSize(400, 100).y);
    EXPECT_EQ(10, M::predominantColorWorkingSize(10, 400).x);
    EXPECT_EQ(400, M::predominantColorWorkingSize(10, 400).y);

    testsupport::ScratchDir scratch;
    graphics::Image image(400, 100, common::ECF_RGBA8);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 400; ++x) {
            // Rows are addressed through the stride, which may be larger than 4 * width.
            unsigned char* p = image.getData() + y * image.getStride() + 4 * x;
            p[0] = 20;
            p[1] = 200;
            p[2] = 30;
            p[3] = 255;
        }
    const Path file = Path::fromUTF8(scratch.file("thumb.png").c_str());
    ASSERT_TRUE(ImageIO::saveImage(image, file));
    std::map<std::string, EPOI_PREDOMINANT_COLOR> cache;
    EPOI_PREDOMINANT_COLOR colour = EPPC_UNKNOWN;
    ASSERT_TRUE(M::computePredominantColor(file, &colour, &cache));
    EXPECT_EQ(EPPC_GREEN, colour);
    // The second time the cache answers, without the file.
    std::remove(scratch.file("thumb.png").c_str());
    // Reset, so that the green below can only come from this second call.
    colour = EPPC_UNKNOWN;
    ASSERT_TRUE(M::computePredominantColor(file, &colour, &cache));
    EXPECT_EQ(EPPC_GREEN, colour);
    // With neither a cache entry nor a file there is no answer.
    EXPECT_FALSE(M::computePredominantColor(Path::fromUTF8(scratch.file("none.png").c_str()), &colour, &cache));
}

}  // namespace
}  // namespace trelvo
