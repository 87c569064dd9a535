/*
 * Follows points from one frame to the next and checks which are kept, where they end up and what
 * common motion is reported. Frames are made by shifting a synthetic texture, or real photos where
 * they are installed, so the true motion is known. A test adds points under its own keys, then
 * calls track, which takes a predicted motion in dx and dy, overwrites it with the measured one
 * and returns the keys it lost. Several tests also read the tracker's slot tables directly,
 * because removing a point reorders them.
 */
#include "Tracking/SLAM/PointTracking/PointTracker.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "tests/support/OpenCvPlanarFrames.h"
#include "tests/support/SyntheticTexture.h"

using trelvo::graphics::Image;
using trelvo::tracking::PointTracker;
using trelvo::tracking::TrackedPatch;
using trelvo::tracking::TrackedPointKey;

namespace {

const int kWidth = 640;
const int kHeight = 480;

cv::Mat toMat(const Image& image)
{
    // The Mat only borrows the image's memory, and its constructor wants a non-const pointer. The
    // clone gives the result pixels of its own, so it may be changed and may outlive the image.
    return cv::Mat(image.getHeight(), image.getWidth(), CV_8UC1, const_cast<unsigned char*>(image.getData()),
                   static_cast<size_t>(image.getStride()))
        .clone();
}

Image toImage(const cv::Mat& mat)
{
    // A Mat that is a view into a larger one has gaps between its rows; cloning it closes them, so
    // the step passed below equals the width.
    cv::Mat packed = mat.isContinuous() ? mat : mat.clone();
    return Image(packed.data, packed.cols, packed.rows, static_cast<int32_t>(packed.step), trelvo::common::ECF_GRAY8, 0);
}

// Content moved by whole pixels: a feature at (x, y) appears at (x + sx, y + sy).
cv::Mat shifted(const cv::Mat& source, int sx, int sy)
{
    // warpAffine inverts this matrix itself, so it is written as the forward motion from source to
    // result.
    cv::Mat m = (cv::Mat_<double>(2, 3) << 1, 0, sx, 0, 1, sy);
    cv::Mat out;
    // With whole-pixel shifts, nearest-neighbour sampling copies grey values unchanged. The strip
    // that the shift uncovers is filled with mirrored content.
    cv::warpAffine(source, out, m, source.size(), cv::INTER_NEAREST, cv::BORDER_REFLECT);
    return out;
}

// Columns below splitX moved by (leftX, 0), the others by (rightX, 0).
cv::Mat shiftedHalves(const cv::Mat& source, int splitX, int leftX, int rightX)
{
    cv::Mat out = shifted(source, leftX, 0);
    cv::Mat right = shifted(source, rightX, 0);
    right.colRange(splitX, source.cols).copyTo(out.colRange(splitX, source.cols));
    return out;
}

std::vector<cv::Point> gridPoints(int count)
{
    // The grid has room for 27 columns and 24 rows, 648 points. A larger count silently yields
    // fewer, so callers that depend on the number should check it. Points fill row by row: 40 of
    // them are one full row and 13 of the next.
    std::vector<cv::Point> points;
    for (int y = 20; y < kHeight - 20 && static_cast<int>(points.size()) < count; y += 19)
        for (int x = 20; x < kWidth - 20 && static_cast<int>(points.size()) < count; x += 23)
            points.push_back(cv::Point(x, y));
    return points;
}

class PointTrackerTest : public ::testing::Test {
protected:
    // The fixed seed gives each test the same texture, so results can be repeated.
    void SetUp() override { texture = trelvo::testsupport::makeSyntheticTexture(kWidth, kHeight, 4711); }

    std::vector<TrackedPointKey> addPoints(PointTracker& tracker, const std::vector<cv::Point>& points)
    {
        std::vector<TrackedPointKey> keys;
        for (const cv::Point& p : points) {
            // A newly constructed key has to differ from all earlier ones, since the tracker
            // refuses a key it already holds. Keys are returned in the order of the points, so
            // keys[i] belongs to points[i].
            keys.push_back(TrackedPointKey());
            EXPECT_TRUE(tracker.addPoint(texture, p.x, p.y, keys.back()));
        }
        return keys;
    }

