#ifndef TRELVO_ITRELVOSDK_H
#define TRELVO_ITRELVOSDK_H

#include <trelvo/Config.h>
#include <trelvo/Path.h>
#include <trelvo/Rotation.h>
#include <trelvo/STLCompat.h>
#include <trelvo/TrelvoTypes.h>
#include <trelvo/Vectors.h>

namespace trelvo {

enum ELOG_LEVEL {
    ELL_INFO = 0,
    ELL_WARNING = 1
};

// 0: no drawing (null renderer); 1 and 3: the engine renderer on a window;
// 2: the engine renderer in the OpenGL context current on the calling thread.
enum ERENDER_SYSTEM {
    ERENDER_SYSTEM_NULL = 0,
    ERENDER_SYSTEM_OPENGL_WINDOW = 1,
    ERENDER_SYSTEM_OPENGL_EXTERNAL = 2,
    ERENDER_SYSTEM_OPENGL = 3
};

class IAnnotatedGeometriesGroup;
class IGeometry;
class ILight;
class IRadar;
class ISensorsComponent;
class ITrelvoSDKCallback;
class IVisualSearchCallback;

// Threads: call the operations on the application's rendering thread (the one
// that calls render), except setImage (all forms), startCamera, stopCamera,
// getCamera and getCameraList, which a capture thread may also call while
// render runs. Callbacks arrive on the rendering thread; onError and onWarning
// on whichever thread logs.
class TRELVO_API ITrelvoSDK {
public:
    virtual ~ITrelvoSDK();

    // The virtual-function order below is part of the ABI.

    virtual bool setTrackingConfiguration(const Path& file) = 0;
    // With readFromFile false the text is XML, a keyword or empty (unload).
    virtual bool setTrackingConfiguration(const stlcompat::String& text, bool readFromFile = true) = 0;
    virtual void startInstantTrackingOld(const stlcompat::String& configuration, const stlcompat::String& outputFile,
                                         bool flag = false) = 0;
    virtual void startInstantTracking(const Path& configuration, const Path& outputFile = Path(), bool flag = false) = 0;
    virtual void startInstantTracking(const stlcompat::String& configuration, const Path& outputFile = Path(),
                                      bool flag = false) = 0;

    virtual void setCameraParameters(const Vector2di& resolution, const Vector2d& focalLength,
                                     const Vector2d& principalPoint, const Vector4d& distortion,
                                     int cameraType = ECT_ALL) = 0;
    virtual bool setCameraParameters(const Path& calibrationFile, int cameraType = ECT_ALL) = 0;
    // A file path when a calibration loads from it, else calibration XML.
    virtual bool setCameraParameters(const stlcompat::String& fileOrXml, int cameraType = ECT_ALL) = 0;
    virtual stlcompat::String getCameraParameters(int cameraType = ECT_TRACKING) = 0;
    virtual void getCameraParameters(Vector2di* resolution, Vector2d* focalLength, Vector2d* principalPoint,
                                     Vector4d* distortion, int cameraType = ECT_TRACKING,
                                     bool asCalibrated = false) = 0;

    virtual void initializeRenderer(int width, int height, ESCREEN_ROTATION rotation = ESCREEN_ROTATION_0,
                                    ERENDER_SYSTEM renderSystem = ERENDER_SYSTEM_OPENGL, void* window = nullptr) = 0;

    virtual bool enableBackgroundProcessing() = 0;
    virtual void disableBackgroundProcessing() = 0;
    virtual bool isBackgroundProcessingEnabled() = 0;

    // One step of the frame loop; call once per frame on the rendering thread.
    virtual void render() = 0;

    // With copy false the image's pixels are used in place: keep them unchanged
    // until the next setImage, startCamera or stopCamera has returned.
    virtual void setImage(const ImageStruct& image, bool copy = false, const ImageStruct* secondImage = nullptr) = 0;
    // An image file or a recorded sequence's .config file; (0, 0) on failure.
    virtual Vector2di setImage(const Path& file) = 0;
    virtual Vector2di setImage(const stlcompat::String& file) = 0;

    virtual stlcompat::Vector<Camera> getCameraList() = 0;
    virtual bool startCamera(int facing = 0) = 0;
    virtual bool startCamera(Camera& camera) = 0;
    virtual void stopCamera() = 0;
    virtual Camera getCamera() = 0;

    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual void pauseTracking(bool keepTrackingValues = false) = 0;
    virtual void resumeTracking() = 0;

