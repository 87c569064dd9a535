/*
 * Checks how SLAMSensorParameters::schedule() shares out tracking and detection slots, using
 * hand-made targets without camera or images. A test sets the flags and failure counts a frame
 * would leave behind, calls schedule() and compares the resulting modes as a string with one
 * letter per target. State carries over from call to call in the targets and in the parameters'
 * cursor, so the order of the steps within a test matters. The last test is separate and has one
 * thread read a MapRefinementContext while another writes it.
 */
#include "Tracking/SLAM/Sensors/SLAMSensorParameters.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "Common/System/Logging.h"
#include "Tracking/SLAM/Sensors/SLAMTarget.h"

namespace trelvo {
namespace tracking {
namespace {

// Owns n fresh targets with the given initialisation type and offers them as the raw pointer list
// schedule() takes. Both vectors keep the same order, and the pointers stay valid for as long as
// this object lives.
struct Targets {
    explicit Targets(int n, const std::string& type = "image")
    {
        for (int i = 0; i < n; ++i) {
            owned.emplace_back(new SLAMTarget());
            owned.back()->initialization.initializationType = type;
            all.push_back(owned.back().get());
        }
    }
    SLAMTarget& operator[](int i) { return *owned[static_cast<size_t>(i)]; }
    std::string modes() const
    {
        std::string s;
        for (const SLAMTarget* t : all)
            s += t->tracking ? 'T' : t->initializing ? 'I' : t->relocalizing ? 'R' : '-';
        return s;
    }
    std::vector<std::unique_ptr<SLAMTarget>> owned;
    std::vector<SLAMTarget*> all;
};

// Later tests build on these defaults, above all the five tracking slots and the two detections
// per frame.
TEST(SLAMSensorParameters, DefaultsAndIds)
{
    SLAMSensorParameters p;
    EXPECT_EQ(p.maxObjectsToTrackInParallel, 5);
    EXPECT_EQ(p.maxObjectsToDetectPerFrame, 2);
    EXPECT_EQ(p.yieldInterval, 1);
    EXPECT_EQ(p.retryDelayFrames, 2);
    EXPECT_TRUE(p.fillFreeSlots);
    EXPECT_EQ(p.nextId(), 1);
    EXPECT_EQ(p.nextId(), 2);
    EXPECT_EQ(p.nextId(), 3);
}

TEST(SLAMSensorParameters, ThreeNewTargetsStartTwoDetectionsAndTheCursorWaitsOnTheThird)
{
    Targets targets(3);
    SLAMSensorParameters p;
    p.schedule(targets.all);
    EXPECT_EQ(targets.modes(), "II-");
    // The cursor is a zero-based index, so 2 is the third target, the one left without a slot.
    EXPECT_EQ(p.detectionCursor, 2u);
}

// All six could be tracked, but there are five slots. The sixth keeps its initialising mode
// although it is located.
TEST(SLAMSensorParameters, SixLocatedTargetsFiveTrack)
{
    Targets targets(6);
    for (SLAMTarget* t : targets.all) {
        t->initializing = true;
        t->status.located = true;
    }
    SLAMSensorParameters p;
    p.schedule(targets.all);
    EXPECT_EQ(targets.modes(), "TTTTTI");
    EXPECT_EQ(SLAMSensorParameters::countTracking(targets.all), 5);
}

TEST(SLAMSensorParameters, ALostTargetRelocalisesAndIsPromotedBackOnceLocated)
{
    Targets targets(1);
    SLAMSensorParameters p;
    p.schedule(targets.all);
    EXPECT_EQ(targets.modes(), "I");
    targets[0].status.located = true;
    // Promotes the target directly, without waiting for the next schedule() call.
    SLAMSensorParameters::startTracking(targets[0]);
    EXPECT_EQ(targets.modes(), "T");

    targets[0].status.located = false;  // tracking lost this frame
    p.schedule(targets.all);
    EXPECT_EQ(targets.modes(), "R");
    // Three failures are more than the yieldInterval of 1, yet the target stays in relocalisation.
    targets[0].status.failureCount = 3;
    p.schedule(targets.all);  // a single target keeps trying
    EXPECT_EQ(targets.modes(), "R");
    targets[0].status.located = true;
    p.schedule(targets.all);
    EXPECT_EQ(targets.modes(), "T");
}

TEST(SLAMSensorParameters, FailingTargetsYieldAndRetryAfterTheirWait)
{
    Targets targets(3);
    SLAMSensorParameters p;
    // Without the fill round the waiting time becomes visible, because a free slot is not handed
    // straight back to a target that just failed.
    p.fillFreeSlots = false;
    p.schedule(targets.all);
    ASSERT_EQ(targets.modes(), "II-");
    // Both attempts failed once: they yield, the third gets its turn.
    targets[0].initialization.failedInitializationFrames = 1;
    targets[1].initialization.failedInitializationFrames = 1;
    p.schedule(targets.all);
    EXPECT_EQ(targets.modes(), "--I");
    EXPECT_EQ(targets[0].idleFrames, 1);
    EXPECT_EQ(targets[1].idleFrames, 1);
    // Still waiting one more frame before a retry.
    p.schedule(targets.all);
    EXPECT_EQ(targets.modes(), "--I");
    EXPECT_EQ(targets[0].idleFrames, 2);
    // Target 0 has now been idle for 2 frames, the default retryDelayFrames, and takes the second
    // slot. Target 2 has no failures and keeps the first, so target 1 has to wait on.
    p.schedule(targets.all);
    EXPECT_EQ(targets.modes(), "I-I");
    EXPECT_EQ(targets[0].idleFrames, 0);

    // With the fill round free slots go to failed targets at once.
    Targets filled(3);
    // Same failures with fillFreeSlots at its default of true: target 0 is back after one call
    // instead of three.
    SLAMSensorParameters q;
    q.schedule(filled.all);
    filled[0].initialization.failedInitializationFrames = 1;
    filled[1].initialization.failedInitializationFrames = 1;
    q.schedule(filled.all);
    EXPECT_EQ(filled.modes(), "I-I");
}

// The failed target stays idle although no detection is running and both slots are free.
TEST(SLAMSensorParameters, AFailedInitialisationOnlyRestartsInTheFillRound)
{
    Targets targets(2);
    targets[0].initialization.initializationFailed = true;
    targets[1].status.located = true;
    targets[1].tracking = true;
    SLAMSensorParameters p;
    p.fillFreeSlots = false;
    p.schedule(targets.all);
    EXPECT_EQ(targets.modes(), "-T");
}

// Target 0 is tracked and enabled, target 1 tracked but disabled, target 2 enabled but not yet
// tracked. Mapping is active for the first alone, so both conditions are needed.
TEST(SLAMSensorParameters, RefinementIsActiveOnlyWhileFollowedAndEnabled)
{
    Targets targets(3);
    targets[0].refinementContext.setRefinementEnabled(true);
    targets[1].refinementContext.setRefinementEnabled(false);
    targets[2].refinementContext.setRefinementEnabled(true);
    for (int i = 0; i < 2; ++i) {
        targets[i].status.located = true;
        targets[i].tracking = true;
    }
    SLAMSensorParameters p;
    p.schedule(targets.all);
    EXPECT_TRUE(targets[0].mappingActive);
    EXPECT_TRUE(targets[0].refinementContext.isRefinementActive());
    EXPECT_FALSE(targets[1].mappingActive);
    EXPECT_FALSE(targets[1].refinementContext.isRefinementActive());
    // Initialising is not enough.
    EXPECT_TRUE(targets[2].initializing);
    EXPECT_FALSE(targets[2].mappingActive);
}

TEST(SLAMSensorParameters, SingleCosInitialisationTypesAreReportedInMultiCosMode)
{
    // The log level is global to the process, so it is saved here and put back at the end for the
    // tests that follow.
    const int level = getLogLevel();
    setGlobalLogLevel(1);
    struct Case {
        std::string type;
        int targets;
        std::string message;
    };
    // The message depends on the exact type and on having more than one target: a single baseline
    // target and the capitalised "Baseline" stay silent.
    const Case cases[] = {
        {"baseline", 2, "ERROR: baseline SLAM initialization can not be used in multi-COS mode\n"},
        {"rgbd", 2, "ERROR: rgbd SLAM initialization can not be used in multi-COS mode\n"},
        {"baseline", 1, ""},
        {"Baseline", 2, ""},
        {"image", 2, ""},
    };
    for (const Case& c : cases) {
        Targets targets(c.targets, c.type);
        SLAMSensorParameters p;
        testing::internal::CaptureStderr();
        p.schedule(targets.all);
        const std::string err = testing::internal::GetCapturedStderr();
        std::string expected;
        // The message is expected once per target, so two baseline targets give it twice in one
        // schedule() call.
        for (int i = 0; i < (c.message.empty() ? 0 : c.targets); ++i)
            expected += c.message;
        EXPECT_EQ(err, expected) << c.type << " x" << c.targets;
    }
    setGlobalLogLevel(level);
}

// The main thread keeps replacing flags and lists while the second one reads them. Each list holds
// its own length in every element, so a reader can tell a whole list from a mixed one.
TEST(MapRefinementContext, FlagsAndListsAreSharedWithAnotherThread)
{
    MapRefinementContext context;
    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    std::thread mapper([&] {
        while (!done) {
            const std::vector<int> frames = context.fixedFrames();
            const std::vector<int> references = context.getFixedReferences();
            // Lists are replaced whole: never a mix of two writes.
            if (!frames.empty()) {
                EXPECT_EQ(frames.size(), static_cast<size_t>(frames.front()));
            }
            if (!references.empty()) {
                EXPECT_EQ(references.size(), static_cast<size_t>(references.front()));
            }
            (void)context.isRefinementActive();
            ++reads;
        }
    });
    for (int i = 1; i <= 300; ++i) {
        context.setRefinementEnabled(i % 2 == 0);
        context.setRefinementActive(i % 3 == 0);
        // Writes n copies of n: i = 9 gives 9 % 7 + 1 = 3, so {3, 3, 3}. A list caught halfway
        // between two writes would have a size that differs from its first element.
        context.setFixedFrames(std::vector<int>(static_cast<size_t>(i % 7 + 1), i % 7 + 1));
        context.setFixedReferences(std::vector<int>(static_cast<size_t>(i % 5 + 1), i % 5 + 1));
        if (i % 50 == 0)
            context.clearLists();
    }
    // The 300 writes may finish before the reader has got going, so the test waits for at least
    // ten reads before stopping it.
    while (reads < 10)
        std::this_thread::yield();
    done = true;
    // The thread uses context, done and reads by reference, so it has to end before they go out of
    // scope.
    mapper.join();
    // The last write, i = 300, divides by 2, 3 and 50: both flags end up true and the lists
    // cleared. Clearing the lists leaves the flags alone.
    EXPECT_TRUE(context.isRefinementEnabled());
    EXPECT_TRUE(context.isRefinementActive());
    EXPECT_TRUE(context.fixedFrames().empty());
}

}  // namespace
}  // namespace tracking
}  // namespace trelvo
