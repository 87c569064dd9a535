/*
 * Checks how ImageBuffers allocates and when it converts. Size requests are repeated on one object
 * to show that only what is still lacking gets allocated. Updates are keyed by timestamp, so a
 * second update for the same time must leave the converted picture as it is. Sizing has to come
 * before the first real update, and the image is converted before the pyramid is asked for.
 */
#include "Tracking/SLAM/PointTracking/ImageBuffers.h"

#include "Common/Types/Frame.h"
#include "tests/Tracking/SLAM/SlamMapFixtures.h"

#include <gtest/gtest.h>

using namespace trelvo;
using namespace trelvo::tracking;

namespace {

// The frame borrows the address of captured. The destructor body runs before the members go, so
// frame is destroyed with a null pointer while captured still exists.
struct TimedFrame {
    ImageStruct captured;
    Frame frame;
    explicit TimedFrame(double t)
    {
        captured.timestamp = t;
        frame.capturedImage = &captured;
    }
    ~TimedFrame() { frame.capturedImage = nullptr; }
};

TEST(ImageBuffers, EnsureSizeReportsWhatItAllocated)
{
    ImageBuffers buffers;
    // The cases share one object, so their order matters: each result is the part of the request
    // that was not yet there at that size. At 80x48, asking for part 1 gives 1, and asking for 3
    // afterwards gives only 2.
    struct Case {
        int width, height, parts, expected;
    } cases[] = {
        {64, 48, 3, 3}, {64, 48, 3, 0}, {64, 48, 1, 0}, {80, 48, 1, 1}, {80, 48, 3, 2}, {80, 60, 2, 2}, {80, 60, 1, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(buffers.ensureSize(c.width, c.height, c.parts), c.expected) << c.width << "x" << c.height;
    }
    EXPECT_EQ(buffers.getImage()->getWidth(), 80);
    EXPECT_EQ(buffers.getImage()->getHeight(), 60);
    EXPECT_EQ(buffers.getPyramid()->getLevel(0)->getHeight(), 60);
    EXPECT_EQ(buffers.getPyramid()->getNumberOfLevels(), 4);
    EXPECT_EQ(buffers.getImage()->getColorFormat(), common::ECF_GRAY8);
}

TEST(ImageBuffers, TwoUpdatesOfOneFrameConvertOnce)
{
    ImageBuffers buffers;
    buffers.ensureSize(32, 24, 3);
    graphics::Image picture = trelvo::tracking::testsupport::greyPicture(32, 24, 10);
    TimedFrame frame(5.0);
    ASSERT_TRUE(buffers.updateImage(frame.frame, picture));
    // Kept for two checks: the repeated update must return this same picture, and the update for
    // 6.0 must write its 200 elsewhere, as this one still has to read 10.
    const auto first = buffers.getImage();
    picture.fill(200);  // a second conversion would see these pixels
    ASSERT_TRUE(buffers.updateImage(frame.frame, picture));
    EXPECT_EQ(buffers.getImage(), first);
    EXPECT_EQ(first->getData()[0], 10);
    ASSERT_TRUE(buffers.updatePyramid(&frame.frame));
    EXPECT_EQ(buffers.pyramidTimestamp(), 5.0);
    EXPECT_EQ(buffers.getPyramid()->getLevel(0)->getData()[0], 10);

    TimedFrame next(6.0);
    ASSERT_TRUE(buffers.updateImage(next.frame, picture));
    EXPECT_EQ(buffers.getImage()->getData()[0], 200);
    EXPECT_EQ(first->getData()[0], 10);  // a reader's picture is left alone
}

TEST(ImageBuffers, UpdatesBeforeSizingFailAndNullFrameFails)
{
    ImageBuffers buffers;
    graphics::Image picture = trelvo::tracking::testsupport::greyPicture(32, 24, 10);
    TimedFrame frame(1.0);
    EXPECT_FALSE(buffers.updateImage(frame.frame, picture));
    EXPECT_FALSE(buffers.updatePyramid(&frame.frame));
    EXPECT_FALSE(buffers.updatePyramid(nullptr));
    // The refused update for 1.0 must not leave its time behind, or a later retry of that frame
    // would count as already converted.
    EXPECT_EQ(buffers.imageTimestamp(), -1.0);
    // The initial timestamp counts as converted already.
    EXPECT_TRUE(buffers.updateImageForTimestamp(-1.0, picture));
    EXPECT_TRUE(buffers.updatePyramidForTimestamp(-1.0));
}

TEST(ImageBuffers, LastReleaseDeletes)
{
    auto* buffers = new ImageBuffers;
    buffers->addReference();
    buffers->addReference();
    buffers->release();
    // Two references less one release leave 1, so a new object starts at 0 and not at 1.
    EXPECT_EQ(buffers->referenceCount(), 1);
    buffers->release();  // deleted; ASan reports a leak otherwise
}

}  // namespace
