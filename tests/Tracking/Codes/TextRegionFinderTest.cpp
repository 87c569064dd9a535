// Text region detection: the search region, the fixed rectangle, candidate
// selection rules, detection of a printed label, threshold retries and the
// drawn rectangles.
#include "Common/Math/RandomUtils.h"
#include "Common/Types/VisualizationLines.h"
#include "Tracking/Codes/TextRegionFinder.h"
#include "tests/Tracking/Codes/CodeTestSupport.h"
#include "tests/support/TextLabelRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace trelvo;
using namespace trelvo::tracking;
using namespace trelvo::codetest;
namespace ts = trelvo::testsupport;

namespace {

// Builds an axis-aligned quad in the corner order the finder uses: from (x, y) along the height,
// across the width and back. The ratio is width over height, so an upright 50 x 200 label gets
// 0.25.
TextQuad frontal(float x, float y, float w, float h)
{
    TextQuad q;
    q.corners[0] = {x, y};
    q.corners[1] = {x, y + h};
    q.corners[2] = {x + w, y + h};
    q.corners[3] = {x + w, y};
    q.aspectRatio = w / h;
    // The area is computed from the corners, so they must be filled in before this call.
    q.area = textQuadArea(q);
    return q;
}

graphics::Image grey(int w, int h, unsigned char value)
{
    graphics::Image image(w, h, common::ECF_GRAY8);
    image.fill(value);
    image.setOriginIsUpperLeft(true);
    return image;
}

// A dark-framed light label of w x h pixels centred in a 640 x 480 picture.
graphics::Image labelPicture(int w, int h)
{
    // The label is light with a dark border 6 pixels thick, which gives the detector two nested
    // outlines. For 220 x 50 the inner one is 208 x 38.
    graphics::Image picture = grey(640, 480, 180);
    graphics::Image inside = grey(w, h, 235);
    ts::drawFrame(inside, 0, 0, w, h, 6, 20);
    // Centring puts the label inside the middle part of the picture that the finder searches. A
    // 220 x 50 label starts at (210, 215).
    ts::pasteImage(inside, picture, (640 - w) / 2, (480 - h) / 2);
    return picture;
}

}  // namespace

TEST(TextRegionSelection, AreaAspectAndCentreRules)
{
    // The default limits are under test. The cases show that upright labels pass as well as lying
    // ones, and that an area of 2000 is just enough.
    const TextRegionBounds bounds;
    struct Case {
        const char* label;
        TextQuad quad;
        bool selected;
    } cases[] = {
        {"4:1 label", frontal(100, 100, 200, 50), true},
        {"upright 1:4 label", frontal(100, 100, 50, 200), true},
        {"2.5:1 is too narrow", frontal(100, 100, 250, 100), false},
        {"7:1 is too wide", frontal(100, 100, 350, 50), false},
        {"area 1999", frontal(100, 100, 99.95f, 20.0f), false},
        {"area 2000", frontal(100, 100, 100, 20), true},
    };
    // Each quad is passed on its own, so the result size tells directly whether it was accepted.
    // The 99.95 x 20 quad has a ratio of about 5, which leaves its area of 1999 as the only reason
    // to reject it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(selectTextRegion({c.quad}, 640, 480, bounds).size(), c.selected ? 1u : 0u);
    }
    EXPECT_NEAR(frontal(0, 0, 99.95f, 20.0f).area, 1999.0f, 0.01f);
    // Of two passing labels the one nearer the centre wins.
    const TextQuad far = frontal(0, 0, 200, 50);
    // Both labels measure 200 x 50, so only the distance can decide. This one is centred at (330,
    // 225), close to the picture's centre at (320, 240); the other is centred at (100, 25).
    const TextQuad near = frontal(230, 200, 200, 50);
    // Both orders are tried so that a result that merely takes the first or last quad would fail.
    for (const auto& order : {std::vector<TextQuad>{far, near}, std::vector<TextQuad>{near, far}}) {
        const std::vector<TextQuad> picked = selectTextRegion(order, 640, 480, bounds);
        ASSERT_EQ(picked.size(), 1u);
        EXPECT_EQ(picked[0].corners[0].x, 230.0f);
    }
    // Inclusive bounds.
    EXPECT_EQ(selectTextRegion({frontal(100, 100, 375, 100)}, 640, 480, bounds).size(), 1u);
    // With both limits at 4, a 200 x 50 quad passes only if neither comparison excludes equality.
    TextRegionBounds narrow;
    narrow.ratioMin = 4.0f;
    narrow.ratioMax = 4.0f;
    EXPECT_EQ(selectTextRegion({frontal(100, 100, 200, 50)}, 640, 480, narrow).size(), 1u);
}

