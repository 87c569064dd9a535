#ifndef TRELVO_ITRELVOSDK_H
#define TRELVO_ITRELVOSDK_H

#include <trelvo/Config.h>
#include <trelvo/IAnnotatedGeometriesGroup.h>
#include <trelvo/IGeometry.h>
#include <trelvo/ILight.h>
#include <trelvo/IRadar.h>
#include <trelvo/ISensorsComponent.h>
#include <trelvo/ITrelvoSDKCallback.h>
#include <trelvo/IVisualSearchCallback.h>
#include <trelvo/Path.h>
#include <trelvo/Rotation.h>
#include <trelvo/STLCompat.h>
#include <trelvo/TrelvoTypes.h>
#include <trelvo/Vectors.h>

/// \file
/// The SDK's main interface. Lengths are millimetres and poses are given in the
/// camera frame described in docs/conventions.md (right-handed, the camera
/// looks along -z, x right and y up in the image). Operations never throw;
/// failures are results (false, null, empty, 0) plus log lines and
/// ITrelvoSDKCallback::onError / onWarning. Threads: see ITrelvoSDK.

namespace trelvo {

/// Log levels for ITrelvoSDK::setLogLevel.
enum ELOG_LEVEL {
    ELL_INFO = 0,
    ELL_WARNING = 1
};

/// Render systems of initializeRenderer. 0: no drawing (null renderer); 1 and
/// 3: the engine renderer on a window (the caller's X11 window, else one of its
/// own, else a hidden pbuffer); 2: the engine renderer in the OpenGL context
/// current on the calling thread.
enum ERENDER_SYSTEM {
    ERENDER_SYSTEM_NULL = 0,
    ERENDER_SYSTEM_OPENGL_WINDOW = 1,
    ERENDER_SYSTEM_OPENGL_EXTERNAL = 2,
    ERENDER_SYSTEM_OPENGL = 3
};

/// The SDK object. Made by CreateTrelvoSDKWin32 (ITrelvoSDKWin32.h) and owned
/// by the caller, who deletes it through this interface. It owns its capture
/// component, tracking, renderer and threads, and every geometry, light, radar
/// and annotation group it creates.
///
/// Threads: call the operations on the application's rendering thread (the
/// one that calls render), except setImage (all forms), startCamera,
/// stopCamera, getCamera and getCameraList, which a capture thread may also
/// call while render runs. Callbacks arrive on the rendering thread; onError
/// and onWarning on whichever thread logs.
class TRELVO_API ITrelvoSDK {
public:
    /// Stops the processing thread and the device sensors, releases the
    /// renderer (with every geometry) and the capture component.
    virtual ~ITrelvoSDK();

    // The virtual-function order below is part of the ABI.

    /// Loads a tracking configuration from an XML file, a ZIP package or a
    /// .3dmap archive (docs/configuration.md); a path that starts with three
    /// capitals and is a keyword ("MARKER ID=3 SIZE=60") loads that keyword.
    /// False (with error 0x300) when it cannot be loaded; no configuration is
    /// loaded then.
    virtual bool setTrackingConfiguration(const Path& file) = 0;
    /// As above; with readFromFile false the text itself is the configuration:
    /// XML, a keyword, or empty (unloads the configuration, answers true).
    virtual bool setTrackingConfiguration(const stlcompat::String& text, bool readFromFile = true) = 0;
    /// Older form of startInstantTracking with the output file as text.
    virtual void startInstantTrackingOld(const stlcompat::String& configuration, const stlcompat::String& outputFile,
                                         bool flag = false) = 0;
    /// Starts an instant-tracking configuration (file); outputFile names the
    /// tracking configuration to write (empty: TrackingConfig_Instant.xml in
    /// the private temp folder), flag skips the mapping step. The result
    /// arrives through ITrelvoSDKCallback::onInstantTrackingEvent: for the
    /// INSTANT_2D keywords once the next frame became the target, with the
    /// written configuration, which the SDK then tracks; for INSTANT_3D (the
    /// SLAM sensor) at once, and the SLAM sensor keeps running and starts its
    /// map from a sideways camera move (docs/slam.md). A configuration that
    /// does not load, or of another sensor, reports failure.
    virtual void startInstantTracking(const Path& configuration, const Path& outputFile = Path(), bool flag = false) = 0;
    /// As above with the configuration as XML text or keyword.
    virtual void startInstantTracking(const stlcompat::String& configuration, const Path& outputFile = Path(),
                                      bool flag = false) = 0;

