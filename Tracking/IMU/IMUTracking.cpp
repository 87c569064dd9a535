/*
 * Turns anchor poses and gyroscope histories into a pose at a requested time. Anchors wait in a
 * ring until addSensorValues adopts the oldest one as the current state and queues the readings
 * taken after it in gyroscopeBuffer, with bias removed and small values zeroed. A query then
 * consumes that queue up to its time, swapping the previous and current states at each reading,
 * and can fill gaps with interpolated or fading extrapolated readings to keep steps within
 * maximumDeltaTime. Readings not later than the current state or the end of the queue are skipped,
 * and a query before the current time returns the current pose. Once initialised, a newly set
 * anchor takes effect at the next addSensorValues, not at the next query.
 */
#include "Tracking/IMU/IMUTracking.h"

#include "Tracking/IMU/IMUOrientationStep.h"

#include "Common/System/Logging.h"

#include <algorithm>
#include <cmath>

namespace trelvo {
namespace tracking {

namespace {

// Serves both as the smallest allowed step and as the tolerance, in seconds, for treating two
// times as equal.
const double kDoubleEpsilon = 2.220446049250313e-16;
const float kPi = 3.1415927f;
// Upper bounds that keep a tiny MaximumDeltaTime from exhausting memory.
const double kMaximumDecayWeights = 100000.0;
const int kMaximumGeneratedReadings = 100000;

Eigen::Vector3f toEigen(const Vector3d& v)
{
    return Eigen::Vector3f(v.x, v.y, v.z);
}

Vector3d toVector3d(const Eigen::Vector3f& v)
{
    return Vector3d(v.x(), v.y(), v.z());
}

SensorReading makeReading(double timestamp, const Eigen::Vector3f& values)
{
    SensorReading r;
    r.timestamp = timestamp;
    r.values = toVector3d(values);
    return r;
}

// The common stepping rule of generated readings, from start toward until.
// produce(t') returns false to stop early.
template <class Produce>
void stepTimes(double start, double until, bool exact, double maximumDeltaTime, Produce produce)
{
    // An infinite until would never be reached and a NaN would defeat the comparisons below, so
    // neither may enter the loop.
    if (!std::isfinite(start) || !std::isfinite(until))
        return;
    double t = start;
    for (;;) {
        double next;
        // Exact mode shortens the last step to land on until, the other mode takes whole steps
        // only. From 0 to 0.025 with a step of 0.01, both produce 0.01 and 0.02, and exact mode
        // adds 0.025.
        if (exact) {
            if (std::fabs(t - until) < kDoubleEpsilon)
                return;
            next = t + std::min(until - t, maximumDeltaTime);
        } else {
            next = t + maximumDeltaTime;
            if (next > until)
                return;
        }
        // With a step of 2.2e-16 and t at 1000 s, next rounds back to t and the loop would never
        // end.
        if (exact ? next == t : next <= t)
            return;  // the step is below the resolution of t
        if (!produce(next))
            return;
        t = next;
    }
}

bool isFiniteQuaternion(const Eigen::Quaternionf& q)
{
    return std::isfinite(q.x()) && std::isfinite(q.y()) && std::isfinite(q.z()) && std::isfinite(q.w());
}

bool isPoseShape(const math::FMatrix& pose)
{
    return pose.rows == 4 && pose.cols == 4 && pose.data != nullptr;
}

}  // namespace

// Folds one batch into the running mean, then hands the mean out through bias even when nothing
// was added, so the caller's bias follows the estimate before it is final.
bool BiasEstimator::update(const stlcompat::Vector<SensorReading>& readings, const Vector3d& gravity,
                           Eigen::Vector3f& bias)
{
    const Eigen::Vector3f g = toEigen(gravity);
    // Flat means gravity within 0.1 of a unit vector along +z or -z. A gravity in m/s^2, about 9.8
    // long, does not pass this test.
    const bool flat = (g - Eigen::Vector3f(0.0f, 0.0f, 1.0f)).norm() <= 0.1f ||
                      (g - Eigen::Vector3f(0.0f, 0.0f, -1.0f)).norm() <= 0.1f;
    if (!done && flat && readings.size() > 0) {
        for (unsigned long i = 0; i < readings.size(); ++i) {
            const Eigen::Vector3f v = toEigen(readings[i].values);
            // All three components must be quiet for the reading to count as rest. A NaN component
            // fails the comparison, which keeps it out of the mean.
            if (std::fabs(v.x()) <= threshold && std::fabs(v.y()) <= threshold && std::fabs(v.z()) <= threshold) {
                count += 1;
                // Incremental mean without a stored sum: with a mean of 0.02 and count just raised
                // to 2, a reading of 0.04 adds 0.02 / 2 and gives 0.03.
                for (int c = 0; c < 3; ++c)
                    mean[c] += (v[c] - mean[c]) / static_cast<float>(count);
            }
        }
    }
    // Tested after the whole batch, so the final mean may cover more than sampleCount readings.
    // With a sampleCount of zero or below, this test never ends the averaging.
    if (!done && sampleCount > 0 && count >= sampleCount)
        done = true;
    bias = mean;
    return done;
}

bool subtractBiasWithDeadband(float threshold, const Eigen::Vector3f& bias, SensorReading& reading)
{
    Eigen::Vector3f v = toEigen(reading.values) - bias;
    // The deadband works on the whole vector: with a threshold of 0.01, (0.005, 0.02, 0) keeps its
    // 0.005. Zeroing single components would bend the rotation axis.
    if (std::fabs(v.x()) < threshold && std::fabs(v.y()) < threshold && std::fabs(v.z()) < threshold) {
        reading.values = Vector3d(0.0f, 0.0f, 0.0f);
        return false;
    }
    reading.values = toVector3d(v);
    return true;
}

void checkTimestampOrder(const std::vector<SensorReading>& buffer)
{
    const size_t n = buffer.size();
    if (n < 2)
        return;
    if (buffer[n - 2].timestamp > buffer[n - 1].timestamp)
        logError("New timestamp %f is older than previous one %f", buffer[n - 1].timestamp, buffer[n - 2].timestamp);
}

IMUTracking::IMUTracking(int sensorFlags,
                         float gyroscopeBiasX, float gyroscopeBiasY, float gyroscopeBiasZ,
                         float accelerometerBiasX, float accelerometerBiasY, float accelerometerBiasZ,
                         int biasSampleCount,
                         float gyroscopeSensitivityDegrees,
                         float accelerometerSensitivity,
                         int poseBufferSize,
                         double decaySeconds,
                         bool forceSimulation,
                         bool forceIntegrationUntilExactTime,
                         double maximumDeltaTime)
    : sensorFlags(sensorFlags),
      current(new IMUState()),
      previous(new IMUState()),
      gyroscopeBias(gyroscopeBiasX, gyroscopeBiasY, gyroscopeBiasZ),
      biasDone(false),
      headIndex(-1),
      gyroscopeThreshold(std::fabs(gyroscopeSensitivityDegrees * kPi / 180.0f)),
      accelerometerBias(accelerometerBiasX, accelerometerBiasY, accelerometerBiasZ),
      accelerometerThreshold(std::fabs(accelerometerSensitivity)),
      simulatedCount(0),
      forceSimulation(forceSimulation),
      forceIntegrationUntilExactTime(forceIntegrationUntilExactTime),
      maximumDeltaTime(std::fabs(maximumDeltaTime)),
      integrated(false),
      initialised(false),
      generatedInCall(0)
{
    // At least one slot is needed, because setPose and replayAnchors take ring indices modulo this
    // size.
    const int ringSize = poseBufferSize > 0 ? poseBufferSize : 1;
    poseBuffer.reserve(ringSize);
    for (int i = 0; i < ringSize; ++i)
        poseBuffer.emplace_back(new IMUState());

    // The negated comparison also catches NaN. The plain name maximumDeltaTime is the raw
    // constructor argument here, so the corrected value must be reached through this->.
    if (!(this->maximumDeltaTime > kDoubleEpsilon)) {
        logError("Please refer to <MaximumDeltaTime> tag in the xml configuration file to modify this value");
        this->maximumDeltaTime = kDoubleEpsilon;
    }

    double weightCount = 1.0;
    const double decay = std::fabs(decaySeconds);
    // Number of extrapolated steps until the rate has faded out, rounded to the nearest: 0.5 s
    // over steps of 0.01 s gives 50. A decay no longer than one step, or NaN, leaves the single
    // weight 0, so extrapolated readings are zero at once.
    if (decay > this->maximumDeltaTime)
        weightCount = std::floor(decay / this->maximumDeltaTime + 0.5);
    // Clamped while still a double, because converting a value outside the range of int is
    // undefined.
    if (weightCount > kMaximumDecayWeights) {
        logError("Decay of %f s over steps of %g s is too fine, using %d steps", decay, this->maximumDeltaTime,
                 static_cast<int>(kMaximumDecayWeights));
        weightCount = kMaximumDecayWeights;
    }
    const int m = static_cast<int>(weightCount);
    decayWeights.resize(m);
    // Linear fade that ends at exactly 0: four weights are 0.75, 0.5, 0.25 and 0.
    for (int i = 0; i < m; ++i)
        decayWeights[i] = static_cast<float>(m - i - 1) / static_cast<float>(m);

    gyroscopeBiasEstimator.sampleCount = biasSampleCount;
    gyroscopeBiasEstimator.threshold = gyroscopeThreshold;
    // A count of -1 switches estimation off: the first update then just returns the starting mean
    // as final.
    gyroscopeBiasEstimator.done = (biasSampleCount == -1);
    // A configured bias counts as one sample already taken, so the first quiet reading gets a
    // weight of one half. A bias of smaller norm is not seeded, and the mean starts from zero.
    if (gyroscopeBias.norm() > 0.0001f) {
        gyroscopeBiasEstimator.mean = gyroscopeBias;
        gyroscopeBiasEstimator.count = 1;
    }
}

IMUTracking::~IMUTracking() = default;

void IMUTracking::updateBiasEstimates(const SensorValues& values)
{
    // With bit 0 clear the configured bias stays in use unchanged. Once biasDone is set,
    // gyroscopeBias is not written again.
    if (!biasDone && (sensorFlags & 1))
        biasDone = gyroscopeBiasEstimator.update(values.historicalGyroscopeVector, values.gravity, gyroscopeBias);
}

// Only stores the anchor in the ring; the current state changes when addSensorValues replays it. A
// refused pose also discards the values that came with it, including for the bias estimate.
void IMUTracking::setPose(const math::FMatrix& pose, double time, const SensorValues& values)
{
    if (!isPoseShape(pose)) {
        logError("IMU anchor pose must be 4x4, got %ux%u; pose ignored", pose.rows, pose.cols);
        return;
    }
    Eigen::Matrix3f rotation;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            rotation(r, c) = pose(r, c);
    const Eigen::Vector3f translation(pose(0, 3), pose(1, 3), pose(2, 3));
    const Eigen::Quaternionf orientation(rotation);
    // A rotation matrix converts to a quaternion of unit length, so a norm off by more than 0.0001
    // reveals scale or distortion in the 3x3 part.
    if (!isFiniteQuaternion(orientation) || !translation.allFinite() || !std::isfinite(time) ||
        std::fabs(orientation.norm() - 1.0f) > 0.0001f) {
        logError("IMU anchor pose is not a rigid pose at a valid time; pose ignored");
        return;
    }

    const int ringSize = static_cast<int>(poseBuffer.size());
    // When the ring is full this overwrites the oldest anchor.
    headIndex = (headIndex + 1) % ringSize;
    IMUState& slot = *poseBuffer[headIndex];
    slot.translation = translation;
    slot.orientation = orientation;
    slot.angularVelocity.setZero();
    slot.time = time;
    slot.sensorValues = values;
    slot.valid = true;

    // Once a query has consumed readings, the rest of the queue belongs to the old trajectory and
    // must not be continued from the new anchor. Clearing the flag lets further anchors arrive
    // without emptying the queue again.
    if (integrated) {
        gyroscopeBuffer.clear();
        integrated = false;
    }
    updateBiasEstimates(values);
}

bool IMUTracking::hasPose() const
{
    return headIndex != -1 || initialised;
}

// Restarts the trajectory from the oldest waiting anchor. Newer anchors contribute only their
// gyroscope histories, not their poses. The caller must make sure that headIndex is not -1: with
// no valid slot the search below would not end.
bool IMUTracking::replayAnchors()
{
    const int ringSize = static_cast<int>(poseBuffer.size());
    // The slot after the head is the oldest one in a full ring; in a partly filled ring the search
    // skips unused slots. With four slots and the head at 1, it passes 2 and 3 and stops at 0.
    int i = (headIndex + 1) % ringSize;
    while (!poseBuffer[i]->valid && i != headIndex)
        i = (i + 1) % ringSize;

    const IMUState& oldest = *poseBuffer[i];
    const double t0 = oldest.time;
    gyroscopeBuffer.clear();

    current->translation = oldest.translation;
    current->orientation = oldest.orientation;
    current->angularVelocity.setZero();
    current->gyroscopeTime = t0;
    current->time = t0;
    current->valid = true;

    // Extrapolation may use previous as the second last reading, so it gets a zero rate at t0 and
    // nothing of the former trajectory leaks in.
    previous->translation.setZero();
    previous->orientation = Eigen::Quaternionf::Identity();
    previous->angularVelocity.setZero();
    previous->gyroscopeTime = t0;
    previous->time = 0.0;
    previous->valid = true;

    // Walks from oldest to newest because addReadings accepts only rising timestamps; readings
    // repeated in overlapping histories drop out there.
    for (int j = i;; j = (j + 1) % ringSize) {
        if (poseBuffer[j]->valid)
            addReadings(poseBuffer[j]->sensorValues.historicalGyroscopeVector, t0, current->angularVelocity,
                        current->gyroscopeTime);
        if (j == headIndex)
            break;
    }

    // Each anchor is replayed once. With the head back at -1, the next setPose starts at slot 0.
    for (auto& slot : poseBuffer)
        slot->valid = false;
    headIndex = -1;
    initialised = true;
    return true;
}

bool IMUTracking::addSensorValues(const SensorValues& values)
{
    generatedInCall = 0;
    // The bias is updated first so that the readings queued below are already corrected with the
    // new estimate.
    updateBiasEstimates(values);
    if (headIndex != -1)
        replayAnchors();
    if (!initialised)
        return false;
    addReadings(values.historicalGyroscopeVector, current->time, current->angularVelocity, current->gyroscopeTime);
    return true;
}

void IMUTracking::appendGenerated(SensorReading reading, Buffer& output)
{
    // The zero bias leaves only the deadband to act on a generated value.
    subtractBiasWithDeadband(gyroscopeThreshold, Eigen::Vector3f::Zero(), reading);
    output.push_back(reading);
    checkTimestampOrder(output);
    ++generatedInCall;
    // Equality makes this log once per call, since the generators stop as soon as the count has
    // reached the limit.
    if (generatedInCall == kMaximumGeneratedReadings)
        logError("Too many simulated gyroscope readings (%d) for one call; simulation stopped",
                 kMaximumGeneratedReadings);
}

void IMUTracking::addReadings(const stlcompat::Vector<SensorReading>& readings, double referenceTime,
                              const Eigen::Vector3f& lastValue, double lastTime)
{
    for (unsigned long k = 0; k < readings.size(); ++k) {
        const SensorReading& r = readings[k];
        // The negated comparisons here and below also reject a NaN timestamp, which keeps the
        // queue strictly ordered as each sensor reading arrives.
        if (!(r.timestamp > referenceTime))
            continue;
        if (!gyroscopeBuffer.empty() && !(r.timestamp > gyroscopeBuffer.back().timestamp))
            continue;
        if (forceSimulation) {
            const SensorReading from = gyroscopeBuffer.empty() ? makeReading(lastTime, lastValue)
                                                               : gyroscopeBuffer.back();
            // integrateGyroscopeStep refuses steps longer than maximumDeltaTime, so a longer gap
            // is filled first. From 1.0 to 1.035 with a step of 0.01, readings at 1.01, 1.02 and
            // 1.03 go in before the real one.
            if (r.timestamp - from.timestamp > maximumDeltaTime)
                interpolateReadings(from, r, r.timestamp, false, gyroscopeBuffer);
        }
        SensorReading copy = r;
        subtractBiasWithDeadband(gyroscopeThreshold, gyroscopeBias, copy);
        gyroscopeBuffer.push_back(copy);
        // A real reading ends the fade, so the next extrapolation starts again at the first
        // weight.
        simulatedCount = 0;
        checkTimestampOrder(gyroscopeBuffer);
    }
}

void IMUTracking::interpolateReadings(const SensorReading& from, const SensorReading& to, double until, bool exact,
                                      Buffer& output)
{
    const Eigen::Vector3f fromValues = toEigen(from.values);
    // The subtraction is done in double before narrowing, since a float could not resolve
    // milliseconds in a large timestamp.
    const float span = static_cast<float>(to.timestamp - from.timestamp);
    Eigen::Vector3f slope = Eigen::Vector3f::Zero();
    // Without a positive span the slope stays zero and the value of from is held. Otherwise 0.2 at
    // 1.0 s and 0.6 at 1.4 s give a slope of 1, hence 0.3 at 1.1 s.
    if (span > 0.0f)
        slope = (toEigen(to.values) - fromValues) / span;
    stepTimes(from.timestamp, until, exact, maximumDeltaTime, [&](double t) {
        if (generatedInCall >= kMaximumGeneratedReadings)
            return false;
        const Eigen::Vector3f v = fromValues + slope * static_cast<float>(t - from.timestamp);
        appendGenerated(makeReading(t, v), output);
        return true;
    });
}

void IMUTracking::extrapolateReadings(const SensorReading& previousReading, const SensorReading& lastReading,
                                      double until, bool exact, Buffer& output)
{
    const Eigen::Vector3f lastValues = toEigen(lastReading.values);
    // Continues the last change by one step and then fades that fixed value: 0.2 followed by 0.3
    // gives 0.4, and four weights turn it into 0.3, 0.2, 0.1 and 0.
    const Eigen::Vector3f continued = lastValues + (lastValues - toEigen(previousReading.values));
    const int m = static_cast<int>(decayWeights.size());
    stepTimes(lastReading.timestamp, until, exact, maximumDeltaTime, [&](double t) {
        if (generatedInCall >= kMaximumGeneratedReadings)
            return false;
        // Capped at the last weight, 0, so the rate stays at zero however long the gap lasts. The
        // count lives in the object, so the fade goes on across calls.
        simulatedCount = std::min(m, simulatedCount + 1);
        appendGenerated(makeReading(t, continued * decayWeights[simulatedCount - 1]), output);
        return true;
    });
}

// Builds in output the readings that lead from the current state to time: given readings first,
// interpolating toward the first one beyond time, then extrapolation once they run out. The
// current and previous states are only read.
void IMUTracking::simulateReadings(double time, bool exact, const Buffer& readings, Buffer& output)
{
    if (time < current->time)
        return;
    const SensorReading last = makeReading(current->gyroscopeTime, current->angularVelocity);
    const SensorReading beforeLast = makeReading(previous->gyroscopeTime, previous->angularVelocity);
    double lastTime = last.timestamp;
    size_t i = 0;
    while (exact ? std::fabs(lastTime - time) >= kDoubleEpsilon : lastTime + maximumDeltaTime <= time) {
        const size_t before = output.size();
        const bool fromReadings = i < readings.size();
        if (fromReadings) {
            const SensorReading& r = readings[i];
            if (time >= r.timestamp) {
                output.push_back(r);
                checkTimestampOrder(output);
            } else {
                const SensorReading from = output.empty() ? last : output.back();
                interpolateReadings(from, r, std::min(time, r.timestamp), exact, output);
            }
            ++i;
        } else {
            // Extrapolation needs two readings, so the two states stand in for those that output
            // does not hold yet.
            const size_t n = output.size();
            if (n >= 2)
                extrapolateReadings(output[n - 2], output[n - 1], time, exact, output);
            else if (n == 1)
                extrapolateReadings(last, output[0], time, exact, output);
            else
                extrapolateReadings(beforeLast, last, time, exact, output);
        }
        if (!output.empty())
            lastTime = output.back().timestamp;
        // Ends the loop when extrapolation adds nothing, for instance when the limit of generated
        // readings is reached; lastTime would not move any more.
        if (!fromReadings && output.size() == before)
            break;  // nothing more can be generated
    }
}

// Applies the queued readings up to time to the given pair of states. The pair is a parameter so
// that an exact query can run on copies.
void IMUTracking::integrateBufferedReadings(std::unique_ptr<IMUState>& previousState,
                                            std::unique_ptr<IMUState>& currentState, Buffer& buffer, double time)
{
    if (buffer.empty()) {
        // With nothing to integrate the pose stands still and only the clock moves. In exact mode
        // the clock must stay, because the caller still has to simulate the stretch up to time.
        if (!forceIntegrationUntilExactTime) {
            currentState->time = time;
            currentState->gyroscopeTime = time;
        }
        return;
    }
    size_t i = 0;
    for (; i < buffer.size() && buffer[i].timestamp <= time; ++i) {
        // The old current state becomes previous without a copy, and the older object is
        // overwritten with the new reading and pose.
        std::swap(previousState, currentState);
        currentState->angularVelocity = toEigen(buffer[i].values);
        currentState->gyroscopeTime = buffer[i].timestamp;
        currentState->time = buffer[i].timestamp;
        // After a refused step the pose is undefined, so the previous one is kept. Rate and time
        // have still advanced, so the next step starts from this reading.
        if (!integrateGyroscopeStep(maximumDeltaTime, *previousState, *currentState)) {
            currentState->translation = previousState->translation;
            currentState->orientation = previousState->orientation;
        }
    }
    // Drop what was integrated and anything else not after the time.
    buffer.erase(buffer.begin(), buffer.begin() + static_cast<long>(i));
    // The loop stops at the first later reading, so an older one queued behind it, or one with a
    // NaN timestamp, is removed here.
    buffer.erase(std::remove_if(buffer.begin(), buffer.end(),
                                [time](const SensorReading& r) { return !(r.timestamp > time); }),
                 buffer.end());
}

IMUPose IMUTracking::integrateIMUDataUntilGivenTime(double time)
{
    if (!std::isfinite(time)) {
        logError("IMU integration time is not a number; returning current pose");
        return IMUPose(current->translation, current->orientation);
    }
    if (current->time > time) {
        logError("Required integration time is prior current pose, integration aborted. Returning current pose");
        return IMUPose(current->translation, current->orientation);
    }
    if (!initialised) {
        logError("%s Attempt to use IMUTracking without providing an initial pose from which to integrate over time. "
                 "Returning identity",
                 "trelvo::tracking::IMUTracking::integrateIMUDataUntilGivenTime");
        // Adopts an anchor that setPose has stored but no sensor call has picked up yet; only
        // without one is identity returned.
        if (!addSensorValues(SensorValues()))
            return IMUPose();
    }
    generatedInCall = 0;

    integrateBufferedReadings(previous, current, gyroscopeBuffer, time);
    integrated = true;

    // The generated readings advance the real state, so sensor readings that arrive later with
    // older timestamps will be skipped.
    if (forceSimulation && time - current->gyroscopeTime > maximumDeltaTime && gyroscopeBuffer.empty()) {
        simulateReadings(time, false, Buffer(), gyroscopeBuffer);
        integrateBufferedReadings(previous, current, gyroscopeBuffer, time);
    }

    if (forceIntegrationUntilExactTime && std::fabs(current->time - time) >= kDoubleEpsilon) {
        // The stretch up to time is integrated on copies. The real state stays at its last
        // reading, and sensor readings that fall inside this stretch can still be queued and used
        // later.
        const Buffer readings = gyroscopeBuffer;
        Buffer exactBuffer;
        simulateReadings(time, true, readings, exactBuffer);
        std::unique_ptr<IMUState> previousCopy(new IMUState(*previous));
        std::unique_ptr<IMUState> currentCopy(new IMUState(*current));
        integrateBufferedReadings(previousCopy, currentCopy, exactBuffer, time);
        return IMUPose(currentCopy->translation, currentCopy->orientation);
    }
    return IMUPose(current->translation, current->orientation);
}

void IMUTracking::getPose(double time, math::FMatrix& pose)
{
    if (!isPoseShape(pose)) {
        logError("IMU pose must be 4x4, got %ux%u; pose left unchanged", pose.rows, pose.cols);
        return;
    }
    const IMUPose result = integrateIMUDataUntilGivenTime(time);
    const Eigen::Matrix3f rotation = result.orientation.toRotationMatrix();
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            pose(r, c) = rotation(r, c);
        pose(r, 3) = result.translation[r];
    }
}

void IMUTracking::getPoseWithGravityCorrection(double time, const Vector3d& gravity, float minimumErrorDegrees,
                                               float maximumCorrectionDegrees, math::FMatrix& pose)
{
    // Checked before getPose, whose own refusal would not stop the state from being corrected
    // below.
    if (!isPoseShape(pose)) {
        logError("IMU pose must be 4x4, got %ux%u; pose left unchanged", pose.rows, pose.cols);
        return;
    }
    getPose(time, pose);
    const Eigen::Vector3f g = toEigen(gravity);

    // The state: correct its camera-to-world orientation about the camera centre.
    {
        Eigen::Quaternionf q = current->orientation.inverse();
        // The centre solves R * c + t = 0, so c = -(R^T * t): with no rotation and t = (0, 0, 5)
        // it is (0, 0, -5). Rebuilding the translation from it makes the tilt turn the camera in
        // place.
        const Eigen::Vector3f centre = -(q.toRotationMatrix() * current->translation);
        correctOrientationWithGravity(q, g, minimumErrorDegrees, maximumCorrectionDegrees);
        current->orientation = q.inverse();
        current->translation = -(current->orientation.toRotationMatrix() * centre);
    }

    // The returned pose, the same way.
    Eigen::Matrix3f rotation;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            rotation(r, c) = pose(r, c);
    const Eigen::Vector3f translation(pose(0, 3), pose(1, 3), pose(2, 3));
    const Eigen::Matrix3f cameraToWorld = rotation.transpose();
    Eigen::Quaternionf q(cameraToWorld);
    const Eigen::Vector3f centre = -(cameraToWorld * translation);
    correctOrientationWithGravity(q, g, minimumErrorDegrees, maximumCorrectionDegrees);
    const Eigen::Matrix3f corrected = q.inverse().toRotationMatrix();
    const Eigen::Vector3f correctedTranslation = -(corrected * centre);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            pose(r, c) = corrected(r, c);
        pose(r, 3) = correctedTranslation[r];
    }
}

}  // namespace tracking
}  // namespace trelvo
