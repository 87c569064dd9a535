/*
 * Checks the facade's coded messages and the life of an SDK object from factory to teardown.
 * Messages are sent at different log levels, and stderr is compared with what the registered
 * callback received. The lifecycle tests drive render() and watch the state and the ready count,
 * which change at the first frame rendered with a component and without a pause. The teardown test
 * has the fakes write to one shared event log and then compares positions in it, so the order of
 * destruction is what it proves.
 */
#include "FacadeTestSupport.h"

#include <trelvo/ITrelvoSDKWin32.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace trelvo {
namespace facadetest {
namespace {

// Codes print in hex with at least three digits: 5 gives "005" and 0x1234 gives "1234". In the
// table errors print at levels 0 and 1 but not at 2, and a warning prints at 1 but not at 3.
TEST(FacadeCodedMessages, ReachLogAndCallbackByLevel)
{
    LogLevelGuard guard;
    const struct {
        bool warning;
        int level;
        int code;
        const char* expectedLog;
    } cases[] = {
        {false, 1, 0x105, "ERROR: 105: message 7\n"},
        {true, 1, 0x202, "Warning: 202: message 7\n"},
        {false, 0, 5, "ERROR: 005: message 7\n"},
        {false, 1, 0x1234, "ERROR: 1234: message 7\n"},
        {false, 2, 0x300, ""},
        {true, 3, 0x106, ""},
    };
    TestSDK sdk;
    RecordingCallback callback;
    sdk.registerCallback(&callback);
    for (const auto& c : cases) {
        setGlobalLogLevel(c.level);
        callback.errors.clear();
        callback.warnings.clear();
        testing::internal::CaptureStderr();
        if (c.warning)
            sdk.logWarning(c.code, "message %d", 7);
        else
            sdk.logError(c.code, "message %d", 7);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.expectedLog);
        // The callback hears it whatever the level.
        EXPECT_EQ(callback.errors.size(), c.warning ? 0u : 1u);
        EXPECT_EQ(callback.warnings.size(), c.warning ? 1u : 0u);
        // Only the chosen branch is evaluated, so at(0) is never called on the list that is
        // expected to be empty.
        EXPECT_EQ(c.warning ? callback.warnings.at(0) : callback.errors.at(0), c.code);
        EXPECT_EQ(callback.lastText, "message 7");
    }
}

TEST(FacadeCodedMessages, LongMessagesAreCutTo2047Characters)
{
    LogLevelGuard guard;
    setGlobalLogLevel(1);
    TestSDK sdk;
    RecordingCallback callback;
    sdk.registerCallback(&callback);
    // The limit covers the message alone: the logged line is the 12 characters of "ERROR: 101: ",
    // then 2047 times x and the newline, 2060 in all.
    const std::string longText(3000, 'x');
    testing::internal::CaptureStderr();
    sdk.logError(0x101, "%s", longText.c_str());
    const std::string logged = testing::internal::GetCapturedStderr();
    EXPECT_EQ(callback.lastText, std::string(2047, 'x'));
    EXPECT_EQ(logged, "ERROR: 101: " + std::string(2047, 'x') + "\n");
}

TEST(FacadeLifecycle, FactoriesGiveTheDesktopClassWithTheRequestedRenderer)
{
    LogLevelGuard guard;
    setGlobalLogLevel(1);
    std::unique_ptr<ITrelvoSDKWin32> plain(CreateTrelvoSDKWin32());
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->getRendererType(), 0);
    EXPECT_TRUE(plain->isAdvancedRenderingSupported());
    EXPECT_FALSE(plain->setHandEyeCalibrationByDevice());
    EXPECT_EQ(plain->getVisualSearchState(), 0);

    testing::internal::CaptureStderr();
    std::unique_ptr<ITrelvoSDKWin32> unknown(
        CreateTrelvoSDKWin32(640, 480, ESCREEN_ROTATION_0, static_cast<ERENDER_SYSTEM>(7), nullptr));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: Could not create a renderer 7\n");
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->getRendererType(), 0);
    EXPECT_TRUE(unknown->isAdvancedRenderingSupported());
    // Deleting through the base interface runs the whole teardown.
    ITrelvoSDK* base = unknown.release();
    delete base;
}

