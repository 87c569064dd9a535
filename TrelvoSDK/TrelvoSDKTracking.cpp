// The tracking step, processing thread control and tracking configuration.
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

#include "Tracking/Configuration/TrackingConfigurationKeywords.h"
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
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "TrelvoSDK/TrelvoSDKBaseHelpers.h"

namespace trelvo {

using namespace sdkbase;

// ---------------------------------------------------------------------------
// Tracking step and processing thread

void TrelvoSDKBase::processNextQueuedFrame(bool* stopped)
{
    // Waits until a frame is announced and handles at most one. The caller learns through stopped
    // whether a stop request was met.
    if (stopped)
        *stopped = false;
    frameAvailableEvent.wait();
    // While tracking is halted the waiting frames are thrown away, so the capture side gets them
    // back. A pending stop request still goes on to trackOneQueuedFrame, because that is where it
    // is answered; returning here would leave it unanswered.
    if (trackingPaused || paused || trackingFrozen) {
        discardQueuedFrames();
        if (!stopRequested)
            return;
    }
    trackOneQueuedFrame(stopped);
}

// Takes one frame through tracking: out of the queue, through the tracking manager, its values to
// the result queue, its lines to the renderer, and the frame back to its capture component.
// trackingMutex is held throughout, so setting a stop request or discarding the queue waits for
// the step to end.
void TrelvoSDKBase::trackOneQueuedFrame(bool* stopped)
{
    if (stopped)
        *stopped = false;
    trackingMutex.lock();
    // The stop request wins over waiting frames and is used up here. Frames still queued stay
    // there, and the drained event is signalled only if there are none.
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
    // A wake-up without a frame is normal: stopProcessingThread signals the same event, and
    // discardQueuedFrames may have emptied the queue first.
    if (frameQueue.empty()) {
        trackingMutex.unlock();
        frameQueueMutex.unlock();
        queueDrainedEvent.signal();
        return;
    }
    Frame* frame = frameQueue.front();
    frameQueue.pop_front();
    // Taken under the same lock as the frame, so that the frame is later returned to this
    // component even if another one is set meanwhile. doneReadingCaptureFrames below is the
    // counterpart and has to be reached.
    CaptureComponentRef source = takeCaptureComponentForReading();
    frameQueueMutex.unlock();

    if (visualSearchClient)
        visualSearchClient->requestVisualSearch(frame, &visualSearchRequested);

    trackingStartTime = now();
    trackingManager->processFrame(frame);
    trackingDuration = static_cast<int32_t>(now() - trackingStartTime.load());

    resultQueueMutex.lock();
    // Tested again under resultQueueMutex, the mutex under which pauseTracking sets the flag. A
    // frame that was already being tracked when the pause came can therefore not post values after
    // they were cleared.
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
        // From doneWithFrame on the capture side may reuse the frame, so everything that reads it,
        // the results and the lines included, has to come before this block.
        Lock lock(captureMutex);
        if (source)
            source->doneWithFrame(frame->index, capture::IImageCaptureComponent::THREAD_MASK_TRACKING);
    }
    trackingMutex.unlock();
    doneReadingCaptureFrames(source);

    drawAfterTracking = trackingManager->isTracking();

    {
        // One signal may stand for several frames. With three queued, each step signals again for
        // the rest, and the step that empties the queue announces that it is drained.
        Lock lock(frameQueueMutex);
        if (frameQueue.empty())
            queueDrainedEvent.signal();
        else
            frameAvailableEvent.signal();
    }
    registerFrame(trackingFrameRate);
}

// Empties the queue without tracking. Taking trackingMutex first waits for a step in progress.
// Each frame is still reported as done for the tracking thread, since the capture component would
// otherwise go on waiting for it.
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
        // No tracked frame stands behind the lines any more, so the renderer is told to draw none.
        Lock swap(rendererSwapMutex);
        if (renderer)
            renderer->setVisualizationLines(nullptr);
    }
    // The queue was unlocked in between and may have received a new frame, so it is looked at
    // again before it is announced as drained.
    Lock queue(frameQueueMutex);
    if (frameQueue.empty())
        queueDrainedEvent.signal();
}

