// The frame loop: rendering, requests and event delivery.
#include "TrelvoSDK/TrelvoSDKBase.h"

#include <trelvo/ISensorsComponent.h>
#include <trelvo/ITrelvoSDKCallback.h>
#include <trelvo/PathOrString.h>

#include "TrelvoSDK/Capture/IImageCaptureComponent.h"
#include "TrelvoSDK/Capture/ImageCaptureComponentFactory.h"
#include "TrelvoSDK/Capture/ImageCaptureComponentFiles.h"
#include "TrelvoSDK/Capture/ImageCaptureComponentMemory.h"
#include "TrelvoSDK/Capture/ImageCaptureComponentSensorPlayback.h"
#include "World/VisualSearch/VisualSearchClient.h"

#include "Rendering/Renderer/IRenderer.h"
#include "Rendering/Renderer/NullRenderer.h"

#include "Tracking/Framework/SensorTypes.h"
#include "Tracking/Framework/TrackingManager.h"

#include "Common/Camera/CameraCalibration.h"
#include "Common/Files/FileReader.h"
#include "Common/Files/FileSystem.h"
#include "Common/Types/Frame.h"
#include "Common/System/Logging.h"
#include "Common/Math/Matrix.h"
#include "Common/Camera/PoseMatrix.h"
#include "Common/Text/StringUtils.h"
#include "Common/System/Timer.h"

#include "engine/io/MemberLimits.h"
#include "engine/io/IFileList.h"
#include "engine/io/IFileSystem.h"
#include "engine/io/path.h"
#include "engine/os.h"

#include <libxml/parser.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "TrelvoSDK/TrelvoSDKBaseHelpers.h"