TEST(FacadeLifecycle, SdkReadyArrivesOnceAtTheEndOfTheFirstRender)
{
    auto log = std::make_shared<EventLog>();
    TestSDK sdk;
    RecordingCallback callback;
    sdk.registerCallback(&callback);
    EXPECT_EQ(sdk.getState(), TrelvoSDKBase::STATE_CREATED);
    sdk.render();
    EXPECT_EQ(callback.ready, 1);
    EXPECT_EQ(sdk.getState(), TrelvoSDKBase::STATE_READY_SIGNALLED);
    sdk.render();
    sdk.render();
    EXPECT_EQ(callback.ready, 1);
}

TEST(FacadeLifecycle, CallbackRegisteredAfterTheFirstRenderNeverHearsReady)
{
    TestSDK sdk;
    // This first render uses up the ready notice although nobody listens; it is not kept for a
    // callback that registers later.
    sdk.render();
    RecordingCallback callback;
    sdk.registerCallback(&callback);
    sdk.render();
    EXPECT_EQ(callback.ready, 0);
}

TEST(FacadeLifecycle, RenderWithoutComponentOrWhilePausedStaysCreated)
{
    auto log = std::make_shared<EventLog>();
    TestSDK sdk;
    RecordingCallback callback;
    sdk.registerCallback(&callback);
    // Takes the capture component away; a render without one must not count as the first.
    sdk.install(nullptr);
    sdk.render();
    EXPECT_EQ(sdk.getState(), TrelvoSDKBase::STATE_CREATED);

    sdk.install(new FakeCapture(log));
    sdk.pause();
    sdk.render();
    sdk.render();
    EXPECT_EQ(sdk.getState(), TrelvoSDKBase::STATE_CREATED);
    EXPECT_EQ(callback.ready, 0);
    // The notice was held back by the pause, not lost: the first render after resume() delivers
    // it.
    sdk.resume();
    sdk.render();
    EXPECT_EQ(callback.ready, 1);
}

TEST(FacadeLifecycle, TeardownStopsTrackingThenRendererThenGivesQueuedFramesBack)
{
    auto log = std::make_shared<EventLog>();
    // A raw pointer lets the test choose the moment of destruction. The log is shared, so it can
    // still be read after the SDK and its parts are gone.
    auto* sdk = new TestSDK();
    FakeCapture* capture = new FakeCapture(log);
    sdk->install(capture);
    sdk->installThreadProbe(log);
    ASSERT_TRUE(sdk->enableBackgroundProcessing());
    ASSERT_TRUE(sdk->processingThreadRunning());
    // Frames that wait for tracking when the SDK goes; the thread sleeps.
    sdk->enqueue(capture->handOutForTracking(1));
    // Both frames must still be queued when the SDK is deleted; if the thread took them first, the
    // test would not cover the return of waiting frames.
    sdk->enqueue(capture->handOutForTracking(2));

    delete sdk;

    const std::vector<std::string> events = log->snapshot();
    const size_t rendererGone = log->indexOf("renderer destroyed");
    const size_t captureGone = log->indexOf("capture destroyed");
    // An event that was never logged has to fail here, or the order comparison after it would mean
    // nothing.
    ASSERT_LT(rendererGone, events.size());
    ASSERT_LT(captureGone, events.size());
    EXPECT_LT(rendererGone, captureGone);
    EXPECT_EQ(log->count("thread gone at renderer teardown"), 1);
    // Queued frames go back with both bits before the component is stopped and deleted.
    const size_t stopped = log->indexOf("capture stopped");
    // The last number is the bit mask of the finished uses, 3 = 1 + 2, and the one before it is
    // the frame.
    EXPECT_LT(log->indexOf("done 1 3"), stopped);
    EXPECT_LT(log->indexOf("done 2 3"), stopped);
    EXPECT_LT(log->indexOf("capture released"), captureGone);
}

}  // namespace
}  // namespace facadetest
}  // namespace trelvo