    /// Sets the intrinsics of the cameras selected by cameraType (ECAMERA_TYPE
    /// bits; ECT_ALL by default): resolution of the calibration in pixels,
    /// focal length and principal point in pixels, distortion (k1, k2, p1, p2).
    /// The cameras are rescaled for frames of another resolution.
    virtual void setCameraParameters(const Vector2di& resolution, const Vector2d& focalLength,
                                     const Vector2d& principalPoint, const Vector4d& distortion,
                                     int cameraType = ECT_ALL) = 0;
    /// Loads a camera calibration file (the XML of docs/conventions.md) into the
    /// selected cameras; false (with an error line) when it cannot be read.
    virtual bool setCameraParameters(const Path& calibrationFile, int cameraType = ECT_ALL) = 0;
    /// As above; the text is a file path when a calibration loads from it,
    /// else calibration XML.
    virtual bool setCameraParameters(const stlcompat::String& fileOrXml, int cameraType = ECT_ALL) = 0;
    /// The camera of one type (ECT_TRACKING by default: the camera tracking
    /// uses, the default camera included) as calibration XML at the resolution
    /// it works at; "" for an invalid type.
    virtual stlcompat::String getCameraParameters(int cameraType = ECT_TRACKING) = 0;
    /// Writes the camera of one type to the non-null outputs: resolution
    /// (pixels), focal length and principal point (pixels, focal lengths
    /// positive), distortion (k1, k2, p1, p2). With asCalibrated false the
    /// values in use at the resolution of the last tracked frame, with true the
    /// calibration as it was given.
    virtual void getCameraParameters(Vector2di* resolution, Vector2d* focalLength, Vector2d* principalPoint,
                                     Vector4d* distortion, int cameraType = ECT_TRACKING,
                                     bool asCalibrated = false) = 0;

    /// Replaces the renderer by one of renderSystem with a viewport of width x
    /// height pixels and the screen rotation, carrying the cameras, clipping
    /// planes and see-through settings over. window: an X11 Window (render
    /// systems 1 and 3) or null; not owned. An unknown render system logs an
    /// error and keeps a null renderer.
    virtual void initializeRenderer(int width, int height, ESCREEN_ROTATION rotation = ESCREEN_ROTATION_0,
                                    ERENDER_SYSTEM renderSystem = ERENDER_SYSTEM_OPENGL, void* window = nullptr) = 0;

    /// Starts the processing thread, which tracks frames while render() draws;
    /// true when it runs. Needed by sensors that use OpenGL themselves.
    virtual bool enableBackgroundProcessing() = 0;
    /// Stops and joins the processing thread; frames are then tracked inside render().
    virtual void disableBackgroundProcessing() = 0;
    /// Whether the processing thread is on.
    virtual bool isBackgroundProcessingEnabled() = 0;

    /// One step of the frame loop: takes the next camera frame, tracks it
    /// (or hands it to the processing thread), applies the tracking results,
    /// calls the callbacks and draws. Call it once per frame on the rendering
    /// thread.
    virtual void render() = 0;

    /// Serves this image as the camera image from now on (replacing the camera
    /// or file source). With copy true the SDK copies the pixels at once (RGB8,
    /// BGR8, RGBA8, BGRA8, GRAY8 rows are packed, YV12/NV21/NV12 copied whole).
    /// With copy false it keeps using the caller's buffer: the buffer must stay
    /// valid and unchanged until the next setImage, startCamera or stopCamera
    /// has returned, or until the SDK is deleted. secondImage: an optional
    /// depth image of the same scene, copied or kept alike; not owned. May be
    /// called from a capture thread while render runs.
    virtual void setImage(const ImageStruct& image, bool copy = false, const ImageStruct* secondImage = nullptr) = 0;
    /// Serves an image file (JPEG, PNG, BMP, PPM, PGM) or a recorded sequence
    /// (its .config file) as the camera image; the image size, or (0, 0) with
    /// error 0x101 (missing file) or 0x105 on failure.
    virtual Vector2di setImage(const Path& file) = 0;
    /// As above with the file name as text (file-system encoding).
    virtual Vector2di setImage(const stlcompat::String& file) = 0;