namespace trelvo {

using namespace sdkbase;

// ---------------------------------------------------------------------------
// Frame loop

void TrelvoSDKBase::render()
{
    // 1. Take the frame. Its component stays alive while this thread reads
    // the frame, even when another thread replaces it meanwhile.
    Frame* frame = nullptr;
    // Stays empty when no frame is taken, which makes the final doneReadingCaptureFrames call a
    // no-op.
    CaptureComponentRef source;
    bool providesSensorValues = false;
    captureMutex.lock();
    // While paused, or without a component, the whole pass is skipped: no drawing, no events and
    // no ready callback.
    if (!captureComponent || paused) {
        captureMutex.unlock();
        return;
    }
    // While tracking is frozen no new frame is taken, but the later steps still run and draw with
    // a null frame.
    if (!trackingFrozen)
        frame = captureComponent->getNextFrame();
    if (frame) {
        providesSensorValues = captureComponent->providesSensorValues();
        source = takeCaptureComponentForReading();
        // Tells setCaptureComponent which frame is being drawn, so that it returns just the
        // tracking share of it if the component is replaced meanwhile.
        renderingFrame = frame;
    }
    captureMutex.unlock();

    // 2. Queue it.
    if (frame) {
        bool queued = false;
        bool replaced = false;
        // The frame's debug drawings start empty for its tracking. They are
        // cleared here, while no other side holds the frame, rather than after
        // drawing, when the processing thread may still be tracking it.
        frame->getVisualization().clear();
        frameQueueMutex.lock();
        // captureMutex is not held here. Reading the pointer is still consistent, because
        // setCaptureComponent swaps it while holding frameQueueMutex too.
        if (captureComponent != source) {
            // Replaced since step 1: the queue holds only frames of the
            // installed component.
            replaced = true;
        } else if (drawAfterTracking || !frame->shouldUseForRenderingOnly) {
            // Sensor values are filled in before the frame becomes visible to the tracking side. A
            // component that brings its own values, such as a recording, keeps them.
            Lock sensorsLock(sensorsMutex);
            if (sensorsComponent && !providesSensorValues)
                frame->sensorValues = sensorsComponent->getSensorValues();
            frameQueue.push_back(frame);
            queued = true;
        } else if (providesSensorValues && getLogLevel() <= 1) {
            trelvo::logError("Warning, relative frame measurements are dropped.");
        }
        // Reset under the queue lock, so that a drain by setCaptureComponent, which signals under
        // the same lock, comes wholly before or wholly after it. A signal falling between the push
        // and the reset would be lost, and step 7 could wait for it in vain.
        if (!replaced)
            queueDrainedEvent.reset();
        frameQueueMutex.unlock();
        if (replaced) {
            // The frame never reached the queue, so the drain in setCaptureComponent could not
            // return it. It goes back to its own component with all shares, and the rest of this
            // pass runs as if no frame had come. Ending the reading here lets the thread that
            // replaced the component stop waiting early.
            Lock lock(captureMutex);
            source->doneWithFrame(frame->index, capture::IImageCaptureComponent::THREAD_MASK_ALL);
            renderingFrame = nullptr;
            frame = nullptr;
            doneReadingCaptureFrames(source);
        } else if (!queued) {
            // Tracking will never see this frame, so its share is returned now. The rendering
            // share follows in step 10.
            Lock lock(captureMutex);
            source->doneWithFrame(frame->index, capture::IImageCaptureComponent::THREAD_MASK_TRACKING);
        }
    }

    // 3. Wake the tracking side.
    frameAvailableEvent.signal();

    // 4. Inline tracking.
    if (!processingThread->isRunning()) {
        // Without a running processing thread this thread does the tracking. The loop goes on
        // while the queue is shorter than at the start: with 3 frames it sees 2, then 1, then 0
        // and stops. If the first call removes nothing it sees 3 again and stops instead of
        // spinning.
        frameQueueMutex.lock();
        const size_t n = frameQueue.size();
        frameQueueMutex.unlock();
        processNextQueuedFrame();
        for (;;) {
            frameQueueMutex.lock();
            const size_t remaining = frameQueue.size();
            frameQueueMutex.unlock();
            if (remaining == 0 || remaining >= n)
                break;
            processNextQueuedFrame();
        }
    }

    // 5. Start-up.
    int32_t expected = STATE_CREATED;
    // Succeeds on the first pass that gets this far. Later passes find another state and change
    // nothing.
    state.compare_exchange_strong(expected, STATE_READY_PENDING);

    // 6.
    renderStartTime = now();

    // 7.
    if (frame) {
        // Waits until tracking has emptied the queue, so that the image is drawn together with its
        // own result. While tracking is paused the wait is skipped, as it might never end.
        if (drawAfterTracking && !trackingPaused)
            queueDrainedEvent.wait();
        instantTrackingFollowUp(frame);
    }

    // 8. Show the camera image.
    {
        Lock lock(rendererMutex);
        bool changed = false;
        if (renderer)
            renderer->updateCameraImage(frame, !seeThrough, &changed);
    }

    // 9.
    if (frame && frame->isRenderable())
        registerFrame(cameraFrameRate);
    // Covers steps 7 to 9, so any time spent waiting for tracking counts as well.
    renderingDuration = static_cast<int32_t>(now() - renderStartTime.load());

    // 10. Hand the frame back.
    captureMutex.lock();
    if (frame && captureComponent) {
        lastSensorValues = frame->sensorValues;
        // A request stays pending until there is both a callback and a renderable frame. The flag
        // is cleared before serving, so a new request made inside the callback is kept for a later
        // frame.
        if (cameraImageRequested && callback.load() && frame->isRenderable()) {
            cameraImageRequested = false;
            ImageStruct image = frame->getRenderingImageAsImageStruct(true);
            // Serving may write a file and calls into the application, so captureMutex is released
            // around it. The callback may even replace the capture component: this thread is
            // registered as a reader, so it does not wait for itself.
            captureMutex.unlock();
            serveCameraImageRequest(image);
            captureMutex.lock();
        }
    }
    if (frame) {
        // Returned to source, not to captureComponent, because the installed component may have
        // changed since step 1.
        source->doneWithFrame(frame->index, capture::IImageCaptureComponent::THREAD_MASK_RENDERING);
        renderingFrame = nullptr;
        // From here the pointer just tells updateAnchoredContent whether there is a current frame.
        // A frame of a replaced component does not count as one.
        if (captureComponent != source)
            frame = nullptr;
    }
    captureMutex.unlock();
    // Comes after the frame is handed back, since this may drop the last reference and destroy the
    // component.
    doneReadingCaptureFrames(source);

    // 11. Apply tracking results.
    resultQueueMutex.lock();
    // Results are applied oldest first. The entry is copied and removed before the lock is
    // released, because dispatchTrackingEvents takes the same lock and runs application code that
    // may call back into the SDK.
    while (!resultQueue.empty()) {
        std::map<int32_t, TrackingValues> values = resultQueue.front();
        resultQueue.pop_front();
        {
            // rendererMutex is taken inside resultQueueMutex here. Code that needs both must keep
            // this order.
            Lock lock(rendererMutex);
            if (renderer)
                renderer->setTrackingValues(values, configurationLoaded);
            noteLocationSystems(values);
        }
        resultQueueMutex.unlock();
        dispatchTrackingEvents(values);
        resultQueueMutex.lock();
    }
    resultQueueMutex.unlock();

    // 12. Visual search.
    {
        Lock lock(visualSearchMutex);
        // State 3, error -1 and a false flag together mean that nothing is pending. After delivery
        // all three return to those values. Without a visual search callback the pending results
        // are discarded all the same.
        if (pendingVisualSearchState != 3 || pendingVisualSearchError != -1 || pendingVisualSearchResult) {
            deliverVisualSearchResults();
            pendingVisualSearchResult = false;
            pendingVisualSearchError = -1;
            pendingVisualSearchState = 3;
            pendingVisualSearchResponses.clear();
        }
    }

    // 13 to 18.
    const int sensorMask = getRunningSensors();
    // Held from the content update to the screenshot, so that no other thread changes the renderer
    // or its cameras within a drawn frame.
    rendererMutex.lock();
    if (renderer) {
        updateAnchoredContent(frame != nullptr, (sensorMask & 1) != 0);
        renderer->beginFrame();
        renderer->drawFrame(callback.load());
        renderer->endFrame();
        // Served after endFrame, so the picture holds the frame just drawn. Clearing the flag
        // first keeps a request made from the screenshot callback.
        if (screenshotRequested) {
            screenshotRequested = false;
            serveScreenshotRequest();
        }
    }
    rendererMutex.unlock();
    // Counts every pass that gets here, with or without a camera frame, whereas step 9 counts
    // renderable camera frames.
    registerFrame(renderingFrameRate);

    // 19.
    expected = STATE_READY_PENDING;
    // A failed exchange in step 5 overwrote expected, so it is set again above. The exchange
    // succeeds once, after a first complete pass. The state moves on even without a receiver, so a
    // callback installed later gets no ready event from here.
    if (state.compare_exchange_strong(expected, STATE_READY_SIGNALLED)) {
        ITrelvoSDKCallback* receiver = callback.load();
        if (receiver)
            receiver->onSDKReady();
    }
}

// Answers one camera image request according to cameraImagePath: the marker IMAGE_STRUCT_TARGET
// hands the image to the callback, an empty path saves to the temp folder, and another path is
// written as given. Called by render() with its captureMutex lock released.
void TrelvoSDKBase::serveCameraImageRequest(ImageStruct& image)
{
    ITrelvoSDKCallback* receiver = callback.load();
    if (std::strcmp(cameraImagePath.asUTF8() ? cameraImagePath.asUTF8() : "", IMAGE_STRUCT_TARGET) == 0) {
        if (receiver)
            receiver->onNewCameraFrame(&image);
        return;
    }
    bool succeeded = false;
    ByteBuffer* jpeg = image.compress(0);
    if (jpeg) {
        if (jpeg->buffer && jpeg->length > 0) {
            if (cameraImagePath.empty()) {
                // No target given: a fixed name in the private temp folder,
                // created without following a link planted there.
                const Path folder = common::getTempDirectory();
                if (folder.empty())
                    trelvo::logError("Camera image not saved: the private temp folder cannot be used");
                Path target = folder.empty() ? Path() : folder.joinUTF8("cameraImage.jpg");
                FILE* file = folder.empty() ? nullptr : common::openFileNoFollow(target, "wb", false);
                if (file) {
                    const size_t written = fwrite(jpeg->buffer, 1, static_cast<size_t>(jpeg->length), file);
                    // fclose comes first in the condition, so the file is closed even after a
                    // short write. A failed close counts as a failed save, because buffered data
                    // may not have reached the file.
                    succeeded = fclose(file) == 0 && written == static_cast<size_t>(jpeg->length);
                    // Stores the name actually used, since the callback below reports
                    // cameraImagePath.
                    if (succeeded)
                        cameraImagePath = target;
                }
            } else {
                SimpleFileWriter writer(cameraImagePath, false);
                if (writer.isOpen())
                    succeeded = writer.write(jpeg->buffer, static_cast<uint32_t>(jpeg->length)) ==
                                static_cast<uint32_t>(jpeg->length);
            }
        }
        jpeg->release();
        delete jpeg;
    }
    // An empty path is how the callback learns that saving failed.
    if (!succeeded)
        cameraImagePath = Path();
    if (receiver)
        receiver->onCameraImageSaved(cameraImagePath);
}

// Called by render() with rendererMutex held and a renderer present, so the callbacks run under
// that lock.
void TrelvoSDKBase::serveScreenshotRequest()
{
    ITrelvoSDKCallback* receiver = callback.load();
    if (std::strcmp(screenshotPath.asUTF8() ? screenshotPath.asUTF8() : "", IMAGE_STRUCT_TARGET) == 0) {
        if (!receiver)
            return;
        // The image is freed right after the callback, so a receiver that needs it longer must
        // copy it. The receiver is called with null when no image was made.
        ImageStruct* image = renderer->getScreenshot(frameBuffers[0], frameBuffers[1]);
        receiver->onScreenshotImage(image);
        if (image) {
            image->release();
            delete image;
        }
        return;
    }
    // A result of 0 means saved. Any other result is reported as an empty path.
    const int result = renderer->saveScreenshot(screenshotPath, frameBuffers[0], frameBuffers[1]);
    if (receiver)
        receiver->onScreenshotSaved(result == 0 ? screenshotPath : Path());
}

// Sends the selected results as one list, in ascending key order of the map, and makes no call
// when nothing passes the filter. The filter flag is copied under the lock, so the callback runs
// without this method holding it.
void TrelvoSDKBase::dispatchTrackingEvents(const std::map<int32_t, TrackingValues>& values)
{
    ITrelvoSDKCallback* receiver = callback.load();
    if (!receiver)
        return;
    resultQueueMutex.lock();
    const bool all = trackingEventsReceiveAllChanges;
    resultQueueMutex.unlock();
    stlcompat::Vector<TrackingValues> events;
    for (const auto& entry : values) {
        if (all || isTrackingEventState(entry.second.state))
            events.push_back(entry.second);
    }
    if (!events.empty())
        receiver->onTrackingEvent(events);
}

// Asks the sensors once per camera frame whether a started instant tracking has finished, and does
// nothing while none is pending.
void TrelvoSDKBase::instantTrackingFollowUp(Frame* frame)
{
    if (!instantTrackingPending)
        return;
    if (toStd(sensorCommand("requestMapStatus", "")) == "Done") {
        const Path mapPath = Path::fromUTF8(sensorCommand("getMapPath", "").c_str());
        // Cleared before the configuration switch and the callback, so an instant tracking started
        // from the callback stays pending.
        instantTrackingPending = false;
        const int type = trackingManager->getSensorType();
        // For these two sensor types the location stored with the frame is set first and the new
        // map is loaded as the configuration after it. A failed load is logged, and the event
        // still reports the map path.
        if (type == 17 || type == 19) {
            {
                Lock lock(sensorsMutex);
                if (sensorsComponent)
                    sensorsComponent->setManualLocation(frame->sensorValues.location);
            }
            if (!setTrackingConfiguration(mapPath))
                trelvo::logError("TrelvoSDKBase:: Failed to switch to tracking configuration '%s' after instant "
                                 "tracking event.",
                                 mapPath.asStringForLogging());
        }
        ITrelvoSDKCallback* receiver = callback.load();
        if (receiver)
            receiver->onInstantTrackingEvent(true, mapPath);
    }
    if (toStd(sensorCommand("requestErrorStatus", "")) == "Error") {
        instantTrackingPending = false;
        ITrelvoSDKCallback* receiver = callback.load();
        if (receiver)
            receiver->onInstantTrackingEvent(false, Path());
    }
}

// Passes on the stored results, first the responses and then the state. render() calls it with
// visualSearchMutex already held, so the mutex must allow the same thread to lock it again, and
// the callbacks run under it.
void TrelvoSDKBase::deliverVisualSearchResults()
{
    Lock lock(visualSearchMutex);
    IVisualSearchCallback* receiver = visualSearchCallback;
    if (!receiver)
        return;
    // The client reports a search it could not send with code -1, the same
    // value that marks "no result": the flag tells them apart.
    if (pendingVisualSearchResult || pendingVisualSearchError != -1)
        receiver->onVisualSearchResult(pendingVisualSearchResponses, pendingVisualSearchError);
    // 3 is the value that marks no pending state change, so it is never reported.
    if (pendingVisualSearchState != 3)
        receiver->onVisualSearchStatusChanged(static_cast<EVISUAL_SEARCH_STATE>(pendingVisualSearchState));
}

// Stores the result for render() to deliver, so the application is called on the rendering thread
// and not on this one. A second result arriving before the next pass replaces the first.
void TrelvoSDKBase::onVisualSearchResult(const stlcompat::Vector<VisualSearchResponse>& response, int errorCode)
{
    Lock lock(visualSearchMutex);
    pendingVisualSearchResponses = response;
    pendingVisualSearchError = errorCode;
    pendingVisualSearchResult = true;
}

// Keeps the newest state only; states that follow each other between two passes are not reported
// one by one.
void TrelvoSDKBase::onVisualSearchStatusChanged(EVISUAL_SEARCH_STATE newState)
{
    Lock lock(visualSearchMutex);
    pendingVisualSearchState = static_cast<int32_t>(newState);
}

void TrelvoSDKBase::requestCameraImage()
{
    // The path is set before the flag, because render() looks at the path once it has seen the
    // flag.
    cameraImagePath = Path::fromUTF8(IMAGE_STRUCT_TARGET);
    cameraImageRequested = true;
}

// With a width or height, even just one of them such as 640 by 0, the request goes straight to the
// capture component. With 0 by 0 it is left for render() to serve from a later frame.
void TrelvoSDKBase::requestCameraImage(const Path& file, int width, int height)
{
    if (width != 0 || height != 0) {
        Lock lock(captureMutex);
        if (captureComponent)
            captureComponent->requestImage(callback.load(), file, width, height);
        return;
    }
    cameraImagePath = file;
    cameraImageRequested = true;
}

void TrelvoSDKBase::requestCameraImage(const stlcompat::String& file, int width, int height)
{
    requestCameraImage(Path::fromFSEncoding(file.c_str()), width, height);
}

void TrelvoSDKBase::requestScreenshot(int frameBuffer, int renderBuffer)
{
    Lock lock(rendererMutex);
    // 0 means keep the buffer from an earlier request, as the two values persist between requests.
    if (frameBuffer != 0)
        frameBuffers[0] = frameBuffer;
    if (renderBuffer != 0)
        frameBuffers[1] = renderBuffer;
    screenshotPath = Path::fromUTF8(IMAGE_STRUCT_TARGET);
    screenshotRequested = true;
}

// Stores the request for the next drawn frame. An empty path becomes a fixed name in the temp
// folder; if there is no such folder, the failure is reported at once on the calling thread.
void TrelvoSDKBase::requestScreenshot(const Path& file, int frameBuffer, int renderBuffer)
{
    Path target = file;
    if (target.empty()) {
        // Only into the private temp folder, never into the current folder.
        const Path folder = common::getTempDirectory();
        if (folder.empty()) {
            trelvo::logError("Screenshot not saved: the private temp folder cannot be used");
            if (ITrelvoSDKCallback* receiver = callback.load())
                receiver->onScreenshotSaved(Path());
            return;
        }
        target = folder.joinUTF8("screenshot.jpg");
    }
    // render() serves screenshots under this mutex, so it sees path, buffers and flag change
    // together.
    Lock lock(rendererMutex);
    screenshotPath = target;
    if (frameBuffer != 0)
        frameBuffers[0] = frameBuffer;
    if (renderBuffer != 0)
        frameBuffers[1] = renderBuffer;
    screenshotRequested = true;
}

void TrelvoSDKBase::requestScreenshot(const stlcompat::String& file, int frameBuffer, int renderBuffer)
{
    requestScreenshot(Path::fromFSEncoding(file.c_str()), frameBuffer, renderBuffer);
}

void TrelvoSDKBase::setTrackingEventCallbackReceivesAllChanges(bool receiveAll)
{
    // dispatchTrackingEvents reads the flag under the same mutex, so a change applies from the
    // next batch it handles.
    Lock lock(resultQueueMutex);
    trackingEventsReceiveAllChanges = receiveAll;
}

// Runs the frame loop on the calling thread until new tracking results arrive or the time is up.
// Call it from the thread that normally renders, since drawing and callbacks happen inside.
bool TrelvoSDKBase::waitForTrackingResults(unsigned int timeoutMs)
{
    std::unique_ptr<common::IMonotonicTimer> timer(common::createMonotonicTimer());
    timer->start();
    {
        Lock lock(resultQueueMutex);
        // Results from before the call do not count.
        newTrackingResults = false;
    }
    for (;;) {
        render();
        {
            Lock lock(resultQueueMutex);
            if (newTrackingResults)
                return true;
        }
        // The timer is compared in seconds, so 500 becomes 0.5. The test follows render(), so even
        // a timeout of 0 runs one full pass.
        if (timer->getTime() >= static_cast<float>(timeoutMs) / 1000.0f)
            return false;
    }
}

}  // namespace trelvo
