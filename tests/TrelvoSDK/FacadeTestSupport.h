/*
 * Lets a test put scripted parts into the SDK facade and read back afterwards what the facade did
 * with them. FakeCapture and RecordingRenderer write to one EventLog, held by shared pointer so
 * that lines added in their destructors still reach the test. TestSDK brings them in, either
 * directly through install and installRenderer or through a CameraFactory when the facade asks for
 * a camera. A frame leaves the capture ring with its thread bits set, and its slot becomes free
 * again once doneWithFrame has cleared them. RecordingCallback stands apart and keeps its notes in
 * its own fields.
 */
#ifndef TRELVO_TESTS_FACADETESTSUPPORT_H
#define TRELVO_TESTS_FACADETESTSUPPORT_H

// Doubles for the facade tests: a scripted capture component, a renderer that
// records the frame loop's calls, a recording callback and an SDK subclass
// that reaches the facade's internals.

#include <trelvo/ITrelvoSDKCallback.h>

#include "TrelvoSDK/Capture/IImageCaptureComponent.h"
#include "TrelvoSDK/TrelvoSDKWin32.h"

#include "Rendering/Geometries/BillboardGroup.h"
#include "Rendering/Renderer/NullRenderer.h"

#include "Common/Types/Frame.h"
#include "Common/Images/Image.h"
#include "Common/System/Logging.h"

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace trelvo {
namespace facadetest {

// Ordered record of what happened to the doubles, shared with the test.
struct EventLog {
    // Guards events, as the doubles may be called from the SDK's processing thread while the test
    // reads.
    std::mutex mutex;
    std::vector<std::string> events;

    void add(const std::string& event)
    {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back(event);
    }
    // Returns a copy, so the test can walk through it without holding the lock while more events
    // arrive.
    std::vector<std::string> snapshot()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return events;
    }
    // Gives the first match, or events.size() when there is none. A check that one event comes
    // before another therefore also passes if the second never happened, so its presence needs a
    // check of its own.
    size_t indexOf(const std::string& event)
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (size_t i = 0; i < events.size(); ++i)
            if (events[i] == event)
                return i;
        return events.size();
    }
    // Compares whole strings, so an entry with numbers in it, such as "begin" against "camera
    // image 1", has to be given in full.
    int count(const std::string& event)
    {
        std::lock_guard<std::mutex> lock(mutex);
        int n = 0;
        for (const std::string& e : events)
            n += e == event;
        return n;
    }
};

// Serves its three frames in turn, each only once both sides released it
// (a ring); each is renderable and trackable.
class FakeCapture : public capture::IImageCaptureComponent {
public:
    explicit FakeCapture(std::shared_ptr<EventLog> log, int width = 32, int height = 24) : log(log)
    {
        for (int i = 0; i < 3; ++i) {
            // Each slot has its own grey level, 0, 10 or 20, so the images can be told apart. At
            // the default size a buffer is 32 * 24 * 4 = 3072 bytes.
            pixels[i].assign(static_cast<size_t>(width) * height * 4, static_cast<unsigned char>(10 * i));
            // The image struct points into the pixel vector, so that vector must not be resized
            // while the component is in use.
            images[i] = ImageStruct(pixels[i].data(), width, height, common::ECF_RGBA8, true, 1.0 + i, nullptr, 0);
            frames[i].index = i;
            frames[i].capturedImage = &images[i];
            graphics::Image* tracking = new graphics::Image(width, height, common::ECF_GRAY8);
            tracking->fill(0);
            frames[i].setTrackingImage(tracking);
            graphics::Image* rendering = new graphics::Image(width, height, common::ECF_RGBA8);
            rendering->fill(static_cast<unsigned char>(10 * i));
            rendering->setOriginIsUpperLeft(true);
            frames[i].setRenderingImage(rendering);
        }
    }
    ~FakeCapture() override
    {
        // Releases the images set on the frames in the constructor, which no other method here
        // does.
        for (Frame& frame : frames)
            frame.release();
        log->add("capture destroyed");
    }