    /// The cameras of the system (V4L2 devices, then OpenNI2 devices from
    /// index 5000); empty without any.
    virtual stlcompat::Vector<Camera> getCameraList() = 0;
    /// Starts the first listed camera with this facing (Camera::FACE_*; 0: the
    /// first camera). False when none could be started.
    virtual bool startCamera(int facing = 0) = 0;
    /// Starts the described camera (index, resolution, frame rate, flip);
    /// camera is updated to what the device delivers. False on failure.
    virtual bool startCamera(Camera& camera) = 0;
    /// Stops the camera or image source; no new frames come.
    virtual void stopCamera() = 0;
    /// The camera last started (the default Camera, index -1, otherwise).
    virtual Camera getCamera() = 0;

    /// Pauses capture, device sensors, movie textures and background
    /// processing; render() does nothing until resume().
    virtual void pause() = 0;
    /// Undoes pause().
    virtual void resume() = 0;
    /// Stops tracking results from being applied; with keepTrackingValues
    /// false the current values are cleared as well.
    virtual void pauseTracking(bool keepTrackingValues = false) = 0;
    /// Undoes pauseTracking().
    virtual void resumeTracking() = 0;

    /// New viewport size of the renderer, pixels.
    virtual void resizeRenderer(int width, int height) = 0;
    /// The renderer's viewport size, pixels.
    virtual Vector2di getRenderSize() = 0;
    /// The current render system (ERENDER_SYSTEM_NULL for the null renderer).
    virtual ERENDER_SYSTEM getRendererType() = 0;
    /// The rotation of the screen relative to the camera image; poses and the
    /// camera image follow it. True when it changed.
    virtual bool setScreenRotation(ESCREEN_ROTATION rotation) = 0;
    /// The current screen rotation.
    virtual ESCREEN_ROTATION getScreenRotation() = 0;

    /// Saves the next camera image as a JPEG file (an empty path: cameraImage.jpg
    /// in the SDK's private temp folder); width and height other than 0 ask the
    /// capture component for an image of that size. onCameraImageSaved tells
    /// when it is written.
    virtual void requestCameraImage(const Path& file, int width = 0, int height = 0) = 0;
    /// As above with the file name as text.
    virtual void requestCameraImage(const stlcompat::String& file, int width = 0, int height = 0) = 0;
    /// Hands the next camera image to ITrelvoSDKCallback::onNewCameraFrame.
    virtual void requestCameraImage() = 0;
    /// Saves a screenshot of the next drawn frame to file, in the image format
    /// its extension names (.png, .jpg, ...); onScreenshotSaved tells when it
    /// is written. The two ints are handed to the renderer (0: its own buffers).
    virtual void requestScreenshot(const Path& file, int frameBuffer = 0, int renderBuffer = 0) = 0;
    /// As above with the file name as text.
    virtual void requestScreenshot(const stlcompat::String& file, int frameBuffer = 0, int renderBuffer = 0) = 0;
    /// Hands a screenshot of the next drawn frame to onScreenshotImage.
    virtual void requestScreenshot(int frameBuffer = 0, int renderBuffer = 0) = 0;
    /// Stores the application's frame buffer and render buffer for the renderer.
    virtual void setRendererFrameBuffers(int frameBuffer, int renderBuffer, bool flag) = 0;

    /// Switches the advanced rendering features (post effects) on or off.
    virtual void setAdvancedRenderingFeatures(bool enable) = 0;
    /// Switches them on when the renderer supports them; whether it did.
    virtual bool autoEnableAdvancedRenderingFeatures() = 0;
    /// Whether the advanced rendering features are supported (true on this platform).
    virtual bool isAdvancedRenderingSupported() = 0;
    /// Depth of field of the advanced rendering: focal distance, focal range and
    /// blur amount, each a fraction from 0 to 1.
    virtual void setDepthOfFieldParameters(float focalDistance = 0.1f, float focalRange = 0.6f,
                                           float blurAmount = 0.2f) = 0;
    /// Motion blur intensity, 0 (off) to 1.
    virtual void setMotionBlurIntensity(float intensity) = 0;
    /// A constant blur of the whole scene on or off.
    virtual void setConstantBlur(bool enable) = 0;
    /// Intensity of the constant blur, 0 to 1.
    virtual void setConstantBlurIntensity(float intensity) = 0;

    /// Milliseconds the last render step took after taking its frame (applying
    /// the results, callbacks and drawing).
    virtual int getRenderingDuration() = 0;
    /// Milliseconds tracking took for the last tracked frame.
    virtual int getTrackingDuration() = 0;
    /// render() calls per second.
    virtual float getRenderingFrameRate() = 0;
    /// Tracked frames per second.
    virtual float getTrackingFrameRate() = 0;
    /// New camera frames shown per second.
    virtual float getCameraFrameRate() = 0;

