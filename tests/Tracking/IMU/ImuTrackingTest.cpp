/*
 * Exercises the gyroscope step and the gravity correction on their own, then the stateful
 * IMUTracking. Poses are world to camera, with the camera centre at -R^T t, so a camera turning at
 * +w about z shows up as -w in the pose. In the tracker tests setPose hands in an anchor,
 * addSensorValues adopts it and buffers gyroscope readings, and getPose integrates the buffered
 * readings up to the asked time. The expected angles come from the trapezoid rule over angular
 * velocities in rad/s and times in seconds.
 */
#include "Tracking/IMU/IMUOrientationStep.h"
#include "Tracking/IMU/IMUTracking.h"

#include "Common/System/Logging.h"
#include "Common/Math/Matrix.h"

#include <trelvo/TrelvoTypes.h>

#include <gtest/gtest.h>

#include <Eigen/Geometry>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace trelvo {
namespace tracking {
namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// Multiply degrees by this to get radians; dividing a measured angle by it gives degrees back, as
// the gravity checks do.
const float kDeg = 3.14159265f / 180.0f;

// Restores the previous level in its destructor, so a test left early by a failed ASSERT does not
// change the log level of the tests that run after it.
class LogLevelGuard {
public:
    LogLevelGuard() : saved(getLogLevel()) { setGlobalLogLevel(1); }
    ~LogLevelGuard() { setGlobalLogLevel(saved); }

private:
    int saved;
};

// The distance is in radians and ignores the sign of the quaternions: q and -q describe the same
// rotation and give 0, so a result may come back with either sign.
float angleBetween(const Eigen::Quaternionf& a, const Eigen::Quaternionf& b)
{
    return a.angularDistance(b);
}

float angleBetween(const Eigen::Vector3f& a, const Eigen::Vector3f& b)
{
    // Rounding can push the dot product of two unit vectors slightly past 1, where acos returns
    // NaN; the clamp turns that into an angle of exactly 0 or pi.
    return std::acos(std::min(1.0f, std::max(-1.0f, a.normalized().dot(b.normalized()))));
}

// ---------------------------------------------------------------------------
// Orientation step

IMUState stateWith(const Eigen::Quaternionf& q, const Eigen::Vector3f& t, const Eigen::Vector3f& w, double gyroTime)
{
    // Both time fields get the same value, so the difference between two states built here is the
    // step length, whichever of the two the integrator reads.
    IMUState s;
    s.orientation = q;
    s.translation = t;
    s.angularVelocity = w;
    s.gyroscopeTime = gyroTime;
    s.time = gyroTime;
    return s;
}

// One step of the integrator. With accepted false nothing but the returned flag is checked,
// because the test leaves before it looks at the pose.
struct StepCase {
    const char* name;
    Eigen::Vector3f w;
    double dt;
    double maximumDeltaTime;
    bool accepted;
};

class GyroscopeStepTest : public testing::TestWithParam<StepCase> {};

TEST_P(GyroscopeStepTest, TurnsByTheAngularVelocityAndKeepsTheCentre)
{
    const StepCase& c = GetParam();
    LogLevelGuard quiet;
    const Eigen::Quaternionf q0(Eigen::AngleAxisf(0.6f, Eigen::Vector3f(1, -2, 0.5f).normalized()));
    const Eigen::Vector3f t0(0.3f, -1.0f, 2.5f);
    const IMUState previous = stateWith(q0, t0, c.w, 5.0);
    // Orientation and translation start as identity and zero, far from the previous pose, so the
    // checks below pass only if the step has written both of them.
    IMUState next = stateWith(Eigen::Quaternionf::Identity(), Eigen::Vector3f::Zero(), c.w, 5.0 + c.dt);

    // The refused cases may log. The capture is ended before the ASSERT, because gtest allows one
    // stderr capture at a time and a return in between would leave it open for the next test.
    CaptureStderr();
    const bool ok = integrateGyroscopeStep(c.maximumDeltaTime, previous, next);
    GetCapturedStderr();
    ASSERT_EQ(ok, c.accepted);
    if (!ok)
        return;

    // The camera-to-world orientation turns by |w| dt about w in the camera frame.
    const float angle = c.w.norm() * static_cast<float>(c.dt);
    // For a zero velocity there is no axis to normalize, so the turn stays the identity instead of
    // being built from a zero vector.
    Eigen::Quaternionf turn = Eigen::Quaternionf::Identity();
    if (angle > 0.0f)
        turn = Eigen::Quaternionf(Eigen::AngleAxisf(angle, c.w.normalized()));
    // Stored orientations are world to camera. Inverting q0 gives camera to world, the turn is
    // applied on the right, in the camera's own frame, and the outer inverse leads back. The
    // result equals turn^-1 * q0.
    const Eigen::Quaternionf expected = (q0.inverse() * turn).inverse();
    EXPECT_LT(angleBetween(next.orientation, expected), 2e-5f);
    EXPECT_NEAR(next.orientation.norm(), 1.0f, 1e-6f);

    // A point maps as R x + t, so the centre is the point that maps to zero, -R^T t. It stays put
    // only if the translation is recomputed along with the orientation; keeping t0 unchanged would
    // move the camera.
    const Eigen::Vector3f centre0 = -(q0.toRotationMatrix().transpose() * t0);
    const Eigen::Vector3f centre1 = -(next.orientation.toRotationMatrix().transpose() * next.translation);
    EXPECT_LT((centre1 - centre0).norm(), 1e-5f);
}

// Failure messages name the case instead of printing its bytes.
void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }

