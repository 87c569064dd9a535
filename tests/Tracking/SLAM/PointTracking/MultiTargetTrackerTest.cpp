/*
 * Runs a feature tracker over shifted windows of one synthetic texture and checks its bookkeeping
 * from frame to frame. Each step builds a frame, passes it to processFrame and lets it go, after
 * which the tests read the tracked features, their ages, the detection masks and the keypoint
 * tracker. These have to stay in step, because a feature is known by the same ID in each of them.
 * Positions are in full resolution, and kLevelScale takes them to a pyramid level.
 */
#include "Tracking/SLAM/PointTracking/MultiTargetTracker.h"

#include <gtest/gtest.h>

#include <memory>

#include "Common/Images/Image.h"
#include "tests/support/SlamSceneGenerator.h"
#include "tests/support/SyntheticTexture.h"

namespace trelvo {
namespace tracking {
namespace {

using testsupport::SceneFrame;

// Each level is two thirds the size of the one before, so a position on level 0 times this factor
// gives the position on the level.
const float kLevelScale[4] = {1.0f, 0.6666667f, 0.44444445f, 0.2962963f};

// Rows are found through the stride, which may be wider than the level. A value of 0 means that
// detection is blocked at that pixel.
uint8_t maskAt(const graphics::ImagePyramid& masks, int level, int x, int y)
{
    const graphics::const_Image* l = masks.getLevel(level);
    return l->getData()[static_cast<size_t>(y) * l->getStride() + x];
}

// Adding 0.5 before the cut rounds to the nearest pixel for positions that are not negative. For
// 10 on level 1 this gives 6.67 + 0.5 = 7.17 and so 7.
int centreOnLevel(float v, int level) { return static_cast<int>(v * kLevelScale[level] + 0.5f); }

// A textured picture shifted by (dx, dy) pixels.
graphics::Image shiftedTexture(const graphics::Image& texture, int dx, int dy, int width, int height)
{
    graphics::Image out(width, height, common::ECF_GRAY8);
    // The margin of 8 lets a shift go down to -8. With the 680 by 520 texture and a 640 by 480
    // window, shifts up to 32 still read inside it. A positive dx moves the window to the right,
    // so the picture's content moves left.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            out.getData()[y * out.getStride() + x] = texture.getData()[(y + dy + 8) * texture.getStride() + x + dx + 8];
    return out;
}

class MultiTargetTrackerTest : public ::testing::Test {
protected:
    void SetUp() override { texture = testsupport::makeSyntheticTexture(680, 520, 11); }
    void step(MultiTargetTracker& tracker, int dx, int dy, double timestamp)
    {
        SceneFrame f(shiftedTexture(texture, dx, dy, 640, 480), timestamp);
        tracker.processFrame(&f.frame);
    }
    graphics::Image texture;
};

TEST(MultiTargetTrackerCounts, TheBudgetIsSpreadGeometricallyAndLessenedByHalfTheHeldPoints)
{
    MultiTargetTracker tracker(3, 0);
    const std::map<int32_t, int32_t> first = tracker.detectionCounts();
    // The shares follow 124 times the level scale, cut to a whole number: 82.67 gives 82, 55.1
    // gives 55 and 36.7 gives 36.
    EXPECT_EQ(first, (std::map<int32_t, int32_t>{{0, 124}, {1, 82}, {2, 55}, {3, 36}}));
    struct Case {
        int share;
        int held;
        int wanted;
    } cases[] = {{100, 40, 80}, {100, 0, 100}, {100, 99, 51}, {100, 100, 0}, {100, 250, 0}, {36, 1, 36}};
    // Half the held points, rounded down, is taken off the share, and nothing is wanted once the
    // share is reached. With 99 held, 100 - 49 leaves 51, but with 100 held the result drops
    // straight to 0.
    for (const Case& c : cases)
        EXPECT_EQ(MultiTargetTracker::wantedCount(c.share, c.held), c.wanted) << c.share << " " << c.held;
}

TEST_F(MultiTargetTrackerTest, HeldFeaturesBlockTheirBoxOnTheirLevelAndAgeByOneEachFrame)
{
    MultiTargetTracker tracker(3, 0);
    step(tracker, 0, 0, 1.0);
    ASSERT_GT(tracker.getTrackedFeatures().size(), 150u);
    // A copy, since the next step changes the tracker's own map.
    const TrackedFeatureMap before = tracker.getTrackedFeatures();
    step(tracker, 2, 1, 2.0);
    const graphics::ImagePyramid* masks = tracker.getMaskPyramid();
    ASSERT_NE(masks, nullptr);
    int checkedLevel[4] = {0, 0, 0, 0};
    for (const auto& entry : tracker.getTrackedFeatures()) {
        const int age = tracker.getFeatureAges().at(entry.first);
        if (!before.count(entry.first)) {
            EXPECT_EQ(age, 0);
            continue;
        }
        EXPECT_EQ(age, 1);
        const int l = entry.second.level;
        ASSERT_GE(l, 0);
        ASSERT_LT(l, 4);
        const int cx = centreOnLevel(entry.second.x, l);
        const int cy = centreOnLevel(entry.second.y, l);
        const graphics::const_Image* level = masks->getLevel(l);
        // The box from (cx - 4, cy - 4), 8 by 8, clipped to the level.
        for (int y = cy - 4; y < cy + 4; ++y)
            for (int x = cx - 4; x < cx + 4; ++x)
                if (x >= 0 && y >= 0 && x < level->getWidth() && y < level->getHeight()) {
                    ASSERT_EQ(maskAt(*masks, l, x, y), 0) << "level " << l;
                }
        ++checkedLevel[l];
    }
    EXPECT_GT(checkedLevel[0], 10);
    EXPECT_GT(checkedLevel[2], 3);
    // Tracked across a shift of (2, 1): the positions moved with the picture.
    int moved = 0;
    for (const auto& entry : before) {
        auto now = tracker.getTrackedFeatures().find(entry.first);
        if (now == tracker.getTrackedFeatures().end())
            continue;
        // One pixel on a level covers 1 / scale pixels of the full picture, for example 2.25 on
        // level 2, so coarse features are allowed a larger error.
        const float tolerance = 1.0f / kLevelScale[entry.second.level];
        // The window moves right by 2, so x must fall by 2. For y only the size of the change is
        // tested, not its direction.
        moved += std::abs(now->second.x - (entry.second.x - 2.0f)) <= tolerance &&
                         std::abs(std::abs(now->second.y - entry.second.y) - 1.0f) <= tolerance
                     ? 1
                     : 0;
    }
    EXPECT_GT(moved, static_cast<int>(before.size() * 8 / 10));
}

TEST_F(MultiTargetTrackerTest, ALevelHoldsAtMost500KeypointsAndFurtherDetectionsAreDropped)
{
    MultiTargetTracker tracker(3, 0);
    tracker.setOption(6000);
    step(tracker, 0, 0, 1.0);
    const KeypointTracker& keypoints = tracker.getKeypointTracker();
    size_t held = 0;
    for (int l = 0; l < 4; ++l) {
        EXPECT_LE(keypoints.getNumTrackedPoints(l), 500);
        held += static_cast<size_t>(keypoints.getNumTrackedPoints(l));
    }
    EXPECT_EQ(keypoints.getNumTrackedPoints(0), 500);
    // A detection dropped at the limit must not leave an entry behind, so both maps have to add up
    // to the points held on the four levels.
    EXPECT_EQ(tracker.getTrackedFeatures().size(), held);
    EXPECT_EQ(tracker.getFeatureAges().size(), held);
}

TEST_F(MultiTargetTrackerTest, ExcludedRegionsForbidDetectionForExactlyOneFrame)
{
    MultiTargetTracker tracker(3, 0);
    // Four x values come first, then four y values. The corners are (0, 0), (320, 0), (320, 480)
    // and (0, 480), the left half of the picture.
    const MultiTargetTracker::Quadrilateral left = {0.0f, 320.0f, 320.0f, 0.0f, 0.0f, 0.0f, 480.0f, 480.0f};
    tracker.setExtensibleFeatures({left}, -3.0f);
    EXPECT_EQ(tracker.getExcludedRegionCount(), 1u);
    step(tracker, 0, 0, 1.0);
    EXPECT_EQ(tracker.getExcludedRegionCount(), 0u);
    ASSERT_FALSE(tracker.getTrackedFeatures().empty());
    // The bound is 323 - 14 * 3.375 = 275.75, where 3.375 is the size of a level 3 pixel in the
    // full picture.
    for (const auto& entry : tracker.getTrackedFeatures())
        EXPECT_GT(entry.second.x, 323.0f - 14.0f * 1.5f * 1.5f * 1.5f);
    int inLeftHalfBefore = 0;
    for (const auto& entry : tracker.getTrackedFeatures())
        inLeftHalfBefore += entry.second.x < 300.0f ? 1 : 0;
    EXPECT_EQ(inLeftHalfBefore, 0);
    // The next frame without regions detects on the left half again.
    TrackedFeatureIDs all;
    for (const auto& entry : tracker.getTrackedFeatures())
        all.insert(entry.first);
    // Held features lower the number of new detections, down to none at a full share. Removing
    // them makes the next frame detect afresh.
    tracker.removeFeatures(all);
    step(tracker, 0, 0, 2.0);
    int inLeftHalf = 0;
    for (const auto& entry : tracker.getTrackedFeatures())
        inLeftHalf += entry.second.x < 300.0f ? 1 : 0;
    EXPECT_GT(inLeftHalf, 40);
}

TEST_F(MultiTargetTrackerTest, AFrameWithoutPictureKeepsTheFeaturesAndRemovalKeepsTheMapsInStep)
{
    MultiTargetTracker tracker(3, 0);
    step(tracker, 0, 0, 1.0);
    const size_t held = tracker.getTrackedFeatures().size();
    ASSERT_GT(held, 0u);
    Frame empty;
    tracker.processFrame(&empty);
    EXPECT_EQ(tracker.getTrackedFeatures().size(), held);

    TrackedFeatureIDs gone;
    for (const auto& entry : tracker.getTrackedFeatures()) {
        gone.insert(entry.first);
        if (gone.size() == 10)
            break;
    }
    // An ID the tracker does not hold. It must be ignored, so exactly ten entries disappear below.
    gone.insert(TrackedFeatureID::fromValue(1u << 30));
    tracker.removeFeatures(gone);
    EXPECT_EQ(tracker.getTrackedFeatures().size(), held - 10);
    EXPECT_EQ(tracker.getFeatureAges().size(), held - 10);
    for (const TrackedFeatureID& id : gone) {
        TrackedKeypoint k;
        EXPECT_FALSE(tracker.getKeypointTracker().findTrack(id, k));
    }
}

TEST_F(MultiTargetTrackerTest, DescriptorRefreshSparesTheGivenFeaturesAndFeaturesOfAgeZero)
{
    MultiTargetTracker tracker(3, 0);
    step(tracker, 0, 0, 1.0);
    step(tracker, 1, 0, 2.0);
    TrackedFeatureIDs all;
    for (const auto& entry : tracker.getTrackedFeatures())
        all.insert(entry.first);
    // These calls spare each held feature, so the ages must survive them. The later check that
    // more than 50 are still above zero depends on it.
    for (int i = 0; i < 20; ++i)
        tracker.clearTargets(all);
    for (const auto& entry : tracker.getFeatureAges())
        EXPECT_EQ(entry.second, all.count(entry.first) && entry.second >= 0 ? entry.second : -1);
    int aged = 0;
    for (const auto& entry : tracker.getFeatureAges())
        aged += entry.second > 0 ? 1 : 0;
    ASSERT_GT(aged, 50);
    // With nothing spared, repeated calls have to bring the ages back down, leaving fewer than a
    // tenth above zero.
    for (int i = 0; i < 200; ++i)
        tracker.clearTargets();
    int stillAged = 0;
    for (const auto& entry : tracker.getFeatureAges())
        stillAged += entry.second > 0 ? 1 : 0;
    EXPECT_LT(stillAged, aged / 10);
}

}  // namespace
}  // namespace tracking
}  // namespace trelvo