    /// The current tracking values of every coordinate system (poses in the
    /// camera frame, millimetres); with applyScreenRotation turned for the
    /// screen rotation. Empty before onSDKReady.
    virtual stlcompat::Vector<TrackingValues> getTrackingValues(bool applyScreenRotation = false) = 0;
    /// The current tracking values of one coordinate system (ids from 1);
    /// default values (ETS_UNKNOWN) for an unknown id and before onSDKReady.
    virtual TrackingValues getTrackingValues(int coordinateSystemID, bool applyScreenRotation = false) = 0;
    /// Writes the pose of one coordinate system as 16 floats in column-major
    /// order into matrix (caller's array of 16). rightHanded true: [R t; 0 1]
    /// in the camera frame; false: mirrored on x, and with preMultiply also
    /// multiplied by diag(-1, 1, -1, 1) from the left (a left-handed matrix for
    /// a camera looking along +z). Writes nothing while the coordinate system
    /// has no pose or before onSDKReady. See docs/conventions.md.
    virtual void getTrackingValues(int coordinateSystemID, float* matrix, bool preMultiply = true,
                                   bool rightHanded = false) = 0;
    /// With true, onTrackingEvent reports every state change, not only lost,
    /// found, initialized, registered and initialization failed.
    virtual void setTrackingEventCallbackReceivesAllChanges(bool receiveAll) = 0;
    /// The pose of one coordinate system in the frame of another (translation
    /// in millimetres) into relation; false, relation untouched, unless both are tracked.
    virtual bool getCosRelation(int baseCoordinateSystemID, int relativeCoordinateSystemID,
                                TrackingValues& relation) = 0;
    /// An offset pose (translation in millimetres, rotation) applied in the
    /// coordinate system's own frame to every pose it reports.
    virtual void setCosOffset(int coordinateSystemID, const TrackingValues& offset) = 0;
    /// The offset set by setCosOffset (identity by default).
    virtual TrackingValues getCosOffset(int coordinateSystemID) = 0;
    /// The inverse pose: rotation R^T, translation -R^T t (the camera in the
    /// target's frame); the other members are copied.
    virtual TrackingValues invertPose(const TrackingValues& pose) = 0;
    /// Writes the OpenGL projection matrix (16 floats, column-major, caller's
    /// array) of the selected camera with the renderer's clipping planes and the
    /// screen rotation; rightHanded as in getTrackingValues. False for an
    /// invalid camera type (the matrix of the default camera is written).
    virtual bool getProjectionMatrix(float* matrix, bool rightHanded, int cameraType = ECT_TRACKING) = 0;
    /// Coordinate systems that have a pose now.
    virtual int getNumberOfValidCoordinateSystems() = 0;
    /// Coordinate systems the configuration defines.
    virtual int getNumberOfDefinedCoordinateSystems() = 0;

    /// Whether see-through mode (no camera image behind the scene) is on.
    virtual bool isSeeThrough() = 0;
    /// See-through mode on or off.
    virtual void setSeeThrough(bool seeThrough) = 0;
    /// Background colour in see-through mode, 0 to 255 per channel.
    virtual void setSeeThroughColor(int red, int green, int blue, int alpha) = 0;

    /// Pose of a rendering camera (cameraType) relative to the tracking
    /// camera: translation in millimetres and rotation.
    virtual void setHandEyeCalibration(const Vector3d& translation, const Rotation& rotation, int cameraType) = 0;
    /// Takes the hand-eye calibration from the device; always false here.
    virtual bool setHandEyeCalibrationByDevice() = 0;
    /// Loads a hand-eye calibration XML file; false when it cannot be read.
    virtual bool setHandEyeCalibrationFromFile(const Path& file) = 0;
    /// Reads the hand-eye calibration of a rendering camera into the two outputs.
    virtual void getHandEyeCalibration(Vector3d& translation, Rotation& rotation, int cameraType) = 0;

    /// Whether stereo rendering is on.
    virtual bool isStereoRenderingEnabled() = 0;
    /// Stereo rendering (left and right camera) on or off.
    virtual void setStereoRendering(bool enable) = 0;
    /// Which eyes draw, a bit mask handed to the renderer.
    virtual void setStereoRenderingMask(int mask) = 0;

