/*
 * Turns each frame's sensor values into at most one pose, stored under coordinate system 1.
 * readConfiguration has to come first for inertial tracking and gesture estimation, as it creates
 * both helpers. processFrame takes the rotation from the attitude, or from smoothed gravity and
 * heading, may add a translation relative to the origin, and may replace the result by the pose of
 * the inertial tracker, which was anchored on an earlier one. The predictors, the unwrapped
 * heading and the inertial tracker carry state between frames, so a result depends on the frames
 * before it.
 */
#include "Tracking/Location/GPSCompassSensorSource.h"

#include <trelvo/ISensorsComponent.h>

#include "Common/Types/Frame.h"
#include "Common/System/Logging.h"
#include "Common/Camera/MobileCamera.h"
#include "Common/Text/StringToDouble.h"
#include "Common/Text/StringUtils.h"
#include "Common/Xml/Xml.h"
#include "Tracking/Fusion/DoubleExponentialPredictor.h"
#include "Common/Math/GeoOffset.h"
#include "Tracking/IMU/GestureEstimator.h"
#include "Tracking/IMU/GravityRotation.h"
#include "Tracking/IMU/IMUTracking.h"
#include "Tracking/Configuration/SensorCosParameters.h"
#include "Tracking/Framework/SensorFactory.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <sstream>

TRELVO_REGISTER_SENSOR(4, GPSCompassSensorSource, new ::trelvo::tracking::GPSCompassSensorSource())

