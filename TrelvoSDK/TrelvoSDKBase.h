#ifndef TRELVO_SDK_TRELVOSDKBASE_H
#define TRELVO_SDK_TRELVOSDKBASE_H

// The platform-independent implementation of ITrelvoSDK: owns the capture
// component, the tracking manager, the renderer and the processing thread,
// and moves frames from capture through tracking to the renderer.
//
// Locks, all recursive, nest only as tracking -> capture -> frame queue,
// tracking -> result queue and result queue -> renderer. The capture lock is
// released before any call into the renderer.

#include <trelvo/ICustomAnimationCallback.h>
#include <trelvo/IMovieTextureCallback.h>
#include <trelvo/ITrelvoSDK.h>
#include <trelvo/IVisualSearchCallback.h>

#include "TrelvoSDK/ITrelvoSDKPrivate.h"

#include "Common/System/Event.h"
#include "Common/Camera/MobileCamera.h"
#include "Common/System/Mutex.h"
#include "Common/System/Thread.h"

#include "engine/scene/nodes/IAnimatedMeshSceneNode.h"
#include "engine/video/drivers/CFPSCounter.h"

#include <atomic>
#include <condition_variable>
#include <cstdarg>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace vela {
namespace io {
class IFileList;
}
}  // namespace vela