    /// Freezes the camera image and tracking (true) or lets them run again.
    virtual void setFreezeTracking(bool freeze) = 0;
    /// Whether tracking is frozen.
    virtual bool getFreezeTracking() = 0;
    /// The type name of the loaded sensor ("MarkerBasedSensorSource", ...), "" without one.
    virtual stlcompat::String getSensorType() = 0;
    /// Near and far clipping planes of the renderer's cameras, millimetres.
    virtual void setRendererClippingPlaneLimits(float nearLimit, float farLimit) = 0;

    /// Loads a model (tfbx, OBJ with MTL, PLY, MD2). The SDK owns the geometry
    /// until unloadGeometry; null (with an error) on failure or with the null renderer.
    virtual IGeometry* createGeometry(const Path& modelFile) = 0;
    /// As above with the file name as text.
    virtual IGeometry* createGeometry(const stlcompat::String& modelFile) = 0;
    /// A plane (or a billboard with asBillboard) showing the image's pixels,
    /// which are copied; name names it. With scaleToHundred the geometry is 100
    /// units high and as wide as the aspect ratio says, else width x height
    /// units. Owned by the SDK.
    virtual IGeometry* createGeometryFromImage(const stlcompat::String& name, const ImageStruct& image,
                                               bool asBillboard = false, bool scaleToHundred = true) = 0;
    /// As above from an image file.
    virtual IGeometry* createGeometryFromImage(const Path& imageFile, bool asBillboard = false,
                                               bool scaleToHundred = true) = 0;
    /// As above with the file name as text.
    virtual IGeometry* createGeometryFromImage(const stlcompat::String& imageFile, bool asBillboard = false,
                                               bool scaleToHundred = true) = 0;
    /// A 100 x 100 plane (or a billboard) playing the movie file with sound;
    /// transparentMovie: the movie carries its alpha beside its colour, so the
    /// shown picture is half as wide. Owned by the SDK.
    virtual IGeometry* createGeometryFromMovie(const Path& movieFile, bool transparentMovie = false,
                                               bool asBillboard = false) = 0;
    /// As above with the file name as text.
    virtual IGeometry* createGeometryFromMovie(const stlcompat::String& movieFile, bool transparentMovie = false,
                                               bool asBillboard = false) = 0;

    /// A new light, owned by the SDK until removeLight; null with the null renderer.
    virtual ILight* createLight() = 0;
    /// The ambient light colour (red, green, blue, 0 to 1).
    virtual Vector3d getAmbientLight() = 0;
    /// Removes and releases a light made by createLight; the pointer is invalid afterwards.
    virtual void removeLight(ILight* light) = 0;
    /// The ambient light colour (red, green, blue, 0 to 1).
    virtual void setAmbientLight(const Vector3d& color) = 0;

    /// Removes a geometry from the scene, the radar and its annotation groups
    /// and releases it; the pointer is invalid afterwards. False for an unknown geometry.
    virtual bool unloadGeometry(IGeometry* geometry) = 0;
    /// Every loaded geometry (pointers owned by the SDK).
    virtual stlcompat::Vector<IGeometry*> getLoadedGeometries() = 0;
    /// Every geometry under viewport pixel (x, y) (from the top-left): with
    /// useTriangleTest against the triangles, else the bounding boxes; at most
    /// maxNumberOfHits (0: all); only among geometries when given (not owned).
    /// Hit points in millimetres of the geometry's coordinate system.
    virtual stlcompat::Vector<GeometryHit> getAllGeometriesFromViewportCoordinates(
        int x, int y, bool useTriangleTest = false, unsigned int maxNumberOfHits = 0,
        const stlcompat::Vector<IGeometry*>* geometries = nullptr) = 0;
    /// The nearest geometry under viewport pixel (x, y), or null.
    virtual IGeometry* getGeometryFromViewportCoordinates(int x, int y, bool useTriangleTest = false) = 0;
    /// The viewport pixel of a point (millimetres) of a coordinate system.
    virtual Vector2d getViewportCoordinatesFrom3DPosition(int coordinateSystemID, const Vector3d& point,
                                                          bool flag = false) = 0;
    /// The camera-image pixel of a point (millimetres) of a coordinate system:
    /// x from the left, y from the top, at the tracked frames' resolution;
    /// (0, 0) while it has no pose.
    virtual Vector2d getCameraImageCoordinatesFrom3DPosition(int coordinateSystemID, const Vector3d& point) = 0;
    /// The point of a coordinate system where the viewing ray through viewport
    /// pixel point meets the plane through planePoint with normal planeNormal
    /// (both in that coordinate system, millimetres); (0, 0, 0) when there is none.
    virtual Vector3d get3DPositionFromViewportCoordinates(int coordinateSystemID, const Vector2d& point,
                                                          const Vector3d& planePoint = Vector3d(0, 0, 0),
                                                          const Vector3d& planeNormal = Vector3d(0, 0, 1)) = 0;
    /// Distances (metres) within which location-anchored geometries are drawn.
    virtual void setLLAObjectRenderingLimits(int nearLimit, int farLimit) = 0;
    /// Those limits (near, far).
    virtual Vector2di getLLAObjectRenderingLimits() = 0;
    /// A new annotation group, owned by the SDK.
    virtual IAnnotatedGeometriesGroup* createAnnotatedGeometriesGroup() = 0;
    /// Loads shader materials (ShaderMaterials XML) from a file; false on failure.
    virtual bool loadShaderMaterials(const Path& file) = 0;
    /// As above; the text is a file name when readFromFile, else the XML itself.
    virtual bool loadShaderMaterials(const stlcompat::String& text, bool readFromFile = true) = 0;
    /// The radar (one per SDK), size in pixels; owned by the SDK.
    virtual IRadar* createRadar(float size = 100) = 0;

