/*
 * Runs FeaturePointTracker on shifted cut-outs of one synthetic texture, so the true motion of the
 * points is known. The first update detects corners; later ones follow the held points, drop those
 * that leave the picture and detect new corners on pyramid levels that are below their quota.
 * Point coordinates are in full image pixels, whatever level a point was found on.
 */
#include "Tracking/Location/FeaturePointTracker.h"

#include <gtest/gtest.h>

#include "tests/support/SyntheticTexture.h"

namespace trelvo {
namespace tracking {
namespace {

// Cuts out 320x240 pixels starting at (dx + 10, dy + 10) without a bounds check. For the 360x280
// textures used here both offsets must stay between -10 and 30.
graphics::Image window(const graphics::Image& texture, int dx, int dy)
{
    graphics::Image out(320, 240, common::ECF_GRAY8);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            out.getData()[y * out.getStride() + x] = texture.getData()[(y + dy + 10) * texture.getStride() + x + dx + 10];
    return out;
}

TEST(FeaturePointTracker, DetectsOnceThenFollowsAndRefillsWhereTracksWereLost)
{
    const graphics::Image texture = testsupport::makeSyntheticTexture(360, 280, 5);
    FeaturePointTracker tracker(120, 100.0f);
    tracker.update(window(texture, 0, 0));
    const size_t first = tracker.getPoints().size();
    EXPECT_GT(first, 60u);
    EXPECT_LE(first, 150u);  // the detector's threshold aims at about the quota
    EXPECT_EQ(tracker.getNewCorners().size() >= first, true);
    int held = 0;
    for (int l = 0; l < 4; ++l)
        held += tracker.getKeypointTracker().getNumTrackedPoints(l);
    EXPECT_EQ(static_cast<size_t>(held), first);

    // The picture shifts by (3, 2): the points follow it, the ones that fell
    // out are gone, and the quota tops the set up again.
    const FeaturePointTracker::PointMap before = tracker.getPoints();
    // Moving the window right by 3 makes the content move left by 3 in the picture, hence the
    // minus sign in the x comparison.
    tracker.update(window(texture, 3, 2));
    int followed = 0;
    for (const auto& entry : before) {
        auto now = tracker.getPoints().find(entry.first);
        if (now == tracker.getPoints().end())
            continue;
        // Level 2 is scaled by 0.444, so one pixel there spans 2.25 pixels of the full image, and
        // the tolerance widens accordingly.
        const float tolerance = entry.second.corner.level >= 2 ? 2.5f : 1.0f;
        followed += std::abs(now->second.corner.x - (entry.second.corner.x - 3.0f)) <= tolerance &&
                            std::abs(std::abs(now->second.corner.y - entry.second.corner.y) - 2.0f) <= tolerance
                        ? 1
                        : 0;
        EXPECT_EQ(now->second.corner.flagA, 0);
        EXPECT_EQ(now->second.corner.flagB, 1);
        EXPECT_EQ(now->second.corner.score, -1.0f);
    }
    EXPECT_GT(followed, static_cast<int>(before.size() * 8 / 10));
    // Every held point blocks its box on its level.
    const graphics::ImagePyramid* mask = tracker.getMaskPyramid();
    for (const auto& entry : before) {
        auto now = tracker.getPoints().find(entry.first);
        if (now == tracker.getPoints().end())
            continue;
        const int l = now->second.corner.level;
        // Each level is 2/3 the size of the one before: 1, 0.667, 0.444, 0.296.
        const float s = l == 0 ? 1.0f : (l == 1 ? 0.6666667f : (l == 2 ? 0.44444445f : 0.2962963f));
        const int cx = static_cast<int>(now->second.corner.x * s + 0.5f);
        const int cy = static_cast<int>(now->second.corner.y * s + 0.5f);
        const graphics::const_Image* level = mask->getLevel(l);
        if (cx >= 0 && cy >= 0 && cx < level->getWidth() && cy < level->getHeight()) {
            EXPECT_EQ(level->getData()[cy * level->getStride() + cx], 0);
        }
    }
}

TEST(FeaturePointTracker, LevelsHoldingTheirQuotaDetectNothing)
{
    const graphics::Image texture = testsupport::makeSyntheticTexture(360, 280, 8);
    FeaturePointTracker tracker(60, 100.0f);
    tracker.update(window(texture, 0, 0));
    ASSERT_GT(tracker.getPoints().size(), 0u);
    const FeatureExtractor::LevelCounts quotas = FeatureExtractor::distributeFeatureCount(60, 4, 1);
    int held[4];
    for (int l = 0; l < 4; ++l)
        held[l] = tracker.getKeypointTracker().getNumTrackedPoints(l);
    // The picture is unchanged, so levels that held their quota before this call need no new
    // corners.
    tracker.update(window(texture, 0, 0));
    int full = 0;
    for (int l = 0; l < 4; ++l) {
        if (held[l] < quotas.at(l))
            continue;
        ++full;
        for (const FeatureKeypoint& k : tracker.getNewCorners())
            EXPECT_NE(k.level, l);
    }
    // Guards against an empty check: if no level had reached its quota, the loop above would have
    // compared nothing.
    EXPECT_GT(full, 0);
    FeaturePointTracker none(0, 100.0f);
    none.update(window(texture, 0, 0));
    EXPECT_TRUE(none.getPoints().empty());
    EXPECT_TRUE(none.getNewCorners().empty());
}

}  // namespace
}  // namespace tracking
}  // namespace trelvo
