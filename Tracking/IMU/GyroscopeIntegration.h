#ifndef TRELVO_TRACKING_GYROSCOPEINTEGRATION_H
#define TRELVO_TRACKING_GYROSCOPEINTEGRATION_H

#include "Tracking/IMU/IntervalIntegration.h"

#include <Eigen/Core>

namespace trelvo {
namespace tracking {

// The camera rotation between calls from the gyroscope readings of each
// frame: the product of the small rotations between consecutive readings.
class GyroscopeIntegration
    : public math::IncrementalIntervalIntegration<double, Eigen::Vector3f, Eigen::Matrix3f> {
public:
    GyroscopeIntegration() {}
    ~GyroscopeIntegration() override {}

    // The rotation by |w| * dt about w, multiplied from the left onto m.
    Eigen::Matrix3f integrateInterval(const Eigen::Vector3f& w, double dt, const Eigen::Matrix3f& m) override;
    // Keeps at most two requests and the records from the older of them on.
    void pruneRequests() override;
};

}  // namespace tracking
}  // namespace trelvo

#endif
