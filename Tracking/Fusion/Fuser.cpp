/*
 * Combines the measurements of the owned sensor sources into one pose and runs the tracking state
 * that goes with it. fuse() gathers the usable sources and hands the result to the virtual
 * updatePose(), where derived fusers put their own handling of good and missed frames.
 * setSensorValues() stores gravity, attitude and timestamp in fields shared with derived classes,
 * so it has to run before fuse() for the same frame.
 */
#include "Tracking/Fusion/Fuser.h"

#include <trelvo/ISensorsComponent.h>

#include "Common/Types/Frame.h"
#include "Common/System/Timer.h"

namespace trelvo {
namespace tracking {

namespace {

math::FMatrix identity4()
{
    math::FMatrix m(4, 4);
    m.setDiagonal(1.0f);
    return m;
}

bool isTrackedState(ETRACKING_STATE s)
{
    return s == ETS_TRACKING || s == ETS_FOUND || s == ETS_EXTRAPOLATED;
}

}  // namespace

// framesSinceGoodPose starts far above usual hold lengths, so a fuser that never had a pose
// reports not tracking instead of extrapolating.
Fuser::Fuser()
    : pose(4, 4),
      gravity(0.0f, 0.0f, 0.0f),
      keepPoseFrames(0),
      gravityInterpolationAlpha(0.0f),
      framesSinceGoodPose(1000000),
      needsGravity(false),
      needsAttitude(false),
      quality(0.0f),
      timestamp(0.0),
      state(ETS_UNKNOWN),
      stateTimer(common::createTimer())
{
}

Fuser::~Fuser()
{
    for (SensorSource* source : sensorSources)
        delete source;
    sensorSources.clear();
    delete stateTimer;
}

bool Fuser::readParameters(xml::IXml&, const std::string&)
{
    return true;
}

void Fuser::setState(ETRACKING_STATE s)
{
    if (s != state && stateTimer)
        stateTimer->start();
    state = s;
}

void Fuser::updatePose(const math::FMatrix& newPose, float newQuality)
{
    if (newQuality <= 1e-9f) {
        // Within keepPoseFrames misses a tracked state is held as extrapolated
        // with the last pose (none by default).
        if (framesSinceGoodPose < keepPoseFrames && isTrackedState(state)) {
            ++framesSinceGoodPose;
            setState(ETS_EXTRAPOLATED);
            return;
        }
        // The pose is left as it was, so getPose() still returns the last one together with the
        // lost state.
        quality = newQuality;
        setState(isTrackedState(state) ? ETS_LOST : ETS_NOT_TRACKING);
        return;
    }
    quality = newQuality;
    framesSinceGoodPose = 0;
    setState(isTrackedState(state) ? ETS_TRACKING : ETS_FOUND);
    pose = newPose;
}

void Fuser::fuse()
{
    Vector4d quaternionSum(0.0f, 0.0f, 0.0f, 0.0f);
    float tx = 0.0f, ty = 0.0f, tz = 0.0f;
    float qualitySum = 0.0f;
    int count = 0;
    int lastIndex = -1;

    for (size_t i = 0; i < sensorSources.size(); ++i) {
        const SensorSource* source = sensorSources[i];
        if (!source)
            continue;
        const float q = source->getQuality();
        const math::FMatrix& m = source->getMeasurement();
        const bool usable = m.rows == 4 && m.cols == 4;
        // Truncated to an integer the quality is ETS_INITIALIZATION_FAILED.
        if (q >= 8.0f && q < 9.0f) {
            if (usable)
                pose = m;
            // This failure ends the fusion at once: sources after it are not looked at and
            // updatePose() is bypassed, so no hold applies.
            setState(ETS_INITIALIZATION_FAILED);
            quality = 0.0f;
            return;
        }
        if (!(q > 0.0f) || !usable)
            continue;
        qualitySum += q;
        lastIndex = static_cast<int>(i);
        Rotation rotation;
        rotation.setFromModelviewMatrix(m.data);
        Vector4d quaternion = rotation.getQuaternion();
        // q and -q are the same rotation, but opposite signs would cancel in the sum: (0, 0, 0, 1)
        // and (0, 0, 0, -1) would add up to zero. The first quaternion meets a zero sum and keeps
        // its sign.
        if (quaternion.dot(quaternionSum) < 0.0f)
            quaternion = -quaternion;
        quaternionSum += quaternion;
        tx += m(0, 3);
        ty += m(1, 3);
        tz += m(2, 3);
        ++count;
    }

    if (count == 0) {
        updatePose(identity4(), 0.0f);
        return;
    }
    if (count < 3) {
        // One or two measurements are not averaged: the last usable source gives the pose, while
        // the quality is the mean. Qualities 1.0 and 0.5 give the second source's pose with 0.75.
        pose = sensorSources[lastIndex]->getMeasurement();
        updatePose(pose, qualitySum / count);
        return;
    }
    const float n = static_cast<float>(count);
    // The normalising below divides by this norm, so a sum near zero counts as a miss.
    if (quaternionSum.norm() <= 0.0001f) {
        updatePose(identity4(), 0.0f);
        return;
    }
    quaternionSum /= quaternionSum.norm();
    const Rotation mean(quaternionSum);
    float r[9];
    mean.getRotationMatrix(r);
    // The fused pose is always a full homogeneous 4x4, also when no earlier
    // frame wrote the last row.
    if (pose.rows != 4 || pose.cols != 4)
        pose = math::FMatrix(4, 4);
    pose(3, 0) = 0.0f;
    pose(3, 1) = 0.0f;
    pose(3, 2) = 0.0f;
    pose(3, 3) = 1.0f;
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col)
            pose(row, col) = r[row * 3 + col];
    }
    // Plain means, not weighted by quality: x values of 1, 2 and 6 give 3.
    pose(0, 3) = tx / n;
    pose(1, 3) = ty / n;
    pose(2, 3) = tz / n;
    updatePose(pose, qualitySum / n);
}

