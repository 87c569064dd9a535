/*
 * Drives the SDK one render() call at a time and checks what each step does, in which order and
 * how often. The fake capture and the recording renderer write short text entries into one shared
 * EventLog, so the order between tracking, showing and drawing can be compared as strings, while
 * the callback object collects what reaches the application. Tests queue frames or results, change
 * a setting, call render() and then read these records. The background tests at the end use their
 * own SDK objects and also run a processing thread, so they wait, poll or stop the thread before
 * reading counts.
 */
#include "FacadeTestSupport.h"

#include "Common/Files/FileSystem.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include <unistd.h>

namespace trelvo {
namespace facadetest {
namespace {

class FrameLoopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        log = std::make_shared<EventLog>();
        capture = new FakeCapture(log);
        sdk.install(capture);
        renderer = new RecordingRenderer(log);
        sdk.installRenderer(renderer);
        sdk.registerCallback(&callback);
        // Installing the capture and the renderer may already write entries; clearing them lets a
        // test compare the log from its first step on.
        log->events.clear();
    }

    std::shared_ptr<EventLog> log;
    LogLevelGuard guard;
    TestSDK sdk;
    // Raw pointers are kept beside the installed parts so that a test can steer them later, for
    // example with produce or saveResult.
    FakeCapture* capture;
    RecordingRenderer* renderer;
    RecordingCallback callback;
};

TEST_F(FrameLoopTest, OneStepTracksShowsGivesBackAndDraws)
{
    sdk.render();
    // In "done 0 2" the first number is the frame and the second the use it is given back for: 2
    // is tracking, 1 is showing. With no background thread, tracking finishes inside the step, so
    // frame 0 is given back for it before the renderer gets the image. The number after "tracking
    // values" is the count of entries in the result.
    const std::vector<std::string> expected = {"done 0 2", "camera image 0", "done 0 1", "tracking values 0", "begin",
                                               "end"};
    EXPECT_EQ(log->snapshot(), expected);
}

TEST_F(FrameLoopTest, RenderingOnlyFramesAreTrackedOnlyWhileTrackingAsksForEveryFrame)
{
    const struct {
        bool drawAfterTracking;
        int trackedResults;
    } cases[] = {{false, 0}, {true, 1}};
    capture->renderingOnly = true;
    for (const auto& c : cases) {
        sdk.setDrawAfterTracking(c.drawAfterTracking);
        log->events.clear();
        sdk.render();
        // One tracked frame gives one result even if nothing was found, so counting empty results
        // counts tracked frames.
        EXPECT_EQ(log->count("tracking values 0"), c.trackedResults) << c.drawAfterTracking;
        // Given back for tracking before it is shown, in either case.
        EXPECT_LT(log->indexOf("done " + std::to_string((capture->next + 2) % 3) + " 2"),
                  log->indexOf("camera image " + std::to_string((capture->next + 2) % 3)));
    }
}

TEST_F(FrameLoopTest, TwoQueuedFramesAreBothTrackedInOneInlineStep)
{
    // With the capture silent, the two frames queued by hand are the only ones the step can track.
    capture->produce = false;
    sdk.enqueue(capture->handOutForTracking(1));
    sdk.enqueue(capture->handOutForTracking(2));
    sdk.render();
    EXPECT_EQ(log->count("tracking values 0"), 2);
    EXPECT_EQ(log->count("done 1 2"), 1);
    EXPECT_EQ(log->count("done 2 2"), 1);
    EXPECT_EQ(sdk.queued(), 0u);
    // Queued frames are there for tracking only: the renderer is still told that there is no new
    // image.
    EXPECT_EQ(log->count("camera image none"), 1);
}

TEST_F(FrameLoopTest, TrackingEventFilterPassesStateChangesUnlessWidened)
{
    const struct {
        std::map<int32_t, TrackingValues> values;
        bool all;
        // The outer list has one entry per callback call, the inner one the ids in that call. {{1,
        // 3}} is thus a single event with two ids, and {} means that the callback was not called.
        // The last case shows that an empty result causes no event even when every change is asked
        // for.
        std::vector<std::vector<int>> events;
    } cases[] = {
        {result({{1, ETS_TRACKING}, {2, ETS_TRACKING}}), false, {}},
        {result({{1, ETS_TRACKING}, {2, ETS_TRACKING}}), true, {{1, 2}}},
        {result({{1, ETS_LOST}, {2, ETS_TRACKING}, {3, ETS_FOUND}}), false, {{1, 3}}},
        {result({{4, ETS_INITIALIZED}, {5, ETS_REGISTERED}, {6, ETS_INITIALIZATION_FAILED}, {7, ETS_EXTRAPOLATED}}),
         false,
         {{4, 5, 6}}},
        {result({{1, ETS_NOT_TRACKING}, {2, ETS_UNKNOWN}}), false, {}},
        {std::map<int32_t, TrackingValues>(), true, {}},
    };
    capture->produce = false;
    for (const auto& c : cases) {
        sdk.setTrackingEventCallbackReceivesAllChanges(c.all);
        callback.trackingEvents.clear();
        sdk.pushResult(c.values);
        sdk.render();
        EXPECT_EQ(callback.trackingEvents, c.events);
    }
}

TEST_F(FrameLoopTest, FrozenTrackingTakesNoFramesButStillAppliesResultsAndDraws)
{
    sdk.render();
    // The count is taken after a normal step, so the frozen step must leave it unchanged and the
    // first step after unfreezing must add exactly one.
    const int calls = capture->getNextFrameCalls();
    sdk.setFreezeTracking(true);
    log->events.clear();
    sdk.pushResult(result({{1, ETS_FOUND}}));
    sdk.render();
    EXPECT_EQ(capture->getNextFrameCalls(), calls);
    EXPECT_EQ(log->count("camera image none"), 1);
    EXPECT_EQ(log->count("tracking values 1"), 1);
    EXPECT_EQ(log->count("begin"), 1);
    EXPECT_EQ(callback.trackingEvents.size(), 1u);
    sdk.setFreezeTracking(false);
    sdk.render();
    EXPECT_EQ(capture->getNextFrameCalls(), calls + 1);
}

TEST_F(FrameLoopTest, PauseTrackingKeepsOrClearsValues)
{
    capture->produce = false;
    sdk.pushResult(result({{1, ETS_FOUND}}));
    sdk.render();
    // Values come from tracked frames only: none were tracked here.
    sdk.pauseTracking(true);
    log->events.clear();
    sdk.render();
    EXPECT_EQ(log->count("tracking values 0"), 0);
    // Unlike the call with true, this one drops the stored values. The emptying travels through
    // the loop as a result without entries, so it takes a render() before the renderer sees it.
    sdk.pauseTracking(false);
    sdk.render();
    // One empty result reaches the renderer and no event.
    EXPECT_EQ(log->count("tracking values 0"), 1);
    // The one event is still that of the ETS_FOUND result pushed at the start.
    EXPECT_EQ(callback.trackingEvents.size(), 1u);
    EXPECT_TRUE(sdk.getTrackingValues().empty());
    sdk.resumeTracking();
}

// A paused tracker must not hold on to frames: frame 0 is still given back for both uses, only
// without a result in between.
TEST_F(FrameLoopTest, FramesArriveUntrackedWhileTrackingIsPaused)
{
    sdk.pauseTracking(true);
    log->events.clear();
    sdk.render();
    EXPECT_EQ(log->count("tracking values 0"), 0);
    EXPECT_EQ(log->count("done 0 2"), 1);
    EXPECT_EQ(log->count("done 0 1"), 1);
}

// A request made while no callback is registered stays pending. Registering does not deliver it by
// itself; the next step does, and the step after that shows that the request was used up.
TEST_F(FrameLoopTest, CameraImageRequestWaitsForACallbackAndServesOnce)
{
    sdk.registerCallback(nullptr);
    sdk.requestCameraImage();
    sdk.render();
    sdk.registerCallback(&callback);
    EXPECT_TRUE(callback.cameraFrames.empty());
    sdk.render();
    ASSERT_EQ(callback.cameraFrames.size(), 1u);
    EXPECT_EQ(callback.cameraFrames[0], std::make_pair(32, 24));
    sdk.render();
    EXPECT_EQ(callback.cameraFrames.size(), 1u);
}

TEST_F(FrameLoopTest, CameraImageRequestWritesAJpegFile)
{
    const Path folder = common::getTempDirectory().joinUTF8("h22-frameloop");
    common::createFolder(folder, true);
    const struct {
        Path target;
        bool succeeds;
        // The path the callback is expected to report; a failed save still calls it, with an empty
        // string.
        std::string reported;
    } cases[] = {
        {folder.joinUTF8("camera.jpg"), true, std::string(folder.joinUTF8("camera.jpg").asUTF8())},
        // No target: a fixed name in the private temp folder.
        {Path(), true, std::string(common::getTempDirectory().joinUTF8("cameraImage.jpg").asUTF8())},
        // A folder below a regular file cannot be made.
        {folder.joinUTF8("camera.jpg/inside/x.jpg"), false, ""},
    };
    setGlobalLogLevel(2);
    for (const auto& c : cases) {
        callback.savedCameraImages.clear();
        sdk.requestCameraImage(c.target);
        sdk.render();
        ASSERT_EQ(callback.savedCameraImages.size(), 1u);
        EXPECT_EQ(callback.savedCameraImages[0], c.reported);
        if (c.succeeds) {
            std::ifstream in(c.reported, std::ios::binary);
            std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            ASSERT_GE(bytes.size(), 2u);
            // A JPEG stream starts with the bytes FF D8, which is enough to tell that an image was
            // written and not just an empty file.
            EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0xFF);
            EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 0xD8);
        }
    }
    common::removeDirectory(folder);
}