// Asks the processing thread to stop, wakes it and waits for its end.
void TrelvoSDKBase::stopProcessingThread()
{
    {
        // The lock must be released before the join: the thread needs trackingMutex to finish its
        // step, and holding it here would leave both waiting for each other.
        Lock lock(trackingMutex);
        if (backgroundProcessingEnabled)
            stopRequested = true;
    }
    // The thread may be asleep in processNextQueuedFrame with no frame coming; without this signal
    // it would not notice the request.
    frameAvailableEvent.signal();
    processingThread->join();
    // The thread may have ended on its running flag before it saw the request;
    // a request left behind would stop the next tracking step or a restarted thread.
    Lock lock(trackingMutex);
    stopRequested = false;
}

// Returns once the thread is seen running, or at once with false if it could not be started.
bool TrelvoSDKBase::startProcessingThread()
{
    const bool started = processingThread->start();
    // start() returns before the new thread marks itself running; until it
    // does, render would track inline and compete for the frame event.
    while (started && !processingThread->isRunning())
        std::this_thread::yield();
    return started;
}

// The flag follows the result of the start, so a thread that failed to start leaves background
// processing reported as off.
bool TrelvoSDKBase::enableBackgroundProcessing()
{
    const bool started = startProcessingThread();
    Lock lock(trackingMutex);
    backgroundProcessingEnabled = started;
    return started;
}

void TrelvoSDKBase::disableBackgroundProcessing()
{
    // The order matters: stopProcessingThread raises its request only while
    // backgroundProcessingEnabled is still true, so the flag is cleared afterwards.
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
    // One empty result is left in the queue, so its reader gets an update that says there are no
    // values, instead of no update at all.
    resultQueue.push_back(std::map<int32_t, TrackingValues>());
}

// Stops new results and, unless the values are to be kept, clears the old ones. The flag changes
// under resultQueueMutex so that trackOneQueuedFrame sees it before posting. clearTrackingResults
// locks that mutex again on the same thread, so the mutex has to be recursive.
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

// The one mutex covers whichever counter is passed in, so that readFrameRate does not read a
// counter while a frame is being added to it.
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
// Tracking configuration and values

bool TrelvoSDKBase::setTrackingConfiguration(const Path& file)
{
    return setTrackingConfigurationInternal(file, stlcompat::String(), true);
}

// The text is either a file path in the file system's encoding or the configuration itself,
// depending on readFromFile.
bool TrelvoSDKBase::setTrackingConfiguration(const stlcompat::String& text, bool readFromFile)
{
    if (readFromFile)
        return setTrackingConfigurationInternal(Path::fromFSEncoding(text.c_str()), stlcompat::String(), true);
    return setTrackingConfigurationInternal(Path(), text, false);
}

// Loads a configuration from a file, an archive or a text, and then brings sensors, capture and
// results in line with it. Nothing but the tracking manager is touched until loading has
// succeeded, so a failure returns before sensors are stopped or values cleared.
bool TrelvoSDKBase::setTrackingConfigurationInternal(const Path& file, const stlcompat::String& text, bool isFile)
{
    const std::string configuration = isFile ? std::string(file.asUTF8() ? file.asUTF8() : "") : toStd(text);
    // This path is a notice and not a real file. It is caught before any state changes, so
    // tracking runs on although the result is false.
    if (configuration == INSTANT_3D_NOTICE_PATH.asUTF8()) {
        trelvo::logWarning("Since SDK 6.0, the 3D SLAM instant tracking (\"INSTANT_3D\") does not require "
                           "onInstantTrackingEvent anymore (two phases). It will keep running when a instant tracking "
                           "target was successfully created. Calling setTrackingConfiguration with the returned path "
                           "does not do anything, please only use the \"success\" parameter!");
        return false;
    }

    int previous = 0;
    {
        Lock lock(sensorsMutex);
        // Has to be read before loading, because the manager's required sensors change with the
        // configuration. Sensors that run without the old configuration needing them are left out,
        // so they are not stopped below.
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
        // An archive that mounted but is empty still has to be unmounted; one that failed to mount
        // must not be.
        if (!files || files->getFileCount() == 0) {
            if (files)
                trelvo::unmountArchive(configurationPath);
            logError(0x101, "Could not find any files in %s", configurationPath.asStringForLogging());
        } else {
            // An archive without a usable configuration gives an empty name. loaded then stays
            // false and the common error below reports it.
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
            // Only after the manager has loaded, since the configuration is read from inside the
            // mounted archive.
            trelvo::unmountArchive(configurationPath);
        }
    } else if (configuration.empty()) {
        // An empty path or text is a valid request to run without a sensor, and so counts as
        // loaded.
        trackingManager->clearSensor();
        loaded = true;
    } else {
        loaded = isFile ? trackingManager->setTrackingConfiguration(PathOrString(configurationPath))
                        : trackingManager->setTrackingConfiguration(PathOrString(text));
    }

    if (!loaded) {
        // The running configuration, its sensors and values stay as they were.
        logError(0x300, "Could not load %s", configuration.c_str());
        return false;
    }

    const int required = trackingManager->getRequiredSensors();
    {
        Lock lock(sensorsMutex);
        // With 7 running, 3 needed before and 1 needed now, previous is 3 and unneeded is 2.
        // Sensor 2 is stopped, while 4 goes on because the old configuration had not asked for it.
        // Only bits the component reports as stopped leave the mask.
        const int unneeded = previous & ~required;
        if (sensorsComponent && unneeded != 0)
            runningSensors &= ~sensorsComponent->stop(unneeded);
    }
    // Starts what the new configuration needs in addition. Tracking is resumed as well, so a
    // successful load ends an earlier pauseTracking.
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
    // The queue ends up with two entries: the empty result from clearTrackingResults, then the
    // starting values of the new configuration. A reader thus sees the old systems disappear
    // before the new ones arrive.
    clearTrackingResults();
    {
        Lock lock(resultQueueMutex);
        currentTrackingValues = trackingManager->copyTrackingValues();
        resultQueue.push_back(currentTrackingValues);
    }
    {
        Lock lock(captureMutex);
        // Set on every successful load, so face detection is also switched off when the new
        // configuration does not use it.
        if (captureComponent)
            captureComponent->setFaceDetectionEnabled(type == tracking::sensorTypeFromString("FaceTrackingSensor"));
    }
    return true;
}