namespace trelvo {
namespace tracking {

namespace {

// Reads a leading number and ignores what follows, so "3.5 deg" gives 3.5. Empty, unreadable or
// out-of-range text gives 0.
float parseFloat(const std::string& text)
{
    std::istringstream in(text);
    float value = 0.0f;
    if (!(in >> value))
        return 0.0f;
    return value;
}

// Works like parseFloat for whole numbers: "2.7" gives 2, and a value too large for int gives 0.
int parseInt(const std::string& text)
{
    std::istringstream in(text);
    int value = 0;
    if (!(in >> value))
        return 0;
    return value;
}

bool isTrueNoCase(const std::string& text)
{
    return common::compareNoCase(text, "true") == 0;
}

// def when text is empty, else the absolute value of the float.
float absoluteFloatOr(const std::string& text, float def)
{
    // Only empty text selects def: with def 0.2, "-0.3" gives 0.3 but "abc" gives 0.
    return text.empty() ? def : std::fabs(parseFloat(text));
}

bool hasRotation(const math::FMatrix& pose)
{
    // The rows of a rotation have length 1, so nine zeros cannot be one.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (pose(r, c) != 0.0f)
                return true;
    return false;
}

}  // namespace

Vector3d averageRecentReadings(const stlcompat::Vector<SensorReading>& readings, double t)
{
    float sum[3] = {0.0f, 0.0f, 0.0f};
    std::size_t count = 0;
    for (std::size_t i = 0; i < readings.size(); ++i) {
        const SensorReading& reading = readings[i];
        // A timestamp that is not a number fails this test, even when t is infinite.
        if (reading.timestamp <= t) {
            sum[0] += reading.values.x;
            sum[1] += reading.values.y;
            sum[2] += reading.values.z;
            ++count;
        }
    }
    // Dividing by 1 when no reading counted gives zeros instead of 0 / 0.
    const float divisor = count == 0 ? 1.0f : static_cast<float>(count);
    return Vector3d(sum[0] / divisor, sum[1] / divisor, sum[2] / divisor);
}

GPSCompassSensorSource::GPSCompassSensorSource()
    : unwrappedHeading(0.0f),
      gravityPredictor(new DoubleExponentialPredictor(3, 0.99f, 0.99f, false)),
      headingPredictor(new DoubleExponentialPredictor(1, 0.99f, 0.99f, false)),
      useLocationProvider(true),
      useCompass(true),
      ignoreHorizontalMovement(false),
      origin(),
      includeTranslation(false),
      useCustomFusion(false),
      minimumCorrectionErrorDegrees(15.0f),
      maximumCorrectionDegrees(5.0f),
      useGravityCorrection(false),
      motionDirection(0),
      minGyroscopeMask(0.0f),
      gestureTranslation(0.0f, 0.0f, 0.0f),
      hasAttitudePose(false)
{
    // An inherited member, so it is set here and not in the initializer list; the number is the
    // one the class is registered under.
    sensorType = 4;
}

GPSCompassSensorSource::~GPSCompassSensorSource() {}

// Reads the parameters below xpath and rebuilds the helpers. A refused origin returns false before
// the helpers are made, so both stay null and the settings read further down keep their earlier
// values.
bool GPSCompassSensorSource::readConfiguration(xml::IXml& xml, const std::string& xpath, const Path& basePath)
{
    Sensor::readConfiguration(xml, xpath, basePath);
    imuTracker.reset();
    gestureEstimator.reset();

    // Any text but "none", empty text included, keeps the location provider on. In this class the
    // flag and useCompass only decide what getRequiredSensors asks for; they do not change the
    // pose.
    useLocationProvider = common::compareNoCase(xml.getString(xpath, "/Parameters/LocationProvider"), "none") != 0;
    useCompass = !isTrueNoCase(xml.getString(xpath, "/Parameters/IgnoreCompass"));
    ignoreHorizontalMovement = isTrueNoCase(xml.getString(xpath, "/Parameters/IgnoreHorizontalMovement"));
    includeTranslation = isTrueNoCase(xml.getString(xpath, "/Parameters/IncludeTranslation"));

    if (includeTranslation) {
        // Counting the elements tells a missing coordinate from one that is 0, which is a valid
        // value.
        const int latitudes = xml.getInt(("count(" + xpath + "/Parameters/OriginCoordinates/Latitude)").c_str());
        const int longitudes = xml.getInt(("count(" + xpath + "/Parameters/OriginCoordinates/Longitude)").c_str());
        if (latitudes == 0 || longitudes == 0) {
            logError("Including translation requires the definition of the LLA coordinates of the origin!");
            return false;
        }
        const double latitude = xml.getDouble(xpath, "/Parameters/OriginCoordinates/Latitude");
        const double longitude = xml.getDouble(xpath, "/Parameters/OriginCoordinates/Longitude");
        // The text itself decides: a value out of the number range reads as 0.
        const std::string latitudeText = xml.getString(xpath, "/Parameters/OriginCoordinates/Latitude");
        const std::string longitudeText = xml.getString(xpath, "/Parameters/OriginCoordinates/Longitude");
        const double latitudeRead = std::strtod(latitudeText.c_str(), nullptr);
        const double longitudeRead = std::strtod(longitudeText.c_str(), nullptr);
        // strtod turns "1e999" into infinity and "nan" into not-a-number. isfinite is needed for
        // the latter, because a comparison such as fabs(x) > 90 is false for it.
        if (!std::isfinite(latitudeRead) || !std::isfinite(longitudeRead) || std::fabs(latitudeRead) > 90.0 ||
            std::fabs(longitudeRead) > 180.0 || std::fabs(latitude) > 90.0 || std::fabs(longitude) > 180.0) {
            logError("GPS origin refused: latitude %s and longitude %s must lie within -90 to 90 and -180 to 180 "
                     "degrees",
                     latitudeText.c_str(), longitudeText.c_str());
            return false;
        }
        origin = LLACoordinate(latitude, longitude, 0.0, 0.0);
    }

    useCustomFusion = isTrueNoCase(xml.getString(xpath, "/Parameters/UseCustomFusion"));

    // Empty text gives 0 and -1 is kept; any smaller number becomes 100.
    int biasEstimation = parseInt(xml.getString(xpath, "/Parameters/BiasEstimationTechnique"));
    if (biasEstimation < -1)
        biasEstimation = 100;
    const float gyroscopeBiasX = parseFloat(xml.getString(xpath, "/Parameters/InitialBiasGyroscopeX"));
    const float gyroscopeBiasY = parseFloat(xml.getString(xpath, "/Parameters/InitialBiasGyroscopeY"));
    const float gyroscopeBiasZ = parseFloat(xml.getString(xpath, "/Parameters/InitialBiasGyroscopeZ"));
    float gyroscopeSensitivity = std::fabs(parseFloat(xml.getString(xpath, "/Parameters/GyroscopeSensitivity")));
    // The sign is dropped before the cap, so -400 ends as 359.
    if (gyroscopeSensitivity > 359.0f)
        gyroscopeSensitivity = 359.0f;
    const float accelerometerBiasX = parseFloat(xml.getString(xpath, "/Parameters/InitialBiasAccelerometerX"));
    const float accelerometerBiasY = parseFloat(xml.getString(xpath, "/Parameters/InitialBiasAccelerometerY"));
    const float accelerometerBiasZ = parseFloat(xml.getString(xpath, "/Parameters/InitialBiasAccelerometerZ"));
    const float accelerometerSensitivity =
        absoluteFloatOr(xml.getString(xpath, "/Parameters/AccelerometerSensitivity"), 0.2f);
    const float maximumDeltaTime = absoluteFloatOr(xml.getString(xpath, "/Parameters/MaximumDeltaTime"), 0.5f);
    // This switch, the next one and useGravityCorrection need the exact text "true", whereas
    // "True" is enough for those read through isTrueNoCase.
    const std::string forceSimulationText = xml.getString(xpath, "/Parameters/ForceIMUSimulation");
    const bool forceSimulation = !forceSimulationText.empty() && forceSimulationText == "true";
    const std::string exactTimeText = xml.getString(xpath, "/Parameters/ForceIntegrationUntilExactTime");
    const bool forceExactTime = !exactTimeText.empty() && exactTimeText == "true";
    const std::string decayText = xml.getString(xpath, "/Parameters/DecaySeconds");
    const double decaySeconds = decayText.empty() ? 1.5 : std::fabs(stringToDouble(decayText));

    useGravityCorrection = xml.getString(xpath, "/Parameters/UseGravityToCorrectIMUTracking") == "true";
    minimumCorrectionErrorDegrees =
        absoluteFloatOr(xml.getString(xpath, "/Parameters/MinimumErrorInDegreesToTriggerIMUCorrection"), 15.0f);
    maximumCorrectionDegrees =
        absoluteFloatOr(xml.getString(xpath, "/Parameters/MaximumIMUCorrectionInDegrees"), 5.0f);

    // Made even when useCustomFusion is off; processFrame then leaves it unused.
    imuTracker.reset(new IMUTracking(1, gyroscopeBiasX, gyroscopeBiasY, gyroscopeBiasZ, accelerometerBiasX,
                                     accelerometerBiasY, accelerometerBiasZ, biasEstimation, gyroscopeSensitivity,
                                     accelerometerSensitivity, 1, decaySeconds, forceSimulation, forceExactTime,
                                     static_cast<double>(maximumDeltaTime)));

    const std::string motionText = xml.getString(xpath, "/Parameters/MotionDirection");
    // Only 1 creates a gesture estimator. A number above 2 is logged but does not make the
    // configuration fail.
    motionDirection = motionText.empty() ? 0 : parseInt(motionText);
    minGyroscopeMask = 0.0f;
    if (motionDirection == 1) {
        gestureEstimator.reset(new GestureEstimator(0.0f, 0.0f, 0.0f, 500));
        const std::string maskText = xml.getString(xpath, "/Parameters/MinGyroscopeMaskForTranslation");
        if (!maskText.empty())
            minGyroscopeMask = parseFloat(maskText);
    } else if (motionDirection > 2) {
        logError("Gesture estimator not known, please refer to <MotionDirection> tag in xml configuration file");
    }

    const int count = xml.getInt(("count(" + xpath + "/SensorCOS)").c_str());
    // XPath positions start at 1, hence the loop bounds.
    for (int i = 1; i <= count; ++i)
        SensorCosParameters::addCoordinateSystem(*this, xml, xpath + "/SensorCOS[" + std::to_string(i) + "]");
    return true;
}

// Adds or removes whole turns so that crossing north does not jump. After 350 a reading of 10
// gives d = -340, u becomes 710 and the result is 370; after 10 a reading of 350 gives d = 340, u
// becomes -350 and the result is -10.
void GPSCompassSensorSource::updateUnwrappedHeading(float heading)
{
    float u = unwrappedHeading;
    // fmod keeps the sign of u, so a negative heading can make d reach 360 and more: at -10 a
    // reading of 350 gives d = 360, u becomes -370 and the result stays -10.
    const float d = heading - std::fmod(u, 360.0f);
    if (d < -180.0f)
        u += 360.0f;
    if (d > 180.0f) {
        u -= 360.0f;
        if (d > 480.0f)
            u -= 360.0f;
    }
    unwrappedHeading = u + d;
}

// A null frame, or one that lacks the gravity it needs, returns early and leaves the poses of the
// frame before in place. Gravity of the wrong length clears them instead. These exits also skip
// the inertial and gesture steps.
void GPSCompassSensorSource::processFrame(Frame* frame)
{
    if (!frame)
        return;
    const SensorValues& v = frame->sensorValues;
    // Kept for getLLA, which can thus still answer after frames without a location.
    if (!v.location.isNull())
        lastLocation = v.location;
    const bool attitude = v.hasAttitude();
    // Done before the gravity checks, so the heading keeps up even on frames that give no pose.
    if (!attitude)
        updateUnwrappedHeading(v.heading);

    math::FMatrix pose(4, 4);
    // With ignoreHorizontalMovement the attitude is passed over, because only the gravity branch
    // has the heading as a separate value that can be set to 0.
    if (attitude && !ignoreHorizontalMovement) {
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                pose(r, c) = v.attitude.m[r * 3 + c];
        pose(3, 3) = 1.0f;
        hasAttitudePose = true;
    } else {
        if (v.gravity.isNull())
            return;
        const float squared = v.gravity.x * v.gravity.x + v.gravity.y * v.gravity.y + v.gravity.z * v.gravity.z;
        // Tests the squared length, so lengths from about 0.995 to 1.005 pass, while 1.01 squares
        // to 1.0201 and is refused.
        if (std::fabs(squared - 1.0f) > 0.01f) {
            poses.clear();
            qualities.clear();
            return;
        }
        const float gravity[3] = {v.gravity.x, v.gravity.y, v.gravity.z};
        float smoothedGravity[3] = {0.0f, 0.0f, 0.0f};
        gravityPredictor->update(gravity);
        gravityPredictor->predict(0, smoothedGravity);
        float smoothedHeading = 0.0f;
        // Smoothing needs the unwrapped heading: between plain readings of 359 and 1 it would pass
        // through 180.
        headingPredictor->update(&unwrappedHeading);
        headingPredictor->predict(0, &smoothedHeading);
        if (ignoreHorizontalMovement)
            smoothedHeading = 0.0f;
        rotationFromGravity(smoothedGravity[0], smoothedGravity[1], smoothedGravity[2], smoothedHeading, pose);
    }

    // A degenerate gravity leaves no rotation: such a pose is never reported
    // or used as an inertial anchor.
    const bool valid = hasRotation(pose);

    if (valid && includeTranslation) {
        double east = 0.0;
        double north = 0.0;
        geo::getOffsetMeters(origin.latitude, origin.longitude, v.location.latitude, v.location.longitude, east,
                                  north);
        // Negated because the pose needs the rotated negative of the device's offset as its
        // translation: 10 m east and 5 m north of the origin enter as (-10, -5, 0).
        const float offset[3] = {-static_cast<float>(east), -static_cast<float>(north), 0.0f};
        float translation[3];
        for (int r = 0; r < 3; ++r)
            translation[r] = pose(r, 0) * offset[0] + pose(r, 1) * offset[1] + pose(r, 2) * offset[2] - pose(r, 3);
        for (int r = 0; r < 3; ++r)
            pose(r, 3) = translation[r];
    }

    // hasAttitudePose stays set once an attitude has been used, so later frames with gravity alone
    // still go through the tracker.
    if (valid && useCustomFusion && hasAttitudePose && imuTracker) {
        if (!imuTracker->hasPose()) {
            // The first such pose anchors the tracker; from the next frame on, the tracker's pose
            // is asked for in place of the one computed above.
            imuTracker->setPose(pose, v.attitudeTimestamp, v);
        } else {
            imuTracker->addSensorValues(v);
            const double t = frame->getCapturedImageTimestamp();
            if (useGravityCorrection)
                imuTracker->getPoseWithGravityCorrection(t, v.gravity, minimumCorrectionErrorDegrees,
                                                         maximumCorrectionDegrees, pose);
            else
                imuTracker->getPose(t, pose);
        }
    }

    if (motionDirection == 1 && gestureEstimator) {
        // The infinite limit lets the average run over the gyroscope history without a time bound.
        const Vector3d omega =
            averageRecentReadings(v.historicalGyroscopeVector, std::numeric_limits<double>::infinity());
        // A mean rotation above the mask on one axis is enough to drop the translation estimated
        // so far. With the default mask of 0, that is any rotation other than exactly 0.
        if (std::fabs(omega.x) > minGyroscopeMask || std::fabs(omega.y) > minGyroscopeMask ||
            std::fabs(omega.z) > minGyroscopeMask)
            gestureTranslation = Vector3d(0.0f, 0.0f, 0.0f);
        else
            gestureTranslation = gestureEstimator->estimateTranslation(frame, omega, gestureTranslation);
    }

    poses.clear();
    qualities.clear();
    // Without a valid rotation both maps stay empty, so the pose of an earlier frame is not
    // reported again.
    if (valid) {
        poses[1] = pose;
        qualities[1] = 1.0f;
    }
}

// Leaves lla untouched when it returns false; LLACompassSensorSource::getLLA relies on this.
bool GPSCompassSensorSource::getLLA(LLACoordinate& lla)
{
    if (lastLocation.isNull())
        return false;
    lla = lastLocation;
    return true;
}

// Has an effect only once readConfiguration has made the gesture estimator; a camera given earlier
// is not remembered. The estimator takes a single focal length, so the two of the camera are
// averaged.
void GPSCompassSensorSource::setCamera(const MobileCamera& camera)
{
    if (gestureEstimator)
        gestureEstimator->setCameraIntrinsics(camera.getCx(), camera.getCy(),
                                              (camera.getFx() + camera.getFy()) / 2.0f);
}

std::string GPSCompassSensorSource::sensorCommand(const std::string& command, const std::string& parameter)
{
    (void)parameter;
    // Matches the name anywhere in the command. The answer is x, y and z with a space between
    // them.
    if (command.find("getTranslationByGesture") != std::string::npos)
        return common::toString(gestureTranslation.x, 20, false) + " " +
               common::toString(gestureTranslation.y, 20, false) + " " +
               common::toString(gestureTranslation.z, 20, false);
    return "sensorCommand not implemented";
}

int GPSCompassSensorSource::getRequiredSensors()
{
    // These four are requested whatever the configuration says, the gyroscope and accelerometer
    // even without custom fusion.
    int flags = ISensorsComponent::SENSOR_GRAVITY | ISensorsComponent::SENSOR_ATTITUDE |
                ISensorsComponent::SENSOR_DEVICE_ACCELEROMETER | ISensorsComponent::SENSOR_DEVICE_GYROSCOPE;
    if (useCompass)
        flags |= ISensorsComponent::SENSOR_HEADING;
    if (useLocationProvider)
        flags |= ISensorsComponent::SENSOR_LOCATION;
    return flags;
}

}  // namespace tracking
}  // namespace trelvo
