#ifndef TRELVO_TRACKING_GPSCOMPASSSENSORSOURCE_H
#define TRELVO_TRACKING_GPSCOMPASSSENSORSOURCE_H

// A sensor without camera picture: the pose of one coordinate system from the
// device attitude, or gravity and compass heading, optionally with the metric
// offset of the GPS location from an origin, optionally carried forward by
// inertial tracking, optionally with a gesture translation estimate.

#include "Tracking/Framework/Sensor.h"

#include <trelvo/TrelvoTypes.h>
#include <trelvo/Vectors.h>

#include <memory>

namespace trelvo {
namespace tracking {

class DoubleExponentialPredictor;
class GestureEstimator;
class IMUTracking;

// Component-wise mean of the values of the readings with timestamp <= t;
// (0, 0, 0) when none qualifies.
Vector3d averageRecentReadings(const stlcompat::Vector<SensorReading>& readings, double t);

class GPSCompassSensorSource : public virtual Sensor {
public:
    GPSCompassSensorSource();
    ~GPSCompassSensorSource() override;

    bool readConfiguration(xml::IXml& xml, const std::string& xpath, const Path& basePath) override;
    void processFrame(Frame* frame) override;
    void setCamera(const MobileCamera& camera) override;
    std::string sensorCommand(const std::string& command, const std::string& parameter) override;
    int getRequiredSensors() override;
    // The location of the last frame that carried one; false before.
    bool getLLA(LLACoordinate& lla) override;

    // The compass heading (degrees) kept continuous across north.
    float getUnwrappedHeading() const { return unwrappedHeading; }
    // Applies one heading reading to the continuous heading.
    void updateUnwrappedHeading(float heading);
    bool getHasAttitudePose() const { return hasAttitudePose; }
    bool isIncludingTranslation() const { return includeTranslation; }
    const LLACoordinate& getOrigin() const { return origin; }
    bool isUsingCustomFusion() const { return useCustomFusion; }
    bool isUsingGravityCorrection() const { return useGravityCorrection; }
    bool isIgnoringHorizontalMovement() const { return ignoreHorizontalMovement; }
    float getMinimumCorrectionErrorDegrees() const { return minimumCorrectionErrorDegrees; }
    float getMaximumCorrectionDegrees() const { return maximumCorrectionDegrees; }
    int getMotionDirection() const { return motionDirection; }
    float getMinGyroscopeMask() const { return minGyroscopeMask; }
    const Vector3d& getGestureTranslation() const { return gestureTranslation; }
    const IMUTracking* getIMUTracker() const { return imuTracker.get(); }
    GestureEstimator* getGestureEstimator() const { return gestureEstimator.get(); }

protected:
    float unwrappedHeading;
    std::unique_ptr<DoubleExponentialPredictor> gravityPredictor;
    std::unique_ptr<DoubleExponentialPredictor> headingPredictor;
    bool useLocationProvider;
    bool useCompass;
    bool ignoreHorizontalMovement;
    LLACoordinate origin;
    bool includeTranslation;
    std::unique_ptr<IMUTracking> imuTracker;
    std::unique_ptr<GestureEstimator> gestureEstimator;
    bool useCustomFusion;
    float minimumCorrectionErrorDegrees;
    float maximumCorrectionDegrees;
    bool useGravityCorrection;
    int motionDirection;
    float minGyroscopeMask;
    Vector3d gestureTranslation;
    bool hasAttitudePose;
    LLACoordinate lastLocation;
};

}  // namespace tracking
}  // namespace trelvo

#endif