    // With matchAll left false no camera matches, not even the one passed to initialize.
    bool matchParameters(const Camera& c) override { return matchAll && c.index == camera.index; }
    bool initialize(const Camera& c) override
    {
        log->add("capture initialized");
        // The camera is stored even when initializeResult makes the call report failure.
        camera = c;
        return initializeResult;
    }
    Camera getCamera() override { return camera; }
    void setCamera(Camera c) override { camera = c; }
    void setScreenRotation(ESCREEN_ROTATION) override {}
    ESCREEN_ROTATION getScreenRotation() override { return ESCREEN_ROTATION_0; }
    void setShouldWriteRenderingImage(bool) override {}
    bool supportsRealTimeFaceDetection() override { return false; }
    // Only noted: the frames stay usable until the destructor runs.
    void release() override { log->add("capture released"); }
    bool start() override
    {
        log->add("capture started");
        return startResult;
    }
    bool stop() override
    {
        log->add("capture stopped");
        return true;
    }
    bool pause() override
    {
        log->add("capture paused");
        return true;
    }
    bool resume() override
    {
        log->add("capture resumed");
        return true;
    }
    // Returns null in two cases: production is switched off, or the slot whose turn it is has not
    // been released. It does not look for another free slot, so frames keep their order. If all
    // three are out and slot 1 comes back first, the call still gives null until slot 0 is
    // released.
    Frame* getNextFrame() override
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Counted before the checks, so calls that return null are included.
        ++nextFrameCalls;
        if (!produce)
            return nullptr;
        if (masks[next] != 0)
            return nullptr;
        // Both sides get their bit even for a frame marked as rendering only, so the slot stays
        // busy until both bits are cleared.
        masks[next] = THREAD_MASK_ALL;
        Frame* frame = &frames[next];
        next = (next + 1) % 3;
        frame->shouldUseForRenderingOnly = renderingOnly;
        return frame;
    }
    // Clears just the given bits and returns true once none are left. After a full hand-out,
    // releasing THREAD_MASK_TRACKING alone gives false and the slot stays busy. The index must be
    // 0 to 2.
    bool doneWithFrame(int frameIndex, int threadMask) override
    {
        // Logged before the component's mutex is taken, so the two locks are not held together.
        log->add("done " + std::to_string(frameIndex) + " " + std::to_string(threadMask));
        std::lock_guard<std::mutex> lock(mutex);
        masks[frameIndex] &= ~threadMask;
        return masks[frameIndex] == 0;
    }
    // Records the request and nothing more; the callback is not called and no file is written.
    void requestImage(ITrelvoSDKCallback*, const Path& path, int width, int height) override
    {
        log->add("requestImage " + std::string(path.asUTF8() ? path.asUTF8() : "") + " " + std::to_string(width) +
                 "x" + std::to_string(height));
    }
    void setFocusMode(int) override {}
    void setFaceDetectionEnabled(bool) override {}
    bool faceDetectionEnabled() override { return false; }
    bool providesSensorValues() override { return false; }

    // A frame held by the tracking side only, as if queued earlier.
    Frame* handOutForTracking(int index)
    {
        // The mask is overwritten and next does not move. If this slot is also the next in turn,
        // getNextFrame gives null until the tracking side releases it.
        std::lock_guard<std::mutex> lock(mutex);
        masks[index] = THREAD_MASK_TRACKING;
        return &frames[index];
    }
    int busyFrames()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return (masks[0] != 0) + (masks[1] != 0) + (masks[2] != 0);
    }
    int getNextFrameCalls()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return nextFrameCalls;
    }

    std::shared_ptr<EventLog> log;
    std::mutex mutex;
    std::vector<unsigned char> pixels[3];
    ImageStruct images[3];
    Frame frames[3];
    Camera camera;
    bool produce = true;
    bool initializeResult = true;
    bool startResult = true;
    bool renderingOnly = false;
    bool matchAll = false;
    // Zero means the slot is free; otherwise the set bits name the sides still holding it.
    int masks[3] = {0, 0, 0};
    int next = 0;
    int nextFrameCalls = 0;
};

// Records the frame loop's calls; answers screenshots when told to.
class RecordingRenderer : public NullRenderer {
public:
    explicit RecordingRenderer(std::shared_ptr<EventLog> log) : NullRenderer(0, nullptr), log(log) {}
    ~RecordingRenderer() override { log->add("renderer destroyed"); }

