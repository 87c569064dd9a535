/*
 * Gives the library's plain value types their behaviour: pixel format sizes, great-circle geometry
 * on coordinates, sensor and tracking snapshots, image buffers and camera settings. The format
 * helpers feed defaultRowSize, from which ImageStruct takes its stride and buffer size. Absence is
 * marked by special values, such as a zero timestamp or a camera index of -1, and the query
 * methods test for those. ImageStruct and ByteBuffer hold raw pointers that release() frees, so
 * their holders must agree on who calls it.
 */
#include <trelvo/TrelvoTypes.h>

#include "Common/Images/ImageStructCompression.h"

#include <cmath>
#include <sstream>

namespace trelvo {

namespace common {

// Gives -1 for ECF_UNKNOWN and for values outside the enum. Row sizes of the planar formats do not
// come from here, as defaultRowSize asks isPlanarFormat first.
int getBytesPerPixel(ECOLOR_FORMAT format)
{
    switch (format) {
    case ECF_RGB8:
    case ECF_BGR8:
        return 3;
    case ECF_RGBA8:
    case ECF_BGRA8:
        return 4;
    case ECF_YUY2:
    case ECF_YV12:
    case ECF_NV21:
    case ECF_NV12:
    case ECF_D16:
        return 2;
    case ECF_GRAY8:
    case ECF_FLIR8:
        return 1;
    case ECF_UV32:
        return 8;
    case ECF_UNKNOWN:
        break;
    }
    return -1;
}

// Planar here means a full-size brightness plane followed by colour rows of half the height.
// ECF_YUY2 is left out because it interleaves both in one plane.
bool isPlanarFormat(ECOLOR_FORMAT format)
{
    return format == ECF_YV12 || format == ECF_NV21 || format == ECF_NV12;
}

}  // namespace common

// LLACoordinate

namespace {

const double kDegToRad = 0.017453292519943295;
const double kRadToDeg = 57.29577951308232;
const double kEarthRadius = 6371009.0;
const double kPi = 3.14159265358979323846;

}  // namespace

LLACoordinate::LLACoordinate() : latitude(0), longitude(0), altitude(0), accuracy(0), timestamp(0) {}

LLACoordinate::LLACoordinate(double lat, double lon, double alt, double acc)
    : latitude(lat), longitude(lon), altitude(alt), accuracy(acc), timestamp(0)
{
}

LLACoordinate::LLACoordinate(double lat, double lon, double alt, double acc, double time)
    : latitude(lat), longitude(lon), altitude(alt), accuracy(acc), timestamp(time)
{
}

LLACoordinate::LLACoordinate(const LLACoordinate& other) = default;
LLACoordinate& LLACoordinate::operator=(const LLACoordinate& other) = default;

bool LLACoordinate::isNull() const
{
    // A point at 0, 0, 0 still counts as set once it has a timestamp or a positive accuracy. The
    // negated comparison lets a NaN accuracy pass as null too, which accuracy <= 0 would not.
    return latitude == 0 && longitude == 0 && altitude == 0 && timestamp == 0 && !(accuracy > 0);
}

void LLACoordinate::setNull()
{
    latitude = longitude = altitude = accuracy = timestamp = 0;
}

bool LLACoordinate::operator==(const LLACoordinate& o) const
{
    return latitude == o.latitude && longitude == o.longitude && altitude == o.altitude &&
           accuracy == o.accuracy && timestamp == o.timestamp;
}

bool LLACoordinate::operator!=(const LLACoordinate& o) const { return !(*this == o); }

// Haversine great-circle distance in metres; altitude plays no part. From (0, 0) to (0, 1) dLambda
// is 0.01745, a is about 0.0000762, and the result is about 111195 m.
double LLACoordinate::distanceTo(const LLACoordinate& o) const
{
    const double phi1 = latitude * kDegToRad;
    const double phi2 = o.latitude * kDegToRad;
    const double dPhi = (o.latitude - latitude) * kDegToRad;
    const double dLambda = (o.longitude - longitude) * kDegToRad;
    const double sPhi = std::sin(dPhi / 2);
    const double sLambda = std::sin(dLambda / 2);
    double a = sPhi * sPhi + std::cos(phi1) * std::cos(phi2) * sLambda * sLambda;
    // Rounding can push a just past 1 for antipodal points; sqrt(1 - a) would be NaN.
    if (a > 1) a = 1;
    return 2 * std::atan2(std::sqrt(a), std::sqrt(1 - a)) * kEarthRadius;
}

// Initial great-circle bearing in degrees clockwise from north: y is the eastward part of the
// direction, x the northward part. From (0, 0) to (0, 1) y is 0.01745 and x is 0, which gives 90.
float LLACoordinate::bearingTo(const LLACoordinate& o) const
{
    const double phi1 = latitude * kDegToRad;
    const double phi2 = o.latitude * kDegToRad;
    const double dLambda = (o.longitude - longitude) * kDegToRad;
    const double y = std::sin(dLambda) * std::cos(phi2);
    const double x = std::cos(phi1) * std::sin(phi2) - std::sin(phi1) * std::cos(phi2) * std::cos(dLambda);
    double theta = std::atan2(y, x) * kRadToDeg;
    // atan2 answers in -180..180; due west is turned from -90 into 270.
    if (theta < 0) theta += 360;
    return static_cast<float>(theta);
}

// Follows a great circle from this point. Altitude becomes 0, while accuracy and timestamp are
// carried over.
LLACoordinate LLACoordinate::addOffset(double bearingDegrees, double distanceMetres) const
{
    const double theta = bearingDegrees * kDegToRad;
    const double delta = distanceMetres / kEarthRadius;
    const double phi1 = latitude * kDegToRad;
    const double lambda1 = longitude * kDegToRad;
    double phi2 = std::asin(std::sin(phi1) * std::cos(delta) + std::cos(phi1) * std::sin(delta) * std::cos(theta));
    double lambda2 = std::fmod(lambda1 +
                                   std::atan2(std::sin(theta) * std::sin(delta) * std::cos(phi1),
                                              std::cos(delta) - std::sin(phi1) * std::sin(phi2)) +
                                   kPi,
                               2 * kPi) -
                     kPi;
    // asin yields NaN when rounding takes its argument past 1 or -1, and NaN input ends here as
    // well. Only latitude and longitude fall back to 0, so isNull() need not hold for the result.
    if (std::isnan(phi2) || std::isnan(lambda2)) {
        phi2 = 0;
        lambda2 = 0;
    }
    return LLACoordinate(phi2 * kRadToDeg, lambda2 * kRadToDeg, 0, accuracy, timestamp);
}

// SensorReading

SensorReading::SensorReading() : timestamp(0), accuracy(0), values() {}

bool SensorReading::operator<(const SensorReading& other) const { return timestamp < other.timestamp; }

// SensorValues

SensorValues::SensorValues()
    : location(),
      gravity(),
      gravityTimestamp(0),
      heading(-1.0f),
      headingTimestamp(0),
      attitude(),
      attitudeTimestamp(0),
      deviceIsMoving(false)
{
}

SensorValues::SensorValues(const SensorValues& other) = default;
SensorValues& SensorValues::operator=(const SensorValues& other) = default;
SensorValues::~SensorValues() = default;

bool SensorValues::hasLocation() const { return !location.isNull(); }
// These three go by the timestamp, not the value: code that fills in gravity, heading or attitude
// has to set a positive timestamp with it, or the value counts as absent.
bool SensorValues::hasGravity() const { return gravityTimestamp > 0; }
bool SensorValues::hasHeading() const { return headingTimestamp > 0; }
bool SensorValues::hasAttitude() const { return attitudeTimestamp > 0; }

// Afterwards the four has...() queries are false again. The heading goes back to -1, since 0 would
// be a valid direction.
void SensorValues::clear()
{
    location.setNull();
    gravity.setZero();
    gravityTimestamp = 0;
    heading = -1.0f;
    headingTimestamp = 0;
    attitude.setNoRotation();
    attitudeTimestamp = 0;
    deviceIsMoving = false;
    historicalGyroscopeVector.clear();
    historicalAccelerometerVector.clear();
    historicalMagnetometerVector.clear();
}

// TrackingValues

namespace {

// Indexed by the numeric value of ETRACKING_STATE in both directions of the conversion. A new
// state needs its name at the matching position, or the later names shift.
const char* const kTrackingStateNames[] = {
    "ETS_UNKNOWN", "ETS_NOT_TRACKING", "ETS_TRACKING",    "ETS_LOST",
    "ETS_FOUND",   "ETS_EXTRAPOLATED", "ETS_INITIALIZED", "ETS_REGISTERED",
    "ETS_INITIALIZATION_FAILED",
};
const int kTrackingStateCount = sizeof(kTrackingStateNames) / sizeof(kTrackingStateNames[0]);

}  // namespace

TrackingValues::TrackingValues()
    : state(ETS_UNKNOWN),
      translation(),
      rotation(),
      llaCoordinate(),
      quality(0),
      timeElapsed(0),
      trackingTimeMs(0),
      timestampInSeconds(0),
      coordinateSystemID(0)
{
}

TrackingValues::TrackingValues(float tx, float ty, float tz, float qx, float qy, float qz, float qw,
                               float quality_, int coordinateSystemID_, const stlcompat::String& cosName_)
    : state(ETS_UNKNOWN),
      translation(tx, ty, tz),
      rotation(),
      llaCoordinate(),
      quality(quality_),
      timeElapsed(0),
      trackingTimeMs(0),
      timestampInSeconds(0),
      coordinateSystemID(coordinateSystemID_),
      cosName(cosName_)
{
    // Components come in the order x, y, z, w. The state is still ETS_UNKNOWN after construction,
    // so isTrackingState() is false until a caller sets it.
    rotation.setFromQuaternion(Vector4d(qx, qy, qz, qw));
}

TrackingValues::TrackingValues(const TrackingValues& other) = default;
TrackingValues& TrackingValues::operator=(const TrackingValues& other) = default;
TrackingValues::~TrackingValues() = default;

bool TrackingValues::isTrackingState() const { return isTrackingState(state); }

bool TrackingValues::isTrackingState(ETRACKING_STATE s)
{
    return s == ETS_TRACKING || s == ETS_FOUND || s == ETS_EXTRAPOLATED;
}

Vector3d TrackingValues::getInverseTranslation() const
{
    // The pose maps p to R * p + t. Solving R * p + t = 0 gives p = R^-1 * (-t), which is returned
    // here; negating the translation alone would ignore the rotation.
    return rotation.inverse().rotatePoint(-translation);
}

// Unmatched text and the text "ETS_UNKNOWN" return the same state; only found tells them apart. It
// may be null.
ETRACKING_STATE TrackingValues::stringToTrackingState(const stlcompat::String& text, bool* found)
{
    for (int i = 0; i < kTrackingStateCount; ++i) {
        if (text == kTrackingStateNames[i]) {
            if (found) *found = true;
            return static_cast<ETRACKING_STATE>(i);
        }
    }
    if (found) *found = false;
    return ETS_UNKNOWN;
}

stlcompat::String TrackingValues::trackingStateToString(ETRACKING_STATE s)
{
    const int i = static_cast<int>(s);
    // Values outside the table share the name at index 0: 2 gives ETS_TRACKING, while 9 or -1
    // gives ETS_UNKNOWN.
    if (i < 1 || i >= kTrackingStateCount) return stlcompat::String(kTrackingStateNames[0]);
    return stlcompat::String(kTrackingStateNames[i]);
}

// ImageStruct

namespace {

int defaultRowSize(int width, common::ECOLOR_FORMAT format)
{
    if (common::isPlanarFormat(format)) return width;
    return width * common::getBytesPerPixel(format);
}

}  // namespace

ImageStruct::ImageStruct()
    : buffer(nullptr),
      width(0),
      height(0),
      colorFormat(common::ECF_UNKNOWN),
      originIsUpperLeft(true),
      timestamp(0),
      roiLeft(0),
      roiUpper(0),
      roiRight(0),
      roiLower(0),
      hasRegionOfInterest(false),
      planePaddingOffset(0),
      userData(nullptr),
      stride(0)
{
}

// Keeps the pointer and does not copy the pixels. A stride of 0 asks for unpadded rows and is
// resolved once, here: later changes to width or colorFormat leave the stride as it is.
ImageStruct::ImageStruct(unsigned char* buffer_, int width_, int height_, common::ECOLOR_FORMAT colorFormat_,
                         bool originIsUpperLeft_, double timestamp_, void* userData_, int stride_)
    : buffer(buffer_),
      width(width_),
      height(height_),
      colorFormat(colorFormat_),
      originIsUpperLeft(originIsUpperLeft_),
      timestamp(timestamp_),
      roiLeft(0),
      roiUpper(0),
      roiRight(0),
      roiLower(0),
      hasRegionOfInterest(false),
      planePaddingOffset(0),
      userData(userData_),
      stride(stride_ != 0 ? stride_ : defaultRowSize(width_, colorFormat_))
{
}

unsigned int ImageStruct::getBufferSize() const
{
    // A default-constructed image has stride 0 even after its other fields are filled in, so the
    // row size is worked out here in that case.
    const int rowSize = stride != 0 ? stride : defaultRowSize(width, colorFormat);
    // Unsigned arithmetic: a negative stride counts by its magnitude.
    const unsigned int absRow = rowSize < 0 ? 0u - static_cast<unsigned int>(rowSize) : static_cast<unsigned int>(rowSize);
    // Planar formats add half the height in colour rows. ECF_NV12 at 640 x 480 with stride 640 has
    // 480 + 240 = 720 rows, thus 460800 bytes before planePaddingOffset is added.
    const unsigned int rows = static_cast<unsigned int>(height) +
                              (common::isPlanarFormat(colorFormat) ? static_cast<unsigned int>(height / 2) : 0u);
    return absRow * rows + planePaddingOffset;
}

void ImageStruct::setRegionOfInterest(int left, int upper, int right, int lower)
{
    roiLeft = left;
    roiUpper = upper;
    roiRight = right;
    roiLower = lower;
    hasRegionOfInterest = true;
}

ByteBuffer* ImageStruct::compress(unsigned int quality) const
{
    return compressImageStruct(*this, quality);
}

void ImageStruct::release()
{
    // Needs a buffer that came from new[]. Nulling the pointer makes a second call harmless, but
    // other holders of the same pointer must not use it any more. userData is only forgotten, not
    // freed.
    delete[] buffer;
    buffer = nullptr;
    width = 0;
    height = 0;
    timestamp = 0;
    planePaddingOffset = 0;
    stride = 0;
    userData = nullptr;
    colorFormat = common::ECF_UNKNOWN;
    originIsUpperLeft = true;
}

// ByteBuffer

ByteBuffer::ByteBuffer() : buffer(nullptr), length(0) {}
ByteBuffer::ByteBuffer(unsigned char* buffer_, int length_) : buffer(buffer_), length(length_) {}

void ByteBuffer::release()
{
    delete[] buffer;
    buffer = nullptr;
    length = 0;
}

// Camera

const int Camera::FACE_UNDEFINED;
// Storage for constants whose values are set inside the class. Before C++17 the linker needs it
// once a constant is bound to a reference or has its address taken.
const int Camera::FACE_BACK;
const int Camera::FACE_FRONT;
const int Camera::FLIP_NONE;
const int Camera::FLIP_VERTICAL;
const int Camera::FLIP_HORIZONTAL;
const int Camera::FLIP_BOTH;
const int Camera::BASE_INDEX_OPENNI;
const int Camera::BASE_INDEX_TANGOPGM;
const int Camera::BASE_INDEX_OPTRISPI;

// The index of -1 makes validateParameters() fail until a real camera is chosen; the other
// defaults would pass.
Camera::Camera()
    : index(-1),
      friendlyName(),
      resolution(320, 240),
      fps(0.0f, 0.0f),
      downsample(1),
      yuvPipeline(true),
      facing(FACE_UNDEFINED),
      flip(FLIP_NONE)
{
}

Camera::Camera(const Camera& other) = default;
Camera& Camera::operator=(const Camera& other) = default;
Camera::~Camera() = default;

bool Camera::validateParameters() const
{
    return index >= 0 && resolution.x > 0 && resolution.y > 0 && fps.x >= 0 && fps.y >= 0 && downsample > 0;
}

bool Camera::operator==(const Camera& o) const
{
    // friendlyName is left out, so two entries that differ only in their label are equal.
    return index == o.index && facing == o.facing && resolution == o.resolution && fps == o.fps &&
           downsample == o.downsample && flip == o.flip && yuvPipeline == o.yuvPipeline;
}

// The index also encodes the kind of source, so a new range for ordinary cameras has to start
// below BASE_INDEX_OPENNI.
bool Camera::isDepthCamera() const { return index >= BASE_INDEX_OPENNI; }

stlcompat::String Camera::toString() const
{
    std::ostringstream s;
    s << "Index=" << index << ", "
      << "Name=" << friendlyName << ", "
      << "Resolution=(" << resolution.x << "," << resolution.y << "), "
      << "FPS=(" << fps.x << "," << fps.y << "), "
      << "Downsample=" << downsample << ", "
      << "YUVPipeline=" << yuvPipeline << ", "
      << "Facing=" << facing << ", "
      << "Flip=" << flip;
    return stlcompat::String(s.str());
}

// Small records

BoundingBox::BoundingBox() : min(), max() {}

VisualSearchResponse::VisualSearchResponse() : visualSearchScore(0) {}
VisualSearchResponse::VisualSearchResponse(const VisualSearchResponse& other) = default;
VisualSearchResponse& VisualSearchResponse::operator=(const VisualSearchResponse& other) = default;
VisualSearchResponse::~VisualSearchResponse() = default;

AnimationKeyFrame::AnimationKeyFrame() : index(0), rotation(), translation(), scale(1.0f, 1.0f, 1.0f) {}

DORVSceneOption::DORVSceneOption() : key(EDORVSO_CAMERA_INDEX), value() {}
DORVSceneOption::DORVSceneOption(EDORVSO key_, const stlcompat::String& value_) : key(key_), value(value_) {}

namespace stlcompat {

// Compiles the members of Vector for these element types into this unit, where other units can
// link to them.
template class Vector<IGeometry*>;
template class Vector<SensorReading>;
template class Vector<GeometryHit>;
template class Vector<AnimationKeyFrame>;
template class Vector<Camera>;
template class Vector<TrackingValues>;
template class Vector<VisualSearchResponse>;
template class Vector<DORVSceneOption>;

}  // namespace stlcompat

}  // namespace trelvo
