/*
 * Checks how the two fusers turn a series of measured poses and qualities into a reported state,
 * quality and pose. The sequence tests follow one path: configure() parses a small XML text and
 * passes it to readParameters(), updatePose() is called once per frame, and getPose() and
 * getQuality() are compared with the expected step. InspectableSmoothingFuser opens the inherited
 * settings and injects device readings, which have to be fed before the updatePose() call that
 * uses them. A quality of zero stands for a lost frame.
 */
#include "Tracking/Fusion/BestQualityFuser.h"
#include "Tracking/Fusion/DoubleExponentialPredictor.h"
#include "Tracking/IMU/IMUTracking.h"
#include "Tracking/Framework/SensorFactory.h"
#include "Tracking/Fusion/SmoothingFuser.h"

#include <trelvo/ISensorsComponent.h>
#include <trelvo/Rotation.h>

#include "Common/Types/Frame.h"
#include "Common/Xml/Xml.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using trelvo::ETRACKING_STATE;
using trelvo::Rotation;
using trelvo::SensorReading;
using trelvo::SensorValues;
using trelvo::Vector3d;
using trelvo::math::FMatrix;
using trelvo::tracking::BestQualityFuser;
using trelvo::tracking::IMUTracking;
using trelvo::tracking::SmoothingFuser;

namespace {

const float kPi = 3.14159265358979323846f;

FMatrix poseOf(const Vector3d& eulerRadians, float tx, float ty, float tz)
{
    FMatrix m(4, 4);
    Rotation(eulerRadians).getRotationMatrix4x4(m.data);
    m(0, 3) = tx;
    m(1, 3) = ty;
    m(2, 3) = tz;
    return m;
}

FMatrix identity()
{
    FMatrix m(4, 4);
    m.setDiagonal(1.0f);
    return m;
}

// Differs from identity() in its zero rotation block, which lets the tests tell a lost smoothing
// pose from a valid one that merely doesn't move. BestQualityFuser, in contrast, is expected to
// answer identity() when lost.
FMatrix zeroPose()
{
    FMatrix m(4, 4);
    m(3, 3) = 1.0f;
    return m;
}

void expectMatrixNear(const FMatrix& expected, const FMatrix& actual, float tolerance)
{
    // The size checks come first because the loop indexes both data arrays with the expected size.
    // A failing assertion leaves only this helper, and the calling test goes on.
    ASSERT_EQ(expected.rows, actual.rows);
    ASSERT_EQ(expected.cols, actual.cols);
    for (uint32_t i = 0; i < expected.rows * expected.cols; ++i)
        EXPECT_NEAR(expected.data[i], actual.data[i], tolerance) << "element " << i;
}

// Loads "<TrackingData><Fuser>parameters</Fuser></TrackingData>" case-insensitively.
std::unique_ptr<trelvo::xml::IXml> fuserDocument(const std::string& parameters)
{
    std::unique_ptr<trelvo::xml::IXml> xml(trelvo::xml::createXml(true));
    const std::string text = "<TrackingData><Fuser Type=\"X\">" + parameters + "</Fuser></TrackingData>";
    EXPECT_TRUE(xml->loadFromMemory(text.c_str(), static_cast<int>(text.size()), true));
    return xml;
}

const char* const kFuserPath = "/TrackingData/Fuser";

template <class F>
void configure(F& fuser, const std::string& parameters)
{
    // The document is destroyed when configure() returns, so a fuser has to take over its values
    // during readParameters(). A failed assertion ends this helper but not the test that called
    // it.
    std::unique_ptr<trelvo::xml::IXml> xml = fuserDocument(parameters);
    ASSERT_TRUE(fuser.readParameters(*xml, kFuserPath));
}

// Exposes what the tests look at and feeds device readings with a timestamp.
class InspectableSmoothingFuser : public SmoothingFuser {
public:
    int keepFrames() const { return keepPoseFrames; }
    bool gravityOn() const { return needsGravity; }
    bool attitudeOn() const { return needsAttitude; }
    bool customFusion() const { return useCustomFusion; }
    bool gravityCorrectionOn() const { return useGravityCorrection; }
    float interpolationAlpha() const { return gravityInterpolationAlpha; }
    float sensitivity() const { return poseUpdateSensitivity; }
    float minimumCorrection() const { return minimumCorrectionErrorDegrees; }
    float maximumCorrection() const { return maximumCorrectionDegrees; }
    const trelvo::tracking::DoubleExponentialPredictor& rotation() const { return *rotationFilter; }
    const trelvo::tracking::DoubleExponentialPredictor& translation() const { return *translationFilter; }
    const IMUTracking* imu() const { return imuTracker; }

