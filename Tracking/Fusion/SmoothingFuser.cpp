/*
 * Turns the measurements that the inherited fuse() delivers into a steadier pose and bridges short
 * gaps in them. updatePose() works in a fixed order: take over the measurement, align it with
 * gravity if asked, then either smooth() it through two filters or let extrapolate() carry the
 * pose on, and last store what the next frame needs. setSensorValues() has to come before this,
 * since gravity, attitude and timestamp are read from shared fields. readParameters() replaces the
 * filters and the inertial tracker, so calling it again discards their state.
 */
#include "Tracking/Fusion/SmoothingFuser.h"

#include <trelvo/ISensorsComponent.h>

#include "Common/System/Logging.h"
#include "Common/Camera/PoseHelpers.h"
#include "Common/Text/StringUtils.h"
#include "Common/Xml/Xml.h"
#include "Tracking/Fusion/DoubleExponentialPredictor.h"
#include "Tracking/IMU/IMUTracking.h"
#include "Tracking/Framework/SensorFactory.h"

#include <climits>
#include <cmath>
#include <map>
#include <new>
#include <sstream>
#include <vector>

namespace trelvo {
namespace tracking {

namespace {

const float PI_F = 3.14159265358979323846f;
const float DEFAULT_SMOOTHING = 0.5f;

bool isTrackedState(ETRACKING_STATE s)
{
    return s == ETS_TRACKING || s == ETS_FOUND || s == ETS_EXTRAPOLATED;
}

// Stream parses: 0 when the text does not start with a number.
template <class T>
T parseNumber(const std::string& text)
{
    // Reading stops at the first character that does not fit, so as an int "2.5" gives 2.
    std::istringstream in(text);
    T value = 0;
    if (!(in >> value))
        return 0;
    return value;
}

// Alphas and gammas below 0.0001 (also unset) fall back to 0.5.
float smoothingFactor(const std::string& text)
{
    const float value = parseNumber<float>(text);
    return value < 0.0001f ? DEFAULT_SMOOTHING : value;
}

float clampDegrees(float degrees)
{
    return degrees > 359.0f ? 359.0f : degrees;
}

math::FMatrix rotationMatrix4x4(const Rotation& rotation)
{
    math::FMatrix m(4, 4);
    rotation.getRotationMatrix4x4(m.data);
    return m;
}

Rotation rotationOf(const math::FMatrix& pose)
{
    Rotation r;
    r.setFromModelviewMatrix(pose.data);
    return r;
}

// Every name that readParameters() looks up has to be listed here: p[] yields empty text for an
// unlisted one, which then reads as missing without an error.
const char* const PARAMETER_NAMES[] = {
    "KeepPoseForNumberOfFrames",
    "GravityAssistance",
    "GravityInterpolationAlpha",
    "AlphaRotation",
    "AlphaTranslation",
    "GammaRotation",
    "GammaTranslation",
    "ContinueLostTrackingWithOrientationSensor",
    "UseCustomFusion",
    "InitialBiasGyroscopeX",
    "InitialBiasGyroscopeY",
    "InitialBiasGyroscopeZ",
    "BiasEstimationTechnique",
    "PoseBufferSize",
    "GyroscopeSensitivity",
    "AccelerometerSensitivity",
    "MaximumDeltaTime",
    "DecaySeconds",
    "PoseUpdateSensitivity",
    "ForceIMUSimulation",
    "ForceIntegrationUntilExactTime",
    "UseGravityToCorrectIMUTracking",
    "MinimumErrorInDegreesToTriggerIMUCorrection",
    "MaximumIMUCorrectionInDegrees",
};

}  // namespace

// Both filters exist from the start, so updatePose() has them even without readParameters().
// wasLost starts true so that the first measurement begins the smoothing afresh.
SmoothingFuser::SmoothingFuser()
    : rotationFilter(new DoubleExponentialPredictor(4, DEFAULT_SMOOTHING, DEFAULT_SMOOTHING, true)),
      translationFilter(new DoubleExponentialPredictor(3, DEFAULT_SMOOTHING, DEFAULT_SMOOTHING, false)),
      imuTracker(nullptr),
      poseUpdateSensitivity(0.0f),
      wasLost(true),
      minimumCorrectionErrorDegrees(15.0f),
      maximumCorrectionDegrees(5.0f),
      useCustomFusion(false),
      useGravityCorrection(false)
{
}

SmoothingFuser::~SmoothingFuser()
{
    delete rotationFilter;
    delete translationFilter;
    delete imuTracker;
}

bool SmoothingFuser::readParameters(xml::IXml& xml, const std::string& fuserPath)
{
    const std::vector<std::string> names(std::begin(PARAMETER_NAMES), std::end(PARAMETER_NAMES));
    std::map<std::string, std::string> values;
    xml.getValues((fuserPath + "/Parameters").c_str(), names, values);
    // Missing names read as empty text.
    std::map<std::string, std::string> p;
    for (const std::string& n : names) {
        std::map<std::string, std::string>::const_iterator it = values.find(n);
        p[n] = it == values.end() ? std::string() : it->second;
    }

    keepPoseFrames = parseNumber<int>(p["KeepPoseForNumberOfFrames"]);
    needsGravity = common::equalsNoCase(p["GravityAssistance"], "replaceZAxis");
    // Empty text keeps the value the field already has, while "0" sets 0; parseNumber() alone
    // would give 0 for both.
    if (!p["GravityInterpolationAlpha"].empty())
        gravityInterpolationAlpha = parseNumber<float>(p["GravityInterpolationAlpha"]);
    const float alphaRotation = smoothingFactor(p["AlphaRotation"]);
    const float alphaTranslation = smoothingFactor(p["AlphaTranslation"]);
    const float gammaRotation = smoothingFactor(p["GammaRotation"]);
    const float gammaTranslation = smoothingFactor(p["GammaTranslation"]);
    needsAttitude = common::equalsNoCase(p["ContinueLostTrackingWithOrientationSensor"], "true");
    // This test and the other plain comparisons with "true" are case-sensitive: "True" switches on
    // needsAttitude above but not custom fusion.
    useCustomFusion = p["UseCustomFusion"] == "true";

    const float biasX = parseNumber<float>(p["InitialBiasGyroscopeX"]);
    const float biasY = parseNumber<float>(p["InitialBiasGyroscopeY"]);
    const float biasZ = parseNumber<float>(p["InitialBiasGyroscopeZ"]);
    int biasEstimationTechnique = 100;
    if (!p["BiasEstimationTechnique"].empty()) {
        biasEstimationTechnique = parseNumber<int>(p["BiasEstimationTechnique"]);
        if (biasEstimationTechnique < -1)
            biasEstimationTechnique = 100;
    }
    int poseBufferSize = 1;
    if (!p["PoseBufferSize"].empty()) {
        const int parsed = parseNumber<int>(p["PoseBufferSize"]);
        // INT_MIN has no positive int counterpart, so std::abs() on it would overflow. Other
        // negative sizes just lose their sign, as -3 becomes 3.
        poseBufferSize = parsed == INT_MIN ? INT_MAX : std::abs(parsed);
    }
    const float gyroscopeSensitivity = clampDegrees(std::fabs(parseNumber<float>(p["GyroscopeSensitivity"])));
    float accelerometerSensitivity = 0.2f;
    if (!p["AccelerometerSensitivity"].empty())
        accelerometerSensitivity = std::fabs(parseNumber<float>(p["AccelerometerSensitivity"]));
    float maximumDeltaTime = 0.5f;
    if (!p["MaximumDeltaTime"].empty())
        maximumDeltaTime = std::fabs(parseNumber<float>(p["MaximumDeltaTime"]));
    double decaySeconds = 1.5;
    if (!p["DecaySeconds"].empty())
        decaySeconds = std::fabs(parseNumber<double>(p["DecaySeconds"]));
    // 2 degrees become about 0.035 radians; a missing value gives 0, so extrapolate() then applies
    // every turn above zero.
    poseUpdateSensitivity =
        clampDegrees(std::fabs(parseNumber<float>(p["PoseUpdateSensitivity"]))) * PI_F / 180.0f;
    const bool forceSimulation = p["ForceIMUSimulation"] == "true";
    const bool forceExactTime = p["ForceIntegrationUntilExactTime"] == "true";
    useGravityCorrection = p["UseGravityToCorrectIMUTracking"] == "true";
    if (!p["MinimumErrorInDegreesToTriggerIMUCorrection"].empty())
        minimumCorrectionErrorDegrees =
            std::fabs(parseNumber<float>(p["MinimumErrorInDegreesToTriggerIMUCorrection"]));
    if (!p["MaximumIMUCorrectionInDegrees"].empty())
        maximumCorrectionDegrees = std::fabs(parseNumber<float>(p["MaximumIMUCorrectionInDegrees"]));

    // Both new filters are built before the old ones are deleted, so the members still point at
    // live filters if an allocation throws.
    DoubleExponentialPredictor* rotation = new DoubleExponentialPredictor(4, alphaRotation, gammaRotation, true);
    DoubleExponentialPredictor* translation =
        new DoubleExponentialPredictor(3, alphaTranslation, gammaTranslation, false);
    delete rotationFilter;
    delete translationFilter;
    rotationFilter = rotation;
    translationFilter = translation;

    delete imuTracker;
    // Null marks that there is no tracker; otherwise the destructor would delete the old one a
    // second time when custom fusion is off.
    imuTracker = nullptr;
    if (useCustomFusion) {
        imuTracker = new (std::nothrow)
            IMUTracking(1, biasX, biasY, biasZ, 0.0f, 0.0f, 0.0f, biasEstimationTechnique, gyroscopeSensitivity,
                        accelerometerSensitivity, poseBufferSize, decaySeconds, forceSimulation, forceExactTime,
                        static_cast<double>(maximumDeltaTime));
        if (!imuTracker) {
            logError("Could not allocate the inertial tracking of fuser '%s'", name.c_str());
            // With the flag off, getRequiredSensors() no longer asks for the device accelerometer
            // and gyroscope.
            useCustomFusion = false;
            return false;
        }
    }
    return true;
}

int SmoothingFuser::getRequiredSensors()
{
    int flags = ISensorsComponent::SENSOR_NONE;
    if (useCustomFusion)
        flags = ISensorsComponent::SENSOR_GRAVITY | ISensorsComponent::SENSOR_ATTITUDE |
                ISensorsComponent::SENSOR_DEVICE_ACCELEROMETER | ISensorsComponent::SENSOR_DEVICE_GYROSCOPE;
    if (needsGravity)
        flags |= ISensorsComponent::SENSOR_GRAVITY;
    if (needsAttitude)
        flags |= ISensorsComponent::SENSOR_ATTITUDE;
    return flags;
}

void SmoothingFuser::poseFromFilters(int k)
{
    float q[4];
    float t[3];
    rotationFilter->predict(k, q);
    translationFilter->predict(k, t);
    if (pose.rows != 4 || pose.cols != 4)
        pose = math::FMatrix(4, 4);
    math::poseToMatrix(pose, q, t);
}

void SmoothingFuser::smooth(const math::FMatrix& measured)
{
    float q[4];
    math::quaternionFromMatrix(q, measured);
    // The filter blends each component by itself, so q must have the sign nearer to the level:
    // with level (0, 0, 0, 1), an input of (0, 0, 0, -1) is the same rotation but would pull the
    // level towards zero. The level outlives reset(), so this also works after a gap.
    const float* level = rotationFilter->getLevel();
    const float dot = q[0] * level[0] + q[1] * level[1] + q[2] * level[2] + q[3] * level[3];
    if (dot < 0.0f) {
        for (float& c : q)
            c = -c;
    }
    rotationFilter->update(q);
    const float t[3] = {measured(0, 3), measured(1, 3), measured(2, 3)};
    translationFilter->update(t);
    poseFromFilters(0);
}

void SmoothingFuser::extrapolate(int frames)
{
    // Without needsAttitude the trend of the filters carries the pose on: a translation level of
    // 10 with a trend of 2 gives 16 at the third missed frame. With it, the turn of the device is
    // used, or the inertial tracker when custom fusion is on as well.
    if (!needsAttitude) {
        poseFromFilters(frames);
        return;
    }
    if (!useCustomFusion || !imuTracker) {
        // delta is the turn from lastAttitude to the current attitude. Multiplied from the left,
        // it changes the translation along with the rotation.
        const math::FMatrix delta = rotationMatrix4x4(attitude) * rotationMatrix4x4(lastAttitude.inverse());
        Rotation d;
        d.setFromModelviewMatrix(delta.data);
        if (std::fabs(d.getAxisAngle().w) > poseUpdateSensitivity)
            pose = delta * pose;
        return;
    }
    imuTracker->addSensorValues(sensorValues);
    if (pose.rows != 4 || pose.cols != 4)
        pose = math::FMatrix(4, 4);
    if (useGravityCorrection)
        imuTracker->getPoseWithGravityCorrection(timestamp, sensorValues.gravity, minimumCorrectionErrorDegrees,
                                                 maximumCorrectionDegrees, pose);
    else
        imuTracker->getPose(timestamp, pose);
}

// On a miss the handed-in matrix is ignored, so gravity alignment and extrapolation start from the
// previous frame's pose.
void SmoothingFuser::updatePose(const math::FMatrix& measured, float newQuality)
{
    // The measurement is worked on in the pose field, as fuse() hands it in.
    if (newQuality > 0.0f && &measured != &pose && measured.rows == 4 && measured.cols == 4)
        pose = measured;
    if (pose.rows != 4 || pose.cols != 4) {
        pose = math::FMatrix(4, 4);
        pose(3, 3) = 1.0f;
    }

    if (useCustomFusion && imuTracker)
        imuTracker->updateBiasEstimates(sensorValues);
    quality = newQuality;

    // gravity is a unit vector once a reading came and zero before that, so this tells whether
    // there is one.
    if (needsGravity && gravity.squaredNorm() > 0.25f) {
        const Vector3d down(-gravity.x, -gravity.y, -gravity.z);
        math::FMatrix aligned(4, 4);
        math::alignPoseToGravity(aligned, pose, down, false);
        if (newQuality > 0.0f && useGravityCorrection && gravityInterpolationAlpha > 0.01f) {
            // delta is what the pose lacks to be aligned. gravityCorrection is interpolated
            // towards it and kept between frames, so the alignment sets in gradually instead of in
            // one jump.
            const Rotation delta = rotationOf(pose).inverse() * rotationOf(aligned);
            gravityCorrection = gravityCorrection.interpolateRotation(delta, gravityInterpolationAlpha);
            pose = pose * rotationMatrix4x4(gravityCorrection);
        } else {
            pose = aligned;
        }
    }

    if (newQuality <= 0.0f) {
        wasLost = true;
        // Stops at INT_MAX, as adding to it would overflow. With keepPoseFrames 2, the first two
        // misses extrapolate by 1 and 2 frames and the third ends tracking; the counter then stays
        // at 2, so later misses end here too.
        const int n = framesSinceGoodPose < INT_MAX ? framesSinceGoodPose + 1 : INT_MAX;
        if (n > keepPoseFrames) {
            // The rotation part becomes all zeros, not identity, so callers have to check the
            // state before using the matrix.
            pose.setZero();
            pose(3, 3) = 1.0f;
            setState(isTrackedState(state) ? ETS_LOST : ETS_NOT_TRACKING);
            return;
        }
        framesSinceGoodPose = n;
        extrapolate(n);
        setState(ETS_EXTRAPOLATED);
        quality = 0.5f;
    } else {
        // Any miss, even a bridged one, restarts the filters, so the first pose after it comes out
        // unsmoothed and the old trend is dropped.
        if (wasLost) {
            rotationFilter->reset();
            translationFilter->reset();
        }
        wasLost = false;
        const math::FMatrix current(pose);
        smooth(current);
        framesSinceGoodPose = 0;
        setState(isTrackedState(state) ? ETS_TRACKING : ETS_FOUND);
    }

    if (needsAttitude)
        lastAttitude = attitude;
    // Only frames with a measurement set the tracker's pose, which is the smoothed one. A
    // timestamp of 0.0 is the initial value, before any image time was stored.
    if (useCustomFusion && imuTracker && (state == ETS_FOUND || state == ETS_TRACKING) && timestamp != 0.0)
        imuTracker->setPose(pose, timestamp, sensorValues);
}

}  // namespace tracking
}  // namespace trelvo

TRELVO_REGISTER_FUSER("SmoothingFuser", SmoothingFuser, new ::trelvo::tracking::SmoothingFuser())