    void updateCameraImage(Frame* frame, bool show, bool* changed) override
    {
        // A null frame gets its own text, so a test can tell a call without an image from no call
        // at all.
        log->add(frame ? "camera image " + std::to_string(frame->index) : std::string("camera image none"));
        NullRenderer::updateCameraImage(frame, show, changed);
    }
    // Only the number of entries is logged and the values are not passed on to NullRenderer.
    void setTrackingValues(const std::map<int32_t, TrackingValues>& values, bool) override
    {
        log->add("tracking values " + std::to_string(values.size()));
    }
    void beginFrame() override { log->add("begin"); }
    void endFrame() override { log->add("end"); }
    ImageStruct* getScreenshot(int frameBuffer, int renderBuffer) override
    {
        log->add("getScreenshot " + std::to_string(frameBuffer) + " " + std::to_string(renderBuffer));
        // A new image for each call, with just its size filled in. The renderer keeps no pointer
        // to it, so freeing it is up to whoever receives it.
        ImageStruct* image = new ImageStruct();
        image->width = 2;
        image->height = 2;
        return image;
    }
    int saveScreenshot(const Path& path, int frameBuffer, int renderBuffer) override
    {
        log->add("saveScreenshot " + std::string(path.asUTF8() ? path.asUTF8() : "") + " " +
                 std::to_string(frameBuffer) + " " + std::to_string(renderBuffer));
        // No file is written; the test chooses the outcome through saveResult.
        return saveResult;
    }

    std::shared_ptr<EventLog> log;
    int saveResult = 0;
};

// Keeps sizes, flags and strings instead of the pointers it is handed, so the records can be read
// after the call has ended. There is no lock here.
class RecordingCallback : public ITrelvoSDKCallback {
public:
    void onSDKReady() override { ++ready; }
    void onError(int code, const stlcompat::String& text) override
    {
        errors.push_back(code);
        // Errors and warnings share lastText, which holds whichever came last.
        lastText = std::string(text.c_str(), text.size());
    }
    void onWarning(int code, const stlcompat::String& text) override
    {
        warnings.push_back(code);
        lastText = std::string(text.c_str(), text.size());
    }
    void onNewCameraFrame(ImageStruct* image) override
    {
        // A null image is recorded as (-1, -1), so the number of entries still equals the number
        // of calls.
        cameraFrames.push_back(image ? std::make_pair(image->width, image->height) : std::make_pair(-1, -1));
    }
    void onCameraImageSaved(const Path& path) override { savedCameraImages.push_back(path.asUTF8() ? path.asUTF8() : ""); }
    void onScreenshotImage(ImageStruct* image) override { screenshotImages.push_back(image != nullptr); }
    void onScreenshotSaved(const Path& path) override { savedScreenshots.push_back(path.asUTF8() ? path.asUTF8() : ""); }
    void onTrackingEvent(const stlcompat::Vector<TrackingValues>& values) override
    {
        std::vector<int> ids;
        for (unsigned long i = 0; i < values.size(); ++i)
            ids.push_back(values[i].coordinateSystemID);
        // One list of IDs per event; an event without values adds an empty list.
        trackingEvents.push_back(ids);
    }

    int ready = 0;
    std::vector<int> errors;
    std::vector<int> warnings;
    std::string lastText;
    std::vector<std::pair<int, int>> cameraFrames;
    std::vector<std::string> savedCameraImages;
    std::vector<bool> screenshotImages;
    std::vector<std::string> savedScreenshots;
    std::vector<std::vector<int>> trackingEvents;
};

// The desktop SDK with the internals the tests set up or observe.
class TestSDK : public TrelvoSDKWin32 {
public:
    // When set, cameras are served by FakeCapture components made with these
    // settings (the stand-in stays the real one).
    struct CameraFactory {
        std::shared_ptr<EventLog> log;
        bool initializeResult = true;
        bool startResult = true;
        int made = 0;
    };
    // Not owned: the factory must live as long as the SDK may still ask for a camera. While this
    // is null, components come from the base class.
    CameraFactory* cameraFactory = nullptr;

    capture::IImageCaptureComponent* createCaptureComponent(bool dummy, int cameraIndex) override
    {
        if (dummy || !cameraFactory)
            return TrelvoSDKWin32::createCaptureComponent(dummy, cameraIndex);
        FakeCapture* component = new FakeCapture(cameraFactory->log);
        // Results are copied when the component is made, so changing the factory later affects
        // only components made after that.
        component->initializeResult = cameraFactory->initializeResult;
        component->startResult = cameraFactory->startResult;
        ++cameraFactory->made;
        return component;
    }

