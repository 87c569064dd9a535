#ifndef TRELVO_TRACKING_CALIBRATION_SCALEOFFSETCALIBRATIONSENSOR_H
#define TRELVO_TRACKING_CALIBRATION_SCALEOFFSETCALIBRATIONSENSOR_H

// Finds the similarity transform (scale s, rotation, translation) that carries
// a 3D map's coordinate system onto a reference one. Two nested
// configurations run every frame: the reference (SensorCOS[1]) delivers known
// 3D points with their image points, the map (SensorCOS[2]) the camera pose in
// map coordinates. Each reference point collects viewing rays in map
// coordinates; once eight or more points are triangulated, the transform is
// estimated. Coordinate system 1 is the reference pose, 2 the map pose, 3 the
// map pose carried into reference coordinates. Saved maps can be rewritten
// into reference coordinates ("saveMap:<folder>" for feature maps, "saveMap"
// for SLAM map files).

#include <string>
#include <vector>

#include "Common/Camera/MobileCamera.h"
#include "Common/Math/Matrix.h"
#include "Tracking/Calibration/RayBundle.h"
#include "Tracking/Framework/Sensor.h"
#include "Tracking/Framework/TrackingManager.h"

namespace trelvo {
namespace tracking {

class ScaleOffsetCalibrationSensor : public virtual Sensor {
public:
    // The rays of one reference point, in map coordinates.
    struct MultipleViewCorrespondences {
        // A new ray is kept only when its direction's dot product with every
        // stored one is at most this (about 8.1 degrees apart).
        static constexpr float kMinAngleCosine = 0.99f;

        explicit MultipleViewCorrespondences(const float* point);

        RayBundle rays;
        float referencePoint[3];
    };

    // Fewest triangulated points for an estimate.
    static const int kMinPoints = 8;

    ScaleOffsetCalibrationSensor();
    ~ScaleOffsetCalibrationSensor() override;

    bool readConfiguration(xml::IXml& xml, const std::string& xpath, const Path& basePath) override;
    void processFrame(Frame* frame) override;
    void setCamera(const MobileCamera& camera) override;
    std::string sensorCommand(const std::string& command, const std::string& parameter) override;
    int getRequiredSensors() override;

    // 0 while there is no estimate.
    float getScale() const { return scale; }
    // [R | t; 0 0 0 1] of the estimate (all zero before the first frame that
    // tracked both).
    const math::FMatrix& getOffset() const { return offset; }
    const std::vector<MultipleViewCorrespondences>& getCorrespondences() const { return correspondences; }

private:
    void addObservationRays(const math::FMatrix& mapPose);
    void estimate();
    std::string saveFeatureMap(const std::string& command, const std::string& parameter);
    std::string saveSlamMap(const std::string& command, const std::string& parameter);

    MobileCamera camera;
    TrackingManager referenceManager;
    TrackingManager mapManager;
    std::vector<MultipleViewCorrespondences> correspondences;
    std::vector<CornerObservation> observations;
    float scale;
    math::FMatrix offset;
};

}  // namespace tracking
}  // namespace trelvo

#endif