// The limit is inclusive: a step of 0.5 with maximum 0.5 passes and 0.50002 does not. Both 5.5 and
// 0.5 are exact in binary, so atMaximum really compares equal values. Negative steps and NaN in
// the time or the velocity are refused. The names become part of the test names, so they must be
// unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Steps, GyroscopeStepTest,
    testing::Values(StepCase{"still", Eigen::Vector3f::Zero(), 0.01, 0.05, true},
                    StepCase{"aboutZ", Eigen::Vector3f(0, 0, 1), 0.01, 0.05, true},
                    StepCase{"oblique", Eigen::Vector3f(0.3f, -0.2f, 0.5f), 0.02, 0.05, true},
                    StepCase{"fast", Eigen::Vector3f(2.0f, 1.0f, -3.0f), 0.05, 0.05, true},
                    StepCase{"atMaximum", Eigen::Vector3f(0, 1, 0), 0.5, 0.5, true},
                    StepCase{"justAboveMaximum", Eigen::Vector3f(0, 1, 0), 0.50002, 0.5, false},
                    StepCase{"negative", Eigen::Vector3f(0, 1, 0), -0.01, 0.5, false},
                    StepCase{"timeNotANumber", Eigen::Vector3f(0, 1, 0), std::numeric_limits<double>::quiet_NaN(),
                             0.5, false},
                    StepCase{"notANumber",
                             Eigen::Vector3f(std::numeric_limits<float>::quiet_NaN(), 0, 0), 0.01, 0.5, false}),
    [](const testing::TestParamInfo<StepCase>& info) { return std::string(info.param.name); });

// With no rotation the step has to carry the previous pose over into next, which starts as
// identity and zero here. A step that returned early for a zero velocity without copying the pose
// would fail.
TEST(GyroscopeStep, ZeroVelocityLeavesThePoseExactly)
{
    const Eigen::Quaternionf q0(Eigen::AngleAxisf(1.1f, Eigen::Vector3f(0, 1, 0)));
    const IMUState previous = stateWith(q0, Eigen::Vector3f(1, 2, 3), Eigen::Vector3f::Zero(), 1.0);
    IMUState next = stateWith(Eigen::Quaternionf::Identity(), Eigen::Vector3f::Zero(), Eigen::Vector3f::Zero(), 1.01);
    ASSERT_TRUE(integrateGyroscopeStep(0.05, previous, next));
    EXPECT_LT(angleBetween(next.orientation, q0), 1e-6f);
    EXPECT_LT((next.translation - Eigen::Vector3f(1, 2, 3)).norm(), 1e-5f);
}

// ---------------------------------------------------------------------------
// Gravity correction

struct GravityCase {
    const char* name;
    float tiltDegrees;  // about x, camera to world
    // The meaning of the sign depends on the length. A unit vector points down, so (0, 0, -1)
    // means up is +z; at metric length (0, 0, 9.81) means up is +z as well.
    Eigen::Vector3f gravity;
    // A tilt error below this is left alone: 10 degrees with a minimum of 15 gives no turn.
    float minimumDegrees;
    // Largest turn of one call. Its sign does not matter, as -5 limits to 5 degrees just like +5.
    float maximumDegrees;
    float expectedTurnDegrees;
};

class GravityCorrectionTest : public testing::TestWithParam<GravityCase> {};

// The orientation here is camera to world and is corrected in place, so a copy taken before the
// call serves as the reference. An error of 40 degrees with limit 5 has to end at 35.
TEST_P(GravityCorrectionTest, TiltsTowardTheMeasuredUp)
{
    const GravityCase& c = GetParam();
    const Eigen::Quaternionf before(Eigen::AngleAxisf(c.tiltDegrees * kDeg, Eigen::Vector3f::UnitX()));
    Eigen::Quaternionf q = before;
    correctOrientationWithGravity(q, c.gravity, c.minimumDegrees, c.maximumDegrees);

    ASSERT_TRUE(std::isfinite(q.w()) && std::isfinite(q.x()) && std::isfinite(q.y()) && std::isfinite(q.z()));
    EXPECT_NEAR(q.norm(), 1.0f, 1e-5f);
    // This checks the size of the turn but not its direction; a turn of 5 degrees the wrong way
    // would pass here and is caught by the signed difference below.
    EXPECT_NEAR(angleBetween(q, before) / kDeg, c.expectedTurnDegrees, 1e-3f);
    if (c.expectedTurnDegrees > 0.0f) {
        // The world up axis seen from the camera moves toward the measured up.
        const Eigen::Vector3f up(0, 0, 1);
        // The third row of a camera-to-world rotation is the world z axis in camera coordinates.
        // For a 40 degree tilt about x it is (0, sin 40, cos 40), which lies 40 degrees from up.
        const Eigen::Vector3f zBefore = before.toRotationMatrix().row(2).transpose();
        const Eigen::Vector3f zAfter = q.toRotationMatrix().row(2).transpose();
        EXPECT_NEAR((angleBetween(up, zBefore) - angleBetween(up, zAfter)) / kDeg, c.expectedTurnDegrees, 1e-3f);
    }
}

// Failure messages name the case instead of printing its bytes.
void PrintTo(const GravityCase& c, std::ostream* os) { *os << c.name; }

