// Construction, the processing thread and coded messages.
#include "TrelvoSDK/TrelvoSDKBase.h"
#include "Rendering/Geometries/BillboardGroup.h"

#include <trelvo/IAnnotatedGeometriesGroup.h>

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

#include <atomic>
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


const char* const TrelvoSDKBase::IMAGE_STRUCT_TARGET = "trelvo::ImageStruct";

// The extern declaration in the header gives this const external linkage; without it a
// namespace-scope const would be private to this source file.
const Path INSTANT_3D_NOTICE_PATH =
    Path::fromUTF8("?*INSTANT_3D does not pass path to onInstantTrackingEvent anymore!");

// ---------------------------------------------------------------------------
// Processing thread

TrelvoSDKBase::ProcessingThread::ProcessingThread(TrelvoSDKBase* owner) : owner(owner)
{
}

// Joins here, while the members run() uses still exist, rather than leaving it to the base class.
// The owner's destructor has already joined by the time it deletes this object, so join() has to
// accept a second call.
TrelvoSDKBase::ProcessingThread::~ProcessingThread()
{
    join();
}

// Each pass sleeps until frameAvailableEvent is signalled, then drops or tracks queued frames,
// calls the iteration hook and checks for the end. The loop ends when a tracking step sets stopped
// or when m_running has gone false. With a null owner it returns before any hook runs.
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
        // While tracking is held, frames are discarded instead of tracked. A stop must still get
        // through: only trackOneQueuedFrame can set stopped, so with paused and stopRequested both
        // true the queue is emptied and the step runs anyway. With paused alone the loop goes back
        // to waiting.
        if (owner->trackingPaused || owner->paused || owner->trackingFrozen) {
            owner->discardQueuedFrames();
            if (owner->stopRequested)
                owner->trackOneQueuedFrame(&stopped);
        } else {
            owner->trackOneQueuedFrame(&stopped);
        }
        // Called before the stop test, so the last pass gets its hook too.
        owner->TrelvoSDKBase::onProcessingThreadIteration();
        if (stopped)
            break;
        // The flag is copied under the lock and tested after it is released, so
        // onProcessingThreadStopped never runs with m_stateMutex held by this loop.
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

    // A null result is logged and construction carries on, so captureComponent can be null
    // afterwards. The callback is still null at this point, so the error can reach the log only.
    captureComponent = adoptCaptureComponent(createImageCaptureComponent(true, -1));
    if (!captureComponent)
        logError(0x100, "Error creating capture component");
    trackingManager = new tracking::TrackingManager();
    renderer = NullRenderer::create(screenRotation, this);
    // Created whether or not background processing is ever used, which lets the destructor join
    // and delete it without a null check. startProcessingThread starts it.
    processingThread = new ProcessingThread(this);
}

namespace {
// One hook shared by all SDK instances in the process; atomic because it may be set on one thread
// and read on another.
std::atomic<void (*)()> g_teardownHook{nullptr};
}

TrelvoSDKBase::~TrelvoSDKBase()
{
    state = STATE_DESTROYING;
    // No callback during destruction.
    callback = nullptr;
    xmlCleanupParser();

    {
        // The flag is set under trackingMutex, but the lock is released before the join below, so
        // a tracking step that needs it can still finish.
        Lock lock(trackingMutex);
        if (backgroundProcessingEnabled)
            stopRequested = true;
    }
    // Wakes run() from its wait. It must follow the stopRequested write, so that the woken pass
    // sees the request; without the signal an idle thread would keep the join waiting.
    frameAvailableEvent.signal();
    processingThread->join();
    delete processingThread;
    processingThread = nullptr;

    {
        Lock lock(sensorsMutex);
        // Stops just the sensors recorded in runningSensors. The component is not deleted here.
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
    delete annotatedGeometriesGroup;
    annotatedGeometriesGroup = nullptr;
    delete billboardGroup;
    billboardGroup = nullptr;

    {
        // Declared outside the inner block so the reference outlives trackingMutex: retiring may
        // wait for another thread to finish reading a frame, and that wait must not happen with
        // the lock held.
        CaptureComponentRef old;
        {
            Lock lock(trackingMutex);
            old = setCaptureComponent(nullptr);
        }
        retireCaptureComponent(std::move(old));
    }

    delete trackingManager;
    trackingManager = nullptr;
    delete visualSearchClient;
    visualSearchClient = nullptr;
    delete platformObject;
    platformObject = nullptr;
    delete rendererHook;
    rendererHook = nullptr;

    {
        Lock lock(visualSearchMutex);
        pendingVisualSearchResponses.clear();
    }
    // Loaded once into a local, so the pointer tested is the pointer called even if
    // setTeardownHook runs meanwhile.
    if (void (*hook)() = g_teardownHook.load())
        hook();
}

// Replaces any earlier hook; null turns it off.
void TrelvoSDKBase::setTeardownHook(void (*hook)()) { g_teardownHook.store(hook); }

// ---------------------------------------------------------------------------
// Coded messages

void TrelvoSDKBase::logError(int32_t code, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    reportCoded(true, code, format, args);
    va_end(args);
}

void TrelvoSDKBase::logWarning(int32_t code, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    reportCoded(false, code, format, args);
    va_end(args);
}

// Formats the text once, then sends it to the log and to the callback independently. It consumes
// args, so a caller must not read them again afterwards.
void TrelvoSDKBase::reportCoded(bool error, int32_t code, const char* format, va_list args)
{
    char message[kMessageBufferSize];
    // Longer text is cut to fit the buffer, terminator included.
    vsnprintf(message, sizeof(message), format, args);
    // The log level gates only this line, not the callback. Code 0x100 from the constructor prints
    // as "ERROR: 100: Error creating capture component", and a code of 0x1F would print as 01F.
    if (getLogLevel() <= 1)
        trelvo::logErrorText("%s: %03X: %s", error ? "ERROR" : "Warning", static_cast<unsigned int>(code), message);
    // Read once, because the destructor or another thread may clear callback between the test and
    // the call. The receiver gets the bare message, without label or code prefix.
    ITrelvoSDKCallback* receiver = callback.load();
    if (!receiver)
        return;
    if (error)
        receiver->onError(code, stlcompat::String(message));
    else
        receiver->onWarning(code, stlcompat::String(message));
}

}  // namespace trelvo