    Image texture;
};

TEST_F(PointTrackerTest, ShiftedTextureKeepsAllPointsWithTheirMotion)
{
    PointTracker tracker;
    const std::vector<cv::Point> points = gridPoints(500);
    ASSERT_EQ(points.size(), 500u);
    const std::vector<TrackedPointKey> keys = addPoints(tracker, points);
    const Image next = toImage(shifted(toMat(texture), 3, -2));
    // Zero means no prediction: the whole shift of (3, -2) must be found by the search itself.
    int32_t dx = 0;
    int32_t dy = 0;
    EXPECT_TRUE(tracker.track(next, dx, dy).empty());
    EXPECT_EQ(dx, 3);
    EXPECT_EQ(dy, -2);
    EXPECT_EQ(tracker.numPoints, 500);
    for (size_t i = 0; i < points.size(); ++i) {
        const trelvo::Vector2di p = tracker.getPosition(keys[i]);
        EXPECT_EQ(p.x, points[i].x + 3);
        EXPECT_EQ(p.y, points[i].y - 2);
    }
}

// A 640 x 480 grey crop of an OpenCV sample photo; empty when it is missing.
cv::Mat photoCrop(const std::string& name)
{
    const std::string dir = trelvo::testsupport::openCvSampleDirectory();
    if (dir.empty())
        return cv::Mat();
    cv::Mat photo = cv::imread(dir + "/" + name, cv::IMREAD_GRAYSCALE);
    if (photo.empty())
        return photo;
    // The larger of the two ratios makes both sides cover the frame. A 512 x 480 picture is scaled
    // by 1.25 to 640 x 600, and the crop then drops 60 rows at the top and at the bottom. Larger
    // pictures are cropped without being shrunk.
    const double scale = std::max(static_cast<double>(kWidth) / photo.cols, static_cast<double>(kHeight) / photo.rows);
    if (scale > 1.0)
        cv::resize(photo, photo, cv::Size(), scale, scale, cv::INTER_CUBIC);
    return photo(cv::Rect((photo.cols - kWidth) / 2, (photo.rows - kHeight) / 2, kWidth, kHeight)).clone();
}

// Real photos moved by OpenCV, no prediction. Within the radius most corners
// are kept and every kept one lies at the truth. Beyond it the best window
// would lie on the edge of the search, next to the truth: no point is kept
// there (chance matches elsewhere whose correlation passes the minimum are
// not judged here).
TEST(PointTrackerPhotoTest, TrackedPointsLieAtTheirTrueShiftWithinTheRadiusAndAreLostBeyondIt)
{
    struct Shift {
        double x;
        double y;
    };
    // The first six shifts are at most 5 in each direction, the other five exceed that in at least
    // one.
    const Shift shifts[] = {{0, 0}, {2, -1}, {-3, 4}, {5, 0}, {-4, 5}, {5, -5},
                            {6, 0}, {0, -6}, {-6, 4}, {6, 6}, {7, -2}};
    int photos = 0;
    for (const char* name : {"graf1.png", "building.jpg", "fruits.jpg"}) {
        const cv::Mat first = photoCrop(name);
        if (first.empty())
            continue;
        ++photos;
        std::vector<cv::Point2f> corners;
        // At most 300 corners, at least 12 pixels apart.
        cv::goodFeaturesToTrack(first, corners, 300, 0.01, 12.0);
        const Image firstImage = toImage(first);
        for (const Shift& s : shifts) {
            // Each shift starts with a new tracker, so losses from one case don't reach the next.
            PointTracker tracker;
            std::vector<std::pair<TrackedPointKey, cv::Point>> points;
            for (const cv::Point2f& c : corners) {
                const cv::Point p(cvRound(c.x), cvRound(c.y));
                // A margin of 30 leaves room for the largest shift of 7, the search radius of 5
                // and half a window of 4, so no point is lost because of the border.
                if (p.x < 30 || p.y < 30 || p.x >= kWidth - 30 || p.y >= kHeight - 30)
                    continue;
                points.emplace_back(TrackedPointKey(), p);
                // The stored key is the one handed to the tracker; the lookup in tracks below
                // depends on that.
                ASSERT_TRUE(tracker.addPoint(firstImage, p.x, p.y, points.back().first));
            }
            ASSERT_GT(points.size(), 100u) << name;
            const cv::Mat m = (cv::Mat_<double>(2, 3) << 1, 0, s.x, 0, 1, s.y);
            cv::Mat moved;
            cv::warpAffine(first, moved, m, first.size(), cv::INTER_LINEAR, cv::BORDER_REFLECT);
            int32_t dx = 0;
            int32_t dy = 0;
            tracker.track(toImage(moved), dx, dy);
            const auto tracks = tracker.getTracks();
            size_t wrong = 0;
            size_t onTheEdge = 0;
            // The shift limited to the search range is where a search would stop at its edge: (7,
            // -2) becomes (5, -2). For shifts within the radius this is the true position, which
            // is why onTheEdge is judged only for the others.
            const int ex = std::max(-5, std::min(5, static_cast<int>(s.x)));
            const int ey = std::max(-5, std::min(5, static_cast<int>(s.y)));
            for (const auto& p : points) {
                const auto found = tracks.find(p.first);
                // A missing key means the point was lost. It is not counted as wrong, but it
                // lowers tracks.size().
                if (found == tracks.end())
                    continue;
                // More than one pixel away from the truth is wrong; a neighbouring pixel in x or y
                // still passes.
                if (std::hypot(found->second.x - (p.second.x + s.x), found->second.y - (p.second.y + s.y)) > 1.0)
                    ++wrong;
                if (found->second.x == p.second.x + ex && found->second.y == p.second.y + ey)
                    ++onTheEdge;
            }
            const std::string what =
                std::string(name) + " shift " + std::to_string(s.x) + ", " + std::to_string(s.y) + ": " +
                std::to_string(tracks.size()) + " kept of " + std::to_string(points.size());
            if (std::fabs(s.x) <= 5.0 && std::fabs(s.y) <= 5.0) {
                EXPECT_EQ(wrong, 0u) << what;
                // At least nine tenths must survive: of 300 points, 270.
                EXPECT_GE(tracks.size(), points.size() * 9 / 10) << what;
            } else {
                EXPECT_EQ(onTheEdge, 0u) << what;
            }
        }
    }
    // A single missing photo is passed over; the test is skipped only if none could be read.
    if (photos == 0)
        GTEST_SKIP() << "OpenCV's sample pictures (Debian's opencv-doc) are not installed";
}

TEST_F(PointTrackerTest, PredictionIsPartOfTheMotion)
{
    // A motion of 8 is beyond the search radius; the prediction of 6 brings it in.
    PointTracker tracker;
    addPoints(tracker, gridPoints(40));
    const Image next = toImage(shifted(toMat(texture), 8, 0));
    // The search starts 6 pixels along and has 2 left to find. The result is the full motion of 8,
    // not the remainder.
    int32_t dx = 6;
    int32_t dy = 0;
    EXPECT_TRUE(tracker.track(next, dx, dy).empty());
    EXPECT_EQ(dx, 8);
    EXPECT_EQ(dy, 0);
}

TEST_F(PointTrackerTest, MotionNeedsSixSurvivors)
{
    struct Case {
        int points;
        int expectedX;
        int expectedY;
    };
    // Five and six points lie on either side of the limit. Below it the points are still kept, but
    // the reported motion stays at zero.
    for (const Case& c : {Case{5, 0, 0}, Case{6, 3, -2}, Case{1, 0, 0}}) {
        PointTracker tracker;
        addPoints(tracker, gridPoints(c.points));
        const Image next = toImage(shifted(toMat(texture), 3, -2));
        int32_t dx = 0;
        int32_t dy = 0;
        EXPECT_TRUE(tracker.track(next, dx, dy).empty());
        EXPECT_EQ(tracker.numPoints, c.points);
        EXPECT_EQ(dx, c.expectedX) << c.points << " points";
        EXPECT_EQ(dy, c.expectedY) << c.points << " points";
    }
}

TEST_F(PointTrackerTest, MeanMotionRoundsHalfAwayFromZero)
{
    // Three points on the left, three on the right, each half moved on its own.
    struct Case {
        int left;
        int right;
        int expected;
    };
    // Six points are just enough for a motion to be reported. They lie far from the seam at column
    // 320, so no search window mixes the two halves.
    const std::vector<cv::Point> points = {{100, 100}, {100, 200}, {100, 300}, {500, 100}, {500, 200}, {500, 300}};
    // Three points of each half give the plain average of both shifts: 2 and 3 make 2.5, rounded
    // to 3; -1 and -2 make -1.5, rounded to -2; 1 and 0 make 0.5, rounded to 1.
    for (const Case& c : {Case{2, 3, 3}, Case{-2, -3, -3}, Case{2, 2, 2}, Case{-1, -2, -2}, Case{1, 0, 1}}) {
        PointTracker tracker;
        addPoints(tracker, points);
        const Image next = toImage(shiftedHalves(toMat(texture), kWidth / 2, c.left, c.right));
        int32_t dx = 0;
        int32_t dy = 0;
        EXPECT_TRUE(tracker.track(next, dx, dy).empty());
        EXPECT_EQ(dx, c.expected) << c.left << " / " << c.right;
        EXPECT_EQ(dy, 0);
    }
}

TEST_F(PointTrackerTest, FlatTemplateOrWindowIsLost)
{
    Image flat(kWidth, kHeight, trelvo::common::ECF_GRAY8);
    flat.fill(128);
    struct Case {
        const Image* first;
        const Image* second;
    };
    for (const Case& c : {Case{&flat, &texture}, Case{&texture, &flat}, Case{&flat, &flat}}) {
        PointTracker tracker;
        // A flat side yields exactly -1, which is below even this minimum, so the point is lost
        // however low the limit is set within the range of real correlations.
        tracker.setMinCorrelation(-0.999f);
        const TrackedPointKey key;
        ASSERT_TRUE(tracker.addPoint(*c.first, 200, 200, key));
        EXPECT_FLOAT_EQ(tracker.slots[0]->correlationAt(*c.second, 200, 200), -1.f);
        int32_t dx = 0;
        int32_t dy = 0;
        const std::set<TrackedPointKey> lost = tracker.track(*c.second, dx, dy);
        ASSERT_EQ(lost.size(), 1u);
        EXPECT_EQ(*lost.begin(), key);
        EXPECT_EQ(tracker.numPoints, 0);
    }
}

TEST_F(PointTrackerTest, CorrelationEqualToTheMinimumIsLost)
{
    // The second frame changes the window a little, so the correlation is below 1.
    cv::Mat changed = toMat(texture);
    // Inverting one pixel always changes it, because v = 255 - v has no whole-number solution.
    changed.at<uint8_t>(200, 200) = static_cast<uint8_t>(255 - changed.at<uint8_t>(200, 200));
    const Image next = toImage(changed);
    TrackedPatch probe;
    probe.setTemplate(texture, 200, 200);
    int32_t px = 200;
    int32_t py = 200;
    // No correlation is below -1, so this minimum lets the probe succeed and reveal the score.
    probe.minCorrelation = -2.f;
    ASSERT_TRUE(probe.track(next, px, py));
    // The tracker has to arrive at this very float for the same patch and frame; the cases below
    // differ from it by one representable step.
    const float c = probe.correlationAt(next, px, py);
    ASSERT_LT(c, 1.f);
    ASSERT_GT(c, 0.5f);
    struct Case {
        float minimum;
        bool kept;
    };
    // The comparison is strict: a minimum equal to the score loses the point, the next smaller
    // float keeps it.
    for (const Case& k : {Case{c, false}, Case{std::nextafter(c, -1.f), true}, Case{std::nextafter(c, 2.f), false}}) {
        PointTracker tracker;
        tracker.setMinCorrelation(k.minimum);
        ASSERT_TRUE(tracker.addPoint(texture, 200, 200, TrackedPointKey()));
        int32_t dx = 0;
        int32_t dy = 0;
        EXPECT_EQ(tracker.track(next, dx, dy).empty(), k.kept) << k.minimum;
    }
}

TEST_F(PointTrackerTest, SearchRadiusComesFromTheBorder)
{
    struct Case {
        int x;
        int y;
        bool kept;
    };
    // The templates fit into the image in all of these cases, so addPoint accepts them. What
    // differs is the room left to search: at x = 4 the window already touches the border and the
    // radius is 0, at x = 5 it is 1. On the right, kWidth - 6 is the last column that is kept.
    const Case cases[] = {{4, 100, false}, {5, 100, true}, {100, 4, false}, {100, 5, true},
                          {kWidth - 5, 100, false}, {kWidth - 6, 100, true}, {100, kHeight - 5, false}};
    for (const Case& c : cases) {
        PointTracker tracker;
        ASSERT_TRUE(tracker.addPoint(texture, c.x, c.y, TrackedPointKey()));
        int32_t dx = 0;
        int32_t dy = 0;
        // The frame is unchanged, so a loss can come only from the position.
        EXPECT_EQ(tracker.track(texture, dx, dy).empty(), c.kept) << c.x << ", " << c.y;
    }
}

TEST_F(PointTrackerTest, AddPointRefusesAFullTrackerAnOutsideTemplateAndAHeldKey)
{
    PointTracker tracker;
    const TrackedPointKey held;
    ASSERT_TRUE(tracker.addPoint(texture, 100, 100, held));
    EXPECT_FALSE(tracker.addPoint(texture, 200, 200, held));
    // The refused call must leave the held point where it was.
    EXPECT_EQ(tracker.getPosition(held).x, 100);

    struct Case {
        int x;
        int y;
        bool accepted;
    };
    // The template covers 4 pixels before the point and 3 after it. x = 3 would start at -1 and
    // kWidth - 3 would end at kWidth, while kWidth - 4 ends on the last column.
    const Case cases[] = {{3, 50, false}, {4, 50, true}, {50, 3, false}, {50, 4, true}, {kWidth - 3, 50, false},
                          {kWidth - 4, 50, true}, {50, kHeight - 3, false}, {50, kHeight - 4, true},
                          {-100, 50, false}, {50, 100000, false}};
    for (const Case& c : cases)
        EXPECT_EQ(tracker.addPoint(texture, c.x, c.y, TrackedPointKey()), c.accepted) << c.x << ", " << c.y;
    // The held point and the four accepted cases.
    EXPECT_EQ(tracker.numPoints, 5);

    Image empty;
    EXPECT_FALSE(tracker.addPoint(empty, 10, 10, TrackedPointKey()));

    // Only keys must be unique; many points may share one position.
    while (tracker.numPoints < PointTracker::MAX_POINTS)
        ASSERT_TRUE(tracker.addPoint(texture, 300, 300, TrackedPointKey()));
    const TrackedPointKey extra;
    EXPECT_FALSE(tracker.addPoint(texture, 300, 300, extra));
    EXPECT_EQ(tracker.numPoints, PointTracker::MAX_POINTS);
    // A refused key must not leave an entry behind.
    EXPECT_EQ(tracker.getTracks().count(extra), 0u);
}

TEST_F(PointTrackerTest, LosingAPointMovesTheLastIntoItsSlot)
{
    PointTracker tracker;
    // The first point's window leaves the image when tracked (radius 0).
    const TrackedPointKey lostKey;
    // This point gets slot 0, and keys[0] to keys[2] follow in slots 1 to 3.
    ASSERT_TRUE(tracker.addPoint(texture, 4, 100, lostKey));
    const std::vector<cv::Point> points = {{100, 100}, {200, 150}, {300, 200}};
    const std::vector<TrackedPointKey> keys = addPoints(tracker, points);
    int32_t dx = 0;
    int32_t dy = 0;
    const std::set<TrackedPointKey> lost = tracker.track(texture, dx, dy);
    ASSERT_EQ(lost, std::set<TrackedPointKey>{lostKey});
    ASSERT_EQ(tracker.numPoints, 3);
    // keys[2] was in the last slot, 3, and fills the gap at 0. Slots in use thus stay consecutive,
    // and slot numbers are not stable across a loss; only keys are.
    EXPECT_EQ(tracker.slotOfKey.at(keys[2]), 0);
    const auto tracks = tracker.getTracks();
    ASSERT_EQ(tracks.size(), 3u);
    // Patch and key have to move together, otherwise a key would now report another point's
    // position.
    for (size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(tracks.at(keys[i]).x, points[i].x);
        EXPECT_EQ(tracks.at(keys[i]).y, points[i].y);
    }
    // Removal by hand follows the same rule as a loss during tracking.
    tracker.removeTrack(keys[2]);
    EXPECT_EQ(tracker.numPoints, 2);
    EXPECT_EQ(tracker.slotOfKey.count(keys[2]), 0u);
    // Slot 0 held keys[2]; the last point (keys[1]) takes it over.
    EXPECT_EQ(tracker.slotOfKey.at(keys[1]), 0);
    EXPECT_EQ(tracker.slotOfKey.at(keys[0]), 1);
    EXPECT_EQ(tracker.keyOfSlot.at(0), keys[1]);
    EXPECT_EQ(tracker.getPosition(keys[1]).x, points[1].x);

    // Removing a key that is no longer held does nothing.
    tracker.removeTrack(lostKey);
    EXPECT_EQ(tracker.numPoints, 2);
}

TEST_F(PointTrackerTest, ClearStartsAgainAtSlotZero)
{
    PointTracker tracker;
    addPoints(tracker, gridPoints(10));
    tracker.clear();
    EXPECT_EQ(tracker.numPoints, 0);
    EXPECT_TRUE(tracker.getTracks().empty());
    const TrackedPointKey key;
    ASSERT_TRUE(tracker.addPoint(texture, 50, 60, key));
    // Both tables must be emptied by clear, or the new key would not be found under slot 0 in each
    // of them.
    EXPECT_EQ(tracker.slotOfKey.at(key), 0);
    EXPECT_EQ(tracker.keyOfSlot.at(0), key);
    EXPECT_EQ(tracker.getPosition(key).y, 60);
}

}  // namespace
