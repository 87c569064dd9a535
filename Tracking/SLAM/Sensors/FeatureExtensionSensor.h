#ifndef TRELVO_TRACKING_SLAM_FEATUREEXTENSIONSENSOR_H
#define TRELVO_TRACKING_SLAM_FEATUREEXTENSIONSENSOR_H

// Extends a nested tracking configuration (markers, a reference image, ...)
// into the scene around its target ("Extensible"). While the nested
// configuration tracks, the features around its target grow a 3D map in the
// target's frame; once the target leaves the picture the same frame is
// tracked from that map. Two coordinate systems: the one whose SensorCOS
// holds the nested TrackingConfiguration reports the nested pose, the other
// one the pose found against the grown map.

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include <trelvo/Vectors.h>

#include "Common/Camera/MobileCamera.h"
#include "Common/Math/Matrix.h"
#include "Tracking/Calibration/GravityInCosCalibrator.h"
#include "Tracking/Framework/Sensor.h"
#include "Tracking/Framework/TrackingManager.h"
#include "Tracking/SLAM/PointTracking/MultiTargetTracker.h"
#include "Tracking/SLAM/PointTracking/SLAMNavigationTracker.h"

namespace trelvo {
namespace tracking {

class FeatureExtensionSensor : public virtual Sensor
{
public:
    static constexpr int32_t kDescriptorType = 3;
    static constexpr float kExclusionMargin = -3.0f;
    static constexpr int32_t kGravityRows = 10;
    static constexpr int kGravityRow = 1;

    struct FeatureExtensionTarget {
        FeatureExtensionTarget() : pose(4, 4) { pose.setDiagonal(1.0f); }
        std::unique_ptr<SLAMNavigationTracker> tracker;
        bool tracked = false;
        math::FMatrix pose;
        int32_t minMatches = 15;
    };

    FeatureExtensionSensor();
    ~FeatureExtensionSensor() override;

    bool readConfiguration(xml::IXml& xml, const std::string& xpath, const Path& basePath) override;
    void processFrame(Frame* frame) override;
    void setCamera(const MobileCamera& camera) override;
    std::string sensorCommand(const std::string& command, const std::string& parameter) override;
    int getRequiredSensors() override;

    // Sets up the extension target from one SensorCOS; 0 on success, 1 when
    // no tracker can be made.
    int parseCosParameters(xml::IXml& xml, const std::string& cosPath);

    // Inspection.
    int32_t getExtensionCosIndex() const { return extensionCosIndex; }
    int32_t getConfigurationCosIndex() const { return configurationCosIndex; }
    const FeatureExtensionTarget* getExtension() const { return extension.get(); }
    const MultiTargetTracker* getMultiTargetTracker() const { return multiTargetTracker.get(); }
    float getGravityToleranceCosine() const { return gravityToleranceCosine; }
    bool hasGravityCalibrator() const { return static_cast<bool>(gravityCalibrator); }
    bool isGravityCheckEnabled() const { return gravityCheckEnabled; }
    const Vector3d& getCosGravity() const { return cosGravity; }
    TrackingManager& getNestedManager() { return nestedManager; }

private:
    bool readExtensionParameters(xml::IXml& xml, const std::string& xpath, const std::string& extensionCosPath);

    int32_t extensionCosIndex;
    int32_t configurationCosIndex;
    MobileCamera camera;
    std::unique_ptr<GravityInCosCalibrator> gravityCalibrator;
    Vector3d measuredGravity;
    Vector3d cosGravity;
    TrackingManager nestedManager;
    int32_t featureOrientationAssignment;
    std::unique_ptr<MultiTargetTracker> multiTargetTracker;
    std::set<TrackedFeatureID> correspondenceFeatureIds;
    float gravityToleranceCosine;
    bool gravityCheckEnabled;
    std::unique_ptr<FeatureExtensionTarget> extension;
};

}  // namespace tracking
}  // namespace trelvo

#endif