// Picks the configuration in three passes, from exact to loose: a file called tracking.xml or
// tracking.xml_enc, then an XML file with "tracking" in its name, then any XML file, with a
// warning. For "scene.xml" and "MyTracking.xml" the second pass yields "MyTracking.xml", whatever
// their order. Names are compared in lower case, but the member's full name is returned with its
// own spelling.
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

// Returns the full name of the first listed file that has one of the three extensions, or an empty
// string. Case is ignored, and a null or empty extension matches nothing, so callers can leave
// slots unused.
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
        // A name without a dot has no extension and cannot match.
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
        // macOS adds a "__MACOSX" folder to ZIP files, whose entries repeat the real names and
        // extensions without being the real files; the prefix is 8 characters long. The two XML
        // names are compared with the full path, so they are skipped only at the top level of the
        // archive.
        if (lowerFull.compare(0, 8, "__macosx") == 0 || lowerFull == "map.xml" ||
            lowerFull == "trackingdata_intermarker.xml")
            continue;
        return fullName;
    }
    return std::string();
}

namespace {

// The configuration a text loads: its keyword expansion, or itself.
std::string configurationText(const std::string& text)
{
    const std::string expanded = tracking::trackingConfigurationFromKeyword(text);
    // An empty expansion means the text is no keyword, so it is taken as the configuration itself.
    return expanded.empty() ? text : expanded;
}

// The configuration a path loads: a keyword's expansion or the file's text.
std::string configurationFileText(const Path& file)
{
    const std::string name = file.asUTF8();
    const std::string expanded = tracking::trackingConfigurationFromKeyword(name);
    if (!expanded.empty())
        return expanded;
    std::ifstream in;
    common::openInputFileStream(in, file, std::ios::in | std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // A file that could not be opened leaves the stream failed and gives an empty text, which
    // writeInstantConfiguration refuses to write.
    return in ? text.str() : std::string();
}

// Writes the instant-tracking configuration; a file of our own in the private
// temp folder is created without following a link planted at its name.
bool writeInstantConfiguration(const Path& output, bool ownFile, const std::string& text)
{
    if (output.empty() || text.empty()) {
        trelvo::logError("The instant-tracking configuration could not be written: %s",
                         output.empty() ? "the private temp folder cannot be used" : "its text is not readable");
        return false;
    }
    bool written = false;
    if (ownFile) {
        if (FILE* file = common::openFileNoFollow(output, "wb", false)) {
            written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
            // Buffered data may reach the disk only on closing, so a failing fclose counts as a
            // failed write. It stands first in the condition so that the file is closed even when
            // the write already failed.
            written = std::fclose(file) == 0 && written;
        }
    } else {
        SimpleFileWriter writer(output, false);
        written = writer.isOpen() &&
                  writer.write(text.data(), static_cast<uint32_t>(text.size())) == static_cast<uint32_t>(text.size());
    }
    if (!written)
        trelvo::logError("The instant-tracking configuration could not be written to '%s'", output.asStringForLogging());
    return written;
}

}  // namespace

void TrelvoSDKBase::startInstantTrackingOld(const stlcompat::String& configuration,
                                            const stlcompat::String& outputFile, bool flag)
{
    // Differs from the other overloads only in taking the output path as a string in the file
    // system's encoding.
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

// Loads a configuration and starts instant tracking in the way its sensor type asks for. Failures
// are reported to the receiver as a false event with an empty path. For the mapping sensors,
// success is not reported here, only marked as pending; for the SLAM sensor the event is sent at
// once.
void TrelvoSDKBase::startInstantTrackingInternal(const Path& file, const stlcompat::String& text, bool isFile,
                                                 const Path& outputFile, bool skipMapping)
{
    Path output = outputFile;
    if (output.empty()) {
        // The private temp folder; empty when it is missing or not safe.
        const Path folder = common::getTempDirectory();
        if (!folder.empty()) {
            // No separator is put in between, so this relies on the temp folder's path ending with
            // one. If there is no folder, output stays empty, which becomes an error only where a
            // file is really needed.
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
        // The configuration stays loaded and running, but no mapping is started and no event is
        // sent.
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
        // The SLAM sensor keeps running; the event names a copy of its
        // configuration (empty when none could be written).
        instantTrackingPending = false;
        const std::string written = isFile ? configurationFileText(file) : configurationText(toStd(text));
        // A copy that could not be written does not undo the success: the event still says true,
        // only with an empty path.
        const Path saved = writeInstantConfiguration(output, outputFile.empty(), written) ? output : Path();
        if (receiver)
            receiver->onInstantTrackingEvent(true, saved);
    } else {
        trelvo::logError("startInstantTracking called with invalid configuration");
        if (receiver)
            receiver->onInstantTrackingEvent(false, Path());
    }
}

// Returns a copy of the values of all current systems, in ascending order of their IDs, because
// the map is sorted by them. Systems that are not tracking are included, so the caller has to
// check each state.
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

// Gives default values when the SDK is not yet signalled as ready or the ID is unknown. The lock
// covers only the copy; the rotation is worked out afterwards.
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

// Writes the pose as a 4 x 4 matrix, turned for the current screen rotation. The matrix is left
// untouched when the SDK is not ready or the system is not tracking, so the caller must not count
// on it being filled.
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
    // The flag has an effect only together with the left-handed form; for a right-handed matrix it
    // is ignored. An x translation of 5 in row 0 becomes -5, while rows 1 and 3 keep their values.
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

// The relation is written only when the result is true.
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
    // Starts as a copy so that the other fields are kept. Both inverse parts are computed from the
    // original pose, not from the half-changed copy.
    TrackingValues inverted(pose);
    inverted.translation = pose.getInverseTranslation();
    inverted.rotation = pose.rotation.inverse();
    return inverted;
}

// Fills 16 floats for the chosen camera. False does not mean the matrix was left alone: an invalid
// camera type still gets the start camera's projection, and a matrix that is not finite has
// already been written. A valid camera that was never set gives the start camera and true.
bool TrelvoSDKBase::getProjectionMatrix(float* matrix, bool rightHanded, int cameraType)
{
    if (!matrix)
        return false;
    float nearPlane = 0;
    float farPlane = 0;
    ESCREEN_ROTATION rotation;
    {
        // Clipping planes and rotation are read under one lock so that they belong together.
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
        // Stored before the flag is raised, so the rotation is already in place when other code
        // sees tracking as frozen. From then on processNextQueuedFrame discards frames instead of
        // tracking them.
        screenRotationAtFreeze = screenRotation;
        trackingFrozen = true;
        return;
    }
    // Lowered first, so that the setScreenRotation call below already runs in the unfrozen state.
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

// Returns a copy made under captureMutex, so the caller can read it without a lock.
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

// Copies the values as they are, with neither the screen rotation nor the ready check that the
// getTrackingValues overload for a single system applies.
std::map<int32_t, TrackingValues> TrelvoSDKBase::getCurrentTrackingValues()
{
    Lock lock(resultQueueMutex);
    return currentTrackingValues;
}

bool TrelvoSDKBase::isReady()
{
    // Already true while the ready signal is pending. getTrackingValues for a single system waits
    // for the signalled state, so it can still return default values when this says true.
    return state == STATE_READY_PENDING || state == STATE_READY_SIGNALLED;
}

}  // namespace trelvo
