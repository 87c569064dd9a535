/*
 * Exercises KeypointTracker on synthetic textures: how positions are rounded to a pyramid level,
 * how full levels and masks are handled, and how points follow a known shift. Each test builds a
 * four-level pyramid, adds keypoints under their keys and reads them back with findTrack, which
 * reports full-resolution coordinates. The shift test compares a point's position before and after
 * trackAll, so the positions must be read back before the second pyramid is tracked.
 */
#include "Tracking/SLAM/PointTracking/KeypointTracker.h"

#include <gtest/gtest.h>

#include "tests/support/SyntheticTexture.h"

namespace trelvo {
namespace tracking {
namespace {

graphics::ImagePyramid pyramidOf(const graphics::Image& image)
{
    graphics::ImagePyramid p(image.getWidth(), image.getHeight(), 4, 1.5f, 0);
    p.build(image);
    return p;
}

// The texture moved by (dx, dy) pixels.
graphics::Image shifted(const std::vector<uint8_t>& texture, int tw, int w, int h, int dx, int dy)
{
    // The picture is a window into the texture that starts at (40, 40) less the shift, so positive
    // shifts move the content right and down: what shows at x = 100 without a shift shows at 109
    // for dx = 9. The margin keeps indices from going negative for shifts up to 40, and the
    // texture must reach at least w + 40 - dx across and h + 40 - dy down.
    graphics::Image out(w, h, common::ECF_GRAY8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out.getData()[y * out.getStride() + x] = texture[static_cast<size_t>(y + 40 - dy) * tw + (x + 40 - dx)];
    return out;
}

TEST(KeypointTracker, StoresPointsAtTheirLevelAndFindsThemOnTheFirstLevel)
{
    const graphics::ImagePyramid p = pyramidOf(testsupport::makeSyntheticTexture(320, 240, 5));
    KeypointTracker tracker(4);
    const TrackedPointKey a;
    TrackedKeypoint k;
    k.x = 10.2f;
    k.y = 7.7f;
    k.level = 1;
    ASSERT_TRUE(tracker.addKeypoint(p, k, a));
    TrackedKeypoint found;
    ASSERT_TRUE(tracker.findTrack(a, found));
    EXPECT_EQ(found.level, 1);
    // Positions are rounded to whole pixels of their level: 10.2 / 1.5 = 6.8 becomes 7 and 7.7 /
    // 1.5 = 5.13 becomes 5, which read back as 10.5 and 7.5.
    EXPECT_FLOAT_EQ(found.x, 7 * 1.5f);
    EXPECT_FLOAT_EQ(found.y, 5 * 1.5f);

    // The same key on level 2 as well: level 1 answers.
    k.level = 2;
    k.x = 60;
    k.y = 60;
    ASSERT_TRUE(tracker.addKeypoint(p, k, a));
    ASSERT_TRUE(tracker.findTrack(a, found));
    EXPECT_EQ(found.level, 1);
    // One call has to clear the key from both levels. The failed findTrack alone would not say
    // which level was cleared, hence the separate count for level 2.
    tracker.removeKeypoint(a);
    EXPECT_FALSE(tracker.findTrack(a, found));
    EXPECT_EQ(tracker.getNumTrackedPoints(2), 0);

    // Out-of-range levels are refused.
    k.level = 4;
    EXPECT_FALSE(tracker.addKeypoint(p, k, TrackedPointKey()));
    k.level = -1;
    EXPECT_FALSE(tracker.addKeypoint(p, k, TrackedPointKey()));
}

TEST(KeypointTracker, LevelPositionsUseTheFixedLevelScalesWhateverThePyramid)
{
    // A pyramid of factor 2 still gets level positions of (2/3)^level.
    graphics::ImagePyramid p(320, 240, 4, 2.0f, 0);
    p.build(testsupport::makeSyntheticTexture(320, 240, 5));
    KeypointTracker tracker(4);
    // At level 2 the scale is 2.25, so 30 / 2.25 = 13.33 is stored as 13 and read back as 29.25.
    // If the pyramid's own factor were used, 10.2 at level 1 would round from 5.1 to 5 and come
    // back as 10 instead of 10.5.
    const struct {
        float x, y;
        int level;
        float foundX, foundY;
    } cases[] = {{10.2f, 7.7f, 1, 7 * 1.5f, 5 * 1.5f}, {30.f, 30.f, 2, 13 * 2.25f, 13 * 2.25f},
                 {12.f, 15.f, 0, 12.f, 15.f}};
    for (const auto& c : cases) {
        // A new key is needed on each pass. The tracker is shared and findTrack answers from the
        // first level holding the key, so a reused one would return the level 1 position in the
        // level 2 case.
        const TrackedPointKey key;
        TrackedKeypoint k;
        k.x = c.x;
        k.y = c.y;
        k.level = c.level;
        ASSERT_TRUE(tracker.addKeypoint(p, k, key)) << c.x;
        TrackedKeypoint found;
        ASSERT_TRUE(tracker.findTrack(key, found));
        EXPECT_FLOAT_EQ(found.x, c.foundX);
        EXPECT_FLOAT_EQ(found.y, c.foundY);
        EXPECT_EQ(found.level, c.level);
    }
}

TEST(KeypointTracker, AFullLevelRefusesWhileOthersAccept)
{
    const graphics::ImagePyramid p = pyramidOf(testsupport::makeSyntheticTexture(640, 480, 5));
    KeypointTracker tracker(4);
    TrackedKeypoint k;
    // 25 columns by 20 rows, 20 pixels apart, run from (10, 10) to (490, 390) and so stay inside
    // the image while filling level 0 to its limit of 500. The level is left at its default, which
    // the count below confirms to be 0.
    for (int i = 0; i < 500; ++i) {
        k.x = static_cast<float>(10 + (i % 25) * 20);
        k.y = static_cast<float>(10 + (i / 25) * 20);
        ASSERT_TRUE(tracker.addKeypoint(p, k, TrackedPointKey())) << i;
    }
    EXPECT_EQ(tracker.getNumTrackedPoints(0), 500);
    EXPECT_FALSE(tracker.addKeypoint(p, k, TrackedPointKey()));
    k.level = 1;
    k.x = 30;
    k.y = 30;
    EXPECT_TRUE(tracker.addKeypoint(p, k, TrackedPointKey()));

    // An all-255 mask removes nothing; a zero mask everything.
    graphics::ImagePyramid mask(640, 480, 4, 1.5f, 0);
    // Four x values followed by four y values: the corners (-10, -10), (700, -10), (700, 500) and
    // (-10, 500) enclose the whole 640x480 image.
    const float all[8] = {-10, 700, 700, -10, -10, -10, 500, 500};
    mask.fillQuad(all, 255, 255, 0);
    EXPECT_TRUE(tracker.removeMaskedTracks(mask).empty());
    mask.fillQuad(all, 0, 0, 0);
    // 500 points from level 0 and the one from level 1; the refused point must not be counted.
    EXPECT_EQ(tracker.removeMaskedTracks(mask).size(), 501u);
    EXPECT_EQ(tracker.getNumTrackedPoints(0), 0);
}

TEST(KeypointTracker, TracksAShiftCoarseToFineOnEveryLevel)
{
    const int tw = 720, w = 640, h = 480;
    // 720x560 leaves 40 spare pixels on each side of the 640x480 window, so the shifted picture
    // still reads inside the texture: columns up to 670 and rows up to 525.
    const std::vector<uint8_t> texture = testsupport::syntheticTexturePixels(tw, 560, 11);
    KeypointTracker tracker(4);
    const graphics::ImagePyramid first = pyramidOf(shifted(texture, tw, w, h, 0, 0));
    std::vector<std::pair<TrackedPointKey, TrackedKeypoint>> added;
    for (int level = 0; level < 4; ++level)
        for (int i = 0; i < 30; ++i) {
            TrackedKeypoint k;
            k.level = level;
            k.x = 60.0f + (i % 6) * 90.0f;
            k.y = 60.0f + (i / 6) * 80.0f;
            const TrackedPointKey key;
            if (tracker.addKeypoint(first, k, key)) {
                TrackedKeypoint stored;
                // Adding rounds the position to the level's grid, so the motion has to be measured
                // from the stored point and not from the requested one.
                ASSERT_TRUE(tracker.findTrack(key, stored));
                added.emplace_back(key, stored);
            }
        }
    ASSERT_GT(added.size(), 100u);
    // 9 pixels right and 6 down at full resolution: beyond the search radius
    // of level 0, reached through the coarser levels' motion.
    const graphics::ImagePyramid second = pyramidOf(shifted(texture, tw, w, h, 9, -6));
    const std::set<TrackedPointKey> lost = tracker.trackAll(second);
    int checked = 0;
    // Only level 0 is compared, since stored positions there are whole image pixels. At level 3
    // one step is 1.5^3 = 3.375 pixels, far more than the tolerance of 1.01.
    for (const auto& entry : added) {
        if (entry.second.level != 0 || lost.count(entry.first))
            continue;
        TrackedKeypoint now;
        ASSERT_TRUE(tracker.findTrack(entry.first, now));
        EXPECT_NEAR(now.x - entry.second.x, 9.0f, 1.01f);
        EXPECT_NEAR(now.y - entry.second.y, -6.0f, 1.01f);
        ++checked;
    }
    // Without this the loop could pass with nothing compared, for instance if the points of level
    // 0 were all lost.
    EXPECT_GT(checked, 20);
    EXPECT_LT(lost.size(), added.size() / 4);
}

}  // namespace
}  // namespace tracking
}  // namespace trelvo