    // The frame exists only during this call and is given nothing but the readings, so the time is
    // written to the fuser directly. Call it before the updatePose() of the same frame, otherwise
    // that update works with the previous readings.
    void feed(const SensorValues& values, double time)
    {
        trelvo::Frame frame;
        frame.sensorValues = values;
        setSensorValues(&frame);
        timestamp = time;
    }
};

struct Step {
    float quality;
    ETRACKING_STATE state;
    float reportedQuality;
    int poseIndex;  // index of the expected pose in the poses of the case; -1 identity
};

struct BestQualityCase {
    const char* name;
    int keepFrames;
    std::vector<Step> steps;
};

class BestQualityFuserSequence : public testing::TestWithParam<BestQualityCase> {};

TEST_P(BestQualityFuserSequence, StatesQualitiesAndKeptPoses)
{
    const BestQualityCase& c = GetParam();
    BestQualityFuser fuser;
    configure(fuser, "<Parameters><KeepPoseForNumberOfFrames>" + std::to_string(c.keepFrames) +
                         "</KeepPoseForNumberOfFrames></Parameters>");
    std::vector<FMatrix> poses;
    for (size_t i = 0; i < c.steps.size(); ++i) {
        SCOPED_TRACE("step " + std::to_string(i));
        // A pose is stored for lost steps too, which keeps the index equal to the step number.
        // Each is distinct: step 3 has the translation (3, 6, 10), so a wrongly kept pose shows up
        // as a mismatch.
        poses.push_back(poseOf(Vector3d(0.1f * i, 0.0f, 0.2f), float(i), 2.0f * i, 10.0f));
        const Step& s = c.steps[i];
        // Lost steps pass identity, so a kept pose in the result can only come from the fuser's
        // own memory of an earlier step.
        fuser.updatePose(s.quality > 0.0f ? poses[i] : identity(), s.quality);
        FMatrix out;
        EXPECT_EQ(s.state, fuser.getPose(out));
        EXPECT_FLOAT_EQ(s.reportedQuality, fuser.getQuality());
        expectMatrixNear(s.poseIndex < 0 ? identity() : poses[s.poseIndex], out, 1e-6f);
    }
}

using trelvo::ETS_EXTRAPOLATED;
using trelvo::ETS_FOUND;
using trelvo::ETS_LOST;
using trelvo::ETS_NOT_TRACKING;
using trelvo::ETS_TRACKING;

// Failure messages name the case instead of printing its bytes.
void PrintTo(const BestQualityCase& c, std::ostream* os) { *os << c.name; }

// With a keep count of 3, keepThree tracks in steps 0 and 1, repeats the pose of step 1 at quality
// 0.5 in steps 2 to 4, and loses it in step 5. LOST lasts one frame before NOT_TRACKING, and the
// next good frame is FOUND again. Kept frames are EXTRAPOLATED only once TRACKING was reached:
// after a single good frame the state stays FOUND and the quality stays 0.6. A good frame inside
// the window returns to TRACKING, not FOUND, and its pose becomes the kept one, as step 3 of
// extrapolatedBackToTracking shows.
INSTANTIATE_TEST_SUITE_P(
    Cases, BestQualityFuserSequence,
    testing::Values(
        BestQualityCase{"keepThree",
                        3,
                        {{1.0f, ETS_FOUND, 1.0f, 0},
                         {0.7f, ETS_TRACKING, 0.7f, 1},
                         {0.0f, ETS_EXTRAPOLATED, 0.5f, 1},
                         {0.0f, ETS_EXTRAPOLATED, 0.5f, 1},
                         {0.0f, ETS_EXTRAPOLATED, 0.5f, 1},
                         {0.0f, ETS_LOST, 0.0f, -1},
                         {0.0f, ETS_NOT_TRACKING, 0.0f, -1},
                         {0.9f, ETS_FOUND, 0.9f, 7}}},
        BestQualityCase{"keepZeroLosesAtOnce",
                        0,
                        {{1.0f, ETS_FOUND, 1.0f, 0}, {1.0f, ETS_TRACKING, 1.0f, 1}, {0.0f, ETS_LOST, 0.0f, -1}}},
        BestQualityCase{"foundStaysFoundInsideTheWindow",
                        2,
                        {{0.6f, ETS_FOUND, 0.6f, 0},
                         {0.0f, ETS_FOUND, 0.6f, 0},
                         {0.0f, ETS_FOUND, 0.6f, 0},
                         {0.0f, ETS_LOST, 0.0f, -1}}},
        BestQualityCase{"extrapolatedBackToTracking",
                        2,
                        {{1.0f, ETS_FOUND, 1.0f, 0},
                         {1.0f, ETS_TRACKING, 1.0f, 1},
                         {0.0f, ETS_EXTRAPOLATED, 0.5f, 1},
                         {0.3f, ETS_TRACKING, 0.3f, 3},
                         {0.0f, ETS_EXTRAPOLATED, 0.5f, 3}}},
        BestQualityCase{"neverTrackedIsNotTracking", 5, {{0.0f, ETS_NOT_TRACKING, 0.0f, -1}}},
        // Any quality above zero counts, also below the plain fuser's threshold.
        BestQualityCase{"tinyQualityCounts", 0, {{1e-10f, ETS_FOUND, 1e-10f, 0}}}),
    [](const testing::TestParamInfo<BestQualityCase>& info) { return std::string(info.param.name); });

// A name in the wrong case isn't matched, yet the factory still returns a fuser, only of another
// class. A caller that misspells the type this way gets no null to test for.
TEST(FuserFactory, BuildsTheFusersByTheirExactNames)
{
    std::unique_ptr<trelvo::tracking::IFuser> best(trelvo::tracking::createFuser("BestQualityFuser"));
    std::unique_ptr<trelvo::tracking::IFuser> smoothing(trelvo::tracking::createFuser("SmoothingFuser"));
    std::unique_ptr<trelvo::tracking::IFuser> lower(trelvo::tracking::createFuser("smoothingfuser"));
    EXPECT_NE(nullptr, dynamic_cast<BestQualityFuser*>(best.get()));
    EXPECT_NE(nullptr, dynamic_cast<SmoothingFuser*>(smoothing.get()));
    EXPECT_EQ(nullptr, dynamic_cast<SmoothingFuser*>(lower.get()));
    EXPECT_NE(nullptr, lower.get());
}

TEST(BestQualityFuser, MissingOrUnreadableKeepCountIsZero)
{
    for (const char* parameters : {"", "<Parameters/>", "<Parameters><KeepPoseForNumberOfFrames>abc"
                                                        "</KeepPoseForNumberOfFrames></Parameters>"}) {
        SCOPED_TRACE(parameters);
        BestQualityFuser fuser;
        configure(fuser, parameters);
        fuser.updatePose(identity(), 1.0f);
        fuser.updatePose(identity(), 1.0f);
        // With a count of even 1 this first lost frame would still be EXTRAPOLATED, so LOST proves
        // the count is zero.
        fuser.updatePose(identity(), 0.0f);
        EXPECT_EQ(ETS_LOST, fuser.getState());
    }
}

// The tracking manager hands in the Fuser path with a trailing slash.
TEST(FuserParameters, PathWithOrWithoutTrailingSlash)
{
    std::unique_ptr<trelvo::xml::IXml> xml =
        fuserDocument("<Parameters><KeepPoseForNumberOfFrames>12</KeepPoseForNumberOfFrames>"
                      "<AlphaRotation>0.25</AlphaRotation></Parameters>");
    for (const std::string& path : {std::string(kFuserPath), std::string(kFuserPath) + "/"}) {
        SCOPED_TRACE(path);
        InspectableSmoothingFuser smoothing;
        ASSERT_TRUE(smoothing.readParameters(*xml, path));
        EXPECT_EQ(12, smoothing.keepFrames());
        EXPECT_FLOAT_EQ(0.25f, smoothing.rotation().getAlpha());

        BestQualityFuser best;
        ASSERT_TRUE(best.readParameters(*xml, path));
        best.updatePose(identity(), 1.0f);
        // One good frame leaves the state at FOUND, and it stays there for all 12 kept frames; the
        // 13th lost frame is the first to give LOST. The count is thus checked through behaviour,
        // without access to the fuser's members.
        for (int i = 0; i < 12; ++i)
            best.updatePose(identity(), 0.0f);
        EXPECT_EQ(ETS_FOUND, best.getState());
        best.updatePose(identity(), 0.0f);
        EXPECT_EQ(ETS_LOST, best.getState());
    }
}

// ---------------------------------------------------------------------------
// Smoothing fuser parameters

struct ParameterCase {
    const char* name;
    const char* parameters;
    int keepFrames;
    bool gravity;
    bool attitude;
    bool customFusion;
    // The gamma values are compared with the predictors' getBeta(), so gamma in the XML and beta
    // in the predictor are one setting.
    float alphaRotation, alphaTranslation, gammaRotation, gammaTranslation;
    float sensitivityDegrees;
    float minimumCorrection, maximumCorrection;
    int requiredSensors;
};

class SmoothingFuserParameters : public testing::TestWithParam<ParameterCase> {};

TEST_P(SmoothingFuserParameters, ReadsValuesAndDefaults)
{
    const ParameterCase& c = GetParam();
    InspectableSmoothingFuser fuser;
    configure(fuser, c.parameters);
    EXPECT_EQ(c.keepFrames, fuser.keepFrames());
    EXPECT_EQ(c.gravity, fuser.gravityOn());
    EXPECT_EQ(c.attitude, fuser.attitudeOn());
    EXPECT_EQ(c.customFusion, fuser.customFusion());
    // The inertial tracker exists exactly when custom fusion is on, so a null imu() is the normal
    // result for the cases without it.
    EXPECT_EQ(c.customFusion, fuser.imu() != nullptr);
    EXPECT_FLOAT_EQ(c.alphaRotation, fuser.rotation().getAlpha());
    EXPECT_FLOAT_EQ(c.gammaRotation, fuser.rotation().getBeta());
    EXPECT_FLOAT_EQ(c.alphaTranslation, fuser.translation().getAlpha());
    EXPECT_FLOAT_EQ(c.gammaTranslation, fuser.translation().getBeta());
    // Rotation is filtered as a quaternion of four components, which has to be brought back to
    // unit length after blending; the three translation components must keep their length and
    // aren't normalised.
    EXPECT_TRUE(fuser.rotation().isNormalising());
    EXPECT_FALSE(fuser.translation().isNormalising());
    EXPECT_EQ(4, fuser.rotation().getDimension());
    EXPECT_EQ(3, fuser.translation().getDimension());
    EXPECT_NEAR(c.sensitivityDegrees * kPi / 180.0f, fuser.sensitivity(), 1e-5f);
    EXPECT_FLOAT_EQ(c.minimumCorrection, fuser.minimumCorrection());
    EXPECT_FLOAT_EQ(c.maximumCorrection, fuser.maximumCorrection());
    EXPECT_EQ(c.requiredSensors, fuser.getRequiredSensors());
}

// Failure messages name the case instead of printing its bytes.
void PrintTo(const ParameterCase& c, std::ostream* os) { *os << c.name; }

// Signs are dropped from angles: a sensitivity of -10 is read as 10, a maximum correction of -8 as
// 8 and a minimum error of -3 as 3. An AlphaTranslation of 2.5 is accepted as it is, while an
// AlphaRotation of 0.00005 and an unreadable gamma fall back to 0.5. Element names match in any
// case. Values differ by setting: REPLACEZAXIS and TRUE are accepted for gravity and attitude, but
// True leaves custom fusion off. The sensor mask follows from the settings that are on, so the
// defaults ask for no sensor.
INSTANTIATE_TEST_SUITE_P(
    Cases, SmoothingFuserParameters,
    testing::Values(
        ParameterCase{"noParameters", "", 0, false, false, false, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f, 15.0f, 5.0f, 0},
        ParameterCase{"values",
                      "<Parameters><KeepPoseForNumberOfFrames>12</KeepPoseForNumberOfFrames>"
                      "<AlphaRotation>0.3</AlphaRotation><AlphaTranslation>2.5</AlphaTranslation>"
                      "<GammaRotation>0.7</GammaRotation><GammaTranslation>0.9</GammaTranslation>"
                      "<PoseUpdateSensitivity>-10</PoseUpdateSensitivity></Parameters>",
                      12, false, false, false, 0.3f, 2.5f, 0.7f, 0.9f, 10.0f, 15.0f, 5.0f, 0},
        ParameterCase{"tinyAlphaAndUnreadableGammaFallBack",
                      "<Parameters><AlphaRotation>0.00005</AlphaRotation><GammaRotation>x</GammaRotation>"
                      "<AlphaTranslation>1.0</AlphaTranslation></Parameters>",
                      0, false, false, false, 0.5f, 1.0f, 0.5f, 0.5f, 0.0f, 15.0f, 5.0f, 0},
        ParameterCase{"namesInAnyCaseAndCapitalValues",
                      "<parameters><gravityassistance>REPLACEZAXIS</gravityassistance>"
                      "<CONTINUELOSTTRACKINGWITHORIENTATIONSENSOR>TRUE</CONTINUELOSTTRACKINGWITHORIENTATIONSENSOR>"
                      "<UseCustomFusion>True</UseCustomFusion></parameters>",
                      0, true, true, false, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f, 15.0f, 5.0f,
                      trelvo::ISensorsComponent::SENSOR_GRAVITY | trelvo::ISensorsComponent::SENSOR_ATTITUDE},
        ParameterCase{"otherGravityTextLeavesItOff",
                      "<Parameters><GravityAssistance>alignZ</GravityAssistance></Parameters>", 0, false, false,
                      false, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f, 15.0f, 5.0f, 0},
        ParameterCase{"sensitivityCappedAt359",
                      "<Parameters><PoseUpdateSensitivity>720</PoseUpdateSensitivity></Parameters>", 0, false,
                      false, false, 0.5f, 0.5f, 0.5f, 0.5f, 359.0f, 15.0f, 5.0f, 0},
        ParameterCase{"customFusionNeedsTheInertialSensors",
                      "<Parameters><UseCustomFusion>true</UseCustomFusion>"
                      "<MaximumIMUCorrectionInDegrees>-8</MaximumIMUCorrectionInDegrees></Parameters>",
                      0, false, false, true, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f, 15.0f, 8.0f, 0xCA},
        ParameterCase{"correctionAngles",
                      "<Parameters><MinimumErrorInDegreesToTriggerIMUCorrection>-3"
                      "</MinimumErrorInDegreesToTriggerIMUCorrection>"
                      "<MaximumIMUCorrectionInDegrees>2</MaximumIMUCorrectionInDegrees></Parameters>",
                      0, false, false, false, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f, 3.0f, 2.0f, 0}),
    [](const testing::TestParamInfo<ParameterCase>& info) { return std::string(info.param.name); });

// One updatePose() call is enough to separate the cases: with estimation switched off the bias
// counts as done after the first frame, while the default still waits for samples. The sign of
// MaximumDeltaTime is dropped, so -0.25 gives 0.25, and a missing element gives 0.5.
TEST(SmoothingFuserParameters, InertialTrackerSettings)
{
    struct Case {
        const char* parameters;
        double maximumDeltaTime;
        bool biasDone;  // -1 switches bias estimation off; -2 means the default 100 samples
    };
    const Case cases[] = {
        {"", 0.5, false},
        {"<MaximumDeltaTime>-0.25</MaximumDeltaTime><BiasEstimationTechnique>-1</BiasEstimationTechnique>", 0.25,
         true},
        {"<BiasEstimationTechnique>-2</BiasEstimationTechnique>", 0.5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parameters);
        InspectableSmoothingFuser fuser;
        configure(fuser, std::string("<Parameters><UseCustomFusion>true</UseCustomFusion>") + c.parameters +
                             "</Parameters>");
        ASSERT_NE(nullptr, fuser.imu());
        // Each frame first updates the bias estimate.
        fuser.updatePose(identity(), 1.0f);
        EXPECT_DOUBLE_EQ(c.maximumDeltaTime, fuser.imu()->getMaximumDeltaTime());
        EXPECT_EQ(c.biasDone, fuser.imu()->isBiasDone());
    }
}

// The first check proves that a tracker existed, so the null afterwards shows it was removed. An
// empty Parameters element has to switch custom fusion back to its default, not leave the value of
// the earlier call.
TEST(SmoothingFuserParameters, ReadingAgainReplacesTheInertialTracker)
{
    InspectableSmoothingFuser fuser;
    configure(fuser, "<Parameters><UseCustomFusion>true</UseCustomFusion></Parameters>");
    ASSERT_NE(nullptr, fuser.imu());
    configure(fuser, "<Parameters/>");
    EXPECT_EQ(nullptr, fuser.imu());
    EXPECT_FALSE(fuser.customFusion());
}

// ---------------------------------------------------------------------------
// Smoothing fuser frames

struct SmoothingStep {
    float quality;
    float tx;  // measured translation x (ignored when lost)
    ETRACKING_STATE state;
    float reportedQuality;
    float expectedTx;  // NAN: the zero pose of a lost coordinate system
};

struct SmoothingCase {
    const char* name;
    const char* parameters;
    std::vector<SmoothingStep> steps;
};

class SmoothingFuserSequence : public testing::TestWithParam<SmoothingCase> {};

TEST_P(SmoothingFuserSequence, StatesAndPoses)
{
    const SmoothingCase& c = GetParam();
    InspectableSmoothingFuser fuser;
    configure(fuser, c.parameters);
    // Rotation, y and z are the same in every tracked step, so smoothing can't change them and
    // expectedTx alone describes the result.
    const Vector3d angles(0.2f, -0.1f, 0.3f);
    for (size_t i = 0; i < c.steps.size(); ++i) {
        SCOPED_TRACE("step " + std::to_string(i));
        const SmoothingStep& s = c.steps[i];
        fuser.updatePose(s.quality > 0.0f ? poseOf(angles, s.tx, 1.0f, 5.0f) : identity(), s.quality);
        FMatrix out;
        EXPECT_EQ(s.state, fuser.getPose(out));
        EXPECT_FLOAT_EQ(s.reportedQuality, fuser.getQuality());
        // NaN compares unequal to everything, itself included, so only isnan() can recognise the
        // marker. The zero pose has to match exactly, hence the tolerance of 0.
        if (std::isnan(s.expectedTx))
            expectMatrixNear(zeroPose(), out, 0.0f);
        else
            expectMatrixNear(poseOf(angles, s.expectedTx, 1.0f, 5.0f), out, 1e-4f);
    }
}

// Zero can't serve as the marker, as it is a genuine expected x in several steps.
const float kLostPose = NAN;

// Failure messages name the case instead of printing its bytes.
void PrintTo(const SmoothingCase& c, std::ostream* os) { *os << c.name; }

// In keepsTheTrendForTheConfiguredFrames x runs 0, 1, 2, which leaves level 2 and trend 1; the two
// lost frames then give 3 and 4, and the third is past the window. In blendsWhileTracking the jump
// from 0 to 10 gives 0.5 * 10 + 0.5 * 0 = 5. In restartsAfterALostFrame the same jump follows a
// lost frame, so the filter starts afresh and gives 10, although the state goes back to TRACKING
// and not FOUND. Filter history and state are separate: one lost frame ends the first, while the
// window preserves the second.
INSTANTIATE_TEST_SUITE_P(
    Cases, SmoothingFuserSequence,
    testing::Values(
        SmoothingCase{"withoutParametersLostAtOnce",
                      "",
                      {{1.0f, 2.0f, ETS_FOUND, 1.0f, 2.0f},
                       {1.0f, 2.0f, ETS_TRACKING, 1.0f, 2.0f},
                       {0.0f, 0.0f, ETS_LOST, 0.0f, kLostPose},
                       {0.0f, 0.0f, ETS_NOT_TRACKING, 0.0f, kLostPose}}},
        SmoothingCase{"neverTracked", "<Parameters><KeepPoseForNumberOfFrames>3</KeepPoseForNumberOfFrames></Parameters>",
                      {{0.0f, 0.0f, ETS_NOT_TRACKING, 0.0f, kLostPose}}},
        // Alpha and gamma 1: level = measurement, trend = last step; the lost
        // frames continue the trend, then the pose is lost.
        SmoothingCase{"keepsTheTrendForTheConfiguredFrames",
                      "<Parameters><KeepPoseForNumberOfFrames>2</KeepPoseForNumberOfFrames>"
                      "<AlphaRotation>1</AlphaRotation><AlphaTranslation>1</AlphaTranslation>"
                      "<GammaRotation>1</GammaRotation><GammaTranslation>1</GammaTranslation></Parameters>",
                      {{1.0f, 0.0f, ETS_FOUND, 1.0f, 0.0f},
                       {1.0f, 1.0f, ETS_TRACKING, 1.0f, 1.0f},
                       {1.0f, 2.0f, ETS_TRACKING, 1.0f, 2.0f},
                       {0.0f, 0.0f, ETS_EXTRAPOLATED, 0.5f, 3.0f},
                       {0.0f, 0.0f, ETS_EXTRAPOLATED, 0.5f, 4.0f},
                       {0.0f, 0.0f, ETS_LOST, 0.0f, kLostPose},
                       // The first good measurement after the loss restarts the filters.
                       {1.0f, 10.0f, ETS_FOUND, 1.0f, 10.0f}}},
        // Alpha 0.5: a jump is blended while tracking continues ...
        SmoothingCase{"blendsWhileTracking",
                      "",
                      {{1.0f, 0.0f, ETS_FOUND, 1.0f, 0.0f},
                       {1.0f, 0.0f, ETS_TRACKING, 1.0f, 0.0f},
                       {1.0f, 10.0f, ETS_TRACKING, 1.0f, 5.0f}}},
        // ... but is taken as it is after one frame of zero quality.
        SmoothingCase{"restartsAfterALostFrame",
                      "<Parameters><KeepPoseForNumberOfFrames>5</KeepPoseForNumberOfFrames></Parameters>",
                      {{1.0f, 0.0f, ETS_FOUND, 1.0f, 0.0f},
                       {1.0f, 0.0f, ETS_TRACKING, 1.0f, 0.0f},
                       {0.0f, 0.0f, ETS_EXTRAPOLATED, 0.5f, 0.0f},
                       {1.0f, 10.0f, ETS_TRACKING, 1.0f, 10.0f}}}),
    [](const testing::TestParamInfo<SmoothingCase>& info) { return std::string(info.param.name); });

TEST(SmoothingFuser, RotationAlphaOneFollowsTheMeasurement)
{
    InspectableSmoothingFuser fuser;
    // The translations are all zero, so only the rotation factor matters. With the default of 0.5
    // the second pose would end up between 0 and 0.6 radians; with 1 it is taken over in full.
    configure(fuser, "<Parameters><AlphaRotation>1.0</AlphaRotation></Parameters>");
    fuser.updatePose(poseOf(Vector3d(0.0f, 0.0f, 0.0f), 0, 0, 0), 1.0f);
    const FMatrix turned = poseOf(Vector3d(0.0f, 0.6f, 0.0f), 0, 0, 0);
    fuser.updatePose(turned, 1.0f);
    FMatrix out;
    fuser.getPose(out);
    expectMatrixNear(turned, out, 1e-5f);
}

TEST(SmoothingFuser, OppositeQuaternionSignsAreNotAveragedAway)
{
    // A rotation near 180 degrees flips its quaternion's sign between
    // neighbouring measurements; smoothing must still give that rotation.
    InspectableSmoothingFuser fuser;
    configure(fuser, "");
    // The two poses are only 0.002 radians apart, on either side of half a turn. Their quaternions
    // are roughly (0, 0, 1, 0.0005) and (0, 0, -1, 0.0005) as x, y, z, w; adding them unaligned
    // cancels z and leaves w, which normalises to no rotation at all. One has to be negated before
    // blending.
    const FMatrix a = poseOf(Vector3d(0.0f, 0.0f, kPi - 0.001f), 0, 0, 0);
    const FMatrix b = poseOf(Vector3d(0.0f, 0.0f, -kPi + 0.001f), 0, 0, 0);
    fuser.updatePose(a, 1.0f);
    fuser.updatePose(b, 1.0f);
    FMatrix out;
    fuser.getPose(out);
    expectMatrixNear(b, out, 5e-3f);
}

Rotation aboutZ(float radians)
{
    return Rotation(0.0f, 0.0f, radians);
}

TEST(SmoothingFuser, LostPoseFollowsTheDeviceAttitude)
{
    struct Case {
        const char* sensitivity;
        float turn;  // radians of attitude change in the lost frame
        bool follows;
    };
    // A turn of 0.2 radians is about 11.5 degrees: above the thresholds of 0 and 5, below 20.
    // Below the threshold the pose stays as last measured.
    const Case cases[] = {{"0", 0.2f, true}, {"5", 0.2f, true}, {"20", 0.2f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sensitivity);
        InspectableSmoothingFuser fuser;
        configure(fuser, std::string("<Parameters><KeepPoseForNumberOfFrames>3</KeepPoseForNumberOfFrames>"
                                     "<ContinueLostTrackingWithOrientationSensor>true"
                                     "</ContinueLostTrackingWithOrientationSensor><PoseUpdateSensitivity>") +
                             c.sensitivity + "</PoseUpdateSensitivity></Parameters>");
        SensorValues values;
        // The attitude stays at 0.1 through both tracked frames, so it is the reference; the lost
        // frame must apply only the change since then, not the full 0.1 + turn.
        values.attitude = aboutZ(0.1f);
        const FMatrix measured = poseOf(Vector3d(0.3f, 0.0f, 0.0f), 1.0f, 2.0f, 3.0f);
        fuser.feed(values, 1.0);
        fuser.updatePose(measured, 1.0f);
        fuser.feed(values, 1.1);
        fuser.updatePose(measured, 1.0f);

        values.attitude = aboutZ(0.1f + c.turn);
        fuser.feed(values, 1.2);
        fuser.updatePose(identity(), 0.0f);
        FMatrix out;
        EXPECT_EQ(ETS_EXTRAPOLATED, fuser.getPose(out));
        // The change is multiplied from the left, so it turns the translation (1, 2, 3) along with
        // the rotation. Multiplying from the right would leave the translation as it was.
        FMatrix delta(4, 4);
        aboutZ(c.turn).getRotationMatrix4x4(delta.data);
        expectMatrixNear(c.follows ? delta * measured : measured, out, 1e-4f);
    }
}

SensorValues gyroscopeReadings(double from, double to, float rate)
{
    SensorValues values;
    // Starting one step after from keeps adjoining windows free of a shared sample. The 1e-9
    // absorbs the rounding that adding 0.01 repeatedly builds up, so a window of 0.1 seconds holds
    // ten readings, the last at its end.
    for (double t = from + 0.01; t <= to + 1e-9; t += 0.01) {
        SensorReading reading;
        reading.timestamp = t;
        reading.values = Vector3d(0.0f, 0.0f, rate);
        values.historicalGyroscopeVector.push_back(reading);
    }
    return values;
}

// With inertial tracking the lost frames get the tracker's integration from
// the last tracked pose; past the window the pose is lost.
TEST(SmoothingFuser, LostPoseContinuesOnInertialTracking)
{
    for (bool gravityCorrection : {false, true}) {
        SCOPED_TRACE(gravityCorrection);
        const std::string imuParameters = std::string("<BiasEstimationTechnique>-1</BiasEstimationTechnique>") +
                                          "<UseGravityToCorrectIMUTracking>" +
                                          (gravityCorrection ? "true" : "false") + "</UseGravityToCorrectIMUTracking>";
        InspectableSmoothingFuser fuser;
        configure(fuser, "<Parameters><KeepPoseForNumberOfFrames>3</KeepPoseForNumberOfFrames>"
                         "<ContinueLostTrackingWithOrientationSensor>true</ContinueLostTrackingWithOrientationSensor>"
                         "<UseCustomFusion>true</UseCustomFusion>" +
                             imuParameters + "</Parameters>");
        // A second tracker gets the same poses and readings as the one inside the fuser and
        // supplies the expected poses. The test therefore checks when and with what the fuser
        // calls its tracker, not the integration itself. Its constructor arguments have to agree
        // with the parameters above.
        IMUTracking reference(1, 0, 0, 0, 0, 0, 0, -1, 0.0f, 0.2f, 1, 1.5, false, false, 0.5);

        const FMatrix measured = poseOf(Vector3d(0.3f, -0.2f, 0.1f), 0.5f, -0.25f, 3.0f);
        const float rate = 1.0f;
        double time = 10.0;
        // Two frames at zero rate bring the state to TRACKING, so the first lost frame is
        // EXTRAPOLATED and not FOUND. They also fix the last tracked pose at time 10.1.
        for (int frame = 0; frame < 2; ++frame) {
            const SensorValues values = gyroscopeReadings(time - 0.1, time, 0.0f);
            fuser.feed(values, time);
            fuser.updatePose(measured, 1.0f);
            reference.setPose(measured, time, values);
            time += 0.1;
        }
        FMatrix out;
        // At 1 radian per second each frame of 0.1 seconds adds about 0.1 radians, so the first
        // lost frame already clears the 0.05 checked below.
        for (int frame = 0; frame < 3; ++frame) {
            SCOPED_TRACE("lost frame " + std::to_string(frame));
            const SensorValues values = gyroscopeReadings(time - 0.1, time, rate);
            fuser.feed(values, time);
            fuser.updatePose(identity(), 0.0f);
            ASSERT_EQ(ETS_EXTRAPOLATED, fuser.getPose(out));
            EXPECT_FLOAT_EQ(0.5f, fuser.getQuality());

            reference.addSensorValues(values);
            FMatrix expected(4, 4);
            // 15 and 5 are the fuser's default minimum error and maximum correction, which this
            // configuration doesn't set.
            if (gravityCorrection)
                reference.getPoseWithGravityCorrection(time, values.gravity, 15.0f, 5.0f, expected);
            else
                reference.getPose(time, expected);
            expected(3, 3) = 1.0f;
            expectMatrixNear(expected, out, 1e-5f);
            // The device turned, so the pose is no longer the last tracked one.
            Rotation turned;
            turned.setFromModelviewMatrix(out.data);
            Rotation last;
            last.setFromModelviewMatrix(measured.data);
            EXPECT_GT(turned.getAngleToRotation(last), 0.05f);
            time += 0.1;
        }
        // The fourth lost frame is beyond the 3 kept ones, so fresh gyroscope readings no longer
        // help and the zero pose is reported.
        fuser.feed(gyroscopeReadings(time - 0.1, time, rate), time);
        fuser.updatePose(identity(), 0.0f);
        EXPECT_EQ(ETS_LOST, fuser.getPose(out));
        expectMatrixNear(zeroPose(), out, 0.0f);
    }
}

TEST(SmoothingFuser, GravityAssistanceAlignsTheZAxisOnlyWithAReading)
{
    struct Case {
        const char* name;
        Vector3d gravity;
        bool aligned;
    };
    // A gravity vector of zero length has no direction and counts as no reading, so the measured
    // pose has to come through unchanged.
    const Case cases[] = {
        {"noReading", Vector3d(0.0f, 0.0f, 0.0f), false},
        {"reading", Vector3d(0.0f, -9.81f, 0.0f), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InspectableSmoothingFuser fuser;
        // Rotation alpha 1 and a single frame keep smoothing out of the result, so a difference
        // from the measured pose comes from the gravity step alone.
        configure(fuser, "<Parameters><GravityAssistance>replaceZAxis</GravityAssistance>"
                         "<AlphaRotation>1</AlphaRotation></Parameters>");
        SensorValues values;
        values.gravity = c.gravity;
        fuser.feed(values, 1.0);
        const FMatrix measured = poseOf(Vector3d(0.3f, 0.2f, 0.1f), 1.0f, 2.0f, 3.0f);
        fuser.updatePose(measured, 1.0f);
        FMatrix out;
        fuser.getPose(out);
        if (!c.aligned) {
            expectMatrixNear(measured, out, 1e-5f);
            continue;
        }
        // The rotation's third column points against gravity; translation kept.
        EXPECT_NEAR(0.0f, out(0, 2), 1e-5f);
        // Gravity (0, -9.81, 0) negated and scaled to length 1 is (0, 1, 0), hence the 1 in the y
        // row.
        EXPECT_NEAR(1.0f, out(1, 2), 1e-5f);
        EXPECT_NEAR(0.0f, out(2, 2), 1e-5f);
        EXPECT_NEAR(1.0f, out(0, 3), 1e-5f);
        EXPECT_NEAR(2.0f, out(1, 3), 1e-5f);
        EXPECT_NEAR(3.0f, out(2, 3), 1e-5f);
    }
}

TEST(SmoothingFuser, WorksWithoutReadParameters)
{
    SmoothingFuser fuser;
    // A fuser fresh from its constructor works with a keep count of 0, as after an empty
    // configuration: one good frame, then lost at once.
    fuser.updatePose(identity(), 1.0f);
    fuser.updatePose(identity(), 0.0f);
    FMatrix out;
    EXPECT_EQ(ETS_LOST, fuser.getPose(out));
}

}  // namespace
