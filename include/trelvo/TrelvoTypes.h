#ifndef TRELVO_TRELVOTYPES_H
#define TRELVO_TRELVOTYPES_H

// Records that cross the public boundary by value. Member order is part of
// the ABI: applications compiled separately share it.

#include <trelvo/Config.h>
#include <trelvo/Rotation.h>
#include <trelvo/STLCompat.h>
#include <trelvo/Vectors.h>

namespace trelvo {

class TRELVO_API IGeometry;
class TRELVO_API ByteBuffer;

namespace common {

/// Pixel formats of ImageStruct: 8 bits per channel, channels in memory order of the name (ECF_RGB8: R, G,
/// B); ECF_GRAY8 one byte; ECF_D16 16-bit depth; the planar YUV formats as isPlanarFormat says.
enum ECOLOR_FORMAT {
    ECF_RGB8 = 2,
    ECF_R8G8B8 = ECF_RGB8,
    ECF_BGR8 = 3,
    ECF_B8G8R8 = ECF_BGR8,
    ECF_RGBA8 = 4,
    ECF_A8R8G8B8 = ECF_RGBA8,
    ECF_BGRA8 = 5,
    ECF_A8B8G8R8 = ECF_BGRA8,
    ECF_YUY2 = 8,
    ECF_YV12 = 10,
    ECF_GRAY8 = 11,
    ECF_GRAY = ECF_GRAY8,
    ECF_NV21 = 12,
    ECF_YUV420SP = ECF_NV21,
    ECF_NV12 = 13,
    ECF_D16 = 100,
    ECF_UV32 = 101,
    ECF_U32V32 = ECF_UV32,
    ECF_FLIR8 = 200,
    ECF_UNKNOWN = 999
};

/// Bytes per pixel of a format; -1 for ECF_UNKNOWN and any value not listed.
/// For the planar formats the value does not enter buffer sizes.
TRELVO_API int getBytesPerPixel(ECOLOR_FORMAT format);

/// ECF_YV12, ECF_NV21 and ECF_NV12: a full-size plane of one byte per pixel
/// followed by chroma data of half that size.
TRELVO_API bool isPlanarFormat(ECOLOR_FORMAT format);

}  // namespace common

/// A geographic position.
class TRELVO_API LLACoordinate {
public:
    double latitude;  ///< degrees
    double longitude;  ///< degrees
    double altitude;  ///< metres
    double accuracy;  ///< not above 0: no accuracy
    double timestamp;  ///< seconds

    LLACoordinate();
    /// The position given, without time stamp.
    LLACoordinate(double latitude, double longitude, double altitude, double accuracy);
    /// The position given with its time stamp.
    LLACoordinate(double latitude, double longitude, double altitude, double accuracy, double timestamp);
    /// Copies the position.
    LLACoordinate(const LLACoordinate& other);
    /// Copies the position.
    LLACoordinate& operator=(const LLACoordinate& other);

    /// Whether no position is set (all values 0, no accuracy).
    bool isNull() const;
    /// Clears the position (all values 0).
    void setNull();

    /// Whether latitude, longitude, altitude and accuracy are equal.
    bool operator==(const LLACoordinate& other) const;
    /// The opposite of ==.
    bool operator!=(const LLACoordinate& other) const;

    /// Great-circle distance in metres.
    double distanceTo(const LLACoordinate& other) const;
    /// Initial bearing in degrees, clockwise from north, in [0, 360).
    float bearingTo(const LLACoordinate& other) const;
    /// The position reached along a bearing (degrees) after a distance (metres).
    LLACoordinate addOffset(double bearingDegrees, double distanceMetres) const;
};

/// One device reading.
struct TRELVO_API SensorReading {
    double timestamp;  ///< seconds
    int accuracy;  ///< the sensor's accuracy as it reports it
    Vector3d values;  ///< x, y, z as the sensor reports them

    SensorReading();
    /// Orders readings by time stamp.
    bool operator<(const SensorReading& other) const;
};

}  // namespace trelvo

namespace trelvo {
namespace stlcompat {
/// SensorReading copies as bytes in the ABI-stable vector.
template <>
struct CopiedAsBytes<trelvo::SensorReading> {
    static const bool value = true;  ///< copied as bytes
};
}  // namespace stlcompat
}  // namespace trelvo