// In wholeAngle the limit of 90 exceeds the 40 degree error, so the tilt is removed in one call.
// In exactlyOpposite the unit vector (0, 0, 1) puts the measured up at -z, against the world up:
// every horizontal axis would do equally well, so no turn is chosen. A null vector has no
// direction at all.
INSTANTIATE_TEST_SUITE_P(
    Tilts, GravityCorrectionTest,
    testing::Values(
        GravityCase{"levelUnitGravity", 0.0f, Eigen::Vector3f(0, 0, -1), 0.0f, 5.0f, 0.0f},
        GravityCase{"levelMetricGravity", 0.0f, Eigen::Vector3f(0, 0, 9.81f), 0.0f, 5.0f, 0.0f},
        GravityCase{"belowMinimum", 10.0f, Eigen::Vector3f(0, 0, -1), 15.0f, 5.0f, 0.0f},
        GravityCase{"limitedToMaximum", 40.0f, Eigen::Vector3f(0, 0, -1), 15.0f, 5.0f, 5.0f},
        GravityCase{"limitedMetric", 40.0f, Eigen::Vector3f(0, 0, 9.81f), 15.0f, 5.0f, 5.0f},
        GravityCase{"negativeMaximum", 40.0f, Eigen::Vector3f(0, 0, -1), 15.0f, -5.0f, 5.0f},
        GravityCase{"wholeAngle", 40.0f, Eigen::Vector3f(0, 0, -1), 15.0f, 90.0f, 40.0f},
        // Degenerate inputs leave the orientation as it is.
        GravityCase{"nullGravity", 40.0f, Eigen::Vector3f(0, 0, 0), 0.0f, 90.0f, 0.0f},
        GravityCase{"exactlyOpposite", 0.0f, Eigen::Vector3f(0, 0, 1), 0.0f, 90.0f, 0.0f}),
    [](const testing::TestParamInfo<GravityCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// IMU tracking

struct Settings {
    // Number of samples after which the bias estimate is frozen. With -1 the initial bias is kept
    // and counts as done from the start.
    int biasSampleCount = 100;
    // Dead band in degrees per second, applied to each component. The same threshold decides which
    // readings are quiet enough for the bias estimate.
    float gyroscopeSensitivity = 0.0f;
    // Number of anchors that can wait for adoption; when more arrive, the oldest is overwritten.
    int poseBufferSize = 1;
    // Time over which extrapolated rotation fades to zero. Divided by maximumDeltaTime it gives
    // the number of decay weights, 1.5 / 0.5 = 3 with these defaults.
    double decaySeconds = 1.5;
    // Fills gaps between readings with interpolated ones and continues past the last reading with
    // fading extrapolated ones.
    bool forceSimulation = false;
    // Makes getPose integrate up to exactly the asked time instead of stopping at the last reading
    // before it.
    bool forceExact = false;
    // Longest step in seconds that is integrated at once; simulated readings are spaced by it.
    double maximumDeltaTime = 0.5;
    Eigen::Vector3f initialBias = Eigen::Vector3f::Zero();
};

// The caller owns the returned tracker. The constructor takes a long row of numbers by position,
// and a swapped pair would still compile because they convert to each other, so the order here has
// to follow the constructor exactly.
IMUTracking* makeTracker(const Settings& s)
{
    return new IMUTracking(1, s.initialBias.x(), s.initialBias.y(), s.initialBias.z(), 0, 0, 0, s.biasSampleCount,
                           s.gyroscopeSensitivity, 0.0f, s.poseBufferSize, s.decaySeconds, s.forceSimulation,
                           s.forceExact, s.maximumDeltaTime);
}

math::FMatrix makePose(const Eigen::Matrix3f& r, const Eigen::Vector3f& t)
{
    // The loops below write just the upper three rows, so the 1 in the bottom right corner comes
    // from setDiagonal.
    math::FMatrix pose(4, 4);
    pose.setDiagonal(1.0f);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            pose(i, j) = r(i, j);
        pose(i, 3) = t[i];
    }
    return pose;
}

Eigen::Matrix3f rotationOf(const math::FMatrix& pose)
{
    Eigen::Matrix3f r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r(i, j) = pose(i, j);
    return r;
}

Eigen::Vector3f translationOf(const math::FMatrix& pose)
{
    return Eigen::Vector3f(pose(0, 3), pose(1, 3), pose(2, 3));
}

// Uses the transpose as the inverse, which holds for pure rotations; for a scaled matrix the
// result would not be the centre.
Eigen::Vector3f centreOf(const math::FMatrix& pose)
{
    return -(rotationOf(pose).transpose() * translationOf(pose));
}

// The readings are passed on in the given order, with duplicates and older times included; the
// buffer test depends on that. The default zero gravity gives no measured direction.
SensorValues valuesWith(const std::vector<std::pair<double, Eigen::Vector3f>>& readings,
                        const Vector3d& gravity = Vector3d(0, 0, 0))
{
    SensorValues values;
    values.gravity = gravity;
    for (const auto& r : readings) {
        SensorReading reading;
        reading.timestamp = r.first;
        reading.values = Vector3d(r.second.x(), r.second.y(), r.second.z());
        values.historicalGyroscopeVector.push_back(reading);
    }
    return values;
}

// The axis lies off all three coordinate axes, so a transposed matrix or a swapped order of
// multiplication changes the result and does not go unnoticed.
const Eigen::Matrix3f kAnchorRotation =
    Eigen::AngleAxisf(0.8f, Eigen::Vector3f(0.2f, 1.0f, -0.4f).normalized()).toRotationMatrix();
const Eigen::Vector3f kAnchorTranslation(0.5f, -0.25f, 3.0f);

// Rotation about z of R relative to the anchor, R * anchor^T, as a signed angle.
float relativeAngleAboutZ(const math::FMatrix& pose, float& offAxis)
{
    // Multiplying by the transposed anchor rotation removes it and leaves the turn made since,
    // expressed in the camera frame. The angle is at most pi, so the tests must turn less than
    // half a circle in total; the largest here is 1.99 rad.
    const Eigen::AngleAxisf aa(Eigen::Matrix3f(rotationOf(pose) * kAnchorRotation.transpose()));
    // An angle-axis angle is never negative; the direction sits in the axis. A turn of -0.3 about
    // z comes out as 0.3 about (0, 0, -1) and is given its sign here.
    const float signedAngle = aa.axis().z() >= 0 ? aa.angle() : -aa.angle();
    // Length of the x and y part of the axis: 0 means a pure turn about z. Below 1e-4 rad the axis
    // is mostly rounding noise, so the deviation is reported as 0.
    offAxis = aa.angle() > 1e-4f ? std::sqrt(aa.axis().x() * aa.axis().x() + aa.axis().y() * aa.axis().y()) : 0.0f;
    return signedAngle;
}

// Without an anchor there is nothing to integrate from: readings are refused, and getPose logs an
// error and writes the identity.
TEST(IMUTracking, WithoutAnyAnchorReturnsIdentity)
{
    LogLevelGuard level;
    std::unique_ptr<IMUTracking> tracker(makeTracker(Settings()));
    EXPECT_FALSE(tracker->hasPose());
    // The return value says whether a pose exists to attach the readings to, so it is false here
    // although the reading itself is well formed.
    EXPECT_FALSE(tracker->addSensorValues(valuesWith({{1.0, Eigen::Vector3f(0, 0, 1)}})));

    // Filled with 7 so that written and untouched elements can be told apart afterwards.
    math::FMatrix pose(4, 4, 7.0f);
    CaptureStderr();
    tracker->getPose(2.0, pose);
    const std::string log = GetCapturedStderr();
    EXPECT_NE(log.find("ERROR: trelvo::tracking::IMUTracking::integrateIMUDataUntilGivenTime Attempt to use "
                       "IMUTracking without providing an initial pose from which to integrate over time. Returning "
                       "identity"),
              std::string::npos)
        << log;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(pose(r, c), r == c ? 1.0f : 0.0f);
    }
    EXPECT_EQ(pose(3, 0), 7.0f);  // the last row is not written
}