ETRACKING_STATE Fuser::getPose(math::FMatrix& out)
{
    out = pose;
    return state;
}

ETRACKING_STATE Fuser::getState()
{
    return state;
}

double Fuser::getTimeElapsed()
{
    if (!stateTimer || !stateTimer->isRunning())
        return 0.0;
    return stateTimer->getElapsedMilliseconds();
}

void Fuser::setSensorValues(const Frame* frame)
{
    if (!frame)
        return;
    sensorValues = frame->sensorValues;
    const Vector3d& g = sensorValues.gravity;
    const float length = g.norm();
    // A reading without length has no direction, so the previous unit vector stays.
    if (length > 1e-9f)
        gravity = g / length;
    attitude = sensorValues.attitude;
    // Without an image the timestamp of an earlier frame remains.
    if (frame->capturedImage)
        timestamp = frame->getCapturedImageTimestamp();
}

void Fuser::setName(const std::string& n)
{
    name = n;
}

const std::string& Fuser::getName()
{
    return name;
}

int Fuser::getRequiredSensors()
{
    int flags = ISensorsComponent::SENSOR_NONE;
    if (needsGravity)
        flags |= ISensorsComponent::SENSOR_GRAVITY;
    if (needsAttitude)
        flags |= ISensorsComponent::SENSOR_ATTITUDE;
    return flags;
}

float Fuser::getQuality()
{
    // During a hold the quality field may still have the value of the last good frame, so a fixed
    // value is reported instead.
    return state == ETS_EXTRAPOLATED ? 0.5f : quality;
}

std::vector<SensorSource*>& Fuser::getSensorSources()
{
    return sensorSources;
}

// The destructor deletes the pointer, so a source must come from new and be added only once.
void Fuser::addSensorSource(SensorSource* source)
{
    sensorSources.push_back(source);
}

}  // namespace tracking
}  // namespace trelvo