    /// The receiver of visual-search results (not owned; null removes it).
    virtual void registerVisualSearchCallback(IVisualSearchCallback* callback) = 0;
    /// Sends the camera image to the visual-search server at serverURL (the
    /// database databaseID) once the device holds still; the answer, turned
    /// into tracking configurations, arrives through the
    /// IVisualSearchCallback (a failed request reports an empty result).
    virtual void requestVisualSearch(const stlcompat::String& databaseID, bool returnFullTrackingConfig,
                                     const stlcompat::String& serverURL) = 0;
    /// The visual-search state (EVISUAL_SEARCH_STATE; 0 while idle).
    virtual int getVisualSearchState() = 0;
    /// The application's callback; not owned, must outlive its registration; null removes it.
    virtual void registerCallback(ITrelvoSDKCallback* callback) = 0;
    /// The registered callback, or null.
    virtual ITrelvoSDKCallback* getRegisteredCallback() = 0;

    /// Loads an environment map from a folder, archive or image (format: the
    /// layout of the faces, 0 by default); false on failure.
    virtual bool loadEnvironmentMap(const Path& path, int format = 0) = 0;
    /// As above with the path as text.
    virtual bool loadEnvironmentMap(const stlcompat::String& path, int format = 0) = 0;
    /// Pauses every movie texture.
    virtual void pauseAllMovieTextures() = 0;

    /// The source of device readings (location, gravity, heading, attitude);
    /// not owned, must outlive its registration; null removes it.
    virtual void registerSensorsComponent(ISensorsComponent* sensors) = 0;
    /// The registered sensors component, or null.
    virtual ISensorsComponent* getRegisteredSensorsComponent() = 0;
    /// Stops the device sensors the SDK started.
    virtual void pauseSensors() = 0;
    /// Starts the device sensors the tracking configuration needs.
    virtual void resumeSensors() = 0;
    /// The running device sensors (ISensorsComponent::SENSOR_* bits).
    virtual int getRunningSensors() = 0;

    /// Hands a command to the loaded sensor and answers with its answer
    /// ("sensorCommand not implemented", " " or a sensor's result).
    virtual stlcompat::String sensorCommand(const stlcompat::String& command,
                                            const stlcompat::String& parameter = "") = 0;
    /// The name of a coordinate system (the configuration's COS Name), "" for an unknown id.
    virtual stlcompat::String getCoordinateSystemName(int coordinateSystemID) = 0;
    /// The id of the first coordinate system of that name, 0 when none.
    virtual int getCoordinateSystemID(const stlcompat::String& name) = 0;

    /// Sets the process-wide log level; any value is stored as given
    /// (0 prints everything, 1 errors and warnings, 2 or more nothing).
    static void setLogLevel(ELOG_LEVEL level);

    /// The library's version text ("trelvo SDK v6.0.1").
    static stlcompat::String getVersion();

    /// Releases the library-wide state kept between SDK objects: the shared
    /// file system of the archive readers, protobuf's global state (once per
    /// process; messages cannot be used after it) and OpenSSL's tables. Must not
    /// run while another thread uses the library.
    static void shutdownLibrary();
};

}  // namespace trelvo

#endif