// Asking for a time before the anchor gives the anchor pose either way, but along two different
// paths, told apart by the logged message and by the time left in the state.
TEST(IMUTracking, IntegrationBeforeTheCurrentTime)
{
    LogLevelGuard level;
    // With true, addSensorValues has adopted the anchor, so the state stands at 10.0 and a request
    // for 9.0 is aborted. With false, getPose finds no adopted state yet and takes over the
    // waiting anchor itself.
    for (bool addFirst : {true, false}) {
        SCOPED_TRACE(addFirst);
        std::unique_ptr<IMUTracking> tracker(makeTracker(Settings()));
        tracker->setPose(makePose(kAnchorRotation, kAnchorTranslation), 10.0, SensorValues());
        EXPECT_TRUE(tracker->hasPose());
        if (addFirst) {
            EXPECT_TRUE(tracker->addSensorValues(SensorValues()));
        }

        math::FMatrix pose(4, 4);
        CaptureStderr();
        tracker->getPose(9.0, pose);
        const std::string log = GetCapturedStderr();
        const bool aborted =
            log.find("ERROR: Required integration time is prior current pose, integration aborted. Returning "
                     "current pose") != std::string::npos;
        const bool adopted = log.find("Attempt to use IMUTracking") != std::string::npos;
        EXPECT_EQ(aborted, addFirst) << log;
        EXPECT_EQ(adopted, !addFirst) << log;
        EXPECT_LT((rotationOf(pose) - kAnchorRotation).norm(), 1e-5f);
        EXPECT_LT((translationOf(pose) - kAnchorTranslation).norm(), 1e-5f);
        // The aborted request leaves the state at 10.0, while adoption inside getPose stamps the
        // state with the requested 9.0.
        EXPECT_DOUBLE_EQ(tracker->getCurrentState().time, addFirst ? 10.0 : 9.0);
    }
}

// Readings every 0.01 s for 1 s at (0, 0, w): the camera turns by w about its
// z axis (the first interval from the anchor's zero velocity counts half) and
// its centre stays.
TEST(IMUTracking, CarriesThePoseThroughConstantRotation)
{
    // The highest rate turns by just under 2 rad in the one second, which stays below pi, so the
    // signed angle remains unambiguous.
    const float rates[] = {0.5f, 1.0f, -2.0f};
    for (float w : rates) {
        SCOPED_TRACE(w);
        std::unique_ptr<IMUTracking> tracker(makeTracker(Settings()));
        const math::FMatrix anchor = makePose(kAnchorRotation, kAnchorTranslation);
        tracker->setPose(anchor, 10.0, SensorValues());
        math::FMatrix pose(4, 4);
        for (int frame = 0; frame < 10; ++frame) {
            std::vector<std::pair<double, Eigen::Vector3f>> readings;
            for (int k = 1; k <= 10; ++k)
                readings.push_back({10.0 + (frame * 10 + k) * 0.01, Eigen::Vector3f(0, 0, w)});
            // Readings go in before the pose is asked for, and the last one of each batch falls on
            // the frame time, so no part of the frame is left without data.
            ASSERT_TRUE(tracker->addSensorValues(valuesWith(readings)));
            const double frameTime = 10.0 + (frame + 1) * 0.1;
            tracker->getPose(frameTime, pose);
            float offAxis = 0.0f;
            // For w = 1 the first frame gives 0.005 for the interval starting at zero velocity
            // plus nine intervals of 0.01, which is 0.095. The minus sign is there because the
            // pose maps world to camera. The tenth frame reaches 0.995, so an error that builds up
            // over the frames would show.
            const float expected = -w * static_cast<float>((frame + 1) * 0.1 - 0.005);
            EXPECT_NEAR(relativeAngleAboutZ(pose, offAxis), expected, 1e-4f) << "frame " << frame;
            EXPECT_LT(offAxis, 1e-3f);
            EXPECT_LT((centreOf(pose) - centreOf(anchor)).norm(), 1e-4f);
        }
    }
}

