#ifndef TRELVO_TRACKING_IMUTRACKING_H
#define TRELVO_TRACKING_IMUTRACKING_H

#include "Common/Math/Matrix.h"
#include "Tracking/IMU/IMUState.h"

#include <trelvo/TrelvoTypes.h>

#include <Eigen/Core>
#include <Eigen/Geometry>

#include <memory>
#include <vector>

namespace trelvo {
namespace tracking {

// Running mean of the quiet gyroscope readings taken while the device lies
// flat; frozen after sampleCount of them.
struct BiasEstimator {
    int sampleCount;
    Eigen::Vector3f mean;
    int count;
    float threshold;
    bool done;

    BiasEstimator() : sampleCount(100), mean(Eigen::Vector3f::Zero()), count(0), threshold(0.0f), done(false) {}

    // readings are raw (not bias-corrected); returns done.
    bool update(const stlcompat::Vector<SensorReading>& readings, const Vector3d& gravity, Eigen::Vector3f& bias);
};

// Carries a camera pose forward from gyroscope readings: anchors come from
// setPose, integration turns the orientation and keeps the camera centre.
// Heap instances need 16-byte alignment (C++17 aligned new).
class IMUTracking {
public:
    // Bit 0 of sensorFlags enables the gyroscope stream.
    IMUTracking(int sensorFlags,
                float gyroscopeBiasX, float gyroscopeBiasY, float gyroscopeBiasZ,
                float accelerometerBiasX, float accelerometerBiasY, float accelerometerBiasZ,
                int biasSampleCount,
                float gyroscopeSensitivityDegrees,
                float accelerometerSensitivity,
                int poseBufferSize,
                double decaySeconds,
                bool forceSimulation,
                bool forceIntegrationUntilExactTime,
                double maximumDeltaTime);
    ~IMUTracking();

    void updateBiasEstimates(const SensorValues& values);
    // pose: 4x4 world-to-camera; anything else is refused with an error line.
    void setPose(const math::FMatrix& pose, double time, const SensorValues& values);
    bool hasPose() const;
    // False while no anchor has been adopted.
    bool addSensorValues(const SensorValues& values);
    IMUPose integrateIMUDataUntilGivenTime(double time);
    // pose must be 4x4; its last row is not written.
    void getPose(double time, math::FMatrix& pose);
    void getPoseWithGravityCorrection(double time, const Vector3d& gravity, float minimumErrorDegrees,
                                      float maximumCorrectionDegrees, math::FMatrix& pose);

    // Read access for owners and tests.
    const IMUState& getCurrentState() const { return *current; }
    const IMUState& getPreviousState() const { return *previous; }
    const std::vector<SensorReading>& getGyroscopeBuffer() const { return gyroscopeBuffer; }
    const Eigen::Vector3f& getGyroscopeBias() const { return gyroscopeBias; }
    bool isBiasDone() const { return biasDone; }
    float getGyroscopeThreshold() const { return gyroscopeThreshold; }
    double getMaximumDeltaTime() const { return maximumDeltaTime; }
    const std::vector<float>& getDecayWeights() const { return decayWeights; }
    bool isInitialised() const { return initialised; }

private:
    IMUTracking(const IMUTracking&) = delete;
    IMUTracking& operator=(const IMUTracking&) = delete;

    typedef std::vector<SensorReading> Buffer;

    void addReadings(const stlcompat::Vector<SensorReading>& readings, double referenceTime,
                     const Eigen::Vector3f& lastValue, double lastTime);
    void interpolateReadings(const SensorReading& from, const SensorReading& to, double until, bool exact,
                             Buffer& output);
    void extrapolateReadings(const SensorReading& previousReading, const SensorReading& lastReading, double until,
                             bool exact, Buffer& output);
    void simulateReadings(double time, bool exact, const Buffer& readings, Buffer& output);
    void integrateBufferedReadings(std::unique_ptr<IMUState>& previousState, std::unique_ptr<IMUState>& currentState,
                                   Buffer& buffer, double time);
    void appendGenerated(SensorReading reading, Buffer& output);
    bool replayAnchors();

    int sensorFlags;
    std::vector<float> decayWeights;
    std::unique_ptr<IMUState> current;
    std::unique_ptr<IMUState> previous;
    Buffer gyroscopeBuffer;
    Eigen::Vector3f gyroscopeBias;
    BiasEstimator gyroscopeBiasEstimator;
    bool biasDone;
    std::vector<std::unique_ptr<IMUState>> poseBuffer;
    int headIndex;
    float gyroscopeThreshold;
    Eigen::Vector3f accelerometerBias;
    float accelerometerThreshold;
    int simulatedCount;
    bool forceSimulation;
    bool forceIntegrationUntilExactTime;
    double maximumDeltaTime;
    bool integrated;
    bool initialised;
    int generatedInCall;
};

// Subtracts bias from reading's values; when every component is then below
// threshold in magnitude, zeroes them and returns false.
bool subtractBiasWithDeadband(float threshold, const Eigen::Vector3f& bias, SensorReading& reading);

// Logs when the last reading of buffer is older than the one before it.
void checkTimestampOrder(const std::vector<SensorReading>& buffer);

}  // namespace tracking
}  // namespace trelvo

#endif