    void install(capture::IImageCaptureComponent* component)
    {
        // The old component is moved out under trackingMutex and retired after the lock is gone,
        // so its teardown does not run with that mutex held.
        CaptureComponentRef old;
        {
            std::lock_guard<common::Mutex> lock(trackingMutex);
            old = setCaptureComponent(component);
        }
        retireCaptureComponent(std::move(old));
    }
    // Takes ownership; the old renderer is deleted.
    void installRenderer(IRenderer* replacement)
    {
        // Both mutexes are held from the delete to the assignment, so code that takes either one
        // cannot pick up the deleted pointer. The old renderer's destructor runs under both.
        std::lock_guard<common::Mutex> lock(rendererMutex);
        std::lock_guard<common::Mutex> swap(rendererSwapMutex);
        delete renderer;
        renderer = replacement;
    }
    // Read without a lock, and valid only until the renderer is next replaced.
    IRenderer* currentRenderer() { return renderer; }
    // The billboard group the facade holds, made on first use (owned by the facade).
    BillboardGroup* heldBillboardGroup()
    {
        if (!billboardGroup)
            billboardGroup = new BillboardGroup();
        return billboardGroup;
    }
    void pushResult(const std::map<int32_t, TrackingValues>& result)
    {
        std::lock_guard<common::Mutex> lock(resultQueueMutex);
        resultQueue.push_back(result);
    }
    // Goes with FakeCapture::handOutForTracking, whose frames already carry the tracking bit that
    // the queue's consumer is to release.
    void enqueue(Frame* frame)
    {
        std::lock_guard<common::Mutex> lock(frameQueueMutex);
        frameQueue.push_back(frame);
    }
    size_t queued()
    {
        std::lock_guard<common::Mutex> lock(frameQueueMutex);
        return frameQueue.size();
    }
    void setDrawAfterTracking(bool value) { drawAfterTracking = value; }
    // False both when there is no thread object and when it exists but is not running.
    bool processingThreadRunning() { return processingThread && processingThread->isRunning(); }
    // A recording renderer whose destructor notes whether the processing
    // thread was already deleted.
    void installThreadProbe(std::shared_ptr<EventLog> log)
    {
        // Holds the address of the facade's thread pointer, not its value, so the destructor sees
        // the pointer as it is at teardown. The derived destructor runs first, so its line comes
        // before "renderer destroyed" in the log.
        struct Probe : RecordingRenderer {
            Probe(std::shared_ptr<EventLog> log, ProcessingThread* const* slot) : RecordingRenderer(log), slot(slot) {}
            ~Probe() override { log->add(*slot ? "thread alive at renderer teardown" : "thread gone at renderer teardown"); }
            ProcessingThread* const* slot;
        };
        installRenderer(new Probe(log, &processingThread));
    }
    const Path& pendingScreenshotPath() { return screenshotPath; }
};

// The repository root: the source tree holds tests/data and examples/data side
// by side (__FILE__ may be relative when the compiler cache rewrites paths).
inline std::string sourceDir()
{
    const std::string data = TRELVO_TEST_DATA_DIR;
    // For "/work/repo/tests/data" this gives "/work/repo". If the marker is missing, rfind returns
    // npos and the whole path comes back unchanged.
    return data.substr(0, data.rfind("/tests/data"));
}

// Builds a result map keyed by coordinate system ID, in the form pushResult takes. If an ID is
// listed twice the later state wins, and fields other than ID and state keep their defaults.
inline std::map<int32_t, TrackingValues> result(std::initializer_list<std::pair<int, ETRACKING_STATE>> states)
{
    std::map<int32_t, TrackingValues> values;
    for (const auto& s : states) {
        TrackingValues v;
        v.coordinateSystemID = s.first;
        v.state = s.second;
        values[s.first] = v;
    }
    return values;
}

// Restores the log level at the end of a test.
struct LogLevelGuard {
    // The level is read on construction, so the guard must be declared before the test changes it.
    // As a destructor does the restoring, it also happens when an ASSERT leaves the test early.
    LogLevelGuard() : level(getLogLevel()) {}
    ~LogLevelGuard() { setGlobalLogLevel(level); }
    int level;
};

}  // namespace facadetest
}  // namespace trelvo

#endif
