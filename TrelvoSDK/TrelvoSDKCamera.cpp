// Camera, capture and camera parameters.
#include "TrelvoSDK/TrelvoSDKBase.h"

#include <trelvo/IGeometry.h>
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

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "TrelvoSDK/TrelvoSDKBaseHelpers.h"

namespace trelvo {

using namespace sdkbase;

// ---------------------------------------------------------------------------
// Camera and capture control

namespace {

// The components whose frames this thread reads outside captureMutex
// (render, tracking). A thread that replaces one of them must not wait for
// itself.
thread_local std::vector<const capture::IImageCaptureComponent*> componentsReadByThisThread;

// Linear search of this thread's own list. The list is thread_local, so it needs no lock and says
// nothing about what other threads read.
bool readByThisThread(const capture::IImageCaptureComponent* component)
{
    return std::find(componentsReadByThisThread.begin(), componentsReadByThisThread.end(), component) !=
           componentsReadByThisThread.end();
}

}  // namespace

// Turns a raw component into a counted reference whose deleter calls release() before delete.
// Whoever drops the last reference destroys the component, on that thread.
TrelvoSDKBase::CaptureComponentRef TrelvoSDKBase::adoptCaptureComponent(capture::IImageCaptureComponent* component)
{
    // The custom deleter would run even for a stored null pointer and call release() on it, so
    // null becomes an empty reference instead.
    if (!component)
        return CaptureComponentRef();
    return CaptureComponentRef(component, [](capture::IImageCaptureComponent* c) {
        c->release();
        delete c;
    });
}

// Installs the component, takes ownership of it and returns the previous one still alive. The
// caller passes that to retireCaptureComponent after leaving its own locks, because retiring can
// wait for the frame loop. Null is allowed and leaves no component installed.
TrelvoSDKBase::CaptureComponentRef TrelvoSDKBase::setCaptureComponent(capture::IImageCaptureComponent* component)
{
    CaptureComponentRef incoming = adoptCaptureComponent(component);
    // Lock order is captureMutex, then frameQueueMutex. The pointer is swapped with both held, so
    // a thread holding either one sees a stable captureComponent.
    captureMutex.lock();
    frameQueueMutex.lock();
    // Queued frames belong to the outgoing component and go back to it before the swap. The frame
    // render() is drawing loses just its tracking share here; render() returns the rendering share
    // itself when it has finished drawing.
    while (!frameQueue.empty()) {
        Frame* frame = frameQueue.front();
        if (captureComponent)
            captureComponent->doneWithFrame(frame->index, frame == renderingFrame
                                                              ? capture::IImageCaptureComponent::THREAD_MASK_TRACKING
                                                              : capture::IImageCaptureComponent::THREAD_MASK_ALL);
        frameQueue.pop_front();
    }
    // Swapping with a temporary also gives back the deque's memory, which clear() need not do.
    std::deque<Frame*>().swap(frameQueue);
    CaptureComponentRef old = std::move(captureComponent);
    captureComponent = std::move(incoming);
    // render() may be waiting for the queue to drain before it draws. The queue is empty now, so
    // it has to be woken or it would wait for frames that no longer exist.
    queueDrainedEvent.signal();
    frameQueueMutex.unlock();
    // The old component is stopped after the queue lock is released but still under captureMutex.
    // It is stopped here and not destroyed, since a reader may still hold one of its frames.
    if (old)
        old->stop();
    captureMutex.unlock();

    // The renderer type is copied out under rendererMutex and that lock is dropped before
    // captureMutex is taken again, so this method never holds the two together.
    bool nullRenderer = false;
    {
        Lock lock(rendererMutex);
        nullRenderer = renderer && renderer->getRendererType() == IRenderer::RENDERER_TYPE_NULL;
    }
    Lock lock(captureMutex);
    // Rendering images are skipped in one case: a null renderer together with seeThrough. A null
    // renderer without seeThrough still gets them, and so does any other renderer type.
    if (captureComponent)
        captureComponent->setShouldWriteRenderingImage(!(nullRenderer && seeThrough));
    return old;
}

// Drops the caller's reference to a replaced component, first waiting until no other thread holds
// one. Call it without trackingMutex or captureMutex: a reader needs captureMutex to hand its
// frame back, and the wait would block it.
void TrelvoSDKBase::retireCaptureComponent(CaptureComponentRef old)
{
    if (!old)
        return;
    // The frame loop may still draw a frame of the old component; with
    // copy false that frame reads the caller's buffer, which the caller may
    // reuse once setImage returns.
    if (!readByThisThread(old.get())) {
        // A count of 1 means that just this reference is left. The count is not itself protected
        // by the mutex, so the wait is limited to 10 ms and then checks again.
        std::unique_lock<std::mutex> lock(frameReadersMutex);
        while (old.use_count() > 1)
            frameReadersDone.wait_for(lock, std::chrono::milliseconds(10));
    }
    // After the wait this destroys the component. If this thread is itself a reader, the wait was
    // skipped and the component lives on until doneReadingCaptureFrames drops the reader's
    // reference.
    old.reset();
}

// Registers the calling thread as a reader of the installed component and returns a reference that
// keeps it alive. The caller must hold captureMutex, and must pair a non-empty result with
// doneReadingCaptureFrames on the same thread, because the list is per thread.
TrelvoSDKBase::CaptureComponentRef TrelvoSDKBase::takeCaptureComponentForReading()
{
    if (!captureComponent)
        return CaptureComponentRef();
    componentsReadByThisThread.push_back(captureComponent.get());
    return captureComponent;
}

// Ends one reading started by takeCaptureComponentForReading and empties the passed reference. An
// empty reference is accepted and does nothing, so render() can call this on paths that took no
// frame.
void TrelvoSDKBase::doneReadingCaptureFrames(CaptureComponentRef& source)
{
    if (!source)
        return;
    // Removes one entry, not all equal ones. If a callback inside render() starts a nested reading
    // of the same component, the outer reading stays registered.
    const auto held = std::find(componentsReadByThisThread.begin(), componentsReadByThisThread.end(), source.get());
    if (held != componentsReadByThisThread.end())
        componentsReadByThisThread.erase(held);
    // The reference has to go before the notification, since the waiter looks at the use count. If
    // the component was already replaced, this can be the point where it is destroyed.
    source.reset();
    {
        // The empty locked block closes a gap. A waiter tests the count while holding this mutex,
        // so after this block it has either seen the lower count or is already waiting and
        // receives the notification.
        std::lock_guard<std::mutex> lock(frameReadersMutex);
    }
    frameReadersDone.notify_all();
}

// Chooses the focus mode from the current sensor type: 6, 7, 9 and 10 get auto focus, and others,
// such as 8, get infinity. startCamera calls this with captureMutex already held, so the mutex has
// to allow the same thread to lock it again.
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

// Replaces the capture component with one for the given camera, then initialises and starts it.
// The caller's camera object is modified: yuvPipeline is cleared before the parameters are
// validated. A camera that is already current, or that the installed component matches, returns
// true without a restart.
bool TrelvoSDKBase::startCamera(Camera& camera)
{
    camera.yuvPipeline = false;
    if (!camera.validateParameters()) {
        logError(0x105, "ITrelvoSDK::startCamera: invalid parameters");
        return false;
    }
    {
        Lock lock(trackingMutex);
        // stopCamera and both setImage paths reset currentCamera, so asking for the same camera
        // after one of them does not stop at this shortcut.
        if (camera == currentCamera)
            return true;
    }
    {
        Lock lock(captureMutex);
        if (captureComponent && captureComponent->matchParameters(camera))
            return true;
    }
    capture::IImageCaptureComponent* component = createCaptureComponent(false, camera.index);
    // On failure the previous camera does not keep running: stopCamera puts a dummy component in
    // its place.
    if (!component) {
        logError(0x200, "Error initializing new capture component: %s", camera.toString().c_str());
        stopCamera();
        return false;
    }
    // Another thread may replace the component while it initialises.
    CaptureComponentRef installed;
    {
        CaptureComponentRef old;
        {
            // trackingMutex is taken before captureMutex. The other callers that replace the
            // component in this file also hold trackingMutex, so the component taken for reading
            // below is the one just installed.
            Lock lock(trackingMutex);
            old = setCaptureComponent(component);
            currentCamera = camera;
            Lock capture(captureMutex);
            installed = takeCaptureComponentForReading();
        }
        // Done after both locks are released, because it may wait for the frame loop to finish
        // with a frame of the old component.
        retireCaptureComponent(std::move(old));
    }
    // The check on downsample also guards the integer division. A height of 480 with downsample 4
    // gives 120 and warns; 960 with downsample 4 gives exactly 240 and does not.
    if (camera.downsample >= 1 && camera.resolution.y / camera.downsample < 240) {
        trelvo::logWarning("Tracking resolution %dx%d is very low, may lead to bad or not working tracking "
                           "(resolution=%dx%d, downsample=%d)",
                           camera.resolution.x / camera.downsample, camera.resolution.y / camera.downsample,
                           camera.resolution.x, camera.resolution.y, camera.downsample);
    }
    // Initialising runs without the locks taken above, so other threads can go on using them
    // meanwhile. The reference in installed keeps the component alive even if it is replaced
    // during this call.
    const bool initialized = component->initialize(camera);
    doneReadingCaptureFrames(installed);
    if (!initialized) {
        logError(0x200, "Error initializing new capture component: %s", camera.toString().c_str());
        stopCamera();
        return false;
    }
    bool started = true;
    {
        // The raw pointer no longer keeps anything alive, so it is used just after it is found to
        // be the installed component, and under captureMutex so that it cannot be swapped out
        // during the start. A replacement is left to the thread that installed it.
        Lock lock(captureMutex);
        if (captureComponent.get() == component) {
            component->setScreenRotation(screenRotation);
            if (component->start()) {
                // A resolution of 0x0 after a successful start is logged as an error but does not
                // change the result.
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
                // The component is started first and then paused, which leaves it in the state
                // that resume() continues from.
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

// Starts the first camera with the given facing. Facing 0 means no preference and takes the first
// camera in the list; a facing without a match does the same after a warning. Without cameras it
// returns false and leaves the current component alone.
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

// Replaces the running component with a dummy one instead of leaving none, then retires the old
// one outside trackingMutex. startCamera also uses it as the fallback when a component cannot be
// created or initialised.
void TrelvoSDKBase::stopCamera()
{
    capture::IImageCaptureComponent* component = createCaptureComponent(true, -1);
    CaptureComponentRef old;
    {
        Lock lock(trackingMutex);
        old = setCaptureComponent(component);
        // Without this reset, startCamera with the same camera would return early and never
        // restart it.
        currentCamera = Camera();
    }
    retireCaptureComponent(std::move(old));
}

// Asks the installed component rather than currentCamera, so after setImage the answer describes
// the image source. Without a component it is a default Camera.
Camera TrelvoSDKBase::getCamera()
{
    Lock lock(captureMutex);
    return captureComponent ? captureComponent->getCamera() : Camera();
}

// Makes an in-memory image the capture source. With copy false the caller's buffer must stay valid
// until another component has replaced this one and that replacing call has returned.
void TrelvoSDKBase::setImage(const ImageStruct& image, bool copy, const ImageStruct* secondImage)
{
    capture::IImageCaptureComponent* component = new capture::ImageCaptureComponentMemory(image, copy, secondImage);
    CaptureComponentRef old;
    {
        Lock lock(trackingMutex);
        old = setCaptureComponent(component);
        currentCamera = Camera();
    }
    retireCaptureComponent(std::move(old));
}

// Makes a file the capture source and returns its resolution. A missing file, a failed decode or a
// failed playback set-up returns (0, 0), and the component installed before keeps running.
Vector2di TrelvoSDKBase::setImage(const Path& file)
{
    if (!common::fileExists(file, false)) {
        logError(0x101, "ITrelvoSDK.setImage: File not found: %s", file.asStringForLogging());
        return Vector2di(0, 0);
    }
    capture::IImageCaptureComponent* component = nullptr;
    const std::string lowered = common::toLower(file.asUTF8() ? file.asUTF8() : "");
    // The test uses the lowered name, so "Run.CONFIG" also selects sensor playback. Other names
    // are opened as images.
    if (common::endsWith(lowered, ".config")) {
        component = capture::ImageCaptureComponentSensorPlayback::create(file);
    } else {
        capture::ImageCaptureComponentFiles* files = new capture::ImageCaptureComponentFiles(file);
        // A file that does not decode replaces nothing.
        if (!files->loadedAtConstruction()) {
            // Nothing owns the object yet, so it is cleaned up by hand in the same order as in the
            // deleter of adoptCaptureComponent.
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
    // Read before the hand-over: once installed, the component can be replaced and destroyed by
    // another thread at any time.
    const Vector2di resolution = component->getCamera().resolution;
    CaptureComponentRef old;
    {
        Lock lock(trackingMutex);
        old = setCaptureComponent(component);
        currentCamera = Camera();
    }
    retireCaptureComponent(std::move(old));
    return resolution;
}

Vector2di TrelvoSDKBase::setImage(const stlcompat::String& file)
{
    return setImage(Path::fromFSEncoding(file.c_str()));
}

// Stops sensors, capture, the processing thread and geometries in that order, and sets the paused
// flag last. A call while already paused returns at once, so geometries are not told twice.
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
            // Queued frames go back to the component before it is paused, with their debug
            // drawings cleared. The event is then signalled so that a render() waiting for the
            // queue to drain can go on.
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
    stlcompat::Vector<IGeometry*> geometries = getLoadedGeometries();
    for (unsigned long i = 0; i < geometries.size(); ++i)
        geometries[i]->onApplicationPause();
    Lock lock(rendererMutex);
    paused = true;
}

// Clears the flag first, then wakes geometries, sensors, capture and finally the processing
// thread. Does nothing unless the SDK is paused.
void TrelvoSDKBase::resume()
{
    {
        Lock lock(rendererMutex);
        if (!paused)
            return;
        paused = false;
    }
    stlcompat::Vector<IGeometry*> geometries = getLoadedGeometries();
    for (unsigned long i = 0; i < geometries.size(); ++i)
        geometries[i]->onApplicationResume();
    resumeSensors();
    {
        Lock lock(captureMutex);
        if (captureComponent)
            captureComponent->resume();
    }
    // The focus mode is applied again after the component has resumed, using the sensor type of
    // this moment.
    applyCaptureHints();
    if (isBackgroundProcessingEnabled())
        startProcessingThread();
}

// Applies one camera model to the targets whose bits are set in cameraType. Several bits may be
// combined, and the result is true if at least one was known.
bool TrelvoSDKBase::applyCameraModel(const MobileCamera& camera, int cameraType)
{
    bool applied = false;
    if (cameraType & ECT_RENDERING_MONO) {
        Lock lock(rendererMutex);
        // Rendering cameras keep their own pose: translation and rotation come from the camera
        // being replaced, the rest from the new model. Working on a fresh copy for each target
        // keeps one view's pose out of the next.
        MobileCamera target(camera);
        MobileCamera old = renderer->getRenderingCamera();
        target.setTranslation(old.getTranslation());
        target.setRotation(old.getRotation());
        renderer->setRenderingCamera(target);
        applied = true;
    }
    if (cameraType & ECT_TRACKING) {
        // The tracking camera is taken over whole, including its pose.
        trackingManager->setCamera(camera);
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

// Reads a single camera. Unlike applyCameraModel this compares the whole value, so a combination
// of bits lands in the default case. The output is always written, with a default camera on
// failure, and the getCameraParameters methods rely on that because they ignore the result.
bool TrelvoSDKBase::readCamera(int cameraType, MobileCamera& camera)
{
    switch (cameraType) {
    case ECT_TRACKING:
        // The camera the tracking works with, the default one included.
        camera = trackingManager ? trackingManager->getCamera() : MobileCamera();
        return true;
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
    // The result is dropped, so with an invalid type the caller sees no more than the logged
    // warning.
    applyCameraModel(camera, cameraType);
}

bool TrelvoSDKBase::setCameraParameters(const Path& calibrationFile, int cameraType)
{
    return setCameraParametersFromText(stlcompat::String(calibrationFile.asUTF8() ? calibrationFile.asUTF8() : ""),
                                       true, cameraType);
}

// Accepts either a file path or the XML itself and decides by trying to load it as a calibration
// file. A path that loads counts as a file; anything else is parsed as XML text. An empty string
// skips the probe and goes to the XML parser.
bool TrelvoSDKBase::setCameraParameters(const stlcompat::String& fileOrXml, int cameraType)
{
    bool isFile = false;
    if (!fileOrXml.empty()) {
        MobileCamera probe;
        isFile = readCameraCalibrationXMLFile(Path::fromFSEncoding(fileOrXml.c_str()), &probe);
    }
    return setCameraParametersFromText(fileOrXml, isFile, cameraType);
}

// Loads the whole model before applying it, so a failed load leaves the cameras as they were. True
// means that the text or file was read; an unknown camera type just gives the warning from
// applyCameraModel.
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

// Resets the tracking and rendering models together. The rendering cameras still keep their pose,
// as applyCameraModel carries it over.
bool TrelvoSDKBase::resetCameraParameters()
{
    MobileCamera camera;
    camera.setDefault();
    return applyCameraModel(camera, ECT_ALL);
}

// Returns the camera as calibration XML, or an empty string if writing it fails. An invalid type
// yields the XML of a default camera.
stlcompat::String TrelvoSDKBase::getCameraParameters(int cameraType)
{
    MobileCamera camera;
    readCamera(cameraType, camera);
    std::string xml;
    if (!writeCameraCalibrationXMLString(camera, &xml))
        return stlcompat::String();
    return toString(xml);
}

// Fills the outputs whose pointers are not null. asCalibrated chooses the values stored for the
// calibration resolution instead of the current ones; the distortion is the same in both cases.
void TrelvoSDKBase::getCameraParameters(Vector2di* resolution, Vector2d* focalLength, Vector2d* principalPoint,
                                        Vector4d* distortion, int cameraType, bool asCalibrated)
{
    MobileCamera camera;
    readCamera(cameraType, camera);
    if (asCalibrated) {
        if (resolution)
            *resolution = Vector2di(static_cast<int>(camera.getCalibWidth()), static_cast<int>(camera.getCalibHeight()));
        // The model may carry a negative focal length, so the magnitude is reported: -600 comes
        // out as 600.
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

}  // namespace trelvo