TEST_F(FrameLoopTest, DefaultCameraImageFileDoesNotFollowALink)
{
    setGlobalLogLevel(2);
    const Path link = common::getTempDirectory().joinUTF8("cameraImage.jpg");
    const Path target = common::getTempDirectory().joinUTF8("h22-link-target.txt");
    // symlink() fails if the name exists, and saving to the default target in another test leaves
    // a file of this name behind.
    common::deleteFile(link);
    {
        // The inner block closes the stream, so "keep" is on disk before the link is made and the
        // SDK writes.
        std::ofstream out(target.asUTF8());
        out << "keep";
    }
    ASSERT_EQ(symlink(target.asUTF8(), link.asUTF8()), 0);
    sdk.requestCameraImage(Path());
    sdk.render();
    // The save is refused and reported like other failures, and the file behind the link keeps its
    // text.
    EXPECT_EQ(callback.savedCameraImages, std::vector<std::string>({""}));
    std::ifstream in(target.asUTF8());
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "keep");
    common::deleteFile(link);
    common::deleteFile(target);
}

// Keeps the number of responses and the error code of each result, so a whole delivery compares as
// one pair: {1, 0} is one response without error.
class VisualSearchReceiver : public IVisualSearchCallback {
public:
    void onVisualSearchResult(const stlcompat::Vector<VisualSearchResponse>& response, int errorCode) override
    {
        results.push_back(std::make_pair(static_cast<int>(response.size()), errorCode));
    }
    void onVisualSearchStatusChanged(EVISUAL_SEARCH_STATE state) override { states.push_back(state); }
    std::vector<std::pair<int, int>> results;
    std::vector<int> states;
};