TEST(TextRegionSearch, CentreRegionAndFixedRectangle)
{
    TextRegionFinder finder;
    const TextRegionBounds bounds;
    const graphics::Image picture = grey(640, 480, 128);
    // Without a fixed rectangle the search covers the middle half of each side: 640 x 480 gives
    // 320 x 240 starting at (160, 120).
    const TextRegionSearch centre = finder.findTextRegions(picture, bounds, nullptr, nullptr);
    EXPECT_EQ(centre.regionX, 160);
    EXPECT_EQ(centre.regionY, 120);
    EXPECT_EQ(centre.workingImage.getWidth(), 320);
    EXPECT_EQ(centre.workingImage.getHeight(), 240);
    // The input is top-down, but the working image is bottom-up, which is the row order the reader
    // works on.
    EXPECT_FALSE(centre.workingImage.isOriginUpperLeft());
    EXPECT_TRUE(centre.quads.empty());

    FixedTextRect rect;
    rect.x = 0.25f;
    rect.y = 0.4f;
    rect.width = 0.5f;
    rect.height = 0.2f;
    // The fractions scale with the picture: x runs from 0.25 * 640 = 160 to 480, and y from 0.4 *
    // 480 = 192 to 288. The rectangle is centred vertically, so these rows are the same counted
    // from the top or the bottom.
    const TextRegionSearch fixed = finder.findTextRegions(picture, bounds, &rect, nullptr);
    ASSERT_EQ(fixed.quads.size(), 1u);
    const float corners[4][2] = {{160, 192}, {160, 288}, {480, 288}, {480, 192}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(fixed.quads[0].corners[k].x, corners[k][0]);
        EXPECT_EQ(fixed.quads[0].corners[k].y, corners[k][1]);
    }
    EXPECT_EQ(fixed.quads[0].area, 30720.0f);
    EXPECT_TRUE(fixed.reshapePatch);
    // The ratio is taken in pixels, 320 / 96 or about 3.33, and not from the fractions, which
    // would give 0.5 / 0.2 = 2.5.
    EXPECT_FLOAT_EQ(fixed.patchRatio, 320.0f / 96.0f);
    EXPECT_EQ(fixed.workingImage.getWidth(), 640);

    // A rectangle without width or height gives no quad.
    for (const FixedTextRect& empty : {FixedTextRect{0.5f, 0.4f, 0.0f, 0.2f}, FixedTextRect{0.1f, 0.4f, 0.5f, 0.0f},
                                       FixedTextRect{1.0f, 1.0f, 0.0f, 0.0f}}) {
        const TextRegionSearch none = finder.findTextRegions(picture, bounds, &empty, nullptr);
        EXPECT_TRUE(none.quads.empty());
        // No reshaping may be requested either, as a zero height has no usable ratio.
        EXPECT_FALSE(none.reshapePatch);
    }
}

TEST(TextRegionSearch, FindsAFramedLabelAndDrawsIt)
{
    TextRegionFinder finder;
    // The camera's image size matches the picture, and its principal point is the picture's
    // centre.
    finder.setCamera(MobileCamera(500.0f, 500.0f, 320.0f, 240.0f, 640, 480));
    const graphics::Image picture = labelPicture(220, 50);
    VisualizationLines lines;
    const TextRegionSearch found = finder.findTextRegions(bottomUp(picture), TextRegionBounds(), nullptr, &lines);
    ASSERT_EQ(found.quads.size(), 1u);
    const TextQuad& q = found.quads[0];
    // The frame's outer (4.4) or inner (208 x 38) outline.
    EXPECT_GT(q.aspectRatio, 4.2f);
    // Either outline may be found: 220 / 50 = 4.4 and 208 / 38 is about 5.47, so the limits leave
    // a little room on both sides.
    EXPECT_LT(q.aspectRatio, 5.7f);
    EXPECT_GT(q.area, 2000.0f);
    // Corner 0 is the one nearest the working image's origin.
    for (int k = 1; k < 4; ++k)
        EXPECT_LE(q.corners[0].x * q.corners[0].x + q.corners[0].y * q.corners[0].y,
                  q.corners[k].x * q.corners[k].x + q.corners[k].y * q.corners[k].y + 0.25f);
    // The drawn edges are in frame pixels: shifted by the region's origin.
    ASSERT_EQ(lines.lines.size(), 4u);
    // Quads are stored in working image pixels, so the region's origin (160, 120) is added for
    // drawing. The first edge starts at corner 0 and the fourth ends there, which closes the
    // outline.
    EXPECT_FLOAT_EQ(lines.lines[0].start.x, q.corners[0].x + 160.0f);
    EXPECT_FLOAT_EQ(lines.lines[0].start.y, q.corners[0].y + 120.0f);
    EXPECT_FLOAT_EQ(lines.lines[3].end.x, q.corners[0].x + 160.0f);
    EXPECT_EQ(lines.lines[0].red, 255.0f);
    EXPECT_EQ(lines.lines[0].green, 0.0f);
    // Each edge starts at a different corner, so checking the starts covers the whole quad. The
    // label spans 210 to 430 by 215 to 265, and the limits allow some detection error around that.
    for (const VisualizationLines::Line& l : lines.lines) {
        EXPECT_GT(l.start.x, 200.0f);
        EXPECT_LT(l.start.x, 440.0f);
        EXPECT_GT(l.start.y, 200.0f);
        EXPECT_LT(l.start.y, 280.0f);
    }
    // A square is a candidate but not a label.
    EXPECT_TRUE(finder.findTextRegions(labelPicture(120, 120), TextRegionBounds(), nullptr, nullptr).quads.empty());
}

TEST(TextRegionSearch, EmptyRoundsMoveTheThresholdFourTimes)
{
    TextRegionFinder finder;
    // The threshold moves by shared random numbers, so the test seeds the generator and works out
    // the four expected steps itself. Each draw shifts the value by -45 to 44 and clamps it to 10
    // to 200 before the next; from 128 the first step lands between 83 and 172.
    seedSharedRandom(1234);
    int expected = 128;
    for (int i = 0; i < 4; ++i)
        expected = std::min(200, std::max(10, expected + sharedRandom() % 90 - 45));
    // The same seed again makes the finder see the same draws. An extra or missing draw in the
    // finder would give a different threshold and fail the test.
    seedSharedRandom(1234);
    finder.findTextRegions(grey(640, 480, 128), TextRegionBounds(), nullptr, nullptr);
    EXPECT_EQ(finder.getThreshold(), expected);
    EXPECT_GE(finder.getThreshold(), 10);
    EXPECT_LE(finder.getThreshold(), 200);
}
