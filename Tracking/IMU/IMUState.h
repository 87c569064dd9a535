#ifndef TRELVO_TRACKING_IMUSTATE_H
#define TRELVO_TRACKING_IMUSTATE_H

#include <trelvo/TrelvoTypes.h>

#include <Eigen/Core>
#include <Eigen/Geometry>

namespace trelvo {
namespace tracking {

// One inertial state: a world-to-camera pose (camera point = R * world + t)
// and the gyroscope reading last integrated into it. Holds a vectorisable
// quaternion, so heap instances need 16-byte alignment (C++17 aligned new).
struct IMUState {
    Eigen::Vector3f translation;
    Eigen::Quaternionf orientation;  // coefficients x, y, z, w
    Eigen::Vector3f angularVelocity;
    double gyroscopeTime;
    double time;
    SensorValues sensorValues;
    bool valid;

    IMUState()
        : translation(Eigen::Vector3f::Zero()),
          orientation(Eigen::Quaternionf::Identity()),
          angularVelocity(Eigen::Vector3f::Zero()),
          gyroscopeTime(0.0),
          time(0.0),
          valid(false)
    {
    }
};

// The result of an integration.
struct IMUPose {
    Eigen::Vector3f translation;
    Eigen::Quaternionf orientation;

    IMUPose() : translation(Eigen::Vector3f::Zero()), orientation(Eigen::Quaternionf::Identity()) {}
    IMUPose(const Eigen::Vector3f& t, const Eigen::Quaternionf& q) : translation(t), orientation(q) {}
};

}  // namespace tracking
}  // namespace trelvo

#endif