TEST_F(FrameLoopTest, VisualSearchAnswersFromAnotherThreadAreDeliveredByTheLoopOnce)
{
    VisualSearchReceiver receiver;
    sdk.registerVisualSearchCallback(&receiver);
    std::thread client([this] {
        stlcompat::Vector<VisualSearchResponse> responses;
        responses.push_back(VisualSearchResponse());
        sdk.onVisualSearchResult(responses, 0);
        sdk.onVisualSearchStatusChanged(EVSS_SERVER_COMMUNICATION);
    });
    // Joining first guarantees that both answers have been handed over before the loop runs. The
    // second render() would show a repeated delivery.
    client.join();
    sdk.render();
    sdk.render();
    const std::vector<std::pair<int, int>> expected = {{1, 0}};
    EXPECT_EQ(receiver.results, expected);
    EXPECT_EQ(receiver.states, std::vector<int>({EVSS_SERVER_COMMUNICATION}));
}

TEST_F(FrameLoopTest, VisualSearchWithoutServerReportsAnEmptyFailedResult)
{
    setGlobalLogLevel(2);
    VisualSearchReceiver receiver;
    sdk.registerVisualSearchCallback(&receiver);
    EXPECT_EQ(sdk.getVisualSearchState(), 0);
    sdk.requestVisualSearch("", false, "");
    sdk.render();
    sdk.render();
    // The failure comes through the loop like an answer does: no responses, error code -1,
    // delivered once although two steps run.
    const std::vector<std::pair<int, int>> expected = {{0, -1}};
    EXPECT_EQ(receiver.results, expected);
    EXPECT_EQ(sdk.getVisualSearchState(), EVSS_IDLE);
}