// A reading is taken only if it is newer than both the anchor and the last buffered reading;
// components inside the dead band are set to zero before they are stored.
TEST(IMUTracking, BufferTakesOnlyNewerReadingsAndAppliesTheDeadBand)
{
    Settings s;
    s.gyroscopeSensitivity = 1.0f;  // 0.01745 rad/s
    std::unique_ptr<IMUTracking> tracker(makeTracker(s));
    tracker->setPose(makePose(kAnchorRotation, kAnchorTranslation), 1.0, SensorValues());
    // The first two readings are not newer than the anchor at 1.0 and are dropped. All components
    // of the third are below 0.01745 although its length is about 0.022, so this reading becomes
    // zero only if the dead band works per component and not on the length.
    ASSERT_TRUE(tracker->addSensorValues(valuesWith({{0.9, Eigen::Vector3f(0, 0, 1)},   // before the anchor
                                                     {1.0, Eigen::Vector3f(0, 0, 1)},   // at the anchor
                                                     {1.01, Eigen::Vector3f(0.01f, -0.01f, 0.017f)},
                                                     {1.02, Eigen::Vector3f(0, 0, 1)}})));
    // The buffer already ends at 1.02, so the repeated 1.02 and the late 1.015 are dropped. Their
    // z of 5 would stand out if one of them replaced or joined a stored reading.
    ASSERT_TRUE(tracker->addSensorValues(valuesWith({{1.02, Eigen::Vector3f(0, 0, 5)},
                                                     {1.015, Eigen::Vector3f(0, 0, 5)},
                                                     {1.03, Eigen::Vector3f(0, 0, 1)}})));
    const auto& buffer = tracker->getGyroscopeBuffer();
    ASSERT_EQ(buffer.size(), 3u);
    const double times[] = {1.01, 1.02, 1.03};
    const float z[] = {0.0f, 1.0f, 1.0f};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(buffer[i].timestamp, times[i]);
        EXPECT_EQ(buffer[i].values.z, z[i]);
    }
    // The loop compares z alone; this covers x and y of the dead-banded reading too.
    EXPECT_TRUE(buffer[0].values.isNull());

    // The dead-banded reading does not turn the pose.
    math::FMatrix pose(4, 4);
    tracker->getPose(1.01, pose);
    EXPECT_LT((rotationOf(pose) - kAnchorRotation).norm(), 1e-6f);
}

// The gap of 1.2 s between the readings is longer than the 0.5 s maximum step, so intermediate
// readings are created, in steps of 0.5 s from the earlier one.
TEST(IMUTracking, ForcedSimulationInterpolatesGaps)
{
    Settings s;
    s.forceSimulation = true;
    std::unique_ptr<IMUTracking> tracker(makeTracker(s));
    tracker->setPose(makePose(kAnchorRotation, kAnchorTranslation), 1.0, SensorValues());
    ASSERT_TRUE(tracker->addSensorValues(valuesWith({{1.1, Eigen::Vector3f(0, 0, 0.2f)},
                                                     {2.3, Eigen::Vector3f(0, 0, 1.4f)}})));
    struct Expected {
        double t;
        float z;
    };
    // The velocity rises by 1.2 rad/s in 1.2 s, so each inserted step of 0.5 s adds 0.5: 0.2, 0.7,
    // 1.2. The last interval is the remaining 0.2 s up to the real reading at 2.3.
    const Expected expected[] = {{1.1, 0.2f}, {1.6, 0.7f}, {2.1, 1.2f}, {2.3, 1.4f}};
    const auto& buffer = tracker->getGyroscopeBuffer();
    ASSERT_EQ(buffer.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(buffer[i].timestamp, expected[i].t, 1e-9);
        EXPECT_NEAR(buffer[i].values.z, expected[i].z, 1e-5f);
    }
}

// Last readings 0.2 and 0.4 rad/s; 1.6 s later the trend 0.6 is continued
// at +0.5, +1.0 and +1.5 s with weights 2/3, 1/3 and 0. Trapezoids about z:
// 0.01 + 0.03 + 0.2 + 0.15 + 0.05 = 0.44 rad.
TEST(IMUTracking, ForcedSimulationExtrapolatesAndFadesOut)
{
    Settings s;
    s.forceSimulation = true;
    std::unique_ptr<IMUTracking> tracker(makeTracker(s));
    // Three weights fall linearly to zero: 1 - 1/3, 1 - 2/3 and 1 - 3/3. Applied to the trend of
    // 0.6 they give simulated velocities of 0.4, 0.2 and 0.
    EXPECT_EQ(tracker->getDecayWeights(), (std::vector<float>{2.0f / 3.0f, 1.0f / 3.0f, 0.0f}));
    tracker->setPose(makePose(kAnchorRotation, kAnchorTranslation), 1.0, SensorValues());
    ASSERT_TRUE(tracker->addSensorValues(valuesWith({{1.1, Eigen::Vector3f(0, 0, 0.2f)},
                                                     {1.2, Eigen::Vector3f(0, 0, 0.4f)}})));
    math::FMatrix pose(4, 4);
    tracker->getPose(2.8, pose);
    float offAxis = 0.0f;
    EXPECT_NEAR(relativeAngleAboutZ(pose, offAxis), -0.44f, 1e-4f);
    // The last simulated reading lies at 1.2 + 1.5 = 2.7. The remaining 0.1 s up to the request
    // adds nothing, since the velocity has reached zero by then.
    EXPECT_NEAR(tracker->getCurrentState().gyroscopeTime, 2.7, 1e-9);
    EXPECT_NEAR(tracker->getCurrentState().angularVelocity.z(), 0.0f, 1e-6f);
}