    virtual void resizeRenderer(int width, int height) = 0;
    virtual Vector2di getRenderSize() = 0;
    virtual ERENDER_SYSTEM getRendererType() = 0;
    virtual bool setScreenRotation(ESCREEN_ROTATION rotation) = 0;
    virtual ESCREEN_ROTATION getScreenRotation() = 0;

    virtual void requestCameraImage(const Path& file, int width = 0, int height = 0) = 0;
    virtual void requestCameraImage(const stlcompat::String& file, int width = 0, int height = 0) = 0;
    // The next camera image through onNewCameraFrame.
    virtual void requestCameraImage() = 0;
    virtual void requestScreenshot(const Path& file, int frameBuffer = 0, int renderBuffer = 0) = 0;
    virtual void requestScreenshot(const stlcompat::String& file, int frameBuffer = 0, int renderBuffer = 0) = 0;
    // The next screenshot through onScreenshotImage.
    virtual void requestScreenshot(int frameBuffer = 0, int renderBuffer = 0) = 0;
    virtual void setRendererFrameBuffers(int frameBuffer, int renderBuffer, bool flag) = 0;

    virtual void setAdvancedRenderingFeatures(bool enable) = 0;
    virtual bool autoEnableAdvancedRenderingFeatures() = 0;
    virtual bool isAdvancedRenderingSupported() = 0;
    virtual void setDepthOfFieldParameters(float focalDistance = 0.1f, float focalRange = 0.6f,
                                           float blurAmount = 0.2f) = 0;
    virtual void setMotionBlurIntensity(float intensity) = 0;
    virtual void setConstantBlur(bool enable) = 0;
    virtual void setConstantBlurIntensity(float intensity) = 0;

    virtual int getRenderingDuration() = 0;
    virtual int getTrackingDuration() = 0;
    virtual float getRenderingFrameRate() = 0;
    virtual float getTrackingFrameRate() = 0;
    virtual float getCameraFrameRate() = 0;

    virtual stlcompat::Vector<TrackingValues> getTrackingValues(bool applyScreenRotation = false) = 0;
    virtual TrackingValues getTrackingValues(int coordinateSystemID, bool applyScreenRotation = false) = 0;
    virtual void getTrackingValues(int coordinateSystemID, float* matrix, bool preMultiply = true,
                                   bool rightHanded = false) = 0;
    virtual void setTrackingEventCallbackReceivesAllChanges(bool receiveAll) = 0;
    virtual bool getCosRelation(int baseCoordinateSystemID, int relativeCoordinateSystemID,
                                TrackingValues& relation) = 0;
    virtual void setCosOffset(int coordinateSystemID, const TrackingValues& offset) = 0;
    virtual TrackingValues getCosOffset(int coordinateSystemID) = 0;
    virtual TrackingValues invertPose(const TrackingValues& pose) = 0;
    virtual bool getProjectionMatrix(float* matrix, bool rightHanded, int cameraType = ECT_TRACKING) = 0;
    virtual int getNumberOfValidCoordinateSystems() = 0;
    virtual int getNumberOfDefinedCoordinateSystems() = 0;

    virtual bool isSeeThrough() = 0;
    virtual void setSeeThrough(bool seeThrough) = 0;
    virtual void setSeeThroughColor(int red, int green, int blue, int alpha) = 0;

    virtual void setHandEyeCalibration(const Vector3d& translation, const Rotation& rotation, int cameraType) = 0;
    virtual bool setHandEyeCalibrationByDevice() = 0;
    virtual bool setHandEyeCalibrationFromFile(const Path& file) = 0;
    virtual void getHandEyeCalibration(Vector3d& translation, Rotation& rotation, int cameraType) = 0;

    virtual bool isStereoRenderingEnabled() = 0;
    virtual void setStereoRendering(bool enable) = 0;
    virtual void setStereoRenderingMask(int mask) = 0;

    virtual void setFreezeTracking(bool freeze) = 0;
    virtual bool getFreezeTracking() = 0;
    virtual stlcompat::String getSensorType() = 0;
    virtual void setRendererClippingPlaneLimits(float nearLimit, float farLimit) = 0;