TEST_F(FrameLoopTest, CameraImageWithASizeIsAskedOfTheComponent)
{
    sdk.requestCameraImage(Path::fromUTF8("/x/y.jpg"), 640, 0);
    // Checked before render(): a request with a size is passed on at once, with the 0 unchanged,
    // and the loop itself later reports no saved image for it.
    EXPECT_EQ(log->count("requestImage /x/y.jpg 640x0"), 1);
    sdk.render();
    EXPECT_TRUE(callback.savedCameraImages.empty());
}

TEST_F(FrameLoopTest, ScreenshotRequestsAreServedAfterDrawing)
{
    sdk.requestScreenshot(Path());
    sdk.render();
    const std::string defaultTarget = common::getTempDirectory().joinUTF8("screenshot.jpg").asUTF8();
    EXPECT_EQ(log->count("saveScreenshot " + defaultTarget + " 0 0"), 1);
    // The picture has to contain the finished frame, so saving must come after "end".
    EXPECT_LT(log->indexOf("end"), log->indexOf("saveScreenshot " + defaultTarget + " 0 0"));
    ASSERT_EQ(callback.savedScreenshots.size(), 1u);
    EXPECT_EQ(callback.savedScreenshots[0], defaultTarget);

    // Non-zero numbers replace one setting each; zero keeps it.
    sdk.requestScreenshot(5, 0);
    sdk.render();
    // The 5 of the previous request is still in force here, which is why the log shows "5 7" and
    // not "0 7".
    sdk.requestScreenshot(0, 7);
    sdk.render();
    EXPECT_EQ(log->count("getScreenshot 5 0"), 1);
    EXPECT_EQ(log->count("getScreenshot 5 7"), 1);
    EXPECT_EQ(callback.screenshotImages, std::vector<bool>({true, true}));

    // A failed save reports an empty path; served once.
    renderer->saveResult = -2;
    sdk.requestScreenshot(Path::fromUTF8("a.j"));
    sdk.render();
    sdk.render();
    EXPECT_EQ(callback.savedScreenshots, std::vector<std::string>({defaultTarget, ""}));
}

TEST_F(FrameLoopTest, ScreenshotImageWithoutCallbackReadsNothingBack)
{
    sdk.registerCallback(nullptr);
    // There is nobody to take the image, so the read back from the renderer is skipped.
    sdk.requestScreenshot();
    sdk.render();
    EXPECT_EQ(log->count("getScreenshot 0 0"), 0);
}

TEST_F(FrameLoopTest, FrameRatesCountRenderCameraAndTrackedFrames)
{
    // All three rates start at 60 before anything was measured; a rate that still reads 60 later
    // has not been updated.
    EXPECT_EQ(sdk.getRenderingFrameRate(), 60.0f);
    EXPECT_EQ(sdk.getCameraFrameRate(), 60.0f);
    EXPECT_EQ(sdk.getTrackingFrameRate(), 60.0f);
    // No new frames: only the rendering rate moves.
    capture->produce = false;
    const auto start = std::chrono::steady_clock::now();
    // Each pass sleeps at least 50 ms, so there are at most 20 steps a second. The limits of 10
    // and 25 leave room for a slow machine.
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(1600)) {
        sdk.render();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    sdk.render();
    EXPECT_GE(sdk.getRenderingFrameRate(), 10.0f);
    EXPECT_LE(sdk.getRenderingFrameRate(), 25.0f);
    EXPECT_EQ(sdk.getCameraFrameRate(), 60.0f);
    // The tracking step runs (on an empty queue) without counting a frame.
    EXPECT_EQ(sdk.getTrackingFrameRate(), 60.0f);
    EXPECT_GE(sdk.getRenderingDuration(), 0);
}

TEST(FrameLoopMemoryImage, MemoryImageIsShownAndHandedToTheApplication)
{
    TestSDK sdk;
    RecordingCallback callback;
    sdk.registerCallback(&callback);
    // Four bytes per RGBA pixel: 64 * 48 * 4 = 12288.
    std::vector<unsigned char> pixels(64 * 48 * 4, 77);
    ImageStruct image(pixels.data(), 64, 48, common::ECF_RGBA8, true, 0.0, nullptr, 0);
    sdk.setImage(image, true);
    sdk.requestCameraImage();
    sdk.render();
    ASSERT_EQ(callback.cameraFrames.size(), 1u);
    EXPECT_EQ(callback.cameraFrames[0], std::make_pair(64, 48));
    EXPECT_EQ(callback.ready, 1);
}