namespace trelvo {

/// The device readings that travel with a frame.
class TRELVO_API SensorValues {
public:
    LLACoordinate location;  ///< the device's location
    Vector3d gravity;  ///< gravity in device coordinates (docs/location.md)
    double gravityTimestamp;  ///< not above 0: no gravity
    float heading;  ///< compass heading, degrees clockwise from north
    double headingTimestamp;  ///< not above 0: no heading
    Rotation attitude;  ///< the device's orientation
    double attitudeTimestamp;  ///< not above 0: no attitude
    bool deviceIsMoving;  ///< whether the device moves
    stlcompat::Vector<SensorReading> historicalGyroscopeVector;  ///< gyroscope readings since the last frame
    stlcompat::Vector<SensorReading> historicalAccelerometerVector;  ///< accelerometer readings since the last frame
    stlcompat::Vector<SensorReading> historicalMagnetometerVector;  ///< magnetometer readings since the last frame

    SensorValues();
    /// Copies the readings.
    SensorValues(const SensorValues& other);
    /// Copies the readings.
    SensorValues& operator=(const SensorValues& other);
    ~SensorValues();

    /// Whether a location is present.
    bool hasLocation() const;
    /// Whether a gravity reading is present (its timestamp is above 0).
    bool hasGravity() const;
    /// Whether a heading is present (its timestamp is above 0).
    bool hasHeading() const;
    /// Whether an attitude is present (its timestamp is above 0).
    bool hasAttitude() const;

    /// Every member back to its default; the histories release their storage.
    void clear();
};

/// States of a coordinate system; only ETS_TRACKING, ETS_FOUND and ETS_EXTRAPOLATED carry a pose.
enum ETRACKING_STATE {
    ETS_UNKNOWN = 0,
    ETS_NOT_TRACKING = 1,
    ETS_TRACKING = 2,
    ETS_LOST = 3,
    ETS_FOUND = 4,
    ETS_EXTRAPOLATED = 5,
    ETS_INITIALIZED = 6,
    ETS_REGISTERED = 7,
    ETS_INITIALIZATION_FAILED = 8
};

/// The tracking result of one coordinate system.
class TRELVO_API TrackingValues {
public:
    ETRACKING_STATE state;                 ///< whether there is a pose (isTrackingState)
    Vector3d translation;                  ///< the target's origin in the camera frame, millimetres
    Rotation rotation;                     ///< the target's axes in the camera frame: p_camera = R p + t
    LLACoordinate llaCoordinate;           ///< a location a location sensor reports
    float quality;                         ///< 0 to 1; 0 without a pose
    double timeElapsed;                    ///< the fuser's elapsed time
    double trackingTimeMs;                 ///< milliseconds the sensor took for the frame
    double timestampInSeconds;             ///< capture time of the frame, seconds
    int coordinateSystemID;                ///< 1-based id
    stlcompat::String cosName;             ///< the coordinate system's name in the configuration
    stlcompat::String additionalValues;    ///< text of the sensor (decoded codes; docs/configuration.md)
    stlcompat::String sensor;              ///< the sensor's type name

    TrackingValues();
    /// Translation (tx, ty, tz), quaternion (qx, qy, qz, qw), quality,
    /// coordinate-system id and name.
    TrackingValues(float tx, float ty, float tz, float qx, float qy, float qz, float qw, float quality,
                   int coordinateSystemID, const stlcompat::String& cosName);
    /// Copies the values.
    TrackingValues(const TrackingValues& other);
    /// Copies the values.
    TrackingValues& operator=(const TrackingValues& other);
    ~TrackingValues();

    /// True for ETS_TRACKING, ETS_FOUND and ETS_EXTRAPOLATED only.
    bool isTrackingState() const;
    /// As above for a state.
    static bool isTrackingState(ETRACKING_STATE state);

    /// rotation^T * (-translation).
    Vector3d getInverseTranslation() const;

    /// Exact, case-sensitive match of the state names; *found (may be null)
    /// tells whether one matched. No match gives ETS_UNKNOWN.
    static ETRACKING_STATE stringToTrackingState(const stlcompat::String& text, bool* found);
    /// The state's name ("ETS_TRACKING", ...).
    static stlcompat::String trackingStateToString(ETRACKING_STATE state);
};

/// Describes a pixel buffer; it never frees the buffer by itself (release()).
class TRELVO_API ImageStruct {
public:
    unsigned char* buffer;             ///< the pixels; not owned by the description
    int width;                         ///< pixels
    int height;                        ///< pixels
    common::ECOLOR_FORMAT colorFormat;  ///< the pixel format
    bool originIsUpperLeft;            ///< true: the first row is the top row of the picture
    double timestamp;                  ///< capture time, seconds (0: now)
    int roiLeft;  ///< region of interest: first column
    int roiUpper;  ///< region of interest: first row
    int roiRight;  ///< region of interest: last column
    int roiLower;  ///< region of interest: last row
    bool hasRegionOfInterest;  ///< whether the region of interest is set
    unsigned int planePaddingOffset;   ///< bytes between the planes of planar formats
    void* userData;                    ///< the application's, handed on untouched
    int stride;  ///< bytes from one row to the next; 0: default row size; may be negative