    virtual IGeometry* createGeometry(const Path& modelFile) = 0;
    virtual IGeometry* createGeometry(const stlcompat::String& modelFile) = 0;
    virtual IGeometry* createGeometryFromImage(const stlcompat::String& name, const ImageStruct& image,
                                               bool asBillboard = false, bool scaleToHundred = true) = 0;
    virtual IGeometry* createGeometryFromImage(const Path& imageFile, bool asBillboard = false,
                                               bool scaleToHundred = true) = 0;
    virtual IGeometry* createGeometryFromImage(const stlcompat::String& imageFile, bool asBillboard = false,
                                               bool scaleToHundred = true) = 0;
    virtual IGeometry* createGeometryFromMovie(const Path& movieFile, bool transparentMovie = false,
                                               bool asBillboard = false) = 0;
    virtual IGeometry* createGeometryFromMovie(const stlcompat::String& movieFile, bool transparentMovie = false,
                                               bool asBillboard = false) = 0;

    virtual ILight* createLight() = 0;
    virtual Vector3d getAmbientLight() = 0;
    virtual void removeLight(ILight* light) = 0;
    virtual void setAmbientLight(const Vector3d& color) = 0;

    virtual bool unloadGeometry(IGeometry* geometry) = 0;
    virtual stlcompat::Vector<IGeometry*> getLoadedGeometries() = 0;
    virtual stlcompat::Vector<GeometryHit> getAllGeometriesFromViewportCoordinates(
        int x, int y, bool useTriangleTest = false, unsigned int maxNumberOfHits = 0,
        const stlcompat::Vector<IGeometry*>* geometries = nullptr) = 0;
    virtual IGeometry* getGeometryFromViewportCoordinates(int x, int y, bool useTriangleTest = false) = 0;
    virtual Vector2d getViewportCoordinatesFrom3DPosition(int coordinateSystemID, const Vector3d& point,
                                                          bool flag = false) = 0;
    virtual Vector2d getCameraImageCoordinatesFrom3DPosition(int coordinateSystemID, const Vector3d& point) = 0;
    virtual Vector3d get3DPositionFromViewportCoordinates(int coordinateSystemID, const Vector2d& point,
                                                          const Vector3d& planePoint = Vector3d(0, 0, 0),
                                                          const Vector3d& planeNormal = Vector3d(0, 0, 1)) = 0;
    virtual void setLLAObjectRenderingLimits(int nearLimit, int farLimit) = 0;
    virtual Vector2di getLLAObjectRenderingLimits() = 0;
    virtual IAnnotatedGeometriesGroup* createAnnotatedGeometriesGroup() = 0;
    virtual bool loadShaderMaterials(const Path& file) = 0;
    virtual bool loadShaderMaterials(const stlcompat::String& text, bool readFromFile = true) = 0;
    virtual IRadar* createRadar(float size = 100) = 0;

    virtual void registerVisualSearchCallback(IVisualSearchCallback* callback) = 0;
    virtual void requestVisualSearch(const stlcompat::String& databaseID, bool returnFullTrackingConfig,
                                     const stlcompat::String& serverURL) = 0;
    virtual int getVisualSearchState() = 0;
    // Not owned; null removes it.
    virtual void registerCallback(ITrelvoSDKCallback* callback) = 0;
    virtual ITrelvoSDKCallback* getRegisteredCallback() = 0;

    virtual bool loadEnvironmentMap(const Path& path, int format = 0) = 0;
    virtual bool loadEnvironmentMap(const stlcompat::String& path, int format = 0) = 0;
    virtual void pauseAllMovieTextures() = 0;

    virtual void registerSensorsComponent(ISensorsComponent* sensors) = 0;
    virtual ISensorsComponent* getRegisteredSensorsComponent() = 0;
    virtual void pauseSensors() = 0;
    virtual void resumeSensors() = 0;
    virtual int getRunningSensors() = 0;

    virtual stlcompat::String sensorCommand(const stlcompat::String& command,
                                            const stlcompat::String& parameter = "") = 0;
    virtual stlcompat::String getCoordinateSystemName(int coordinateSystemID) = 0;
    virtual int getCoordinateSystemID(const stlcompat::String& name) = 0;

    // Sets the process-wide log level; any value is stored as given
    // (0 prints everything, 1 errors and warnings, 2 or more nothing).
    static void setLogLevel(ELOG_LEVEL level);

    // The library's version text.
    static stlcompat::String getVersion();

    // Releases the library-wide state kept between SDK objects: the shared
    // file system of the archive readers, protobuf's global state (once per
    // process; messages cannot be used after it) and OpenSSL's tables. Must not
    // run while another thread uses the library.
    static void shutdownLibrary();
};

}  // namespace trelvo

#endif
