#include "TrelvoSDK/TrelvoSDKBase.h"

#include <trelvo/ISensorsComponent.h>
#include <trelvo/ITrelvoSDKCallback.h>
#include <trelvo/PathOrString.h>

#include "TrelvoSDK/Capture/IImageCaptureComponent.h"
#include "TrelvoSDK/Capture/ImageCaptureComponentFactory.h"
#include "TrelvoSDK/Capture/ImageCaptureComponentFiles.h"
#include "TrelvoSDK/Capture/ImageCaptureComponentMemory.h"
#include "TrelvoSDK/Capture/ImageCaptureComponentSensorPlayback.h"
#include "TrelvoSDK/VisualSearchClient.h"

#include "Rendering/IRenderer.h"
#include "Rendering/NullRenderer.h"
#include "Rendering/RendererBase.h"

#include "Tracking/SensorTypes.h"
#include "Tracking/TrackingManager.h"

#include "Common/CameraCalibration.h"
#include "Common/FileReader.h"
#include "Common/FileSystem.h"
#include "Common/Frame.h"
#include "Common/Logging.h"
#include "Common/Matrix.h"
#include "Common/PoseMatrix.h"
#include "Common/StringUtils.h"
#include "Common/Timer.h"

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


namespace trelvo {

namespace {

typedef std::lock_guard<common::Mutex> Lock;

// Handed to onInstantTrackingEvent for a running SLAM sensor and refused
// when an application loads it.
const char* const kInstantTrackingSentinel = "?*INSTANT_3D does not pass path to onInstantTrackingEvent anymore!";

// The text after the last '.', empty without one.
std::string fileExtension(const std::string& name)
{
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

// A to Z only.
std::string lowerAscii(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Opens the file through the engine file system (mounted archives first)
// and releases it at once.
bool memberOpens(const Path& file)
{
    vela::io::IFileSystem* fileSystem = trelvo::getSharedFileSystem();
    if (!fileSystem)
        return false;
    // Opened as a stream, which costs nothing before it is read; the text
    // limit refuses a member too large for a configuration at once.
    vela::io::IReadFile* opened =
        fileSystem->createAndOpenMember(common::toEngineString(file), vela::io::MEMBER_LIMIT_TEXT, true);
    if (!opened)
        return false;
    opened->drop();
    return true;
}

uint32_t now()
{
    return vela::os::Timer::getRealTime();
}

const int kMessageBufferSize = 2048;

// States that reach onTrackingEvent without the widened filter.
bool isTrackingEventState(ETRACKING_STATE state)
{
    return state == ETS_LOST || state == ETS_FOUND || state == ETS_INITIALIZED || state == ETS_REGISTERED ||
           state == ETS_INITIALIZATION_FAILED;
}

stlcompat::String toString(const std::string& text)
{
    return stlcompat::String(text.c_str(), text.size());
}

std::string toStd(const stlcompat::String& text)
{
    return std::string(text.c_str(), text.size());
}

}  // namespace

const char* const TrelvoSDKBase::IMAGE_STRUCT_TARGET = "trelvo::ImageStruct";

const Path& TrelvoSDKBase::instantTrackingSentinelPath()
{
    static const Path sentinel = Path::fromUTF8(kInstantTrackingSentinel);
    return sentinel;
}

const std::string& TrelvoSDKBase::instantTrackingSentinelText()
{
    static const std::string text(instantTrackingSentinelPath().asUTF8());
    return text;
}

// ---------------------------------------------------------------------------
// Processing thread

TrelvoSDKBase::ProcessingThread::ProcessingThread(TrelvoSDKBase* owner) : owner(owner)
{
}

TrelvoSDKBase::ProcessingThread::~ProcessingThread()
{
    join();
}

void TrelvoSDKBase::ProcessingThread::run()
{
    if (!owner)
        return;
    // The hooks are called without virtual dispatch: the owner's most derived
    // part may already be gone while its destructor stops this thread.
    owner->TrelvoSDKBase::onProcessingThreadStarted();
    for (;;) {
        owner->frameAvailableEvent.wait();
        bool stopped = false;
        if (owner->trackingPaused || owner->paused || owner->trackingFrozen) {
            owner->discardQueuedFrames();
            if (owner->stopRequested)
                owner->trackOneQueuedFrame(&stopped);
        } else {
            owner->trackOneQueuedFrame(&stopped);
        }
        owner->TrelvoSDKBase::onProcessingThreadIteration();
        if (stopped)
            break;
        m_stateMutex.lock();
        const bool running = m_running.load();
        m_stateMutex.unlock();
        if (!running)
            break;
    }
    owner->TrelvoSDKBase::onProcessingThreadStopped();
}

// ---------------------------------------------------------------------------
// Construction and destruction

TrelvoSDKBase::TrelvoSDKBase()
    : newTrackingResults(false),
      trackingManager(nullptr),
      captureComponent(nullptr),
      frameQueueMutex(true),
      resultQueueMutex(true),
      trackingEventsReceiveAllChanges(false),
      captureMutex(true),
      trackingMutex(true),
      backgroundProcessingEnabled(false),
      stopRequested(false),
      drawAfterTracking(false),
      renderer(nullptr),
      rendererMutex(true),
      configurationLoaded(false),
      stereoRendering(false),
      cameraImageRequested(false),
      visualSearchRequested(false),
      screenshotRequested(false),
      frameBuffersFlag(true),
      screenRotation(ESCREEN_ROTATION_0),
      screenRotationAtFreeze(ESCREEN_ROTATION_0),
      seeThrough(false),
      trackingFrozen(false),
      renderStartTime(0),
      trackingStartTime(0),
      renderingDuration(0),
      trackingDuration(0),
      rendererHook(nullptr),
      platformObject(nullptr),
      callback(nullptr),
      visualSearchCallback(nullptr),
      sensorsComponent(nullptr),
      visualSearchClient(nullptr),
      runningSensors(0),
      instantTrackingPending(false),
      paused(false),
      trackingPaused(false),
      state(STATE_CREATED),
      pendingVisualSearchError(-1),
      pendingVisualSearchState(3),
      processingThread(nullptr),
      pendingVisualSearchResult(false),
      visualSearchMutex(true),
      sensorsMutex(true),
      rendererSwapMutex(false),
      frameRateMutex(false)
{
    frameBuffers[0] = 0;
    frameBuffers[1] = 0;
    llaRenderingLimits[0] = 0;
    llaRenderingLimits[1] = 0;

    captureComponent = createImageCaptureComponent(true, -1);
    if (!captureComponent)
        logError(0x100, "Error creating capture component");
    trackingManager = new tracking::TrackingManager();
    renderer = NullRenderer::create(screenRotation, this);
    processingThread = new ProcessingThread(this);
}

TrelvoSDKBase::~TrelvoSDKBase()
{
    state = STATE_DESTROYING;
    // No callback during destruction.
    callback = nullptr;
    xmlCleanupParser();

    {
        Lock lock(trackingMutex);
        if (backgroundProcessingEnabled)
            stopRequested = true;
    }
    frameAvailableEvent.signal();
    processingThread->join();
    delete processingThread;
    processingThread = nullptr;

    {
        Lock lock(sensorsMutex);
        if (sensorsComponent)
            sensorsComponent->stop(runningSensors);
        runningSensors = 0;
    }

    {
        Lock lock(rendererMutex);
        Lock swap(rendererSwapMutex);
        delete renderer;
        renderer = nullptr;
    }

    {
        Lock lock(trackingMutex);
        setCaptureComponent(nullptr);
    }

    delete trackingManager;
    trackingManager = nullptr;
    delete visualSearchClient;
    visualSearchClient = nullptr;
    delete platformObject;
    platformObject = nullptr;
    delete rendererHook;
    rendererHook = nullptr;

    Lock lock(visualSearchMutex);
    pendingVisualSearchResponses.clear();
}

// ---------------------------------------------------------------------------
// Coded messages

void TrelvoSDKBase::logError(int32_t code, const char* format, ...)
{
    char message[kMessageBufferSize];
    va_list args;
    va_start(args, format);
    vsnprintf(message, sizeof(message), format, args);
    va_end(args);
    if (getLogLevel() <= 1)
        trelvo::logErrorText("ERROR: %03X: %s", static_cast<unsigned int>(code), message);
    ITrelvoSDKCallback* receiver = callback.load();
    if (receiver)
        receiver->onError(code, stlcompat::String(message));
}

void TrelvoSDKBase::logWarning(int32_t code, const char* format, ...)
{
    char message[kMessageBufferSize];
    va_list args;
    va_start(args, format);
    vsnprintf(message, sizeof(message), format, args);
    va_end(args);
    if (getLogLevel() <= 1)
        trelvo::logErrorText("Warning: %03X: %s", static_cast<unsigned int>(code), message);
    ITrelvoSDKCallback* receiver = callback.load();
    if (receiver)
        receiver->onWarning(code, stlcompat::String(message));
}

// ---------------------------------------------------------------------------
// Frame loop

void TrelvoSDKBase::render()
{
    // 1. Take the frame.
    Frame* frame = nullptr;
    bool providesSensorValues = false;
    captureMutex.lock();
    if (!captureComponent || paused) {
        captureMutex.unlock();
        return;
    }
    if (!trackingFrozen)
        frame = captureComponent->getNextFrame();
    if (frame)
        providesSensorValues = captureComponent->providesSensorValues();
    captureMutex.unlock();

    // 2. Queue it.
    if (frame) {
        bool queued = false;
        // The frame's debug drawings start empty for its tracking. They are
        // cleared here, while no other side holds the frame, rather than after
        // drawing, when the processing thread may still be tracking it.
        frame->getVisualization().clear();
        frameQueueMutex.lock();
        if (drawAfterTracking || !frame->shouldUseForRenderingOnly) {
            Lock sensorsLock(sensorsMutex);
            if (sensorsComponent && !providesSensorValues)
                frame->sensorValues = sensorsComponent->getSensorValues();
            frameQueue.push_back(frame);
            queued = true;
        } else if (providesSensorValues && getLogLevel() <= 1) {
            trelvo::logError("Warning, relative frame measurements are dropped.");
        }
        queueDrainedEvent.reset();
        frameQueueMutex.unlock();
        if (!queued) {
            Lock lock(captureMutex);
            if (captureComponent)
                captureComponent->doneWithFrame(frame->index, capture::IImageCaptureComponent::THREAD_MASK_TRACKING);
        }
    }

    // 3. Wake the tracking side.
    frameAvailableEvent.signal();

    // 4. Inline tracking.
    if (!processingThread->isRunning()) {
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
    state.compare_exchange_strong(expected, STATE_READY_PENDING);

    // 6.
    renderStartTime = now();

    // 7.
    if (frame) {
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
    renderingDuration = static_cast<int32_t>(now() - renderStartTime.load());

    // 10. Hand the frame back.
    captureMutex.lock();
    if (frame && captureComponent) {
        lastSensorValues = frame->sensorValues;
        capture::IImageCaptureComponent* installed = captureComponent;
        if (cameraImageRequested && callback.load() && frame->isRenderable()) {
            cameraImageRequested = false;
            ImageStruct image = frame->getRenderingImageAsImageStruct(true);
            captureMutex.unlock();
            serveCameraImageRequest(image);
            captureMutex.lock();
        }
        if (captureComponent == installed)
            captureComponent->doneWithFrame(frame->index, capture::IImageCaptureComponent::THREAD_MASK_RENDERING);
        else
            frame = nullptr;
    } else {
        frame = nullptr;
    }
    captureMutex.unlock();

    // 11. Apply tracking results.
    resultQueueMutex.lock();
    while (!resultQueue.empty()) {
        std::map<int32_t, TrackingValues> values = resultQueue.front();
        resultQueue.pop_front();
        {
            Lock lock(rendererMutex);
            if (renderer)
                renderer->setTrackingValues(values, configurationLoaded);
        }
        resultQueueMutex.unlock();
        dispatchTrackingEvents(values);
        resultQueueMutex.lock();
    }
    resultQueueMutex.unlock();

    // 12. Visual search.
    {
        Lock lock(visualSearchMutex);
        if (pendingVisualSearchState != 3 || pendingVisualSearchError != -1 || pendingVisualSearchResult) {
            deliverVisualSearchResults();
            pendingVisualSearchResult = false;
            pendingVisualSearchError = -1;
            pendingVisualSearchState = 3;
            pendingVisualSearchResponses.clear();
        }
    }

    // 13 to 18.
    rendererMutex.lock();
    if (renderer) {
        if (frame) {
            // Location-anchored content is placed by the engine renderer's
            // geometries; the null renderer has none.
            stlcompat::Vector<IGeometry*> geometries = renderer->getLoadedGeometries();
            (void)geometries;
        }
        renderer->beginFrame();
        renderer->drawFrame(callback.load());
        renderer->endFrame();
        if (screenshotRequested) {
            screenshotRequested = false;
            serveScreenshotRequest();
        }
    }
    rendererMutex.unlock();
    registerFrame(renderingFrameRate);

    // 19.
    expected = STATE_READY_PENDING;
    if (state.compare_exchange_strong(expected, STATE_READY_SIGNALLED)) {
        ITrelvoSDKCallback* receiver = callback.load();
        if (receiver)
            receiver->onSDKReady();
    }
}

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
                    succeeded = fclose(file) == 0 && written == static_cast<size_t>(jpeg->length);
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
    if (!succeeded)
        cameraImagePath = Path();
    if (receiver)
        receiver->onCameraImageSaved(cameraImagePath);
}

void TrelvoSDKBase::serveScreenshotRequest()
{
    ITrelvoSDKCallback* receiver = callback.load();
    if (std::strcmp(screenshotPath.asUTF8() ? screenshotPath.asUTF8() : "", IMAGE_STRUCT_TARGET) == 0) {
        if (!receiver)
            return;
        ImageStruct* image = renderer->getScreenshot(frameBuffers[0], frameBuffers[1]);
        receiver->onScreenshotImage(image);
        if (image) {
            image->release();
            delete image;
        }
        return;
    }
    const int result = renderer->saveScreenshot(screenshotPath, frameBuffers[0], frameBuffers[1]);
    if (receiver)
        receiver->onScreenshotSaved(result == 0 ? screenshotPath : Path());
}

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

void TrelvoSDKBase::instantTrackingFollowUp(Frame* frame)
{
    if (!instantTrackingPending)
        return;
    if (toStd(sensorCommand("requestMapStatus", "")) == "Done") {
        const Path mapPath = Path::fromUTF8(sensorCommand("getMapPath", "").c_str());
        instantTrackingPending = false;
        const int type = trackingManager->getSensorType();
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
    if (pendingVisualSearchState != 3)
        receiver->onVisualSearchStatusChanged(static_cast<EVISUAL_SEARCH_STATE>(pendingVisualSearchState));
}

void TrelvoSDKBase::onVisualSearchResult(const stlcompat::Vector<VisualSearchResponse>& response, int errorCode)
{
    Lock lock(visualSearchMutex);
    pendingVisualSearchResponses = response;
    pendingVisualSearchError = errorCode;
    pendingVisualSearchResult = true;
}

void TrelvoSDKBase::onVisualSearchStatusChanged(EVISUAL_SEARCH_STATE newState)
{
    Lock lock(visualSearchMutex);
    pendingVisualSearchState = static_cast<int32_t>(newState);
}

void TrelvoSDKBase::onCustomAnimationEnd(IGeometry*)
{
}

void TrelvoSDKBase::onMovieTextureEnd(IMovieTexture*, IGeometry*)
{
}

void TrelvoSDKBase::requestCameraImage()
{
    cameraImagePath = Path::fromUTF8(IMAGE_STRUCT_TARGET);
    cameraImageRequested = true;
}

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
    if (frameBuffer != 0)
        frameBuffers[0] = frameBuffer;
    if (renderBuffer != 0)
        frameBuffers[1] = renderBuffer;
    screenshotPath = Path::fromUTF8(IMAGE_STRUCT_TARGET);
    screenshotRequested = true;
}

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
    Lock lock(resultQueueMutex);
    trackingEventsReceiveAllChanges = receiveAll;
}

bool TrelvoSDKBase::waitForTrackingResults(unsigned int timeoutMs)
{
    std::unique_ptr<common::IMonotonicTimer> timer(common::createMonotonicTimer());
    timer->start();
    {
        Lock lock(resultQueueMutex);
        newTrackingResults = false;
    }
    for (;;) {
        render();
        {
            Lock lock(resultQueueMutex);
            if (newTrackingResults)
                return true;
        }
        if (timer->getTime() >= static_cast<float>(timeoutMs) / 1000.0f)
            return false;
    }
}

// ---------------------------------------------------------------------------
// Tracking step and processing thread

void TrelvoSDKBase::processNextQueuedFrame(bool* stopped)
{
    if (stopped)
        *stopped = false;
    frameAvailableEvent.wait();
    if (trackingPaused || paused || trackingFrozen) {
        discardQueuedFrames();
        if (!stopRequested)
            return;
    }
    trackOneQueuedFrame(stopped);
}

void TrelvoSDKBase::trackOneQueuedFrame(bool* stopped)
{
    if (stopped)
        *stopped = false;
    trackingMutex.lock();
    if (stopRequested) {
        if (stopped)
            *stopped = true;
        stopRequested = false;
        trackingMutex.unlock();
        Lock lock(frameQueueMutex);
        if (frameQueue.empty())
            queueDrainedEvent.signal();
        return;
    }
    frameQueueMutex.lock();
    if (frameQueue.empty()) {
        trackingMutex.unlock();
        frameQueueMutex.unlock();
        queueDrainedEvent.signal();
        return;
    }
    Frame* frame = frameQueue.front();
    frameQueue.pop_front();
    frameQueueMutex.unlock();

    if (visualSearchClient)
        visualSearchClient->requestVisualSearch(frame, &visualSearchRequested);

    trackingStartTime = now();
    trackingManager->processFrame(frame);
    trackingDuration = static_cast<int32_t>(now() - trackingStartTime.load());

    resultQueueMutex.lock();
    if (!trackingPaused) {
        resultQueue.push_back(frame->getTrackingValues());
        currentTrackingValues = frame->getTrackingValues();
        newTrackingResults = true;
    }
    resultQueueMutex.unlock();

    {
        Lock swap(rendererSwapMutex);
        if (renderer)
            renderer->setVisualizationLines(&frame->getVisualization());
    }

    {
        Lock lock(captureMutex);
        if (captureComponent)
            captureComponent->doneWithFrame(frame->index, capture::IImageCaptureComponent::THREAD_MASK_TRACKING);
    }
    trackingMutex.unlock();

    drawAfterTracking = trackingManager->isTracking();

    {
        Lock lock(frameQueueMutex);
        if (frameQueue.empty())
            queueDrainedEvent.signal();
        else
            frameAvailableEvent.signal();
    }
    registerFrame(trackingFrameRate);
}

void TrelvoSDKBase::discardQueuedFrames()
{
    Lock tracking(trackingMutex);
    {
        // Capture before frame queue, the facade's lock order.
        Lock capture(captureMutex);
        Lock queue(frameQueueMutex);
        while (!frameQueue.empty()) {
            Frame* frame = frameQueue.front();
            if (captureComponent)
                captureComponent->doneWithFrame(frame->index, capture::IImageCaptureComponent::THREAD_MASK_TRACKING);
            frameQueue.pop_front();
        }
    }
    {
        Lock swap(rendererSwapMutex);
        if (renderer)
            renderer->setVisualizationLines(nullptr);
    }
    Lock queue(frameQueueMutex);
    if (frameQueue.empty())
        queueDrainedEvent.signal();
}

void TrelvoSDKBase::stopProcessingThread()
{
    {
        Lock lock(trackingMutex);
        if (backgroundProcessingEnabled)
            stopRequested = true;
    }
    frameAvailableEvent.signal();
    processingThread->join();
    // The thread may have ended on its running flag before it saw the request;
    // a request left behind would stop the next tracking step or a restarted thread.
    Lock lock(trackingMutex);
    stopRequested = false;
}

bool TrelvoSDKBase::startProcessingThread()
{
    const bool started = processingThread->start();
    // start() returns before the new thread marks itself running; until it
    // does, render would track inline and compete for the frame event.
    while (started && !processingThread->isRunning())
        std::this_thread::yield();
    return started;
}

bool TrelvoSDKBase::enableBackgroundProcessing()
{
    const bool started = startProcessingThread();
    Lock lock(trackingMutex);
    backgroundProcessingEnabled = started;
    return started;
}

void TrelvoSDKBase::disableBackgroundProcessing()
{
    stopProcessingThread();
    Lock lock(trackingMutex);
    backgroundProcessingEnabled = false;
}

bool TrelvoSDKBase::isBackgroundProcessingEnabled()
{
    Lock lock(trackingMutex);
    return backgroundProcessingEnabled;
}

void TrelvoSDKBase::clearTrackingResults()
{
    Lock lock(resultQueueMutex);
    resultQueue.clear();
    currentTrackingValues.clear();
    resultQueue.push_back(std::map<int32_t, TrackingValues>());
}

void TrelvoSDKBase::pauseTracking(bool keepTrackingValues)
{
    Lock lock(resultQueueMutex);
    trackingPaused = true;
    if (!keepTrackingValues)
        clearTrackingResults();
}

void TrelvoSDKBase::resumeTracking()
{
    trackingPaused = false;
}

void TrelvoSDKBase::onProcessingThreadStarted()
{
    trackingManager->createGraphicsContext();
}

void TrelvoSDKBase::onProcessingThreadStopped()
{
    trackingManager->destroyGraphicsContext();
}

void TrelvoSDKBase::onProcessingThreadIteration()
{
    // The hidden context is a pbuffer: there is no window to pump or present.
}

void TrelvoSDKBase::registerFrame(vela::video::CFPSCounter& counter)
{
    Lock lock(frameRateMutex);
    counter.registerFrame(now(), 1);
}

float TrelvoSDKBase::readFrameRate(vela::video::CFPSCounter& counter)
{
    Lock lock(frameRateMutex);
    return static_cast<float>(counter.getFPS());
}

// ---------------------------------------------------------------------------
// Camera and capture control

void TrelvoSDKBase::setCaptureComponent(capture::IImageCaptureComponent* component)
{
    captureMutex.lock();
    frameQueueMutex.lock();
    while (!frameQueue.empty()) {
        if (captureComponent)
            captureComponent->doneWithFrame(frameQueue.front()->index, capture::IImageCaptureComponent::THREAD_MASK_ALL);
        frameQueue.pop_front();
    }
    std::deque<Frame*>().swap(frameQueue);
    queueDrainedEvent.signal();
    frameQueueMutex.unlock();
    if (captureComponent) {
        captureComponent->stop();
        captureComponent->release();
        delete captureComponent;
    }
    captureComponent = component;
    captureMutex.unlock();

    bool nullRenderer = false;
    {
        Lock lock(rendererMutex);
        nullRenderer = renderer && renderer->getRendererType() == IRenderer::RENDERER_TYPE_NULL;
    }
    Lock lock(captureMutex);
    if (captureComponent)
        captureComponent->setShouldWriteRenderingImage(!(nullRenderer && seeThrough));
}

void TrelvoSDKBase::applyCaptureHints()
{
    const int type = trackingManager->getSensorType();
    Lock lock(captureMutex);
    if (captureComponent)
        captureComponent->setFocusMode((type == 6 || type == 7 || type == 9 || type == 10)
                                           ? capture::IImageCaptureComponent::FOCUS_MODE_AUTO
                                           : capture::IImageCaptureComponent::FOCUS_MODE_INFINITY);
}

stlcompat::Vector<Camera> TrelvoSDKBase::getCameraList()
{
    return enumerateCameras();
}

bool TrelvoSDKBase::startCamera(Camera& camera)
{
    camera.yuvPipeline = false;
    if (!camera.validateParameters()) {
        logError(0x105, "ITrelvoSDK::startCamera: invalid parameters");
        return false;
    }
    {
        Lock lock(trackingMutex);
        if (camera == currentCamera)
            return true;
    }
    {
        Lock lock(captureMutex);
        if (captureComponent && captureComponent->matchParameters(camera))
            return true;
    }
    capture::IImageCaptureComponent* component = createCaptureComponent(false, camera.index);
    if (!component) {
        logError(0x200, "Error initializing new capture component: %s", camera.toString().c_str());
        stopCamera();
        return false;
    }
    {
        Lock lock(trackingMutex);
        setCaptureComponent(component);
        currentCamera = camera;
    }
    if (camera.downsample >= 1 && camera.resolution.y / camera.downsample < 240) {
        trelvo::logWarning("Tracking resolution %dx%d is very low, may lead to bad or not working tracking "
                           "(resolution=%dx%d, downsample=%d)",
                           camera.resolution.x / camera.downsample, camera.resolution.y / camera.downsample,
                           camera.resolution.x, camera.resolution.y, camera.downsample);
    }
    if (!component->initialize(camera)) {
        logError(0x200, "Error initializing new capture component: %s", camera.toString().c_str());
        stopCamera();
        return false;
    }
    bool started = true;
    {
        Lock lock(captureMutex);
        if (captureComponent == component) {
            component->setScreenRotation(screenRotation);
            if (component->start()) {
                if (camera.resolution.x == 0 && camera.resolution.y == 0)
                    logError(0x201, "ITrelvoSDK.startCamera: Error starting camera %s", camera.toString().c_str());
                applyCaptureHints();
                component->setFaceDetectionEnabled(trackingManager->getSensorType() == 22);
            } else {
                logError(0x201, "ITrelvoSDK.startCamera: Error starting capture component");
                started = false;
            }
            if (paused) {
                logWarning(0x106, "startCamera called while SDK was in paused mode, initialized camera but will "
                                  "pause capturing");
                component->pause();
            }
        }
    }
    {
        Lock lock(rendererMutex);
        if (renderer)
            renderer->setCameraDownsample(camera.downsample);
    }
    // A component that failed to start serves no frames: the caller hears it.
    return started;
}

bool TrelvoSDKBase::startCamera(int facing)
{
    stlcompat::Vector<Camera> cameras = getCameraList();
    if (cameras.empty()) {
        logError(0x202, "ITrelvoSDK.startCamera: No camera found on the system");
        return false;
    }
    if (facing != 0) {
        for (unsigned long i = 0; i < cameras.size(); ++i) {
            if (cameras[i].facing == facing)
                return startCamera(cameras[i]);
        }
        logWarning(0x202, "ITrelvoSDK.startCamera: No camera found on the system with the given facing: %i", facing);
        trelvo::logWarning("ITrelvoSDK.startCamera: starting the default camera");
    }
    return startCamera(cameras[0]);
}

capture::IImageCaptureComponent* TrelvoSDKBase::createCaptureComponent(bool dummy, int cameraIndex)
{
    return createImageCaptureComponent(dummy, cameraIndex);
}

void TrelvoSDKBase::stopCamera()
{
    capture::IImageCaptureComponent* component = createCaptureComponent(true, -1);
    Lock lock(trackingMutex);
    setCaptureComponent(component);
    currentCamera = Camera();
}

Camera TrelvoSDKBase::getCamera()
{
    Lock lock(captureMutex);
    return captureComponent ? captureComponent->getCamera() : Camera();
}

void TrelvoSDKBase::setImage(const ImageStruct& image, bool copy, const ImageStruct* secondImage)
{
    capture::IImageCaptureComponent* component = new capture::ImageCaptureComponentMemory(image, copy, secondImage);
    Lock lock(trackingMutex);
    setCaptureComponent(component);
    currentCamera = Camera();
}

Vector2di TrelvoSDKBase::setImage(const Path& file)
{
    if (!common::fileExists(file, false)) {
        logError(0x101, "ITrelvoSDK.setImage: File not found: %s", file.asStringForLogging());
        return Vector2di(0, 0);
    }
    capture::IImageCaptureComponent* component = nullptr;
    const std::string lowered = common::toLower(file.asUTF8() ? file.asUTF8() : "");
    if (common::endsWith(lowered, ".config")) {
        component = capture::ImageCaptureComponentSensorPlayback::create(file);
    } else {
        capture::ImageCaptureComponentFiles* files = new capture::ImageCaptureComponentFiles(file);
        // A file that does not decode replaces nothing.
        if (!files->loadedAtConstruction()) {
            files->release();
            delete files;
            logError(0x105, "ITrelvoSDK.setImage: Could not decode image %s", file.asStringForLogging());
            return Vector2di(0, 0);
        }
        component = files;
    }
    if (!component) {
        logError(0x105, "ITrelvoSDK.setImage: Could not setup capturing for %s", file.asStringForLogging());
        return Vector2di(0, 0);
    }
    const Vector2di resolution = component->getCamera().resolution;
    Lock lock(trackingMutex);
    setCaptureComponent(component);
    currentCamera = Camera();
    return resolution;
}

Vector2di TrelvoSDKBase::setImage(const stlcompat::String& file)
{
    return setImage(Path::fromFSEncoding(file.c_str()));
}

void TrelvoSDKBase::pause()
{
    {
        Lock lock(rendererMutex);
        if (paused)
            return;
    }
    pauseSensors();
    {
        Lock lock(captureMutex);
        if (captureComponent) {
            Lock queue(frameQueueMutex);
            while (!frameQueue.empty()) {
                Frame* frame = frameQueue.front();
                frame->getVisualization().clear();
                captureComponent->doneWithFrame(frame->index, capture::IImageCaptureComponent::THREAD_MASK_ALL);
                frameQueue.pop_front();
            }
            std::deque<Frame*>().swap(frameQueue);
            queueDrainedEvent.signal();
            captureComponent->pause();
        }
    }
    if (isBackgroundProcessingEnabled())
        stopProcessingThread();
    // Geometries are the engine renderer's; the null renderer has none.
    Lock lock(rendererMutex);
    paused = true;
}

void TrelvoSDKBase::resume()
{
    {
        Lock lock(rendererMutex);
        if (!paused)
            return;
        paused = false;
    }
    resumeSensors();
    {
        Lock lock(captureMutex);
        if (captureComponent)
            captureComponent->resume();
    }
    applyCaptureHints();
    if (isBackgroundProcessingEnabled())
        startProcessingThread();
}

bool TrelvoSDKBase::applyCameraModel(const MobileCamera& camera, int cameraType)
{
    bool applied = false;
    if (cameraType & ECT_RENDERING_MONO) {
        Lock lock(rendererMutex);
        MobileCamera target(camera);
        MobileCamera old = renderer->getRenderingCamera();
        target.setTranslation(old.getTranslation());
        target.setRotation(old.getRotation());
        renderer->setRenderingCamera(target);
        applied = true;
    }
    if (cameraType & ECT_TRACKING) {
        trackingManager->setCamera(camera);
        Lock lock(trackingMutex);
        trackingCamera = camera;
        applied = true;
    }
    if (cameraType & ECT_RENDERING_STEREO_LEFT) {
        Lock lock(rendererMutex);
        MobileCamera target(camera);
        MobileCamera old = renderer->getStereoLeftCamera();
        target.setTranslation(old.getTranslation());
        target.setRotation(old.getRotation());
        renderer->setStereoLeftCamera(target);
        applied = true;
    }
    if (cameraType & ECT_RENDERING_STEREO_RIGHT) {
        Lock lock(rendererMutex);
        MobileCamera target(camera);
        MobileCamera old = renderer->getStereoRightCamera();
        target.setTranslation(old.getTranslation());
        target.setRotation(old.getRotation());
        renderer->setStereoRightCamera(target);
        applied = true;
    }
    if (!applied)
        trelvo::logWarning("setCameraParameters: Invalid camera type (%d)", cameraType);
    return applied;
}

bool TrelvoSDKBase::readCamera(int cameraType, MobileCamera& camera)
{
    switch (cameraType) {
    case ECT_TRACKING: {
        Lock lock(trackingMutex);
        camera = trackingCamera;
        return true;
    }
    case ECT_RENDERING_MONO: {
        Lock lock(rendererMutex);
        camera = renderer->getRenderingCamera();
        return true;
    }
    case ECT_RENDERING_STEREO_LEFT: {
        Lock lock(rendererMutex);
        camera = renderer->getStereoLeftCamera();
        return true;
    }
    case ECT_RENDERING_STEREO_RIGHT: {
        Lock lock(rendererMutex);
        camera = renderer->getStereoRightCamera();
        return true;
    }
    default:
        trelvo::logError("getCameraParameters: Invalid camera type (%d)", cameraType);
        camera = MobileCamera();
        return false;
    }
}

void TrelvoSDKBase::setCameraParameters(const Vector2di& resolution, const Vector2d& focalLength,
                                        const Vector2d& principalPoint, const Vector4d& distortion, int cameraType)
{
    MobileCamera camera(focalLength.x, focalLength.y, principalPoint.x, principalPoint.y, resolution.x,
                        resolution.y);
    camera.setDistortion(distortion);
    applyCameraModel(camera, cameraType);
}

bool TrelvoSDKBase::setCameraParameters(const Path& calibrationFile, int cameraType)
{
    return setCameraParametersFromText(stlcompat::String(calibrationFile.asUTF8() ? calibrationFile.asUTF8() : ""),
                                       true, cameraType);
}

bool TrelvoSDKBase::setCameraParameters(const stlcompat::String& fileOrXml, int cameraType)
{
    bool isFile = false;
    if (!fileOrXml.empty()) {
        MobileCamera probe;
        isFile = readCameraCalibrationXMLFile(Path::fromFSEncoding(fileOrXml.c_str()), &probe);
    }
    return setCameraParametersFromText(fileOrXml, isFile, cameraType);
}

bool TrelvoSDKBase::setCameraParametersFromText(const stlcompat::String& text, bool isFile, int cameraType)
{
    MobileCamera camera;
    const bool loaded = isFile ? readCameraCalibrationXMLFile(Path::fromUTF8(text.c_str()), &camera)
                               : readCameraCalibrationXML(toStd(text), &camera);
    if (!loaded) {
        trelvo::logError("Failed to load camera parameters from '%s'", text.c_str());
        return false;
    }
    applyCameraModel(camera, cameraType);
    return true;
}

bool TrelvoSDKBase::resetCameraParameters()
{
    MobileCamera camera;
    camera.setDefault();
    return applyCameraModel(camera, ECT_ALL);
}

stlcompat::String TrelvoSDKBase::getCameraParameters(int cameraType)
{
    MobileCamera camera;
    readCamera(cameraType, camera);
    std::string xml;
    if (!writeCameraCalibrationXMLString(camera, &xml))
        return stlcompat::String();
    return toString(xml);
}

void TrelvoSDKBase::getCameraParameters(Vector2di* resolution, Vector2d* focalLength, Vector2d* principalPoint,
                                        Vector4d* distortion, int cameraType, bool asCalibrated)
{
    MobileCamera camera;
    readCamera(cameraType, camera);
    if (asCalibrated) {
        if (resolution)
            *resolution = Vector2di(static_cast<int>(camera.getCalibWidth()), static_cast<int>(camera.getCalibHeight()));
        if (focalLength)
            *focalLength = Vector2d(std::fabs(camera.getCalibFx()), std::fabs(camera.getCalibFy()));
        if (principalPoint)
            *principalPoint = Vector2d(camera.getCalibCx(), camera.getCalibCy());
    } else {
        if (resolution)
            *resolution = Vector2di(static_cast<int>(camera.getWidth()), static_cast<int>(camera.getHeight()));
        if (focalLength)
            *focalLength = Vector2d(std::fabs(camera.getFx()), std::fabs(camera.getFy()));
        if (principalPoint)
            *principalPoint = Vector2d(camera.getCx(), camera.getCy());
    }
    if (distortion)
        *distortion = camera.getDistortion();
}

void TrelvoSDKBase::initializeRenderer(int width, int height, ESCREEN_ROTATION rotation, ERENDER_SYSTEM renderSystem,
                                       void* window)
{
    int downsample = 1;
    {
        Lock tracking(trackingMutex);
        downsample = currentCamera.downsample;
    }
    Lock lock(rendererMutex);
    const CarriedRendererSettings carried = CarriedRendererSettings::readFrom(*renderer);

    IRenderer* created = nullptr;
    {
        Lock swap(rendererSwapMutex);
        delete renderer;
        renderer = nullptr;
        screenRotation = rotation;
        created = createRenderer(width, height, rotation, static_cast<unsigned int>(renderSystem), this, this, window);
        renderer = created;
    }
    carried.applyTo(*renderer, stereoRendering, downsample);
}

int TrelvoSDKBase::getRenderingDuration()
{
    return renderingDuration;
}

int TrelvoSDKBase::getTrackingDuration()
{
    return trackingDuration;
}

float TrelvoSDKBase::getRenderingFrameRate()
{
    return readFrameRate(renderingFrameRate);
}

float TrelvoSDKBase::getTrackingFrameRate()
{
    return readFrameRate(trackingFrameRate);
}

float TrelvoSDKBase::getCameraFrameRate()
{
    return readFrameRate(cameraFrameRate);
}

// ---------------------------------------------------------------------------
// Tracking configuration and values

bool TrelvoSDKBase::setTrackingConfiguration(const Path& file)
{
    return setTrackingConfigurationInternal(file, stlcompat::String(), true);
}

bool TrelvoSDKBase::setTrackingConfiguration(const stlcompat::String& text, bool readFromFile)
{
    if (readFromFile)
        return setTrackingConfigurationInternal(Path::fromFSEncoding(text.c_str()), stlcompat::String(), true);
    return setTrackingConfigurationInternal(Path(), text, false);
}

bool TrelvoSDKBase::setTrackingConfigurationInternal(const Path& file, const stlcompat::String& text, bool isFile)
{
    const std::string configuration = isFile ? std::string(file.asUTF8() ? file.asUTF8() : "") : toStd(text);
    if (configuration == instantTrackingSentinelText()) {
        trelvo::logWarning("Since SDK 6.0, the 3D SLAM instant tracking (\"INSTANT_3D\") does not require "
                           "onInstantTrackingEvent anymore (two phases). It will keep running when a instant tracking "
                           "target was successfully created. Calling setTrackingConfiguration with the returned path "
                           "does not do anything, please only use the \"success\" parameter!");
        return false;
    }

    int previous = 0;
    {
        Lock lock(sensorsMutex);
        previous = trackingManager->getRequiredSensors() & runningSensors;
    }

    const Path configurationPath = Path::fromUTF8(configuration.c_str());
    const std::string extension = lowerAscii(fileExtension(configuration));
    bool loaded = false;
    if (extension == "zip" || extension == "3dmap" || extension == "lumora3dmap") {
        if (extension == "lumora3dmap")
            trelvo::logWarning("You are loading a 3D map from a .lumora3dmap file (%s). To reduce your application's "
                               "size, please use the .3dmap file instead, which doesn't contain the keyframe pictures "
                               "(only used in Lumora).",
                               configurationPath.asStringForLogging());
        const vela::io::IFileList* files = trelvo::mountArchive(configurationPath);
        if (!files || files->getFileCount() == 0) {
            if (files)
                trelvo::unmountArchive(configurationPath);
            logError(0x101, "Could not find any files in %s", configurationPath.asStringForLogging());
        } else {
            const std::string member = findTrackingConfigurationInArchive(*files);
            if (!member.empty()) {
                const std::string memberPath = configuration + "/" + member;
                const Path memberFile = Path::fromUTF8(memberPath.c_str());
                // The engine finds "<archive>/<member>" only for a lower-case
                // archive extension; the member's own name is searched in the
                // mounted archives first as well.
                Path loadFrom;
                if (memberOpens(memberFile))
                    loadFrom = memberFile;
                else if (memberOpens(Path::fromUTF8(member.c_str())))
                    loadFrom = Path::fromUTF8(member.c_str());
                if (!loadFrom.empty())
                    loaded = trackingManager->setTrackingConfiguration(PathOrString(loadFrom));
                else
                    logError(0x102, "Failed to open tracking configuration file %s in the ZIP archive: %s",
                             memberFile.asStringForLogging(), member.c_str());
            }
            trelvo::unmountArchive(configurationPath);
        }
    } else if (configuration.empty()) {
        trackingManager->clearSensor();
        loaded = true;
    } else {
        loaded = isFile ? trackingManager->setTrackingConfiguration(PathOrString(configurationPath))
                        : trackingManager->setTrackingConfiguration(PathOrString(text));
    }

    if (!loaded) {
        pauseSensors();
        logError(0x300, "Could not load %s", configuration.c_str());
        trackingManager->clearSensor();
        return false;
    }

    const int required = trackingManager->getRequiredSensors();
    {
        Lock lock(sensorsMutex);
        const int unneeded = previous & ~required;
        if (sensorsComponent && unneeded != 0)
            runningSensors &= ~sensorsComponent->stop(unneeded);
    }
    resumeSensors();
    resumeTracking();

    const int type = trackingManager->getSensorType();
    applyCaptureHints();
    if (type == tracking::sensorTypeFromString("SingleViewMapCreation") ||
        type == tracking::sensorTypeFromString("EdgeBasedTracking"))
        instantTrackingPending = true;
    {
        Lock lock(trackingMutex);
        configurationLoaded = true;
    }
    {
        // The last configuration's tracking visualisation goes with it.
        Lock swap(rendererSwapMutex);
        if (renderer)
            renderer->setVisualizationLines(nullptr);
    }
    clearTrackingResults();
    {
        Lock lock(resultQueueMutex);
        currentTrackingValues = trackingManager->copyTrackingValues();
        resultQueue.push_back(currentTrackingValues);
    }
    {
        Lock lock(captureMutex);
        if (captureComponent)
            captureComponent->setFaceDetectionEnabled(type == tracking::sensorTypeFromString("FaceTrackingSensor"));
    }
    return true;
}

std::string TrelvoSDKBase::findTrackingConfigurationInArchive(const vela::io::IFileList& files)
{
    const unsigned int count = files.getFileCount();
    for (unsigned int i = 0; i < count; ++i) {
        if (files.isDirectory(i))
            continue;
        const std::string name = lowerAscii(vela::io::toNativePath(files.getFileName(i)));
        if (name == "tracking.xml" || name == "tracking.xml_enc")
            return vela::io::toNativePath(files.getFullFileName(i));
    }
    for (unsigned int i = 0; i < count; ++i) {
        if (files.isDirectory(i))
            continue;
        const std::string name = lowerAscii(vela::io::toNativePath(files.getFileName(i)));
        const std::string extension = fileExtension(name);
        if (name.find("tracking") != std::string::npos && name.find('.') != std::string::npos &&
            (extension == "xml" || extension == "xml_enc"))
            return vela::io::toNativePath(files.getFullFileName(i));
    }
    const std::string fallback = findArchiveMemberByExtension(files, "xml", "xml_enc", "");
    if (!fallback.empty())
        logWarning(0x101,
                   "ZIP file does not contain a tracking configuration XML file with \"tracking\" in its name, "
                   "choosing \"%s\"",
                   fallback.c_str());
    return fallback;
}

std::string TrelvoSDKBase::findArchiveMemberByExtension(const vela::io::IFileList& files, const char* ext1,
                                                        const char* ext2, const char* ext3)
{
    const std::string wanted[3] = {lowerAscii(ext1 ? ext1 : ""), lowerAscii(ext2 ? ext2 : ""),
                                   lowerAscii(ext3 ? ext3 : "")};
    const unsigned int count = files.getFileCount();
    for (unsigned int i = 0; i < count; ++i) {
        if (files.isDirectory(i))
            continue;
        const std::string name = vela::io::toNativePath(files.getFileName(i));
        if (name.find('.') == std::string::npos)
            continue;
        const std::string extension = lowerAscii(fileExtension(name));
        bool matches = false;
        for (const std::string& ext : wanted)
            matches = matches || (!ext.empty() && ext == extension);
        if (!matches)
            continue;
        const std::string fullName = vela::io::toNativePath(files.getFullFileName(i));
        const std::string lowerFull = lowerAscii(fullName);
        if (lowerFull.compare(0, 8, "__macosx") == 0 || lowerFull == "map.xml" ||
            lowerFull == "trackingdata_intermarker.xml")
            continue;
        return fullName;
    }
    return std::string();
}

void TrelvoSDKBase::startInstantTrackingOld(const stlcompat::String& configuration,
                                            const stlcompat::String& outputFile, bool flag)
{
    startInstantTracking(configuration, Path::fromFSEncoding(outputFile.c_str()), flag);
}

void TrelvoSDKBase::startInstantTracking(const Path& configuration, const Path& outputFile, bool flag)
{
    startInstantTrackingInternal(configuration, stlcompat::String(), true, outputFile, flag);
}

void TrelvoSDKBase::startInstantTracking(const stlcompat::String& configuration, const Path& outputFile, bool flag)
{
    startInstantTrackingInternal(Path(), configuration, false, outputFile, flag);
}

void TrelvoSDKBase::startInstantTrackingInternal(const Path& file, const stlcompat::String& text, bool isFile,
                                                 const Path& outputFile, bool skipMapping)
{
    Path output = outputFile;
    if (output.empty()) {
        // The private temp folder; empty when it is missing or not safe.
        const Path folder = common::getTempDirectory();
        if (!folder.empty()) {
            const std::string name = std::string(folder.asUTF8()) + "TrackingConfig_Instant.xml";
            output = Path::fromUTF8(name.c_str());
        }
    }

    const bool loaded = isFile ? setTrackingConfiguration(file) : setTrackingConfiguration(text, false);
    ITrelvoSDKCallback* receiver = callback.load();
    if (!loaded) {
        trelvo::logError("Failed to start instant tracking");
        if (receiver)
            receiver->onInstantTrackingEvent(false, Path());
        return;
    }

    const int type = trackingManager->getSensorType();
    if (type == tracking::sensorTypeFromString("SLAMInitializationSensorSource") ||
        type == tracking::sensorTypeFromString("MapBuildingSensorSource")) {
        if (skipMapping)
            return;
        if (output.empty()) {
            trelvo::logError("Failed to start instant tracking: the private temp folder cannot be used");
            if (receiver)
                receiver->onInstantTrackingEvent(false, Path());
            return;
        }
        // The sensor writes the map there: create it ourselves first so that
        // a link planted at that name is never followed.
        if (outputFile.empty()) {
            FILE* created = common::openFileNoFollow(output, "wb", false);
            if (!created) {
                trelvo::logError("Failed to start instant tracking");
                if (receiver)
                    receiver->onInstantTrackingEvent(false, Path());
                return;
            }
            std::fclose(created);
        }
        sensorCommand("startMapping", "");
        sensorCommand("saveTo", stlcompat::String(output.asUTF8() ? output.asUTF8() : ""));
        instantTrackingPending = true;
    } else if (type == tracking::sensorTypeFromString("SLAMSensorSource")) {
        instantTrackingPending = false;
        if (receiver)
            receiver->onInstantTrackingEvent(true, instantTrackingSentinelPath());
    } else {
        trelvo::logError("startInstantTracking called with invalid configuration");
        if (receiver)
            receiver->onInstantTrackingEvent(false, Path());
    }
}

stlcompat::Vector<TrackingValues> TrelvoSDKBase::getTrackingValues(bool applyScreenRotation)
{
    const int rotation = getScreenRotation();
    Lock lock(resultQueueMutex);
    stlcompat::Vector<TrackingValues> result;
    for (const auto& entry : currentTrackingValues) {
        if (applyScreenRotation) {
            TrackingValues rotated;
            math::rotatePoseForScreen(rotated, entry.second, rotation);
            result.push_back(rotated);
        } else {
            result.push_back(entry.second);
        }
    }
    return result;
}

TrackingValues TrelvoSDKBase::getTrackingValues(int coordinateSystemID, bool applyScreenRotation)
{
    if (state != STATE_READY_SIGNALLED)
        return TrackingValues();
    const int rotation = getScreenRotation();
    TrackingValues values;
    {
        Lock lock(resultQueueMutex);
        auto it = currentTrackingValues.find(coordinateSystemID);
        if (it == currentTrackingValues.end())
            return TrackingValues();
        values = it->second;
    }
    if (!applyScreenRotation)
        return values;
    TrackingValues rotated;
    math::rotatePoseForScreen(rotated, values, rotation);
    return rotated;
}

void TrelvoSDKBase::getTrackingValues(int coordinateSystemID, float* matrix, bool preMultiply, bool rightHanded)
{
    if (!matrix || state != STATE_READY_SIGNALLED)
        return;
    const int rotation = getScreenRotation();
    TrackingValues values;
    {
        Lock lock(resultQueueMutex);
        auto it = currentTrackingValues.find(coordinateSystemID);
        if (it != currentTrackingValues.end())
            values = it->second;
    }
    TrackingValues rotated;
    math::rotatePoseForScreen(rotated, values, rotation);
    if (!rotated.isTrackingState())
        return;
    math::FMatrix model(4, 4);
    math::trackingValuesToMatrix(model, rotated);
    if (!rightHanded) {
        math::FMatrix mirrored(4, 4);
        math::mirrorPoseX(mirrored, model);
        model = mirrored;
    }
    if (preMultiply && !rightHanded) {
        // diag(-1, 1, -1, 1) from the left negates rows 0 and 2.
        for (int column = 0; column < 4; ++column) {
            model(0, column) = -model(0, column);
            model(2, column) = -model(2, column);
        }
    }
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
            matrix[column * 4 + row] = model(row, column);
}

bool TrelvoSDKBase::getCosRelation(int baseCoordinateSystemID, int relativeCoordinateSystemID,
                                   TrackingValues& relation)
{
    if (!trackingManager)
        return false;
    math::FMatrix pose(4, 4);
    if (!trackingManager->getCosRelation(baseCoordinateSystemID, relativeCoordinateSystemID, pose))
        return false;
    math::matrixToPose(relation, pose);
    return true;
}

void TrelvoSDKBase::setCosOffset(int coordinateSystemID, const TrackingValues& offset)
{
    trackingManager->setCosOffset(coordinateSystemID, offset);
}

TrackingValues TrelvoSDKBase::getCosOffset(int coordinateSystemID)
{
    return trackingManager->getCosOffset(coordinateSystemID);
}

TrackingValues TrelvoSDKBase::invertPose(const TrackingValues& pose)
{
    TrackingValues inverted(pose);
    inverted.translation = pose.getInverseTranslation();
    inverted.rotation = pose.rotation.inverse();
    return inverted;
}

bool TrelvoSDKBase::getProjectionMatrix(float* matrix, bool rightHanded, int cameraType)
{
    if (!matrix)
        return false;
    float nearPlane = 0;
    float farPlane = 0;
    ESCREEN_ROTATION rotation;
    {
        Lock lock(rendererMutex);
        renderer->getClippingPlaneLimits(nearPlane, farPlane);
        rotation = screenRotation;
    }
    MobileCamera camera;
    const bool valid = readCamera(cameraType, camera);
    // An invalid type, or a camera never set, projects as the start camera.
    if (!valid || camera.width == 0 || camera.height == 0)
        camera.setDefault();
    camera.getProjectionMatrix(nearPlane, farPlane, matrix, rotation, rightHanded);
    for (int i = 0; i < 16; ++i) {
        if (!std::isfinite(matrix[i])) {
            trelvo::logError("The projection matrix is not finite (clipping planes %g and %g)",
                             static_cast<double>(nearPlane), static_cast<double>(farPlane));
            return false;
        }
    }
    return valid;
}

int TrelvoSDKBase::getNumberOfValidCoordinateSystems()
{
    return trackingManager->getNumberOfValidCoordinateSystems();
}

int TrelvoSDKBase::getNumberOfDefinedCoordinateSystems()
{
    return trackingManager->getNumberOfDefinedCoordinateSystems();
}

void TrelvoSDKBase::setFreezeTracking(bool freeze)
{
    if (freeze) {
        screenRotationAtFreeze = screenRotation;
        trackingFrozen = true;
        return;
    }
    trackingFrozen = false;
    // Capture and renderer follow the screen again.
    setScreenRotation(getScreenRotation());
}

bool TrelvoSDKBase::getFreezeTracking()
{
    return trackingFrozen;
}

stlcompat::String TrelvoSDKBase::getSensorType()
{
    return toString(trackingManager->getSensorTypeName());
}

stlcompat::String TrelvoSDKBase::sensorCommand(const stlcompat::String& command, const stlcompat::String& parameter)
{
    return toString(trackingManager->sensorCommand(toStd(command), toStd(parameter)));
}

stlcompat::String TrelvoSDKBase::getCoordinateSystemName(int coordinateSystemID)
{
    return toString(trackingManager->getCoordinateSystemName(coordinateSystemID));
}

int TrelvoSDKBase::getCoordinateSystemID(const stlcompat::String& name)
{
    return trackingManager->getCoordinateSystemID(toStd(name));
}

int TrelvoSDKBase::getTrackingSensorType()
{
    return trackingManager->getSensorType();
}

tracking::TrackingManager* TrelvoSDKBase::getTrackingManager()
{
    return trackingManager;
}

SensorValues TrelvoSDKBase::getLastSensorValues()
{
    Lock lock(captureMutex);
    return lastSensorValues;
}

bool TrelvoSDKBase::isTrackingConfigurationLoaded()
{
    Lock lock(trackingMutex);
    return configurationLoaded;
}

std::map<int32_t, TrackingValues> TrelvoSDKBase::getCurrentTrackingValues()
{
    Lock lock(resultQueueMutex);
    return currentTrackingValues;
}

bool TrelvoSDKBase::isReady()
{
    return state == STATE_READY_PENDING || state == STATE_READY_SIGNALLED;
}

// ---------------------------------------------------------------------------
// Renderer settings and content

bool TrelvoSDKBase::rendererRefusesContent(bool customToo)
{
    Lock lock(rendererMutex);
    const int type = renderer ? renderer->getRendererType() : IRenderer::RENDERER_TYPE_NULL;
    return type == IRenderer::RENDERER_TYPE_NULL || (customToo && type == IRenderer::RENDERER_TYPE_CUSTOM);
}

void TrelvoSDKBase::resizeRenderer(int width, int height)
{
    Lock lock(rendererMutex);
    renderer->setViewport(0, 0, width, height);
}

Vector2di TrelvoSDKBase::getRenderSize()
{
    Lock lock(rendererMutex);
    return renderer->getRenderSize();
}

ERENDER_SYSTEM TrelvoSDKBase::getRendererType()
{
    Lock lock(rendererMutex);
    return static_cast<ERENDER_SYSTEM>(renderer->getRendererType());
}

bool TrelvoSDKBase::setScreenRotation(ESCREEN_ROTATION rotation)
{
    {
        Lock lock(rendererMutex);
        screenRotation = rotation;
        renderer->setScreenRotation(rotation);
    }
    Lock lock(captureMutex);
    if (captureComponent)
        captureComponent->setScreenRotation(rotation);
    return true;
}

ESCREEN_ROTATION TrelvoSDKBase::getScreenRotation()
{
    Lock lock(rendererMutex);
    return screenRotation;
}

void TrelvoSDKBase::setRendererFrameBuffers(int frameBuffer, int renderBuffer, bool flag)
{
    Lock lock(rendererMutex);
    frameBuffers[0] = frameBuffer;
    frameBuffers[1] = renderBuffer;
    frameBuffersFlag = flag;
}

void TrelvoSDKBase::setAdvancedRenderingFeatures(bool enable)
{
    Lock lock(rendererMutex);
    renderer->setAdvancedRenderingFeatures(enable);
}

bool TrelvoSDKBase::autoEnableAdvancedRenderingFeatures()
{
    const bool supported = isAdvancedRenderingSupported();
    if (supported)
        setAdvancedRenderingFeatures(true);
    return supported;
}

bool TrelvoSDKBase::isAdvancedRenderingSupported()
{
    return false;
}

void TrelvoSDKBase::setDepthOfFieldParameters(float focalDistance, float focalRange, float blurAmount)
{
    Lock lock(rendererMutex);
    renderer->setDepthOfFieldParameters(focalDistance, focalRange, blurAmount);
}

void TrelvoSDKBase::setMotionBlurIntensity(float intensity)
{
    Lock lock(rendererMutex);
    renderer->setMotionBlurIntensity(intensity);
}

void TrelvoSDKBase::setConstantBlur(bool enable)
{
    Lock lock(rendererMutex);
    renderer->setConstantBlur(enable);
}

void TrelvoSDKBase::setConstantBlurIntensity(float intensity)
{
    Lock lock(rendererMutex);
    renderer->setConstantBlurIntensity(intensity);
}

bool TrelvoSDKBase::isSeeThrough()
{
    Lock lock(rendererMutex);
    return seeThrough;
}

void TrelvoSDKBase::setSeeThrough(bool value)
{
    bool nullRenderer = false;
    {
        Lock lock(rendererMutex);
        seeThrough = value;
        nullRenderer = renderer->getRendererType() == IRenderer::RENDERER_TYPE_NULL;
    }
    Lock lock(captureMutex);
    if (captureComponent)
        captureComponent->setShouldWriteRenderingImage(!(nullRenderer && value));
}

void TrelvoSDKBase::setSeeThroughColor(int red, int green, int blue, int alpha)
{
    Lock lock(rendererMutex);
    renderer->setSeeThroughColor(red, green, blue, alpha);
}

void TrelvoSDKBase::setHandEyeCalibration(const Vector3d& translation, const Rotation& rotation, int cameraType)
{
    Lock lock(rendererMutex);
    renderer->setHandEyeCalibration(translation, rotation, static_cast<unsigned int>(cameraType));
}

bool TrelvoSDKBase::setHandEyeCalibrationByDevice()
{
    return false;
}

bool TrelvoSDKBase::setHandEyeCalibrationFromFile(const Path& file)
{
    trelvo::logError("setHandEyeCalibrationFromFile: hand-eye calibration files are not supported in this build (%s)",
                     file.asStringForLogging());
    return false;
}

void TrelvoSDKBase::getHandEyeCalibration(Vector3d& translation, Rotation& rotation, int cameraType)
{
    Lock lock(rendererMutex);
    renderer->getHandEyeCalibration(&translation, &rotation, cameraType);
}

bool TrelvoSDKBase::isStereoRenderingEnabled()
{
    Lock lock(rendererMutex);
    return stereoRendering;
}

void TrelvoSDKBase::setStereoRendering(bool enable)
{
    Lock lock(rendererMutex);
    stereoRendering = enable;
    renderer->setStereoRendering(enable);
}

void TrelvoSDKBase::setStereoRenderingMask(int mask)
{
    Lock lock(rendererMutex);
    renderer->setStereoRenderingMask(mask);
}

void TrelvoSDKBase::setRendererClippingPlaneLimits(float nearLimit, float farLimit)
{
    Lock lock(rendererMutex);
    renderer->setClippingPlaneLimits(nearLimit, farLimit);
}

IGeometry* TrelvoSDKBase::createGeometry(const Path& modelFile)
{
    if (rendererRefusesContent(true)) {
        logError(0x402, "Cannot load geometries with Null or Custom renderer");
        return nullptr;
    }
    Lock lock(rendererMutex);
    return renderer->createGeometry(modelFile, Path());
}

IGeometry* TrelvoSDKBase::createGeometry(const stlcompat::String& modelFile)
{
    return createGeometry(Path::fromFSEncoding(modelFile.c_str()));
}

IGeometry* TrelvoSDKBase::createGeometryFromImage(const stlcompat::String& name, const ImageStruct& image, bool, bool)
{
    if (rendererRefusesContent(true)) {
        logError(0x402, "Cannot load geometries with Null or Custom renderer");
        return nullptr;
    }
    Lock lock(rendererMutex);
    return renderer->createBillboard(name, image.buffer, image.width, image.height, image.colorFormat,
                                     image.originIsUpperLeft);
}

IGeometry* TrelvoSDKBase::createGeometryFromImage(const Path& imageFile, bool, bool)
{
    if (rendererRefusesContent(true)) {
        logError(0x402, "Cannot load geometries with Null or Custom renderer");
        return nullptr;
    }
    Lock lock(rendererMutex);
    return renderer->createBillboard(imageFile);
}

IGeometry* TrelvoSDKBase::createGeometryFromImage(const stlcompat::String& imageFile, bool flag1, bool flag2)
{
    return createGeometryFromImage(Path::fromFSEncoding(imageFile.c_str()), flag1, flag2);
}

IGeometry* TrelvoSDKBase::createGeometryFromMovie(const Path&, bool, bool)
{
    if (rendererRefusesContent(true))
        logError(0x402, "Cannot load geometries with Null or Custom renderer");
    return nullptr;
}

IGeometry* TrelvoSDKBase::createGeometryFromMovie(const stlcompat::String& movieFile, bool flag1, bool flag2)
{
    return createGeometryFromMovie(Path::fromFSEncoding(movieFile.c_str()), flag1, flag2);
}

ILight* TrelvoSDKBase::createLight()
{
    Lock lock(rendererMutex);
    return renderer->createLight();
}

Vector3d TrelvoSDKBase::getAmbientLight()
{
    Lock lock(rendererMutex);
    return renderer->getAmbientLight();
}

void TrelvoSDKBase::removeLight(ILight* light)
{
    Lock lock(rendererMutex);
    renderer->removeLight(light);
}

void TrelvoSDKBase::setAmbientLight(const Vector3d& color)
{
    Lock lock(rendererMutex);
    renderer->setAmbientLight(color);
}

bool TrelvoSDKBase::unloadGeometry(IGeometry* geometry)
{
    Lock lock(rendererMutex);
    return renderer->unloadGeometry(geometry);
}

stlcompat::Vector<IGeometry*> TrelvoSDKBase::getLoadedGeometries()
{
    Lock lock(rendererMutex);
    return renderer->getLoadedGeometries();
}

stlcompat::Vector<GeometryHit> TrelvoSDKBase::getAllGeometriesFromViewportCoordinates(
    int x, int y, bool useTriangleTest, unsigned int maxNumberOfHits, const stlcompat::Vector<IGeometry*>* geometries)
{
    stlcompat::Vector<GeometryHit> hits;
    {
        Lock lock(rendererMutex);
        hits = renderer->getAllGeometriesFromViewportCoordinates(x, y, useTriangleTest, false, geometries);
    }
    if (maxNumberOfHits == 0 || hits.size() <= maxNumberOfHits)
        return hits;
    stlcompat::Vector<GeometryHit> limited;
    for (unsigned int i = 0; i < maxNumberOfHits; ++i)
        limited.push_back(hits[i]);
    return limited;
}

IGeometry* TrelvoSDKBase::getGeometryFromViewportCoordinates(int x, int y, bool useTriangleTest)
{
    stlcompat::Vector<GeometryHit> hits = getAllGeometriesFromViewportCoordinates(x, y, useTriangleTest, 1);
    return hits.empty() ? nullptr : hits[0].geometry;
}

Vector2d TrelvoSDKBase::getViewportCoordinatesFrom3DPosition(int coordinateSystemID, const Vector3d& point, bool flag)
{
    Lock lock(rendererMutex);
    return renderer->getViewportCoordinatesFrom3DPosition(coordinateSystemID, point, flag);
}

Vector2d TrelvoSDKBase::getCameraImageCoordinatesFrom3DPosition(int, const Vector3d&)
{
    return Vector2d(0, 0);
}

Vector3d TrelvoSDKBase::get3DPositionFromViewportCoordinates(int coordinateSystemID, const Vector2d& point,
                                                             const Vector3d& planePoint, const Vector3d& planeNormal)
{
    Lock lock(rendererMutex);
    return renderer->get3DPositionFromViewportCoordinates(coordinateSystemID, static_cast<int>(point.x),
                                                          static_cast<int>(point.y), planePoint, planeNormal);
}

void TrelvoSDKBase::setLLAObjectRenderingLimits(int nearLimit, int farLimit)
{
    Lock lock(rendererMutex);
    llaRenderingLimits[0] = nearLimit;
    llaRenderingLimits[1] = farLimit;
}

Vector2di TrelvoSDKBase::getLLAObjectRenderingLimits()
{
    Lock lock(rendererMutex);
    return Vector2di(llaRenderingLimits[0], llaRenderingLimits[1]);
}

IAnnotatedGeometriesGroup* TrelvoSDKBase::createAnnotatedGeometriesGroup()
{
    return nullptr;
}

bool TrelvoSDKBase::loadShaderMaterials(const Path& file)
{
    return loadShaderMaterialsInternal(stlcompat::String(file.asUTF8() ? file.asUTF8() : ""), true);
}

bool TrelvoSDKBase::loadShaderMaterials(const stlcompat::String& text, bool readFromFile)
{
    return loadShaderMaterialsInternal(text, readFromFile);
}

bool TrelvoSDKBase::loadShaderMaterialsInternal(const stlcompat::String&, bool)
{
    if (rendererRefusesContent(true)) {
        logError(0x402, "ITrelvoSDK.loadShaderMaterials cannot be used with Null or Custom renderer");
        return false;
    }
    return false;
}

ImageStruct* TrelvoSDKBase::getScreenshotImage()
{
    Lock lock(rendererMutex);
    return renderer ? renderer->getScreenshot(0, 0) : nullptr;
}

IRadar* TrelvoSDKBase::createRadar(float size)
{
    if (rendererRefusesContent(true)) {
        logError(0x402, "ITrelvoSDK.createRadar cannot be used with Null or Custom renderer");
        return nullptr;
    }
    Lock lock(rendererMutex);
    return renderer->createRadar(size);
}

bool TrelvoSDKBase::loadEnvironmentMap(const Path& path, int format)
{
    Lock lock(rendererMutex);
    return renderer->loadEnvironmentMap(path, format);
}

bool TrelvoSDKBase::loadEnvironmentMap(const stlcompat::String& path, int format)
{
    return loadEnvironmentMap(Path::fromFSEncoding(path.c_str()), format);
}

void TrelvoSDKBase::pauseAllMovieTextures()
{
}

// ---------------------------------------------------------------------------
// Callbacks, visual search and sensors

void TrelvoSDKBase::registerVisualSearchCallback(IVisualSearchCallback* receiver)
{
    {
        Lock lock(visualSearchMutex);
        visualSearchCallback = receiver;
    }
    // The client only ever reports to the facade.
    Lock lock(trackingMutex);
    if (visualSearchClient)
        visualSearchClient->setCallback(this);
}

void TrelvoSDKBase::requestVisualSearch(const stlcompat::String& databaseID, bool returnFullTrackingConfig,
                                        const stlcompat::String& serverURL)
{
    startVisualSearch(databaseID, returnFullTrackingConfig, serverURL, -1);
}

void TrelvoSDKBase::startVisualSearch(const stlcompat::String& databaseID, bool requestImageResults,
                                      const stlcompat::String& serverURL, int channelID)
{
    {
        Lock lock(trackingMutex);
        if (!visualSearchClient) {
            visualSearchClient = new VisualSearchClient();
            visualSearchClient->setCallback(this);
        }
        visualSearchClient->setServerURL(serverURL);
        visualSearchClient->setDatabaseID(databaseID);
        visualSearchClient->setRetrieval(requestImageResults);
        visualSearchClient->setChannelID(channelID);
        visualSearchRequested = true;
    }
    {
        // The client holds requests back while the device moves.
        Lock lock(sensorsMutex);
        if (sensorsComponent && !(runningSensors & ISensorsComponent::SENSOR_DEVICE_MOVEMENT))
            runningSensors = sensorsComponent->start(runningSensors | ISensorsComponent::SENSOR_DEVICE_MOVEMENT);
    }
    resumeTracking();
}

int TrelvoSDKBase::getVisualSearchState()
{
    Lock lock(trackingMutex);
    return visualSearchClient ? static_cast<int>(visualSearchClient->getState()) : 0;
}

void TrelvoSDKBase::registerCallback(ITrelvoSDKCallback* receiver)
{
    if (state == STATE_DESTROYING)
        return;
    callback = receiver;
}

ITrelvoSDKCallback* TrelvoSDKBase::getRegisteredCallback()
{
    return callback;
}

void TrelvoSDKBase::registerSensorsComponent(ISensorsComponent* sensors)
{
    {
        Lock lock(sensorsMutex);
        if (sensors == sensorsComponent)
            return;
    }
    pauseSensors();
    {
        Lock lock(sensorsMutex);
        sensorsComponent = sensors;
    }
    resumeSensors();
}

ISensorsComponent* TrelvoSDKBase::getRegisteredSensorsComponent()
{
    Lock lock(sensorsMutex);
    return sensorsComponent;
}

void TrelvoSDKBase::pauseSensors()
{
    Lock lock(sensorsMutex);
    if (!sensorsComponent)
        return;
    sensorsComponent->stop(runningSensors);
    runningSensors = 0;
}

void TrelvoSDKBase::resumeSensors()
{
    const int required = trackingManager->getRequiredSensors();
    Lock lock(sensorsMutex);
    const int needed = required & ~runningSensors;
    if (!sensorsComponent) {
        if (needed != 0)
            logError(0x301, "The loaded tracking configuration needs sensor input, but the sensor component is not "
                            "registered!");
        return;
    }
    const int started = sensorsComponent->start(needed);
    runningSensors |= started;
    if ((needed & ~runningSensors) != 0)
        logError(0x301, "Failed to start the following required sensors by the tracking configuration: %i",
                 needed & ~runningSensors);
}

int TrelvoSDKBase::getRunningSensors()
{
    Lock lock(sensorsMutex);
    return runningSensors;
}

}  // namespace trelvo
