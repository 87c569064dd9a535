#ifndef TRELVO_TRACKING_EDGEBASED_EDGEBASEDSLAMINITIALIZER_H
#define TRELVO_TRACKING_EDGEBASED_EDGEBASEDSLAMINITIALIZER_H

// Starts a SLAM map from the view of an edge-based tracking sensor: one
// keyframe at the sensor's current pose with its grey picture, and the 3D
// points of a feature map made from that view on the sensor's surface model.

#include <Eigen/Core>

#include "Tracking/SLAM/Initialization/SlamInitializer.h"

namespace trelvo {
namespace tracking {

class EdgeBasedTrackingSensor;

class EdgeBasedSlamInitializer : public SlamInitializer {
public:
    // The sensor is not owned and must outlive the initializer.
    explicit EdgeBasedSlamInitializer(EdgeBasedTrackingSensor* sensor) : edgeSensor(sensor) {}

    // False when the sensor has no grey picture, map creation fails or no
    // map point projects into the picture (nothing is appended then).
    bool initialize(int32_t frameNumber, Frame* frame, std::vector<InitialKeyframe>& keyframes,
                    std::vector<InitialMapPoint>& points) override;

    // The camera-frame point projects into the sensor camera's picture.
    bool isProjectable(const Eigen::Vector3f& cameraPoint, Eigen::Vector2f& pixel) const;

    // Shared by every edge-based initializer: the last keyframe number given
    // and the next point id.
    static int32_t keyframeCounter;
    static int32_t pointCounter;

private:
    EdgeBasedTrackingSensor* edgeSensor;
};

}  // namespace tracking
}  // namespace trelvo

#endif