namespace trelvo {

// The text older releases passed to onInstantTrackingEvent when instant
// tracking started on a SLAM sensor; refused when an application loads it.
extern const Path INSTANT_3D_NOTICE_PATH;

class BillboardGroup;
class Frame;
class IRenderer;
class VisualSearchClient;

namespace capture {
class IImageCaptureComponent;
}

namespace tracking {
class TrackingManager;
}

// Objects a platform layer may hand to the facade to own.
class IPlatformObject {
public:
    virtual ~IPlatformObject() {}
};

class TrelvoSDKBase : public ITrelvoSDKPrivate,
                      public virtual ITrelvoSDK,
                      public vela::scene::IAnimationEndCallBack,
                      public IVisualSearchCallback,
                      public ICustomAnimationCallback,
                      public IMovieTextureCallback {
public:
    // Life states.
    static constexpr int32_t STATE_CREATED = 1;
    static constexpr int32_t STATE_DESTROYING = 2;
    static constexpr int32_t STATE_READY_PENDING = 3;
    static constexpr int32_t STATE_READY_SIGNALLED = 4;

    // Marks a request that is answered through a callback, not a file.
    static const char* const IMAGE_STRUCT_TARGET;

    TrelvoSDKBase();
    ~TrelvoSDKBase() override;

    TrelvoSDKBase(const TrelvoSDKBase&) = delete;
    TrelvoSDKBase& operator=(const TrelvoSDKBase&) = delete;

    // Run at the very end of every SDK's destruction, once its renderer and
    // movies are gone (the Android build ends its audio engine there).
    static void setTeardownHook(void (*hook)());

    // ITrelvoSDK
    bool setTrackingConfiguration(const Path& file) override;
    bool setTrackingConfiguration(const stlcompat::String& text, bool readFromFile = true) override;
    void startInstantTrackingOld(const stlcompat::String& configuration, const stlcompat::String& outputFile,
                                 bool flag = false) override;
    void startInstantTracking(const Path& configuration, const Path& outputFile = Path(), bool flag = false) override;
    void startInstantTracking(const stlcompat::String& configuration, const Path& outputFile = Path(),
                              bool flag = false) override;
    void setCameraParameters(const Vector2di& resolution, const Vector2d& focalLength, const Vector2d& principalPoint,
                             const Vector4d& distortion, int cameraType = ECT_ALL) override;
    bool setCameraParameters(const Path& calibrationFile, int cameraType = ECT_ALL) override;
    bool setCameraParameters(const stlcompat::String& fileOrXml, int cameraType = ECT_ALL) override;
    stlcompat::String getCameraParameters(int cameraType = ECT_TRACKING) override;
    void getCameraParameters(Vector2di* resolution, Vector2d* focalLength, Vector2d* principalPoint,
                             Vector4d* distortion, int cameraType = ECT_TRACKING, bool asCalibrated = false) override;
    void initializeRenderer(int width, int height, ESCREEN_ROTATION rotation = ESCREEN_ROTATION_0,
                            ERENDER_SYSTEM renderSystem = ERENDER_SYSTEM_OPENGL, void* window = nullptr) override;
    bool enableBackgroundProcessing() override;
    void disableBackgroundProcessing() override;
    bool isBackgroundProcessingEnabled() override;
    void render() override;
    void setImage(const ImageStruct& image, bool copy = false, const ImageStruct* secondImage = nullptr) override;
    Vector2di setImage(const Path& file) override;
    Vector2di setImage(const stlcompat::String& file) override;
    stlcompat::Vector<Camera> getCameraList() override;
    bool startCamera(int facing = 0) override;
    bool startCamera(Camera& camera) override;
    void stopCamera() override;
    Camera getCamera() override;
    void pause() override;
    void resume() override;
    void pauseTracking(bool keepTrackingValues = false) override;
    void resumeTracking() override;
    void resizeRenderer(int width, int height) override;
    Vector2di getRenderSize() override;
    ERENDER_SYSTEM getRendererType() override;
    bool setScreenRotation(ESCREEN_ROTATION rotation) override;
    ESCREEN_ROTATION getScreenRotation() override;
    void requestCameraImage(const Path& file, int width = 0, int height = 0) override;
    void requestCameraImage(const stlcompat::String& file, int width = 0, int height = 0) override;
    void requestCameraImage() override;
    void requestScreenshot(const Path& file, int frameBuffer = 0, int renderBuffer = 0) override;
    void requestScreenshot(const stlcompat::String& file, int frameBuffer = 0, int renderBuffer = 0) override;
    void requestScreenshot(int frameBuffer = 0, int renderBuffer = 0) override;
    void setRendererFrameBuffers(int frameBuffer, int renderBuffer, bool flag) override;
    void setAdvancedRenderingFeatures(bool enable) override;
    bool autoEnableAdvancedRenderingFeatures() override;
    bool isAdvancedRenderingSupported() override;
    void setDepthOfFieldParameters(float focalDistance = 0.1f, float focalRange = 0.6f,
                                   float blurAmount = 0.2f) override;
    void setMotionBlurIntensity(float intensity) override;
    void setConstantBlur(bool enable) override;
    void setConstantBlurIntensity(float intensity) override;
    int getRenderingDuration() override;
    int getTrackingDuration() override;
    float getRenderingFrameRate() override;
    float getTrackingFrameRate() override;
    float getCameraFrameRate() override;
    stlcompat::Vector<TrackingValues> getTrackingValues(bool applyScreenRotation = false) override;
    TrackingValues getTrackingValues(int coordinateSystemID, bool applyScreenRotation = false) override;
    void getTrackingValues(int coordinateSystemID, float* matrix, bool preMultiply = true,
                           bool rightHanded = false) override;
    void setTrackingEventCallbackReceivesAllChanges(bool receiveAll) override;
    bool getCosRelation(int baseCoordinateSystemID, int relativeCoordinateSystemID, TrackingValues& relation) override;
    void setCosOffset(int coordinateSystemID, const TrackingValues& offset) override;
    TrackingValues getCosOffset(int coordinateSystemID) override;
    TrackingValues invertPose(const TrackingValues& pose) override;
    bool getProjectionMatrix(float* matrix, bool rightHanded, int cameraType = ECT_TRACKING) override;
    int getNumberOfValidCoordinateSystems() override;
    int getNumberOfDefinedCoordinateSystems() override;
    bool isSeeThrough() override;
    void setSeeThrough(bool seeThrough) override;
    void setSeeThroughColor(int red, int green, int blue, int alpha) override;
    void setHandEyeCalibration(const Vector3d& translation, const Rotation& rotation, int cameraType) override;
    bool setHandEyeCalibrationByDevice() override;
    bool setHandEyeCalibrationFromFile(const Path& file) override;
    void getHandEyeCalibration(Vector3d& translation, Rotation& rotation, int cameraType) override;
    bool isStereoRenderingEnabled() override;
    void setStereoRendering(bool enable) override;
    void setStereoRenderingMask(int mask) override;
    void setFreezeTracking(bool freeze) override;
    bool getFreezeTracking() override;
    stlcompat::String getSensorType() override;
    void setRendererClippingPlaneLimits(float nearLimit, float farLimit) override;
    IGeometry* createGeometry(const Path& modelFile) override;
    IGeometry* createGeometry(const stlcompat::String& modelFile) override;
    IGeometry* createGeometryFromImage(const stlcompat::String& name, const ImageStruct& image,
                                       bool asBillboard = false, bool scaleToHundred = true) override;
    IGeometry* createGeometryFromImage(const Path& imageFile, bool asBillboard = false,
                                       bool scaleToHundred = true) override;
    IGeometry* createGeometryFromImage(const stlcompat::String& imageFile, bool asBillboard = false,
                                       bool scaleToHundred = true) override;
    IGeometry* createGeometryFromMovie(const Path& movieFile, bool transparentMovie = false,
                                       bool asBillboard = false) override;
    IGeometry* createGeometryFromMovie(const stlcompat::String& movieFile, bool transparentMovie = false,
                                       bool asBillboard = false) override;
    ILight* createLight() override;
    Vector3d getAmbientLight() override;
    void removeLight(ILight* light) override;
    void setAmbientLight(const Vector3d& color) override;
    bool unloadGeometry(IGeometry* geometry) override;
    stlcompat::Vector<IGeometry*> getLoadedGeometries() override;
    stlcompat::Vector<GeometryHit> getAllGeometriesFromViewportCoordinates(
        int x, int y, bool useTriangleTest = false, unsigned int maxNumberOfHits = 0,
        const stlcompat::Vector<IGeometry*>* geometries = nullptr) override;
    IGeometry* getGeometryFromViewportCoordinates(int x, int y, bool useTriangleTest = false) override;
    Vector2d getViewportCoordinatesFrom3DPosition(int coordinateSystemID, const Vector3d& point,
                                                  bool flag = false) override;
    Vector2d getCameraImageCoordinatesFrom3DPosition(int coordinateSystemID, const Vector3d& point) override;
    Vector3d get3DPositionFromViewportCoordinates(int coordinateSystemID, const Vector2d& point,
                                                  const Vector3d& planePoint = Vector3d(0, 0, 0),
                                                  const Vector3d& planeNormal = Vector3d(0, 0, 1)) override;
    void setLLAObjectRenderingLimits(int nearLimit, int farLimit) override;
    Vector2di getLLAObjectRenderingLimits() override;
    IAnnotatedGeometriesGroup* createAnnotatedGeometriesGroup() override;
    bool loadShaderMaterials(const Path& file) override;
    bool loadShaderMaterials(const stlcompat::String& text, bool readFromFile = true) override;
    IRadar* createRadar(float size = 100) override;
    void registerVisualSearchCallback(IVisualSearchCallback* receiver) override;
    void requestVisualSearch(const stlcompat::String& databaseID, bool returnFullTrackingConfig,
                             const stlcompat::String& serverURL) override;
    int getVisualSearchState() override;
    void registerCallback(ITrelvoSDKCallback* receiver) override;
    ITrelvoSDKCallback* getRegisteredCallback() override;
    bool loadEnvironmentMap(const Path& path, int format = 0) override;
    bool loadEnvironmentMap(const stlcompat::String& path, int format = 0) override;
    void pauseAllMovieTextures() override;
    void registerSensorsComponent(ISensorsComponent* sensors) override;
    ISensorsComponent* getRegisteredSensorsComponent() override;
    void pauseSensors() override;
    void resumeSensors() override;
    int getRunningSensors() override;
    stlcompat::String sensorCommand(const stlcompat::String& command,
                                    const stlcompat::String& parameter = "") override;
    stlcompat::String getCoordinateSystemName(int coordinateSystemID) override;
    int getCoordinateSystemID(const stlcompat::String& name) override;

    // ITrelvoSDKPrivate
    bool waitForTrackingResults(unsigned int timeoutMs) override;
    int getTrackingSensorType() override;
    bool resetCameraParameters() override;
    tracking::TrackingManager* getTrackingManager() override;
    SensorValues getLastSensorValues() override;
    bool isTrackingConfigurationLoaded() override;
    void requestVisualSearchWithChannel(const std::string& databaseID, bool returnFullTrackingConfig,
                                        const std::string& serverURL, int channelID) override
    {
        startVisualSearch(stlcompat::String(databaseID), returnFullTrackingConfig, stlcompat::String(serverURL),
                          channelID);
    }
    std::map<int32_t, TrackingValues> getCurrentTrackingValues() override;
    bool isReady() override;
    IGeometry* loadGeometry(const Path& file, int kind, bool isMovie, bool transparentMovie) override;
    IGeometry* createGeometryFromImageStruct(const stlcompat::String& name, const ImageStruct& image,
                                             int kind) override;
    bool registerArchive(const Path& archive) override;
    void lockRenderer() override;
    void unlockRenderer() override;
    IRenderer* getRenderer() override;
    Vector4d projectToClipSpace(int coordinateSystemID, const Vector3d& point) override;
    void addVisualizationLines(const char* name, const std::vector<VisualizationLines::Line>& lines) override;
    void addVisualizationLine(const char* name, const VisualizationLines::Line& line) override;
    void addVisualizationPoints(const char* name, const std::vector<VisualizationLines::Point>& points) override;
    void addVisualizationPoint(const char* name, const VisualizationLines::Point& point) override;
    void removeVisualizationLines(const char* name) override;
    void removeVisualizationPoints(const char* name) override;
    void setVisualizationLinesStyle(const char* name, int coordinateSystemID, float lineWidth, bool depthTest,
                                    bool depthWrite) override;
    void setVisualizationPointsStyle(const char* name, int coordinateSystemID, bool depthTest,
                                     bool depthWrite) override;

    // vela::scene::IAnimationEndCallBack: a model animation of a node stopped.
    void OnAnimationEnd(vela::scene::IAnimatedMeshSceneNode* node) override;

    // IVisualSearchCallback: the client's answers, kept for the frame loop.
    void onVisualSearchResult(const stlcompat::Vector<VisualSearchResponse>& response, int errorCode) override;
    void onVisualSearchStatusChanged(EVISUAL_SEARCH_STATE state) override;
    // ICustomAnimationCallback, IMovieTextureCallback
    void onCustomAnimationEnd(IGeometry* geometry) override;
    void onMovieTextureEnd(IMovieTexture* movieTexture, IGeometry* geometry) override;

    // Operations of the facade itself.
    virtual void deliverVisualSearchResults();
    // requestVisualSearch with a channel (-1 for none), also for the content side.
    virtual void startVisualSearch(const stlcompat::String& databaseID, bool requestImageResults,
                                   const stlcompat::String& serverURL, int channelID);
    // Coded messages: "ERROR: %03X: %s" / "Warning: %03X: %s" on the log and
    // onError / onWarning on the calling thread.
    virtual void logError(int32_t code, const char* format, ...) __attribute__((format(printf, 3, 4)));
    virtual void logWarning(int32_t code, const char* format, ...) __attribute__((format(printf, 3, 4)));
    virtual bool setTrackingConfigurationInternal(const Path& file, const stlcompat::String& text, bool isFile);
    virtual void startInstantTrackingInternal(const Path& file, const stlcompat::String& text, bool isFile,
                                              const Path& outputFile, bool skipMapping);
    // The member of a mounted archive holding the tracking configuration, or empty.
    std::string findTrackingConfigurationInArchive(const vela::io::IFileList& files);
    // First non-directory member with one of the extensions (case-insensitive).
    static std::string findArchiveMemberByExtension(const vela::io::IFileList& files, const char* ext1,
                                                    const char* ext2, const char* ext3);
    virtual bool setCameraParametersFromText(const stlcompat::String& text, bool isFile, int cameraType);
    ImageStruct* getScreenshotImage() override;
    bool loadShaderMaterialsInternal(const stlcompat::String& text, bool readFromFile) override;
    virtual void onProcessingThreadStarted();
    virtual void onProcessingThreadStopped();
    virtual void onProcessingThreadIteration();

    // Life state (STATE_*).
    int32_t getState() const { return state.load(); }

protected:
    // The body of logError and logWarning: error picks the label and the callback.
    void reportCoded(bool error, int32_t code, const char* format, va_list args) __attribute__((format(printf, 4, 0)));

    class ProcessingThread : public common::Thread {
    public:
        explicit ProcessingThread(TrelvoSDKBase* owner);
        ~ProcessingThread() override;

    protected:
        void run() override;

    private:
        TrelvoSDKBase* owner;
    };

    // One tracking step on the calling thread.
    void processNextQueuedFrame(bool* stopped = nullptr);
    // The part of a tracking step after the wait and the hold checks.
    void trackOneQueuedFrame(bool* stopped);
    void discardQueuedFrames();
    void stopProcessingThread();
    // Starts the thread and returns once it runs; false when it cannot start.
    bool startProcessingThread();
    // The capture factory; platform layers may serve other components.
    virtual capture::IImageCaptureComponent* createCaptureComponent(bool dummy, int cameraIndex);
    // The renderer factory of initializeRenderer; platform layers may serve
    // other renderers.
    virtual IRenderer* createRendererFor(int width, int height, ESCREEN_ROTATION rotation, unsigned int renderSystem,
                                         void* window);
    typedef std::shared_ptr<capture::IImageCaptureComponent> CaptureComponentRef;
    // Takes ownership of a component from the factory (null stays null).
    static CaptureComponentRef adoptCaptureComponent(capture::IImageCaptureComponent* component);
    // Gives queued frames back, stops the installed component and installs
    // the new one; the caller holds trackingMutex. Answers the old component,
    // which the caller hands to retireCaptureComponent once it has released
    // trackingMutex.
    [[nodiscard]] CaptureComponentRef setCaptureComponent(capture::IImageCaptureComponent* component);
    // Waits until no other thread reads a frame of the old component, then
    // lets it go (the last holder releases and deletes it).
    void retireCaptureComponent(CaptureComponentRef old);
    // The installed component for a thread that reads its frames outside
    // captureMutex; the caller holds captureMutex or frameQueueMutex.
    CaptureComponentRef takeCaptureComponentForReading();
    // Called by that thread once it no longer reads them.
    void doneReadingCaptureFrames(CaptureComponentRef& source);
    void applyCaptureHints();
    // The camera model for the camera-type bits; false when no bit applied.
    bool applyCameraModel(const MobileCamera& camera, int cameraType);
    // Reads a hand-eye calibration file, applies both stereo eyes and gives
    // the device it names ("untitled device" when none); false, with an
    // error line, for an unreadable file or invalid content.
    bool loadHandEyeCalibrationFile(const Path& file, std::string& device);
    bool readCamera(int cameraType, MobileCamera& camera);
    void serveCameraImageRequest(ImageStruct& image);
    void serveScreenshotRequest();
    void dispatchTrackingEvents(const std::map<int32_t, TrackingValues>& values);
    void instantTrackingFollowUp(Frame* frame);
    void clearTrackingResults();
    bool rendererRefusesContent(bool customToo);
    // The new annotated-geometries group bound to this SDK, or null where
    // the renderer brings none.
    virtual IAnnotatedGeometriesGroup* makeAnnotatedGeometriesGroup();
    // Frame-loop steps for location-anchored geometries and the radar; the
    // caller holds rendererMutex.
    void updateAnchoredContent(bool frameTaken, bool locationRuns);
    // Notes where the device stands in each location coordinate system of
    // the tracking values the renderer was given.
    void noteLocationSystems(const std::map<int32_t, TrackingValues>& values);
    // Gives a geometry made from a file the facade's engine callbacks.
    void registerGeometryCallbacks(IGeometry* geometry);
    // Sizes an image geometry by its first texture and names its node.
    void sizeImageGeometry(IGeometry* geometry, bool scaleToHundred, const char* nodeName);
    // A model member of a ZIP package, its custom animations and the
    // archive's removal; the caller holds rendererMutex.
    IGeometry* loadGeometryFromArchive(const Path& archive);
    void registerFrame(vela::video::CFPSCounter& counter);
    float readFrameRate(vela::video::CFPSCounter& counter);

    // Members in declaration order.
    bool newTrackingResults;
    tracking::TrackingManager* trackingManager;
    // Written under captureMutex and frameQueueMutex together, so either
    // lock is enough to read it. A thread that reads a frame outside
    // captureMutex keeps a reference, so a component replaced from another
    // thread lives until that frame has been handed back.
    CaptureComponentRef captureComponent;
    Camera currentCamera;
    // Frames of the installed component only.
    std::deque<Frame*> frameQueue;
    // The frame the frame loop shows, from taking it to handing it back
    // (guarded by captureMutex): its rendering side is not given back for it.
    Frame* renderingFrame = nullptr;
    common::Mutex frameQueueMutex;
    std::deque<std::map<int32_t, TrackingValues>> resultQueue;
    common::Mutex resultQueueMutex;
    std::map<int32_t, TrackingValues> currentTrackingValues;
    SensorValues lastSensorValues;
    bool trackingEventsReceiveAllChanges;
    common::Mutex captureMutex;
    common::Mutex trackingMutex;
    std::atomic<bool> backgroundProcessingEnabled;
    std::atomic<bool> stopRequested;
    std::atomic<bool> drawAfterTracking;
    common::Event queueDrainedEvent;
    common::Event frameAvailableEvent;
    IRenderer* renderer;
    common::Mutex rendererMutex;
    std::atomic<bool> configurationLoaded;
    bool stereoRendering;
    std::atomic<bool> cameraImageRequested;
    std::atomic<bool> visualSearchRequested;
    bool screenshotRequested;
    int32_t frameBuffers[2];
    bool frameBuffersFlag;
    Path screenshotPath;
    Path cameraImagePath;
    int32_t llaRenderingLimits[2];
    // Coordinate-system id to the device's position in its frame, for the
    // systems of location sensors (rendering thread only).
    std::map<int32_t, Vector3d> deviceInLocationSystems;
    ESCREEN_ROTATION screenRotation;
    ESCREEN_ROTATION screenRotationAtFreeze;
    bool seeThrough;
    std::atomic<bool> trackingFrozen;
    vela::video::CFPSCounter renderingFrameRate;
    vela::video::CFPSCounter cameraFrameRate;
    vela::video::CFPSCounter trackingFrameRate;
    std::atomic<uint32_t> renderStartTime;
    std::atomic<uint32_t> trackingStartTime;
    std::atomic<int32_t> renderingDuration;
    std::atomic<int32_t> trackingDuration;
    IPlatformObject* rendererHook;
    IPlatformObject* platformObject;
    std::atomic<ITrelvoSDKCallback*> callback;
    IVisualSearchCallback* visualSearchCallback;
    ISensorsComponent* sensorsComponent;
    VisualSearchClient* visualSearchClient;
    int32_t runningSensors;
    std::atomic<bool> instantTrackingPending;
    std::atomic<bool> paused;
    std::atomic<bool> trackingPaused;
    std::atomic<int32_t> state;
    stlcompat::Vector<VisualSearchResponse> pendingVisualSearchResponses;
    int32_t pendingVisualSearchError;
    int32_t pendingVisualSearchState;
    ProcessingThread* processingThread;

    // A result is pending (its error code may itself be -1).
    bool pendingVisualSearchResult;
    // Guards the pending visual-search members (client thread and frame loop).
    common::Mutex visualSearchMutex;
    // Guards the sensors component pointer and runningSensors.
    common::Mutex sensorsMutex;
    // Guards the renderer pointer against its replacement while the
    // processing thread hands over visualisation; taken last, briefly.
    common::Mutex rendererSwapMutex;
    // The frame-rate counters are written by two threads.
    common::Mutex frameRateMutex;
    // Signalled when a thread lets go of a capture component's frame.
    std::mutex frameReadersMutex;
    std::condition_variable frameReadersDone;
    // Created by the first createAnnotatedGeometriesGroup, owned.
    IAnnotatedGeometriesGroup* annotatedGeometriesGroup = nullptr;
    // A billboard group, when one is held (owned); unloading takes geometries out of it.
    BillboardGroup* billboardGroup = nullptr;
};

}  // namespace trelvo

#endif
