#ifndef TRELVO_TRACKING_SMOOTHINGFUSER_H
#define TRELVO_TRACKING_SMOOTHINGFUSER_H

// Smooths the pose with double-exponential filters (rotation as a quaternion,
// translation), optionally aligns its z axis with gravity, and while the
// quality is zero carries it on for a number of frames by prediction, by the
// device attitude or by inertial tracking.

#include <trelvo/Rotation.h>

#include "Tracking/Fusion/Fuser.h"

namespace trelvo {
namespace tracking {

class DoubleExponentialPredictor;
class IMUTracking;

class SmoothingFuser : public Fuser {
public:
    SmoothingFuser();
    ~SmoothingFuser() override;

    // Reads the Parameters child of the Fuser element and builds the filters
    // (and the inertial tracker with UseCustomFusion). False only when the
    // inertial tracker cannot be allocated.
    bool readParameters(xml::IXml& xml, const std::string& fuserPath) override;
    void updatePose(const math::FMatrix& pose, float quality) override;
    int getRequiredSensors() override;

protected:
    void smooth(const math::FMatrix& measured);
    void extrapolate(int frames);
    void poseFromFilters(int k);

    DoubleExponentialPredictor* rotationFilter;
    DoubleExponentialPredictor* translationFilter;
    IMUTracking* imuTracker;
    float poseUpdateSensitivity;  // radians
    bool wasLost;
    float minimumCorrectionErrorDegrees;
    float maximumCorrectionDegrees;
    Rotation lastAttitude;
    bool useCustomFusion;
    bool useGravityCorrection;
    Rotation gravityCorrection;
};

}  // namespace tracking
}  // namespace trelvo

#endif
