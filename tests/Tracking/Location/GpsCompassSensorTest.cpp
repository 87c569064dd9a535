/*
 * Tests the sensor that turns device attitude, or gravity and compass heading, into a camera pose,
 * with optional translation from GPS, fusion with the inertial tracker and translation from image
 * motion. Most tests build an XML configuration, load it, push frames through processFrame and
 * then read poses and qualities back. The helpers for gravity rotation and geographic offsets are
 * tested directly, and the last tests go through TrackingManager with keywords. Poses are world to
 * camera, and translations are in millimetres.
 */
#include "Tracking/Location/GPSCompassSensorSource.h"

#include <trelvo/Rotation.h>

#include "Common/Types/Frame.h"
#include "Common/System/Logging.h"
#include "Common/Camera/MobileCamera.h"
#include "Common/Text/StringUtils.h"
#include "Common/Xml/Xml.h"
#include "Common/Math/GeoOffset.h"
#include "Tracking/IMU/GestureEstimator.h"
#include "Tracking/IMU/GravityRotation.h"
#include "Tracking/IMU/IMUTracking.h"
#include "Tracking/Framework/SensorFactory.h"

#include <gtest/gtest.h>

#include <Eigen/Core>
#include <Eigen/LU>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;
using trelvo::Frame;
using trelvo::LLACoordinate;
using trelvo::Path;
using trelvo::Rotation;
using trelvo::SensorReading;
using trelvo::Vector3d;
using trelvo::math::FMatrix;
using trelvo::tracking::GPSCompassSensorSource;