// In exact mode the piece after the last usable reading goes into the returned pose alone. The
// state stays on a real reading, so repeated requests do not add that piece twice.
TEST(IMUTracking, ExactTimeIntegrationDoesNotMoveTheStates)
{
    Settings s;
    s.forceExact = true;
    std::unique_ptr<IMUTracking> tracker(makeTracker(s));
    tracker->setPose(makePose(kAnchorRotation, kAnchorTranslation), 1.0, SensorValues());
    ASSERT_TRUE(tracker->addSensorValues(valuesWith({{1.1, Eigen::Vector3f(0, 0, 0.5f)},
                                                     {1.2, Eigen::Vector3f(0, 0, 0.5f)}})));
    // The angle is what the returned pose shows, while stateTime is where the internal state has
    // to stand after the call; the two differ for requests between readings.
    struct Call {
        double t;
        float angle;
        double stateTime;
    };
    // 1.1: 0.025 (half interval from the anchor); 1.15 adds 0.025 from a
    // reading interpolated at exactly 1.15; asking again gives the same.
    const Call calls[] = {{1.15, 0.05f, 1.1}, {1.15, 0.05f, 1.1}, {1.2, 0.075f, 1.2}};
    for (const Call& c : calls) {
        math::FMatrix pose(4, 4);
        tracker->getPose(c.t, pose);
        float offAxis = 0.0f;
        EXPECT_NEAR(relativeAngleAboutZ(pose, offAxis), -c.angle, 1e-5f) << c.t;
        // After both requests for 1.15 the state is still at 1.1. Had it moved along with the
        // first one, the later step to 1.2 would start from an interpolated reading instead of a
        // measured one.
        EXPECT_DOUBLE_EQ(tracker->getCurrentState().time, c.stateTime);
    }
}