    ImageStruct();
    /// A description of the pixels given (not copied).
    ImageStruct(unsigned char* buffer, int width, int height, common::ECOLOR_FORMAT colorFormat,
                bool originIsUpperLeft, double timestamp, void* userData, int stride);
    /// Copies share the pixels.
    ImageStruct(const ImageStruct& other) = default;
    /// Copies the description; the pixels are shared.
    ImageStruct& operator=(const ImageStruct& other) = default;

    /// Bytes the pixels take: |stride| (or the packed row size) times the rows, with the chroma rows of
    /// planar formats and the plane padding.
    unsigned int getBufferSize() const;
    /// Restricts processing to a rectangle of pixels (left, upper, right, lower).
    void setRegionOfInterest(int left, int upper, int right, int lower);

    /// JPEG data of the image (quality in percent, above 100 counts as 100, 0
    /// is the writer's default) in a new ByteBuffer owned by the caller, or null.
    ByteBuffer* compress(unsigned int quality) const;

    /// Frees the buffer with delete[] (only for buffers the SDK allocated and
    /// handed over) and resets the description; the region of interest stays.
    void release();
};

/// Compressed image data; never frees the bytes by itself (release()).
class TRELVO_API ByteBuffer {
public:
    unsigned char* buffer;  ///< the bytes; not owned by the description
    int length;  ///< bytes

    ByteBuffer();
    /// Describes length bytes at buffer (not copied).
    ByteBuffer(unsigned char* buffer, int length);
    /// Copies the description; the bytes are shared.
    ByteBuffer(const ByteBuffer& other) = default;
    /// Copies the description; the bytes are shared.
    ByteBuffer& operator=(const ByteBuffer& other) = default;

    /// Frees the bytes with delete[] and empties the buffer.
    void release();
};

/// A camera as the capture components list it.
class TRELVO_API Camera {
public:
    static const int FACE_UNDEFINED = 0;  ///< facing: unknown
    static const int FACE_BACK = 1;  ///< facing: away from the user
    static const int FACE_FRONT = 2;  ///< facing: towards the user
    static const int FLIP_NONE = 0;  ///< flip: the picture as delivered
    static const int FLIP_VERTICAL = 1;  ///< flip: upside down
    static const int FLIP_HORIZONTAL = 2;  ///< flip: mirrored left to right
    static const int FLIP_BOTH = 3;  ///< flip: both
    static const int BASE_INDEX_OPENNI = 5000;  ///< first index of depth cameras (OpenNI2)
    static const int BASE_INDEX_TANGOPGM = 6000;  ///< first index of a further camera kind (TangoPGM)
    static const int BASE_INDEX_OPTRISPI = 10000;  ///< first index of a further camera kind (OptrisPI)

    int index;  ///< the camera's number in the capture list
    stlcompat::String friendlyName;  ///< the name to show
    Vector2di resolution;  ///< pixels
    Vector2d fps;  ///< frames per second, a range (x to y; equal for a fixed rate)
    int downsample;  ///< the factor the tracking image is reduced by
    bool yuvPipeline;  ///< whether frames stay in YUV
    int facing;  ///< FACE_*
    int flip;  ///< FLIP_*

    Camera();
    /// Copies the description.
    Camera(const Camera& other);
    /// Copies the description.
    Camera& operator=(const Camera& other);
    ~Camera();

    /// Whether the description can be started: index 0 or more, a positive resolution and downsampling, frame
    /// rates not negative.
    bool validateParameters() const;
    /// friendlyName is not compared.
    bool operator==(const Camera& other) const;
    /// Whether it is an OpenNI2 depth camera (index from BASE_INDEX_OPENNI on).
    bool isDepthCamera() const;
    /// One line describing the camera ("Index=-1, Name=, Resolution=(320,240), ...").
    stlcompat::String toString() const;
};

/// Rotation of the screen relative to the camera image, in quarter turns;
/// passed as a 32-bit value.
enum ESCREEN_ROTATION {
    ESCREEN_ROTATION_0 = 0,
    ESCREEN_ROTATION_90 = 1,
    ESCREEN_ROTATION_180 = 2,
    ESCREEN_ROTATION_270 = 3
};

/// Camera selection bits of the camera operations of ITrelvoSDK: the tracking camera, the renderer's mono
/// camera and its stereo cameras.
enum ECAMERA_TYPE {
    ECT_TRACKING = 1,
    ECT_RENDERING_MONO = 2,
    ECT_RENDERING_STEREO_LEFT = 4,
    ECT_RENDERING_STEREO_RIGHT = 8,
    ECT_ALL = 255
};

/// An axis-aligned box, millimetres.
struct TRELVO_API BoundingBox {
    Vector3d min;  ///< the smallest corner
    Vector3d max;  ///< the largest corner