TEST(FrameLoopBackground, BackgroundProcessingTracksOffTheRenderingThread)
{
    auto log = std::make_shared<EventLog>();
    TestSDK sdk;
    FakeCapture* capture = new FakeCapture(log);
    sdk.install(capture);
    EXPECT_TRUE(sdk.enableBackgroundProcessing());
    // Enabling twice is allowed and reports success again; the same holds for the second disable
    // below.
    EXPECT_TRUE(sdk.enableBackgroundProcessing());
    EXPECT_TRUE(sdk.isBackgroundProcessingEnabled());
    // A result is expected before render() was called even once; the limit is in milliseconds.
    EXPECT_TRUE(sdk.waitForTrackingResults(5000));
    for (int i = 0; i < 50; ++i)
        sdk.render();
    // Drawing waits for tracking of every queued frame while tracking asks for it.
    sdk.setDrawAfterTracking(true);
    for (int i = 0; i < 20; ++i) {
        sdk.render();
    }
    sdk.disableBackgroundProcessing();
    EXPECT_FALSE(sdk.isBackgroundProcessingEnabled());
    EXPECT_FALSE(sdk.processingThreadRunning());
    sdk.disableBackgroundProcessing();
    // Frames left in the queue are tracked by the next inline step, and
    // then every frame of the ring is free again.
    sdk.render();
    EXPECT_EQ(sdk.queued(), 0u);
    // A frame that was taken but not given back for one of its uses would still count as busy
    // here.
    EXPECT_EQ(capture->busyFrames(), 0);
}

TEST(FrameLoopBackground, FrozenTrackingGivesQueuedFramesBackUntracked)
{
    auto log = std::make_shared<EventLog>();
    TestSDK sdk;
    FakeCapture* capture = new FakeCapture(log);
    sdk.install(capture);
    ASSERT_TRUE(sdk.enableBackgroundProcessing());
    sdk.enqueue(capture->handOutForTracking(1));
    sdk.enqueue(capture->handOutForTracking(2));
    sdk.setFreezeTracking(true);
    sdk.render();
    const auto start = std::chrono::steady_clock::now();
    // The thread empties the queue in its own time, so the test polls, for at most five seconds so
    // that a stuck thread fails the test instead of hanging it.
    while (sdk.queued() != 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Stopped before the counts are read, since the last frame can have left the queue while the
    // thread is still busy with it.
    sdk.disableBackgroundProcessing();
    EXPECT_EQ(sdk.queued(), 0u);
    EXPECT_EQ(log->count("done 1 2"), 1);
    EXPECT_EQ(log->count("done 2 2"), 1);
    EXPECT_EQ(capture->busyFrames(), 0);
    EXPECT_TRUE(sdk.getTrackingValues().empty());
}

TEST(FrameLoopBackground, WaitingForResultsTimesOutWithoutFrames)
{
    TestSDK sdk;
    sdk.install(nullptr);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(sdk.waitForTrackingResults(100));
    // The wait must last its full time when no frame source is installed, not return early with
    // false.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
    TrackingValues relation;
    EXPECT_FALSE(sdk.getCosRelation(1, 2, relation));
}

// Pausing ends the thread but leaves background processing enabled, and that setting is what lets
// resume() start the thread again. Repeated calls reach the capture only once, as the counts of 1
// show.
TEST(FrameLoopBackground, PauseStopsTheThreadAndResumeRestartsIt)
{
    auto log = std::make_shared<EventLog>();
    TestSDK sdk;
    sdk.install(new FakeCapture(log));
    ASSERT_TRUE(sdk.enableBackgroundProcessing());
    sdk.render();
    sdk.pause();
    sdk.pause();
    EXPECT_FALSE(sdk.processingThreadRunning());
    EXPECT_TRUE(sdk.isBackgroundProcessingEnabled());
    sdk.resume();
    sdk.resume();
    EXPECT_TRUE(sdk.processingThreadRunning());
    EXPECT_EQ(log->count("capture paused"), 1);
    EXPECT_EQ(log->count("capture resumed"), 1);
    sdk.render();
}

}  // namespace
}  // namespace facadetest
}  // namespace trelvo