// The bias is the running mean of quiet readings taken while the device lies flat. It stops
// changing once the sample count is reached, and isBiasDone reports that.
TEST(IMUTracking, BiasEstimation)
{
    struct Case {
        const char* name;
        int sampleCount;
        float sensitivity;
        Eigen::Vector3f initialBias;
        Vector3d gravity;
        std::vector<Eigen::Vector3f> readings;  // one frame each, fed twice per frame
        Eigen::Vector3f expectedBias;
        bool expectedDone;
    };
    const float q = 0.001f;
    // In freezes the mean is (2 * 0.001 + 2 * 0.003) / 4 = 0.002, and the later 0.015 is ignored
    // although it is below the threshold of 0.01745. A sideways gravity of 0.05 still counts as
    // flat and 0.2 does not. In initialSeedsMean the result is (0.004 + 0.001 + 0.001) / 3 =
    // 0.002.
    const Case cases[] = {
        {"initialKept", -1, 1.0f, Eigen::Vector3f(0.01f, 0, 0), Vector3d(0, 0, 1),
         {Eigen::Vector3f(q, q, q)}, Eigen::Vector3f(0.01f, 0, 0), true},
        // Two frames of one reading, each counted twice: frozen at 4.
        {"freezes", 4, 1.0f, Eigen::Vector3f::Zero(), Vector3d(0, 0.05f, -1),
         {Eigen::Vector3f(q, 0, 0), Eigen::Vector3f(3 * q, 0, 0), Eigen::Vector3f(0.015f, 0, 0)},
         Eigen::Vector3f(2 * q, 0, 0), true},
        {"notFlat", 4, 1.0f, Eigen::Vector3f::Zero(), Vector3d(0, 0.2f, 1), {Eigen::Vector3f(q, 0, 0)},
         Eigen::Vector3f::Zero(), false},
        {"metricGravityIsNotFlat", 4, 1.0f, Eigen::Vector3f::Zero(), Vector3d(0, 0, 9.81f),
         {Eigen::Vector3f(q, 0, 0)}, Eigen::Vector3f::Zero(), false},
        {"loudReadingsSkipped", 100, 1.0f, Eigen::Vector3f::Zero(), Vector3d(0, 0, 1),
         {Eigen::Vector3f(0.5f, 0, 0), Eigen::Vector3f(q, 0, 0)}, Eigen::Vector3f(q, 0, 0), false},
        {"zeroSensitivityCountsOnlyZero", 100, 0.0f, Eigen::Vector3f::Zero(), Vector3d(0, 0, 1),
         {Eigen::Vector3f(q, 0, 0), Eigen::Vector3f::Zero()}, Eigen::Vector3f::Zero(), false},
        // The initial bias starts the mean with a count of 1.
        {"initialSeedsMean", 100, 1.0f, Eigen::Vector3f(0.004f, 0, 0), Vector3d(0, 0, 1),
         {Eigen::Vector3f(q, 0, 0)}, Eigen::Vector3f(0.002f, 0, 0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings s;
        s.biasSampleCount = c.sampleCount;
        s.gyroscopeSensitivity = c.sensitivity;
        s.initialBias = c.initialBias;
        std::unique_ptr<IMUTracking> tracker(makeTracker(s));
        double t = 1.0;
        for (const Eigen::Vector3f& r : c.readings) {
            const SensorValues values = valuesWith({{t, r}}, c.gravity);
            // The same values go to updateBiasEstimates and then to setPose, and both count them.
            // That is why a sample count of 4 is reached after two frames.
            tracker->updateBiasEstimates(values);
            tracker->setPose(makePose(kAnchorRotation, kAnchorTranslation), t, values);
            t += 0.1;
        }
        EXPECT_LT((tracker->getGyroscopeBias() - c.expectedBias).norm(), 1e-7f);
        EXPECT_EQ(tracker->isBiasDone(), c.expectedDone);
    }
}

// Several anchors can arrive before the first readings are integrated. Adoption starts from the
// oldest one still held and replays the readings that came with it and with the later ones.
TEST(IMUTracking, PoseBufferAdoptsTheOldestAnchorLeft)
{
    Settings s;
    s.poseBufferSize = 3;
    std::unique_ptr<IMUTracking> tracker(makeTracker(s));
    struct Anchor {
        double time;
        double readingTime;
        float x;
    };
    // The first anchor is overwritten: its reading at 2.5 must not come back.
    const Anchor anchors[] = {{1.0, 2.5, 1.0f}, {2.0, 2.05, 2.0f}, {3.0, 3.05, 3.0f}, {4.0, 4.05, 4.0f}};
    for (const Anchor& a : anchors)
        tracker->setPose(makePose(kAnchorRotation, Eigen::Vector3f(a.x, 0, 0)), a.time,
                         valuesWith({{a.readingTime, Eigen::Vector3f(0, 0, a.x)}}));
    ASSERT_TRUE(tracker->hasPose());
    // Passing no readings at all is enough to trigger the adoption, so what the buffer holds
    // afterwards came in through setPose.
    ASSERT_TRUE(tracker->addSensorValues(SensorValues()));

    // The anchor at 1.0 was pushed out by the fourth one, so the state starts from x = 2 at time
    // 2.0. The lost reading at 2.5 is newer than that start, so the time check alone would not
    // keep it out.
    EXPECT_LT((tracker->getCurrentState().translation - Eigen::Vector3f(2, 0, 0)).norm(), 1e-6f);
    EXPECT_DOUBLE_EQ(tracker->getCurrentState().time, 2.0);
    const auto& buffer = tracker->getGyroscopeBuffer();
    ASSERT_EQ(buffer.size(), 3u);
    EXPECT_DOUBLE_EQ(buffer[0].timestamp, 2.05);
    EXPECT_DOUBLE_EQ(buffer[1].timestamp, 3.05);
    EXPECT_DOUBLE_EQ(buffer[2].timestamp, 4.05);
}

// A camera tilted 40 degrees from the measured up: with minimum 15 and
// maximum 5 each call turns pose and state by another 5 degrees.
TEST(IMUTracking, GravityCorrectionAccumulatesInTheState)
{
    std::unique_ptr<IMUTracking> tracker(makeTracker(Settings()));
    // World to camera is the inverse of the camera-to-world tilt.
    const Eigen::Matrix3f tilt = Eigen::AngleAxisf(40.0f * kDeg, Eigen::Vector3f::UnitX()).toRotationMatrix();
    const math::FMatrix anchor = makePose(tilt.transpose(), Eigen::Vector3f(1, 2, 3));
    tracker->setPose(anchor, 1.0, SensorValues());
    const Vector3d gravity(0, 0, -1);
    for (int call = 1; call <= 3; ++call) {
        math::FMatrix pose(4, 4);
        // All calls ask for the anchor time, so no gyroscope rotation mixes in and the change
        // between calls is the correction alone. The tilt falls to 35, 30 and 25 degrees, still
        // above the minimum of 15.
        tracker->getPoseWithGravityCorrection(1.0, gravity, 15.0f, 5.0f, pose);
        // The pose is world to camera here, so the world z axis in camera coordinates is the third
        // column; the camera-to-world test above reads the third row for the same vector.
        const Eigen::Vector3f worldUpInCamera = rotationOf(pose).col(2);
        EXPECT_NEAR(angleBetween(worldUpInCamera, Eigen::Vector3f(0, 0, 1)) / kDeg, 40.0f - 5.0f * call, 1e-3f);
        // The correction turns the camera about its own centre, so the translation has to change
        // along with the rotation.
        EXPECT_LT((centreOf(pose) - centreOf(anchor)).norm(), 1e-4f);
        // If the corrected rotation were returned without being stored, each call would start
        // again from 40 degrees and the sequence would not go on.
        const Eigen::Matrix3f stateRotation = tracker->getCurrentState().orientation.toRotationMatrix();
        EXPECT_LT((stateRotation - rotationOf(pose)).norm(), 1e-5f);
    }
}

// A refused anchor leaves the tracker as it was, and a refused request leaves the state and the
// buffered readings intact.
TEST(IMUTracking, RefusesMalformedInputAndKeepsThePose)
{
    LogLevelGuard level;
    std::unique_ptr<IMUTracking> tracker(makeTracker(Settings()));
    struct BadAnchor {
        const char* name;
        math::FMatrix pose;
        double time;
    };
    // Twice the identity has orthogonal rows but the wrong length, so a check of the angles alone
    // would let it through.
    math::FMatrix notRigid = makePose(2.0f * Eigen::Matrix3f::Identity(), Eigen::Vector3f::Zero());
    math::FMatrix notFinite = makePose(kAnchorRotation, Eigen::Vector3f(std::nanf(""), 0, 0));
    const BadAnchor bad[] = {{"3x3", math::FMatrix(3, 3, 0.0f), 1.0},
                             {"scaled", notRigid, 1.0},
                             {"nanTranslation", notFinite, 1.0},
                             {"nanTime", makePose(kAnchorRotation, kAnchorTranslation), std::nan("")}};
    // One tracker takes all the bad anchors in a row and is used for a valid one afterwards, so
    // anything a refused anchor left behind would disturb the later checks.
    for (const BadAnchor& b : bad) {
        CaptureStderr();
        tracker->setPose(b.pose, b.time, SensorValues());
        EXPECT_NE(GetCapturedStderr().find("ERROR: "), std::string::npos) << b.name;
        EXPECT_FALSE(tracker->hasPose()) << b.name;
    }

    tracker->setPose(makePose(kAnchorRotation, kAnchorTranslation), 1.0, SensorValues());
    ASSERT_TRUE(tracker->addSensorValues(valuesWith({{1.01, Eigen::Vector3f(0, 0, 1)}})));

    // A 3x4 matrix has room for rotation and translation but is refused as well; its twelve
    // elements must keep their 5.
    math::FMatrix wrongShape(3, 4, 5.0f);
    CaptureStderr();
    tracker->getPose(1.01, wrongShape);
    EXPECT_NE(GetCapturedStderr().find("ERROR: "), std::string::npos);
    for (uint32_t i = 0; i < 12; ++i)
        EXPECT_EQ(wrongShape.data[i], 5.0f);

    math::FMatrix pose(4, 4);
    CaptureStderr();
    // For a NaN time getPose reports an error, returns the current pose and does not move the
    // state, which remains at the anchor time 1.0.
    tracker->getPose(std::nan(""), pose);
    EXPECT_NE(GetCapturedStderr().find("ERROR: "), std::string::npos);
    EXPECT_LT((rotationOf(pose) - kAnchorRotation).norm(), 1e-6f);
    EXPECT_DOUBLE_EQ(tracker->getCurrentState().time, 1.0);

    // The buffered reading is still there and integrates normally afterwards.
    tracker->getPose(1.01, pose);
    // One interval of 0.01 s from zero to 1 rad/s gives half of 0.01, so 0.005 rad, with a minus
    // sign for world to camera.
    float offAxis = 0.0f;
    EXPECT_NEAR(relativeAngleAboutZ(pose, offAxis), -0.005f, 1e-5f);
}

// The number of decay weights is the decay time divided by the step, with both signs dropped, at
// least one and at most 100000.
TEST(IMUTracking, MaximumDeltaTimeAndDecayWeights)
{
    LogLevelGuard level;
    struct Case {
        double maximumDeltaTime;
        double decaySeconds;
        size_t weights;
        bool error;
    };
    // Here 1.5 / 0.5 gives 3 and 1.0 / 0.1 gives 10, while 0.2 / 0.5 is less than one step and
    // still yields one weight.
    const Case cases[] = {{0.5, 1.5, 3, false},
                          {-0.5, -1.5, 3, false},
                          {0.5, 0.2, 1, false},
                          {0.1, 1.0, 10, false},
                          // Not above the double epsilon: the epsilon is used, and the
                          // weights are bounded instead of filling memory.
                          {0.0, 1.5, 100000, true}};
    for (const Case& c : cases) {
        Settings s;
        s.maximumDeltaTime = c.maximumDeltaTime;
        s.decaySeconds = c.decaySeconds;
        CaptureStderr();
        std::unique_ptr<IMUTracking> tracker(makeTracker(s));
        const std::string log = GetCapturedStderr();
        EXPECT_EQ(log.find("ERROR: Please refer to <MaximumDeltaTime> tag in the xml configuration file to modify "
                           "this value") != std::string::npos,
                  c.error)
            << c.maximumDeltaTime;
        EXPECT_EQ(tracker->getDecayWeights().size(), c.weights) << c.maximumDeltaTime;
        // The last weight is zero whatever the count, so an extrapolated rotation comes to rest
        // and does not stop with a jump.
        EXPECT_EQ(tracker->getDecayWeights().back(), 0.0f);
        // The value is the double epsilon, 2^-52, which keeps later divisions by the step away
        // from zero.
        EXPECT_GE(tracker->getMaximumDeltaTime(), 2.220446049250313e-16);
    }
}

// With the smallest step, forced simulation over a gap stays bounded.
TEST(IMUTracking, TinyMaximumDeltaTimeDoesNotHang)
{
    LogLevelGuard level;
    Settings s;
    // Zero is raised to the double epsilon of about 2.2e-16. Filling the gap from 1.0 to 1.5 at
    // that spacing would take more than 1e15 readings, so the simulation must be limited.
    s.maximumDeltaTime = 0.0;
    s.forceSimulation = true;
    CaptureStderr();
    std::unique_ptr<IMUTracking> tracker(makeTracker(s));
    tracker->setPose(makePose(kAnchorRotation, kAnchorTranslation), 1.0, SensorValues());
    tracker->addSensorValues(valuesWith({{1.5, Eigen::Vector3f(0, 0, 1)}}));
    math::FMatrix pose(4, 4);
    tracker->getPose(3.0, pose);
    GetCapturedStderr();
    // The bounded simulation is not expected to reach a particular angle; the pose just has to
    // come back in reasonable time without NaN or infinity.
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_TRUE(std::isfinite(pose.data[i]));
}

}  // namespace
}  // namespace tracking
}  // namespace trelvo