    BoundingBox();
};

/// One result of picking geometries with a ray.
struct TRELVO_API GeometryHit {
    IGeometry* geometry;  ///< not owned
    Vector3d cosCoordinates;  ///< the hit in the coordinate system, millimetres
    Vector3d objectCoordinates;  ///< the hit in the geometry's own frame
    Vector3d normal;  ///< the surface normal at the hit

    GeometryHit()
        : geometry(nullptr),
          cosCoordinates(3.4028235e38f),
          objectCoordinates(3.4028235e38f),
          normal(3.4028235e38f)
    {
    }
};

/// A geometry became visible (type 0) or invisible (type 1).
struct TRELVO_API RenderEvent {
    IGeometry* geometry;  ///< not owned
    int type;  ///< 0 visible, 1 invisible

    RenderEvent() : geometry(nullptr), type(-1) {}
};

/// States of visual search.
enum EVISUAL_SEARCH_STATE {
    EVSS_IDLE = 0,
    EVSS_DEVICE_MOVING = 1,
    EVSS_SERVER_COMMUNICATION = 2
};

/// One match of a visual search.
class TRELVO_API VisualSearchResponse {
public:
    stlcompat::String trackingConfigurationName;  ///< the name of the target found
    stlcompat::String trackingConfiguration;  ///< a tracking configuration that tracks it
    float visualSearchScore;  ///< how well it matched
    stlcompat::String metadata;  ///< the server's text about it

    VisualSearchResponse();
    /// Copies the response.
    VisualSearchResponse(const VisualSearchResponse& other);
    /// Copies the response.
    VisualSearchResponse& operator=(const VisualSearchResponse& other);
    ~VisualSearchResponse();
};

/// Key frame of a custom geometry animation.
struct TRELVO_API AnimationKeyFrame {
    int index;  ///< the frame number of this key frame
    Rotation rotation;  ///< the orientation at this key frame
    Vector3d translation;  ///< the position at this key frame, millimetres
    Vector3d scale;  ///< the scale at this key frame

    AnimationKeyFrame();
};

/// Scene-option keys of a DORV scene.
enum EDORVSO {
    EDORVSO_CAMERA_INDEX = 0,
    EDORVSO_CAMERA_RESOLUTION = 1,
    EDORVSO_ENVIRONMENT_MAP = 2,
    EDORVSO_FULLSCREEN = 3,
    EDORVSO_RENDER_FPS = 4,
    EDORVSO_SHADER_MATERIALS = 5,
    EDORVSO_USE_LEGACY_VISUALIZATION = 6,
    EDORVSO_PADDING_TO_ANNOTATIONS = 7,
    EDORVSO_CAMERA = 8,
    EDORVSO_CAMERA_PARAMETERS = 9
};

/// One option of a DORV scene, a key with its value text.
struct TRELVO_API DORVSceneOption {
    EDORVSO key;  ///< which option
    stlcompat::String value;  ///< its text in the scene document

    DORVSceneOption();
    /// The option key with its value.
    DORVSceneOption(EDORVSO key, const stlcompat::String& value);
};

}  // namespace trelvo

namespace trelvo {
namespace stlcompat {

/// Byte-copied element types (they own no heap data).
/// GeometryHit copies as bytes in the ABI-stable vector.
template <>
struct CopiedAsBytes<trelvo::GeometryHit> {
    static const bool value = true;  ///< copied as bytes
};
/// AnimationKeyFrame copies as bytes in the ABI-stable vector.
template <>
struct CopiedAsBytes<trelvo::AnimationKeyFrame> {
    static const bool value = true;  ///< copied as bytes
};

extern template class Vector<trelvo::IGeometry*>;
extern template class Vector<trelvo::SensorReading>;
extern template class Vector<trelvo::GeometryHit>;
extern template class Vector<trelvo::AnimationKeyFrame>;
extern template class Vector<trelvo::Camera>;
extern template class Vector<trelvo::TrackingValues>;
extern template class Vector<trelvo::VisualSearchResponse>;
extern template class Vector<trelvo::DORVSceneOption>;

}  // namespace stlcompat
}  // namespace trelvo

#endif