namespace {

const char* const SENSOR_PATH = "/TrackingData/Sensors/Sensor";
const double PI = 3.14159265358979323846;
// Radius in metres of the sphere on which the step helpers work. It has to agree with the one in
// the offset code, because a distance of 250000 mm is compared to within 0.001 mm.
const double EARTH_RADIUS = 6371009.0;

// Puts the earlier log level back when it goes out of scope, also when an ASSERT ends the test
// early.
class QuietLog {
public:
    QuietLog() : saved(trelvo::getLogLevel()) { trelvo::setGlobalLogLevel(1); }
    ~QuietLog() { trelvo::setGlobalLogLevel(saved); }

private:
    int saved;
};

// The parameters are inserted as they are, so they must be well-formed XML. Coordinate systems are
// named cos1, cos2 and so on, matching the ids that start at 1.
std::string configuration(const std::string& parameters, int coordinateSystems = 1)
{
    std::string text = "<TrackingData><Sensors><Sensor Type=\"GPSCompassSensorSource\"><SensorID>GPSCompass</SensorID>"
                       "<Parameters>" +
                       parameters + "</Parameters>";
    for (int i = 1; i <= coordinateSystems; ++i)
        text += "<SensorCOS><SensorCosID>cos" + std::to_string(i) + "</SensorCosID></SensorCOS>";
    return text + "</Sensor></Sensors></TrackingData>";
}

// Keeps the parsed document together with the sensor that read it. Members are destroyed in
// reverse order, so the sensor goes before the document.
struct Loaded {
    std::unique_ptr<trelvo::xml::IXml> xml;
    std::unique_ptr<GPSCompassSensorSource> sensor;
    bool result = false;
    std::string log;
};

Loaded load(const std::string& parameters, int coordinateSystems = 1)
{
    Loaded loaded;
    const std::string text = configuration(parameters, coordinateSystems);
    loaded.xml.reset(trelvo::xml::createXml(true));
    // An ASSERT cannot be used here because it returns without a value and the function has a
    // result, so a parse failure is recorded and loading goes on.
    EXPECT_TRUE(loaded.xml->loadFromMemory(text.data(), static_cast<int>(text.size()), true));
    loaded.sensor.reset(new GPSCompassSensorSource());
    // Capturing starts after the XML is parsed, so the log holds the messages of readConfiguration
    // alone.
    CaptureStderr();
    loaded.result = loaded.sensor->readConfiguration(*loaded.xml, SENSOR_PATH, Path());
    loaded.log = GetCapturedStderr();
    return loaded;
}

const float IDENTITY[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
// Both matrices are row by row. This one is a turn of +90 degrees about z: x goes to y, and y goes
// to -x.
const float QUARTER_TURN_Z[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};

// The tolerance applies to the translation alone; rotation elements are held to 1e-5 and the last
// row must be exact. A failed ASSERT leaves this helper but not the test that called it.
void expectPose(const FMatrix& pose, const float (&rotation)[9], const Vector3d& translation, float tolerance)
{
    ASSERT_EQ(4u, pose.rows);
    ASSERT_EQ(4u, pose.cols);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(rotation[r * 3 + c], pose(r, c), 1e-5f) << "(" << r << ", " << c << ")";
    EXPECT_NEAR(translation.x, pose(0, 3), tolerance);
    EXPECT_NEAR(translation.y, pose(1, 3), tolerance);
    EXPECT_NEAR(translation.z, pose(2, 3), tolerance);
    EXPECT_EQ(0.0f, pose(3, 0));
    EXPECT_EQ(0.0f, pose(3, 1));
    EXPECT_EQ(0.0f, pose(3, 2));
    EXPECT_EQ(1.0f, pose(3, 3));
}

// Longitude step (degrees) that lies metres east at the latitude.
double eastStep(double latitude, double metres)
{
    // Inverts the haversine distance along a circle of latitude: sin(d / 2R) = cos(lat) * sin(dLon
    // / 2). At 48.1 degrees one metre is about 1.35e-5 degrees of longitude, against 0.90e-5 at
    // the equator.
    return 2.0 * std::asin(std::sin(metres / (2.0 * EARTH_RADIUS)) / std::cos(latitude * PI / 180.0)) * 180.0 / PI;
}

// Along a meridian the angle is arc length over radius, the same at any latitude.
double northStep(double metres)
{
    return metres / EARTH_RADIUS * 180.0 / PI;
}

// The comparison covers defaults, sign handling and upper or lower case of the values, and what
// remains set up after a failed load.
TEST(GpsCompassSensor, ReadsItsConfiguration)
{
    QuietLog quiet;
    struct Case {
        const char* name;
        std::string parameters;
        bool result;
        // A set of bits. Turning off both location and compass takes 0xCF to 0xCA; unknown words
        // such as gps or no change nothing.
        int requiredSensors;
        const char* error;  // expected in the log, or null for a silent load
        bool translation;
        bool fusion;
        bool gravityCorrection;
        float minimumError;
        float maximumCorrection;
        int motionDirection;
        bool estimator;
        float mask;
    };
    const std::string origin =
        "<OriginCoordinates><Latitude>48.1</Latitude><Longitude>11.5</Longitude></OriginCoordinates>";
    // Latitude without longitude is no origin, so including translation then fails. A negative
    // minimum error loses its sign, while the gyroscope mask keeps it and is read for motion
    // direction 1 alone. TRUE switches on the custom fusion but not the gravity correction, which
    // wants lower case. Direction 3 logs an error and still loads; -4 stays silent.
    const Case cases[] = {
        {"empty", "", true, 0xCF, nullptr, false, false, false, 15.0f, 5.0f, 0, false, 0.0f},
        {"noLocationNoCompass", "<LocationProvider>NONE</LocationProvider><IgnoreCompass>TRUE</IgnoreCompass>", true,
         0xCA, nullptr, false, false, false, 15.0f, 5.0f, 0, false, 0.0f},
        {"otherLocationProvider", "<LocationProvider>gps</LocationProvider><IgnoreCompass>no</IgnoreCompass>", true,
         0xCF, nullptr, false, false, false, 15.0f, 5.0f, 0, false, 0.0f},
        {"translationWithOrigin", "<IncludeTranslation>True</IncludeTranslation>" + origin, true, 0xCF, nullptr,
         true, false, false, 15.0f, 5.0f, 0, false, 0.0f},
        {"translationLatitudeOnly",
         "<IncludeTranslation>true</IncludeTranslation><OriginCoordinates><Latitude>1</Latitude></OriginCoordinates>"
         "<UseCustomFusion>true</UseCustomFusion>",
         false, 0xCF, "ERROR: Including translation requires the definition of the LLA coordinates of the origin!",
         true, false, false, 15.0f, 5.0f, 0, false, 0.0f},
        {"fusionAndCorrection",
         "<UseCustomFusion>TRUE</UseCustomFusion><UseGravityToCorrectIMUTracking>true</UseGravityToCorrectIMUTracking>"
         "<MinimumErrorInDegreesToTriggerIMUCorrection>-20</MinimumErrorInDegreesToTriggerIMUCorrection>"
         "<MaximumIMUCorrectionInDegrees>7.5</MaximumIMUCorrectionInDegrees>",
         true, 0xCF, nullptr, false, true, true, 20.0f, 7.5f, 0, false, 0.0f},
        {"gravityCorrectionIsCaseSensitive", "<UseGravityToCorrectIMUTracking>TRUE</UseGravityToCorrectIMUTracking>",
         true, 0xCF, nullptr, false, false, false, 15.0f, 5.0f, 0, false, 0.0f},
        {"gestureEstimator", "<MotionDirection>1</MotionDirection><MinGyroscopeMaskForTranslation>-0.25"
                             "</MinGyroscopeMaskForTranslation>",
         true, 0xCF, nullptr, false, false, false, 15.0f, 5.0f, 1, true, -0.25f},
        {"maskOnlyWithDirectionOne", "<MotionDirection>2</MotionDirection><MinGyroscopeMaskForTranslation>3"
                                     "</MinGyroscopeMaskForTranslation>",
         true, 0xCF, nullptr, false, false, false, 15.0f, 5.0f, 2, false, 0.0f},
        {"unknownDirection", "<MotionDirection>3</MotionDirection>", true, 0xCF,
         "ERROR: Gesture estimator not known, please refer to <MotionDirection> tag in xml configuration file", false,
         false, false, 15.0f, 5.0f, 3, false, 0.0f},
        {"negativeDirection", "<MotionDirection>-4</MotionDirection>", true, 0xCF, nullptr, false, false, false,
         15.0f, 5.0f, -4, false, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Loaded loaded = load(c.parameters);
        GPSCompassSensorSource& s = *loaded.sensor;
        EXPECT_EQ(c.result, loaded.result);
        // A case without an expected error must log nothing at all, so a new message on a normal
        // path fails here.
        if (c.error)
            EXPECT_NE(std::string::npos, loaded.log.find(c.error)) << loaded.log;
        else
            EXPECT_EQ("", loaded.log);
        EXPECT_EQ(c.requiredSensors, s.getRequiredSensors());
        EXPECT_EQ(c.translation, s.isIncludingTranslation());
        EXPECT_EQ("GPSCompass", s.getSensorID());
        EXPECT_EQ(4, s.getSensorType());
        if (!c.result) {
            // Nothing after the origin is read and nothing is set up.
            EXPECT_FALSE(s.isUsingCustomFusion());
            EXPECT_EQ(nullptr, s.getIMUTracker());
            EXPECT_EQ(0, s.getNumberOfCoordinateSystems());
            // The remaining expectations describe a completed load and do not apply after a
            // failure.
            continue;
        }
        EXPECT_EQ(c.fusion, s.isUsingCustomFusion());
        EXPECT_EQ(c.gravityCorrection, s.isUsingGravityCorrection());
        EXPECT_FLOAT_EQ(c.minimumError, s.getMinimumCorrectionErrorDegrees());
        EXPECT_FLOAT_EQ(c.maximumCorrection, s.getMaximumCorrectionDegrees());
        EXPECT_EQ(c.motionDirection, s.getMotionDirection());
        EXPECT_EQ(c.estimator, s.getGestureEstimator() != nullptr);
        EXPECT_FLOAT_EQ(c.mask, s.getMinGyroscopeMask());
        EXPECT_NE(nullptr, s.getIMUTracker());
        EXPECT_EQ(1, s.getNumberOfCoordinateSystems());
    }
}

// Follows the settings from the XML through the sensor into the IMUTracking it creates, including
// the change of units on the way.
TEST(GpsCompassSensor, PassesInertialSettingsToTheTracker)
{
    QuietLog quiet;
    const float degrees = static_cast<float>(PI / 180.0);
    struct Case {
        const char* name;
        const char* parameters;
        // In radians per second, although the configuration gives degrees per second.
        float gyroscopeThreshold;
        double maximumDeltaTime;
        float biasX;
        size_t decayWeights;
    };
    // The sensitivity loses its sign and is cut off at 359 degrees, so -400 becomes 359. In
    // deltaAndDecay both values become positive, and 2 s of decay in steps of 0.25 s gives 8
    // weights.
    const Case cases[] = {
        {"defaults", "", 0.0f, 0.5, 0.0f, 3},
        {"sensitivityLimited", "<GyroscopeSensitivity>-400</GyroscopeSensitivity>", 359.0f * degrees, 0.5, 0.0f, 3},
        {"sensitivityAbsolute", "<GyroscopeSensitivity>-2</GyroscopeSensitivity>", 2.0f * degrees, 0.5, 0.0f, 3},
        {"deltaAndDecay",
         "<MaximumDeltaTime>-0.25</MaximumDeltaTime><DecaySeconds>-2</DecaySeconds>"
         "<InitialBiasGyroscopeX>0.125</InitialBiasGyroscopeX>",
         0.0f, 0.25, 0.125f, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Loaded loaded = load(c.parameters);
        ASSERT_TRUE(loaded.result);
        const trelvo::tracking::IMUTracking* imu = loaded.sensor->getIMUTracker();
        ASSERT_NE(nullptr, imu);
        EXPECT_NEAR(c.gyroscopeThreshold, imu->getGyroscopeThreshold(), 1e-5f);
        EXPECT_DOUBLE_EQ(c.maximumDeltaTime, imu->getMaximumDeltaTime());
        EXPECT_FLOAT_EQ(c.biasX, imu->getGyroscopeBias().x());
        EXPECT_EQ(c.decayWeights, imu->getDecayWeights().size());
    }
}

// Both names can be looked up by id, yet poses and qualities hold an entry for id 1 alone.
TEST(GpsCompassSensor, RegistersEveryNameButTracksOnlyTheFirst)
{
    Loaded loaded = load("", 2);
    ASSERT_TRUE(loaded.result);
    GPSCompassSensorSource& s = *loaded.sensor;
    EXPECT_EQ(2, s.getNumberOfCoordinateSystems());
    EXPECT_EQ("cos1", s.getCoordinateSystemName(1));
    EXPECT_EQ("cos2", s.getCoordinateSystemName(2));
    Frame frame;
    frame.sensorValues.attitude = Rotation(IDENTITY);
    frame.sensorValues.attitudeTimestamp = 1.0;
    s.processFrame(&frame);
    std::map<int, FMatrix> poses;
    s.getPoses(poses);
    ASSERT_EQ(1u, poses.size());
    EXPECT_EQ(1, poses.begin()->first);
    ASSERT_EQ(1u, s.getQualities()->size());
    EXPECT_EQ(1.0f, s.getQualities()->at(1));
}

// Three configuration names lead to one class, so what the sensor does is set by its parameters
// and not by its type name.
TEST(GpsCompassSensor, FactoryBuildsItForAllThreeNames)
{
    for (const char* name : {"GPSCompassSensorSource", "OrientationSensorSource", "AccelerometerSensorSource"}) {
        SCOPED_TRACE(name);
        std::unique_ptr<trelvo::tracking::ISensor> sensor(trelvo::tracking::createSensor(name, ""));
        ASSERT_NE(nullptr, sensor);
        EXPECT_NE(nullptr, dynamic_cast<GPSCompassSensorSource*>(sensor.get()));
    }
}

// The unwrapped heading stays continuous across north by adding or removing whole turns, so it can
// leave the range from 0 to 360. Smoothing needs this, as the mean of 350 and 10 would otherwise
// point south.
TEST(GpsCompassSensor, UnwrapsTheHeading)
{
    struct Case {
        const char* name;
        std::vector<float> headings;
        std::vector<float> expected;
    };
    // From 90 to 350 is a jump of 260, so one turn comes off and leaves -10. From 340 to 150 is
    // -190, so one turn is added: 510. A jump of exactly 180, from 20 to 200, stays as it is.
    // Against -300, headings of 250 and 190 are 550 and 490 away, and two turns come off: -470 and
    // -530.
    const Case cases[] = {
        {"acrossNorth", {90, 350, 10, 30}, {90, -10, 10, 30}},
        {"backAcrossNorth", {10, 350, 340, 20, 200}, {10, -10, -20, 20, 200}},
        {"forwardAcrossNorth", {170, 340, 150, 10}, {170, 340, 510, 370}},
        {"beyondFourEighty", {300, 240, 180, 120, 60, 250}, {-60, -120, -180, -240, -300, -470}},
        {"justAboveFourEighty", {300, 240, 180, 120, 60, 190}, {-60, -120, -180, -240, -300, -530}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One sensor sees the whole sequence, since each result depends on the heading before it.
        // The first one is compared with 0, which is why a starting 300 already becomes -60.
        GPSCompassSensorSource sensor;
        for (size_t i = 0; i < c.headings.size(); ++i) {
            // Frames without attitude and without gravity only move the heading.
            Frame frame;
            frame.sensorValues.heading = c.headings[i];
            sensor.processFrame(&frame);
            EXPECT_FLOAT_EQ(c.expected[i], sensor.getUnwrappedHeading()) << "frame " << i;
        }
        std::map<int, FMatrix> poses;
        sensor.getPoses(poses);
        EXPECT_TRUE(poses.empty());
    }
}

// One frame with its configuration and the pose that must follow. The attitude, when present and
// not ignored, takes precedence over gravity and heading.
struct PoseCase {
    const char* name;
    bool attitude;
    // Null when the case has no attitude; it is read only if the attitude flag is set.
    const float* attitudeRows;
    Vector3d gravity;
    float heading;
    std::string parameters;
    // In degrees, made with northStep and eastStep, so the expected translation is a round number
    // of millimetres.
    double latitudeStep;   // device position relative to the origin (48.1, 11.5)
    double longitudeStep;
    float rotation[9];
    Vector3d translation;
};

// The translation is -R times the east, north, up offset of the device. In southWestUpright the
// offset (-4000, -3000, 0) turned by R is (3000, 0, 4000), which gives (-3000, 0, -4000).
TEST(GpsCompassSensor, PoseFromAttitudeOrGravityAndHeading)
{
    QuietLog quiet;
    const std::string ignore = "<IgnoreHorizontalMovement>true</IgnoreHorizontalMovement>";
    const std::string withOrigin = "<IncludeTranslation>true</IncludeTranslation><OriginCoordinates><Latitude>48.1"
                                   "</Latitude><Longitude>11.5</Longitude></OriginCoordinates>";
    const float c20 = static_cast<float>(std::cos(20.0 * PI / 180.0));
    const float s20 = static_cast<float>(std::sin(20.0 * PI / 180.0));
    const PoseCase cases[] = {
        {"attitude", true, QUARTER_TURN_Z, Vector3d(0, -1, 0), 90, "", 0, 0, {0, -1, 0, 1, 0, 0, 0, 0, 1}, Vector3d()},
        // Upright device: the camera's z axis is horizontal, y points down.
        {"uprightNorth", false, nullptr, Vector3d(0, -1, 0), 0, "", 0, 0, {0, -1, 0, 0, 0, 1, -1, 0, 0}, Vector3d()},
        {"uprightEast", false, nullptr, Vector3d(0, -1, 0), 90, "", 0, 0, {-1, 0, 0, 0, 0, 1, 0, 1, 0}, Vector3d()},
        {"uprightTwenty", false, nullptr, Vector3d(0, -1, 0), 20, "", 0, 0, {-s20, -c20, 0, 0, 0, 1, -c20, s20, 0},
         Vector3d()},
        {"flatNorth", false, nullptr, Vector3d(0, 0, -1), 0, "", 0, 0, {1, 0, 0, 0, 1, 0, 0, 0, 1}, Vector3d()},
        {"flatEast", false, nullptr, Vector3d(0, 0, -1), 90, "", 0, 0, {-1, 0, 0, 0, -1, 0, 0, 0, 1}, Vector3d()},
        {"flatFaceDown", false, nullptr, Vector3d(0, 0, 1), 0, "", 0, 0, {-1, 0, 0, 0, 1, 0, 0, 0, -1}, Vector3d()},
        {"attitudeIgnoredWithoutHorizontalMovement", true, QUARTER_TURN_Z, Vector3d(0, -1, 0), 90, ignore, 0, 0,
         {0, -1, 0, 0, 0, 1, -1, 0, 0}, Vector3d()},
        {"gravityWithoutHeadingWhenIgnoring", false, nullptr, Vector3d(0, -1, 0), 90, ignore, 0, 0,
         {0, -1, 0, 0, 0, 1, -1, 0, 0}, Vector3d()},
        {"atOrigin", true, IDENTITY, Vector3d(), 0, withOrigin, 0, 0, {1, 0, 0, 0, 1, 0, 0, 0, 1}, Vector3d()},
        {"oneMetreEast", true, IDENTITY, Vector3d(), 0, withOrigin, 0, eastStep(48.1, 1.0),
         {1, 0, 0, 0, 1, 0, 0, 0, 1}, Vector3d(-1000, 0, 0)},
        {"twoMetresNorthTurned", true, QUARTER_TURN_Z, Vector3d(), 0, withOrigin, northStep(2.0), 0,
         {0, -1, 0, 1, 0, 0, 0, 0, 1}, Vector3d(2000, 0, 0)},
        {"southWestUpright", false, nullptr, Vector3d(0, -1, 0), 0, withOrigin, -northStep(3.0),
         -eastStep(48.1, 4.0), {0, -1, 0, 0, 0, 1, -1, 0, 0}, Vector3d(-3000, 0, -4000)},
    };
    for (const PoseCase& c : cases) {
        SCOPED_TRACE(c.name);
        Loaded loaded = load(c.parameters);
        ASSERT_TRUE(loaded.result);
        Frame frame;
        trelvo::SensorValues& v = frame.sensorValues;
        // Rotation and timestamp are set together; cases without attitude leave both at their
        // defaults, and the sensor then falls back to gravity.
        if (c.attitude) {
            v.attitude = Rotation(c.attitudeRows);
            v.attitudeTimestamp = 5.0;
        }
        v.gravity = c.gravity;
        v.heading = c.heading;
        // The location is given in all the cases, so those without a configured origin also show
        // that it is not used on its own.
        v.location = LLACoordinate(48.1 + c.latitudeStep, 11.5 + c.longitudeStep, 0.0, 5.0);
        loaded.sensor->processFrame(&frame);

        FMatrix pose(4, 4);
        ASSERT_TRUE(loaded.sensor->getPose(1, pose));
        expectPose(pose, c.rotation, c.translation, 0.01f);
        // Ignoring horizontal movement drops the attitude even when the device supplies one, and
        // the pose then comes from gravity as if the heading were 0.
        EXPECT_EQ(c.attitude && c.parameters != ignore, loaded.sensor->getHasAttitudePose());
        // The heading is unwrapped only in frames without attitude. With one it remains at its
        // initial 0, even where the attitude itself is ignored.
        EXPECT_FLOAT_EQ(c.attitude ? 0.0f : c.heading, loaded.sensor->getUnwrappedHeading());
    }
}

// Gravity stays constant over the frames, so a change in the pose comes from the smoothed heading.
TEST(GpsCompassSensor, SmoothsGravityAndHeading)
{
    Loaded loaded = load("");
    GPSCompassSensorSource& s = *loaded.sensor;
    // Headings 10, 20, 20: the level follows the first two exactly, then
    // (20 + 10) * 0.01 + 20 * 0.99 = 20.1.
    const float headings[] = {10, 20, 20};
    // The third value mixes a prediction with the measurement: the last level 20 plus the last
    // trend 10 predicts 30, weighted 0.01, and the measured 20 is weighted 0.99. Without the trend
    // term the result would be 20.
    const float smoothed[] = {10, 20, 20.1f};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        Frame frame;
        frame.sensorValues.gravity = Vector3d(0, -1, 0);
        frame.sensorValues.heading = headings[i];
        s.processFrame(&frame);
        const double h = smoothed[i] * PI / 180.0;
        const float c = static_cast<float>(std::cos(h));
        const float sn = static_cast<float>(std::sin(h));
        FMatrix pose(4, 4);
        ASSERT_TRUE(s.getPose(1, pose));
        expectPose(pose, {-sn, -c, 0, 0, 0, 1, -c, sn, 0}, Vector3d(), 1e-6f);
    }
}

// A zero gravity means no new measurement and keeps what was there. A gravity that is present but
// not of unit length takes the pose away.
TEST(GpsCompassSensor, GravityThatIsMissingOrNotOfUnitLength)
{
    Loaded loaded = load("");
    GPSCompassSensorSource& s = *loaded.sensor;
    struct Step {
        Vector3d gravity;
        bool hasPose;
    };
    // The order matters, because each step starts from the result of the one before. After 1.2 has
    // cleared the pose, a zero vector does not bring it back. A length of 1.004 has the squared
    // length 1.008, inside the band of 0.01 around 1.
    const Step steps[] = {
        {Vector3d(0, 0, 0), false},     // nothing yet
        {Vector3d(0, -1, 0), true},
        {Vector3d(0, 0, 0), true},      // the previous pose stays
        {Vector3d(0, 0, 1.2f), false},  // squared length 1.44
        {Vector3d(0, 0, 0), false},
        {Vector3d(0, -1.004f, 0), true},  // within the 0.01 of the squared length
    };
    for (size_t i = 0; i < sizeof(steps) / sizeof(steps[0]); ++i) {
        SCOPED_TRACE(i);
        Frame frame;
        frame.sensorValues.gravity = steps[i].gravity;
        s.processFrame(&frame);
        std::map<int, FMatrix> poses;
        s.getPoses(poses);
        EXPECT_EQ(steps[i].hasPose ? 1u : 0u, poses.size());
        // Poses and qualities must appear and vanish together, so a caller never finds a quality
        // without its pose.
        EXPECT_EQ(steps[i].hasPose ? 1u : 0u, s.getQualities()->size());
    }
}

// An all-zero matrix is no rotation. It must neither be reported nor become the starting pose of
// the inertial tracker, where it would spoil the poses integrated from it.
TEST(GpsCompassSensor, ZeroAttitudeIsNeverReportedOrAnchored)
{
    Loaded loaded = load("<UseCustomFusion>true</UseCustomFusion>");
    GPSCompassSensorSource& s = *loaded.sensor;
    Frame frame;
    frame.sensorValues.attitude = Rotation(IDENTITY);
    frame.sensorValues.attitudeTimestamp = 1.0;
    s.processFrame(&frame);
    // Confirms that the first sensor holds a pose, so the loop below shows an existing pose being
    // withdrawn and not merely one that never came.
    ASSERT_EQ(1u, s.getQualities()->size());

    const float zeros[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    Loaded fresh = load("<UseCustomFusion>true</UseCustomFusion>");
    // The same broken frame goes to a sensor that was already tracking and to one that has seen
    // nothing yet.
    for (GPSCompassSensorSource* sensor : {&s, fresh.sensor.get()}) {
        Frame broken;
        broken.sensorValues.attitude = Rotation(zeros);
        broken.sensorValues.attitudeTimestamp = 2.0;
        sensor->processFrame(&broken);
        std::map<int, FMatrix> poses;
        sensor->getPoses(poses);
        EXPECT_TRUE(poses.empty());
        EXPECT_TRUE(sensor->getQualities()->empty());
    }
    // Asked of the fresh sensor alone; the other one was given a valid attitude before the broken
    // frame.
    EXPECT_FALSE(fresh.sensor->getIMUTracker()->hasPose());
}

// With fusion the first attitude pose anchors the inertial tracker; later
// frames report the integrated pose: readings every 0.01 s at (0, 0, w) turn
// the camera by -w * (t - anchor - 0.005) about its z axis.
TEST(GpsCompassSensor, FusesWithInertialTracking)
{
    QuietLog quiet;
    struct Case {
        const char* name;
        std::string parameters;
        float rate;
        bool fused;
    };
    // The rates of 1 and -2 check both directions of turn. With fusion off the gyroscope is
    // ignored and the identity reported by the device stands. A bias technique of -1 keeps the
    // estimate from taking part of the rate away.
    const Case cases[] = {
        {"fused", "<UseCustomFusion>true</UseCustomFusion><BiasEstimationTechnique>-1</BiasEstimationTechnique>",
         1.0f, true},
        {"fusedOtherWay", "<UseCustomFusion>true</UseCustomFusion><BiasEstimationTechnique>-1</BiasEstimationTechnique>",
         -2.0f, true},
        {"notFused", "<BiasEstimationTechnique>-1</BiasEstimationTechnique>", 1.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Loaded loaded = load(c.parameters);
        GPSCompassSensorSource& s = *loaded.sensor;
        // Both frames point to this one image, so it has to outlive them, and its timestamp must
        // be moved on before the second frame is processed.
        trelvo::ImageStruct image;
        image.timestamp = 10.0;
        Frame first;
        first.capturedImage = &image;
        first.sensorValues.attitude = Rotation(IDENTITY);
        first.sensorValues.attitudeTimestamp = 10.0;
        s.processFrame(&first);
        FMatrix pose(4, 4);
        ASSERT_TRUE(s.getPose(1, pose));
        // The first frame reports the attitude unchanged, with or without fusion, as no time has
        // passed since the anchor.
        expectPose(pose, IDENTITY, Vector3d(), 1e-6f);
        EXPECT_EQ(c.fused, s.getIMUTracker()->hasPose());

        // The device still reports the identity; the gyroscope says it turns.
        image.timestamp = 10.1;
        Frame second;
        second.capturedImage = &image;
        second.sensorValues.attitude = Rotation(IDENTITY);
        second.sensorValues.attitudeTimestamp = 10.1;
        // The readings run from 10.01 to 10.1, the time of the second image, so the whole interval
        // since the anchor is covered.
        for (int k = 1; k <= 10; ++k) {
            SensorReading reading;
            reading.timestamp = 10.0 + k * 0.01;
            reading.values = Vector3d(0, 0, c.rate);
            second.sensorValues.historicalGyroscopeVector.push_back(reading);
        }
        s.processFrame(&second);
        ASSERT_TRUE(s.getPose(1, pose));
        // The first interval rises from zero velocity and counts half, so ten readings cover 0.005
        // + 9 * 0.01 = 0.095 s at full rate. The angle is -0.095 rad for rate 1 and 0.19 rad for
        // rate -2.
        const float angle = c.fused ? -c.rate * 0.095f : 0.0f;
        const float co = std::cos(angle);
        const float si = std::sin(angle);
        expectPose(pose, {co, -si, 0, si, co, 0, 0, 0, 1}, Vector3d(), 1e-4f);
    }
}

// The command returns the gesture translation as three numbers separated by spaces, and zeros
// while no translation has been estimated.
TEST(GpsCompassSensor, GestureTranslationCommand)
{
    struct Case {
        const char* name;
        const char* parameters;
        const char* command;
        const char* answer;
    };
    // The command is found anywhere in the text, so words around it do no harm. A shortened
    // command does not match and gets the fixed answer instead of an empty one.
    const Case cases[] = {
        {"directionTwo", "<MotionDirection>2</MotionDirection>", "getTranslationByGesture", "0 0 0"},
        {"insideLongerText", "<MotionDirection>1</MotionDirection>", "please getTranslationByGesture now", "0 0 0"},
        {"otherCommand", "<MotionDirection>1</MotionDirection>", "getTranslation", "sensorCommand not implemented"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Loaded loaded = load(c.parameters);
        Frame frame;
        frame.sensorValues.attitude = Rotation(IDENTITY);
        frame.sensorValues.attitudeTimestamp = 1.0;
        loaded.sensor->processFrame(&frame);
        EXPECT_EQ(c.answer, loaded.sensor->sensorCommand(c.command, ""));
    }
}

// Point tracks scripted per call of trackImage.
class ScriptedEstimator : public trelvo::tracking::GestureEstimator {
public:
    ScriptedEstimator() : GestureEstimator(0, 0, 0, 500) {}
    void trackImage(const trelvo::graphics::Image*) override
    {
        // The tracks are rebuilt on each call under the same keys, so the sensor can match the
        // points of two frames by key.
        tracks.clear();
        // Six points spread over x and y, all moved right by 5 pixels per call: the first has x =
        // 100 in the first frame and 105 in the second.
        for (int i = 0; i < 6; ++i)
            tracks[trelvo::Vector2di(i, i % 2)] =
                trelvo::tracking::ImagePointTrack(100.0f + 20.0f * i + shift * calls, 80.0f + 7.0f * i);
        ++calls;
    }
    float shift = 5.0f;
    // Also tells the test whether the sensor asked for tracks at all, which it must not do when
    // the device turns too fast.
    int calls = 0;
};

// Skips the XML and sets the inherited members directly, as a configuration with motion direction
// 1 would, but with the scripted estimator in place.
class ScriptedGpsSensor : public GPSCompassSensorSource {
public:
    explicit ScriptedGpsSensor(float mask)
    {
        motionDirection = 1;
        minGyroscopeMask = mask;
        // The base class owns the estimator through gestureEstimator. The plain pointer is kept
        // for looking at it and must not be deleted.
        estimator = new ScriptedEstimator();
        gestureEstimator.reset(estimator);
    }
    ScriptedEstimator* estimator;
};

TEST(GpsCompassSensor, GestureTranslationFromTheEstimator)
{
    struct Case {
        const char* name;
        float mask;
        float rate;
        int estimatorCalls;
        float tx;  // after the second frame
    };
    // The shift of 5 pixels at a focal length of 500 is 0.01, and its sign turns because the
    // camera moves against the flow. A rate of 0.2 exceeds the mask of 0.1, so the estimator is
    // not called and the translation stays 0. Rates of 0 and 0.05 do not exceed their masks.
    const Case cases[] = {
        {"still", 0.0f, 0.0f, 2, -0.01f},
        {"rotatingTooMuch", 0.1f, 0.2f, 0, 0.0f},
        {"rotatingWithinMask", 0.1f, 0.05f, 2, 0.01f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedGpsSensor sensor(c.mask);
        trelvo::MobileCamera camera;
        camera.setIntrinsics(500.0f, 500.0f, 160.0f, 120.0f);
        sensor.setCamera(camera);
        EXPECT_FLOAT_EQ(160.0f, sensor.estimator->getPrincipalPointX());
        EXPECT_FLOAT_EQ(120.0f, sensor.estimator->getPrincipalPointY());
        // The estimator works with a single focal length, the mean of the two that the camera
        // reports, so the test asks the camera and does not assume 500.
        EXPECT_FLOAT_EQ((camera.getFx() + camera.getFy()) / 2.0f, sensor.estimator->getFocalLength());
        // Two frames are needed: the first provides the starting points and the second the flow
        // from which the translation is estimated.
        for (int i = 0; i < 2; ++i) {
            Frame frame;
            frame.sensorValues.attitude = Rotation(IDENTITY);
            frame.sensorValues.attitudeTimestamp = 1.0 + i;
            SensorReading reading;
            reading.timestamp = 1.0 + i;
            reading.values = Vector3d(0, c.rate, 0);
            frame.sensorValues.historicalGyroscopeVector.push_back(reading);
            sensor.processFrame(&frame);
        }
        EXPECT_EQ(c.estimatorCalls, sensor.estimator->calls);
        const Vector3d t = sensor.getGestureTranslation();
        // With no rotation, or no estimate at all, the translation is known in advance. For the
        // slowly turning case it is only required to differ from the plain flow value.
        if (c.estimatorCalls == 0 || c.rate == 0.0f) {
            EXPECT_NEAR(c.tx * (sensor.estimator->getFocalLength() < 0 ? -1.0f : 1.0f), t.x, 1e-4f);
            EXPECT_NEAR(0.0f, t.y, 1e-4f);
        } else {
            // The rotation's share is taken out of the flow.
            EXPECT_GT(std::fabs(t.x - c.tx), 1e-3f);
        }
        const std::string answer = sensor.sensorCommand("getTranslationByGesture", "");
        // The answer must carry the same digits as the stored values, so the expected text goes
        // through the same conversion with the same precision.
        EXPECT_EQ(trelvo::common::toString(t.x, 20, false) + " " + trelvo::common::toString(t.y, 20, false) + " " +
                      trelvo::common::toString(t.z, 20, false),
                  answer);
    }
}

TEST(GeoOffset, SignedEastAndNorthInMillimetres)
{
    struct Case {
        const char* name;
        double latitude0, longitude0, latitude1, longitude1;
        // Expected results in millimetres, with east and north positive, although the name of the
        // function speaks of metres.
        double east, north;
    };
    // The last case shows which latitude sets the length of a degree east: the start, at 60, and
    // not the end, at 10. North is then the arc of -50 degrees along the meridian, independent of
    // the longitude.
    const Case cases[] = {
        {"same", 48.1, 11.5, 48.1, 11.5, 0, 0},
        {"eastAtEquator", 0, 0, 0, northStep(1.0), 1000, 0},
        {"westAtEquator", 0, 0, 0, -northStep(1.0), -1000, 0},
        {"north", 48.1, 11.5, 48.1 + northStep(250.0), 11.5, 0, 250000},
        {"southEast", 48.1, 11.5, 48.1 - northStep(10.0), 11.5 + eastStep(48.1, 20.0), 20000, -10000},
        {"eastOnlyAlongTheStartLatitude", 60, 10, 10, 10 + eastStep(60, 5.0), 5000, -50.0 * PI / 180.0 * EARTH_RADIUS * 1000.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both start at 1, so the case with two equal positions passes only if zeros are really
        // written.
        double east = 1, north = 1;
        trelvo::geo::getOffsetMeters(c.latitude0, c.longitude0, c.latitude1, c.longitude1, east, north);
        EXPECT_NEAR(c.east, east, 1e-3);
        EXPECT_NEAR(c.north, north, 1e-3);
    }
}

}  // namespace

namespace {

using trelvo::tracking::normalizeVector3;
using trelvo::tracking::rotationFromGravity;

// The third column of the result is the normalized gravity with its sign turned, so world up as
// seen from the camera. The heading then fixes the turn about that axis, which gravity alone
// leaves open.
TEST(GravityRotation, RotationFromGravityAndHeading)
{
    const float c30 = static_cast<float>(std::cos(30.0 * PI / 180.0));
    const float s30 = static_cast<float>(std::sin(30.0 * PI / 180.0));
    const float r2 = static_cast<float>(std::sqrt(0.5));
    struct Case {
        const char* name;
        Vector3d gravity;
        float heading;
        float rotation[9];
    };
    // Length does not matter: -9.81 gives the same matrix as -1. In landscape gravity (-1, 0, 0)
    // leads to the third column (1, 0, 0). The flat cases need their own rule, because the
    // camera's viewing axis is then vertical and has no compass direction.
    const Case cases[] = {
        {"upright", Vector3d(0, -1, 0), 0, {0, -1, 0, 0, 0, 1, -1, 0, 0}},
        {"uprightMetric", Vector3d(0, -9.81f, 0), 0, {0, -1, 0, 0, 0, 1, -1, 0, 0}},
        {"uprightEast", Vector3d(0, -1, 0), 90, {-1, 0, 0, 0, 0, 1, 0, 1, 0}},
        {"uprightThirty", Vector3d(0, -1, 0), 30, {-s30, -c30, 0, 0, 0, 1, -c30, s30, 0}},
        {"landscape", Vector3d(-1, 0, 0), 0, {0, 0, 1, 0, 1, 0, -1, 0, 0}},
        // Tilted by 45 degrees about x: third column (0, r2, r2).
        {"tilted", Vector3d(0, -r2, -r2), 0, {0, -1, 0, r2, 0, r2, -r2, 0, r2}},
        {"flat", Vector3d(0, 0, -1), 0, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
        // Flat: turned about z by -(heading + 90) degrees.
        {"flatSouth", Vector3d(0, 0, -1), 180, {0, 1, 0, -1, 0, 0, 0, 0, 1}},
        {"flatWest", Vector3d(0, 0, -1), -90, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
        {"flatFaceDown", Vector3d(0, 0, 1), 0, {-1, 0, 0, 0, 1, 0, 0, 0, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The 7 in each element shows that the function writes the whole matrix, including the
        // zero translation and the last row that expectPose checks.
        FMatrix out(4, 4, 7.0f);
        rotationFromGravity(c.gravity.x, c.gravity.y, c.gravity.z, c.heading, out);
        expectPose(out, c.rotation, Vector3d(), 0.0f);
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k)
                EXPECT_FALSE(std::isnan(out(r, k)));
    }
}

// With a heading, a device lying flat facing up gets the limit of nearly flat
// ones, whichever way they tilt (a heading of exactly 0 means no turn at all).
// Facing down no limit exists; the pose is still a proper rotation.
TEST(GravityRotation, FlatDeviceIsTheLimitOfNearlyFlatOnes)
{
    // Zero is left out of these headings because it stands for no turn in the flat case and does
    // not follow the limit.
    for (float heading : {45.0f, 90.0f, 200.0f, -30.0f}) {
        SCOPED_TRACE(heading);
        FMatrix flat(4, 4);
        rotationFromGravity(0, 0, -1, heading, flat);
        // Tilts of about 1e-4 rad in four directions. Each result must lie within 1e-3 of the flat
        // one, so the pose does not jump when a device on a table wobbles through level.
        const Vector3d tilts[] = {Vector3d(1e-4f, 0, 0), Vector3d(-1e-4f, 0, 0), Vector3d(0, 1e-4f, 0),
                                  Vector3d(7e-5f, -7e-5f, 0)};
        for (const Vector3d& tilt : tilts) {
            FMatrix nearly(4, 4);
            rotationFromGravity(tilt.x, tilt.y, -1, heading, nearly);
            for (int r = 0; r < 4; ++r)
                for (int k = 0; k < 4; ++k)
                    EXPECT_NEAR(flat(r, k), nearly(r, k), 1e-3f) << r << ", " << k;
        }

        FMatrix down(4, 4);
        rotationFromGravity(0, 0, 1, heading, down);
        Eigen::Matrix3f r;
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < 3; ++k)
                r(i, k) = down(i, k);
        EXPECT_LT((r * r.transpose() - Eigen::Matrix3f::Identity()).norm(), 1e-5f);
        EXPECT_NEAR(1.0f, r.determinant(), 1e-5f);
        EXPECT_NEAR(-1.0f, r(2, 2), 1e-6f);
    }
}

TEST(GravityRotation, TooShortGravityLeavesTheOutputUnchanged)
{
    // The lengths are 0, 0.0707 and 0.0999, all under 0.1. So short a vector gives no reliable
    // direction, and the caller's matrix keeps its previous content, a property callers can use to
    // hold on to an earlier pose.
    for (const Vector3d& g : {Vector3d(0, 0, 0), Vector3d(0.05f, 0, 0.05f), Vector3d(0, 0.0999f, 0)}) {
        FMatrix out(4, 4, 7.0f);
        rotationFromGravity(g.x, g.y, g.z, 30.0f, out);
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(7.0f, out(r, k));
    }
}

// Works in place and returns false when the length cannot be used, in which case the vector keeps
// its values and is not divided by zero.
TEST(GravityRotation, NormalizeVector)
{
    struct Case {
        float in[3];
        bool ok;
        float out[3];
    };
    const Case cases[] = {
        {{3, 4, 0}, true, {0.6f, 0.8f, 0}},
        {{0, 0, -2}, true, {0, 0, -1}},
        {{0, 0, 0}, false, {0, 0, 0}},
        {{1e-30f, 0, 0}, false, {1e-30f, 0, 0}},  // its squared length underflows to 0
    };
    for (const Case& c : cases) {
        // The cases are const and the function overwrites its argument, so each one is copied
        // first.
        float v[3] = {c.in[0], c.in[1], c.in[2]};
        EXPECT_EQ(c.ok, normalizeVector3(v));
        for (int i = 0; i < 3; ++i)
            EXPECT_FLOAT_EQ(c.out[i], v[i]);
    }
}

}  // namespace

#include "Tracking/Framework/TrackingManager.h"

#include <trelvo/PathOrString.h>

namespace {

// The built-in configurations track the device attitude through the manager.
TEST(GpsCompassSensor, KeywordConfigurationsTrackThroughTheManager)
{
    QuietLog quiet;
    struct Case {
        const char* keyword;
        int requiredSensors;
    };
    // ORIENTATION and ORIENTATION_FUSION need the reduced set 0xCA, the same one that a
    // configuration without location and compass asks for above.
    const Case cases[] = {{"GPS", 0xCF}, {"ORIENTATION", 0xCA}, {"ORIENTATION_FUSION", 0xCA}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyword);
        trelvo::tracking::TrackingManager manager;
        ASSERT_TRUE(manager.setTrackingConfiguration(trelvo::PathOrString(c.keyword)));
        EXPECT_EQ(4, manager.getSensorType());
        EXPECT_EQ(c.requiredSensors, manager.getRequiredSensors());
        ASSERT_EQ(1, manager.getNumberOfDefinedCoordinateSystems());

        // Three frames with rising timestamps and the same attitude, so smoothing or fusion in
        // between has nothing to change and the result must still be the quarter turn.
        for (int i = 1; i <= 3; ++i) {
            trelvo::ImageStruct image;
            image.timestamp = i * 0.1;
            Frame frame;
            frame.capturedImage = &image;
            frame.sensorValues.attitude = Rotation(QUARTER_TURN_Z);
            frame.sensorValues.attitudeTimestamp = i * 0.1;
            manager.processFrame(&frame);
        }
        const trelvo::TrackingValues values = manager.getTrackingValues(1);
        // More than one state counts as tracking, so the test asks the helper and does not compare
        // with a single value.
        EXPECT_TRUE(trelvo::TrackingValues::isTrackingState(values.state)) << values.state;
        float rotation[9];
        values.rotation.getRotationMatrix(rotation);
        for (int k = 0; k < 9; ++k)
            EXPECT_NEAR(QUARTER_TURN_Z[k], rotation[k], 1e-4f) << k;
        // None of the three keywords defines an origin, so the translation has to stay zero.
        EXPECT_NEAR(0.0f, values.translation.x, 1e-3f);
        EXPECT_NEAR(0.0f, values.translation.y, 1e-3f);
        EXPECT_NEAR(0.0f, values.translation.z, 1e-3f);
    }
}

}  // namespace

namespace {

// A device 1 m east and 2 m north of the keyword's origin, turned a quarter
// about z: translation -R (1000, 2000, 0) = (2000, -1000, 0) millimetres.
TEST(GpsCompassSensor, OriginKeywordGivesTheMetricOffset)
{
    QuietLog quiet;
    trelvo::tracking::TrackingManager manager;
    // The origin is part of the keyword text and sets the point from which the device position
    // below is measured.
    ASSERT_TRUE(manager.setTrackingConfiguration(trelvo::PathOrString("GPS_WITH_ORIGIN LAT=48.1 LONG=11.5")));
    EXPECT_EQ(4, manager.getSensorType());
    ASSERT_GE(manager.getNumberOfDefinedCoordinateSystems(), 1);

    trelvo::ImageStruct image;
    image.timestamp = 0.5;
    Frame frame;
    frame.capturedImage = &image;
    frame.sensorValues.attitude = Rotation(QUARTER_TURN_Z);
    frame.sensorValues.attitudeTimestamp = 0.5;
    // The longitude step is computed at the origin's latitude of 48.1, because a metre east is a
    // different angle at each latitude.
    frame.sensorValues.location = LLACoordinate(48.1 + northStep(2.0), 11.5 + eastStep(48.1, 1.0), 0.0, 5.0);
    manager.processFrame(&frame);

    const trelvo::TrackingValues values = manager.getTrackingValues(1);
    EXPECT_TRUE(trelvo::TrackingValues::isTrackingState(values.state)) << values.state;
    EXPECT_NEAR(2000.0f, values.translation.x, 0.01f);
    EXPECT_NEAR(-1000.0f, values.translation.y, 0.01f);
    EXPECT_NEAR(0.0f, values.translation.z, 0.01f);
}

}  // namespace
