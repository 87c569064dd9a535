/*
 * Drives a Fuser frame by frame: a test hands it sources carrying a 4x4 pose and a quality, calls
 * fuse(), then reads back state, pose and quality. Quality does two jobs, as a number to average
 * and as a signal, since values at or near zero mean no measurement and the tested values from 8
 * to 8.99 mean failed initialization. The state after a frame depends on the state before it, so
 * tests either use a fresh fuser per case or rely on the order of their steps. Protected fields
 * are reached through a small subclass.
 */
#include "Tracking/Fusion/Fuser.h"

#include <trelvo/ISensorsComponent.h>
#include <trelvo/Rotation.h>

#include "Common/Types/Frame.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

using trelvo::Rotation;
using trelvo::Vector3d;
using trelvo::Vector4d;
using trelvo::math::FMatrix;
using trelvo::tracking::Fuser;
using trelvo::tracking::SensorSource;

namespace {

// Exposes the protected fields the tests look at.
class InspectableFuser : public Fuser {
public:
    const Vector3d& currentGravity() const { return gravity; }
    double currentTimestamp() const { return timestamp; }
    void forceState(trelvo::ETRACKING_STATE s) { setState(s); }
    void setStoredQuality(float q) { quality = q; }
    void setNeeds(bool g, bool a)
    {
        needsGravity = g;
        needsAttitude = a;
    }
};

// The translation has to be written after setFromArray, which fills all 16 elements and would
// overwrite it. It goes into column 3, so a pose transforms column vectors.
FMatrix poseOf(const Vector3d& eulerRadians, float tx, float ty, float tz)
{
    FMatrix m(4, 4);
    float r[16];
    Rotation(eulerRadians).getRotationMatrix4x4(r);
    m.setFromArray(r);
    m(0, 3) = tx;
    m(1, 3) = ty;
    m(2, 3) = tz;
    return m;
}

// The measurement is set before the source is added, so the next fuse() already sees it. Tests
// that change the measurement between frames create the source themselves and keep the pointer.
void addSource(Fuser& fuser, const FMatrix& pose, float quality)
{
    SensorSource* source = new SensorSource(1);
    source->setMeasurement(pose, quality);
    fuser.addSensorSource(source);
}

// A tolerance of 0 asks for exactly equal elements, which suits poses that are copied and not
// computed.
void expectMatrixNear(const FMatrix& expected, const FMatrix& actual, float tolerance)
{
    // The size checks are ASSERTs because the loop below indexes both arrays by the expected size.
    // They leave only this helper, and the calling test runs on.
    ASSERT_EQ(expected.rows, actual.rows);
    ASSERT_EQ(expected.cols, actual.cols);
    for (uint32_t i = 0; i < expected.rows * expected.cols; ++i)
        EXPECT_NEAR(expected.data[i], actual.data[i], tolerance) << "element " << i;
}

TEST(PlainFuser, NoSourcesGivesNotTrackingAndTheZeroPoseOfCreation)
{
    Fuser fuser;
    EXPECT_EQ(trelvo::ETS_UNKNOWN, fuser.getState());
    fuser.fuse();
    FMatrix out;
    EXPECT_EQ(trelvo::ETS_NOT_TRACKING, fuser.getPose(out));
    ASSERT_EQ(4u, out.rows);
    // The pose before any tracking is a 4x4 matrix of zeros, not an identity, so a caller must
    // look at the state before using it.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(0.0f, out.data[i]);
    EXPECT_EQ(0.0f, fuser.getQuality());
}

// A usable quality gives FOUND for one frame and then TRACKING; losing it gives LOST for one frame
// and then NOT_TRACKING. For example 0.7, 0, 0 runs FOUND, LOST, NOT_TRACKING. A negative quality
// and one as small as 1e-10 count as no measurement, and a failed initialization does not stop the
// next good frame from being FOUND.
TEST(PlainFuser, StateTransitions)
{
    // quality per frame -> state after that frame
    const struct {
        std::vector<float> qualities;
        std::vector<trelvo::ETRACKING_STATE> states;
    } cases[] = {
        {{0.7f, 0.7f}, {trelvo::ETS_FOUND, trelvo::ETS_TRACKING}},
        {{0.7f, 0.0f, 0.0f}, {trelvo::ETS_FOUND, trelvo::ETS_LOST, trelvo::ETS_NOT_TRACKING}},
        {{0.0f, 0.5f}, {trelvo::ETS_NOT_TRACKING, trelvo::ETS_FOUND}},
        {{0.5f, 0.0f, 0.5f}, {trelvo::ETS_FOUND, trelvo::ETS_LOST, trelvo::ETS_FOUND}},
        {{-0.5f}, {trelvo::ETS_NOT_TRACKING}},
        {{1e-10f}, {trelvo::ETS_NOT_TRACKING}},
        {{8.0f, 0.5f}, {trelvo::ETS_INITIALIZATION_FAILED, trelvo::ETS_FOUND}},
    };
    for (const auto& c : cases) {
        // A new fuser per case keeps the last state of one sequence from deciding the first state
        // of the next.
        Fuser fuser;
        SensorSource* source = new SensorSource(1);
        fuser.addSensorSource(source);
        for (size_t frame = 0; frame < c.qualities.size(); ++frame) {
            // The same source gets a new measurement for each frame; adding another source instead
            // would bring averaging into the result.
            source->setMeasurement(poseOf(Vector3d(0.1f, 0.2f, 0.3f), 1, 2, 3), c.qualities[frame]);
            fuser.fuse();
            EXPECT_EQ(c.states[frame], fuser.getState()) << "frame " << frame << " quality " << c.qualities[frame];
        }
    }
}

TEST(PlainFuser, ExtrapolatedCountsAsTrackedAndReportsHalfQuality)
{
    InspectableFuser fuser;
    fuser.forceState(trelvo::ETS_EXTRAPOLATED);
    fuser.setStoredQuality(0.9f);
    // The result is a fixed 0.5 while extrapolating: half of the stored 0.9 would be 0.45.
    EXPECT_EQ(0.5f, fuser.getQuality());
    fuser.updatePose(poseOf(Vector3d(), 0, 0, 0), 0.8f);
    // Coming from EXTRAPOLATED, a good pose leads straight to TRACKING and not to FOUND, because
    // the target did not count as lost.
    EXPECT_EQ(trelvo::ETS_TRACKING, fuser.getState());
    EXPECT_FLOAT_EQ(0.8f, fuser.getQuality());
    // The state is forced again because the update above has moved it to TRACKING.
    fuser.forceState(trelvo::ETS_EXTRAPOLATED);
    fuser.updatePose(poseOf(Vector3d(), 0, 0, 0), 0.0f);
    EXPECT_EQ(trelvo::ETS_LOST, fuser.getState());
}

TEST(PlainFuser, OneOrTwoSourcesTakeTheLastPoseAndTheMeanQuality)
{
    const FMatrix first = poseOf(Vector3d(0.1f, 0.0f, 0.0f), 1, 2, 3);
    const FMatrix second = poseOf(Vector3d(0.0f, 0.4f, 0.0f), 4, 5, 6);
    const struct {
        std::vector<float> qualities;
        int expectedPose;  // 0 first, 1 second
        float expectedQuality;
    } cases[] = {
        {{0.7f}, 0, 0.7f},
        {{0.4f, 0.8f}, 1, 0.6f},
        {{0.4f, 0.0f}, 0, 0.4f},
        {{0.4f, -1.0f}, 0, 0.4f},
        {{0.0f, 0.8f}, 1, 0.8f},
    };
    for (const auto& c : cases) {
        Fuser fuser;
        addSource(fuser, first, c.qualities[0]);
        if (c.qualities.size() > 1)
            addSource(fuser, second, c.qualities[1]);
        fuser.fuse();
        FMatrix out;
        EXPECT_EQ(trelvo::ETS_FOUND, fuser.getPose(out));
        // Zero tolerance shows that the pose is passed through unchanged, without a round trip
        // through a quaternion.
        expectMatrixNear(c.expectedPose == 0 ? first : second, out, 0.0f);
        EXPECT_FLOAT_EQ(c.expectedQuality, fuser.getQuality());
    }
}

// Quality does not weight the average. The x translations 0, 3 and 6 give 3, whereas weights of
// 0.3, 0.6 and 0.9 would give 7.2 / 1.8 = 4. The y values give 6 / 3 = 2 and the z values 12 / 3 =
// 4.
TEST(PlainFuser, ThreeSourcesAverageRotationAndTranslation)
{
    const FMatrix a = poseOf(Vector3d(0.0f, 0.0f, 0.2f), 0, 0, 0);
    const FMatrix b = poseOf(Vector3d(0.0f, 0.0f, 0.4f), 3, 6, 9);
    const FMatrix c = poseOf(Vector3d(0.0f, 0.0f, 0.6f), 6, 0, 3);
    Fuser fuser;
    addSource(fuser, a, 0.3f);
    addSource(fuser, b, 0.6f);
    addSource(fuser, c, 0.9f);
    fuser.fuse();
    FMatrix out;
    EXPECT_EQ(trelvo::ETS_FOUND, fuser.getPose(out));
    // Mean of rotations about one axis: the middle angle.
    FMatrix expected = poseOf(Vector3d(0.0f, 0.0f, 0.4f), 3, 2, 4);
    // Averaging rotations involves rounding, so this comparison needs a small tolerance, unlike
    // the cases with one or two sources.
    expectMatrixNear(expected, out, 1e-5f);
    EXPECT_FLOAT_EQ(0.6f, fuser.getQuality());
}

TEST(PlainFuser, OppositeQuaternionSignsAreAlignedBeforeSumming)
{
    // Turns of 170, -170 and 180 degrees about z read back as quaternions of
    // opposite signs; aligned, their mean is the half turn.
    const float degrees = 0.017453292f;
    Fuser fuser;
    addSource(fuser, poseOf(Vector3d(0.0f, 0.0f, 170.0f * degrees), 1, 1, 1), 1.0f);
    addSource(fuser, poseOf(Vector3d(0.0f, 0.0f, -170.0f * degrees), 1, 1, 1), 1.0f);
    addSource(fuser, poseOf(Vector3d(0.0f, 0.0f, 180.0f * degrees), 1, 1, 1), 1.0f);
    fuser.fuse();
    FMatrix out;
    fuser.getPose(out);
    expectMatrixNear(poseOf(Vector3d(0.0f, 0.0f, 180.0f * degrees), 1, 1, 1), out, 1e-5f);
}

// The first source with such a quality decides the frame: poses gathered before it are dropped and
// later sources have no influence. In the last case both sources report 8, and the first one's
// pose must come out.
TEST(PlainFuser, QualityEightEndsFusionWithThatSourcesPose)
{
    const FMatrix good = poseOf(Vector3d(0.1f, 0.0f, 0.0f), 1, 2, 3);
    const FMatrix failed = poseOf(Vector3d(0.0f, 0.5f, 0.0f), 7, 8, 9);
    const struct {
        std::vector<float> qualities;
        int failedAt;
    } cases[] = {
        {{8.0f}, 0},
        {{0.5f, 8.5f, 0.9f}, 1},
        {{0.5f, 0.6f, 8.99f}, 2},
        {{8.0f, 8.0f}, 0},
    };
    for (const auto& c : cases) {
        Fuser fuser;
        for (size_t i = 0; i < c.qualities.size(); ++i)
            addSource(fuser, static_cast<int>(i) == c.failedAt ? failed : good, c.qualities[i]);
        fuser.fuse();
        FMatrix out;
        EXPECT_EQ(trelvo::ETS_INITIALIZATION_FAILED, fuser.getPose(out));
        // The reported quality is 0, so the signalling value of 8 never reaches the caller as if
        // it were a real quality.
        EXPECT_EQ(0.0f, fuser.getQuality());
        expectMatrixNear(failed, out, 0.0f);
    }
    // 9 is an ordinary quality.
    Fuser fuser;
    addSource(fuser, good, 9.0f);
    fuser.fuse();
    EXPECT_EQ(trelvo::ETS_FOUND, fuser.getState());
}

TEST(PlainFuser, SourceAppliesHandEyeAndOffset)
{
    FMatrix handEye = poseOf(Vector3d(0.0f, 0.0f, 0.0f), 1, 0, 0);
    FMatrix offset = poseOf(Vector3d(0.0f, 0.0f, 1.5707964f), 0, 2, 0);
    FMatrix pose = poseOf(Vector3d(0.0f, 0.0f, 0.0f), 0, 0, 5);
    SensorSource source(handEye, offset, 3);
    EXPECT_EQ(3, source.getSensorCosIndex());
    EXPECT_EQ(-1.0f, source.getQuality());
    source.setMeasurement(pose, 0.25f);
    // The order of the factors matters. This product has translation (1, 2, 5) and a quarter turn
    // about z; in the reverse order the offset's turn would also rotate the hand-eye shift along
    // x. The same product is computed on both sides, hence the zero tolerance.
    expectMatrixNear(handEye * pose * offset, source.getMeasurement(), 0.0f);
    EXPECT_EQ(0.25f, source.getQuality());

    // A pose that is not 4x4 is no measurement.
    source.setMeasurement(FMatrix(3, 3), 0.9f);
    // The passed 0.9 is replaced by 0, and the earlier 0.25 does not survive either, so a
    // malformed pose cannot pass for a fresh or an old measurement.
    EXPECT_EQ(0.0f, source.getQuality());
}

// The steps share one fuser and must stay in this order, because the third expects the result of
// the second: a reading of 1e-10 is too short to give a direction and leaves (0, -1, 0) in place.
// Usable readings are scaled to unit length, so (3, 0, 4) with length 5 becomes (0.6, 0, 0.8).
TEST(PlainFuser, SensorValuesKeepGravityDirectionOfTinyReadings)
{
    const struct {
        Vector3d reading;
        Vector3d expected;
    } steps[] = {
        {Vector3d(0.0f, 0.0f, 0.0f), Vector3d(0.0f, 0.0f, 0.0f)},
        {Vector3d(0.0f, -9.81f, 0.0f), Vector3d(0.0f, -1.0f, 0.0f)},
        {Vector3d(1e-10f, 0.0f, 0.0f), Vector3d(0.0f, -1.0f, 0.0f)},
        {Vector3d(3.0f, 0.0f, 4.0f), Vector3d(0.6f, 0.0f, 0.8f)},
    };
    InspectableFuser fuser;
    trelvo::Frame frame;
    for (const auto& step : steps) {
        frame.sensorValues.gravity = step.reading;
        fuser.setSensorValues(&frame);
        EXPECT_NEAR(step.expected.x, fuser.currentGravity().x, 1e-6f);
        EXPECT_NEAR(step.expected.y, fuser.currentGravity().y, 1e-6f);
        EXPECT_NEAR(step.expected.z, fuser.currentGravity().z, 1e-6f);
    }
    // No captured image: the timestamp stays.
    EXPECT_EQ(0.0, fuser.currentTimestamp());
    // Nothing is checked afterwards; the call only has to return when there is no frame.
    fuser.setSensorValues(nullptr);
}

// The two needs are independent bits that are combined with OR, and no need gives 0.
TEST(PlainFuser, RequiredSensorsAndName)
{
    const struct {
        bool gravity;
        bool attitude;
        int flags;
    } cases[] = {
        {false, false, 0},
        {true, false, trelvo::ISensorsComponent::SENSOR_GRAVITY},
        {false, true, trelvo::ISensorsComponent::SENSOR_ATTITUDE},
        {true, true, trelvo::ISensorsComponent::SENSOR_GRAVITY | trelvo::ISensorsComponent::SENSOR_ATTITUDE},
    };
    for (const auto& c : cases) {
        InspectableFuser fuser;
        fuser.setNeeds(c.gravity, c.attitude);
        EXPECT_EQ(c.flags, fuser.getRequiredSensors());
    }
    Fuser fuser;
    fuser.setName("COS1");
    EXPECT_EQ("COS1", fuser.getName());
}

TEST(PlainFuser, TimerRestartsOnlyWhenTheStateChanges)
{
    Fuser fuser;
    // Before the first state change the timer has not been started and reads 0.
    EXPECT_EQ(0.0, fuser.getTimeElapsed());
    SensorSource* source = new SensorSource(1);
    fuser.addSensorSource(source);
    source->setMeasurement(poseOf(Vector3d(), 0, 0, 0), 0.0f);
    fuser.fuse();  // NOT_TRACKING
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    fuser.fuse();  // NOT_TRACKING again: timer keeps running
    const double unchanged = fuser.getTimeElapsed();
    // Elapsed time is in milliseconds. The bound lies 5 below the sleep of 20 to leave room for
    // differences between clocks.
    EXPECT_GE(unchanged, 15.0);
    source->setMeasurement(poseOf(Vector3d(), 0, 0, 0), 1.0f);
    fuser.fuse();  // FOUND: restarted
    // Comparing with the earlier reading avoids a fixed upper limit: a timer that had not
    // restarted could not read less than it did before.
    EXPECT_LT(fuser.getTimeElapsed(), unchanged);
}

}  // namespace
