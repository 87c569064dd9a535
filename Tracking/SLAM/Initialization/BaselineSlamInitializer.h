#ifndef TRELVO_TRACKING_SLAM_BASELINESLAMINITIALIZER_H
#define TRELVO_TRACKING_SLAM_BASELINESLAMINITIALIZER_H

// Initialisation type "baseline": the map starts from the camera moved
// sideways. A private SLAM initialisation sensor is configured and fed every
// frame; once it reports its map done, its two keyframes and the rays of its
// tracked keypoints become two initial keyframes and triangulated points.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Common/Camera/MobileCamera.h"
#include "Common/Math/Matrix.h"
#include "Tracking/SLAM/Initialization/SlamInitializer.h"

namespace trelvo {
namespace tracking {

class SLAMInitializationSensor;

class BaselineSlamInitializer : public SlamInitializer
{
public:
    BaselineSlamInitializer();
    ~BaselineSlamInitializer() override;

    bool isUsable() override { return m_usable; }
    bool initialize(int32_t frameNumber, Frame* frame, std::vector<InitialKeyframe>& keyframes,
                    std::vector<InitialMapPoint>& points) override;

    void setCamera(const MobileCamera& camera) { m_camera = camera; }
    void setBaselineAngleThreshold(float degrees) { m_baselineAngleThreshold = degrees; }
    void setGravityAlignedFeatures(bool gravity) { m_gravityAlignedFeatures = gravity; }
    void setDrawFeatures(bool draw) { m_drawFeatures = draw; }
    void setReturnPoseDuringInitialization(bool returnPose) { m_returnPoseDuringInitialization = returnPose; }
    void setNumberOfExtensibleFeatures(int32_t count) { m_numberOfExtensibleFeatures = count; }
    void enableDominantPlaneOrigin() { m_dominantPlaneOrigin = true; }
    void disableDominantPlaneOrigin() { m_dominantPlaneOrigin = false; }
    bool isDominantPlaneOrigin() const { return m_dominantPlaneOrigin; }

    // The configuration the private sensor is set up from.
    std::string generateSensorConfiguration() const;
    // The private sensor, null before the first initialize.
    SLAMInitializationSensor* sensor() { return m_sensor.get(); }

protected:
    // Makes the private sensor; a test may hand in its own.
    virtual std::unique_ptr<SLAMInitializationSensor> createSensor();

private:
    bool setUpSensor(int32_t frameNumber);
    void buildOutputs();

    std::unique_ptr<SLAMInitializationSensor> m_sensor;
    MobileCamera m_camera;
    float m_baselineAngleThreshold;
    bool m_gravityAlignedFeatures;
    bool m_drawFeatures;
    bool m_returnPoseDuringInitialization;
    int32_t m_numberOfExtensibleFeatures;
    std::vector<InitialKeyframe> m_keyframes;
    std::vector<InitialMapPoint> m_points;
    bool m_outputsBuilt;
    bool m_usable;
    math::FMatrix m_provisionalPose;
    bool m_dominantPlaneOrigin;
};

}  // namespace tracking
}  // namespace trelvo

#endif
